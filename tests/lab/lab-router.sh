#!/usr/bin/env bash
# The lab router for the tests: a client, a router running miniupnpd and an
# "internet", each in a network namespace of its own. Nothing here touches the
# machine's real network: every address lives inside these namespaces.
#
#   lab-router.sh up [v1|v2] [two|cgn|mape]
#                                    build the lab from scratch (any old one is removed first);
#                                    "two" adds a second router on the same LAN; "cgn" puts
#                                    router 1's WAN side on 100.64.0.5, behind a carrier's NAT
#                                    (miniupnpd then reports no external address); "mape"
#                                    rewrites the LAN's TCP source ports into 4944-4959, one
#                                    block of the MAP-E port set of PSID 0x35, and drops
#                                    inbound TCP to ports outside that set
#   lab-router.sh down               remove everything; safe after a crash
#   lab-router.sh restart v1|v2 [port N|strict]
#                                    restart the routers' daemons with no mappings;
#                                    "port N" serves HTTP on port N from now on;
#                                    "strict" turns on secure mode and denies
#                                    10.77.0.2 port 7070 (until the next restart)
#   lab-router.sh status             show what runs; exit 1 when the lab is not complete
#   lab-router.sh ipv6               add IPv6 to the lab that is up; router 1's daemon
#                                    restarts with IPv6 and IGDv2 (until "up" or "down")
#
# Layout (LAN 10.77.0.0/24 on the bridge lan0 in the client namespace):
#   sluice-c   client     lan0 10.77.0.2; each router's WAN net via that router, nothing
#                         else: any other address (a name server too) fails at once
#   sluice-r   router 1   lan 10.77.0.1, wan 198.51.100.1 and 7.7.7.7 (which it reports)
#   sluice-r2  router 2   lan 10.77.0.3, wan 203.0.113.1 and 7.7.7.8, only with "two"
#   sluice-i   internet   198.51.100.2 towards router 1, 203.0.113.2 towards router 2
# Each router sends the LAN's traffic out from the address it reports, and the
# internet routes that address back to it, so a server there sees the address
# that the router reports, as on a real line.
# miniupnpd listens on port 2869 (until a restart names another). v1 describes WANIPConnection:1, v2 WANIPConnection:2.
#
# With "ipv6" (router 1 only; documentation and ULA prefixes, no DAD):
#   sluice-c   lan0 2001:db8:77::2/64 (global) and fd00:77::2/64 (ULA); default via router 1
#   sluice-r   lan 2001:db8:77::1, fd00:77::1; wan 2001:db8:100::1; forwards IPv6 and drops
#              new inbound IPv6 from wan unless miniupnpd's chain (its pinholes) accepted it
#   sluice-i   2001:db8:100::2, route to 2001:db8:77::/64 via router 1
set -euo pipefail

readonly NS_CLIENT=sluice-c
readonly NS_INTERNET=sluice-i
readonly ROUTERS=(r r2)
readonly LAB_DIR=${SLUICE_LAB_DIR:-/tmp/sluice-lab}
readonly LAN_PREFIX=10.77.0
readonly UPNP_PORT=2869
readonly V6_LAN=2001:db8:77
readonly V6_ULA=fd00:77
readonly V6_WAN=2001:db8:100

die() {
    echo "lab-router.sh: $*" >&2
    exit 2
}

router_ns() { echo "sluice-$1"; }
router_lan_ip() { case $1 in r) echo "$LAN_PREFIX.1" ;; r2) echo "$LAN_PREFIX.3" ;; esac; }
router_wan_net() { case $1 in r) echo 198.51.100 ;; r2) echo 203.0.113 ;; esac; }
router_ext_ip() { case $1 in r) echo 7.7.7.7 ;; r2) echo 7.7.7.8 ;; esac; }
lab_mode() { cat "$LAB_DIR/mode" 2>/dev/null || echo plain; }
# The address router $1 sends from: the one it reports, or the carrier's.
router_source_ip() {
    if [ "$1" = r ] && [ "$(lab_mode)" = cgn ]; then echo 100.64.0.5; else router_ext_ip "$1"; fi
}
router_uuid() { case $1 in r) echo 3b5e7a10-1d2c-4e5f-8a9b-5c1ce0000100 ;; r2) echo 3b5e7a10-1d2c-4e5f-8a9b-5c1ce0000200 ;; esac; }

check_prerequisites() {
    [ "$(id -u)" -eq 0 ] || die "must run as root to create network namespaces (uid $(id -u))"
    local tool
    for tool in ip nft miniupnpd ss; do
        command -v "$tool" >/dev/null || die "'$tool' is not installed (packages iproute2, nftables, miniupnpd-nftables)"
    done
}

ns_exists() { [ -e "/var/run/netns/$1" ]; }

# True while process $1 runs (an exited daemon may linger as a zombie).
process_alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# The HTTP port the daemons serve on now.
upnp_port() {
    if [ -f "$LAB_DIR/port" ]; then cat "$LAB_DIR/port"; else echo "$UPNP_PORT"; fi
}

active_routers() {
    if [ -f "$LAB_DIR/routers" ]; then cat "$LAB_DIR/routers"; else echo r; fi
}

make_namespace() {
    ip netns add "$1"
    ip -n "$1" link set lo up
    ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
}

# Links router $1 to the LAN bridge and to the internet namespace.
wire_router() {
    local id=$1 ns wan source
    ns=$(router_ns "$id")
    wan=$(router_wan_net "$id")
    source=$(router_source_ip "$id")
    make_namespace "$ns"
    ip -n "$NS_CLIENT" link add "c-$id" type veth peer name lan netns "$ns"
    ip -n "$NS_CLIENT" link set "c-$id" master lan0 up
    ip -n "$ns" addr add "$(router_lan_ip "$id")/24" dev lan
    ip -n "$ns" link set lan up
    ip -n "$ns" link add wan type veth peer name "i-$id" netns "$NS_INTERNET"
    # First, so that miniupnpd takes it as the interface's address.
    ip -n "$ns" addr add "$source/32" dev wan
    ip -n "$ns" addr add "$wan.1/24" dev wan
    ip -n "$ns" link set wan up
    ip -n "$NS_INTERNET" addr add "$wan.2/24" dev "i-$id"
    ip -n "$NS_INTERNET" link set "i-$id" up
    ip -n "$NS_INTERNET" route add "$source/32" via "$wan.1"
    ip -n "$ns" route add 239.0.0.0/8 dev lan
    ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
    ip -n "$NS_CLIENT" route add "$wan.0/24" via "$(router_lan_ip "$id")"
    ip netns exec "$ns" nft -f - <<EOF
table inet filter {
    chain forward {
        type filter hook forward priority 0; policy accept;
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority -100; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority 100; policy accept;
        jump postrouting_miniupnpd
        oifname "wan" snat ip to $source
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
EOF
    if [ "$id" = r ] && [ "$(lab_mode)" = mape ]; then narrow_to_port_set "$ns" "$source"; fi
}

# MAP-E: with 4 offset bits and PSID 0x35 the port set is 15 blocks of 16
# ports, N*4096+0x350 to N*4096+0x35F for N = 1 to 15.
mape_port_set() {
    local n first set=""
    for n in $(seq 15); do
        first=$((n * 4096 + 0x350))
        set="$set${set:+, }$first-$((first + 15))"
    done
    echo "$set"
}

# Router $1 sends the LAN's TCP from one block of the set only, and lets in
# TCP only to ports of the set.
narrow_to_port_set() {
    local ns=$1 source=$2
    ip netns exec "$ns" nft -f - <<EOF
table ip mape {
    chain postrouting {
        type nat hook postrouting priority 90; policy accept;
        oifname "wan" meta l4proto tcp snat to $source:4944-4959
    }
    chain inbound {
        type filter hook prerouting priority -150; policy accept;
        iifname "wan" tcp dport != { $(mape_port_set) } drop
    }
}
EOF
}

# Variant "pcp" is a router without UPnP IGD that speaks PCP and NAT-PMP
# (Debian's miniupnpd enables both with enable_natpmp); its epoch counts from
# the daemon's start, so a restart shows in it.
write_config() {
    local id=$1 variant=$2 force_v1=no upnp=yes natpmp=no uptime=yes
    [ "$variant" = v1 ] && force_v1=yes
    [ "$variant" = pcp ] && upnp=no natpmp=yes uptime=no
    local ext_ip="ext_ip=$(router_ext_ip "$id")" secure=no deny=""
    if [ "${3:-}" = strict ]; then
        secure=yes
        deny="deny 7070 $LAN_PREFIX.2/32 7070"
    fi
    # Behind the carrier's NAT the daemon finds its address on the interface.
    [ "$(router_source_ip "$id")" = "$(router_ext_ip "$id")" ] || ext_ip="# no ext_ip"
    cat >"$LAB_DIR/$id.conf" <<EOF
ext_ifname=wan
$ext_ip
listening_ip=lan
port=$(upnp_port)
enable_upnp=$upnp
enable_natpmp=$natpmp
secure_mode=$secure
system_uptime=$uptime
force_igd_desc_v1=$force_v1
lease_file=$LAB_DIR/$id.leases
uuid=$(router_uuid "$id")
$deny
allow 1-65535 $LAN_PREFIX.0/24 1-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
    if ipv6_enabled "$id"; then write_ipv6_config "$id"; fi
}

# Kills every process that runs inside namespace $1 (only our daemons live there).
kill_namespace_processes() {
    local pids i
    ns_exists "$1" || return 0
    pids=$(ip netns pids "$1" || true)
    [ -n "$pids" ] || return 0
    kill $pids 2>/dev/null || true
    for i in $(seq 30); do
        pids=$(ip netns pids "$1" || true)
        [ -n "$pids" ] || return 0
        sleep 0.1
    done
    kill -9 $pids 2>/dev/null || true
}

# Whether router $1's daemon listens: on its HTTP port, or for variant pcp
# on the PCP/NAT-PMP port.
daemon_listens() {
    if [ "$(cat "$LAB_DIR/variant")" = pcp ]; then
        ip netns exec "$(router_ns "$1")" ss -Hlun "sport = :5351" | grep -q .
    else
        ip netns exec "$(router_ns "$1")" ss -Hltn "sport = :$(upnp_port)" | grep -q .
    fi
}

start_daemon() {
    local id=$1 ns i
    ns=$(router_ns "$id")
    local only_v4=-4
    if ipv6_enabled "$id"; then only_v4=; fi
    # The daemon outlives this script and keeps none of its caller's other
    # descriptors: under "flock FILE command" one of them holds the lab lock,
    # which the daemon would otherwise keep until the lab goes down.
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        exec ip netns exec "$ns" miniupnpd -f "$LAB_DIR/$id.conf" -d $only_v4 -P "$LAB_DIR/$id.pid"
    ) </dev/null >"$LAB_DIR/$id.log" 2>&1 &
    echo $! >"$LAB_DIR/$id.daemon"
    for i in $(seq 100); do
        process_alive "$(cat "$LAB_DIR/$id.daemon")" ||
            die "miniupnpd in $ns exited; log $LAB_DIR/$id.log:$(echo; tail -n 20 "$LAB_DIR/$id.log")"
        if daemon_listens "$id"; then
            return 0
        fi
        sleep 0.1
    done
    die "miniupnpd in $ns does not listen after 10 s; log $LAB_DIR/$id.log"
}

# Stops router $1's daemon and empties its mapping rules and lease file.
stop_daemon() {
    local id=$1 ns chain
    ns=$(router_ns "$id")
    kill_namespace_processes "$ns"
    if ns_exists "$ns"; then
        for chain in miniupnpd prerouting_miniupnpd postrouting_miniupnpd; do
            ip netns exec "$ns" nft flush chain inet filter "$chain" 2>/dev/null || true
        done
    fi
    rm -f "$LAB_DIR/$id.leases" "$LAB_DIR/$id.daemon" "$LAB_DIR/$id.pid"
}

ipv6_enabled() { [ "$1" = r ] && [ -f "$LAB_DIR/ipv6" ]; }

# IPv6 and IGDv2 for router 1 (replaces the variant's description choice).
# No ipv6_listening_ip: miniupnpd 2.3.1 then binds its HTTP port to that one
# IPv6 address, and IPv4 clients can no longer read the description; without
# it the daemon serves both families on the LAN interface.
write_ipv6_config() {
    sed -i '/^force_igd_desc_v1=/d' "$LAB_DIR/$1.conf"
    echo force_igd_desc_v1=no >>"$LAB_DIR/$1.conf"
}

ns_enable_ipv6() {
    local key dev
    for dev in all default $(ip -n "$1" -o link show | awk -F': ' '{print $2}' | cut -d@ -f1); do
        for key in disable_ipv6=0 accept_dad=0 accept_ra=0; do
            ip netns exec "$1" sysctl -qw "net.ipv6.conf.$dev.$key"
        done
    done
}

cmd_ipv6() {
    local ns n
    ns=$(router_ns r)
    check_prerequisites
    ns_exists "$NS_CLIENT" || die "the lab is not up"
    if ipv6_enabled r; then return 0; fi
    for n in "$NS_CLIENT" "$ns" "$NS_INTERNET"; do ns_enable_ipv6 "$n"; done
    ip -n "$NS_CLIENT" addr add "$V6_LAN::2/64" dev lan0 nodad
    ip -n "$NS_CLIENT" addr add "$V6_ULA::2/64" dev lan0 nodad
    ip -n "$NS_CLIENT" -6 route add default via "$V6_LAN::1" dev lan0
    ip -n "$ns" addr add "$V6_LAN::1/64" dev lan nodad
    ip -n "$ns" addr add "$V6_ULA::1/64" dev lan nodad
    ip -n "$ns" addr add "$V6_WAN::1/64" dev wan nodad
    ip -n "$NS_INTERNET" addr add "$V6_WAN::2/64" dev i-r nodad
    ip -n "$NS_INTERNET" -6 route add "$V6_LAN::/64" via "$V6_WAN::1"
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.forwarding=1
    ip netns exec "$ns" nft -f - <<'EOF'
table inet filter {
    chain forward {
        meta nfproto ipv6 iifname "wan" ct state established,related accept
        meta nfproto ipv6 iifname "wan" drop
    }
}
EOF
    touch "$LAB_DIR/ipv6"
    stop_daemon r
    write_config r "$(cat "$LAB_DIR/variant")"
    start_daemon r
}

cmd_down() {
    local id
    for id in "${ROUTERS[@]}"; do
        kill_namespace_processes "$(router_ns "$id")"
    done
    for ns in "$NS_CLIENT" "$(router_ns r)" "$(router_ns r2)" "$NS_INTERNET"; do
        ns_exists "$ns" && ip netns del "$ns"
    done
    rm -rf "$LAB_DIR"
}

cmd_up() {
    local variant=${1:-v1} routers=r id mode=plain
    case $variant in v1 | v2 | pcp) ;; *) die "unknown variant '$variant' (v1, v2 or pcp)" ;; esac
    case ${2:-} in
    "") ;;
    two) routers="r r2" ;;
    cgn | mape) mode=$2 ;;
    *) die "unknown option '$2' (two, cgn or mape)" ;;
    esac
    check_prerequisites
    cmd_down
    mkdir -p "$LAB_DIR"
    echo "$variant" >"$LAB_DIR/variant"
    echo "$routers" >"$LAB_DIR/routers"
    echo "$mode" >"$LAB_DIR/mode"
    make_namespace "$NS_CLIENT"
    make_namespace "$NS_INTERNET"
    ip -n "$NS_CLIENT" link add lan0 type bridge
    ip -n "$NS_CLIENT" link set lan0 type bridge mcast_snooping 0
    ip -n "$NS_CLIENT" addr add "$LAN_PREFIX.2/24" dev lan0
    ip -n "$NS_CLIENT" link set lan0 up
    for id in $routers; do
        wire_router "$id"
    done
    ip -n "$NS_CLIENT" route add unreachable default
    ip -n "$NS_CLIENT" route add 239.0.0.0/8 dev lan0
    for id in $routers; do
        write_config "$id" "$variant"
        start_daemon "$id"
    done
}

cmd_restart() {
    local variant=${1:-} id port=$UPNP_PORT option=${2:-}
    case $variant in v1 | v2 | pcp) ;; *) die "restart needs v1, v2 or pcp" ;; esac
    case ${2:-} in
    "" | strict) ;;
    port)
        port=${3:-}
        [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] ||
            die "port needs a number from 1024 to 65535, not '$port'"
        ;;
    *) die "unknown option '$2' (port N or strict)" ;;
    esac
    check_prerequisites
    ns_exists "$NS_CLIENT" || die "the lab is not up"
    echo "$variant" >"$LAB_DIR/variant"
    echo "$port" >"$LAB_DIR/port"
    for id in $(active_routers); do
        stop_daemon "$id"
        write_config "$id" "$variant" "$option"
        start_daemon "$id"
    done
}

cmd_status() {
    local ok=0 id ns pid
    for ns in "$NS_CLIENT" "$NS_INTERNET"; do
        if ns_exists "$ns"; then echo "$ns: present"; else echo "$ns: missing"; ok=1; fi
    done
    for id in $(active_routers); do
        ns=$(router_ns "$id")
        pid=$(cat "$LAB_DIR/$id.daemon" 2>/dev/null || true)
        if ns_exists "$ns" && [ -n "$pid" ] && process_alive "$pid"; then
            echo "$ns: miniupnpd pid $pid, $(cat "$LAB_DIR/variant"), $(router_lan_ip "$id"):$(upnp_port)"
        else
            echo "$ns: miniupnpd not running"
            ok=1
        fi
    done
    return $ok
}

case ${1:-} in
up) cmd_up "${2:-}" "${3:-}" ;;
down) cmd_down ;;
restart) cmd_restart "${2:-}" "${3:-}" "${4:-}" ;;
status) cmd_status ;;
ipv6) cmd_ipv6 ;;
*) die "usage: lab-router.sh up [v1|v2|pcp] [two|cgn|mape] | down | restart v1|v2|pcp [port N|strict] | status | ipv6" ;;
esac
