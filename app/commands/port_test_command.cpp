/*
 * Runs the port-open test without a window. ArgumentProblem checks the protocol, the port and any
 * --server value, and a bad one ends the run with exit code 2 before the test starts. Otherwise
 * PortOpenTest writes its log through TerminalOutput, which cleans every text with TerminalText,
 * while a PortTestSignalGuard lets SIGINT and SIGTERM cancel it. After the test, the IPv6 line and
 * the verdict line are printed, the settings are saved, and the process exits with a code taken
 * from the outcome.
 */
#include "app/commands/port_test_command.h"

#include <csignal>

#include "app/app_ui.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_test_families.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/port_list.h"
#include "foundation/setting_names.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"

namespace {

class TerminalOutput final : public PortTestOutput {
  public:
    explicit TerminalOutput(std::ostream& out) : out_(out) {}
    // Only the added text is written; the first argument is ignored. The flush makes each piece
    // appear while the test is still running.
    void ShowLog(const std::string&, const std::string& added) override {
        out_ << TerminalText(added) << std::flush;
    }
    void ShowMessage(const std::string& text) override {
        out_ << TerminalText(text) << "\n" << std::flush;
    }

  private:
    std::ostream& out_;
};

// Any other protocol value gives "", which ArgumentProblem reports as an invalid protocol.
std::string ProtocolText(const MainFields& fields) {
    if (fields.protocol == kProtocolUdp) return "UDP";
    if (fields.protocol == kProtocolTcp) return "TCP";
    return std::string();
}

// Why the arguments cannot make a test (CP932), naming the value; "" when
// they can. Nothing is logged before they are checked.
std::string ArgumentProblem(const MainFields& fields, const std::string& port) {
    // The checks run in order (protocol, port, server), and only the first problem found is
    // returned.
    if (ProtocolText(fields).empty()) {
        return FillIn(Tr(kProtocolInvalid), glb_Settings.Get(key::kProtocol));
    }
    if (!IsSinglePort(port)) {
        return FillIn(Tr("ポート番号 %s は正しくありません(1～65535 の一つを指定してください)"),
                      port);
    }
    std::string stored;
    const SettingName& server = *FindSettingName("test-server");
    if (fields.testServer && !StoredSettingValue(server, *fields.testServer, &stored)) {
        return FillIn(Tr("--server の値が正しくありません: %s"), *fields.testServer) + " (" +
               Tr("使える値: ") + AllowedSettingValues(server) + ")";
    }
    return std::string();
}

// A C-linkage function with the signature std::signal expects, so it can be installed as the
// handler.
extern "C" void StopTestOnSignal(int) {
    CancelPortTest();
}

}  // namespace

// The previous handlers are kept so the destructor can put them back.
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
        // Keeps '\n' and every byte from 0x20 up except 0x7F; bytes of 0x80 and above are CP932
        // text and stay. "a\r\nb" becomes "a\nb".
        if (c == '\n' || (byte >= 0x20 && byte != 0x7F)) kept += c;
    }
    return platform::Cp932ToUtf8(kept);
}

void PortTestCommand(AppUi& ui, const MainFields& fields, std::ostream& out) {
    // When ① is empty, the stored test port is used.
    std::string port = fields.wanPort.empty() ? glb_Settings.Get(key::kTestPort) : fields.wanPort;
    std::string problem = ArgumentProblem(fields, port);
    if (!problem.empty()) {
        out << TerminalText(problem) << "\n" << std::flush;
        ui.ExitProcess(kExitBatchFailed);
        return;
    }
    if (fields.testServer) SetNamedTestServerForRun(*fields.testServer);
    std::string protocol = ProtocolText(fields);
    TerminalOutput output(out);
    PortTestOutcome outcome;
    {
        // The inner block ends the guard, restoring the old handlers, before the summary lines are
        // written.
        PortTestSignalGuard stopOnSignal;
        outcome = PortOpenTest(protocol, port, fields.lanIp, output, PortTestIpv6Plan());
    }
    out << "\n";
    // The ipv6 line appears only when an IPv6 test was asked for, so the verdict line stays last.
    if (glb_Ipv6TestOutcome != Ipv6TestOutcome::kNotAsked) {
        out << "ipv6: " << Ipv6TestWord(glb_Ipv6TestOutcome) << "\n";
    }
    out << LineVerdictLine(glb_LineVerdict) << "\n" << std::flush;
    SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, kIniForce);
    // Only kPassed gives exit code 1; every other outcome gives 2.
    ui.ExitProcess(outcome == PortTestOutcome::kPassed ? kExitBatchDone : kExitBatchFailed);
}
