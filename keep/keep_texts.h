// The keeping engine's event texts for the user (CP932, through Tr), without
// the timestamp that the caller puts in front.
#pragma once

#include <string>

#include "keep/keeping_engine.h"

namespace keep {

// "8000/TCP"
std::string PortText(const MappingRequest& request);

std::string SuccessText(EventKind kind, const MappingRequest& request, const MapResult& result);
std::string OpenFailedText(const MappingRequest& request, const MapResult& result);
std::string ConflictText(const MappingRequest& request, const MapResult& result);
std::string RouterLostText(const MapResult& result);
std::string RouterFoundText();
std::string AddressChangedText(const MappingRequest& old, const MappingRequest& now);
std::string ClosedText(const MappingRequest& request);
std::string CloseFailedText(const MappingRequest& request);

}  // namespace keep
