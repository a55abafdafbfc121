// sluicectl open PORTS...: maps each port to this computer (or --to) the way
// the settings choose and prints one line per mapping made, with the lease
// the router reports for it; stops at the first refusal.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_families.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/ctl/open_request.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"

namespace {

// Carries out sluicectl open. The IPv4 mappings are made one by one through the Forwarder, then
// the IPv6 half runs over the same LAN ports.
class OpenSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "open"; }
    const char* Summary() const override { return TrKey("ルーターのポートを開放します"); }
    const char* Words() const override { return "PORTS..."; }
    // The lease description shown differs from keep's. --json and the family options are appended
    // after the shared open options.
    std::vector<CtlOption> Options() const override {
        std::vector<CtlOption> options =
            OpenOptions(TrKey("リース期間: 0 (削除されるまで、既定) か 120-604800 秒"));
        options.push_back({"--json", nullptr, TrKey("結果をJSONで出します")});
        for (const CtlOption& family : FamilyOptions()) options.push_back(family);
        return options;
    }

    // Usage errors return kCtlUsage before the settings files are loaded or the router is
    // contacted.
    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        OpenRequest request;
        std::string error;
        // Passing 0 as the default makes the lease "until deleted" when --lease is absent.
        if (!ReadOpenRequest(arguments, 0, &request, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        LoadSluiceFiles();
        CtlFamilies families;
        if (!ReadFamilies(arguments, false, &families, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        // A --comment given as empty still replaces the settings' comment, since only the option's
        // presence is tested.
        std::string prefix =
            arguments.Has("--comment") ? request.comment : glb_Settings.Get(key::kComment);
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        std::string address;
        // The target address is chosen only when IPv4 is wanted; for IPv6 alone it stays empty.
        if (families.ipv4 && !ChooseTargetAddress(request.target, streams, &address))
            return kCtlUsage;
        bool json = arguments.Has("--json");
        nlohmann::json opened = nlohmann::json::array();
        std::vector<PortProtocol> lanPorts;
        for (const PortProtocol& wanted : request.mappings) {
            // The LAN ports are collected even when IPv4 is skipped, because OpenIpv6Half needs
            // them. For example, --lan-port 9000 with ports 8000 and 8001 gives 9000 and 9001.
            lanPorts.push_back({LanPortOf(request, wanted.port), wanted.protocol});
            if (!families.ipv4) continue;
            portmap::MappingRequest asked =
                MappingFor(request, wanted, address, prefix, request.leaseSeconds);
            portmap::MapResult result = forwarder.Open(asked);
            // The first refusal ends the run. The mappings already made are left in place and
            // reported in streams.partial under "opened".
            if (result.status != portmap::MapStatus::kOk) {
                Complain(streams, std::string(Tr("ポート開放に失敗しました: ")) +
                                      std::to_string(wanted.port) + "/" + wanted.protocol + "\r\n" +
                                      result.text);
                streams.partial["opened"] = opened;
                return kCtlRouterFailed;
            }
            CtlMapping mapping = OpenedMapping(asked, result);
            if (json) {
                opened.push_back(MappingJson(mapping));
            } else {
                // Each text line is flushed as soon as it is made, so the lines appear even if a
                // later port is refused.
                streams.out << MappingLine("opened", mapping) << "\n" << std::flush;
            }
        }
        // The IPv6 half runs only after every IPv4 mapping has succeeded.
        if (families.ipv6 && !OpenIpv6Half(streams, forwarder, lanPorts, families)) {
            streams.partial["opened"] = opened;
            return kCtlRouterFailed;
        }
        // The JSON array is printed only on full success; on failure it goes out through
        // streams.partial instead.
        if (json) PrintJson(streams.out, opened);
        return kCtlDone;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeOpenCommand() {
    return std::make_unique<OpenSubcommand>();
}
