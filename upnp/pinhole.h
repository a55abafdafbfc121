// The router's IPv6 firewall (WANIPv6FirewallControl:1): found by an SSDP
// search on the IPv6 link, then asked to open, renew and close pinholes for
// this computer's global address. Every request goes out from that address:
// routers open pinholes only for the address that asks.
#pragma once

#include <string>

constexpr char kIpv6FirewallType[] = "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1";
// The longest lease a pinhole can have.
constexpr int kMaxPinholeLease = 86400;

// 0 = not tried yet, 1 = service ready, -1 = the line or the router offers
// no IPv6 firewall to open (see glb_PinholeMessage), -2 = the search failed.
extern int glb_PinholeState;
// Why the service is not ready, or the last action's result or error text.
extern std::string glb_PinholeMessage;
// The UPnP error code of the last refused action; 0 when the last action
// succeeded or got no answer at all.
extern int glb_PinholeErrorCode;
// The absolute control URL (an IPv6 URL) and the address being opened.
extern std::string glb_PinholeControlURL;
extern std::string glb_PinholeAddress;

enum PinholeServiceState {
    kPinholeNotTried = 0,
    kPinholeReady = 1,
    kPinholeNotOffered = -1,
    kPinholeFailed = -2,
};

// The LOCATION of an SSDP answer to the firewall service search when it is
// an IPv6 URL, "" for any other answer.
std::string PinholeLocationFromAnswer(const std::string& answer);

// Finds the service for address ("" = the computer's chosen global address):
// one search of at most 3000 ms and 16 answers, descriptions within 20 s in
// all; then asks GetFirewallStatus. Returns the new glb_PinholeState.
int FindPinholeService(const std::string& address);

// Each returns 0 on success, -2 when the router refused (explained in
// glb_PinholeMessage), -1 when the service is not ready (nothing sent).
// protocol is "TCP" or "UDP"; lease 1..86400 s.
int AddPinhole(int port, const std::string& protocol, int lease, std::string* uniqueId);
// A pinhole the router no longer holds (704) counts as removed.
int DeletePinhole(const std::string& uniqueId);
// A kept UniqueID is never acted on by itself: after a restart the router
// may have given it to another pinhole. AddPinhole asked again with the same
// port and protocol answers with the id of the pinhole that holds them now
// (a new one when none does), and that is the id renewed or deleted.
// Closes this computer's pinhole of port and protocol so: its lease is first
// cut to a minute, so that a delete that fails leaves it open no longer.
int DeleteOwnPinhole(int port, const std::string& protocol);
// Whether the router still holds the pinhole (GetPinholePackets changes
// nothing); a pinhole it does not hold is refused with 704.
int CheckPinhole(const std::string& uniqueId);
// Reads the firewall's two switches.
int GetFirewallStatus(bool* firewallEnabled, bool* inboundAllowed);

// The service for tests that aim at a fake router: ready, at controlUrl,
// opening address; requests go out from sendFrom (a fake router on IPv4
// loopback cannot be reached from an IPv6 address).
void SetPinholeServiceForTests(const std::string& controlUrl, const std::string& address,
                               const std::string& sendFrom);
void ResetPinholeForTests();
