// sluicectl open PORTS...: maps each port to this computer (or --to) and
// prints one line per mapping made; stops at the first refusal.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/ctl/open_request.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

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
        if (!FindRouter(streams)) return kCtlNoRouter;
        std::string address;
        if (!ChooseTargetAddress(request.target, streams, &address)) return kCtlUsage;
        bool json = arguments.Has("--json");
        nlohmann::json opened = nlohmann::json::array();
        int code = kCtlDone;
        for (const PortProtocol& wanted : request.mappings) {
            CtlMapping mapping{wanted.protocol, wanted.port, glb_WanIP, address,
                               LanPortOf(request, wanted.port), true,
                               MappingDescription(prefix, wanted),
                               request.leaseSeconds};
            if (_AddPortMapping(std::to_string(mapping.externalPort), mapping.protocol,
                                std::to_string(mapping.internalPort), address,
                                mapping.description, mapping.leaseSeconds) != 0) {
                Complain(streams, std::string(Tr("ポート開放に失敗しました: ")) +
                                      std::to_string(wanted.port) + "/" + wanted.protocol +
                                      "\r\n" + glb_IgdMessage);
                code = kCtlRouterFailed;
                break;
            }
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
