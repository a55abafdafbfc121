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

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly LAB_SCRIPT="$HERE/../tests/lab/lab-router.sh"
readonly LOCK_FILE=/tmp/sluice-lab.lock
readonly CLIENT_NS=sluice-c
readonly CLIENT_IP=10.77.0.2
readonly ROUTER_IP=10.77.0.1
readonly ROOT_DESC="http://$ROUTER_IP:2869/rootDesc.xml"
readonly PORT=8100
readonly GOAL_WALL_MS=250
readonly GOAL_CPU_MS=10

CTL_SOURCE=${1:-build/app/windows/sluicectl}
REPETITIONS=${2:-9}
CHILD_USAGE=${CHILD_USAGE:-build/bench/child_usage}

die() {
    echo "ctl_open_bench.sh: $*" >&2
    exit 2
}

[ "$(id -u)" -eq 0 ] || die "must run as root (network namespaces)"
[ -x "$CTL_SOURCE" ] || die "no sluicectl program at '$CTL_SOURCE' (give its path as first argument)"
command -v upnpc >/dev/null || die "upnpc is not installed (Debian package miniupnpc)"
[[ $REPETITIONS =~ ^[1-9][0-9]*$ ]] || die "repetitions must be a positive number"
[ -x "$CHILD_USAGE" ] || die "no measuring helper at '$CHILD_USAGE' (build the target child_usage, or set CHILD_USAGE)"
CHILD_USAGE=$(readlink -f "$CHILD_USAGE")

WORK=$(mktemp -d /tmp/sluicectl-bench.XXXXXX)
LAB_UP=0
cleanup() {
    if [ "$LAB_UP" = 1 ]; then
        bash "$LAB_SCRIPT" down >/dev/null 2>&1 || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

exec 9>"$LOCK_FILE"
flock -w 300 9 || die "the lab is still in use after 300 s ($LOCK_FILE)"

# The program in a folder of its own, so the settings it reads are fresh.
cp "$CTL_SOURCE" "$WORK/sluicectl"

LAB_UP=1
bash "$LAB_SCRIPT" up v1 >/dev/null
# As the lab tests do: a default route through the router while we run.
ip netns exec "$CLIENT_NS" ip route replace default via "$ROUTER_IP" dev lan0

# Prints "<wall ms> <cpu ms> <peak KiB> <exit code>" of one run in the client
# namespace; entering the namespace is not counted.
timed() { ip netns exec "$CLIENT_NS" "$CHILD_USAGE" "$@"; }
in_client() { ip netns exec "$CLIENT_NS" "$@"; }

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

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }
verdict() { [ "$1" -le "$2" ] && echo met || echo MISSED; }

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
