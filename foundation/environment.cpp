/*
 * Fills a KeyedTable with paths and names derived from the program path and special folders, under
 * fixed entries 900001-900028 plus the data and writable entries. ExpandMacros and CollapseMacros
 * use the table to turn $NAME$ macros into paths and back. SharedEnvironment builds
 * glb_Environment on first use, and ResetEnvironmentForTests clears it so the next call rebuilds
 * it. ReplaceAll steps over CP932 two-byte characters, so a match never starts inside one.
 */
#include "foundation/environment.h"

#include "foundation/mbs.h"
#include "foundation/program_folders.h"
#include "foundation/sysinfo.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/system.h"

KeyedTable glb_Environment;

namespace {

// Pairs a macro text with the table entry whose value stands for it.
struct Macro {
    const char* name;
    int entry;
};

// Expansion order; "$M_ARGV0_DIR" is a second name that is never written.
const Macro kExpansions[] = {
    {"$ARGV0$", 900008},  {"$M_ARGV0_DIR", 900008}, {"$DESKTOP$", 900010}, {"$TEMPDIR$", 900019},
    {"$WINDIR$", 900021}, {"$WINDRIVE$", 900026},   {"$PROGRAM$", 900025}, {"$HOME$", 900028},
};
// Collapse order (the home folder is never collapsed, so settings files keep
// their paths as before): the Windows drive goes before the Program Files folder.
const Macro kCollapses[] = {
    {"$ARGV0$", 900008},  {"$DESKTOP$", 900010},  {"$TEMPDIR$", 900019},
    {"$WINDIR$", 900021}, {"$WINDRIVE$", 900026}, {"$PROGRAM$", 900025},
};

// Special places stored in 900010-900021, in this order.
const int kFolderPlaces[] = {
    0, 2, 5, 6, 7, 8, 9, 11, 16, kPlaceTemp, kPlaceQuickTemp, kPlaceWindows};

// Every occurrence of search, found left to right at character boundaries,
// becomes replacement. An empty search text replaces nothing.
std::string ReplaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement) {
    if (search.empty()) return text;
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, search.size(), search) == 0) {
            result += replacement;
            i += search.size();
            continue;
        }
        // A lead byte moves two bytes at once, so the search cannot match from a character's
        // second byte. A lead byte that is the text's last byte moves one.
        size_t size =
            IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        result.append(text, i, size);
        i += size;
    }
    return result;
}

std::string AbsoluteProgramPath(const char* argv0) {
    std::string path = argv0 ? argv0 : "";
    // An absolute path is kept. Otherwise the current folder is joined in front of it, and a null
    // argv0 yields just the current folder and a slash.
    if (!path.empty() && path[0] == '/') return path;
    std::string folder = platform::CurrentFolder();
    MbsCutSuffix(folder, "/");
    return folder + "/" + path;
}

}  // namespace

void BuildEnvironment(const char* argv0, KeyedTable& table) {
    std::string path = AbsoluteProgramPath(argv0);
    PathParts parts = SplitPath(path.c_str());
    std::string folder = path;
    MbsCutLast(folder, "/");

    // The marker rows 900001, 900009 and 900027 are fixed header texts. A non-empty 900001 is also
    // what SharedEnvironment takes as "already built".
    table.SetEnum(900001, "■■■環境変数1 __argv[0]より■■■");
    table.SetEnum(900006, parts.folder);
    table.SetEnum(900004, parts.name);
    table.SetEnum(900005, parts.nameExt);
    table.SetEnum(900007, parts.withoutExt);
    table.SetEnum(900002, path);
    // The writable folder decided here also places the settings file (900003): writable folder,
    // program name, ".ini".
    ProgramFolders folders = FindProgramFolders(parts.folder);
    table.SetEnum(900003, folders.writable + parts.name + ".ini");
    table.SetEnum(900008, folder);

    table.SetEnum(900009, "■■■環境変数2 各種フォルダ■■■");
    // The twelve places fill 900010 to 900021, so the Windows folder lands in 900021, which the
    // next lines read.
    int entry = 900010;
    for (int place : kFolderPlaces) table.SetEnum(entry++, SpecialPlace(place));
    std::string windows = table.GetEnum(900021);
    // Built from the Windows folder's first three characters: "C:\Windows" gives "C:\Program
    // Files" and the drive "C:". An empty Windows folder leaves both entries empty.
    table.SetEnum(900025, windows.empty() ? windows : windows.substr(0, 3) + "Program Files");
    table.SetEnum(900026, windows.substr(0, 2));
    table.SetEnum(900022, SpecialPlace(kPlaceSystem));
    table.SetEnum(900023, SpecialPlace(kPlaceComputerName));
    table.SetEnum(900024, SpecialPlace(kPlaceUserName));
    table.SetEnum(900027, "■■■環境変数定義終了■■■");
    table.SetEnum(900028, platform::HomeFolder());
    table.SetEnum(kDataFolderEntry, folders.data);
    table.SetEnum(kWritableFolderEntry, folders.writable);
}

const KeyedTable& SharedEnvironment() {
    // The table is built only once. It is rebuilt only after it has been cleared.
    if (*glb_Environment.GetEnum(900001) == '\0') {
        BuildEnvironment(platform::ProgramPath().c_str(), glb_Environment);
    }
    return glb_Environment;
}

std::string ExpandMacros(const std::string& text, const KeyedTable& env) {
    std::string result = text;
    for (const Macro& macro : kExpansions) {
        // Each macro is replaced in the previous step's result, in table order. An entry with an
        // empty value deletes its macro text.
        result = ReplaceAll(result, macro.name, env.GetEnum(macro.entry));
    }
    return result;
}

std::string CollapseMacros(const std::string& text, const KeyedTable& env) {
    std::string result = text;
    for (const Macro& macro : kCollapses) {
        // Here the entry's value is the search text, so an entry with an empty value collapses
        // nothing.
        result = ReplaceAll(result, env.GetEnum(macro.entry), macro.name);
    }
    return result;
}

void ResetEnvironmentForTests() {
    glb_Environment.Clear();
}
