/*
 * Sets up and undoes one test's routed lab through the lab_router calls. Entering restarts the
 * routers with no mappings, adds IPv6 when asked, then routes the client through router 1. Leaving
 * restores the route first, then restarts the routers only when the current variant records a
 * moved port.
 */
#include "tests/support/routed_lab.h"

#include <filesystem>
#include <system_error>

#include "tests/support/lab_router.h"

namespace lab {

::testing::AssertionResult EnterRoutedLab(const std::string& variant, WithIpv6 ipv6) {
    std::string error;
    if (!Restart(variant, &error))
        return ::testing::AssertionFailure() << "restart " << variant << ": " << error;
    if (ipv6 == WithIpv6::kYes && !EnableIpv6(&error))
        return ::testing::AssertionFailure() << "IPv6: " << error;
    CommandResult route = RouteClientThroughRouter();
    if (route.status != 0)
        return ::testing::AssertionFailure() << "route through the router: " << route.output;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LeaveRoutedLab() {
    CommandResult restored = RestoreClientRoute();
    if (restored.status != 0)
        return ::testing::AssertionFailure() << "restore the route: " << restored.output;
    std::string variant = CurrentVariant();
    // For example, "v1 port 2870" is cut to "v1" and restarted; a variant without " port " needs
    // no restart.
    size_t moved = variant.find(" port ");
    std::string error;
    if (moved != std::string::npos && !Restart(variant.substr(0, moved), &error))
        return ::testing::AssertionFailure() << "back on the usual port: " << error;
    return ::testing::AssertionSuccess();
}

std::string CopyProgram(const std::string& built, const std::string& folder,
                        const std::string& name) {
    std::string path = folder + "/" + name;
    std::error_code failed;
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing,
                               failed);
    // The error_code overload reports a failed copy, such as a missing folder, without throwing,
    // so the result is an empty path.
    return failed ? std::string() : path;
}

}  // namespace lab
