/*
 * Runs the port-open test from the command line and writes its progress and messages to a terminal
 * stream as UTF-8. SIGINT and SIGTERM cancel the test only while it runs. Afterwards it prints the
 * line verdict, writes the settings file, and ends the process with the batch exit code for passed
 * or failed.
 */
#include "app/port_test_command.h"

#include <csignal>

#include "app/app_ui.h"
#include "app/port_commands.h"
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
    // Only the newly added log text is written, and flushed, so progress appears as the test runs.
    void ShowLog(const std::string&, const std::string& added) override {
        out_ << TerminalText(added) << std::flush;
    }
    void ShowMessage(const std::string& text) override {
        out_ << TerminalText(text) << "\n" << std::flush;
    }

  private:
    std::ostream& out_;
};

// A C-linkage function, as std::signal expects for a handler.
extern "C" void StopTestOnSignal(int) {
    CancelPortTest();
}

// SIGINT and SIGTERM cancel the test for as long as this lives.
class SignalGuard {
  public:
    // The previous handlers are kept and put back on destruction, so a signal after the test is
    // handled as before.
    SignalGuard()
        : oldInt_(std::signal(SIGINT, StopTestOnSignal)),
          oldTerm_(std::signal(SIGTERM, StopTestOnSignal)) {}
    ~SignalGuard() {
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

  private:
    void (*oldInt_)(int);
    void (*oldTerm_)(int);
};

std::string ProtocolText(const MainFields& fields) {
    if (fields.protocol == kProtocolUdp) return "UDP";
    if (fields.protocol == kProtocolTcp) return "TCP";
    return std::string();
}

}  // namespace

std::string TerminalText(const std::string& cp932) {
    std::string kept;
    for (char c : cp932) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Drops control bytes except newline, and drops DEL; bytes from 0x80 up stay because they
        // form CP932 multibyte characters. For example "a\r\n" becomes "a\n".
        if (c == '\n' || (byte >= 0x20 && byte != 0x7F)) kept += c;
    }
    return platform::Cp932ToUtf8(kept);
}

void PortTestCommand(AppUi& ui, const MainFields& fields, std::ostream& out) {
    std::string protocol = ProtocolText(fields);
    // A protocol that is neither TCP nor UDP prints the stored protocol setting and ends the
    // process as failed.
    if (protocol.empty()) {
        out << TerminalText(std::string(Tr(kProtocolInvalid)) + "：" +
                            glb_Settings.Get(key::kProtocol))
            << "\n"
            << std::flush;
        ui.ExitProcess(kExitBatchFailed);
        return;
    }
    // An empty WAN port field takes the test port setting.
    std::string port = fields.wanPort.empty() ? glb_Settings.Get(key::kTestPort) : fields.wanPort;
    TerminalOutput output(out);
    PortTestOutcome outcome;
    {
        SignalGuard stopOnSignal;
        outcome = PortOpenTest(protocol, port, fields.lanIp, output);
    }
    out << "\n" << LineVerdictLine(glb_LineVerdict) << "\n" << std::flush;
    SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, kIniForce);
    ui.ExitProcess(outcome == PortTestOutcome::kPassed ? kExitBatchDone : kExitBatchFailed);
}
