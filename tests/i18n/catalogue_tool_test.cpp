/*
 * Tests the catalogue tools: collecting Tr and TrKey literals from C++ source, parsing .po files
 * with line-numbered errors, listing printf placeholders, checking a catalogue against the source
 * texts, and writing the English table as C++ source. Each parser takes plain text, so the tests
 * feed strings directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/catalogue_check.h"
#include "i18n/po_file.h"
#include "i18n/tr_literals.h"

namespace {

std::vector<std::string> Texts(const std::string& source) {
    std::vector<std::string> texts;
    for (const TrLiteral& literal : FindTrLiterals(source)) texts.push_back(literal.text);
    return texts;
}

TEST(FindTrLiterals, JoinsAdjacentLiteralsAndResolvesEscapes) {
    const std::string source =
        "// Tr(\"in a comment\")\n"
        "/* Tr(\"in a block\") */\n"
        "const char* a = TrKey(\"確認\");\n"
        "f(Tr(\"一行目\\r\\n\"\n"
        "     // between the parts\n"
        "     \"二行目 %s\"), '\"', \"Tr(\\\"in a string\\\")\");\n"
        "g(Tr(kConstant), MyTr(\"not ours\"), Tr (\"\\\"q\\\" \\\\ \\t\"));\n"
        "h(Tr(\"a\" MACRO \"b\"));\n";
    // Only literal arguments of Tr( or TrKey( count, with a blank before the parenthesis allowed.
    // Calls inside comments or strings, after a quote in a char literal, in MyTr, or with a
    // constant argument are skipped. Adjacent literals are joined across a comment, but a macro
    // between literals drops the whole call. Escapes are resolved.
    EXPECT_EQ(Texts(source),
              (std::vector<std::string>{"確認", "一行目\r\n二行目 %s", "\"q\" \\ \t"}));
    std::vector<TrLiteral> found = FindTrLiterals(source);
    ASSERT_EQ(found.size(), 3u);
    // Line numbers start at 1 and give the line where the call begins, not where its text
    // continues.
    EXPECT_EQ(found[1].line, 4);
}

TEST(FindTrLiterals, CutInputEndsCleanly) {
    // Input that stops mid-call, mid-string, mid-escape or mid-comment yields no literal.
    for (const char* cut : {"Tr(", "Tr(\"abc", "Tr(\"abc\\", "/* Tr(\"x\")", "Tr(\"a\" \"b"}) {
        EXPECT_TRUE(Texts(cut).empty()) << cut;
    }
}

TEST(ParsePo, ReadsContinuedEntriesAndNamesTheBadLine) {
    // The header entry with an empty msgid is not kept, so three entries remain. Continuation
    // lines extend the msgid or msgstr before them, and an untranslated entry is kept with empty
    // text.
    PoFile po = ParsePo(
        "# comment\nmsgid \"\"\nmsgstr \"\"\n\"Language: en\\n\"\n\n"
        "msgid \"確認\"\nmsgstr \"Confirm\"\n\n"
        "msgid \"一行目\\r\\n\"\n\"二行目\"\nmsgstr \"\"\n\"Line 1\\r\\n\"\n\"Line 2\"\n"
        "msgid \"未訳\"\nmsgstr \"\"\n");
    EXPECT_EQ(po.error, "");
    ASSERT_EQ(po.entries.size(), 3u);
    EXPECT_EQ(po.entries[0].text, "Confirm");
    EXPECT_EQ(po.entries[1].id, "一行目\r\n二行目");
    EXPECT_EQ(po.entries[1].text, "Line 1\r\nLine 2");
    // An entry's line is the line of its msgid.
    EXPECT_EQ(po.entries[1].line, 9);
    EXPECT_EQ(po.entries[2].text, "");

    // An unclosed msgstr quote is reported at the line it starts on. An unknown escape such as \q
    // also makes a string unquoted, and msgctxt is not understood.
    EXPECT_EQ(ParsePo("msgid \"a\"\nmsgstr \"b\nmsgid \"c\"\n").error,
              "line 2: msgstr is not a quoted string");
    EXPECT_EQ(ParsePo("msgid \"a\"\n").error, "line 1: msgid without msgstr");
    EXPECT_EQ(ParsePo("msgstr \"a\"\n").error, "line 1: msgstr without msgid");
    EXPECT_EQ(ParsePo("msgid \"a\\q\"\nmsgstr \"b\"\n").error,
              "line 1: msgid is not a quoted string");
    EXPECT_EQ(ParsePo("msgctxt \"a\"\n").error, "line 1: unknown line");
}

TEST(Placeholders, PrintfConversionsInOrder) {
    // "%%" is no placeholder and a lone trailing "%" is ignored. Flags, width and precision stay
    // part of each placeholder.
    EXPECT_EQ(Placeholders("%s は %5d 個、100%% %-3.1f%"),
              (std::vector<std::string>{"%s", "%5d", "%-3.1f"}));
    EXPECT_TRUE(Placeholders("100%").empty());
}

// Counts the faults that contain word.
int Faults(const std::vector<std::string>& faults, const std::string& word) {
    int n = 0;
    for (const std::string& fault : faults) n += fault.find(word) != std::string::npos;
    return n;
}

TEST(CheckCatalogue, NamesMissingMismatchedNonAsciiDuplicateAndStaleEntries) {
    // Non-ASCII text copied from the msgid, such as ① or the bracketed field, is not flagged; only
    // "Café" is.
    PoFile po = ParsePo(
        "msgid \"①ポート %s/%d\"\nmsgstr \"①Port %s/%d\"\n"   // sound
        "msgid \"【型　番】%s\"\nmsgstr \"【型　番】 %s\"\n"  // field carried over: sound
        "msgid \"順序 %s %d\"\nmsgstr \"Order %d %s\"\n"      // swapped
        "msgid \"欠落 %s\"\nmsgstr \"Missing\"\n"             // placeholder dropped
        "msgid \"全角\"\nmsgstr \"Caf\xc3\xa9\"\n"            // not ASCII (UTF-8 é)
        "msgid \"未訳\"\nmsgstr \"\"\n"                       // untranslated
        "msgid \"古い\"\nmsgstr \"Old\"\n"                    // no source uses it
        "msgid \"順序 %s %d\"\nmsgstr \"Again %s %d\"\n");    // duplicate
    ASSERT_EQ(po.error, "");
    std::vector<SourceText> texts = {
        {"①ポート %s/%d", "a.cpp:1"}, {"【型　番】%s", "a.cpp:2"}, {"順序 %s %d", "a.cpp:3"},
        {"欠落 %s", "a.cpp:4"},       {"全角", "a.cpp:5"},         {"未訳", "a.cpp:6"},
        {"新しい", "b.cpp:9"},
    };
    // Seven faults: two placeholder mismatches (swapped and dropped), one non-ASCII text, the
    // untranslated entry, the source text with no entry, the stale entry and the duplicate.
    std::vector<std::string> faults = CheckCatalogue(po, texts);
    EXPECT_EQ(Faults(faults, "placeholders differ"), 2);
    EXPECT_EQ(Faults(faults, "non-ASCII"), 1);
    EXPECT_EQ(Faults(faults, "a.cpp:6: no English entry"), 1);
    EXPECT_EQ(Faults(faults, "b.cpp:9: no English entry for \"新しい\""), 1);
    EXPECT_EQ(Faults(faults, "stale entry, no source uses \"古い\""), 1);
    EXPECT_EQ(Faults(faults, "duplicate"), 1);
    EXPECT_EQ(faults.size(), 7u) << ::testing::PrintToString(faults);
}

TEST(CatalogueTableSource, SortedCp932KeysAsEscapes) {
    PoFile po = ParsePo(
        "msgid \"\xe3\x81\x84\"\nmsgstr \"i \\\"quoted\\\" ??\"\n"  // い, in UTF-8 as in a .po
        "msgid \"\xe3\x81\x82\"\nmsgstr \"a\\\\b\"\n"               // あ
        "msgid \"\xe3\x81\x86\"\nmsgstr \"\"\n");
    // Keys are written as CP932 octal escapes in sorted order, and entries with an empty msgstr
    // are left out, so the size is 2.
    std::string table = CatalogueTableSource(po);
    std::size_t a = table.find("{\"\\202\\240\"");  // あ in CP932
    std::size_t i = table.find("{\"\\202\\242\"");  // い
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(i, std::string::npos);
    EXPECT_LT(a, i);
    // In the English text, a backslash becomes \134, a double quote \042 and a question mark \077.
    EXPECT_NE(table.find("\"a\\134b\""), std::string::npos);
    EXPECT_NE(table.find("\"i \\042quoted\\042 \\077\\077\""), std::string::npos);
    EXPECT_NE(table.find("kEnglishCatalogueSize = 2;"), std::string::npos);
}

}  // namespace
