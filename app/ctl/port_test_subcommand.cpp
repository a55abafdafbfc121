// sluicectl test PORT/PROTO: the port-open test of the router information
// window, its log and the verdict on the line on standard output (or in the
// JSON document), with 設定/IPv6 on the IPv6 result too ("ipv6: WORD", or
// the JSON key "ipv6"), and the result stored in the settings as the window
// stores it.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/commands/port_test_command.h"
#include "app/commands/port_test_families.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/setting_names.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "porttest/line_verdict.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"

namespace {

// The log as it grows: printed at once, or kept for the JSON document.
class CtlTestOutput final : public PortTestOutput {
  public:
    // keep is true for --json: the log is then only gathered, to go into the document.
    CtlTestOutput(std::ostream& out, bool keep) : out_(out), keep_(keep) {}
    // Only the newly added text is taken; the full log passed first is ignored, since log_ builds
    // up its own copy.
    void ShowLog(const std::string&, const std::string& added) override { Add(added); }
    void ShowMessage(const std::string& text) override { Add(text + "\r\n"); }
    const std::string& Log() const { return log_; }

  private:
    // Every piece is always added to log_. It is printed at once, through TerminalText, only when
    // not kept.
    void Add(const std::string& text) {
        log_ += text;
        if (!keep_) out_ << TerminalText(text) << std::flush;
    }
    std::ostream& out_;
    bool keep_;
    std::string log_;
};

// --server names a sluice-testserver as the setting test-server would.
bool ServerValid(const CtlArguments& arguments, CtlStreams& streams) {
    std::string stored;
    // The test-server setting's name entry is used so that --server is checked by the same rules
    // the setting uses.
    const SettingName& server = *FindSettingName("test-server");
    // Passes when --server is absent or its value is accepted. The converted value in stored is
    // not used.
    if (!arguments.Has("--server") ||
        StoredSettingValue(server, arguments.Value("--server"), &stored)) {
        return true;
    }
    Complain(streams,
             FillIn(Tr("--server の値が正しくありません: %s"), arguments.Value("--server")) + " (" +
                 Tr("使える値: ") + AllowedSettingValues(server) + ")");
    return false;
}

class TestSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "test"; }
    const char* Summary() const override {
        return TrKey("ポートが外部から開いているか試験サーバーで確認します");
    }
    const char* Words() const override { return "PORT/PROTO"; }
    std::vector<CtlOption> Options() const override {
        return {
            {"--json", nullptr, TrKey("判定と記録をJSONで出します")},
            {"--server", "URL",
             TrKey("この実行だけ、URLで指定したテストサーバー(sluice-testserver)に依頼します")}};
    }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        std::string error;
        std::optional<std::vector<PortProtocol>> port = ParsePortWords(arguments.words, &error);
        // Exactly one word with a slash, giving exactly one mapping. "8000" (both protocols) and
        // "8000/tcp,udp" each give two mappings and are refused.
        bool one = arguments.words.size() == 1 &&
                   arguments.words[0].find('/') != std::string::npos && port && port->size() == 1;
        if (!one) {
            // When the words parsed but are not a single port, the specific message is used;
            // otherwise the parser's own error.
            Complain(streams, port ? Tr("ポートを一つ、tcp か udp を付けて指定してください")
                                   : error.c_str());
            return kCtlUsage;
        }
        // --server is checked before the files are loaded, so a bad value ends the run without
        // touching the router.
        if (!ServerValid(arguments, streams)) return kCtlUsage;
        LoadSluiceFiles();
        // Set after LoadSluiceFiles, so that the files do not replace the server given for this
        // run.
        if (arguments.Has("--server")) SetNamedTestServerForRun(arguments.Value("--server"));
        if (!FindRouter(streams)) return kCtlNoRouter;
        std::string address;
        // std::nullopt picks the address this computer reaches the router from, as --to auto
        // would.
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        bool json = arguments.Has("--json");
        CtlTestOutput output(streams.out, json);
        PortTestOutcome outcome;
        {
            // The signal guard covers the test alone, not the saving or the output that follows.
            PortTestSignalGuard stopOnSignal;
            outcome = PortOpenTest(port->front().protocol, std::to_string(port->front().port),
                                   address, output, PortTestIpv6Plan());
        }
        // kIniForce writes the settings after every run, passed or not, so the stored result is
        // the same as the window's.
        SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, kIniForce);
        // The IPv6 line or key appears only when the test actually asked about IPv6.
        bool ipv6 = glb_Ipv6TestOutcome != Ipv6TestOutcome::kNotAsked;
        bool passed = outcome == PortTestOutcome::kPassed;
        if (json) {
            nlohmann::json document = {{"verdict", LineWord(glb_LineVerdict.kind)},
                                       {"log", Utf8(output.Log())}};
            if (ipv6) document["ipv6"] = Ipv6TestWord(glb_Ipv6TestOutcome);
            // A failed run's document carries the error beside the verdict.
            if (passed) {
                PrintJson(streams.out, document);
            } else {
                // On failure the whole document goes out as the partial result, beside the
                // complaint, and the run returns kCtlRouterFailed.
                streams.partial = document;
                streams.complaints.push_back(Utf8(Tr("ポート開放テストは成功しませんでした")));
            }
        } else {
            // A blank line separates the log already printed from the result lines.
            streams.out << "\n";
            if (ipv6) streams.out << "ipv6: " << Ipv6TestWord(glb_Ipv6TestOutcome) << "\n";
            streams.out << Utf8(LineVerdictLine(glb_LineVerdict)) << "\n" << std::flush;
        }
        return passed ? kCtlDone : kCtlRouterFailed;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeTestCommand() {
    return std::make_unique<TestSubcommand>();
}
