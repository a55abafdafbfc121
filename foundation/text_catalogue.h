// The program's user texts in the chosen language. Every text that a user
// reads is written in the code in Japanese (CP932 after compiling) and passed
// through Tr, which returns the entry for the chosen language, or the text
// itself when Japanese is chosen or no entry exists.
#pragma once

const char* Tr(const char* japanese);
