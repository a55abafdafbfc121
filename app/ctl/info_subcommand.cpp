// sluicectl info: the router this computer uses, its WAN address, the LAN
// address the mappings point to and the router's service.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "portmap/found_router.h"

namespace {

class InfoSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "info"; }
    const char* Summary() const override {
        return TrKey("ルーターとWAN・LANのアドレスを表示します");
    }
    const char* Words() const override { return ""; }
    std::vector<CtlOption> Options() const override {
        return {{"--json", nullptr, TrKey("結果をJSONで出します")}};
    }

    // The settings are loaded before the router search. The LAN address is looked for only after
    // the search, because with no target it is the address toward the found router. A refused
    // (loopback) address ends the run as a usage error.
    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        if (!arguments.words.empty()) {
            Complain(streams, std::string(Tr("余分な引数です: ")) + arguments.words.front());
            return kCtlUsage;
        }
        LoadSluiceFiles();
        if (!FindRouter(streams)) return kCtlNoRouter;
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        portmap::FoundRouter router = portmap::DescribeFoundRouter();
        // One table feeds both forms. Text mode prints "name  value" lines in this order. The JSON
        // object keeps its members in key order, as nlohmann::json does by default, and is printed
        // once after the loop.
        const std::pair<const char*, std::string> facts[] = {
            {"router", Utf8(router.host)},
            {"wan_address", Utf8(router.wanAddress)},
            {"lan_address", Utf8(address)},
            {"service_type", Utf8(router.serviceType)},
            {"control_url", Utf8(router.controlUrl)},
            {"description_url", Utf8(router.descriptionUrl)},
            {"model", Utf8(router.model)},
        };
        nlohmann::json document = nlohmann::json::object();
        for (const auto& [name, value] : facts) {
            if (arguments.Has("--json")) {
                document[name] = value;
            } else {
                streams.out << name << "  " << value << "\n";
            }
        }
        if (arguments.Has("--json")) PrintJson(streams.out, document);
        // The loop writes its text lines without flushing, so this flush pushes them out.
        streams.out << std::flush;
        return kCtlDone;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeInfoCommand() {
    return std::make_unique<InfoSubcommand>();
}
