#!/usr/bin/env bash
# Writes what xlscopy and xlsdump (values, formulas, counts) make of every
# corpus book into OUT_DIR, one file per book and tool, with the exit status
# and error text; so that a change meant to leave the output alone can be
# checked byte for byte against a run before it:
#
#   bash bench/corpus_output.sh build-rel /tmp/before   # on the old build
#   bash bench/corpus_output.sh build-rel /tmp/after    # on the new one
#   diff -r /tmp/before /tmp/after
#
# The test data's own books are taken as well, and the bench's books when a
# third argument names a folder holding them.
set -uo pipefail
build="${1:?usage: corpus_output.sh BUILD_DIR OUT_DIR [MORE_BOOKS_DIR]}"
out="${2:?usage: corpus_output.sh BUILD_DIR OUT_DIR [MORE_BOOKS_DIR]}"
more="${3:-}"
here="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$out"
books=()
while IFS= read -r -d '' f; do books+=("$f"); done < <(
  find /work/shared/corpus "$here/tests" ${more:+"$more"} -type f -iname '*.xls' -print0 | sort -z)
for book in "${books[@]}"; do
  name="$(echo "$book" | sed 's|/|_|g')"
  for mode in values formulas count; do
    case "$mode" in
      values) args=() ;;
      formulas) args=(--formulas) ;;
      count) args=(--count) ;;
    esac
    timeout 120 "$build/tools/xlsdump" "$book" "${args[@]}" >"$out/$name.$mode" 2>&1
    echo "exit $?" >>"$out/$name.$mode"
  done
  copy="$(mktemp)"
  timeout 120 "$build/tools/xlscopy" "$book" "$copy" >"$out/$name.copy-log" 2>&1
  echo "exit $?" >>"$out/$name.copy-log"
  if [ -s "$copy" ]; then cp "$copy" "$out/$name.copy"; fi
  rm -f "$copy"
done
echo "${#books[@]} books"
