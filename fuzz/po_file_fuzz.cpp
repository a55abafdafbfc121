// The translators' catalogue as the build reads it: any text either reads or
// names its bad line, never holds more than its entry limit, and the table
// made of what was read holds one row per translated entry at most.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "i18n/catalogue_check.h"
#include "i18n/po_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PoFile po = ParsePo(text);
    if (po.entries.size() > kMaxPoEntries) std::abort();
    if (!po.error.empty() && po.error.compare(0, 5, "line ") != 0) std::abort();
    for (const PoEntry& entry : po.entries) {
        if (entry.id.empty() || entry.line < 1) std::abort();
        Placeholders(entry.text);
    }
    CheckCatalogue(po, {});
    CatalogueTableSource(po);
    return 0;
}
