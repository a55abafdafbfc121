// sluicectl open PORTS...: maps each port to this computer (or --to) and
// prints one line per mapping made; stops at the first refusal.
#include <optional>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

constexpr int kHighestPort = 65535;

// What open and keep are asked for, checked.
struct OpenRequest {
    std::vector<PortProtocol> mappings;
    std::optional<int> lanPort;
    std::optional<LanTarget> target;
    int leaseSeconds = 0;
};

// The LAN port of a mapping: --lan-port for the first port, the ports after
// it shifted alike; without it the external port.
int LanPortOf(const OpenRequest& request, int port) {
    if (!request.lanPort) return port;
    return *request.lanPort + port - request.mappings.front().port;
}

bool ReadRequest(const CtlArguments& arguments, OpenRequest* request, std::string* error) {
    std::optional<std::vector<PortProtocol>> mappings = ParsePortWords(arguments.words, error);
    if (!mappings) return false;
    request->mappings = *mappings;
    if (arguments.Has("--lan-port")) {
        request->lanPort = ParseNumber(arguments.Value("--lan-port"), 1, kHighestPort);
        for (const PortProtocol& mapping : request->mappings) {
            int lanPort = request->lanPort ? LanPortOf(*request, mapping.port) : 0;
            if (lanPort < 1 || lanPort > kHighestPort) {
                *error = std::string(Tr("LAN側ポートが正しくありません(1-65535): ")) +
                         arguments.Value("--lan-port");
                return false;
            }
        }
    }
    if (arguments.Has("--to")) {
        request->target = ParseLanTarget(arguments.Value("--to"));
        if (!request->target) {
            *error = std::string(Tr("LAN IPが無効です(IPv4アドレスか auto1、auto2、auto3): ")) +
                     arguments.Value("--to");
            return false;
        }
    }
    std::optional<int> lease = ParseLease(arguments.Has("--lease") ? arguments.Value("--lease") : "0");
    if (!lease) {
        *error = std::string(Tr("リース期間は 0 か 120-604800 秒です: ")) + arguments.Value("--lease");
        return false;
    }
    request->leaseSeconds = *lease;
    return true;
}

class OpenSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "open"; }
    const char* Summary() const override { return "ルーターのポートを開放します"; }
    const char* Usage() const override {
        return "PORTS... [--lan-port N] [--to ADDRESS|auto1|auto2|auto3] [--comment TEXT] "
               "[--lease SECONDS] [--json] [--quiet]";
    }
    std::vector<CtlOption> Options() const override {
        return {{"--lan-port", true}, {"--to", true}, {"--comment", true},
                {"--lease", true},    {"--json", false}};
    }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        OpenRequest request;
        std::string error;
        if (!ReadRequest(arguments, &request, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        LoadSluiceFiles();
        std::string prefix =
            arguments.Has("--comment") ? arguments.Value("--comment") : glb_Settings.Get(key::kComment);
        std::string address = TargetAddress(request.target);
        if (!FindRouter(streams)) return kCtlNoRouter;
        bool json = arguments.Has("--json");
        nlohmann::json opened = nlohmann::json::array();
        int code = kCtlDone;
        for (const PortProtocol& wanted : request.mappings) {
            CtlMapping mapping{wanted.protocol, wanted.port, glb_WanIP, address,
                               LanPortOf(request, wanted.port), true,
                               prefix + std::to_string(wanted.port) + wanted.protocol[0],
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
