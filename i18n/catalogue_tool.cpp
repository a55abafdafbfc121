// sluice_catalogue: the build's and the tests' tool for the text catalogue.
//   sluice_catalogue table CATALOGUE.po OUT.cpp       the program's lookup table
//   sluice_catalogue check CATALOGUE.po DIR...        every Tr text of the .cpp
//                                                     and .h files under DIR has
//                                                     a sound entry, none stale
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/catalogue_check.h"
#include "i18n/po_file.h"
#include "i18n/tr_literals.h"

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& path, std::string* text) {
    // Binary mode hands CR and non-ASCII bytes to the parsers unchanged. The function fails only
    // when opening fails.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

bool ReadCatalogue(const char* path, PoFile* po) {
    std::string text;
    if (!ReadFile(path, &text)) {
        std::fprintf(stderr, "sluice_catalogue: cannot read %s\n", path);
        return false;
    }
    *po = ParsePo(text);
    // A parse error already begins with "line N: ", so the message names the file and the line.
    if (po->error.empty()) return true;
    std::fprintf(stderr, "sluice_catalogue: %s: %s\n", path, po->error.c_str());
    return false;
}

bool IsSource(const fs::path& path) {
    // The comparison is exact, so ".hpp" or ".CPP" files are not scanned.
    return path.extension() == ".cpp" || path.extension() == ".h";
}

// The Tr texts of every source file under dir.
bool CollectTexts(const fs::path& dir, std::vector<SourceText>* texts) {
    std::error_code error;
    // The error_code overloads make an unreadable directory end the walk with a message instead of
    // an exception. The walk stops at the first error, keeping the texts already collected.
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        std::string source;
        // A file that cannot be opened is skipped without a message.
        if (!ReadFile(it->path(), &source)) continue;
        for (const TrLiteral& literal : FindTrLiterals(source)) {
            texts->push_back(
                {literal.text, it->path().string() + ":" + std::to_string(literal.line)});
        }
    }
    if (error)
        std::fprintf(stderr, "sluice_catalogue: %s: %s\n", dir.c_str(), error.message().c_str());
    return !error;
}

int WriteTable(const char* poPath, const char* outPath) {
    PoFile po;
    if (!ReadCatalogue(poPath, &po)) return 1;
    std::string table = CatalogueTableSource(po);
    std::string old;
    // An output that already matches is not rewritten, so its modification time is left unchanged.
    if (ReadFile(outPath, &old) && old == table) return 0;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << table;
    out.close();
    // The stream is checked after close, so a failed open or a failed write both return 1.
    if (out) return 0;
    std::fprintf(stderr, "sluice_catalogue: cannot write %s\n", outPath);
    return 1;
}

int Check(const char* poPath, int dirCount, char** dirs) {
    PoFile po;
    if (!ReadCatalogue(poPath, &po)) return 1;
    std::vector<SourceText> texts;
    for (int i = 0; i < dirCount; ++i) {
        // Any directory failure stops before checking, so no fault list is printed for partial
        // sources.
        if (!CollectTexts(dirs[i], &texts)) return 1;
    }
    std::vector<std::string> faults = CheckCatalogue(po, texts);
    for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    // Faults go to stderr and the counts to stdout; the exit code is 0 only with no faults.
    std::printf("%zu texts in the sources, %zu entries, %zu faults\n", texts.size(),
                po.entries.size(), faults.size());
    return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "table" && argc == 4) return WriteTable(argv[2], argv[3]);
    // "check" needs at least one directory. Wrong usage exits with 2, which is kept apart from the
    // 1 of a failed run.
    if (command == "check" && argc >= 4) return Check(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr,
                 "usage: sluice_catalogue table CATALOGUE.po OUT.cpp\n"
                 "       sluice_catalogue check CATALOGUE.po DIR...\n");
    return 2;
}
