#include "foundation/text_catalogue.h"

const char* Tr(const char* japanese) { return japanese; }
