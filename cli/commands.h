#pragma once

#include "commandline.h"
#include "expdatlayout.h"
#include "levelrows.h"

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
int runApply(const CommandLine& line, const Io& io);
int runCurve(const CommandLine& line, const Io& io);
// Runs the plot program, which draws with Qt, so that expdat itself never
// loads a graphics library (where the build has no plot program, says so).
int runPlot(const CommandLine& line, const Io& io);
// Why this build cannot draw, which plot's help says first; "" where it can.
std::string_view plotUnavailable();
int runHistory(const CommandLine& line, const Io& io);
int runRestore(const CommandLine& line, const Io& io);

// What an operand reads, read once: "FILE@N" names version N of FILE's
// history, "FILE@-K" its K-th newest, each read from the history folder that
// one resolution of FILE holds, or an error that says no such version is kept
// and which are; any other operand (also an existing file whose name holds an
// "@") is read as a file, "-" as standard input when `dashIsInput`. `path`
// is how messages name it.
struct OperandBytes {
    expdat::Bytes bytes;
    std::string path;
};
Result<OperandBytes> readOperand(const std::string& operand, const Io& io, bool dashIsInput);

// What `expdat COMMAND --help` says after the usage line; "" for an unknown name.
std::string_view helpProse(std::string_view command);

// Whether two paths name one existing file, through links and "..", so that
// an output never replaces the Exp.dat it was made from.
bool sameFile(const std::string& a, const std::string& b);

} // namespace lxe::cli
