// sluicectl info: the router this computer uses, its WAN address, the LAN
// address the mappings point to and the router's service.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"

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

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        if (!arguments.words.empty()) {
            Complain(streams, std::string(Tr("余分な引数です: ")) + arguments.words.front());
            return kCtlUsage;
        }
        LoadSluiceFiles();
        if (!FindRouter(streams)) return kCtlNoRouter;
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        const std::pair<const char*, std::string> facts[] = {
            {"router", Utf8(glb_RouterHost)},
            {"wan_address", Utf8(glb_WanIP)},
            {"lan_address", Utf8(address)},
            {"service_type", Utf8(glb_ServiceType)},
            {"control_url", Utf8(glb_ControlURL)},
            {"description_url", Utf8(glb_Location)},
            {"model", Utf8(glb_ModelDescription)},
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
        streams.out << std::flush;
        return kCtlDone;
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeInfoCommand() {
    return std::make_unique<InfoSubcommand>();
}
