/*
 * Dispatches sluicectl's command line to its subcommands, and builds their usage and help.
 * RunSluicectl answers bare help and --version itself, finds the command named by the first
 * argument and hands it to RunCommand. RunCommand reads the remaining arguments against the
 * command's options plus --quiet and --help, and runs the command only when they all read. It then
 * adds the usage to err on a usage fault and, under --json, prints the partial result with the
 * complaints on any failure.
 */
#include "app/ctl/ctl_main.h"

#include <memory>
#include <sstream>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"

namespace {

constexpr char kQuiet[] = "--quiet";
constexpr char kHelp[] = "--help";
// --json is not added to every command: Has(kJson) can be true only for a command whose own
// options list it.
constexpr char kJson[] = "--json";
// The column at which the options' descriptions start in a command's help.
constexpr size_t kDescriptionColumn = 24;

// The options every command takes, after its own.
std::vector<CtlOption> AllOptions(const CtlCommand& command) {
    // The command's own options come first, so they lead in both the usage and the help.
    std::vector<CtlOption> options = command.Options();
    options.push_back(
        {kQuiet, nullptr, TrKey("標準出力に何も出しません(エラーは標準エラー出力へ)")});
    options.push_back({kHelp, nullptr, TrKey("このコマンドの使い方を表示します")});
    return options;
}

// For example, "--lease SECONDS" for an option that takes a value and "--quiet" for a flag.
std::string OptionText(const CtlOption& option) {
    return option.TakesValue() ? std::string(option.name) + " " + option.value : option.name;
}

// This order is the order of the command list in the whole help.
std::vector<std::unique_ptr<CtlCommand>> Commands() {
    std::vector<std::unique_ptr<CtlCommand>> commands;
    commands.push_back(MakeOpenCommand());
    commands.push_back(MakeCloseCommand());
    commands.push_back(MakeListCommand());
    commands.push_back(MakeKeepCommand());
    commands.push_back(MakeTestCommand());
    commands.push_back(MakeInfoCommand());
    commands.push_back(MakeConfigCommand());
    return commands;
}

CtlCommand* Find(const std::vector<std::unique_ptr<CtlCommand>>& commands,
                 const std::string& name) {
    for (const auto& command : commands) {
        if (name == command->Name()) return command.get();
    }
    return nullptr;
}

// "usage: sluicectl open PORTS... [--lease SECONDS] [--quiet]": the words,
// then each option the words do not name; --help goes without saying.
std::string CommandUsage(const CtlCommand& command) {
    std::string words = command.Words();
    std::string usage = std::string("usage: sluicectl ") + command.Name() + " " + words;
    for (const CtlOption& option : AllOptions(command)) {
        // An option that appears in the words is skipped; close's "PORTS... | --all" keeps "--all"
        // out of the brackets.
        if (option.name == std::string(kHelp) || words.find(option.name) != std::string::npos) {
            continue;
        }
        // An empty Words leaves a trailing space, so the first bracket is joined without adding
        // another.
        usage += (usage.back() == ' ' ? "[" : " [") + OptionText(option) + "]";
    }
    return usage + "\n";
}

// The usage, the summary and one line for each option.
std::string CommandHelp(const CtlCommand& command) {
    std::string text = CommandUsage(command) + Utf8(Tr(command.Summary())) + "\n\n";
    for (const CtlOption& option : AllOptions(command)) {
        std::string name = "  " + OptionText(option);
        // For example, "  --lease SECONDS" is 17 characters and gets 7 spaces. A name of 24 or
        // more stays on its own line, and the description starts on the next line, indented 24.
        name += name.size() < kDescriptionColumn
                    ? std::string(kDescriptionColumn - name.size(), ' ')
                    : "\n" + std::string(kDescriptionColumn, ' ');
        text += name + Utf8(Tr(option.description)) + "\n";
    }
    return text + command.Details();
}

std::string WholeHelp(const std::vector<std::unique_ptr<CtlCommand>>& commands) {
    std::string text = "usage: sluicectl COMMAND [ARGUMENTS]\n\n";
    for (const auto& command : commands) {
        std::string name = command->Name();
        // Each name is padded to 8 characters; the names registered here are all shorter than
        // that.
        text += "  " + name + std::string(8 - name.size(), ' ') + Utf8(Tr(command->Summary())) +
                "\n";
    }
    text += "\n  --help, help COMMAND, --version\n\n" +
            Utf8(Tr("終了コード: 0 成功、1 ルーターが拒否・失敗、2 使い方の誤り、3 ルーターが"
                    "見つからない")) +
            "\n";
    return text;
}

const CtlOption* FindOption(const std::vector<CtlOption>& options, const std::string& name) {
    for (const CtlOption& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Reads the words and options after the command name; error names what is
// wrong (CP932).
bool ReadArguments(const std::vector<std::string>& args, const CtlCommand& command,
                   CtlArguments* read, std::string* error) {
    std::vector<CtlOption> options = AllOptions(command);
    // Starts at 1 because args[0] is the command name.
    for (size_t i = 1; i < args.size(); ++i) {
        // Words and values are turned into CP932 before the command sees them.
        std::string word = platform::Utf8ToCp932(args[i]);
        // Anything not starting with "--" is a word, so "-5" or "-h" here counts as a word.
        if (word.rfind("--", 0) != 0) {
            read->words.push_back(word);
            continue;
        }
        // "--lease=60" splits into "--lease" and "60"; without "=", the whole word is the name.
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        const CtlOption* option = FindOption(options, name);
        // A flag given "=value" counts as unknown rather than having its value dropped.
        if (!option || (!option->TakesValue() && equals != std::string::npos)) {
            *error = std::string(Tr("知らないオプションです: ")) + word;
            return false;
        }
        if (!option->TakesValue()) {
            // operator[] inserts an empty value, which is how Has sees a flag.
            read->options[name];
        } else if (equals != std::string::npos) {
            read->options[name] = word.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument as the value even when it starts with "--".
            read->options[name] = platform::Utf8ToCp932(args[++i]);
        } else {
            *error = std::string(Tr("オプションに値がありません: ")) + word;
            return false;
        }
    }
    return true;
}

// Output that goes nowhere, for --quiet.
class NullBuffer : public std::streambuf {
  protected:
    // Returning c rather than EOF makes every write succeed, so a quiet stream never goes bad.
    int overflow(int c) override { return c; }
};

// A failed run's one JSON document: what it did before the failure, and
// its complaints as "error".
void PrintFailure(CtlStreams& streams) {
    nlohmann::json document = streams.partial;
    std::string error;
    for (const std::string& complaint : streams.complaints) {
        // All complaints are joined by newlines into the one "error" string.
        error += (error.empty() ? "" : "\n") + complaint;
    }
    document["error"] = error;
    PrintJson(streams.out, document);
}

int RunCommand(CtlCommand& command, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    CtlArguments arguments;
    std::string error;
    bool read = ReadArguments(args, command, &arguments, &error);
    // --help wins over every other argument, but only when all the arguments read.
    if (read && arguments.Has(kHelp)) {
        out << CommandHelp(command);
        return kCtlDone;
    }
    NullBuffer nothing;
    std::ostream silent(&nothing);
    // --quiet silences out only; complaints still go to err.
    CtlStreams streams{arguments.Has(kQuiet) ? silent : out, err};
    // When the arguments do not read, code stays kCtlUsage, so the usage follows the complaint.
    int code = kCtlUsage;
    if (read) {
        code = command.Run(arguments, streams);
    } else {
        Complain(streams, error);
    }
    if (code == kCtlUsage) err << CommandUsage(command);
    // The failure document goes to streams.out, which --quiet silences.
    if (code != kCtlDone && arguments.Has(kJson)) PrintFailure(streams);
    return code;
}

}  // namespace

std::string CtlUsageText(const std::string& name) {
    std::vector<std::unique_ptr<CtlCommand>> commands = Commands();
    CtlCommand* command = Find(commands, name);
    // An unknown name falls back to the whole help.
    return command ? CommandHelp(*command) : WholeHelp(commands);
}

int RunSluicectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::unique_ptr<CtlCommand>> commands = Commands();
    // Used only for the Complain calls below; no command runs on it.
    CtlStreams streams{out, err};
    if (args.empty()) {
        err << WholeHelp(commands);
        return kCtlUsage;
    }
    if (args[0] == kHelp || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
        out << WholeHelp(commands);
        return kCtlDone;
    }
    if (args[0] == "--version") {
        out << "sluicectl " << SLUICE_VERSION << "\n";
        return kCtlDone;
    }
    if (args[0] == "help") {
        // args has at least two items here, since "help" alone returned above.
        CtlCommand* command = Find(commands, args[1]);
        if (command && args.size() == 2) {
            out << CommandHelp(*command);
            return kCtlDone;
        }
        std::string wrong = command ? Tr("余分な引数です: ") : Tr("知らないコマンドです: ");
        // "help close x" names x as extra; "help nosuch" names nosuch as unknown.
        Complain(streams, wrong + platform::Utf8ToCp932(args[command ? 2 : 1]));
        err << WholeHelp(commands);
        return kCtlUsage;
    }
    CtlCommand* command = Find(commands, args[0]);
    if (!command) {
        Complain(streams,
                 std::string(Tr("知らないコマンドです: ")) + platform::Utf8ToCp932(args[0]));
        err << WholeHelp(commands);
        return kCtlUsage;
    }
    return RunCommand(*command, args, out, err);
}
