#include "commandline.h"

#include "expdatcli.h"
#include "levelrows.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>

namespace lxe::cli {

bool looksLikeNumber(std::string_view text) {
    return parseNumber(text, kDecimalSeparator).has_value();
}

Result<CommandLine> parseCommandLine(std::span<const std::string> args,
                                     std::span<const OptionRule> rules) {
    CommandLine line;
    line.arguments.assign(args.begin(), args.end());
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // No option begins with "-" and a digit: "-5" and "-5=3" are operands,
        // for the command to say what is wrong with them.
        const bool digitAfterDash = arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9';
        if (onlyOperands || arg == "-" || !arg.starts_with('-') || looksLikeNumber(arg) ||
            digitAfterDash) {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto rule =
            std::find_if(rules.begin(), rules.end(), [&](const OptionRule& candidate) {
                return candidate.name == name ||
                       (!candidate.alias.empty() && candidate.alias == name);
            });
        if (rule == rules.end()) {
            return Error{"unknown option " + arg};
        }
        const std::string canonical(rule->name);
        if (!rule->takesValue) {
            if (equals != std::string::npos) {
                return Error{"option " + canonical + " takes no value"};
            }
            line.flags.insert(canonical);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return Error{"option " + canonical + " needs a value"};
        }
        if (rule->repeats) {
            line.lists[canonical].push_back(value);
            continue;
        }
        if (line.values.contains(canonical)) {
            return Error{"option " + canonical + " is given twice"};
        }
        line.values.emplace(canonical, value);
    }
    return line;
}

// A whole number from `low` to `high`, read with "." as the decimal separator.
std::optional<int> wholeNumberIn(std::string_view text, int low, int high) {
    return lxe::wholeNumberIn(text, low, high, kDecimalSeparator);
}

namespace {

constexpr int kMaxWaitSeconds = 3600;
constexpr int kMaxHistoryKeep = static_cast<int>(expdat::kMaxHistoryKeep);

} // namespace

std::vector<OptionRule> optionsOf(const Command& command) {
    std::vector<OptionRule> options = command.options;
    const auto add = [&options](const OptionRule& rule) {
        const bool listed = std::any_of(options.begin(), options.end(), [&](const OptionRule& own) {
            return own.name == rule.name;
        });
        if (!listed) {
            options.push_back(rule);
        }
    };
    add({"--quiet", "-q", false});
    if (command.saves) {
        add({"--wait", "", true});
        add({"--history", "", true});
        add({"--dry-run", "-n", false});
        add({"--json", "", false});
        add({"--exit-code", "", false});
    }
    return options;
}

Result<void> takeSaveOptions(CommandLine& line) {
    if (const auto wait = line.value("--wait")) {
        const auto seconds = wholeNumberIn(*wait, 0, kMaxWaitSeconds);
        if (!seconds) {
            return Error("--wait takes whole seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
                         ", not \"" + *wait + "\"");
        }
        line.lockWait = std::chrono::seconds(*seconds);
    }
    if (const auto keep = line.value("--history")) {
        const auto versions = wholeNumberIn(*keep, 0, kMaxHistoryKeep);
        if (!versions) {
            return Error("--history takes a number of versions from 0 to " +
                         std::to_string(kMaxHistoryKeep) + ", not \"" + *keep + "\"");
        }
        line.historyKeep = static_cast<std::size_t>(*versions);
    }
    return {};
}

editor::SaveOptions saveOptionsOf(const CommandLine& line) {
    editor::SaveOptions options;
    options.lockWait = line.lockWait;
    options.historyKeep = line.historyKeep;
    return options;
}

const Command* findCommand(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace lxe::cli
