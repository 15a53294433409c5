#!/usr/bin/env bash
# A fresh Wine prefix for the installer tests on every run (an installer leaves registry state
# behind when a test fails), on an X server of its own. Usage: fresh_wine_session.sh SESSION PREFIX
set -euo pipefail
session=$1 prefix=$2
"$session" stop "$prefix"
rm -rf "$prefix"
exec "$session" start "$prefix"
