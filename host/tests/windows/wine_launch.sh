#!/usr/bin/env bash
# ctest's emulator for the Windows test programs: WINE PROGRAM [ARGS...].
# Now and then Wine fails to start a program at all while others start beside
# it: it exits at once having printed nothing, not even the test framework's
# first line. Such a start is tried once more. A run that printed anything
# stands as it is, so a test that fails is never run again.
set -uo pipefail
wine=$1
shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>"$err"
  rc=$?
  if ((rc == 0 || attempt == 2)) || [[ -s $out || -s $err ]]; then
    cat "$out"
    cat "$err" >&2
    exit "$rc"
  fi
  echo "wine_launch: $(basename "${1:-?}") exited with $rc before printing anything; starting it once more" >&2
done
