#pragma once

#include "commandline.h"
#include "levelrows.h"
#include "expdatlayout.h"

#include <string>

// The sub-commands, each run on its parsed command line.
namespace lxe::cli {

int runShow(const CommandLine& line, const Io& io);
int runCheck(const CommandLine& line, const Io& io);
int runExport(const CommandLine& line, const Io& io);
int runDiff(const CommandLine& line, const Io& io);
int runScale(const CommandLine& line, const Io& io);
int runSet(const CommandLine& line, const Io& io);
int runLevelMax(const CommandLine& line, const Io& io);
int runImport(const CommandLine& line, const Io& io);
int runPlot(const CommandLine& line, const Io& io);

// Whether two paths name one existing file, through links and "..", so that
// an output never replaces the Exp.dat it was made from.
bool sameFile(const std::string& a, const std::string& b);

} // namespace lxe::cli
