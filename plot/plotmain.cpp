// expdat-plot: `expdat plot`'s drawing, in a program of its own so that
// expdat links no graphics library. It takes the arguments of `expdat plot`.

#include "commandline.h"
#include "commands.h"
#include "expdatcli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args{"plot"};
    args.insert(args.end(), argv + 1, argv + argc);
    lxe::cli::usePlotRunner(&lxe::cli::drawPlot);
    return lxe::cli::run(args, std::cin, std::cout, std::cerr);
}
