/*
 * Runs one expdat command line and returns its exit status. The three run overloads all end in the
 * five-argument form. That form answers --help and --version, finds the command word and hands the
 * rest of the words to runCommand. runCommand parses them against the command's options, answers
 * the command's --help, takes the save options and calls the runner. With --quiet, the runner gets
 * an output stream that discards everything. RunFacts is passed by reference down to the runner's
 * Io, so the caller can learn what the run did.
 */
#include "expdatcli.h"

#include "commandline.h"
#include "expdatversion.h"
#include "messagetext.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace lxe::cli {

std::string_view version() {
    return kVersion;
}

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // With no input given, "-" reads this empty stream and so gets no bytes.
    std::istringstream nothing;
    return run(args, nothing, out, err);
}

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    // These facts are discarded; only callers of the five-argument form see them.
    RunFacts facts;
    return run(args, in, out, err, facts);
}

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        RunFacts& facts) {
    if (args.empty()) {
        err << "Usage: expdat COMMAND [ARGUMENTS]; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const std::string& first = args.front();
    // --help and --version, or a beginning of them ("--vers").
    const auto programOption = [&first](std::string_view name) {
        // The size test keeps "--" itself from matching anything. A beginning such as "--he" or
        // "--vers" matches because the full name starts with the word typed.
        return first.size() > 2 && first.starts_with("--") && name.starts_with(first);
    };
    if (first == "-h" || programOption("--help")) {
        out << programHelp();
        return kExitOk;
    }
    if (programOption("--version")) {
        out << kProgram << ' ' << kVersion << '\n';
        return kExitOk;
    }
    // Options may come before the command ("expdat -q show F"): the command
    // is the first word that names one, and the words before it must all be
    // its options.
    std::size_t at = 0;
    // Skips words until one is "help" or a known command. With "expdat shwo show F", the scan
    // stops at "show" with at = 1.
    while (at < args.size() && args[at] != "help" && findCommand(args[at]) == nullptr) {
        ++at;
    }
    if (at == args.size()) {
        // No command was found. The message names the first word not starting with '-', which is
        // most likely a misspelt command.
        const auto word = std::find_if(
            args.begin(), args.end(), [](const std::string& arg) { return !arg.starts_with('-'); });
        if (word == args.end()) {
            err << kProgram << ": no command given; try \"expdat --help\".\n";
        } else {
            err << kProgram << ": unknown command " << quoted(*word)
                << "; try \"expdat --help\".\n";
        }
        return kExitUsage;
    }
    // "help" and "help COMMAND" are answered here without a runner. Any words after the topic are
    // not looked at.
    if (args[at] == "help") {
        if (at + 1 == args.size()) {
            out << programHelp();
            return kExitOk;
        }
        if (const auto help = commandHelp(args[at + 1])) {
            out << *help;
            return kExitOk;
        }
        err << kProgram << ": unknown command " << quoted(args[at + 1])
            << "; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const Command* command = findCommand(args[at]);
    const std::vector<OptionRule> options = optionsOf(*command);
    const auto before = args.first(at);
    if (at > 0) {
        // The words before the command are parsed against that command's options. An operand among
        // them, like "shwo" above, is reported as an unknown command. A parse error is left for
        // runCommand, which parses all the words again and reports it.
        const auto leading = parseCommandLine(before, options);
        if (leading && !leading.value().operands.empty()) {
            err << kProgram << ": unknown command " << quoted(leading.value().operands.front())
                << "; try \"expdat --help\".\n";
            return kExitUsage;
        }
    }
    // The leading options come first, then everything after the command, and the command word
    // itself is dropped. For {"-q", "show", "F"}, words becomes {"-q", "F"}.
    std::vector<std::string> words(before.begin(), before.end());
    words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    return runCommand(*command, words, command->runner, in, out, err, facts);
}

int runCommand(const Command& command, std::span<const std::string> words, Runner runner,
               std::istream& in, std::ostream& out, std::ostream& err, RunFacts& facts) {
    const Io io{command.name, command.usage, out, err, in, &facts};
    auto line = parseCommandLine(words, optionsOf(command));
    if (!line) {
        return io.usageError(shownMessage(line.error()));
    }
    if (line.value().help) {
        // --help takes precedence over every other option and operand once the line parses.
        out << *commandHelp(command.name);
        return kExitOk;
    }
    // Save options must be taken without error before any runner runs. A failure is reported with
    // the command's usage.
    if (auto taken = takeSaveOptions(line.value()); !taken) {
        return io.usageError(shownMessage(taken.error()));
    }
    if (!line.value().has("--quiet")) {
        return runner(line.value(), io);
    }
    // --quiet: nothing on standard output; errors still go to standard error.
    std::ostream silent(nullptr);
    return runner(line.value(), Io{command.name, command.usage, silent, err, in, &facts});
}

} // namespace lxe::cli
