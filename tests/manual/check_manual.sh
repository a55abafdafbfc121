#!/usr/bin/env bash
# The manual page renders without a warning, and it names every switch word
# and exit code that "sluice --help" lists and the version "sluice --version"
# prints, so the two cannot drift apart.
#   check_manual.sh MANUAL SLUICE [ja]
# With "ja" the manual is the Japanese one, checked against the Japanese
# usage; its text has no blanks to break at, so it marks where a line may
# break (\: after 、 and 。), and a line groff cannot break is a fault as in
# the English one.
set -euo pipefail
manual=$1
program=$2
language=${3:-en}

codes=("0 setup" "1 done" "2 failed")
if [ "$language" = ja ]; then
    codes=("0 setup" "1 完了" "2 失敗")
fi
warnings=$(LANG=C.UTF-8 groff -k -ww -man -Tutf8 -z "$manual" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $manual:" >&2
    echo "$warnings" >&2
    exit 1
fi

usage=$(env -u DISPLAY -u WAYLAND_DISPLAY SLUICE_LANG="$language" "$program" --help)
status=0
# Switch lines of the usage look like "  open      map the WAN ports ...".
for word in $(sed -n 's/^  \([a-z]\+\)  .*/\1/p' <<<"$usage"); do
    if ! grep -qx "\.B $word" "$manual"; then
        echo "the manual does not describe the switch word '$word'" >&2
        status=1
    fi
done
for code in "${codes[@]}"; do
    if ! grep -qF "$code" <<<"$usage" || ! grep -qx "\.B ${code%% *}" "$manual"; then
        echo "exit code ${code%% *} is missing from the usage or the manual" >&2
        status=1
    fi
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)
version=${version#sluice }
if ! grep -qF "\"Sluice $version\"" "$manual"; then
    echo "the manual does not carry the program's version '$version'" >&2
    status=1
fi
exit $status
