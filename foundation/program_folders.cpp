/*
 * Finds the read-only data folder and the writable folder from the program's folder alone. A
 * folder ending in "/bin/" with share/sluice/ beside it counts as installed; data is then read
 * there and writes go to the config subfolder. Any other folder keeps its data beside the program
 * and is written to when it is writable.
 */
#include "foundation/program_folders.h"

#include "platform/files.h"
#include "platform/folders.h"

namespace {

const char kBinFolder[] = "/bin/";
const char kShareFolder[] = "/share/sluice/";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ConfigSubfolder() {
    return platform::ConfigFolder() + "/sluice/";
}

}  // namespace

ProgramFolders FindProgramFolders(const std::string& programFolder) {
    ProgramFolders folders;
    if (EndsWith(programFolder, kBinFolder)) {
        // Subtracting sizeof minus one removes the five characters of "/bin/", since sizeof also
        // counts the NUL. "/usr/local/bin/" becomes the prefix "/usr/local", giving share
        // "/usr/local/share/sluice/".
        std::string prefix =
            programFolder.substr(0, programFolder.size() - (sizeof kBinFolder - 1));
        std::string share = prefix + kShareFolder;
        if (platform::PathExists(share)) {
            folders.data = share;
            folders.writable = ConfigSubfolder();
            folders.installed = true;
            return folders;
        }
    }
    // A "/bin/" folder without share/sluice/ beside it also ends up here and is treated like a
    // build or an unpacked folder.
    folders.data = programFolder;
    folders.writable =
        platform::IsWritableFolder(programFolder) ? programFolder : ConfigSubfolder();
    return folders;
}
