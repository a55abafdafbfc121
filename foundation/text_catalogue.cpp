/*
 * Chooses the run's language for user texts and translates Japanese texts into English from a
 * generated, sorted table. The choice is kept in an atomic. It is computed from the environment at
 * first use unless SetLanguage or UseLanguageSetting stored one first. Tr reads the choice on
 * every call and finds the English text by binary search. FillIn and JoinTexts put the translated
 * pieces together.
 */
#include "foundation/text_catalogue.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/text_catalogue_table.h"

namespace {

// A value outside the Language values, so CurrentLanguage can tell that no choice has been made
// yet.
constexpr int kUnchosen = -1;
std::atomic<int> g_language{kUnchosen};

bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

bool StartsWith(const char* value, const char* prefix) {
    return std::strncmp(value, prefix, std::strlen(prefix)) == 0;
}

// ja or en; anything else leaves the choice to the next source.
bool ReadOverride(const char* value, Language* language) {
    // Only an exact lowercase "ja" or "en" is taken; "JA" or "fr" returns false so the caller
    // consults the next source.
    if (!IsSet(value)) return false;
    if (std::strcmp(value, "ja") == 0)
        *language = Language::kJapanese;
    else if (std::strcmp(value, "en") == 0)
        *language = Language::kEnglish;
    else
        return false;
    return true;
}

Language FromEnvironment(const char* setting) {
    return ChooseLanguage(std::getenv("SLUICE_LANG"), setting, std::getenv("LC_ALL"),
                          std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// A lower-bound binary search over the entries, which are sorted by their Japanese bytes. begin
// ends at the first entry not less than the key, and that entry is a match only when it is equal;
// otherwise the result is nullptr.
const char* English(const char* japanese) {
    const CatalogueEntry* begin = kEnglishCatalogue;
    const CatalogueEntry* end = kEnglishCatalogue + kEnglishCatalogueSize;
    std::size_t count = kEnglishCatalogueSize;
    while (count > 0) {
        std::size_t half = count / 2;
        const CatalogueEntry* middle = begin + half;
        if (std::strcmp(middle->japanese, japanese) < 0) {
            begin = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return begin != end && std::strcmp(begin->japanese, japanese) == 0 ? begin->english : nullptr;
}

}  // namespace

Language ChooseLanguage(const char* sluiceLang, const char* setting, const char* lcAll,
                        const char* lcMessages, const char* lang) {
    Language chosen = Language::kEnglish;
    // The || stops early, so the settings value is consulted only when SLUICE_LANG is unset or is
    // neither ja nor en.
    if (ReadOverride(sluiceLang, &chosen) || ReadOverride(setting, &chosen)) return chosen;
    // The first set locale variable decides even when it is not Japanese: LC_ALL=C with LANG=ja_JP
    // gives English.
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    return IsSet(locale) && StartsWith(locale, "ja") ? Language::kJapanese : Language::kEnglish;
}

Language CurrentLanguage() {
    int language = g_language.load();
    if (language == kUnchosen) {
        language = static_cast<int>(FromEnvironment(nullptr));
        g_language.store(language);
    }
    return static_cast<Language>(language);
}

void SetLanguage(Language language) {
    g_language.store(static_cast<int>(language));
}

void UseLanguageSetting(const std::string& setting) {
    SetLanguage(FromEnvironment(setting.c_str()));
}

void ResetLanguageForTests() {
    g_language.store(kUnchosen);
}

std::string FillIn(const char* text, const std::string& value) {
    std::string filled = text;
    std::size_t at = filled.find("%s");
    // Only the first "%s" is replaced, and the inserted value is not searched again, so
    // FillIn("Port: %s", "80%") gives "Port: 80%".
    if (at != std::string::npos) filled.replace(at, 2, value);
    return filled;
}

std::string JoinTexts(const std::string& a, const std::string& b) {
    // In English, "Done." and "Next" give "Done. Next", and "Port" and "(TCP)" give "Port (TCP)".
    // "Port:" and " 80" stay "Port: 80" because b already starts with a blank.
    if (CurrentLanguage() == Language::kJapanese || a.empty() || b.empty()) return a + b;
    bool endsSentence = std::strchr(".!?:", a.back()) != nullptr;
    bool opensBracket = b.front() == '(';
    bool blank = std::strchr(" \t\r\n", a.back()) != nullptr ||
                 std::strchr(" \t\r\n", b.front()) != nullptr;
    return (endsSentence || opensBracket) && !blank ? a + " " + b : a + b;
}

const char* Tr(const char* japanese) {
    // A null text passes through unchanged, and a text with no catalogue entry is shown as the
    // Japanese itself.
    if (japanese == nullptr || CurrentLanguage() == Language::kJapanese) return japanese;
    const char* english = English(japanese);
    return english != nullptr ? english : japanese;
}
