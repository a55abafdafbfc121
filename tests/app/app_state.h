// Every process-wide value of the program logic back at its start, for the
// tests that run the logic (with or without its windows).
#pragma once

#include "app/adapter_scan.h"
#include "app/command_line.h"
#include "app/keeping/keeping.h"
#include "app/main_ui.h"
#include "app/commands/report_items.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/startup.h"
#include "app/keeping/watched_apps.h"
#include "defs/definition_list.h"
#include "defs/watch_table.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "platform/termination.h"
#include "portmap/gateway_mapping.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"
#include "upnp/igd_session.h"
#include "upnp/pinhole.h"
#include "upnp/port_mapping.h"

// Puts back every process-wide value of the program logic with one reset call per module. AppTest,
// CommandLineTest and FirstRunTest call it in both SetUp and TearDown, so each test starts from
// the start-up values and leaves nothing behind for the next one.
inline void ResetAppState() {
    ResetCommandLineForTests();
    ResetReportItemsForTests();
    ResetRouterCommandForTests();
    ResetMainUiForTests();
    ResetStartupForTests();
    ResetWatchForTests();
    ResetKeepingForTests();
    ResetWatchTableForTests();
    ResetDefinitionListForTests();
    platform::ResetTerminationForTests();
    ResetAdapterScanForTests();
    ResetIgdSessionForTests();
    ResetPortMappingForTests();
    ResetPinholeForTests();
    ResetSettingsForTests();
    ResetEnvironmentForTests();
    ResetTraceForTests();
    ResetTestServerListForTests();
    ResetPortOpenTestForTests();
    ResetLanguageForTests();
    // The PCP gateway has no reset call of its own here, so it is cleared by setting an empty
    // address and port 0.
    pcp::SetGatewayForTests("", 0);
    portmap::ResetWayUsedForTests();
}
