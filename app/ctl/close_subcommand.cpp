// sluicectl close PORTS... | --all: removes the mappings named, or every
// mapping that points at this computer; goes on after a failure.
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_families.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "portmap/gateway_mapping.h"

namespace {

// Cap on the router listing under --all. Mappings past this many are not read, so they are neither
// closed nor reported.
constexpr int kMostListed = 1000;

class CloseSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "close"; }
    const char* Summary() const override { return TrKey("ルーターのポートを閉鎖します"); }
    const char* Words() const override { return "PORTS... | --all"; }
    std::vector<CtlOption> Options() const override {
        std::vector<CtlOption> options{
            {"--all", nullptr, TrKey("このコンピューター宛てのマッピングをすべて閉鎖します")},
            {"--json", nullptr, TrKey("結果をJSONで出します")}};
        for (const CtlOption& family : FamilyOptions()) options.push_back(family);
        return options;
    }

    // Checks every usage fault before the router is sought, then runs the IPv4 half and the IPv6
    // half in turn. A refused IPv4 port does not stop the IPv6 half, and a failed IPv6 half turns
    // the code into kCtlRouterFailed.
    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        std::vector<CtlMapping> wanted;
        bool all = arguments.Has("--all");
        // Exactly one of ports and --all must be given. --all with words, or neither, makes the
        // two sides of this comparison differ.
        if (all != arguments.words.empty()) {
            Complain(streams, Tr("ポートか --all のどちらかを指定してください"));
            return kCtlUsage;
        }
        if (!all && !ReadPorts(arguments, streams, &wanted)) return kCtlUsage;
        // The settings are loaded before ReadFamilies reads the IPv6 setting. Close passes false,
        // so IPv6 is off unless the setting or --ipv6-only turns it on.
        LoadSluiceFiles();
        CtlFamilies families;
        std::string error;
        if (!ReadFamilies(arguments, false, &families, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        json_ = arguments.Has("--json");
        // Under --ipv6-only the IPv4 half is skipped, and code starts as kCtlDone.
        int code = families.ipv4 ? CloseIpv4(forwarder, all, &wanted, streams) : kCtlDone;
        // kCtlUsage comes only from a failed choice of target address; the IPv6 half is then not
        // run.
        if (code == kCtlUsage) return code;
        bool ipv6Done =
            !families.ipv6 || (all ? CloseAllIpv6(streams, families)
                                   : CloseIpv6Half(streams, forwarder, PortsOf(wanted), families));
        if (!ipv6Done) code = kCtlRouterFailed;
        // The JSON result is printed only on success. On failure, the partial fields set below
        // reach out through the registry's failure document.
        if (code == kCtlDone && json_) PrintJson(streams.out, closed_);
        streams.partial["closed"] = closed_;
        streams.partial["not_closed"] = notClosed_;
        return code;
    }

  private:
    // The IPv4 half: the ports named, or every mapping to this computer.
    int CloseIpv4(portmap::Forwarder& forwarder, bool all, std::vector<CtlMapping>* wanted,
                  CtlStreams& streams) {
        // On the gateway way, --all deletes from the kept file instead of listing the router, and
        // wanted stays empty.
        if (all && forwarder.GatewayWay()) return CloseKeptGatewayMappings(streams);
        std::string address;
        if (!ChooseTargetAddress(std::nullopt, streams, &address)) return kCtlUsage;
        int code = kCtlDone;
        // A cut-off listing still closes the mappings it did read, but the run then fails.
        if (all && !MappingsTo(address, streams, wanted)) code = kCtlRouterFailed;
        for (const CtlMapping& mapping : *wanted) {
            // Keeps closing after a refused port, so one refusal does not leave the rest open.
            if (!Close(forwarder, mapping, streams)) code = kCtlRouterFailed;
        }
        return code;
    }

    // Keeps only the external port and protocol of each mapping, which is all the IPv6 half asks
    // for.
    static std::vector<PortProtocol> PortsOf(const std::vector<CtlMapping>& mappings) {
        std::vector<PortProtocol> ports;
        for (const CtlMapping& mapping : mappings)
            ports.push_back({mapping.externalPort, mapping.protocol});
        return ports;
    }

    static bool ReadPorts(const CtlArguments& arguments, CtlStreams& streams,
                          std::vector<CtlMapping>* wanted) {
        std::string error;
        std::optional<std::vector<PortProtocol>> ports = ParsePortWords(arguments.words, &error);
        if (!ports) {
            Complain(streams, error);
            return false;
        }
        // Mappings built here have an empty internalClient, which Close and Json use to tell a
        // named port from one listed from the router.
        for (const PortProtocol& port : *ports) {
            CtlMapping mapping;
            mapping.protocol = port.protocol;
            mapping.externalPort = port.port;
            wanted->push_back(mapping);
        }
        return true;
    }

    // The router's mappings to address; false, said on err, when its table
    // could not be read to the end: the mappings after those read are not
    // reached.
    static bool MappingsTo(const std::string& address, CtlStreams& streams,
                           std::vector<CtlMapping>* mappings) {
        portmap::RouterListing listing = portmap::ListRouterMappings(kMostListed, RouterPace::kEvents);
        // Compares exactly with the chosen address string; mappings read before a fault are still
        // added.
        for (const CtlMapping& mapping : listing.mappings) {
            if (mapping.internalClient == address) mappings->push_back(mapping);
        }
        if (listing.fault.empty()) return true;
        Complain(streams, Tr("ルーターの一覧を最後まで読めませんでした。その先のマッピングは"
                             "閉鎖していません: ") +
                              listing.fault);
        return false;
    }

    // Every mapping the kept file holds for this computer through the
    // gateway: no PCP/NAT-PMP gateway lists its mappings.
    static int CloseKeptGatewayMappings(CtlStreams& streams) {
        std::string message;
        if (pcp::DeleteAllGatewayMappings(&message) == pcp::kMappingDone) return kCtlDone;
        Complain(streams, std::string(Tr("ポート閉鎖に失敗しました")) + "\r\n" + message);
        return kCtlRouterFailed;
    }

    // Asks the forwarder to delete by external port and protocol only. Either way the mapping
    // lands in closed_ or notClosed_, for the JSON and partial output.
    bool Close(portmap::Forwarder& forwarder, const CtlMapping& mapping, CtlStreams& streams) {
        std::string port = std::to_string(mapping.externalPort);
        portmap::MappingRequest asked;
        asked.protocol = mapping.protocol;
        asked.externalPort = mapping.externalPort;
        portmap::MapResult result = forwarder.Close(asked);
        if (result.status != portmap::MapStatus::kOk) {
            Complain(streams, std::string(Tr("ポート閉鎖に失敗しました: ")) + port + "/" +
                                  mapping.protocol + "\r\n" + result.text);
            notClosed_.push_back(Json(mapping));
            return false;
        }
        closed_.push_back(Json(mapping));
        if (json_) return true;
        // A named port prints as "closed 8000/tcp"; a listed mapping prints its full line.
        if (mapping.internalClient.empty()) {
            streams.out << "closed " << port << "/" << LowerProtocol(mapping.protocol)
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
        // For example, a named 8000/TCP keeps only protocol and external_port from MappingJson's
        // object.
        return {{"protocol", object["protocol"]}, {"external_port", object["external_port"]}};
    }

    // Set in Run before any Close, so Close knows whether to print text lines.
    bool json_ = false;
    // Only the IPv4 half adds to these lists; the IPv6 half reports on err.
    nlohmann::json closed_ = nlohmann::json::array();
    nlohmann::json notClosed_ = nlohmann::json::array();
};

}  // namespace

// The factory the registry calls when it builds its command list.
std::unique_ptr<CtlCommand> MakeCloseCommand() {
    return std::make_unique<CloseSubcommand>();
}
