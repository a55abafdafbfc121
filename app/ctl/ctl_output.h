// How sluicectl shows mappings: one line each for a terminal or a script, or
// JSON objects with fixed field names.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "portmap/mapper.h"
#include "portmap/router_listing.h"

// A mapping as the router listed it or as a command made it.
using CtlMapping = portmap::ListedMapping;
using portmap::kLeaseUnknown;

// A mapping as an open or a keeping run made it: the granted external
// port, address and lease where the router said them, else the asked port
// and an unknown lease.
CtlMapping OpenedMapping(const portmap::MappingRequest& asked, const portmap::MapResult& result);

// "8000/tcp  7.7.7.7:8000 -> 192.168.77.20:8000  lease 3600 s" after verb
// and a blank ("opened"), with "permanent" for a lease of 0 and "lease
// unknown" for kLeaseUnknown; the description and a disabled mark follow
// when withDescription is set. UTF-8.
std::string MappingLine(const std::string& verb, const CtlMapping& mapping,
                        bool withDescription = false);

// "tcp" or "udp" as sluicectl writes a protocol; another text as it came.
std::string LowerProtocol(const std::string& protocol);

// The fields protocol, external_port, external_address, internal_client,
// internal_port, enabled, description and lease_seconds (0: permanent, null:
// not reported); texts as UTF-8.
nlohmann::json MappingJson(const CtlMapping& mapping);

// The one JSON document of a --json run, with a line end; texts that are no
// valid UTF-8 are mended.
void PrintJson(std::ostream& out, const nlohmann::json& document);
