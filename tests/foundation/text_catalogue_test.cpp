/*
 * Tests how the message language is chosen, how Tr maps Japanese source text to the English
 * catalogue, how JoinTexts and FillIn build messages, and how the language is first read from the
 * environment. The language is global state, so TrTest resets it after each test.
 */
#include "foundation/text_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The five inputs in the order ChooseLanguage takes them, with nullptr for an unset value.
struct Choice {
    const char* sluiceLang;
    const char* setting;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
};

TEST(ChooseLanguage, OverridesThenLocaleInTheirOrder) {
    const Language ja = Language::kJapanese;
    const Language en = Language::kEnglish;
    // The order is SLUICE_LANG, then the setting, then LC_ALL, LC_MESSAGES and LANG. An empty
    // value counts as unset, and an override that is not "en" or "ja" falls through to the next
    // source; upper-case "JA" is not taken as Japanese.
    const Choice cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, en},  // nothing set: cron, systemd
        {nullptr, nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
        {nullptr, nullptr, nullptr, nullptr, "ja", ja},
        {nullptr, nullptr, nullptr, nullptr, "C", en},
        {nullptr, nullptr, nullptr, nullptr, "POSIX", en},
        {nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", en},
        {nullptr, nullptr, "C.UTF-8", nullptr, "ja_JP.UTF-8", en},  // LC_ALL beats LANG
        {nullptr, nullptr, "ja_JP.UTF-8", nullptr, "C", ja},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "C", ja},  // LC_MESSAGES beats LANG
        {nullptr, nullptr, "C", "ja_JP.UTF-8", nullptr, en},  // LC_ALL beats LC_MESSAGES
        {nullptr, nullptr, "", "", "ja_JP.UTF-8", ja},        // empty counts as unset
        {"en", nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", en},
        {"ja", nullptr, "C", "C", "C", ja},
        {nullptr, "en", "ja_JP.UTF-8", nullptr, nullptr, en},  // the settings file
        {nullptr, "ja", "C.UTF-8", nullptr, nullptr, ja},
        {"en", "ja", nullptr, nullptr, nullptr, en},  // SLUICE_LANG beats it
        {"ja", "en", nullptr, nullptr, nullptr, ja},
        {"fr", "", "ja_JP.UTF-8", nullptr, nullptr, ja},  // unknown override: locale
        {"JA", "english", "C", nullptr, nullptr, en},
    };
    for (const Choice& c : cases) {
        EXPECT_EQ(ChooseLanguage(c.sluiceLang, c.setting, c.lcAll, c.lcMessages, c.lang),
                  c.expected)
            << (c.sluiceLang ? c.sluiceLang : "-") << " " << (c.setting ? c.setting : "-") << " "
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

class TrTest : public ::testing::Test {
  protected:
    // Clears the language after each test so the next one starts unset.
    void TearDown() override { ResetLanguageForTests(); }
};

TEST_F(TrTest, EnglishComesFromTheCatalogueJapaneseStaysAsWritten) {
    const char* confirm = "確認";
    SetLanguage(Language::kEnglish);
    EXPECT_STREQ(Tr(confirm), "Confirm");
    EXPECT_STREQ(Tr("カタログにない文"), "カタログにない文");  // no entry: the text itself
    // A null text gives null back.
    EXPECT_EQ(Tr(nullptr), nullptr);
    SetLanguage(Language::kJapanese);
    // In Japanese, Tr returns the very same pointer it was given.
    EXPECT_EQ(Tr(confirm), confirm);
}

// The value goes in as it is: a "%" in it is no placeholder, and only the
// first "%s" of the text is filled.
// English takes a blank after a sentence and before a bracket; Japanese, whose
// report texts are kept byte for byte, takes none.
TEST_F(TrTest, JoinedTextsReadAsTheLanguageWritesThem) {
    // The blank is added only when a ends a sentence or b starts a bracket, and not when a already
    // ends in a blank or line break, b starts with one, or a is empty; "port" plus "s" stays
    // joined.
    struct Case {
        const char* a;
        const char* b;
        const char* english;
    };
    const Case cases[] = {
        {"No WAN address.", "This seems", "No WAN address. This seems"},
        {"Is it up?", "Yes", "Is it up? Yes"},
        {"The port is open", "(Port=8000/TCP)", "The port is open (Port=8000/TCP)"},
        {"Ports: ", "8000", "Ports: 8000"},
        {"Line.\r\n", "Next", "Line.\r\nNext"},
        {"Closed", " (Port=1)", "Closed (Port=1)"},
        {"", "(x)", "(x)"},
        {"port", "s", "ports"},
    };
    for (const Case& c : cases) {
        SetLanguage(Language::kEnglish);
        EXPECT_EQ(c.english, JoinTexts(c.a, c.b));
        SetLanguage(Language::kJapanese);
        EXPECT_EQ(std::string(c.a) + c.b, JoinTexts(c.a, c.b));
    }
}

TEST(FillInTest, ReplacesThePlaceholderWithTheValueAsItIs) {
    EXPECT_EQ("ポート番号が無効です：80x", FillIn("ポート番号が無効です：%s", "80x"));
    EXPECT_EQ("not valid: %s%d%n", FillIn("not valid: %s", "%s%d%n"));
    EXPECT_EQ("a: ", FillIn("a: %s", ""));
    // Only the first "%s" is replaced, and the value is inserted as-is, so a "%" in it stays
    // literal.
    EXPECT_EQ("1 and %s", FillIn("%s and %s", "1"));
    EXPECT_EQ("no placeholder", FillIn("no placeholder", "x"));
}

TEST_F(TrTest, FirstUseReadsTheEnvironmentAndTheSettingIsAppliedOnTop) {
    const char* saved = std::getenv("SLUICE_LANG");
    // The old value is copied now because setenv and unsetenv may invalidate the pointer getenv
    // returned.
    std::string old = saved ? saved : "";
    setenv("SLUICE_LANG", "en", 1);
    // After the reset, the next language query reads the environment again; here SLUICE_LANG
    // decides.
    ResetLanguageForTests();
    EXPECT_EQ(CurrentLanguage(), Language::kEnglish);
    unsetenv("SLUICE_LANG");
    setenv("LC_ALL", "C.UTF-8", 1);
    UseLanguageSetting("ja");
    EXPECT_EQ(CurrentLanguage(), Language::kJapanese);
    // An empty setting removes the override, so LC_ALL=C.UTF-8 makes the language English again.
    UseLanguageSetting("");
    EXPECT_EQ(CurrentLanguage(), Language::kEnglish);
    if (saved) setenv("SLUICE_LANG", old.c_str(), 1);
}

}  // namespace
