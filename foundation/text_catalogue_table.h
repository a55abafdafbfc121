// The English texts, made by the build from resources/i18n/en.po: each
// Japanese text (CP932) with its translation, sorted by the key's bytes.
#pragma once

#include <cstddef>

struct CatalogueEntry {
    const char* japanese;
    const char* english;
};

extern const CatalogueEntry kEnglishCatalogue[];
extern const std::size_t kEnglishCatalogueSize;
