// sluicectl list: the router's mappings that point at this computer, or all
// of them with --all, one line each or as JSON.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/list_command.h"
#include "foundation/text_catalogue.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

class ListSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "list"; }
    const char* Summary() const override { return "ルーターのポートマッピングを表示します"; }
    const char* Usage() const override { return "[--all] [--json] [--count N] [--quiet]"; }
    std::vector<CtlOption> Options() const override {
        return {{"--all", false}, {"--json", false}, {"--count", true}};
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
        if (!FindRouter(streams)) return kCtlNoRouter;
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        int read = GetMappingEntries(*count, RouterPace::kEvents);
        bool all = arguments.Has("--all");
        bool json = arguments.Has("--json");
        nlohmann::json listed = nlohmann::json::array();
        for (int i = 0; i < read; ++i) {
            CtlMapping mapping = MappingFromRecord(glb_MappingEntries.GetAt(i), glb_WanIP);
            if (!all && mapping.internalClient != address) continue;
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
