// One in-process run of sluicectl with its exit code and both streams.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/ctl/ctl_main.h"

struct CtlRun {
    int code;
    std::string out;
    std::string err;
};

inline CtlRun RunCtl(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = RunSluicectl(args, out, err);
    return CtlRun{code, out.str(), err.str()};
}
