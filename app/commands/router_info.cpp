/*
 * Drives the router information window through RouterInfoView. OnInit fills the window, the
 * buttons and the automatic-mode timer call RunTest, and PortOpenTest reports back through the
 * PortTestOutput overrides. portText_ is what gets stored in the settings, either on a plain close
 * or once a cancelled test has returned.
 */
#include "app/commands/router_info.h"

#include "app/commands/port_test_families.h"
#include "app/commands/router_report.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/settings.h"

namespace {

constexpr char kAutoTestEntry[] = "PORT_AUTO_TEST";
constexpr int kAutoTestDelayMs = 500;

}  // namespace

bool AutomaticPortTest() {
    // Only the value 1 turns the automatic mode on; any other value leaves it off.
    return SharedEnvironment().GetInt(kAutoTestEntry) == 1;
}

RouterInfo::RouterInfo(const std::string& lanAddress) : lanAddress_(lanAddress) {}

void RouterInfo::OnInit(RouterInfoView& view) {
    view_ = &view;
    portText_ = glb_Settings.Get(key::kTestPort);
    view.ShowPort(portText_);
    view.ShowReport(RouterReport());
    if (AutomaticPortTest()) view.StartTimer(kAutoTestDelayMs);
}

void RouterInfo::OnTcpTest() {
    RunTest("TCP");
}

void RouterInfo::OnUdpTest() {
    RunTest("UDP");
}

void RouterInfo::OnTimer() {
    RunTest("TCP");
}

bool RouterInfo::OnClose() {
    // A close during a test only cancels it; RunTest sees closeAsked_ when PortOpenTest returns
    // and then stores the port and closes.
    if (PortTestRunning()) {
        closeAsked_ = true;
        CancelPortTest();
        return false;
    }
    glb_Settings.Set(key::kTestPort, portText_);
    return true;
}

// A second test cannot start inside a running one: the buttons are off
// while it runs, and the events it dispatches cannot reach them.
void RouterInfo::RunTest(const std::string& protocol) {
    if (!view_ || PortTestRunning()) return;
    // The port is read at the start of each run, so the value tested is also the one stored later.
    portText_ = view_->ReadPort();
    view_->EnableTests(false);
    // Returns only when the test has ended or been cancelled; the buttons stay off until then.
    PortOpenTest(protocol, portText_, lanAddress_, *this, PortTestIpv6Plan());
    view_->EnableTests(true);
    if (closeAsked_) {
        StorePortAndClose();
    } else if (AutomaticPortTest()) {
        view_->CloseWindow();
    }
}

void RouterInfo::StorePortAndClose() {
    glb_Settings.Set(key::kTestPort, portText_);
    view_->CloseWindow();
}

void RouterInfo::ShowLog(const std::string& whole, const std::string&) {
    view_->ShowReport(whole);
}

void RouterInfo::ShowMessage(const std::string& text) {
    view_->ShowMessage(text);
}
