/*
 * Parses a restricted PO format line by line into entries of id, translation and line number.
 * ParsePo hands each line to ReadLine, which drives the Reader's state: a msgid opens an entry, a
 * msgstr switches to its translation, and bare quoted lines extend the current field. Finish
 * stores the entry when the next msgid or the end comes. The first fault stops reading, sets
 * result.error to "line N: ..." and keeps the entries already stored.
 */
#include "i18n/po_file.h"

#include <cstddef>

namespace {

enum class Field { kNone, kId, kText };

struct Reader {
    PoFile result;
    PoEntry current;
    Field field = Field::kNone;
    bool hasText = false;
    // Counts from 1. The entry takes the line of its msgid.
    int line = 0;

    bool Fail(const std::string& why) {
        result.error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
};

// Resolves the escapes of one quoted string; false when it is not one.
bool Unquote(const std::string& s, std::size_t from, std::string* out) {
    std::size_t i = s.find_first_not_of(" \t", from);
    if (i == std::string::npos || s[i] != '"') return false;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return s.find_first_not_of(" \t\r", i + 1) == std::string::npos;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case '"':
                out->push_back('"');
                break;
            case '\\':
                out->push_back('\\');
                break;
            default:
                return false;
        }
    }
    return false;
}

bool StartsWith(const std::string& s, const char* word) {
    return s.compare(0, std::char_traits<char>::length(word), word) == 0;
}

bool Finish(Reader& r) {
    if (r.field == Field::kNone) return true;
    if (!r.hasText) return r.Fail("msgid without msgstr");
    // An entry with an empty id, such as the header, is dropped and does not count toward
    // kMaxPoEntries. The limit is checked before the push, so at most kMaxPoEntries entries are
    // kept.
    if (!r.current.id.empty()) {
        if (r.result.entries.size() >= kMaxPoEntries) return r.Fail("too many entries");
        r.result.entries.push_back(r.current);
    }
    r.current = PoEntry();
    r.field = Field::kNone;
    r.hasText = false;
    return true;
}

bool ReadLine(Reader& r, const std::string& s) {
    // Only a '#' in the first column is a comment; an indented one falls through to "unknown
    // line".
    if (s.find_first_not_of(" \t\r") == std::string::npos || s[0] == '#') return true;
    if (StartsWith(s, "msgid ")) {
        if (!Finish(r)) return false;
        r.field = Field::kId;
        r.current.line = r.line;
        return Unquote(s, 6, &r.current.id) || r.Fail("msgid is not a quoted string");
    }
    if (StartsWith(s, "msgstr ")) {
        if (r.field != Field::kId) return r.Fail("msgstr without msgid");
        r.field = Field::kText;
        r.hasText = true;
        return Unquote(s, 7, &r.current.text) || r.Fail("msgstr is not a quoted string");
    }
    if (s[0] == '"' && r.field != Field::kNone) {
        // A quoted line after a msgstr extends the translation, and after a msgid it extends the
        // id.
        std::string& target = r.field == Field::kId ? r.current.id : r.current.text;
        return Unquote(s, 0, &target) || r.Fail("not a quoted string");
    }
    return r.Fail("unknown line");
}

}  // namespace

PoFile ParsePo(const std::string& text) {
    Reader r;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++r.line;
        // With CRLF line ends the '\r' stays on the line, and Unquote accepts it after the closing
        // quote.
        if (!ReadLine(r, text.substr(start, end - start))) return r.result;
        start = end + 1;
    }
    // The result is ignored, but a failure here still sets the error, for example a final msgid
    // without msgstr.
    Finish(r);
    return r.result;
}
