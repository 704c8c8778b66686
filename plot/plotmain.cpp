// expdat-plot: `expdat plot`'s drawing, in a program of its own so that
// expdat links no graphics library. It takes the arguments of `expdat plot`.

#include "commandline.h"
#include "plotcommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    lxe::cli::RunFacts facts;
    return lxe::cli::runCommand(*lxe::cli::findCommand("plot"), words, &lxe::cli::drawPlot,
                                std::cin, std::cout, std::cerr, facts);
}
