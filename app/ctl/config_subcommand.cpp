// sluicectl config: the settings that sluice and sluicectl share, read and
// written by English names in sluice's own settings file, whose keys and
// encoding stay as sluice writes them.
#include "app/ctl/config_file.h"
#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_session.h"
#include "foundation/setting_names.h"
#include "foundation/text_catalogue.h"

namespace {

// The column at which the values start in the help's list of names.
constexpr size_t kConfigNameColumn = 24;

// The words each action takes after "config".
struct Action {
    const char* word;
    // How many words the action takes, its own word included; "set NAME VALUE" is 3.
    size_t words;
};
const Action kActions[] = {{"list", 1}, {"get", 2}, {"set", 3}, {"unset", 2}};

// The first action whose word is words[0] decides. {"get","lease"} fits, while {"get"} and
// {"list","x"} do not; an empty or unknown first word never fits.
bool WordsFit(const std::vector<std::string>& words) {
    for (const Action& action : kActions) {
        if (!words.empty() && words[0] == action.word) return words.size() == action.words;
    }
    return false;
}

// The names joined with commas for the unknown-name complaint, for example "a, b".
std::string AllNames() {
    std::string names;
    for (const SettingName& setting : SettingNames()) {
        names += (names.empty() ? "" : ", ") + std::string(setting.name);
    }
    return names;
}

// Returns null after complaining, so callers only check for null.
const SettingName* NamedSetting(const std::string& name, CtlStreams& streams) {
    const SettingName* setting = FindSettingName(name);
    if (!setting) {
        Complain(streams, FillIn(Tr("知らない設定の名前です: %s"), name) + " (" +
                              Tr("使える名前: ") + AllNames() + ")");
    }
    return setting;
}

// The names and their values, after the options in the help.
std::string SettingsHelp() {
    std::string text = std::string("\n") + Utf8(Tr("設定の名前と使える値:")) + "\n";
    for (const SettingName& setting : SettingNames()) {
        std::string name = std::string("  ") + setting.name;
        // Pads the indented name with spaces up to the column so the values line up; "  port" gets
        // 18 spaces.
        name.resize(kConfigNameColumn, ' ');
        text += name + Utf8(AllowedSettingValues(setting)) + "\n";
    }
    return text;
}

// A write that the file does not read back as expected exits with 1, not as a usage fault.
int Saved(bool written, const ConfigFile& file, CtlStreams& streams) {
    if (written) return kCtlDone;
    Complain(streams, FillIn(Tr("設定ファイルに書き込めませんでした: %s"), file.Path()));
    return kCtlRouterFailed;
}

// Shows only the entries the file holds, in the order SettingNames gives. Absent entries are
// skipped rather than shown with their defaults.
int List(const ConfigFile& file, CtlStreams& streams) {
    for (const SettingName& setting : SettingNames()) {
        std::string value = file.Get(setting);
        if (!value.empty()) {
            streams.out << setting.name << "=" << Utf8(ShownSettingValue(setting, value)) << "\n";
        }
    }
    return kCtlDone;
}

int Get(const ConfigFile& file, const SettingName& setting, CtlStreams& streams) {
    std::string value = file.Get(setting);
    // An unset setting exits with 1 after a warning, so a script can tell it from a stored value.
    if (value.empty()) {
        Warn(streams, FillIn(Tr("%s は設定されていません(既定の値が使われます)"), setting.name));
        return kCtlRouterFailed;
    }
    streams.out << Utf8(ShownSettingValue(setting, value)) << "\n";
    return kCtlDone;
}

int Set(ConfigFile& file, const SettingName& setting, const std::string& value,
        CtlStreams& streams) {
    std::string stored;
    // The English value is turned into its stored form first. A value the setting does not take is
    // a usage fault, and the file is left unwritten.
    if (!StoredSettingValue(setting, value, &stored)) {
        Complain(streams, FillIn(Tr("%s の値が正しくありません: "), setting.name) + value + " (" +
                              Tr("使える値: ") + AllowedSettingValues(setting) + ")");
        return kCtlUsage;
    }
    return Saved(file.Set(setting, stored), file, streams);
}

class ConfigSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "config"; }
    const char* Summary() const override {
        return TrKey("sluice と共有する設定を英語の名前で表示・変更します");
    }
    const char* Words() const override { return "list | get NAME | set NAME VALUE | unset NAME"; }
    std::vector<CtlOption> Options() const override { return {}; }
    std::string Details() const override { return SettingsHelp(); }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        const std::vector<std::string>& words = arguments.words;
        if (!WordsFit(words)) {
            Complain(streams, Tr("config の後に list、get NAME、set NAME VALUE、unset NAME の"
                                 "どれかを指定してください"));
            return kCtlUsage;
        }
        // Every action but list names a setting in words[1]; an unknown name stops the run before
        // the file is read.
        const SettingName* setting = words.size() > 1 ? NamedSetting(words[1], streams) : nullptr;
        if (words.size() > 1 && !setting) return kCtlUsage;
        ConfigFile file(SluiceSettingsFile());
        if (words[0] == "list") return List(file, streams);
        if (words[0] == "get") return Get(file, *setting, streams);
        if (words[0] == "set") return Set(file, *setting, words[2], streams);
        // WordsFit leaves unset as the only action that reaches here.
        return Saved(file.Unset(*setting), file, streams);
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeConfigCommand() {
    return std::make_unique<ConfigSubcommand>();
}
