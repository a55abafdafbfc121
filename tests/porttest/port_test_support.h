// What the tests of the port-open test share (on loopback and in the lab): an
// output that records the log and the messages, and the reset of every
// global the test touches. The port a test listens on is a HeldPort on every
// address (tests/support/held_port.h), which the test's listener takes over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/settings.h"
#include "platform/socket.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"
#include "upnp/soap_request.h"

namespace porttest_support {

constexpr char kSetupTestKey[] = "//ini/設定/SetupTest";
constexpr char kLan[] = "10.0.0.5";

class RecordingOutput : public PortTestOutput {
  public:
    std::string log;
    std::vector<std::string> messages;
    std::function<void(const std::string&)> onLog;

    void ShowLog(const std::string& whole, const std::string& added) override {
        log = whole;
        if (onLog) onLog(added);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline void ResetCore() {
    ResetPortOpenTestForTests();
    ResetTestServerListForTests();
    ResetIgdSessionForTests();
    ResetPortMappingForTests();
    ResetSettingsForTests();
    ResetEnvironmentForTests();
}

// The reset, then what every port test starts from: the settings beside
// programPath, no download of the server list, a stale verdict ("9") that the
// test must overwrite, and the transport mode the test servers answer.
inline void PrepareCore(const std::string& programPath) {
    ResetCore();
    BuildEnvironment(programPath.c_str(), glb_Environment);
    SetTestServerListSourcesForTests("", "");
    glb_Settings.Set(kSetupTestKey, "9");
    glb_Settings.SetInt(kTransportModeKey, 1);
}

}  // namespace porttest_support
