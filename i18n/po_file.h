// The translators' catalogue: a .po file whose msgid is the Japanese text
// (UTF-8, as written in the sources) and whose msgstr is its translation.
#pragma once

#include <string>
#include <vector>

struct PoEntry {
    std::string id;    // the Japanese text, UTF-8, escapes resolved
    std::string text;  // the translation; empty when not yet translated
    int line = 0;      // the line of its msgid
};

struct PoFile {
    std::vector<PoEntry> entries;  // in file order, the header entry left out
    std::string error;             // empty when the whole file was read
};

// Reads the text of a .po file. Comment lines, msgctxt-free entries of one
// msgid and one msgstr, each continued by further quoted lines. An entry
// without msgstr, a line it cannot read or more than kMaxPoEntries entries
// end the reading with error naming the line.
PoFile ParsePo(const std::string& text);

constexpr std::size_t kMaxPoEntries = 20000;
