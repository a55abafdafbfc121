# shellcheck shell=bash
# PollUntil for the test scripts (sourced, never run by itself):
#   poll_until MS WHAT COMMAND...
# runs COMMAND until it succeeds, for at most MS milliseconds, looking again
# after 10 ms, then less and less often (at most every 200 ms); when the
# bound runs out it says what it waited for on standard error and fails.

poll_until() {
    local ms=$1 what=$2 waited=0 pause=10
    shift 2
    until "$@"; do
        if [ "$waited" -ge "$ms" ]; then
            echo "waited $ms ms for $what" >&2
            return 1
        fi
        sleep "$(printf '0.%03d' "$pause")"
        waited=$((waited + pause))
        pause=$((pause * 2 > 200 ? 200 : pause * 2))
    done
}
