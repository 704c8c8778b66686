#pragma once

#include "editsession.h"
#include "expdatcli.h"
#include "result.h"
#include "utf8text.h"

#include <chrono>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line's words: options and operands of one sub-command, where
// its output goes, and the table of sub-commands.
namespace lxe::cli {

inline constexpr std::string_view kProgram = "expdat";

struct OptionRule {
    std::string_view name;  // "--index"
    std::string_view alias; // "-o", or empty
    bool takesValue = false;
    // A value option that may be given again and again, each value kept.
    bool repeats = false;
};

struct CommandLine {
    std::vector<std::string> arguments; // as given, after the command's name
    std::vector<std::string> operands;
    // How long a save waits for another save of the same file (--wait).
    std::chrono::milliseconds lockWait = editor::kDefaultLockWait;
    // How many earlier versions a save keeps in the file's history (--history).
    std::size_t historyKeep = expdat::kDefaultHistoryKeep;
    std::map<std::string, std::string, std::less<>> values;
    // The values of each option that repeats, in the order given.
    std::map<std::string, std::vector<std::string>, std::less<>> lists;
    std::set<std::string, std::less<>> flags;
    bool help = false;

    bool has(std::string_view option) const {
        return flags.contains(option) || values.contains(option) || lists.contains(option);
    }
    std::optional<std::string> value(std::string_view option) const {
        if (const auto found = values.find(option); found != values.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    std::vector<std::string> valuesOf(std::string_view option) const {
        if (const auto found = lists.find(option); found != lists.end()) {
            return found->second;
        }
        return {};
    }
};

// `prefix` and a command's usage, broken into lines of at most 80 columns
// between its words (never inside [...]), each line after the first
// indented to the command's name; ends with a line end.
std::string usageLines(std::string_view prefix, std::string_view usage);

// Where a sub-command reads and writes, and its name for the messages.
// Every line goes out through shownText: bytes that are not UTF-8 and
// control characters show as \xHH, on standard output as on standard
// error, so that no text can pass for a line of its own. Names are put into
// the lines as shownName shows them.
struct Io {
    std::string_view command;
    std::string_view usage;
    std::ostream& out; // with --quiet, a stream that drops what it is given
    std::ostream& err;
    std::istream& in; // what "-" reads
    RunFacts* facts = nullptr;

    int usageError(const std::string& message) const {
        err << kProgram << ' ' << command << ": " << shownText(message) << '\n'
            << usageLines("Usage: " + std::string(kProgram) + ' ', usage) << "Try \"" << kProgram
            << ' ' << command << " --help\".\n";
        return kExitUsage;
    }
    // One failure, naming the file and the reason; the command may go on.
    void report(const std::string& message) const {
        err << kProgram << ' ' << command << ": " << shownText(message) << '\n';
    }
    void report(const Error& error) const { report(shownMessage(error)); }
    int fail(const std::string& message) const {
        report(message);
        return kExitFailed;
    }
    int fail(const Error& error) const { return fail(shownMessage(error)); }
    // One line of a result on standard output.
    void say(const std::string& line) const { out << shownText(line) << '\n'; }
};

using Runner = int (*)(const CommandLine&, const Io&);

// One row of the table of sub-commands (commandtable.cpp); its help prose
// is looked up by name (helpProse).
struct Command {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
    std::vector<OptionRule> options;
    Runner runner;
    // Whether it writes Exp.dat files, so that its help tells how it saves.
    bool saves = false;
};

// Splits options from operands: "--name value", "--name=value", "-o value",
// flags, and "--" before operands that begin with "-". A negative number is
// an operand.
Result<CommandLine> parseCommandLine(std::span<const std::string> args,
                                     std::span<const OptionRule> rules);

// Whether the text reads as a number with "." as the decimal separator.
bool looksLikeNumber(std::string_view text);

// A whole number from `low` to `high`, read with "." as the decimal separator.
std::optional<int> wholeNumberIn(std::string_view text, int low, int high);

// The options a command takes: its own, --quiet, and for a command that saves
// those of saving (--wait, --history, --dry-run, --json, --exit-code).
std::vector<OptionRule> optionsOf(const Command& command);

// Reads the options every saving command shares into `line`; a usage message
// when one is malformed.
Result<void> takeSaveOptions(CommandLine& line);
// The save options a command line asks for.
editor::SaveOptions saveOptionsOf(const CommandLine& line);

// Runs `command` on its words (its name left out) as `expdat` does: options
// parsed, --help answered, --quiet silencing standard output; then `runner`
// with the parsed line. expdat runs each command's own runner; the plot
// program runs `plot` with its drawing.
int runCommand(const Command& command, std::span<const std::string> words, Runner runner,
               std::istream& in, std::ostream& out, std::ostream& err, RunFacts& facts);

// Every sub-command, in the order the help lists them.
const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

} // namespace lxe::cli
