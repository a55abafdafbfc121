#!/usr/bin/env bash
# Times sluicectl's open in automatic mode (no settings file) against the two
# kinds of lab router, discovery included:
#   sluicectl open 8100/tcp   on variant pcp (PCP/NAT-PMP, no UPnP IGD)
#                             and on variant v1 (UPnP IGD)
# Each open is closed again by sluicectl close (untimed) and checked gone
# from the router's NAT chain before the next; one untimed warm-up run goes
# first on each router. Every run is measured by bench/child_usage (another
# path in CHILD_USAGE): wall time from the fork to the child's end. The
# load average is printed before and after, since a busy machine stretches
# every figure. Goals, reported and not enforced: through the gateway at
# most 600 ms median, through UPnP IGD about 100 ms.
#
#   sudo bench/ctl_ways_bench.sh [path/to/sluicectl] [repetitions]
#
# Needs root (network namespaces). Builds nothing. Not a test: never
# registered with CTest. Holds the lab lock /tmp/sluice-lab.lock so it never
# overlaps a lab test, and brings the lab up and down itself.
set -euo pipefail

readonly BENCH_NAME=ctl_ways_bench.sh
# shellcheck source=bench/lab_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
readonly PORT=8100
readonly GOAL_GATEWAY_MS=600
readonly GOAL_UPNP_MS=100

CTL_SOURCE=${1:-build/app/windows/sluicectl}
REPETITIONS=${2:-9}

lab_bench_need_root
lab_bench_need_program "$CTL_SOURCE" sluicectl
lab_bench_need_repetitions "$REPETITIONS"
lab_bench_need_child_usage
lab_bench_start
# The program in a folder of its own, with no settings: automatic mode.
lab_bench_copy_program "$CTL_SOURCE" sluicectl

# Whether the router's NAT chain (miniupnpd's, for either way) forwards PORT.
router_forwards() {
    local chain
    chain=$(ip netns exec sluice-r nft list chain inet filter prerouting_miniupnpd)
    grep -qw "dport $PORT" <<<"$chain"
}

# One timed open, then the untimed close; leaves the wall time in RUN_MS.
run_once() {
    local out ms rc
    out=$(timed "$WORK/sluicectl" open "$PORT/tcp" --quiet)
    read -r ms _ _ rc <<<"$out"
    [ "$rc" = 0 ] || die "sluicectl open exited with $rc"
    router_forwards || die "sluicectl open made no mapping"
    in_client_headless "$WORK/sluicectl" close "$PORT/tcp" --quiet </dev/null >/dev/null 2>&1 ||
        die "sluicectl close failed"
    ! router_forwards || die "the mapping is left on the router after closing"
    RUN_MS=$ms
}

# Times REPETITIONS opens on the lab variant $1; prints them and the median
# against the goal $3 under the label $2.
time_variant() {
    local variant=$1 label=$2 goal=$3 rep all=() m
    lab_bench_lab_up "$variant"
    run_once
    for ((rep = 0; rep < REPETITIONS; ++rep)); do
        run_once
        all+=("$RUN_MS")
    done
    m=$(median "${all[@]}")
    printf '%-28s wall (ms): %s\n' "$label" "${all[*]}"
    printf '%-28s median %s ms; goal <= %s ms: %s\n' "" "$m" "$goal" "$(verdict "$m" "$goal")"
}

echo "sluicectl open $PORT/tcp in automatic mode, $REPETITIONS repetitions, discovery included"
echo "sluicectl: $(readlink -f "$CTL_SOURCE")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
time_variant pcp "PCP/NAT-PMP (variant pcp)" "$GOAL_GATEWAY_MS"
time_variant v1 "UPnP IGD (variant v1)" "$GOAL_UPNP_MS"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
