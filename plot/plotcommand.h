#pragma once

#include "commandline.h"

// The plot program's command: `expdat plot` runs the plot program, which
// parses the same command line and draws here, in its own process.
namespace lxe::cli {

// Draws the levels of every FILE into the picture -o names (PNG or SVG).
int drawPlot(const CommandLine& line, const Io& io);

} // namespace lxe::cli
