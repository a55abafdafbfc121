// The port lists are read by the shared grammar in foundation/; this header
// stays for porttest/, which still includes it by this name.
#pragma once

#include "foundation/port_list.h"
