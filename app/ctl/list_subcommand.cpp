// sluicectl list: the router's mappings that point at this computer, or all
// of them with --all, one line each or as JSON; through a PCP/NAT-PMP
// gateway, the mappings this computer made there and kept.
#include <ctime>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/commands/list_command.h"
#include "foundation/text_catalogue.h"
#include "portmap/kept_openings.h"

namespace {

class ListSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "list"; }
    const char* Summary() const override { return TrKey("ルーターのポートマッピングを表示します"); }
    const char* Words() const override { return ""; }
    std::vector<CtlOption> Options() const override {
        return {{"--all", nullptr, TrKey("ほかのコンピューター宛てのマッピングも表示します")},
                {"--json", nullptr, TrKey("結果をJSONで出します")},
                {"--count", "N", TrKey("ルーターの表から読む件数の上限(1-1000、既定は100)")}};
    }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        if (!arguments.words.empty()) {
            Complain(streams, std::string(Tr("余分な引数です: ")) + arguments.words.front());
            return kCtlUsage;
        }
        std::optional<int> count = arguments.Has("--count")
                                       ? ParseNumber(arguments.Value("--count"), 1, kListMaxCount)
                                       : kListDefaultCount;
        if (!count) {
            Complain(streams, std::string(Tr("件数は 1-1000 で指定してください: ")) +
                                  arguments.Value("--count"));
            return kCtlUsage;
        }
        LoadSluiceFiles();
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        bool json = arguments.Has("--json");
        if (forwarder.GatewayWay()) return ListKept(*count, json, streams);
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        portmap::RouterListing listing = portmap::ListRouterMappings(*count, RouterPace::kEvents);
        bool all = arguments.Has("--all");
        nlohmann::json listed = nlohmann::json::array();
        for (const CtlMapping& mapping : listing.mappings) {
            if (!all && mapping.internalClient != address) continue;
            if (json) {
                listed.push_back(MappingJson(mapping));
            } else {
                streams.out << MappingLine("", mapping, true) << "\n";
            }
        }
        if (!listing.fault.empty()) {
            // What was read is no complete list: the rest is unknown.
            Complain(streams,
                     Tr("ルーターの一覧を最後まで読めませんでした: ") + listing.fault);
            streams.partial["mappings"] = listed;
            streams.out << std::flush;
            return kCtlRouterFailed;
        }
        if (json) PrintJson(streams.out, listed);
        streams.out << std::flush;
        return kCtlDone;
    }

  private:
    // A PCP/NAT-PMP gateway lists none of its mappings: those this computer
    // made through it and kept are shown (they are all this computer's, so
    // --all shows no more), with a note that says so. One whose lifetime ran
    // out is gone from the gateway.
    static int ListKept(int count, bool json, CtlStreams& streams) {
        Warn(streams, GatewayCannotListText());
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        nlohmann::json listed = nlohmann::json::array();
        for (const portmap::KeptOpening& kept : KeptGatewayMappings(count)) {
            if (KeptSecondsLeft(kept, now) == 0) continue;
            CtlMapping mapping;
            mapping.protocol = IpProtocolName(kept.protocol);
            mapping.externalPort = kept.externalPort;
            mapping.internalClient = kept.lanAddress;
            mapping.internalPort = kept.lanPort;
            mapping.description = portmap::OpeningWayName(kept.way);
            mapping.leaseSeconds = static_cast<long>(KeptSecondsLeft(kept, now));
            if (json) {
                listed.push_back(MappingJson(mapping));
            } else {
                streams.out << MappingLine("", mapping, true) << "\n";
            }
        }
        if (json) PrintJson(streams.out, listed);
        streams.out << std::flush;
        return kCtlDone;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeListCommand() {
    return std::make_unique<ListSubcommand>();
}
