#!/usr/bin/env bash
# How light sluicectl is beside miniupnpc's client on the lab router:
#   sluicectl open 8100/tcp, then close 8100/tcp
#   vs upnpc -a 10.77.0.2 8100 8100 TCP, then upnpc -d 8100 TCP
# each run measured by bench/child_usage (wall ms, CPU ms, peak KiB), and for
# one run of each the libraries the loader loaded (LD_DEBUG=files, the
# program's own file not counted), with libcurl, TLS and libxcb named when
# present. Then a keeper of ten ports over one simulated day with real HTTP
# to the router (bench/keeper_day_bench): resident memory at the start and
# at the end of the day.
#
#   sudo bench/light_bench.sh [path/to/sluicectl] [repetitions]
#
# Goals, reported and not enforced: open at most 6 ms CPU, 4 MiB peak and 12
# libraries, none of them libcurl, a TLS library or libxcb; the keeper at
# most 5 MiB resident, growing by less than 100 KiB over the day.
#
# Needs root (network namespaces). Builds nothing (KEEPER_BENCH names the
# keeper, default build/bench/keeper_day_bench). Not a test: never
# registered with CTest.
set -euo pipefail

readonly BENCH_NAME=light_bench.sh
# shellcheck source=bench/lab_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
readonly PORT=8100
readonly GOAL_CPU_MS=6
readonly GOAL_PEAK_KIB=4096
readonly GOAL_LIBRARIES=12
readonly GOAL_KEEPER_KIB=5120
readonly GOAL_GROWTH_KIB=100

CTL_SOURCE=${1:-build/app/windows/sluicectl}
REPETITIONS=${2:-5}
KEEPER=${KEEPER_BENCH:-build/bench/keeper_day_bench}

lab_bench_need_root
lab_bench_need_program "$CTL_SOURCE" sluicectl
lab_bench_need_program "$KEEPER" keeper_day_bench
lab_bench_need_upnpc
lab_bench_need_repetitions "$REPETITIONS"
lab_bench_need_child_usage
KEEPER=$(readlink -f "$KEEPER")
lab_bench_start
lab_bench_copy_program "$CTL_SOURCE" sluicectl
lab_bench_lab_up v1

mapping_count() {
    in_client upnpc -u "$ROOT_DESC" -l 2>/dev/null | grep -c -- "$PORT->$CLIENT_IP:$PORT" || true
}

# The command line of step $2 (open or close) for tool $1.
command_of() {
    case $1/$2 in
        sluicectl/open) echo "$WORK/sluicectl open $PORT/tcp --quiet" ;;
        sluicectl/close) echo "$WORK/sluicectl close $PORT/tcp --quiet" ;;
        upnpc/open) echo "upnpc -a $CLIENT_IP $PORT $PORT TCP" ;;
        upnpc/close) echo "upnpc -d $PORT TCP" ;;
    esac
}

# One timed open or close; checks the router afterwards. Prints the figures.
run_step() {
    local tool=$1 step=$2 out want
    # shellcheck disable=SC2046 # the command line is split on purpose
    out=$(timed $(command_of "$tool" "$step"))
    read -r ms cpu kib rc <<<"$out"
    [ "$rc" = 0 ] || die "$tool $step exited with $rc"
    want=$([ "$step" = open ] && echo 1 || echo 0)
    [ "$(mapping_count)" = "$want" ] || die "$tool $step left $(mapping_count) mappings"
    echo "$ms $cpu $kib"
}

# The libraries loaded by one run of step $2 of tool $1, one name a line.
libraries_of() {
    local tool=$1 step=$2 record="$WORK/loads-$1-$2"
    # shellcheck disable=SC2046
    in_client_headless env LD_DEBUG=files LD_DEBUG_OUTPUT="$record" \
        $(command_of "$tool" "$step") >/dev/null 2>&1 || die "$tool $step failed while recorded"
    sed -n 's/.*file=\([^ ]*\).*generating link map.*/\1/p' "$record".* | sort -u
}

describe_libraries() {
    local names count heavy
    names=$(libraries_of "$1" "$2")
    count=$(printf '%s\n' "$names" | grep -c . || true)
    heavy=$(printf '%s\n' "$names" | grep -E 'curl|ssl|crypto|gnutls|xcb' | tr '\n' ' ' || true)
    echo "$count ${heavy:-none}"
}

echo "sluicectl open+close vs upnpc -a/-d on the lab router (miniupnpd v1), $REPETITIONS repetitions"
echo "sluicectl: $(readlink -f "$CTL_SOURCE")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
in_client upnpc -u "$ROOT_DESC" -d "$PORT" TCP >/dev/null 2>&1 || true
run_step sluicectl open >/dev/null && run_step sluicectl close >/dev/null
run_step upnpc open >/dev/null && run_step upnpc close >/dev/null

for tool in sluicectl upnpc; do
    for step in open close; do
        walls=() cpus=() peaks=()
        for ((rep = 0; rep < REPETITIONS; ++rep)); do
            [ "$step" = close ] && run_step "$tool" open >/dev/null
            read -r ms cpu kib <<<"$(run_step "$tool" "$step")"
            [ "$step" = open ] && run_step "$tool" close >/dev/null
            walls+=("$ms") cpus+=("$cpu") peaks+=("$kib")
        done
        [ "$step" = close ] && run_step "$tool" open >/dev/null
        read -r libs heavy <<<"$(describe_libraries "$tool" "$step")"
        [ "$step" = open ] && run_step "$tool" close >/dev/null
        printf '%-9s %-5s wall %5s ms  CPU %5s ms  peak %6s KiB  libraries %2s  (curl/TLS/xcb: %s)\n' \
            "$tool" "$step" "$(median "${walls[@]}")" "$(median "${cpus[@]}")" \
            "$(median "${peaks[@]}")" "$libs" "$heavy"
        if [ "$tool/$step" = sluicectl/open ]; then
            goal_cpu=$(median "${cpus[@]}") goal_kib=$(median "${peaks[@]}") goal_libs=$libs
            goal_heavy=$heavy
        fi
    done
done
echo "goals of sluicectl open: CPU <= $GOAL_CPU_MS ms $(verdict "${goal_cpu%.*}" "$GOAL_CPU_MS")," \
    "peak <= $GOAL_PEAK_KIB KiB $(verdict "$goal_kib" "$GOAL_PEAK_KIB")," \
    "libraries <= $GOAL_LIBRARIES $(verdict "$goal_libs" "$GOAL_LIBRARIES")," \
    "no curl/TLS/xcb $([ "$goal_heavy" = none ] && echo met || echo MISSED)"
echo
keeper=$(in_client_headless "$KEEPER") || die "the keeper failed: $keeper"
echo "$keeper"
read -r start end <<<"$(sed -n 's/^resident: \([0-9]*\) KiB after the opens, \([0-9]*\) KiB.*/\1 \2/p' <<<"$keeper")"
echo "goals of the keeper: resident <= $GOAL_KEEPER_KIB KiB $(verdict "$end" "$GOAL_KEEPER_KIB")," \
    "growth < $GOAL_GROWTH_KIB KiB $(verdict "$((end - start))" "$((GOAL_GROWTH_KIB - 1))")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
