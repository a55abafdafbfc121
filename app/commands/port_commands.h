// The open and close commands behind buttons ⑩ and ⑪ and batch timers 1 and
// 2: validate the fields, ask the router, report the result. In a batch run
// they end the process.
#pragma once

#include <string>

#include "app/main_fields.h"

class AppUi;

// Exit codes of the runs that end by themselves.
enum ExitCode {
    kExitSetupDone = 0,    // "setup" (and "wizard") finished
    kExitBatchDone = 1,    // a batch open, close or close-all did what was asked
    kExitBatchFailed = 2,  // it did not: no router, the router refused, or bad input
};

// How a command ended.
enum CommandOutcome { kCommandDone = 0, kCommandInvalid, kCommandFailed };

extern const char* const kWanPortInvalid;  // "①ポート番号を設定してください(1-65535)"
extern const char* const kLanPortInvalid;  // "③ポート番号を設定してください(1-65535)"
extern const char* const kLanIpInvalid;    // "④LAN IPが無効です"
// "プロトコルは TCP か UDP を指定してください：%s", filled in with the protocol
// given (FillIn).
extern const char* const kProtocolInvalid;
// The explanation that follows a failure when no router answered.
extern const char* const kRouterNotFound;
// The explanation of a failed router session: RouterNotFoundText and the
// session's message, or only the message when the router was found but named
// no WAN address (glb_WanDiagnosis).
std::string RouterMissingText();
// kRouterNotFound, or, when none of this computer's adapters has a default
// gateway, that it has no route to a router and the state of its interfaces.
std::string RouterNotFoundText();

// What is wrong with the port lists ① and ③ for an open, as the open
// command says it; "" when nothing is.
std::string OpenPortsError(const MainFields& fields);
// What is wrong with the setting 設定/Protocol (TCP or UDP) for every
// command that maps ports; "" when nothing is.
std::string ProtocolError();

// The open command (⑩): fields are read from and shown back to the window.
// The WAN and LAN port lists, the protocol and the LAN address are checked
// before anything is sent: no empty item, every port in 1..65535, at most ten
// WAN ports, TCP or UDP, an address that is not a loopback address.
CommandOutcome OpenCommand(AppUi& ui, MainFields& fields);
// The close command (⑪), with the open command's checks of ① and the protocol.
CommandOutcome CloseCommand(AppUi& ui, MainFields& fields);

// In a batch run, ends the process with the exit code for outcome.
void EndBatchRun(AppUi& ui, bool succeeded);
