// sluicectl close PORTS... | --all: removes the mappings named, or every
// mapping that points at this computer; goes on after a failure.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "portmap/gateway_mapping.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

constexpr int kMostListed = 1000;

class CloseSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "close"; }
    const char* Summary() const override { return "ルーターのポートを閉鎖します"; }
    const char* Usage() const override { return "PORTS... | --all [--json] [--quiet]"; }
    std::vector<CtlOption> Options() const override {
        return {{"--all", false}, {"--json", false}};
    }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        std::vector<CtlMapping> wanted;
        bool all = arguments.Has("--all");
        if (all != arguments.words.empty()) {
            Complain(streams, Tr("ポートか --all のどちらかを指定してください"));
            return kCtlUsage;
        }
        if (!all && !ReadPorts(arguments, streams, &wanted)) return kCtlUsage;
        LoadSluiceFiles();
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        if (all && forwarder.GatewayWay()) return CloseKeptGatewayMappings(streams);
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        if (all) wanted = MappingsTo(address);
        json_ = arguments.Has("--json");
        int code = kCtlDone;
        for (const CtlMapping& mapping : wanted) {
            if (!Close(forwarder, mapping, streams)) code = kCtlRouterFailed;
        }
        if (json_) PrintJson(streams.out, closed_);
        return code;
    }

  private:
    static bool ReadPorts(const CtlArguments& arguments, CtlStreams& streams,
                          std::vector<CtlMapping>* wanted) {
        std::string error;
        std::optional<std::vector<PortProtocol>> ports = ParsePortWords(arguments.words, &error);
        if (!ports) {
            Complain(streams, error);
            return false;
        }
        for (const PortProtocol& port : *ports) {
            CtlMapping mapping;
            mapping.protocol = port.protocol;
            mapping.externalPort = port.port;
            wanted->push_back(mapping);
        }
        return true;
    }

    static std::vector<CtlMapping> MappingsTo(const std::string& address) {
        std::vector<CtlMapping> mappings;
        int count = GetMappingEntries(kMostListed, RouterPace::kEvents);
        for (int i = 0; i < count; ++i) {
            CtlMapping mapping = MappingFromRecord(glb_MappingEntries.GetAt(i), glb_WanIP);
            if (mapping.internalClient == address) mappings.push_back(mapping);
        }
        return mappings;
    }

    // Every mapping the gateway's kept file holds for this computer: no
    // PCP/NAT-PMP gateway lists its mappings.
    static int CloseKeptGatewayMappings(CtlStreams& streams) {
        std::string message;
        if (pcp::DeleteAllGatewayMappings(&message) == pcp::kMappingDone) return kCtlDone;
        Complain(streams, std::string(Tr("ポート閉鎖に失敗しました")) + "\r\n" + message);
        return kCtlRouterFailed;
    }

    bool Close(portmap::Forwarder& forwarder, const CtlMapping& mapping, CtlStreams& streams) {
        std::string port = std::to_string(mapping.externalPort);
        portmap::MappingRequest asked;
        asked.protocol = mapping.protocol;
        asked.externalPort = mapping.externalPort;
        portmap::MapResult result = forwarder.Close(asked);
        if (result.status != portmap::MapStatus::kOk) {
            Complain(streams, std::string(Tr("ポート閉鎖に失敗しました: ")) + port + "/" +
                                  mapping.protocol + "\r\n" + result.text);
            return false;
        }
        if (json_) {
            closed_.push_back(Json(mapping));
        } else if (mapping.internalClient.empty()) {
            streams.out << "closed " << port << "/" << (mapping.protocol == "TCP" ? "tcp" : "udp")
                        << "\n"
                        << std::flush;
        } else {
            streams.out << MappingLine("closed", mapping) << "\n" << std::flush;
        }
        return true;
    }

    // A mapping named on the command line is known by its port and protocol only.
    static nlohmann::json Json(const CtlMapping& mapping) {
        nlohmann::json object = MappingJson(mapping);
        if (!mapping.internalClient.empty()) return object;
        return {{"protocol", object["protocol"]}, {"external_port", object["external_port"]}};
    }

    bool json_ = false;
    nlohmann::json closed_ = nlohmann::json::array();
};

}  // namespace

std::unique_ptr<CtlCommand> MakeCloseCommand() {
    return std::make_unique<CloseSubcommand>();
}
