#!/usr/bin/env bash
# Times sluicectl's open against miniupnpc's client on the lab router, both
# including discovery:
#   sluicectl open 8100/tcp   vs   upnpc -a 10.77.0.2 8100 8100 TCP
# The two take turns within each repetition, so any drift hits both alike;
# one untimed warm-up run of each goes first. Between runs the mapping is
# removed (untimed, straight to the router's description, no discovery) and
# checked gone.
#
#   sudo bench/ctl_open_bench.sh [path/to/sluicectl] [repetitions]
#
# Every run is measured by bench/child_usage (another path in CHILD_USAGE):
# wall time from the fork to the child's end, the child's CPU time (user and
# system) and its peak resident memory. The load average is printed before
# and after, since a busy machine stretches every figure. Goals of the open,
# reported and not enforced: at most 250 ms wall and 10 ms CPU.
#
# Needs root (network namespaces). Builds nothing. Not a test: never
# registered with CTest. Holds the lab lock /tmp/sluice-lab.lock so it never
# overlaps a lab test, and brings the lab up and down itself.
set -euo pipefail

readonly BENCH_NAME=ctl_open_bench.sh
# shellcheck source=bench/lab_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
readonly PORT=8100
readonly GOAL_WALL_MS=250
readonly GOAL_CPU_MS=10

CTL_SOURCE=${1:-build/app/windows/sluicectl}
REPETITIONS=${2:-9}

lab_bench_need_root
lab_bench_need_program "$CTL_SOURCE" sluicectl
lab_bench_need_upnpc
lab_bench_need_repetitions "$REPETITIONS"
lab_bench_need_child_usage
lab_bench_start

# The program in a folder of its own, so the settings it reads are fresh.
lab_bench_copy_program "$CTL_SOURCE" sluicectl
lab_bench_lab_up v1

mapping_count() {
    in_client upnpc -u "$ROOT_DESC" -l 2>/dev/null | grep -c -- "$PORT->$CLIENT_IP:$PORT" || true
}

close_mapping() {
    in_client upnpc -u "$ROOT_DESC" -d "$PORT" TCP >/dev/null 2>&1 || true
    [ "$(mapping_count)" = 0 ] || die "the mapping is left on the router after closing"
}

# One timed run; leaves the figures in RUN_MS, RUN_CPU and RUN_KIB.
run_once() {
    local tool=$1 out ms cpu kib rc
    case $tool in
        sluicectl) out=$(timed "$WORK/sluicectl" open "$PORT/tcp" --quiet) ;;
        upnpc) out=$(timed upnpc -a "$CLIENT_IP" "$PORT" "$PORT" TCP) ;;
    esac
    read -r ms cpu kib rc <<<"$out"
    [ "$rc" = 0 ] || die "$tool exited with $rc"
    [ "$(mapping_count)" = 1 ] || die "$tool made no mapping"
    close_mapping
    RUN_MS=$ms RUN_CPU=$cpu RUN_KIB=$kib
}

echo "sluicectl open vs upnpc on the lab router (miniupnpd v1), $REPETITIONS repetitions, discovery included"
echo "sluicectl: $(readlink -f "$CTL_SOURCE")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo

close_mapping
run_once sluicectl
run_once upnpc

ctl_ms=() upnpc_ms=() ctl_cpu=() upnpc_cpu=() ctl_kib=() upnpc_kib=()
for ((rep = 0; rep < REPETITIONS; ++rep)); do
    run_once sluicectl
    ctl_ms+=("$RUN_MS") ctl_cpu+=("$RUN_CPU") ctl_kib+=("$RUN_KIB")
    run_once upnpc
    upnpc_ms+=("$RUN_MS") upnpc_cpu+=("$RUN_CPU") upnpc_kib+=("$RUN_KIB")
done
c=$(median "${ctl_ms[@]}")
u=$(median "${upnpc_ms[@]}")
c_cpu=$(median "${ctl_cpu[@]}")
c_kib=$(median "${ctl_kib[@]}")
echo "== sluicectl open $PORT/tcp  vs  upnpc -a $CLIENT_IP $PORT $PORT TCP"
echo "  sluicectl wall (ms): ${ctl_ms[*]}"
echo "  upnpc     wall (ms): ${upnpc_ms[*]}"
echo "  sluicectl CPU  (ms): ${ctl_cpu[*]}"
echo "  upnpc     CPU  (ms): ${upnpc_cpu[*]}"
echo "  sluicectl peak (KiB): ${ctl_kib[*]}"
echo "  upnpc     peak (KiB): ${upnpc_kib[*]}"
echo "  median sluicectl ${c} ms wall, ${c_cpu} ms CPU, ${c_kib} KiB peak"
echo "  median upnpc     ${u} ms wall, $(median "${upnpc_cpu[@]}") ms CPU, $(median "${upnpc_kib[@]}") KiB peak"
echo "  goal wall <= $GOAL_WALL_MS ms: $(verdict "$c" "$GOAL_WALL_MS"); goal CPU <= $GOAL_CPU_MS ms: $(verdict "$c_cpu" "$GOAL_CPU_MS")"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
