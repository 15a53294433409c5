#!/bin/sh
# qelto-inspect url against fixed expectations: arguments with --base, plain lines, JSON lines
# (escapes, surrogate pairs, null and unparsable bases), a malformed line, and the exit status.
set -u
inspect=$1
failures=0

check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  else
    printf 'ok %s\n' "$1"
  fi
}

actual=$("$inspect" url --base https://www.ostrel.example/a/ 'b?x="1"' 'http://[::1' \
  'blob:https://WWW.OSTREL.example/u')
expected='{ "input": "b?x=\"1\"", "href": "https://www.ostrel.example/a/b?x=%221%22", "origin": "https://www.ostrel.example", "protocol": "https:", "username": "", "password": "", "host": "www.ostrel.example", "hostname": "www.ostrel.example", "port": "", "pathname": "/a/b", "search": "?x=%221%22", "hash": "" }
{ "input": "http://[::1", "failure": "IPv6-unclosed" }
{ "input": "blob:https://WWW.OSTREL.example/u", "href": "blob:https://WWW.OSTREL.example/u", "origin": "https://www.ostrel.example", "protocol": "blob:", "username": "", "password": "", "host": "", "hostname": "", "port": "", "pathname": "https://WWW.OSTREL.example/u", "search": "", "hash": "" }'
check arguments "$expected" "$actual"

actual=$(printf 'data:,a\tb\nno scheme\n' | "$inspect" url)
expected='{ "input": "data:,a\tb", "href": "data:,ab", "origin": "null", "protocol": "data:", "username": "", "password": "", "host": "", "hostname": "", "port": "", "pathname": ",ab", "search": "", "hash": "" }
{ "input": "no scheme", "failure": "missing-scheme-non-relative-URL" }'
check lines "$expected" "$actual"

actual=$(printf '%s\n' \
  '{"input": "../\u00e9\ud83d\ude00?\"q\"", "base": "https://u:p@h:8080/a/b/c"}' \
  '{"input": "x", "base": null}' \
  '{"input": "x", "base": "no base"}' \
  'not json' \
  '{"input": "mailto:a@b"}' | "$inspect" url --json 2>/dev/null)
status=$?
expected='{ "input": "../'"$(printf '\303\251\360\237\230\200')"'?\"q\"", "href": "https://u:p@h:8080/a/%C3%A9%F0%9F%98%80?%22q%22", "origin": "https://h:8080", "protocol": "https:", "username": "u", "password": "p", "host": "h:8080", "hostname": "h", "port": "8080", "pathname": "/a/%C3%A9%F0%9F%98%80", "search": "?%22q%22", "hash": "" }
{ "input": "x", "failure": "missing-scheme-non-relative-URL" }
{ "input": "x", "failure": "missing-scheme-non-relative-URL" }
{ "input": "mailto:a@b", "href": "mailto:a@b", "origin": "null", "protocol": "mailto:", "username": "", "password": "", "host": "", "hostname": "", "port": "", "pathname": "a@b", "search": "", "hash": "" }'
check json-lines "$expected" "$actual"
check json-lines-status 1 "$status"

"$inspect" url --base 'not a url' x >/dev/null 2>&1
check bad-base-status 2 "$?"

[ "$failures" -eq 0 ]
