/*
 * Assembles the three report templates from the report items and the UPnP device globals. Each
 * line is a translated label followed by its text. The finished report has every "http" turned
 * into "ttp" and is capped at kMaxReport bytes.
 */
#include "app/commands/router_report.h"

#include "app/commands/report_items.h"
#include "portmap/one_shot_openings.h"
#include "foundation/build_settings.h"
#include "foundation/keyed_table.h"
#include "foundation/text_catalogue.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"

const char kReportVersion[] = "sluice Version " SLUICE_VERSION;

namespace {

constexpr size_t kMaxReport = 9999;
const char kRule[] = " -------------------------------------------------------\r\n";
const char* const kOther = TrKey("【その他】\r\n");

std::string Line(const char* label, const std::string& text) {
    return label + text + "\r\n";
}

std::string Item(const char* label) {
    // The table is keyed by the untranslated label, while only the printed label goes through Tr.
    return Line(Tr(label), ReportItem(label));
}

std::string Heading(const char* title) {
    return kRule + std::string(title) + kReportVersion + "\r\n";
}

std::string RouterModel() {
    return Item(kReportManufacturer) + Item(kReportModelName) + Item(kReportModelNumber);
}

}  // namespace

std::string RouterWebPage(const std::string& location) {
    size_t first = location.find(':');
    if (first == std::string::npos) return std::string();
    size_t second = location.find(':', first + 1);
    if (second == std::string::npos) return std::string();
    return location.substr(0, second) + "/";
}

std::string RouterReport() {
    std::string report = Heading(Tr("（成功報告用テンプレート）")) + Tr("【成　否】成功\r\n") +
                         RouterModel() + Tr(kOther);
    report += Heading(Tr("（失敗報告・質問用テンプレート）")) + RouterModel();
    for (const char* label :
         {kReportLan, kReportWan, kReportGateway, kReportFirewall, kReportProxy, kReportOs}) {
        report += Item(label);
    }
    portmap::Way used = portmap::LastWayUsed();
    // The method line appears only once some opening has used a way.
    if (used != portmap::Way::kNone) report += Line(Tr("【方　式】"), portmap::WayName(used));
    report += Line(Tr("【DBGINF】"), glb_IgdMessage) + Item(kReportNote1) + Item(kReportNote2);
    report += Item(kReportLine) + Tr(kOther);
    report += Heading(Tr("（その他）")) + Line(Tr("【製品名】"), glb_ModelDescription) +
              Line(Tr("【ＵＲＬ】"), glb_ModelURL) + Line(Tr("【UPnPxx】"), glb_Location) +
              Line(Tr("【RT設定】"), RouterWebPage(glb_Location)) + kRule;
    for (size_t at = report.find("http"); at != std::string::npos; at = report.find("http", at)) {
        report.erase(at, 1);
    }
    // Cut by CutAtCharBoundary to at most kMaxReport (9999) bytes, after the erasures have
    // shortened the text.
    return CutAtCharBoundary(report, kMaxReport);
}
