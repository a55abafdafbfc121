/*
 * Turns the PORTS words and the --lan-port, --to, --lease and --comment options into an
 * OpenRequest, checking each value, and then builds one router MappingRequest per wanted port.
 * ReadOpenRequest must succeed before MappingFor uses its mappings and LAN port. The address, the
 * description prefix and the lease come from the caller, not from the request.
 */
#include "app/ctl/open_request.h"

#include "foundation/text_catalogue.h"

namespace {

constexpr int kHighestPort = 65535;

}  // namespace

std::vector<CtlOption> OpenOptions(const char* leaseDescription) {
    return {
        {"--lan-port", "N", TrKey("最初のポートを割り当てるLAN側ポート(続くポートはその次から)")},
        {"--to", "ADDRESS|auto|auto1|auto2|auto3",
         TrKey("割り当て先のLAN IPアドレス、またはアドレスの選び方(既定の auto "
               "はルーターに届くアドレス)")},
        {"--comment", "TEXT",
         TrKey("説明の始め(既定は設定のコメント)。ポートとプロトコルの頭文字が続きます")},
        {"--lease", "SECONDS", leaseDescription},
    };
}

// The LAN ports keep the spacing of the wanted ports from the first one: --lan-port 9000 with
// ports 8000 and 8005 gives 9000 and 9005. At least one mapping is needed when lanPort is set.
int LanPortOf(const OpenRequest& request, int port) {
    if (!request.lanPort) return port;
    return *request.lanPort + port - request.mappings.front().port;
}

// Appends the port and the first character of the protocol text to the prefix: prefix "web", port
// 8000 and a protocol starting with T give "web8000T".
std::string MappingDescription(const std::string& prefix, const PortProtocol& mapping) {
    return prefix + std::to_string(mapping.port) + mapping.protocol[0];
}

bool ReadOpenRequest(const CtlArguments& arguments, int defaultLease, OpenRequest* request,
                     std::string* error) {
    std::optional<std::vector<PortProtocol>> mappings = ParsePortWords(arguments.words, error);
    if (!mappings) return false;
    request->mappings = *mappings;
    if (arguments.Has("--lan-port")) {
        request->lanPort = ParseNumber(arguments.Value("--lan-port"), 1, kHighestPort);
        for (const PortProtocol& mapping : request->mappings) {
            // An unreadable --lan-port leaves lanPort empty and counts as 0. It then fails the
            // same range check as a shifted port past the top, such as 65535 with ports 8000 and
            // 8001, which gives 65536.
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
            *error =
                std::string(Tr("LAN IPが無効です(IPv4アドレスか auto、auto1、auto2、auto3): ")) +
                arguments.Value("--to");
            return false;
        }
    }
    std::optional<int> lease = arguments.Has("--lease") ? ParseLease(arguments.Value("--lease"))
                                                        : std::optional<int>(defaultLease);
    if (!lease) {
        *error =
            std::string(Tr("リース期間は 0 か 120-604800 秒です: ")) + arguments.Value("--lease");
        return false;
    }
    // On a false return, *request may already hold the fields read before the failure.
    request->leaseSeconds = *lease;
    request->comment = arguments.Value("--comment");
    return true;
}

portmap::MappingRequest MappingFor(const OpenRequest& request, const PortProtocol& wanted,
                                   const std::string& address, const std::string& prefix,
                                   int lease) {
    return portmap::MappingRequest{wanted.protocol,
                                   wanted.port,
                                   address,
                                   LanPortOf(request, wanted.port),
                                   MappingDescription(prefix, wanted),
                                   lease};
}
