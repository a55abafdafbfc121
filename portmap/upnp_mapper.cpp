/*
 * Carries out the keeping engine's add, check and remove of one port mapping as UPnP IGD actions,
 * and turns each reply into a MapResult. Every failed action goes through Failure for its status.
 * Add follows a successful add with Check, so the result carries the lease the router shows. The
 * reported external address is read from glb_WanIP. Rediscover runs the session search again
 * through glb_IgdState.
 */
#include "portmap/upnp_mapper.h"

#include "foundation/trace.h"
#include "upnp/igd_session.h"
#include "upnp/mapping_actions.h"

namespace portmap {

namespace {

MapResult WithStatus(MapStatus status) {
    MapResult result;
    result.status = status;
    return result;
}

// The result of an action that did not go through.
MapResult Failure(const IgdReply& reply) {
    // A reply the router answered with a fault is a refusal, and a reply with no answer means the
    // router was lost. The no-such-entry fault code overrides either one, so callers of Check and
    // Remove can tell a missing mapping from a refusal.
    MapResult result = WithStatus(reply.Answered() ? MapStatus::kRefused : MapStatus::kRouterLost);
    result.errorCode = reply.fault.code;
    result.text = reply.explanation;
    if (reply.fault.code == kUpnpNoSuchEntry) result.status = MapStatus::kMissing;
    return result;
}

}  // namespace

MapResult UpnpMapper::Add(MappingId id, const MappingRequest& request) {
    IgdMapping mapping;
    mapping.protocol = request.protocol;
    mapping.externalPort = request.externalPort;
    mapping.internalPort = request.lanPort;
    mapping.internalClient = request.lanAddress;
    mapping.description = request.description;
    mapping.leaseSeconds = request.leaseSeconds;
    // The request's lanPort and lanAddress become the IGD entry's internal port and internal
    // client.
    IgdReply reply = AddMappingWithLease(mapping);
    if (!reply.Done()) {
        MapResult result = Failure(reply);
        // An add never answers "no such entry"; keep the refusal a refusal.
        if (result.status == MapStatus::kMissing) result.status = MapStatus::kRefused;
        return result;
    }
    MapResult result = WithStatus(MapStatus::kOk);
    result.externalPort = request.externalPort;
    result.externalAddress = glb_WanIP;
    // The granted lease, when the router shows the entry.
    MapResult check = Check(id, request);
    if (check.status == MapStatus::kOk) result.grantedLease = check.grantedLease;
    return result;
}

MapResult UpnpMapper::Check(MappingId, const MappingRequest& request) {
    IgdMapping entry;
    // The entry is looked up by protocol and external port alone, and the mapping id is not used.
    IgdReply reply = GetSpecificPortMappingEntry(request.protocol, request.externalPort, &entry);
    if (!reply.Done()) return Failure(reply);
    // An answer without a client names no other holder.
    if (!entry.internalClient.empty() && entry.internalClient != request.lanAddress) {
        MapResult result = WithStatus(MapStatus::kConflict);
        result.holder = entry.internalClient;
        return result;
    }
    MapResult result = WithStatus(MapStatus::kOk);
    result.externalPort = request.externalPort;
    result.externalAddress = glb_WanIP;
    result.grantedLease = entry.leaseSeconds;
    return result;
}

MapResult UpnpMapper::Remove(MappingId, const MappingRequest& request) {
    IgdReply reply = DeleteMapping(request.protocol, request.externalPort);
    return reply.Done() ? WithStatus(MapStatus::kOk) : Failure(reply);
}

bool UpnpMapper::Rediscover(std::string* text) {
    Trace("UpnpMapper::Rediscover()");
    // Zeroing the state makes UPnpInit search afresh. The search succeeded only if the state is 1;
    // otherwise the search's message is handed back when text is given.
    glb_IgdState = 0;
    UPnpInit();
    if (glb_IgdState == 1) return true;
    if (text) *text = glb_IgdMessage;
    return false;
}

}  // namespace portmap
