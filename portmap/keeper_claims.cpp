/*
 * Records in the shared openings store which running process keeps each external port and protocol
 * at one gateway. Take and Release each run one UpdateKeptOpenings call on the store at path_, and
 * their lambdas add or remove only keeper records whose holder is ThisProcess(). Take decides its
 * outcome from the HolderCheck captured inside the update: a live holder means held, a dead one
 * means taken over. Release is meant to follow a successful Take for the same request.
 */
#include "portmap/keeper_claims.h"

#include <ctime>

#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/opening_holders.h"
#include "portmap/opening_store.h"

namespace portmap {

namespace {

// The LAN address is not compared, so a process keeps at most one claim per gateway, port and
// protocol.
bool IsOwnClaim(const KeptOpening& opening, const OpeningKey& key, const Holder& self) {
    return opening.way == OpeningWay::kKeeper && opening.gateway == key.gateway &&
           opening.externalPort == key.externalPort && opening.protocol == key.protocol &&
           opening.holder == self;
}

KeptOpening ClaimRecord(const MappingRequest& request, const OpeningKey& key, const Holder& self) {
    KeptOpening claim;
    claim.way = OpeningWay::kKeeper;
    claim.family = request.lanAddress.find(':') == std::string::npos ? AddressFamily::kIpv4
                                                                     : AddressFamily::kIpv6;
    claim.protocol = key.protocol;
    claim.externalPort = key.externalPort;
    claim.lanAddress = request.lanAddress;
    claim.lanPort = request.lanPort;
    claim.made = static_cast<int64_t>(std::time(nullptr));
    claim.gateway = key.gateway;
    claim.holder = self;
    return claim;
}

// "8000/TCP" as the keeping texts name a port.
std::string PortName(const OpeningKey& key) {
    return std::to_string(key.externalPort) + "/" + IpProtocolName(key.protocol);
}

}  // namespace

KeeperClaims::KeeperClaims(std::string path, std::string gateway)
    : path_(std::move(path)), gateway_(std::move(gateway)) {}

Claim KeeperClaims::Take(const MappingRequest& request) {
    Claim claim;
    std::optional<IpProtocol> protocol = ParseIpProtocol(request.protocol);
    // An unknown protocol returns kClaimed with no text and writes nothing, so the keeping is
    // never refused.
    if (!protocol) return claim;
    OpeningKey key{gateway_, request.externalPort, *protocol};
    Holder self = ThisProcess();
    HolderCheck check;
    std::string error;
    bool written = UpdateKeptOpenings(
        path_,
        [&](KeptOpenings& openings) {
            check = CheckHolders(openings, key, self);
            // A live holder leaves the store untouched; check then carries the holder's pid for
            // the kHeld text.
            if (!check.live.Empty()) return;
            TakeOverDead(&openings, key, self);
            // A claim already held by this process is not written a second time.
            for (const KeptOpening& opening : openings.records) {
                if (IsOwnClaim(opening, key, self)) return;
            }
            openings.records.push_back(ClaimRecord(request, key, self));
        },
        &error);
    if (!written) {
        Trace("KeeperClaims::Take() store", error);
        // A store that cannot be updated still yields kClaimed, and only a trace line records it.
        return claim;
    }
    if (!check.live.Empty()) {
        claim.outcome = ClaimOutcome::kHeld;
        claim.text = PortName(key) + FillIn(Tr("は別の維持(プロセス%s)が開け続けています"),
                                            std::to_string(check.live.pid));
    } else if (!check.dead.Empty()) {
        claim.outcome = ClaimOutcome::kTakenOver;
        claim.text = PortName(key) + FillIn(Tr("を維持していたプロセス%sは終わっています。"
                                               "この維持が引き継ぎます"),
                                            std::to_string(check.dead.pid));
    }
    return claim;
}

void KeeperClaims::Release(const MappingRequest& request) {
    std::optional<IpProtocol> protocol = ParseIpProtocol(request.protocol);
    if (!protocol) return;
    OpeningKey key{gateway_, request.externalPort, *protocol};
    Holder self = ThisProcess();
    std::string error;
    bool written = UpdateKeptOpenings(
        path_,
        [&](KeptOpenings& openings) {
            std::vector<KeptOpening>& records = openings.records;
            // Erasing from the back keeps the indices still to be visited valid. Every claim this
            // process holds for the key is removed, and other holders' claims are left alone.
            for (size_t i = records.size(); i-- > 0;) {
                if (IsOwnClaim(records[i], key, self)) records.erase(records.begin() + i);
            }
        },
        &error);
    if (!written) Trace("KeeperClaims::Release() store", error);
}

}  // namespace portmap
