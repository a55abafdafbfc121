// The keeping engine's event texts for the user (CP932, through Tr), without
// the timestamp that the caller puts in front.
#pragma once

#include <string>

#include "keep/keeping_engine.h"

namespace keep {

// "8000/TCP"
std::string PortText(const portmap::MappingRequest& request);

std::string SuccessText(EventKind kind, const portmap::MappingRequest& request,
                        const portmap::MapResult& result);
std::string RenewFailedText(const portmap::MappingRequest& request,
                            const portmap::MapResult& result);
std::string OpenFailedText(const portmap::MappingRequest& request,
                           const portmap::MapResult& result);
std::string ConflictText(const portmap::MappingRequest& request, const portmap::MapResult& result);
std::string RouterLostText(const portmap::MapResult& result);
std::string RouterFoundText();
std::string AddressChangedText(const portmap::MappingRequest& old,
                               const portmap::MappingRequest& now);
std::string ClosedText(const portmap::MappingRequest& request);
std::string CloseFailedText(const portmap::MappingRequest& request);

}  // namespace keep
