#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The `expdat` command line: reads and edits Exp.dat files by the window's
// rules, for scripts and for many servers at once.
namespace lxe::cli {

inline constexpr int kExitOk = 0;
// A file could not be read, loaded or saved, an edit does not fit the file,
// check found an invalid file, or diff found a difference.
inline constexpr int kExitFailed = 1;
// Unknown command or option, missing or malformed argument; for diff also a
// file that cannot be loaded.
inline constexpr int kExitUsage = 2;
// Only with --exit-code, for a command that saves: it ran without a failure
// and changed at least one file (or, with --dry-run, would change one). 0
// then means that every file already held what it would write.
inline constexpr int kExitChanged = 3;
// A file was saved, but something after it failed: reading it back, or
// writing the report. Running the command again would apply the edit twice.
inline constexpr int kExitSavedUnsure = 4;

// What one run did beyond its exit status.
struct RunFacts {
    bool wroteFile = false; // at least one file was saved (replaced)
    // Whether exit status 1 tells a result (check: a file is invalid; diff:
    // the files differ): output that could not be written is then trouble, 2.
    bool statusIsResult = false;
};

// Runs one command line, the program name left out: `args` is for example
// {"scale", "--index", "2", "Exp.dat"}. Results go to `out`, errors (naming
// the file and the reason) to `err`; returns the exit status.
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);
// The same, with `in` as what "-" reads (standard input); the form above reads
// an empty input.
int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);
// The same, telling `facts` what the run did.
int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        RunFacts& facts);

// The program's version, the same as the window's.
std::string_view version();

std::string programHelp();
// The help of one sub-command; nullopt for an unknown name.
std::optional<std::string> commandHelp(std::string_view command);

} // namespace lxe::cli
