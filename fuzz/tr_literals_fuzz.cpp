// C++ source as the catalogue check reads it: any text, however its comments,
// quotes and calls are cut, is scanned to its end, and every text found lies
// on a line of the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "i18n/tr_literals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
    for (const TrLiteral& literal : FindTrLiterals(source)) {
        if (literal.line < 1 || literal.line > lines) std::abort();
        if (literal.text.size() > source.size()) std::abort();
    }
    return 0;
}
