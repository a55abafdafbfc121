/*
 * Checks a parsed catalogue against the texts found in the sources, and turns it into the C++
 * source of the lookup table. CheckCatalogue indexes the entries by id and checks each translated
 * entry's placeholders (through Placeholders) and non-ASCII runs (through NonAsciiRuns). It then
 * marks the ids the sources use and reports missing and stale entries. CatalogueTableSource
 * converts the translated entries to CP932, sorts them, drops repeated keys and writes each one as
 * a literal through CppLiteral.
 */
#include "i18n/catalogue_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/charset.h"

namespace {

bool IsAscii(unsigned char c) {
    return c < 0x80;
}

// The runs of non-ASCII bytes of text.
std::vector<std::string> NonAsciiRuns(const std::string& text) {
    // A run ends at the next ASCII byte, and a run still open at the end is pushed after the loop.
    // For example, "a①b" gives one run holding the three UTF-8 bytes of ①.
    std::vector<std::string> runs;
    std::string run;
    for (char c : text) {
        if (!IsAscii(static_cast<unsigned char>(c))) {
            run.push_back(c);
        } else if (!run.empty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(run);
    return runs;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " ") + part;
    // The separator goes only between parts. An empty list shows as "(none)", so a side with no
    // placeholders still reads clearly in the message.
    return out.empty() ? "(none)" : out;
}

void CheckEntry(const PoEntry& entry, std::vector<std::string>* faults) {
    std::string at = "en.po:" + std::to_string(entry.line) + ": ";
    // The lists are compared in order, so "%s %d" against "%d %s" counts as differing.
    if (Placeholders(entry.id) != Placeholders(entry.text)) {
        faults->push_back(at + "placeholders differ: \"" + Join(Placeholders(entry.id)) +
                          "\" in the text, \"" + Join(Placeholders(entry.text)) +
                          "\" in the translation");
    }
    // A run only has to occur somewhere in the id as bytes, not at the same place. An id holding
    // "①②" accepts a run "①", but a run "①②" needs that pair side by side in the id.
    for (const std::string& run : NonAsciiRuns(entry.text)) {
        if (entry.id.find(run) == std::string::npos) {
            faults->push_back(at + "the translation has non-ASCII \"" + run +
                              "\" that its text does not have");
        }
    }
}

// Octal escapes for every byte outside plain printable ASCII.
std::string CppLiteral(const std::string& bytes) {
    std::string out = "\"";
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(c);
        } else {
            char escaped[8];
            // Always three digits: an octal escape takes at most three, so a digit that follows
            // cannot join it. Byte 0x82 becomes \202, which fits in escaped with its NUL.
            std::snprintf(escaped, sizeof escaped, "\\%03o", u);
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<std::string> Placeholders(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Flags, width, precision and length letters are skipped. A '%' with nothing after these
        // (a trailing "%5") ends the scan uncounted.
        std::size_t end = text.find_first_not_of("-+ #0123456789.hlzjt", i + 1);
        if (end == std::string::npos) break;
        if (text[end] == '%' && end == i + 1) {
            i = end;
            continue;
        }
        // An unknown conversion is skipped without moving i. For example, in "%5%d" the first '%'
        // ends at a second '%' that is not adjacent, so it is dropped; the scan goes on, and "%d"
        // is found from the second '%'.
        if (std::strchr("diouxXcspfFeEgGaA", text[end]) == nullptr) continue;
        found.push_back(text.substr(i, end - i + 1));
        i = end;
    }
    return found;
}

std::vector<std::string> CheckCatalogue(const PoFile& po, const std::vector<SourceText>& texts) {
    std::vector<std::string> faults;
    std::map<std::string, const PoEntry*> byId;
    for (const PoEntry& entry : po.entries) {
        // emplace keeps the first entry of a duplicated id for lookups, but the later one is still
        // checked below.
        if (!byId.emplace(entry.id, &entry).second) {
            faults.push_back("en.po:" + std::to_string(entry.line) + ": duplicate entry \"" +
                             entry.id + "\"");
        }
        if (!entry.text.empty()) CheckEntry(entry, &faults);
    }
    std::set<std::string> used;
    for (const SourceText& source : texts) {
        used.insert(source.text);
        auto it = byId.find(source.text);
        // An entry with an empty translation counts as missing for the sources that use it.
        if (it == byId.end() || it->second->text.empty()) {
            faults.push_back(source.where + ": no English entry for \"" + source.text + "\"");
        }
    }
    // Duplicates are walked separately here, so an unused duplicated id is reported as stale once
    // per copy.
    for (const PoEntry& entry : po.entries) {
        if (used.count(entry.id) == 0) {
            faults.push_back("en.po:" + std::to_string(entry.line) +
                             ": stale entry, no source uses \"" + entry.id + "\"");
        }
    }
    return faults;
}

std::string CatalogueTableSource(const PoFile& po) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const PoEntry& entry : po.entries) {
        if (entry.text.empty()) continue;
        // Keys are converted before sorting, so the order is by CP932 bytes. Sorting pairs also
        // orders by translation, so unique keeps the smallest translation of a repeated key.
        rows.emplace_back(platform::Utf8ToCp932(entry.id), platform::Utf8ToCp932(entry.text));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               rows.end());
    std::string out =
        "// Made by sluice_catalogue from resources/i18n/en.po; edit that file.\n"
        "#include \"foundation/text_catalogue_table.h\"\n\n"
        "const CatalogueEntry kEnglishCatalogue[] = {\n";
    for (const auto& row : rows) {
        out += "    {" + CppLiteral(row.first) + ",\n     " + CppLiteral(row.second) + "},\n";
    }
    // A dummy row keeps the array from having zero length, while the size written stays 0.
    if (rows.empty()) out += "    {\"\", \"\"},\n";
    out += "};\nconst std::size_t kEnglishCatalogueSize = " + std::to_string(rows.size()) + ";\n";
    return out;
}
