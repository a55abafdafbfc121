#include "app/setup_wizard.h"

#include <string>

#include "app/app_ui.h"
#include "app/shortcuts.h"
#include "defs/definition_file.h"
#include "defs/definition_list.h"
#include "defs/watch_table.h"
#include "foundation/environment.h"
#include "foundation/mbs.h"
#include "foundation/memfile.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "platform/system.h"

const char* const kWizardTitle = TrKey("Sluice - 設定ウィザード");
const char* const kNoDefinitionFile =
    TrKey("Sluice.defが見つかりません(完全版をHPからダウンロードしてください)");
const char* const kPortNotFound = TrKey(
    "ポート番号を取得できませんでした\r\n\r\n"
    "可能性１：サーバーアプリケーションが１度も実行されていない為、設定ファイルが存在しない\r\n"
    "→対策１：一度サーバーアプリケーションを実行し、設定ファイルを作成してください\r\n\r\n"
    "可能性２：非対応のサーバーアプリケーション\r\n"
    "→対策２：ポート番号を指定して手動で開放するか、Sluice.defを手動で編集してください");
const char* const kWizardShortcutMade = TrKey("デスクトップにショートカットを作成しました");
const char* const kNoDesktopFolder =
    TrKey("デスクトップフォルダが分からないため、ショートカットを作成できませんでした");

namespace {

constexpr int kProgramPathEntry = 900002;
constexpr int kDesktopEntry = 900010;
constexpr int kMaxNameTries = 100;

// The launcher at path runs in folder, or there is none: the name is free.
bool FreeFor(const std::string& path, const std::string& folder) {
    MemFile* file = MemOpen(path.c_str(), "fr");
    if (!file) return true;
    std::string text(MemData(file), MemLength(file));
    MemClose(file);
    std::string pathLine = "\nPath=" + platform::Cp932ToUtf8(folder) + "\n";
    return text.find(pathLine) != std::string::npos;
}

// "<name> (UPnP).desktop" on the desktop, unless a launcher for another
// folder holds that name: then the folder's own name is added (and a number,
// should that be taken too). Running the wizard again for the same folder
// finds its own launcher and replaces it.
std::string LauncherPath(const std::string& desktop, const std::string& name,
                         const std::string& folder) {
    std::string path = desktop + "/" + name + " (UPnP).desktop";
    if (FreeFor(path, folder)) return path;
    std::string folderName = folder.substr(folder.rfind('/') + 1);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string number = n == 1 ? "" : " " + std::to_string(n);
        path = desktop + "/" + name + " [" + folderName + number + "] (UPnP).desktop";
        if (FreeFor(path, folder)) return path;
    }
    return std::string();
}

}  // namespace

void RunSetupWizard(AppUi& ui) {
    ShortcutMessage show = [&ui](const std::string& message) { ui.ShowMessage(message); };
    CreateStartShortcuts(show);
    BuildDefinitionList();
    if (!ui.AskOkCancel(glb_DefinitionList, Tr(kWizardTitle))) return;
    std::string chosen = ui.ChooseExistingFile();
    int slash = MbsFindLast(chosen.c_str(), "/");
    if (slash < 0) return;
    std::string folder = slash == 0 ? "/" : chosen.substr(0, slash);
    std::string name = chosen.substr(slash + 1);
    MbsCutLast(name, ".");
    platform::ChangeFolder(folder);
    if (CheckDef() == -1) {
        ui.ShowMessage(Tr(kNoDefinitionFile));
        return;
    }
    if (glb_WatchTable.count == 0) {
        ui.ShowMessage(Tr(kPortNotFound));
        return;
    }
    const KeyedTable& env = SharedEnvironment();
    std::string desktop = env.GetEnum(kDesktopEntry);
    std::string launcher = desktop.empty() ? desktop : LauncherPath(desktop, name, folder);
    if (launcher.empty()) {
        ui.ShowMessage(Tr(kNoDesktopFolder));
        return;
    }
    // An executable is no icon picture, so the launcher goes without one.
    if (CreateShortCut(launcher, env.GetEnum(kProgramPathEntry), {}, "", 0, folder, show) == 1)
        ui.ShowMessage(Tr(kWizardShortcutMade));
}
