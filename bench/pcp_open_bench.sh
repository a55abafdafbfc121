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

readonly BENCH_NAME=pcp_open_bench.sh
# shellcheck source=bench/lab_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"

SLUICE_SOURCE=${1:-build/app/windows/sluice}
REPETITIONS=${2:-5}

lab_bench_need_root
lab_bench_need_program "$SLUICE_SOURCE" sluice
lab_bench_need_repetitions "$REPETITIONS"
lab_bench_start
lab_bench_copy_program "$SLUICE_SOURCE" sluice

# The settings file is CP932 text.
use_protocol() {
    printf '[設定]\r\nProtocol=%s\r\n' "$1" | iconv -f UTF-8 -t CP932 >"$WORK/sluice.ini"
}

# Exit code 1 is a batch run that did what was asked.
run() {
    local status=0
    in_client_headless "$WORK/sluice" "$@" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -eq 1 ] || echo "  exit $status from $*" >&2
}

time_opens() {
    local label=$1 rep start
    printf '%-22s' "$label"
    for ((rep = 0; rep < REPETITIONS; ++rep)); do
        start=$(date +%s%N)
        run /open_hide 8100 TCP
        printf ' %6d' $((($(date +%s%N) - start) / 1000000))
        run /close_hide 8100 TCP
    done
    echo " ms"
}

lab_bench_lab_up pcp
use_protocol pcp
time_opens "PCP (Protocol=pcp)"
use_protocol auto
time_opens "auto, no UPnP router"
bash "$LAB_SCRIPT" restart v1 >/dev/null
time_opens "UPnP IGD (auto)"
uptime
