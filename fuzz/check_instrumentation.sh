#!/usr/bin/env bash
# Fails unless every object file of a fuzz build carries libFuzzer's coverage hooks: an object
# without them is code a fuzzer runs blind. Usage: check_instrumentation.sh BUILD_DIR
set -euo pipefail
build_dir=$1
checked=0
blind=()
while IFS= read -r -d '' object; do
  checked=$((checked + 1))
  if ! grep -q '__sanitizer_cov' <<<"$(nm "$object")"; then
    blind+=("${object#"$build_dir"/}")
  fi
done < <(find "$build_dir" -name '*.o' -print0)
if [ "$checked" -eq 0 ]; then
  echo "no object files under $build_dir" >&2
  exit 1
fi
if [ "${#blind[@]}" -ne 0 ]; then
  printf 'built without coverage: %s\n' "${blind[@]}" >&2
  exit 1
fi
echo "$checked objects, all with coverage"
