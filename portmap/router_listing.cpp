/*
 * GetMappingEntries reads the router's list into glb_MappingEntries as tab-separated records and
 * sets glb_MappingListFault. Each record read then becomes a ListedMapping carrying glb_WanIP as
 * its external address.
 */
#include "portmap/router_listing.h"

#include "foundation/port_list.h"
#include "foundation/strlist.h"
#include "upnp/igd_session.h"
#include "upnp/mapping_actions.h"
#include "upnp/port_mapping.h"

namespace portmap {
namespace {

// Indexes into a record's fields; field 0 is not read here.
enum RecordField {
    kExternalPortField = 1,
    kProtocolField = 2,
    kInternalPortField = 3,
    kInternalClientField = 4,
    kEnabledField = 5,
    kDescriptionField = 6,
    kLeaseField = 7,
};

// A port of the router's list; 0 for a field that is no port.
int RouterPort(const char* field) {
    // A field that is not a strict port, such as an empty one, gives 0.
    return ReadPort(field, PortListStyle::kStrict).value_or(0);
}

}  // namespace

RouterListing ListRouterMappings(int limit, RouterPace pace) {
    RouterListing listing;
    int read = GetMappingEntries(limit, pace);
    // Only the count GetMappingEntries returns is read, even if glb_MappingEntries holds more.
    for (int i = 0; i < read; ++i)
        listing.mappings.push_back(MappingFromRecord(glb_MappingEntries.GetAt(i), glb_WanIP));
    listing.fault = glb_MappingListFault;
    return listing;
}

ListedMapping MappingFromRecord(const std::string& record, const std::string& externalAddress) {
    StrList fields(record.c_str(), "\t");
    ListedMapping mapping;
    mapping.protocol = fields.GetAt(kProtocolField);
    mapping.externalPort = RouterPort(fields.GetAt(kExternalPortField));
    mapping.externalAddress = externalAddress;
    mapping.internalClient = fields.GetAt(kInternalClientField);
    mapping.internalPort = RouterPort(fields.GetAt(kInternalPortField));
    // Only a field of exactly "0" disables; an empty field counts as enabled.
    mapping.enabled = std::string(fields.GetAt(kEnabledField)) != "0";
    mapping.description = fields.GetAt(kDescriptionField);
    mapping.leaseSeconds = RouterNumber(fields.GetAt(kLeaseField));
    return mapping;
}

}  // namespace portmap
