/*
 * Decides from the command line and the environment how the program runs. It checks whether there
 * is a display, which Qt platforms to try and which switches need no display, and whether the
 * first argument is help, version or an unknown switch. ProgramArguments converts the arguments to
 * CP932, and every switch test looks only at the first argument.
 */
#include "app/windows/run_policy.h"

#include <cstring>

#include "app/keeping/watched_apps.h"
#include "foundation/mbs.h"
#include "platform/charset.h"
#include "platform/system.h"

namespace {

// Every switch word; "closeall" before "close", so that the longer one is
// taken where both fit.
const char* const kSwitchWords[] = {"setup", "open", "closeall", "close", "list",
                                    "porttest", "keep", "wizard", "hide", "debug"};

bool IsSwitchSeparator(char c) {
    // So "/open", "-open" and "_open" are equal, and "/open_hide" splits into two words.
    return c == '/' || c == '-' || c == '_';
}

// The length of the switch word at text[at], 0 for none.
size_t SwitchWordAt(const std::string& text, size_t at) {
    for (const char* word : kSwitchWords) {
        size_t length = std::strlen(word);
        // Near the end of text the comparison uses only the remaining characters, so "clos" at the
        // end matches no word.
        if (text.compare(at, length, word) == 0) return length;
    }
    return 0;
}

// True when text (lower case) is made of switch words alone, joined or led
// by separators, as "/open_hide", "-closeall" or "/opencloseall": a typo
// such as "/opne_hide" is then no switch, although it holds "hide".
bool WholeSwitchWords(const std::string& text) {
    bool anyWord = false;
    size_t at = 0;
    while (at < text.size()) {
        if (IsSwitchSeparator(text[at])) {
            ++at;
            continue;
        }
        size_t length = SwitchWordAt(text, at);
        // For "/opne_hide", no word starts at "opne" after the '/', so the whole text is rejected.
        if (length == 0) return false;
        at += length;
        anyWord = true;
    }
    // Text made only of separators, such as "/", has no word and is no switch.
    return anyWord;
}

}  // namespace

bool HasDisplay(const std::string& display, const std::string& waylandDisplay) {
    return !display.empty() || !waylandDisplay.empty();
}

bool HasDisplay() {
    return HasDisplay(platform::EnvironmentValue("DISPLAY"),
                      platform::EnvironmentValue("WAYLAND_DISPLAY"));
}

std::string QtPlatforms(const std::string& display, const std::string& waylandDisplay) {
    std::string platforms;
    if (!waylandDisplay.empty()) platforms += "wayland;";
    if (!display.empty()) platforms += "xcb;";
    // With both set the result is "wayland;xcb;offscreen"; with neither it is "offscreen" alone,
    // which always comes last.
    return platforms + "offscreen";
}

bool ShowsWindows(const std::string& qtPlatformName) {
    // These two platforms show nothing on a screen.
    return qtPlatformName != "offscreen" && qtPlatformName != "minimal";
}

bool NeedsDisplay(const std::vector<std::string>& args) {
    if (args.empty()) return true;
    std::string switchText = MbsLower(args[0]);
    for (const char* word : {"setup", "open", "close", "list", "porttest", "keep"}) {
        // A substring test: "/closeall" matches through "close", while "/hide" or "/wizard" alone
        // still needs a display.
        if (MbsFind(switchText.c_str(), word)) return false;
    }
    return true;
}

bool IsKeepRun(const std::vector<std::string>& args) {
    return !args.empty() && MbsFind(MbsLower(args[0]).c_str(), "keep") != nullptr;
}

bool IsWizardRun(const std::vector<std::string>& args) {
    return !args.empty() && MbsFind(MbsLower(args[0]).c_str(), "wizard") != nullptr;
}

bool RunsWithoutDisplay(const std::vector<std::string>& args) {
    // A run that would need a display can still go without one when it is not a wizard run and
    // FindWatchedPrograms returns true.
    return !NeedsDisplay(args) || (!IsWizardRun(args) && FindWatchedPrograms());
}

bool IsHelpRequest(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "--help" || args[0] == "-h");
}

bool IsVersionRequest(const std::vector<std::string>& args) {
    return !args.empty() && args[0] == "--version";
}

bool IsUnknownSwitch(const std::vector<std::string>& args) {
    if (args.empty() || IsHelpRequest(args) || IsVersionRequest(args)) return false;
    const std::string& first = args[0];
    // Only a leading '/' or '-' marks a switch: "open" or "_open" is never an unknown switch,
    // although '_' counts as a separator inside one.
    if (first.empty() || (first[0] != '/' && first[0] != '-')) return false;
    return !WholeSwitchWords(MbsLower(first));
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8ToCp932(argv[i]));
    return args;
}
