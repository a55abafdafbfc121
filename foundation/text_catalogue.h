// The program's user texts in the chosen language. Every text that a user
// reads is written in the code in Japanese (CP932 after compiling) and passed
// through Tr, which returns the entry for the chosen language, or the text
// itself when Japanese is chosen or no entry exists. A text kept in a
// constant or a table is marked with TrKey where it is written, so that the
// catalogue knows it, and passed through Tr where it is shown.
#pragma once

#include <string>

const char* Tr(const char* japanese);

// text with its placeholder "%s" replaced by value, which is taken as it is
// (a "%" in it is no placeholder); text itself when it has none. For a
// catalogued text that names a value: FillIn(Tr("...：%s"), value).
std::string FillIn(const char* text, const std::string& value);

// b after a, as the run's language writes two pieces of text one after the
// other: in English with a blank between them where a ends a sentence
// (".", "!", "?", ":") or b opens a bracket and neither side has one; in
// Japanese as they stand, since its sentences and brackets take no blanks.
std::string JoinTexts(const std::string& a, const std::string& b);

constexpr const char* TrKey(const char* japanese) {
    return japanese;
}

enum class Language { kJapanese, kEnglish };

// The language of a run: SLUICE_LANG (ja or en) first, then the settings
// file's 設定/Language (ja or en), then the locale: the first set one of
// LC_ALL, LC_MESSAGES and LANG; a locale starting with "ja" gives Japanese,
// any other (C, POSIX, none) English. A null or empty value counts as unset,
// an override other than ja or en too.
Language ChooseLanguage(const char* sluiceLang, const char* setting, const char* lcAll,
                        const char* lcMessages, const char* lang);

// The language Tr uses. Until SetLanguage or UseLanguageSetting is called it
// is chosen from the environment at the first use.
Language CurrentLanguage();
void SetLanguage(Language language);
// Chooses again from the environment and the settings file's value.
void UseLanguageSetting(const std::string& setting);
// Forgets the choice, so that the next use reads the environment again.
void ResetLanguageForTests();
