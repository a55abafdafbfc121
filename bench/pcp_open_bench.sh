#!/usr/bin/env bash
# Times one batch open through PCP against the lab router (miniupnpd with
# PCP/NAT-PMP and no UPnP IGD, lab variant "pcp") next to the same open
# through UPnP IGD (variant v1), and the automatic mode's fallback (a UPnP
# search that finds nothing, then PCP):
#   sluice /open_hide 8100 TCP   with Protocol=pcp, Protocol=auto, and on v1
# Each open is closed again (untimed) before the next. Wall time only, from
# the start of the program to its end, in milliseconds; the load average is
# printed after, since a busy machine stretches every figure.
#
#   sudo bench/pcp_open_bench.sh [path/to/sluice] [repetitions]
#
# Needs root (network namespaces). Builds nothing. Not a test. Holds the lab
# lock /tmp/sluice-lab.lock and brings the lab up and down itself.
set -euo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly LAB_SCRIPT="$HERE/../tests/lab/lab-router.sh"
SLUICE_SOURCE=${1:-build/app/windows/sluice}
REPETITIONS=${2:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$SLUICE_SOURCE" "$work/sluice"

# The settings file is CP932 text.
use_protocol() {
    printf '[設定]\r\nProtocol=%s\r\n' "$1" | iconv -f UTF-8 -t CP932 >"$work/sluice.ini"
}

# Exit code 1 is a batch run that did what was asked.
run() {
    local status=0
    ip netns exec sluice-c env -u DISPLAY -u WAYLAND_DISPLAY "$work/sluice" "$@" \
        </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -eq 1 ] || echo "  exit $status from $*" >&2
}

time_opens() {
    local label=$1 i start
    printf '%-22s' "$label"
    for i in $(seq "$REPETITIONS"); do
        start=$(date +%s%N)
        run /open_hide 8100 TCP
        printf ' %6d' $((($(date +%s%N) - start) / 1000000))
        run /close_hide 8100 TCP
    done
    echo " ms"
}

bench() {
    bash "$LAB_SCRIPT" up pcp >/dev/null
    ip -n sluice-c route replace default via 10.77.0.1
    use_protocol pcp
    time_opens "PCP (Protocol=pcp)"
    use_protocol auto
    time_opens "auto, no UPnP router"
    bash "$LAB_SCRIPT" restart v1 >/dev/null
    time_opens "UPnP IGD (auto)"
    bash "$LAB_SCRIPT" down
}

export -f bench time_opens run use_protocol
export LAB_SCRIPT REPETITIONS work
flock /tmp/sluice-lab.lock bash -c bench
uptime
