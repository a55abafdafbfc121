// sluicectl open PORTS...: maps each port to this computer (or --to) and
// prints one line per mapping made; stops at the first refusal.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/ctl/open_request.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"

namespace {

class OpenSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "open"; }
    const char* Summary() const override { return "ルーターのポートを開放します"; }
    const char* Usage() const override {
        return "PORTS... [--lan-port N] [--to ADDRESS|auto|auto1|auto2|auto3] [--comment TEXT] "
               "[--lease SECONDS] [--json] [--quiet]";
    }
    std::vector<CtlOption> Options() const override { return OpenOptions(); }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        OpenRequest request;
        std::string error;
        if (!ReadOpenRequest(arguments, 0, &request, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        LoadSluiceFiles();
        std::string prefix =
            arguments.Has("--comment") ? request.comment : glb_Settings.Get(key::kComment);
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        std::string address;
        if (!ChooseTargetAddress(request.target, streams, &address)) return kCtlUsage;
        bool json = arguments.Has("--json");
        nlohmann::json opened = nlohmann::json::array();
        int code = kCtlDone;
        for (const PortProtocol& wanted : request.mappings) {
            portmap::MappingRequest asked{wanted.protocol,
                                          wanted.port,
                                          address,
                                          LanPortOf(request, wanted.port),
                                          MappingDescription(prefix, wanted),
                                          request.leaseSeconds};
            portmap::MapResult result = forwarder.Open(asked);
            if (result.status != portmap::MapStatus::kOk) {
                Complain(streams, std::string(Tr("ポート開放に失敗しました: ")) +
                                      std::to_string(wanted.port) + "/" + wanted.protocol + "\r\n" +
                                      result.text);
                code = kCtlRouterFailed;
                break;
            }
            CtlMapping mapping = OpenedMapping(asked, result);
            if (json) {
                opened.push_back(MappingJson(mapping));
            } else {
                streams.out << MappingLine("opened", mapping) << "\n" << std::flush;
            }
        }
        if (json) PrintJson(streams.out, opened);
        return code;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeOpenCommand() {
    return std::make_unique<OpenSubcommand>();
}
