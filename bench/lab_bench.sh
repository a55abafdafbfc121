# shellcheck shell=bash
# The common ground of the benchmarks that run on the lab router, sourced by
# open_bench.sh, ctl_open_bench.sh and pcp_open_bench.sh (never run by
# itself): the lab's names and addresses, the checks before a run, a work
# folder of its own, the lab lock, bringing the lab up and down, running in
# the client namespace, and the median of the figures.
#
# A benchmark sets BENCH_NAME, checks what it needs (lab_bench_need_*), then
# calls lab_bench_start once; from then on the work folder $WORK exists, the
# lab lock is held (waiting at most LAB_LOCK_WAIT seconds for another lab
# program) and the lab is brought down and $WORK removed however the script
# ends. lab_bench_lab_up brings up the lab with a default route through the
# router (BENCH_NO_ROUTE=1 leaves it out).

LAB_BENCH_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly LAB_BENCH_HERE
readonly LAB_SCRIPT="$LAB_BENCH_HERE/../tests/lab/lab-router.sh"
readonly LOCK_FILE=/tmp/sluice-lab.lock
readonly LAB_LOCK_WAIT=300
readonly CLIENT_NS=sluice-c
# shellcheck disable=SC2034 # used by the benchmarks that source this file
readonly CLIENT_IP=10.77.0.2
readonly ROUTER_IP=10.77.0.1
# shellcheck disable=SC2034
readonly ROOT_DESC="http://$ROUTER_IP:2869/rootDesc.xml"

die() {
    echo "${BENCH_NAME:-lab benchmark}: $*" >&2
    exit 2
}

lab_bench_need_root() {
    [ "$(id -u)" -eq 0 ] || die "must run as root (network namespaces)"
}

# $1: the program's path, $2: its name for the message.
lab_bench_need_program() {
    [ -x "$1" ] || die "no $2 program at '$1' (give its path as first argument)"
}

lab_bench_need_repetitions() {
    [[ $1 =~ ^[1-9][0-9]*$ ]] || die "repetitions must be a positive number"
}

lab_bench_need_upnpc() {
    command -v upnpc >/dev/null || die "upnpc is not installed (Debian package miniupnpc)"
}

# Makes CHILD_USAGE (default build/bench/child_usage) an absolute path.
lab_bench_need_child_usage() {
    CHILD_USAGE=${CHILD_USAGE:-build/bench/child_usage}
    [ -x "$CHILD_USAGE" ] ||
        die "no measuring helper at '$CHILD_USAGE' (build the target child_usage, or set CHILD_USAGE)"
    CHILD_USAGE=$(readlink -f "$CHILD_USAGE")
}

LAB_UP=0
lab_bench_cleanup() {
    if [ "$LAB_UP" = 1 ]; then
        bash "$LAB_SCRIPT" down >/dev/null 2>&1 || true
    fi
    rm -rf "$WORK"
}

# Makes the work folder $WORK (with $WORK/tmp for the programs' TMPDIR) and
# takes the lab lock on descriptor 9.
lab_bench_start() {
    WORK=$(mktemp -d "/tmp/${BENCH_NAME%.sh}.XXXXXX")
    mkdir -p "$WORK/tmp"
    trap lab_bench_cleanup EXIT
    trap 'exit 130' INT TERM
    exec 9>"$LOCK_FILE"
    flock -w "$LAB_LOCK_WAIT" 9 || die "the lab is still in use after $LAB_LOCK_WAIT s ($LOCK_FILE)"
}

# Copies the program $1 into $WORK as $2, with the window library and the
# bmp/ folder beside it when they are there, so its settings file lands in
# $WORK.
lab_bench_copy_program() {
    local extra
    cp "$1" "$WORK/$2"
    for extra in bmp libsluice_gui.so; do
        if [ -e "$(dirname "$1")/$extra" ]; then
            cp -r "$(dirname "$1")/$extra" "$WORK/$extra"
        fi
    done
}

# Brings up lab variant $1 (v1, v2, pcp) from scratch.
lab_bench_lab_up() {
    LAB_UP=1
    bash "$LAB_SCRIPT" up "$1" >/dev/null
    # As the lab tests do: a default route through the router while we run
    # (the lab leaves the client an unreachable default).
    if [ "${BENCH_NO_ROUTE:-0}" != 1 ]; then
        in_client ip route replace default via "$ROUTER_IP" dev lan0
    fi
}

in_client() { ip netns exec "$CLIENT_NS" "$@"; }

# Runs a program in the client namespace without a display, as a script or
# cron job has, with TMPDIR in $WORK.
in_client_headless() {
    in_client env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$WORK/tmp" "$@"
}

# Runs a command headless in the client namespace and prints
# "<wall ms> <cpu ms> <peak KiB> <exit code>"; the helper runs inside the
# namespace, so entering it is not counted.
timed() { in_client_headless "$CHILD_USAGE" "$@"; }

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }
verdict() { [ "$1" -le "$2" ] && echo met || echo MISSED; }
