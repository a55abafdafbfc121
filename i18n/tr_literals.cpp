/*
 * Finds the strings passed to Tr and TrKey by scanning C++ text one character at a time with a
 * Scanner that counts lines as it goes. FindTrLiterals skips comments and all quoted literals, so
 * a Tr inside a string or comment is never taken, and hands each identifier to ReadWord. When the
 * identifier starts a Tr or TrKey call, ReadArgument joins the adjacent string literals, resolving
 * escapes through ReadQuoted and ReadEscape. The call is recorded only when the argument is one or
 * more literals followed straight by ')'.
 */
#include "i18n/tr_literals.h"

#include <cctype>
#include <cstddef>

namespace {

// line is the line of position i, kept by Advance counting each newline it passes. Peek returns
// '\0' past the end so lookahead needs no bounds check, but Advance must only be called before the
// end.
struct Scanner {
    const std::string& s;
    std::size_t i = 0;
    int line = 1;

    bool AtEnd() const { return i >= s.size(); }
    char Peek(std::size_t ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : '\0'; }
    void Advance() {
        if (s[i] == '\n') ++line;
        ++i;
    }
};

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Skips one comment at the scanner; false when there is none.
bool SkipComment(Scanner& sc) {
    if (sc.Peek() != '/') return false;
    if (sc.Peek(1) == '/') {
        while (!sc.AtEnd() && sc.Peek() != '\n') sc.Advance();
        return true;
    }
    if (sc.Peek(1) != '*') return false;
    sc.Advance();
    sc.Advance();
    while (!sc.AtEnd() && !(sc.Peek() == '*' && sc.Peek(1) == '/')) sc.Advance();
    // An unterminated block comment runs to the end of the text.
    if (!sc.AtEnd()) {
        sc.Advance();
        sc.Advance();
    }
    return true;
}

void SkipBlanks(Scanner& sc) {
    while (!sc.AtEnd()) {
        if (std::isspace(static_cast<unsigned char>(sc.Peek()))) {
            sc.Advance();
        } else if (!SkipComment(sc)) {
            return;
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Resolves one escape after the backslash.
void ReadEscape(Scanner& sc, std::string* out) {
    char c = sc.Peek();
    sc.Advance();
    switch (c) {
        case 'n':
            out->push_back('\n');
            return;
        case 'r':
            out->push_back('\r');
            return;
        case 't':
            out->push_back('\t');
            return;
        case 'x': {
            int value = 0;
            // At most two hex digits are taken, so "\x4a1" gives the byte 0x4a followed by the
            // character '1'.
            for (int n = 0; n < 2 && HexValue(sc.Peek()) >= 0; ++n, sc.Advance()) {
                value = value * 16 + HexValue(sc.Peek());
            }
            out->push_back(static_cast<char>(value));
            return;
        }
        default:
            break;
    }
    // Up to three octal digits in all, the first being c: "\101" is 1*64 + 0*8 + 1 = 65, the byte
    // 'A'.
    if (c >= '0' && c <= '7') {
        int value = c - '0';
        for (int n = 0; n < 2 && sc.Peek() >= '0' && sc.Peek() <= '7'; ++n, sc.Advance()) {
            value = value * 8 + (sc.Peek() - '0');
        }
        out->push_back(static_cast<char>(value));
        return;
    }
    // Any other escaped character, such as a quote or a backslash, stands for itself.
    out->push_back(c);
}

// Reads a quoted literal from its opening quote; appends its text to out.
void ReadQuoted(Scanner& sc, char quote, std::string* out) {
    sc.Advance();
    // A newline also ends the literal, so an unterminated quote cannot swallow the rest of the
    // file.
    while (!sc.AtEnd() && sc.Peek() != quote && sc.Peek() != '\n') {
        if (sc.Peek() == '\\') {
            sc.Advance();
            if (sc.AtEnd()) return;
            ReadEscape(sc, out);
        } else {
            out->push_back(sc.Peek());
            sc.Advance();
        }
    }
    if (!sc.AtEnd() && sc.Peek() == quote) sc.Advance();
}

// After "Tr(": the joined literals, or false when the argument is not one.
bool ReadArgument(Scanner& sc, std::string* text) {
    bool any = false;
    for (SkipBlanks(sc); sc.Peek() == '"'; SkipBlanks(sc)) {
        ReadQuoted(sc, '"', text);
        any = true;
    }
    // Anything else after the literals, such as a + or a macro name, means the call is dropped.
    return any && sc.Peek() == ')';
}

bool StartsCall(const Scanner& sc, const char* name, std::size_t length) {
    if (sc.s.compare(sc.i, length, name) != 0) return false;
    // A preceding identifier character rejects names like MyTr(. Only spaces and tabs may sit
    // between the name and '(', so a name followed by a newline is not a call.
    if (sc.i > 0 && IsIdentChar(sc.s[sc.i - 1])) return false;
    std::size_t j = sc.i + length;
    while (j < sc.s.size() && (sc.s[j] == ' ' || sc.s[j] == '\t')) ++j;
    return j < sc.s.size() && sc.s[j] == '(';
}

// At an identifier: a Tr or TrKey call adds its literal; other words are skipped.
void ReadWord(Scanner& sc, std::vector<TrLiteral>* found) {
    // "TrKey(" fails the Tr test on its own, since 'K' rather than '(' follows "Tr".
    std::size_t length = StartsCall(sc, "TrKey", 5) ? 5 : StartsCall(sc, "Tr", 2) ? 2 : 0;
    if (length == 0) {
        while (!sc.AtEnd() && IsIdentChar(sc.Peek())) sc.Advance();
        return;
    }
    TrLiteral literal;
    literal.line = sc.line;
    while (sc.Peek() != '(') sc.Advance();
    sc.Advance();
    // A rejected argument leaves the scanner where ReadArgument stopped, and scanning carries on
    // from there.
    if (ReadArgument(sc, &literal.text)) found->push_back(literal);
}

}  // namespace

std::vector<TrLiteral> FindTrLiterals(const std::string& source) {
    std::vector<TrLiteral> found;
    Scanner sc{source};
    while (!sc.AtEnd()) {
        char c = sc.Peek();
        if (SkipComment(sc)) continue;
        // Character literals are skipped too, so '"' does not open a string.
        if (c == '"' || c == '\'') {
            std::string ignored;
            ReadQuoted(sc, c, &ignored);
        } else if (IsIdentChar(c)) {
            ReadWord(sc, &found);
        } else {
            sc.Advance();
        }
    }
    return found;
}
