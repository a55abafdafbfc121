// Finds the user texts of a C++ source: the string literals passed to Tr or
// TrKey (adjacent literals joined, as the compiler joins them).
#pragma once

#include <string>
#include <vector>

struct TrLiteral {
    std::string text;  // escapes resolved, in the source's own encoding (UTF-8)
    int line = 0;      // the line of the call
};

// Every Tr("...") and TrKey("...") of source, skipping comments, character
// literals and other strings. A call whose argument is not a literal is not a
// catalogue text and is passed over.
std::vector<TrLiteral> FindTrLiterals(const std::string& source);
