#!/usr/bin/env bash
# Shows that the lab carries the port-open test's connect-back: sluice-testserver
# runs in the "internet" namespace, a request from the client reaches it
# from the address the router reports (7.7.7.7), and the probe back to that address
# reaches the client only through miniupnpd's forwarding rule. The client's
# end is a second sluice-testserver, which only has to accept the connection.
#
#   porttest-path.sh [BUILD_DIR]     (default build; needs root)
set -euo pipefail
cd "$(dirname "$0")/../.."
readonly SERVER=${1:-build}/testserver/sluice-testserver
readonly LAB=tests/lab/lab-router.sh
readonly PORT=28800
[ -x "$SERVER" ] || { echo "porttest-path.sh: build sluice-testserver first ($SERVER)" >&2; exit 2; }

exec 9>/tmp/sluice-lab.lock
flock -w 300 9 || { echo "porttest-path.sh: the lab is busy" >&2; exit 2; }
pids=()
cleanup() {
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    bash "$LAB" down
}
trap cleanup EXIT

# One probe from the client; prints the test server's page.
probe() {
    ip netns exec sluice-c timeout 10 bash -c '
        exec 3<>/dev/tcp/198.51.100.2/8080
        printf "GET /cgi-bin/port_scan.php?port=%s HTTP/1.0\r\n\r\n" "$1" >&3
        cat <&3' probe "$PORT"
}

bash "$LAB" up v1
ip netns exec sluice-i "$SERVER" --listen 198.51.100.2:8080 --per-minute 100 --allow-private &
pids+=($!)
ip netns exec sluice-c "$SERVER" --listen "10.77.0.2:$PORT" >/dev/null &
pids+=($!)
# shellcheck source=../support/poll_until.sh
source tests/support/poll_until.sh
listens() { ip netns exec "$1" ss -Hltn "sport = :$2" | grep -q .; }
poll_until 30000 "the internet's server" listens sluice-i 8080
poll_until 30000 "the client's server" listens sluice-c "$PORT"

echo "== without a mapping (expect: not reached)"
probe | grep -a -e "reached<" -e "^seen: "
echo
ip netns exec sluice-c upnpc -u http://10.77.0.1:2869/rootDesc.xml -a 10.77.0.2 "$PORT" "$PORT" TCP >/dev/null
echo "== with miniupnpd's mapping (expect: reached)"
answer=$(probe)
grep -a -e "reached<" -e "^seen: " <<<"$answer"
echo
grep -q ": reached<" <<<"$answer" && echo "path OK" || { echo "path FAILED"; exit 1; }
