// The diagnosis texts that the router report prints after their labels
// ("【FW_INF】", "【PXYINF】", ...; shown through Tr, so an English run reads
// English ones). Start-up and the router commands write them; they live for
// the whole process.
#pragma once

#include <string>

#include "foundation/keyed_table.h"
#include "foundation/text_catalogue.h"

// Label → text. Owned by report_items.cpp.
extern KeyedTable glb_ReportItems;

// Name-resolution status, written by the start-up.
constexpr const char* kReportFirewall = TrKey("【FW_INF】");
// Proxy status, written by the start-up.
constexpr const char* kReportProxy = TrKey("【PXYINF】");

// Written by the router information command (⑨).
constexpr const char* kReportManufacturer = TrKey("【製造元】");
constexpr const char* kReportModelName = TrKey("【型　番】");
constexpr const char* kReportModelNumber = TrKey("【Ｖｅｒ】");
constexpr const char* kReportLan = TrKey("【LANINF】");
constexpr const char* kReportWan = TrKey("【WANINF】");
constexpr const char* kReportGateway = TrKey("【GATEWY】");
constexpr const char* kReportOs = TrKey("【OS_VER】");
constexpr const char* kReportNote1 = TrKey("【備考１】");
constexpr const char* kReportNote2 = TrKey("【備考２】");
// The verdict on the line between the router and the Internet.
constexpr const char* kReportLine = TrKey("【回線判定】");

void SetReportItem(const char* label, const std::string& text);
// "" for a label nobody has written.
std::string ReportItem(const char* label);
// Empties every item, as at start-up.
void ClearReportItems();

void ResetReportItemsForTests();
