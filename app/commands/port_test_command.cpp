#include "app/commands/port_test_command.h"

#include <csignal>

#include "app/app_ui.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_test_families.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "porttest/port_open_check.h"

namespace {

class TerminalOutput final : public PortTestOutput {
  public:
    explicit TerminalOutput(std::ostream& out) : out_(out) {}
    void ShowLog(const std::string&, const std::string& added) override {
        out_ << TerminalText(added) << std::flush;
    }
    void ShowMessage(const std::string& text) override {
        out_ << TerminalText(text) << "\n" << std::flush;
    }

  private:
    std::ostream& out_;
};

std::string ProtocolText(const MainFields& fields) {
    if (fields.protocol == kProtocolUdp) return "UDP";
    if (fields.protocol == kProtocolTcp) return "TCP";
    return std::string();
}

extern "C" void StopTestOnSignal(int) {
    CancelPortTest();
}

}  // namespace

PortTestSignalGuard::PortTestSignalGuard()
    : oldInt_(std::signal(SIGINT, StopTestOnSignal)),
      oldTerm_(std::signal(SIGTERM, StopTestOnSignal)) {}

PortTestSignalGuard::~PortTestSignalGuard() {
    std::signal(SIGINT, oldInt_);
    std::signal(SIGTERM, oldTerm_);
}

std::string TerminalText(const std::string& cp932) {
    std::string kept;
    for (char c : cp932) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n' || (byte >= 0x20 && byte != 0x7F)) kept += c;
    }
    return platform::Cp932ToUtf8(kept);
}

void PortTestCommand(AppUi& ui, const MainFields& fields, std::ostream& out) {
    std::string protocol = ProtocolText(fields);
    if (protocol.empty()) {
        out << TerminalText(FillIn(Tr(kProtocolInvalid), glb_Settings.Get(key::kProtocol))) << "\n"
            << std::flush;
        ui.ExitProcess(kExitBatchFailed);
        return;
    }
    std::string port = fields.wanPort.empty() ? glb_Settings.Get(key::kTestPort) : fields.wanPort;
    TerminalOutput output(out);
    PortTestOutcome outcome;
    {
        PortTestSignalGuard stopOnSignal;
        outcome = PortOpenTest(protocol, port, fields.lanIp, output, PortTestIpv6Plan());
    }
    out << "\n";
    if (glb_Ipv6TestOutcome != Ipv6TestOutcome::kNotAsked) {
        out << "ipv6: " << Ipv6TestWord(glb_Ipv6TestOutcome) << "\n";
    }
    out << LineVerdictLine(glb_LineVerdict) << "\n" << std::flush;
    SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, kIniForce);
    ui.ExitProcess(outcome == PortTestOutcome::kPassed ? kExitBatchDone : kExitBatchFailed);
}
