#!/usr/bin/env bash
# The systemd unit's exposure as systemd-analyze rates it: prints the score
# and fails above 2.0 (0 is the best, 10 the worst).
set -euo pipefail
unit=$1
report=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) || {
    echo "$report"
    exit 1
}
score=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$report")
echo "exposure score of $(basename "$unit"): ${score:-none}"
[ -n "$score" ] || { echo "$report"; exit 1; }
awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || {
    grep '✗' <<<"$report"
    exit 1
}
