/*
 * Keeps each pinhole known by the pair of its MappingId and IPv6 LAN address, mapped to the
 * UniqueID the router gave it, and turns the pinhole layer's global error code and message into
 * MapResults. Add finds the firewall service for the address, then AddPinhole returns the id that
 * holds the port now. When that id differs from the held one, the old id's record leaves the
 * store. Check and Remove act only on pairs already held. Each store change runs inside
 * UpdateKeptOpenings.
 */
#include "portmap/pinhole_mapper.h"

#include <ctime>
#include <utility>
#include <vector>

#include "foundation/trace.h"
#include "portmap/opening_holders.h"
#include "portmap/opening_store.h"
#include "upnp/pinhole.h"

namespace portmap {

namespace {

constexpr int kNoSuchEntry = 704;
constexpr int kInvalidArgs = 402;

MapResult WithStatus(MapStatus status) {
    MapResult result;
    result.status = status;
    return result;
}

// The result of an action that did not go through: no answer is a lost
// router, an error answer a refusal (704 a missing pinhole).
MapResult Failure() {
    // Reads the globals the last pinhole call set, so it must follow the failing call directly.
    // Error code 0 means no answer came.
    MapResult result =
        WithStatus(glb_PinholeErrorCode == 0 ? MapStatus::kRouterLost : MapStatus::kRefused);
    result.errorCode = glb_PinholeErrorCode;
    result.text = glb_PinholeMessage;
    if (glb_PinholeErrorCode == kNoSuchEntry) result.status = MapStatus::kMissing;
    return result;
}

MapResult Granted(const MappingRequest& request, int lease) {
    MapResult result = WithStatus(MapStatus::kOk);
    result.externalPort = request.lanPort;
    result.grantedLease = lease;
    return result;
}

// Forgets the kept pinhole of the UniqueID.
void Drop(portmap::KeptOpenings* kept, const std::string& uniqueId) {
    std::vector<portmap::KeptOpening>& list = kept->records;
    // Counts down so that an erase does not skip the next record; an empty list never enters the
    // loop.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].way == portmap::OpeningWay::kPinhole && list[i].uniqueId == uniqueId)
            list.erase(list.begin() + static_cast<long>(i));
    }
}

// The service for address, found once per session.
bool ServiceFor(const std::string& address) {
    // Searching again is skipped only when the service is ready for this same address; a moved
    // address searches anew.
    if (glb_PinholeState == kPinholeReady && glb_PinholeAddress == address) return true;
    return FindPinholeService(address) == kPinholeReady;
}

}  // namespace

PinholeMapper::PinholeMapper(std::string keptFile) : keptFile_(std::move(keptFile)) {}

int PinholeMapper::PinholeLease(int asked) {
    // Zero or negative (forever) and anything over kMaxPinholeLease become kMaxPinholeLease; 3600
    // stays 3600.
    if (asked <= 0 || asked > kMaxPinholeLease) return kMaxPinholeLease;
    return asked;
}

MapResult PinholeMapper::Add(MappingId id, const MappingRequest& request) {
    int lease = PinholeLease(request.leaseSeconds);
    if (!ServiceFor(request.lanAddress)) {
        MapResult result = WithStatus(
            glb_PinholeState == kPinholeNotOffered ? MapStatus::kRefused : MapStatus::kRouterLost);
        result.text = glb_PinholeMessage;
        return result;
    }
    return AddOwn(id, request, lease);
}

MapResult PinholeMapper::AddOwn(MappingId id, const MappingRequest& request, int lease) {
    // Asked again, the router answers with the id that holds the port now
    // (upnp/pinhole.h): a renewal never touches an id the router gave away.
    std::string uniqueId;
    if (AddPinhole(request.lanPort, request.protocol, lease, &uniqueId) != 0) {
        MapResult result = Failure();
        // An Add has no pinhole to be missing, so a 704 answer is reported as a refusal.
        if (result.status == MapStatus::kMissing) result.status = MapStatus::kRefused;
        return result;
    }
    auto held = uniqueIds_.find({id, request.lanAddress});
    // Record's Drop removes only the new id's record, so the replaced id's record must be dropped
    // here.
    if (held != uniqueIds_.end() && held->second != uniqueId) Forget(held->second);
    uniqueIds_[{id, request.lanAddress}] = uniqueId;
    Record(request, uniqueId, lease);
    return Granted(request, lease);
}

MapResult PinholeMapper::Check(MappingId id, const MappingRequest& request) {
    auto held = uniqueIds_.find({id, request.lanAddress});
    // Nothing is asked of the router for an unheld pair; missing lets the engine make it again.
    if (held == uniqueIds_.end()) return WithStatus(MapStatus::kMissing);
    if (!ServiceFor(request.lanAddress)) return WithStatus(MapStatus::kRouterLost);
    if (CheckPinhole(held->second) != 0) {
        MapResult result = Failure();
        // miniupnpd answers a UniqueID it no longer holds with 402 (Invalid
        // Args) rather than 704; the id itself is one the router gave.
        if (result.errorCode == kInvalidArgs) result.status = MapStatus::kMissing;
        return result;
    }
    MapResult result = WithStatus(MapStatus::kOk);
    // A pinhole does not translate ports, so the external port is the LAN port.
    result.externalPort = request.lanPort;
    return result;
}

MapResult PinholeMapper::Remove(MappingId id, const MappingRequest& request) {
    auto held = uniqueIds_.find({id, request.lanAddress});
    // Removing an unheld mapping succeeds with nothing to do.
    if (held == uniqueIds_.end()) return WithStatus(MapStatus::kOk);
    if (!ServiceFor(request.lanAddress)) return WithStatus(MapStatus::kRouterLost);
    // On failure the entry stays held, so a later Remove can try again.
    if (DeleteOwnPinhole(request.lanPort, request.protocol) != 0) return Failure();
    Forget(held->second);
    uniqueIds_.erase(held);
    return WithStatus(MapStatus::kOk);
}

bool PinholeMapper::Rediscover(std::string* text) {
    Trace("PinholeMapper::Rediscover()");
    // Searches again for the address the last search used.
    std::string address = glb_PinholeAddress;
    if (FindPinholeService(address) == kPinholeReady) return true;
    if (text) *text = glb_PinholeMessage;
    return false;
}

void PinholeMapper::Record(const MappingRequest& request, const std::string& uniqueId, int lease) {
    if (keptFile_.empty()) return;
    portmap::KeptOpening pinhole;
    pinhole.way = portmap::OpeningWay::kPinhole;
    pinhole.family = AddressFamily::kIpv6;
    // A protocol that does not parse is recorded as TCP.
    pinhole.protocol = ParseIpProtocol(request.protocol).value_or(IpProtocol::kTcp);
    pinhole.externalPort = request.lanPort;
    pinhole.lanAddress = request.lanAddress;
    pinhole.lanPort = request.lanPort;
    pinhole.uniqueId = uniqueId;
    pinhole.lease = static_cast<uint32_t>(lease);
    pinhole.made = static_cast<int64_t>(std::time(nullptr));
    pinhole.holder = portmap::ThisProcess();
    // Dropping first makes a renewal under the same id replace its record instead of adding a
    // second one.
    auto keep = [&](portmap::KeptOpenings& kept) {
        Drop(&kept, uniqueId);
        kept.records.push_back(pinhole);
    };
    std::string error;
    // A store that cannot be written is only traced; the pinhole itself stays granted.
    if (!portmap::UpdateKeptOpenings(keptFile_, keep, &error))
        Trace("PinholeMapper: kept pinholes not written", error);
}

void PinholeMapper::Forget(const std::string& uniqueId) {
    if (keptFile_.empty()) return;
    std::string error;
    if (!portmap::UpdateKeptOpenings(
            keptFile_, [&](portmap::KeptOpenings& kept) { Drop(&kept, uniqueId); }, &error))
        Trace("PinholeMapper: kept pinholes not written", error);
}

}  // namespace portmap
