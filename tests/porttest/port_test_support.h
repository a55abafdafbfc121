// What the loopback tests of the port-open test share: an output that records
// the log and the messages, a free port, and the reset of every global the
// test touches.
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

// A port nothing listens on right now.
inline int FreePort() {
    int port = 0;
    platform::Socket probe = platform::TcpListen("0.0.0.0", 0, &port);
    platform::CloseSocket(probe);
    return port;
}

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

}  // namespace porttest_support
