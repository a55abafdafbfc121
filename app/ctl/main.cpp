// sluicectl: the router's port mappings from a terminal or a script.
#include <iostream>
#include <string>
#include <vector>

#include "app/ctl/ctl_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunSluicectl(args, std::cout, std::cerr);
}
