// What a PCP or NAT-PMP gateway's result code means, for the user: the
// code's standard name and one line in Japanese (through Tr) on what to do.
#pragma once

#include <string>

namespace pcp {

// The standard name ("NOT_AUTHORIZED"), or "" for a code the program does not know.
const char* PcpResultName(int code);
const char* NatPmpResultName(int code);

// " PCPエラー2 NOT_AUTHORIZED: <advice>", or " NAT-PMPエラー..." for a
// NAT-PMP code; an unknown code gets its number and a general line.
std::string PcpResultExplanation(int code);
std::string NatPmpResultExplanation(int code);

}  // namespace pcp
