// sluicectl's command line: the port words, the option values and the
// dispatch of commands and options. Every bad argument ends with exit 2 and
// the usage before anything is sent.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_main.h"
#include "app/ctl/port_words.h"
#include "foundation/build_settings.h"
#include "foundation/text_catalogue.h"
#include "tests/ctl/ctl_run.h"

namespace {

// Joins the mappings as port then protocol, spaced by one blank and with none before the first, so
// {8000,"TCP"},{8000,"UDP"} gives "8000TCP 8000UDP" and an empty list gives "".
std::string Mappings(const std::vector<PortProtocol>& mappings) {
    std::string text;
    for (const PortProtocol& mapping : mappings) {
        text += (text.empty() ? "" : " ") + std::to_string(mapping.port) + mapping.protocol;
    }
    return text;
}

// The cases show how the words expand. A bare port gives TCP then UDP, and "udp,tcp" also comes
// out TCP first. Ranges count both ends. Words keep their order, and ten mappings are still
// accepted: 8000-8004 with both protocols is 5 × 2 = 10.
TEST(PortWordsTest, GoodWordsGiveTheirMappingsInOrder) {
    struct Case {
        std::vector<std::string> words;
        const char* mappings;
    };
    const Case cases[] = {
        {{"8000"}, "8000TCP 8000UDP"},
        {{"8000/tcp"}, "8000TCP"},
        {{"8000/UDP"}, "8000UDP"},
        {{"8000/udp,tcp"}, "8000TCP 8000UDP"},
        {{"8000-8002/tcp"}, "8000TCP 8001TCP 8002TCP"},
        {{"8000,9000/udp"}, "8000UDP 9000UDP"},
        {{"8000-8001,9000/tcp", "7000/udp"}, "8000TCP 8001TCP 9000TCP 7000UDP"},
        {{"1/tcp", "65535/udp"}, "1TCP 65535UDP"},
        {{"8000-8000/tcp"}, "8000TCP"},
        // Ten mappings: five ports for both protocols, or ten for one.
        {{"8000-8004"},
         "8000TCP 8000UDP 8001TCP 8001UDP 8002TCP 8002UDP 8003TCP 8003UDP "
         "8004TCP 8004UDP"},
        {{"8000-8009/tcp"},
         "8000TCP 8001TCP 8002TCP 8003TCP 8004TCP 8005TCP 8006TCP 8007TCP "
         "8008TCP 8009TCP"},
    };
    for (const Case& c : cases) {
        // Only the first word names the case, which is enough to tell these cases apart.
        SCOPED_TRACE(c.words.front());
        std::string error;
        auto mappings = ParsePortWords(c.words, &error);
        // The result is tested before it is dereferenced; ASSERT ends the whole test at the first
        // refused case, so *mappings is never read from an empty result.
        ASSERT_TRUE(mappings) << error;
        EXPECT_EQ(c.mappings, Mappings(*mappings));
    }
}

// Each set of words must give no mappings and a message. The cases cover empty input, ports
// outside 1-65535, signs, blanks, letters, hex, a value too long for any integer, broken ranges
// and lists, bad or repeated protocols, and more than ten mappings.
TEST(PortWordsTest, BadWordsAreNamedAndGiveNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"0"},
        {"65536"},
        {"-1"},
        {"+80"},
        {" 80"},
        {"80 "},
        {"8o"},
        {"0x50"},
        {"99999999999999999999"},
        {"8000-"},
        {"-8000"},
        {"8002-8000"},
        {"8000-8001-8002"},
        {"8000,"},
        {",8000"},
        {"8000,,9000"},
        {"8000/"},
        {"8000/sctp"},
        {"8000/tcp,"},
        {"8000/tcp,tcp"},
        {"8000/tcp/udp"},
        {"/tcp"},
        // Eleven mappings, a port for both protocols counting twice.
        {"8000-8010/tcp"},
        {"8000-8005"},
        {"8000-8004", "9000/udp"},
        {"8000-65535/tcp"},
        // The same mapping twice.
        {"8000/tcp", "8000"},
        {"8000,8000/udp"},
        {"8000-8002/tcp", "8001/tcp"},
    };
    // Each word is joined with a trailing blank inside brackets, so a case with no words shows as
    // "[]" in the trace.
    for (const std::vector<std::string>& words : cases) {
        std::string joined;
        for (const std::string& word : words) joined += word + " ";
        SCOPED_TRACE("[" + joined + "]");
        std::string error;
        EXPECT_FALSE(ParsePortWords(words, &error));
        EXPECT_FALSE(error.empty());
        // Only a single word has to be named. Sets of several words, such as 8000-8004 plus
        // 9000/udp (10 + 1 = 11 mappings), only need some message.
        if (!words.empty() && words.size() == 1) {
            // A message about one word names it; the limit of ten speaks for itself.
            bool namesWord = error.find(words[0]) != std::string::npos;
            bool limit = error.find("10") != std::string::npos;
            EXPECT_TRUE(namesWord || limit) << error;
        }
    }
}

// A lease is 0 or anything from 120 to 604800 seconds, both ends included. Everything else is
// refused, even a near miss like 119 or 604801, and so are signs, units and decimals.
TEST(OptionValuesTest, LeaseCountAndAddress) {
    struct NumberCase {
        const char* text;
        int lease;  // -1: refused
    };
    for (const NumberCase& c : std::vector<NumberCase>{{"0", 0},
                                                       {"120", 120},
                                                       {"3600", 3600},
                                                       {"604800", 604800},
                                                       {"1", -1},
                                                       {"119", -1},
                                                       {"604801", -1},
                                                       {"-5", -1},
                                                       {"", -1},
                                                       {"1h", -1},
                                                       {"3600.0", -1}}) {
        SCOPED_TRACE(c.text);
        // A refusal is folded into -1, so one comparison checks both accepted and refused texts
        // against the table.
        auto lease = ParseLease(c.text);
        EXPECT_EQ(c.lease, lease ? *lease : -1);
    }
    // ParseNumber's bounds include both ends. "1e3" is refused although its value would be 1000,
    // so only plain digits count.
    EXPECT_EQ(1, ParseNumber("1", 1, 1000).value_or(-1));
    EXPECT_EQ(1000, ParseNumber("1000", 1, 1000).value_or(-1));
    for (const char* count : {"0", "1001", "", "-1", "5x", "1e3"}) {
        EXPECT_FALSE(ParseNumber(count, 1, 1000)) << count;
    }

    // A dotted IPv4 address gives the fixed mode and keeps the text as the address, while "auto"
    // alone means toward the router.
    auto fixed = ParseLanTarget("192.168.77.20");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(kLanTargetFixed, fixed->mode);
    EXPECT_EQ("192.168.77.20", fixed->address);
    auto towardRouter = ParseLanTarget("auto");
    ASSERT_TRUE(towardRouter);
    EXPECT_EQ(kLanTargetTowardRouter, towardRouter->mode);
    // The mode is compared with the bare integer, so auto1, auto2 and auto3 are expected to give
    // the modes 1, 2 and 3.
    for (int mode = 1; mode <= 3; ++mode) {
        auto automatic = ParseLanTarget("auto" + std::to_string(mode));
        ASSERT_TRUE(automatic);
        EXPECT_EQ(mode, automatic->mode);
    }
    // Matching is exact and case-sensitive, and blanks around the text are refused. IPv6
    // addresses, host names, prefix lengths and octets above 255 are refused too.
    for (const char* bad :
         {"", "Auto", "auto ", "auto0", "auto4", "AUTO1", "192.168.1", "192.168.1.256",
          "192.168.1.1 ", "::1", "fe80::1", "router.local", "1.2.3.4/24"}) {
        EXPECT_FALSE(ParseLanTarget(bad)) << bad;
    }
}

// Runs sluicectl with these arguments and returns its exit code together with what it wrote to
// standard output and standard error.
CtlRun Ctl(const std::vector<std::string>& args) {
    return RunCtl(args);
}

// Each of these is refused before the settings are read or the router is
// searched for: exit 2, nothing on standard output, the message and the
// usage of that command on standard error.
TEST(CtlDispatchTest, BadUsageEndsWithTheCommandsUsage) {
    // Each case gives its arguments, a text the message must contain and the start of the usage
    // line that must follow. A bare "close" names --all, its other form. "test" takes exactly one
    // port with one protocol, so "8000" without one names "tcp".
    struct Case {
        std::vector<std::string> args;
        const char* named;  // in the message
        const char* usage;  // the usage line shown
    };
    const Case cases[] = {
        {{"open"}, "", "usage: sluicectl open PORTS..."},
        {{"open", "0"}, "0", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--lease", "60"}, "60", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--lease"}, "--lease", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--lease=abc"}, "abc", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--to", "10.0.0.300"}, "10.0.0.300", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--lan-port", "0"}, "0", "usage: sluicectl open "},
        {{"open", "65530-65535/tcp", "--lan-port", "65531"}, "65531", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--colour"}, "--colour", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--json=yes"}, "--json=yes", "usage: sluicectl open "},
        {{"open", "8000/tcp", "--count", "5"}, "--count", "usage: sluicectl open "},
        {{"close"}, "--all", "usage: sluicectl close "},
        {{"close", "8000/tcp", "--all"}, "--all", "usage: sluicectl close "},
        {{"close", "8000/icmp"}, "8000/icmp", "usage: sluicectl close "},
        {{"close", "--lease", "0", "8000"}, "--lease", "usage: sluicectl close "},
        {{"list", "8000"}, "8000", "usage: sluicectl list "},
        {{"list", "--count", "0"}, "0", "usage: sluicectl list "},
        {{"list", "--count", "1001"}, "1001", "usage: sluicectl list "},
        {{"list", "--all=1"}, "--all=1", "usage: sluicectl list "},
        {{"keep"}, "", "usage: sluicectl keep PORTS..."},
        {{"keep", "8000/tcp", "--lease", "100"}, "100", "usage: sluicectl keep "},
        {{"keep", "8000/tcp", "--json"}, "--json", "usage: sluicectl keep "},
        {{"test", "8000"}, "tcp", "usage: sluicectl test "},
        {{"test", "8000/tcp,udp"}, "tcp", "usage: sluicectl test "},
        {{"test", "8000/tcp", "9000/tcp"}, "tcp", "usage: sluicectl test "},
        {{"test", "70000/tcp"}, "70000/tcp", "usage: sluicectl test "},
        {{"info", "now"}, "now", "usage: sluicectl info "},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        CtlRun run = Ctl(c.args);
        EXPECT_EQ(kCtlUsage, run.code);
        EXPECT_EQ("", run.out);
        // rfind from position 0 only looks for a match at the very start, so this asks that the
        // error begins with the program's prefix.
        EXPECT_EQ(0u, run.err.rfind("sluicectl: ", 0)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.named)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.usage)) << run.err;
    }
}

// None of these is a command. They include misspellings, a prefix, a different case, the old slash
// form, words close to a command, help about an unknown topic or with two topics, an unknown
// global option and no arguments at all. Each one ends with the whole help on standard error.
TEST(CtlDispatchTest, CommandsMatchOnlyByTheirWholeName) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"opne"},
                                               {"ope", "8000"},
                                               {"open_hide", "8000"},
                                               {"OPEN", "8000"},
                                               {"/open", "8000", "TCP"},
                                               {"closeall"},
                                               {"keeping"},
                                               {"help", "frob"},
                                               {"help", "open", "close"},
                                               {"--frob"},
                                               {}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        CtlRun run = Ctl(args);
        EXPECT_EQ(kCtlUsage, run.code);
        EXPECT_EQ("", run.out);
        // The whole help, which lists every command.
        EXPECT_NE(std::string::npos, run.err.find("usage: sluicectl COMMAND")) << run.err;
        // "  info" is the indented entry of the last command listed, which shows the command list
        // is present and not just the usage line.
        EXPECT_NE(std::string::npos, run.err.find("  info")) << run.err;
    }
}

// Asked-for help is a success and goes to standard output. "help CMD" and "CMD --help" must print
// the same text.
TEST(CtlDispatchTest, HelpAndVersionGoToStandardOutput) {
    CtlRun help = Ctl({"--help"});
    EXPECT_EQ(kCtlDone, help.code);
    EXPECT_EQ("", help.err);
    for (const char* command : {"open", "close", "list", "keep", "test", "info"}) {
        EXPECT_NE(std::string::npos, help.out.find(std::string("  ") + command)) << command;
        CtlRun one = Ctl({"help", command});
        EXPECT_EQ(kCtlDone, one.code);
        // "usage: sluicectl " is 17 characters, so 18 plus the command's length also takes in the
        // blank after the command. This keeps "open" from matching a longer word that starts the
        // same way.
        EXPECT_EQ(std::string("usage: sluicectl ") + command + " ",
                  one.out.substr(0, 18 + std::string(command).size()));
        CtlRun option = Ctl({command, "--help"});
        EXPECT_EQ(kCtlDone, option.code);
        EXPECT_EQ(one.out, option.out);
    }
    // The exit codes are part of the help, each with its meaning.
    EXPECT_NE(std::string::npos,
              help.out.find(u8"\n終了コード: 0 成功、1 ルーターが拒否・失敗、2 使い方の誤り、"
                            u8"3 ルーターが見つからない\n"))
        << help.out;

    CtlRun version = Ctl({"--version"});
    EXPECT_EQ(kCtlDone, version.code);
    // The version line is the program name and the build's version string, ending with a newline.
    EXPECT_EQ(std::string("sluicectl ") + SLUICE_VERSION + "\n", version.out);
}

// The usage lines are built from each command's options: their words stay
// as scripts and the manual know them.
TEST(CtlHelpTest, UsageLinesKeepTheirWords) {
    // Each pair holds a command and its whole usage line with its newline. The command's help must
    // begin with it, and a bad option's error must contain it somewhere.
    const std::pair<const char*, const char*> usages[] = {
        {"open",
         "usage: sluicectl open PORTS... [--lan-port N] [--to ADDRESS|auto|auto1|auto2|auto3] "
         "[--comment TEXT] [--lease SECONDS] [--json] [--ipv4-only] [--ipv6-only] [--quiet]\n"},
        {"close",
         "usage: sluicectl close PORTS... | --all [--json] [--ipv4-only] [--ipv6-only] "
         "[--quiet]\n"},
        {"list", "usage: sluicectl list [--all] [--json] [--count N] [--quiet]\n"},
        {"keep",
         "usage: sluicectl keep PORTS... [--lan-port N] [--to ADDRESS|auto|auto1|auto2|auto3] "
         "[--comment TEXT] [--lease SECONDS] [--ipv4-only] [--ipv6-only] [--quiet]\n"},
        {"test", "usage: sluicectl test PORT/PROTO [--json] [--server URL] [--quiet]\n"},
        {"info", "usage: sluicectl info [--json] [--quiet]\n"},
    };
    for (const auto& [command, usage] : usages) {
        CtlRun help = Ctl({"help", command});
        EXPECT_EQ(0u, help.out.find(usage)) << help.out;
        // A bad argument shows the usage line alone.
        CtlRun bad = Ctl({command, "--frob"});
        EXPECT_NE(std::string::npos, bad.err.find(usage)) << bad.err;
    }
}

// Each option has a line of its own in the run's language, and the exit
// codes are in the whole help in it too.
TEST(CtlHelpTest, OptionsAreDescribedInTheRunsLanguage) {
    struct Case {
        Language language;
        const char* lease;  // keep's --lease
        const char* quiet;
        const char* exitCodes;
    };
    const Case cases[] = {
        {Language::kEnglish, u8"The lease: 0 or 120-604800 seconds (default: 設定/KeepLease",
         "Prints nothing on standard output", "Exit codes: 0 success, 1 the router refused"},
        {Language::kJapanese, u8"リース期間: 0 か 120-604800 秒(既定は設定/KeepLease",
         u8"標準出力に何も出しません", u8"終了コード: 0 成功、1 ルーターが拒否・失敗"},
    };
    for (const Case& c : cases) {
        // The language is global state shared with the other tests, so it is put back at the end
        // of the loop.
        SetLanguage(c.language);
        CtlRun keep = Ctl({"keep", "--help"});
        EXPECT_NE(std::string::npos, keep.out.find(c.lease)) << keep.out;
        EXPECT_NE(std::string::npos, keep.out.find(c.quiet)) << keep.out;
        EXPECT_NE(std::string::npos, Ctl({"--help"}).out.find(c.exitCodes));
        for (const char* command : {"open", "close", "list", "keep", "test", "info"}) {
            std::string help = Ctl({"help", command}).out;
            // For every command, an option line "\n  --name" must exist exactly when the first
            // line of that command's help names the option. --help always has a line, even though
            // no usage line names it.
            for (const char* option :
                 {"--json", "--lease", "--all", "--count", "--quiet", "--help"}) {
                // The usage line is the help up to its first newline.
                std::string usage = help.substr(0, help.find('\n'));
                bool taken =
                    usage.find(option) != std::string::npos || std::string(option) == "--help";
                // An option line: the name, then its description on the same
                // line or the next.
                size_t line = help.find(std::string("\n  ") + option);
                EXPECT_EQ(taken, line != std::string::npos) << command << " " << option << help;
                if (line == std::string::npos) continue;
                size_t end = help.find('\n', line + 1);
                // same holds the option's own line without its newline, and next holds the line
                // after it.
                std::string same = help.substr(line + 1, end - line - 1);
                std::string next = help.substr(end + 1, help.find('\n', end + 1) - end - 1);
                // The description starts in column 24, on the same line or,
                // after a long name, on the next.
                auto startsAt24 = [](const std::string& text, bool blankBefore) {
                    return text.size() > 24 && text[24] != ' ' && text[23] == ' ' &&
                           (!blankBefore || text.find_first_not_of(' ') == 24);
                };
                bool described = startsAt24(same, false) || startsAt24(next, true);
                EXPECT_TRUE(described) << command << " " << option << "\n" << help;
            }
        }
    }
    // Restores the language the other tests expect.
    ResetLanguageForTests();
}

}  // namespace
