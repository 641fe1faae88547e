#!/usr/bin/env bash
# Says, after `make test`, how many tests were skipped and why, from the log
# ctest keeps of its last run: first how many need root (they mount images,
# enter mount namespaces or switch users), then the other reasons, each with
# its count. Says nothing when no test was skipped.
#   bash skipped-tests.sh BUILD_DIR
set -euo pipefail

log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0

# One reason per skipped test: the line after GoogleTest's "file:line: Skipped",
# or what a script prints after "SKIP: ".
reasons=$(awk '
    /^Output:$/ { inside = 1; reason = ""; next }
    /^<end of output>$/ { if (reason != "") print reason; inside = 0; next }
    !inside || reason != "" { next }
    after_skipped { reason = $0; after_skipped = 0; next }
    /: Skipped$/ { after_skipped = 1; next }
    /^SKIP: / { reason = substr($0, 7) }
' "$log")
[ -n "$reasons" ] || exit 0

# "1 test", "2 tests".
tests() {
    if [ "$1" = 1 ]; then echo "1 test"; else echo "$1 tests"; fi
}

need_root=$(grep -c 'root' <<<"$reasons" || true)
others=$(grep -v 'root' <<<"$reasons" || true)
echo
if [ "$need_root" -gt 0 ]; then
    echo "$(tests "$need_root") need root: loop mounts, mount namespaces and other users." \
        "Run make test as root to run them too."
fi
if [ -n "$others" ]; then
    echo "$(tests "$(wc -l <<<"$others")") skipped for other reasons:"
    sort <<<"$others" | uniq -c | sort -rn
fi
