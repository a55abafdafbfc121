// The checks between the sources' user texts and the translators' catalogue,
// and the table the program is built with.
#pragma once

#include <string>
#include <vector>

#include "i18n/po_file.h"

struct SourceText {
    std::string text;   // UTF-8
    std::string where;  // "file:line"
};

// The printf conversions of text in order ("%s", "%d", "%5.2f"...), "%%" left out.
std::vector<std::string> Placeholders(const std::string& text);

// One line per fault: a source text without a translation, a translation whose
// placeholders differ from its text's, a translation with non-ASCII characters
// that its text does not have as they are (button numbers ①..⑳, 【…】 fields,
// 自動1), a duplicate entry, an entry no source uses any more.
std::vector<std::string> CheckCatalogue(const PoFile& po, const std::vector<SourceText>& texts);

// C++ source defining kEnglishCatalogue: the translated entries with their
// CP932 keys, sorted by key bytes. Untranslated entries are left out.
std::string CatalogueTableSource(const PoFile& po);
