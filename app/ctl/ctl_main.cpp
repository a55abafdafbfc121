#include "app/ctl/ctl_main.h"

#include <memory>
#include <sstream>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_session.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"

namespace {

constexpr char kQuiet[] = "--quiet";
constexpr char kHelp[] = "--help";

std::vector<std::unique_ptr<CtlCommand>> Commands() {
    std::vector<std::unique_ptr<CtlCommand>> commands;
    commands.push_back(MakeOpenCommand());
    commands.push_back(MakeCloseCommand());
    commands.push_back(MakeListCommand());
    commands.push_back(MakeKeepCommand());
    commands.push_back(MakeTestCommand());
    commands.push_back(MakeInfoCommand());
    return commands;
}

CtlCommand* Find(const std::vector<std::unique_ptr<CtlCommand>>& commands,
                 const std::string& name) {
    for (const auto& command : commands) {
        if (name == command->Name()) return command.get();
    }
    return nullptr;
}

std::string CommandUsage(const CtlCommand& command) {
    return std::string("usage: sluicectl ") + command.Name() + " " + command.Usage() + "\n";
}

std::string WholeHelp(const std::vector<std::unique_ptr<CtlCommand>>& commands) {
    std::string text = "usage: sluicectl COMMAND [ARGUMENTS]\n\n";
    for (const auto& command : commands) {
        std::string name = command->Name();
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
    std::vector<CtlOption> options = command.Options();
    options.push_back({kQuiet, false});
    options.push_back({kHelp, false});
    for (size_t i = 1; i < args.size(); ++i) {
        std::string word = platform::Utf8ToCp932(args[i]);
        if (word.rfind("--", 0) != 0) {
            read->words.push_back(word);
            continue;
        }
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        const CtlOption* option = FindOption(options, name);
        if (!option || (!option->takesValue && equals != std::string::npos)) {
            *error = std::string(Tr("知らないオプションです: ")) + word;
            return false;
        }
        if (!option->takesValue) {
            read->options[name];
        } else if (equals != std::string::npos) {
            read->options[name] = word.substr(equals + 1);
        } else if (i + 1 < args.size()) {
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
    int overflow(int c) override { return c; }
};

int RunCommand(CtlCommand& command, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    CtlArguments arguments;
    std::string error;
    CtlStreams streams{out, err};
    if (!ReadArguments(args, command, &arguments, &error)) {
        Complain(streams, error);
        err << CommandUsage(command);
        return kCtlUsage;
    }
    if (arguments.Has(kHelp)) {
        out << CommandUsage(command);
        return kCtlDone;
    }
    NullBuffer nothing;
    std::ostream silent(&nothing);
    CtlStreams quiet{silent, err};
    int code = command.Run(arguments, arguments.Has(kQuiet) ? quiet : streams);
    if (code == kCtlUsage) err << CommandUsage(command);
    return code;
}

}  // namespace

std::string CtlUsageText(const std::string& name) {
    std::vector<std::unique_ptr<CtlCommand>> commands = Commands();
    CtlCommand* command = Find(commands, name);
    return command ? CommandUsage(*command) : WholeHelp(commands);
}

int RunSluicectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::unique_ptr<CtlCommand>> commands = Commands();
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
        CtlCommand* command = Find(commands, args[1]);
        if (command && args.size() == 2) {
            out << CommandUsage(*command);
            return kCtlDone;
        }
        std::string wrong = command ? Tr("余分な引数です: ") : Tr("知らないコマンドです: ");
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
