// What the search learned of the router it found: for the command-line
// clients, which show it without reaching into the UPnP session.
#pragma once

#include <string>

namespace portmap {

// Texts CP932; empty where the router did not say.
struct FoundRouter {
    std::string host;
    std::string wanAddress;
    std::string serviceType;
    std::string controlUrl;
    std::string descriptionUrl;
    std::string model;
};

FoundRouter DescribeFoundRouter();

}  // namespace portmap
