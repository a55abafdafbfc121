/*
 * Keeps the kept-openings file consistent between runs. Every change goes through Access. It takes
 * the lock file beside the store, reads the store and merges any old files into it. It then
 * applies the caller's change and writes only if the text differs or old files were merged, and
 * removes the old files last. A store left with only its first line is removed rather than
 * written. Plain loads take no lock unless old files are present, since merging them means a
 * write.
 */
#include "portmap/opening_store.h"

#include <vector>

#include "foundation/data_folders.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "portmap/legacy_openings.h"

namespace portmap {

namespace {

// Another run holds the lock only to read or write the file, never while it
// waits for a router.
constexpr int kLockWaitMs = 5000;

// A path without '/' is taken as in the current folder: "x.txt" gives "./", "/a/b.txt" gives
// "/a/".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool ReadStore(const std::string& path, KeptOpenings* openings, std::string* error) {
    std::string text;
    platform::OwnFileRead read = platform::ReadOwnFile(path, kMaxKeptBytes, &text);
    // No file reads as no openings, leaving openings empty.
    if (read == platform::OwnFileRead::kMissing) return true;
    // A file that is read but refused by ParseKeptOpenings fails with the same message as one that
    // cannot be read.
    if (read == platform::OwnFileRead::kRead && ParseKeptOpenings(text, openings)) return true;
    Trace("ReadStore() unreadable", path, static_cast<int>(read));
    *error = Tr("開放の記録ファイルを読めません: ") + path;
    return false;
}

// Lines numbered as the written file holds them: the first line, the
// records, then the unreadable lines.
void NumberAsWritten(KeptOpenings* openings) {
    // Example: with 3 records, the first unreadable line becomes number 5, after the first line
    // and the records at 1 to 4.
    size_t number = 1 + openings->records.size();
    for (UnreadableLine& line : openings->unreadable) line.number = ++number;
}

bool WriteStore(const std::string& path, KeptOpenings* openings, std::string* error) {
    std::string text = FormatKeptOpenings(*openings);
    size_t lines = 1 + openings->records.size() + openings->unreadable.size();
    // The bounds are checked before writing, so the file never grows past what ParseKeptOpenings
    // will read back.
    if (lines > kMaxKeptLines || text.size() > kMaxKeptBytes) {
        *error = Tr("開放の記録ファイルが一杯です: ") + path;
        return false;
    }
    bool empty = lines == 1;
    if (empty ? platform::RemoveOwnFile(path) : platform::ReplaceOwnFile(path, text)) {
        // Numbers are set only after a successful write, so UnreadableLinesText names lines as
        // they stand on disk.
        NumberAsWritten(openings);
        return true;
    }
    *error = Tr("開放の記録ファイルを書けません: ") + path;
    return false;
}

// The old files go only once the store holding their openings is written.
void RemoveLegacy(const std::vector<std::string>& legacy) {
    for (const std::string& old : legacy) {
        if (!platform::RemoveOwnFile(old)) Trace("RemoveLegacy() failed", old);
    }
}

bool Access(const std::string& path, const std::function<void(KeptOpenings&)>& change,
            std::string* error, KeptOpenings* out) {
    // The folder is made first so that the lock file can be created in a fresh settings folder;
    // its result is not checked, and a failure shows as the lock not held.
    platform::MakeFolders(FolderOf(path));
    platform::FileLock lock(path + ".lock", kLockWaitMs);
    if (!lock.held()) {
        *error = Tr("開放の記録ファイルのロックを取れません: ") + path + ".lock";
        return false;
    }
    KeptOpenings openings;
    std::vector<std::string> legacy;
    if (!ReadStore(path, &openings, error)) return false;
    // Compared as formatted text, so a change that leaves every line the same writes nothing;
    // merged old files force a write through legacy instead.
    std::string before = FormatKeptOpenings(openings);
    if (!ReadLegacyOpenings(FolderOf(path), &openings, &legacy, error)) return false;
    if (change) change(openings);
    bool write = !legacy.empty() || FormatKeptOpenings(openings) != before;
    // A failed write returns before RemoveLegacy, so the old files stay until their openings are
    // on disk.
    if (write && !WriteStore(path, &openings, error)) return false;
    // A failed removal is only traced; the next access merges that file again, and AddRecord's
    // duplicate check keeps its records from doubling.
    RemoveLegacy(legacy);
    if (out) *out = openings;
    return true;
}

}  // namespace

std::string KeptOpeningsPath() {
    return WritableFile(kKeptOpeningsFile);
}

// A file is only ever replaced whole, so a plain read needs no lock; reading
// in an old file does.
bool LoadKeptOpenings(const std::string& path, KeptOpenings* openings, std::string* error) {
    *openings = KeptOpenings();
    if (LegacyFilesThere(FolderOf(path))) return Access(path, nullptr, error, openings);
    return ReadStore(path, openings, error);
}

bool UpdateKeptOpenings(const std::string& path, const std::function<void(KeptOpenings&)>& change,
                        std::string* error, KeptOpenings* openings) {
    return Access(path, change, error, openings);
}

std::string UnreadableLinesText(const std::string& path, const KeptOpenings& openings) {
    if (openings.unreadable.empty()) return std::string();
    std::string numbers;
    for (const UnreadableLine& line : openings.unreadable)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(line.number);
    return Tr("開放の記録ファイルの読めない行はそのまま残しています（") + numbers + Tr("行目）") +
           ": " + path;
}

}  // namespace portmap
