/*
 * Reads a command's argument words against its OptionRule list into a CommandLine, sorting them
 * into operands, flags, single values and repeated lists. Long options may be shortened to any
 * unique beginning, and short options may be bundled in one word. optionsOf adds the shared
 * options a command does not list itself. takeSaveOptions then turns the parsed --wait and
 * --history values into CommandLine fields, so it runs after parseCommandLine. usageLines wraps
 * usage text to 80 columns, and findCommand looks a command up by its exact name.
 */
#include "commandline.h"

#include "expdatcli.h"
#include "levelrows.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>

namespace lxe::cli {

// A word counts as a number exactly when parseNumber reads it with the command line's decimal
// separator.
bool looksLikeNumber(std::string_view text) {
    return parseNumber(text, kDecimalSeparator).has_value();
}

namespace {

bool isOperand(const std::string& arg) {
    // No option begins with "-" and a digit: "-5" and "-5=3" are operands,
    // for the command to say what is wrong with them; so is anything that
    // reads as a number ("-.5").
    const bool digitAfterDash = arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9';
    return arg == "-" || !arg.starts_with('-') || looksLikeNumber(arg) || digitAfterDash;
}

// --help and -h work for every command without being in its rules, and are checked before them.
constexpr OptionRule kHelpRule{"--help", "-h", false};

// The long option `name` ("--dry") names: itself, or the one option whose
// name it begins (as getopt_long finds them); an exact name always wins.
Result<const OptionRule*> longOption(std::string_view name, std::span<const OptionRule> rules) {
    if (name == kHelpRule.name) {
        return &kHelpRule;
    }
    // A name of two characters or fewer (only "--", as in "--=5") would begin every option's name,
    // so it is refused outright.
    if (name.size() <= 2) {
        return Error{"unknown option " + std::string(name)};
    }
    std::vector<const OptionRule*> begun;
    for (const OptionRule& rule : rules) {
        if (rule.name == name) {
            return &rule;
        }
        if (rule.name.starts_with(name)) {
            begun.push_back(&rule);
        }
    }
    // Help takes part in the beginning match, so "--he" is ambiguous when a command also has
    // "--head".
    if (kHelpRule.name.starts_with(name)) {
        begun.push_back(&kHelpRule);
    }
    if (begun.size() == 1) {
        return begun.front();
    }
    if (begun.empty()) {
        return Error{"unknown option " + std::string(name)};
    }
    std::string names;
    // Joins the candidates as "--a, --b or --c".
    for (const OptionRule* rule : begun) {
        names += std::string(names.empty()          ? ""
                             : rule == begun.back() ? " or "
                                                    : ", ") +
                 std::string(rule->name);
    }
    return Error{"option " + std::string(name) + " is ambiguous: it could be " + names};
}

const OptionRule* shortOption(char letter, std::span<const OptionRule> rules) {
    const auto named = [letter](const OptionRule& rule) {
        // Only a two-character alias such as "-q" can match; rules with an empty alias never do.
        return rule.alias.size() == 2 && rule.alias[1] == letter;
    };
    if (named(kHelpRule)) {
        return &kHelpRule;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), named);
    return rule == rules.end() ? nullptr : &*rule;
}

// `value` is set whenever the rule takes one; parseCommandLine either fills it or returns an error
// first.
Result<void> take(CommandLine& line, const OptionRule& rule, std::optional<std::string> value) {
    if (&rule == &kHelpRule) {
        line.help = true;
        return {};
    }
    const std::string canonical(rule.name);
    if (!rule.takesValue) {
        line.flags.insert(canonical);
        return {};
    }
    if (rule.repeats) {
        line.lists[canonical].push_back(std::move(*value));
        return {};
    }
    // A non-repeating value given twice is an error, whether or not both are spelt the same way.
    if (line.values.contains(canonical)) {
        return Error{"option " + canonical + " is given twice"};
    }
    line.values.emplace(canonical, std::move(*value));
    return {};
}

} // namespace

Result<CommandLine> parseCommandLine(std::span<const std::string> args,
                                     std::span<const OptionRule> rules) {
    CommandLine line;
    line.arguments.assign(args.begin(), args.end());
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" every word is an operand, even another "--".
        if (onlyOperands || isOperand(arg)) {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (arg.starts_with("--")) {
            // --name, --name=value, --name value; a unique beginning of a
            // name stands for it.
            const auto equals = arg.find('=');
            // With no "=", substr(0, npos) is the whole word.
            const auto rule = longOption(std::string_view(arg).substr(0, equals), rules);
            if (!rule) {
                return rule.error();
            }
            const OptionRule& found = *rule.value();
            std::optional<std::string> value;
            if (!found.takesValue) {
                if (equals != std::string::npos) {
                    return Error{"option " + std::string(found.name) + " takes no value"};
                }
            } else if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, so "--csv --quiet" gives --csv
                // the value "--quiet".
                value = args[++i];
            } else {
                return Error{"option " + std::string(found.name) + " needs a value"};
            }
            if (auto taken = take(line, found, std::move(value)); !taken) {
                return taken.error();
            }
            continue;
        }
        // Short options, one letter each, several in one word ("-nq"). One
        // that takes a value takes the rest of the word ("-oFILE", so
        // "-o=FILE" gives "=FILE") or else the next word.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const OptionRule* rule = shortOption(arg[at], rules);
            if (rule == nullptr) {
                // The whole word when it begins with the unknown letter.
                return Error{at == 1 ? "unknown option " + arg
                                     : "unknown option -" + std::string(1, arg[at]) + " in " + arg};
            }
            std::optional<std::string> value;
            if (rule->takesValue) {
                if (at + 1 < arg.size()) {
                    // For example "-nqx" with -q taking a value gives -n as a flag and "x" as -q's
                    // value.
                    value = arg.substr(at + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    return Error{"option " + std::string(rule->alias) + " (" +
                                 std::string(rule->name) + ") needs a value"};
                }
                // Ends the scan of this word, since the rest of it, if any, was the value.
                at = arg.size();
            }
            if (auto taken = take(line, *rule, std::move(value)); !taken) {
                return taken.error();
            }
        }
    }
    return line;
}

std::string usageLines(std::string_view prefix, std::string_view usage) {
    constexpr std::size_t kWidth = 80;
    // The words, with what [...] holds kept together.
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t start = 0;
    // Runs one past the end so the last word is flushed; a space inside brackets does not split a
    // word.
    for (std::size_t i = 0; i <= usage.size(); ++i) {
        if (i == usage.size() || (usage[i] == ' ' && depth == 0)) {
            if (i > start) {
                words.push_back(usage.substr(start, i - start));
            }
            start = i + 1;
        } else if (usage[i] == '[') {
            ++depth;
        } else if (usage[i] == ']') {
            --depth;
        }
    }
    // Continuation lines begin below the command's first argument.
    const std::size_t indent =
        prefix.size() + (words.empty() ? 0 : std::min<std::size_t>(words.front().size() + 1, 16));
    // Continuation lines start at an indent of prefix plus first word plus one, capped at 16 past
    // the prefix; for example, "usage: " and "apply" give an indent of 13.
    std::string text(prefix);
    std::size_t column = prefix.size();
    bool lineStart = true;
    for (const std::string_view word : words) {
        // Only a word that is not first on its line wraps, so a single word longer than the width
        // stays on its line and overruns.
        if (!lineStart && column + 1 + word.size() > kWidth) {
            text += '\n' + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineStart = false;
    }
    return text + '\n';
}

// A whole number from `low` to `high`, read with "." as the decimal separator.
std::optional<int> wholeNumberIn(std::string_view text, int low, int high) {
    return lxe::wholeNumberIn(text, low, high, kDecimalSeparator);
}

namespace {

constexpr int kMaxWaitSeconds = 3600;

} // namespace

std::vector<OptionRule> optionsOf(const Command& command) {
    std::vector<OptionRule> options = command.options;
    // A command's own rule with the same name is kept in place of the shared one.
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
        // Accepts 0 to 3600 seconds.
        const auto seconds = wholeNumberIn(*wait, 0, kMaxWaitSeconds);
        if (!seconds) {
            return Error("--wait takes whole seconds from 0 to " + std::to_string(kMaxWaitSeconds) +
                         ", not \"" + *wait + "\"");
        }
        line.lockWait = std::chrono::seconds(*seconds);
    }
    if (const auto keep = line.value("--history")) {
        // historyKeepOf decides what is accepted; the message quotes its limit kMaxHistoryKeep.
        const auto versions = expdat::historyKeepOf(*keep);
        if (!versions) {
            return Error("--history takes a number of versions from 0 to " +
                         std::to_string(expdat::kMaxHistoryKeep) + ", not \"" + *keep + "\"");
        }
        line.historyKeep = *versions;
    }
    return {};
}

editor::SaveOptions saveOptionsOf(const CommandLine& line) {
    editor::SaveOptions options;
    options.lockWait = line.lockWait;
    options.historyKeep = line.historyKeep;
    return options;
}

// Matches exact names only, unlike long options, and returns nullptr when no command has the name.
const Command* findCommand(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace lxe::cli
