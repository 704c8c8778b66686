#include "expdatcli.h"

#include "commandline.h"
#include "expdatversion.h"
#include "messagetext.h"

#include <ostream>
#include <sstream>

namespace lxe::cli {

std::string_view version() {
    return kVersion;
}

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::istringstream nothing;
    return run(args, nothing, out, err);
}

int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "Usage: expdat COMMAND [ARGUMENTS]; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        out << programHelp();
        return kExitOk;
    }
    if (first == "--version") {
        out << kProgram << ' ' << kVersion << '\n';
        return kExitOk;
    }
    if (first == "help") {
        if (args.size() == 1) {
            out << programHelp();
            return kExitOk;
        }
        if (const auto help = commandHelp(args[1])) {
            out << *help;
            return kExitOk;
        }
        err << kProgram << ": unknown command " << quoted(args[1]) << "; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const Command* command = findCommand(first);
    if (command == nullptr) {
        err << kProgram << ": unknown command " << quoted(first) << "; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const Io io{command->name, command->usage, out, err, in};
    const std::vector<OptionRule> options = optionsOf(*command);
    auto line = parseCommandLine(args.subspan(1), options);
    if (!line) {
        return io.usageError(line.error().message);
    }
    if (line.value().help) {
        out << *commandHelp(command->name);
        return kExitOk;
    }
    if (auto taken = takeSaveOptions(line.value()); !taken) {
        return io.usageError(taken.error().message);
    }
    if (!line.value().has("--quiet")) {
        return command->runner(line.value(), io);
    }
    // --quiet: nothing on standard output; errors still go to standard error.
    std::ostream silent(nullptr);
    return command->runner(line.value(), Io{command->name, command->usage, silent, err, in});
}

} // namespace lxe::cli
