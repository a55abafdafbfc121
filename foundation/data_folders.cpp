/*
 * Answers folder questions from the shared environment table. It compares and joins the program
 * folder entry with the data and writable folder entries.
 */
#include "foundation/data_folders.h"

#include "foundation/environment.h"
#include "platform/files.h"

namespace {

// The entry BuildEnvironment fills with the program's own folder.
constexpr int kProgramFolderEntry = 900006;

}  // namespace

bool RunsInstalled() {
    const KeyedTable& env = SharedEnvironment();
    // A plain string comparison: any difference between the data folder and the program folder
    // counts as installed.
    return std::string(env.GetEnum(kDataFolderEntry)) != env.GetEnum(kProgramFolderEntry);
}

std::string DataFile(const std::string& name) {
    const KeyedTable& env = SharedEnvironment();
    // A file beside the program wins even when the data folder also has one.
    std::string beside = env.GetEnum(kProgramFolderEntry) + name;
    if (platform::PathExists(beside)) return beside;
    std::string shared = env.GetEnum(kDataFolderEntry) + name;
    return platform::PathExists(shared) ? shared : beside;
}

std::string WritableFile(const std::string& name) {
    return SharedEnvironment().GetEnum(kWritableFolderEntry) + name;
}
