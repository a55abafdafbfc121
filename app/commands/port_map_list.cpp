/*
 * Turns the router's tab-separated mapping records into list rows and deletes mappings through
 * those rows. Load keeps the records, in reverse order and optionally only this computer's, as
 * PortMapRow values whose two hidden columns hold the external port and protocol. DeleteSelected
 * and CloseAll both go through DeleteRows, which calls DeletePortMapping per row and removes only
 * the rows whose delete returned 0. The two operations differ only in when the failure message is
 * shown.
 */
#include "app/commands/port_map_list.h"

#include <algorithm>

#include "app/app_ui.h"
#include "app/command_line.h"
#include "foundation/text_catalogue.h"
#include "upnp/port_mapping.h"

// The two columns of width 0 stay hidden but hold the port and protocol that DeleteRows passes to
// DeletePortMapping.
const PortMapColumnLook kPortMapColumns[kPortMapColumnCount] = {
    {TrKey("ポートマップ【有効／無効】"), 220, false},
    {TrKey("説明"), 100, false},
    {TrKey("リース期間"), 75, true},
    {"PORT", 0, false},
    {"PROT", 0, false},
};

const char kPortMapTitle[] = "PortMap(GenericPortMappingEntry)";
const char* const kDeleteSelectedCaption = TrKey("選択ポートを閉鎖（削除）");
const char* const kCloseAllCaption = TrKey("すべて閉鎖");

namespace {

const char* const kDeleteFailed = TrKey("ポートマッピング削除に失敗しました");

// Fields of a mapping record.
enum RecordField {
    // The order matches the tab-separated fields of a record, so each value is the index given to
    // GetAt.
    kRemoteHost = 0,
    kExternalPort,
    kProtocol,
    kInternalPort,
    kInternalClient,
    kEnabled,
    kDescription,
    kLeaseDuration,
};

}  // namespace

PortMapRow PortMapRowFromRecord(const std::string& record) {
    StrList fields(record.c_str(), "\t");
    // Only the exact text "0" gives ×; any other value, empty included, gives ○.
    const char* mark = std::string(fields.GetAt(kEnabled)) == "0" ? "×" : "○";
    PortMapRow row;
    row.columns[kColumnMapping] = std::string(fields.GetAt(kExternalPort)) + "(" +
                                  fields.GetAt(kProtocol) + ")→" + fields.GetAt(kInternalClient) +
                                  ":" + fields.GetAt(kInternalPort) + "【" + mark + "】";
    row.columns[kColumnDescription] = fields.GetAt(kDescription);
    row.columns[kColumnLease] = fields.GetAt(kLeaseDuration);
    row.columns[kColumnPort] = fields.GetAt(kExternalPort);
    row.columns[kColumnProtocol] = fields.GetAt(kProtocol);
    return row;
}

PortMapList::PortMapList(AppUi& ui) : ui_(ui) {}

void PortMapList::Load(const StrList& records, const std::string& localAddress, bool showAll) {
    rows_.clear();
    for (int i = 0; i < records.Count(); ++i) {
        StrList fields(records.GetAt(i), "\t");
        // An exact string comparison, so a record for any other internal client is skipped.
        if (!showAll && localAddress != fields.GetAt(kInternalClient)) continue;
        // Inserting at the front reverses the order: records A, B, C become rows C, B, A.
        rows_.insert(rows_.begin(), PortMapRowFromRecord(records.GetAt(i)));
    }
}

int PortMapList::DeleteSelected(const std::vector<int>& rowIndexes) {
    int failed = DeleteRows(rowIndexes);
    if (failed > 0) ui_.ShowMessage(Tr(kDeleteFailed));
    return failed;
}

int PortMapList::CloseAll() {
    std::vector<int> all(rows_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    int failed = DeleteRows(all);
    // Unlike DeleteSelected, an interactive close-all shows no message; the rows left behind are
    // the only sign.
    if (failed > 0 && IsBatchRun()) ui_.ShowMessage(Tr(kDeleteFailed));
    return failed;
}

// From the last row to the first, so that removing a row leaves the indexes
// still to come in place.
int PortMapList::DeleteRows(const std::vector<int>& rowIndexes) {
    std::vector<int> indexes = rowIndexes;
    // Sorting and dropping duplicates deletes each row once: {2, 0, 2} becomes {0, 2}, handled as
    // 2 and then 0.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    int failed = 0;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        // Out-of-range indexes are skipped and are not counted as failures.
        if (*it < 0 || *it >= RowCount()) continue;
        const PortMapRow& row = rows_[*it];
        // Any non-zero result counts as a failure, and the row stays in the list.
        if (DeletePortMapping(row.columns[kColumnPort], row.columns[kColumnProtocol]) == 0) {
            rows_.erase(rows_.begin() + *it);
        } else {
            ++failed;
        }
    }
    return failed;
}
