#include "expdatcli.h"

#include "curvechart.h"
#include "expdatfile.h"
#include "expdatlayout.h"
#include "expdatversion.h"
#include "levelcsv.h"
#include "leveleditor.h"
#include "levelrows.h"
#include "numbertext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSize>
#include <QString>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <vector>

namespace lxe::cli {

namespace {

constexpr std::string_view kProgram = "expdat";
constexpr std::string_view kBackupSuffix = ".sav";
constexpr int kMaxIndex = 30;
// Changes listed in an edit's report line before the rest is only counted.
constexpr std::size_t kListedChanges = 3;
constexpr QSize kDefaultPlotSize(800, 500);
constexpr QSize kMinPlotSize(200, 150);
constexpr QSize kMaxPlotSize(8000, 8000);

struct OptionRule {
    std::string_view name;  // "--index"
    std::string_view alias; // "-o", or empty
    bool takesValue = false;
};

struct CommandLine {
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> flags;
    bool help = false;

    bool has(std::string_view option) const {
        return flags.contains(option) || values.contains(option);
    }
    std::optional<std::string> value(std::string_view option) const {
        if (const auto found = values.find(option); found != values.end()) {
            return found->second;
        }
        return std::nullopt;
    }
};

// Where a sub-command writes, and its name for the messages.
struct Io {
    std::string_view command;
    std::string_view usage;
    std::ostream& out;
    std::ostream& err;

    int usageError(const std::string& message) const {
        err << kProgram << ' ' << command << ": " << message << '\n'
            << "Usage: " << kProgram << ' ' << usage << '\n'
            << "Try \"" << kProgram << ' ' << command << " --help\".\n";
        return kExitUsage;
    }
    // One failure, naming the file and the reason; the command may go on.
    void report(const std::string& message) const {
        err << kProgram << ' ' << command << ": " << message << '\n';
    }
    int fail(const std::string& message) const {
        report(message);
        return kExitFailed;
    }
};

using Runner = int (*)(const CommandLine&, const Io&);

struct Command {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
    std::string_view help;
    std::vector<OptionRule> options;
    Runner runner;
};

bool looksLikeNumber(std::string_view text) {
    return parseNumber(text, kDecimalSeparator).has_value();
}

// Splits options from operands: "--name value", "--name=value", "-o value",
// flags, and "--" before operands that begin with "-". A negative number is
// an operand.
Result<CommandLine> parseCommandLine(std::span<const std::string> args,
                                     std::span<const OptionRule> rules) {
    CommandLine line;
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyOperands || arg == "-" || !arg.starts_with('-') || looksLikeNumber(arg)) {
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
        if (line.values.contains(canonical)) {
            return Error{"option " + canonical + " is given twice"};
        }
        line.values.emplace(canonical, value);
    }
    return line;
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A whole number from `low` to `high`, read with "." as the decimal separator.
std::optional<int> wholeNumberIn(std::string_view text, int low, int high) {
    const auto number = parseNumber(text, kDecimalSeparator);
    if (!number || *number != std::floor(*number) || *number < low || *number > high) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::string backupOf(const std::string& file) {
    return file + std::string(kBackupSuffix);
}

// The reason alone, without the "cannot read FILE: " the core puts in front.
std::string readFailureReason(const std::string& message, const std::string& file) {
    const std::string prefix = "cannot read " + file + ": ";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

// Writes `loaded` as the window's Save does with multiplying index `index`:
// FILE.sav first, then the atomic replace. Returns the table as the window's
// reload after the Save reads it back.
Result<expdat::LoadedTable> saveAsTheWindowDoes(const std::string& file,
                                                const expdat::LoadedTable& loaded, int index) {
    auto bytes = expdat::encodeFile(loaded.table, loaded.levelMax, index, kDecimalSeparator);
    if (!bytes) {
        return Error{"cannot save " + file + ": " + bytes.error().message};
    }
    if (auto saved = expdat::saveWithBackup(file, backupOf(file), bytes.value()); !saved) {
        return saved.error();
    }
    auto reloaded = expdat::decodeFile(bytes.value(), kDecimalSeparator);
    if (!reloaded) {
        return Error{"saved " + file + ", but it does not load back: " + reloaded.error().message};
    }
    return reloaded;
}

// "LevelMax 50 -> 52, 3 levels changed: level 50: ...; level 51: ...; and 1 more"
std::string changeSummary(const expdat::LoadedTable& before, const expdat::LoadedTable& after) {
    std::string text;
    if (before.levelMax != after.levelMax) {
        text += "LevelMax " + std::to_string(before.levelMax) + " -> " +
                std::to_string(after.levelMax) + ", ";
    }
    const auto changes = changedLevels(before, after);
    if (changes.empty()) {
        return text + "no level changed";
    }
    text += std::to_string(changes.size()) + (changes.size() == 1 ? " level" : " levels") +
            " changed: ";
    for (std::size_t i = 0; i < changes.size() && i < kListedChanges; ++i) {
        text += (i > 0 ? "; " : "") + describeChange(changes[i]);
    }
    if (changes.size() > kListedChanges) {
        text += "; and " + std::to_string(changes.size() - kListedChanges) + " more";
    }
    return text;
}

std::string savedLine(const std::string& file, const std::string& what,
                      const expdat::LoadedTable& before, const expdat::LoadedTable& after) {
    return file + ": " + what + changeSummary(before, after) + " (old file kept as " +
           backupOf(file) + ")";
}

// Whether two paths name one existing file, through links and "..", so that
// an output never replaces the Exp.dat it was made from.
bool sameFile(const std::string& a, const std::string& b) {
    const QString first = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
}

// Writes `text` to `path` through a temporary file, or to `out` for "-".
Result<void> writeText(const std::string& path, const std::string& text, std::ostream& out) {
    if (path == "-") {
        out << text;
        return {};
    }
    return expdat::writeFileAtomically(path, text);
}

QtMessageHandler previousMessageHandler = nullptr;

// Qt's start-up notes that a server's plain ssh session lacks a runtime
// folder; the painter needs none, so that note would only be noise.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    }
}

// A QGuiApplication for the painter when the caller has none, on the
// offscreen platform unless one is chosen, so a server needs no display.
class GuiSession {
public:
    GuiSession() {
        if (QCoreApplication::instance() == nullptr) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            previousMessageHandler = qInstallMessageHandler(withoutRuntimeFolderNote);
            app_.emplace(argc_, argv_.data());
        }
    }
    ~GuiSession() {
        if (app_) {
            app_.reset();
            qInstallMessageHandler(previousMessageHandler);
        }
    }
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    bool ready() const {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    }

private:
    int argc_ = 1;
    std::array<char, 7> name_{'e', 'x', 'p', 'd', 'a', 't', '\0'};
    std::array<char*, 2> argv_{name_.data(), nullptr};
    std::optional<QGuiApplication> app_;
};

std::optional<QSize> plotSizeOf(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const auto width = wholeNumberIn(text.substr(0, x), kMinPlotSize.width(), kMaxPlotSize.width());
    const auto height =
        wholeNumberIn(text.substr(x + 1), kMinPlotSize.height(), kMaxPlotSize.height());
    if (!width || !height) {
        return std::nullopt;
    }
    return QSize(*width, *height);
}

// --- sub-commands ---------------------------------------------------------

int runShow(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    if (line.has("--csv") && line.has("--json")) {
        return io.usageError("--csv and --json exclude each other");
    }
    const std::string& file = line.operands.front();
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }
    if (line.has("--csv")) {
        io.out << showCsv(loaded.value());
    } else if (line.has("--json")) {
        io.out << showJson(loaded.value(), file);
    } else {
        io.out << showText(loaded.value());
    }
    return kExitOk;
}

int runCheck(const CommandLine& line, const Io& io) {
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    bool allValid = true;
    for (const std::string& file : line.operands) {
        const auto bytes = expdat::readFile(file);
        if (!bytes) {
            io.out << file << ": unreadable: " << readFailureReason(bytes.error().message, file)
                   << '\n';
            allValid = false;
            continue;
        }
        const auto loaded = expdat::decodeFile(bytes.value(), kDecimalSeparator);
        if (!loaded) {
            io.out << file << ": invalid: " << loaded.error().message << '\n';
            allValid = false;
            continue;
        }
        io.out << file << ": valid, LevelMax " << loaded.value().levelMax << '\n';
    }
    return allValid ? kExitOk : kExitFailed;
}

int runScale(const CommandLine& line, const Io& io) {
    const auto indexText = line.value("--index");
    if (!indexText) {
        return io.usageError("missing --index N");
    }
    const auto index = wholeNumberIn(*indexText, 1, kMaxIndex);
    if (!index) {
        return io.usageError("the multiplying index must be a whole number from 1 to 30, not " +
                             inQuotes(*indexText));
    }
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    bool allSaved = true;
    for (const std::string& file : line.operands) {
        const auto loaded = expdat::loadFile(file, kDecimalSeparator);
        if (!loaded) {
            io.report(loaded.error().message);
            allSaved = false;
            continue;
        }
        const auto saved = saveAsTheWindowDoes(file, loaded.value(), *index);
        if (!saved) {
            io.report(saved.error().message);
            allSaved = false;
            continue;
        }
        io.out << savedLine(file, "index " + std::to_string(*index) + ": ", loaded.value(),
                            saved.value())
               << '\n';
    }
    return allSaved ? kExitOk : kExitFailed;
}

struct LevelEdit {
    int level = 0;
    std::string experienceText;
};

int runSet(const CommandLine& line, const Io& io) {
    if (line.operands.size() < 2) {
        return io.usageError("expects FILE and at least one LEVEL=XP");
    }
    const std::string& file = line.operands.front();
    std::vector<LevelEdit> edits;
    for (std::size_t i = 1; i < line.operands.size(); ++i) {
        const std::string& edit = line.operands[i];
        const auto equals = edit.find('=');
        if (equals == std::string::npos) {
            return io.usageError(inQuotes(edit) + " is not LEVEL=XP");
        }
        const std::string levelText = edit.substr(0, equals);
        const auto level = wholeNumberIn(levelText, 1, kMaxLevelMax);
        if (!level) {
            return io.usageError("in " + inQuotes(edit) + " the level " + inQuotes(levelText) +
                                 " is not a whole number from 1 to 250");
        }
        const std::string experienceText = edit.substr(equals + 1);
        if (!looksLikeNumber(experienceText)) {
            return io.usageError("in " + inQuotes(edit) + " the experience " +
                                 inQuotes(experienceText) + " is not a number (\".\" is the " +
                                 "decimal separator)");
        }
        edits.push_back({*level, experienceText});
    }

    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }
    const int levelMax = loaded.value().levelMax;
    expdat::LoadedTable edited = loaded.value();
    for (const LevelEdit& edit : edits) {
        if (edit.level >= levelMax) {
            return io.fail(
                file + ": level " + std::to_string(edit.level) +
                (edit.level == levelMax ? " is the final level" : " lies above the final level") +
                " (LevelMax " + std::to_string(levelMax) +
                "), which carries no experience in the file; raise LevelMax first with \"" +
                std::string(kProgram) + " levelmax " + file + " " + std::to_string(edit.level + 1) +
                "\". Nothing was written.");
        }
        // The window stores into the record of the selected list line, item level - 1.
        if (auto stored = editor::storeExperience(edited.table, edit.level - 1, edit.experienceText,
                                                  kDecimalSeparator);
            !stored) {
            return io.fail(file + ": " + stored.error().message + " Nothing was written.");
        }
    }
    const auto saved = saveAsTheWindowDoes(file, edited, 1);
    if (!saved) {
        return io.fail(saved.error().message);
    }
    io.out << savedLine(file, "", loaded.value(), saved.value()) << '\n';
    return kExitOk;
}

int runLevelMax(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects FILE and N");
    }
    const std::string& file = line.operands[0];
    const auto levelMax = wholeNumberIn(line.operands[1], kMinLevelMax, kMaxLevelMax);
    if (!levelMax) {
        return io.usageError("LevelMax must be a whole number from 1 to 250, not " +
                             inQuotes(line.operands[1]));
    }
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }
    // The table keeps the reserve records the load filled, so new levels show them.
    expdat::LoadedTable moved = loaded.value();
    moved.levelMax = *levelMax;
    const auto saved = saveAsTheWindowDoes(file, moved, 1);
    if (!saved) {
        return io.fail(saved.error().message);
    }
    const std::string what = loaded.value().levelMax == *levelMax
                                 ? "LevelMax stays " + std::to_string(*levelMax) + ", "
                                 : std::string();
    io.out << savedLine(file, what, loaded.value(), saved.value()) << '\n';
    return kExitOk;
}

int runExport(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto target = line.value("--csv");
    if (!target) {
        return io.usageError("missing --csv OUT.csv");
    }
    const std::string& file = line.operands.front();
    if (sameFile(file, *target)) {
        return io.usageError("the CSV file " + inQuotes(*target) + " would replace " + file);
    }
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }
    if (auto written = writeText(*target, exportCsv(loaded.value()), io.out); !written) {
        return io.fail(written.error().message);
    }
    if (*target != "-") {
        io.out << file << ": " << loaded.value().levelMax << " levels written to " << *target
               << '\n';
    }
    return kExitOk;
}

int runImport(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto source = line.value("--csv");
    if (!source) {
        return io.usageError("missing --csv IN.csv");
    }
    const std::string& file = line.operands.front();
    const auto csvBytes = expdat::readFile(*source);
    if (!csvBytes) {
        return io.fail(csvBytes.error().message);
    }
    const auto imported =
        parseLevelCsv(std::string_view(csvBytes.value().data(), csvBytes.value().size()));
    if (!imported) {
        return io.fail(*source + ", " + imported.error().message + ". Nothing was written.");
    }
    // The old table only serves the report: a file that no longer loads may be replaced.
    const auto before = expdat::loadFile(file, kDecimalSeparator);
    const auto saved = saveAsTheWindowDoes(file, imported.value(), 1);
    if (!saved) {
        return io.fail(saved.error().message);
    }
    const std::string what =
        "imported " + std::to_string(imported.value().levelMax) + " levels from " + *source + ", ";
    if (before) {
        io.out << savedLine(file, what, before.value(), saved.value()) << '\n';
    } else {
        io.out << file << ": " << what << "LevelMax " << saved.value().levelMax
               << "; it did not load before (" << before.error().message << ") (old file kept as "
               << backupOf(file) << ")\n";
    }
    return kExitOk;
}

int runDiff(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects two files, A and B");
    }
    const std::string& fileA = line.operands[0];
    const std::string& fileB = line.operands[1];
    const auto a = expdat::loadFile(fileA, kDecimalSeparator);
    const auto b = expdat::loadFile(fileB, kDecimalSeparator);
    if (!a || !b) {
        // Like diff(1): trouble is 2, so that 1 always means "different".
        if (!a) {
            io.report(a.error().message);
        }
        if (!b) {
            io.report(b.error().message);
        }
        return kExitUsage;
    }
    const bool quiet = line.has("--quiet");
    const auto changes = changedLevels(a.value(), b.value());
    const bool levelMaxDiffers = a.value().levelMax != b.value().levelMax;
    if (changes.empty() && !levelMaxDiffers) {
        if (!quiet) {
            io.out << fileA << " and " << fileB << " hold the same levels (LevelMax "
                   << a.value().levelMax << ")\n";
        }
        return kExitOk;
    }
    if (!quiet) {
        io.out << "--- " << fileA << "\n+++ " << fileB << '\n';
        if (levelMaxDiffers) {
            io.out << "LevelMax: " << a.value().levelMax << " -> " << b.value().levelMax << '\n';
        }
        for (const LevelChange& change : changes) {
            io.out << describeChange(change) << '\n';
        }
    }
    return kExitFailed;
}

int runPlot(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto target = line.value("--output");
    if (!target) {
        return io.usageError("missing -o OUT.png or -o OUT.svg");
    }
    const QString targetName = QString::fromStdString(*target);
    if (!targetName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !targetName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return io.usageError("the picture's name must end in .png or .svg, not " +
                             inQuotes(*target));
    }
    QSize size = kDefaultPlotSize;
    if (const auto sizeText = line.value("--size")) {
        const auto parsed = plotSizeOf(*sizeText);
        if (!parsed) {
            return io.usageError("--size must be WxH from 200x150 to 8000x8000, not " +
                                 inQuotes(*sizeText));
        }
        size = *parsed;
    }
    const std::string& file = line.operands.front();
    if (sameFile(file, *target)) {
        return io.usageError("the picture " + inQuotes(*target) + " would replace " + file);
    }
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error().message);
    }

    Curve curve;
    curve.title = "Experience per level: " + file;
    curve.levelMax = loaded.value().levelMax;
    curve.logarithmic = line.has("--log");
    for (const ShownLevel& level : shownLevels(loaded.value())) {
        if (level.experience) {
            curve.points.push_back({level.record, *level.experience});
        }
    }

    const GuiSession gui;
    if (!gui.ready()) {
        return io.fail("cannot draw " + *target + ": the painter needs a graphical application");
    }
    if (auto written = writeCurve(curve, size, *target); !written) {
        return io.fail(written.error().message);
    }
    io.out << file << ": curve of " << curve.points.size() << " levels drawn to " << *target << " ("
           << size.width() << "x" << size.height() << ")\n";
    return kExitOk;
}

// --- the command table and help ------------------------------------------

const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"show",
         "show FILE [--csv | --json]",
         "LevelMax and every level as the window lists them",
         R"(Prints LevelMax and, for levels 1 to LevelMax, the level, its LevelCode and
its experience exactly as the window's level list shows them with
multiplying index 1: the experience rounded down to a whole number. The
final level carries no experience; it is marked "final".

Options:
  --csv    comma-separated lines: level,LevelCode,experience
  --json   one JSON object: file, levelMax and levels, each with level,
           levelCode, experience (null for the final level) and final
)",
         {{"--csv", "", false}, {"--json", "", false}},
         runShow},
        {"check",
         "check FILE...",
         "whether each file loads, with its LevelMax",
         R"(Loads each file by the window's rules and prints one line per file:
  FILE: valid, LevelMax N
  FILE: invalid: what is wrong and where (record, column, byte offset)
  FILE: unreadable: why the file could not be read

Exit status: 0 when every file is valid, 1 when any is not, 2 on a usage
error.
)",
         {},
         runCheck},
        {"scale",
         "scale --index N FILE...",
         "divide every experience by N and save",
         R"(Does for each file what the window's Save does with multiplying index N,
a whole number from 1 to 30: the experience of every level from 1 to
LevelMax - 1 is divided by N and rounded down. FILE is first copied byte
for byte to FILE.sav beside it (replacing an older copy), then replaced
atomically. Prints one line per file with what changed. A file that fails
is reported on standard error and left as it was; the others go on, and
the exit status is 1. Scaling twice with index 2 divides by 4:
1500 -> 750 -> 375.

Options:
  --index N   the multiplying index, 1 to 30
)",
         {{"--index", "", true}},
         runScale},
        {"set",
         "set FILE LEVEL=XP...",
         "change the experience of single levels and save",
         R"(Stores XP as the experience of LEVEL, as Enter in the window's edit box
does, then saves as the window's Save does with multiplying index 1
(FILE.sav first). XP is any number, with "." as the decimal separator; the
file keeps it rounded down to a whole number (99.9 is saved as 99).
LEVEL runs from 1 to LevelMax - 1. The final level (LevelMax) carries no
experience in the file, so setting it, or a level above it, is refused
(exit status 1); raise LevelMax first with "expdat levelmax". Every LEVEL=XP
is checked before anything is written; a level given twice keeps the last.
)",
         {},
         runSet},
        {"levelmax",
         "levelmax FILE N",
         "move the highest level to N and save",
         R"(Moves the highest level, LevelMax, to N, a whole number from 1 to 250, as
the window's Level Max buttons do, then saves as the window's Save does with
multiplying index 1 (FILE.sav first). Raising it adds levels that carry the
experience of the level below the old final level, as the window shows
them after a load; lowering it drops the levels above N, and level N
becomes the final level, which carries no experience.
)",
         {},
         runLevelMax},
        {"export",
         "export FILE --csv OUT.csv",
         "write the levels to a spreadsheet (CSV) file",
         R"(Writes the levels of FILE as CSV ("," between fields, "." as the decimal
separator): the header line level,LevelCode,experience, then one line per
level from 1 to LevelMax with its experience as the window shows it; the
final level's experience reads "final". OUT.csv is replaced only once it is
completely written, and never over FILE itself; "-" writes to standard
output.

Options:
  --csv OUT.csv   the file to write
)",
         {{"--csv", "", true}},
         runExport},
        {"import",
         "import FILE --csv IN.csv",
         "replace the levels from a spreadsheet file",
         R"(Replaces the levels of FILE with those of a CSV file as "expdat export"
writes it, then saves as the window's Save does with multiplying index 1
(FILE.sav first; FILE must exist). Every row is checked before anything is
written, and the first bad row is named by its line: levels run 1, 2, 3 ...
N (N from 1 to 250) without gaps, LevelCode is a whole number from -32768 to
32767, experience is a number ("." as the decimal separator). The last row
is the final level: its experience may read "final", be empty or be a
number, and the file holds 0 for it as always. A header line, blank lines,
a UTF-8 byte order mark, CR LF line ends and quoted fields are accepted.
Exporting and importing again gives the bytes the window's Save writes.

Options:
  --csv IN.csv   the file to read
)",
         {{"--csv", "", true}},
         runImport},
        {"diff",
         "diff [--quiet] A B",
         "the levels in which two files differ",
         R"(Compares the tables two files load as and prints a differing LevelMax and
every level whose LevelCode or experience (as the window shows it) differs,
one line each, as "A's value -> B's value"; "absent" stands for a level
beyond a file's LevelMax. Only what the window shows is compared: not the
header's other fields, record 0, the fourth text column or the padding.

Options:
  -q, --quiet   print nothing; only the exit status tells

Exit status: 0 when equal, 1 when different, 2 when a file cannot be loaded
or on a usage error.
)",
         {{"--quiet", "-q", false}},
         runDiff},
        {"plot",
         "plot FILE -o OUT.png|OUT.svg [--log] [--size WxH]",
         "draw the experience curve as a PNG or SVG picture",
         R"(Draws the experience of levels 1 to LevelMax - 1 as a chart: the level and
experience axes with ticks and labels, the curve, a dashed line at the final
level and a title naming FILE. The ending of OUT chooses PNG or SVG. Needs
no display: it draws on Qt's offscreen platform unless QT_QPA_PLATFORM names
another. Axis labels shorten large numbers: k = 1000, M = 10^6, G = 10^9.

Options:
  -o, --output OUT   the picture to write, ending in .png or .svg
  --log              logarithmic experience axis; levels at or below 0 are
                     left out and counted in the subtitle
  --size WxH         size in pixels, default 800x500, from 200x150 to
                     8000x8000
)",
         {{"--output", "-o", true}, {"--log", "", false}, {"--size", "", true}},
         runPlot},
    };
    return table;
}

const Command* findCommand(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

constexpr std::string_view kCommonNotes = R"(
Numbers on the command line and in CSV files use "." as the decimal
separator, whatever the locale. Every save first copies FILE to FILE.sav
beside it, then replaces FILE atomically with exactly the bytes the
window's Save writes: FILE is never left missing, empty or half-written.
)";

constexpr std::string_view kExitStatus = R"(
Exit status:
  0  success; check: every file is valid; diff: the files are equal
  1  a file could not be read, loaded or saved, or an edit does not fit it;
     check: a file is invalid; diff: the files differ
  2  usage error: unknown command or option, missing or malformed argument;
     diff: a file could not be loaded
)";

} // namespace

std::string_view version() {
    return kVersion;
}

std::string programHelp() {
    std::string text = "Usage: expdat COMMAND [ARGUMENTS]\n"
                       "       expdat COMMAND --help\n"
                       "       expdat --version\n\n"
                       "Reads and edits Exp.dat, a game server's table of experience per level,\n"
                       "by the same rules as the Level XP Editor window. FILE is the path of an\n"
                       "Exp.dat file.\n\nCommands:\n";
    for (const Command& command : commands()) {
        constexpr std::size_t kSummaryColumn = 36;
        std::string usage(command.usage);
        if (usage.size() + 2 > kSummaryColumn) {
            usage += "\n" + std::string(kSummaryColumn + 2, ' ');
        } else {
            usage.resize(kSummaryColumn, ' ');
        }
        text += "  " + usage + std::string(command.summary) + "\n";
    }
    text += kCommonNotes;
    text += kExitStatus;
    return text;
}

std::optional<std::string> commandHelp(std::string_view name) {
    const Command* command = findCommand(name);
    if (command == nullptr) {
        return std::nullopt;
    }
    return "Usage: expdat " + std::string(command->usage) + "\n\n" + std::string(command->help) +
           std::string(kCommonNotes);
}

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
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
        err << kProgram << ": unknown command " << inQuotes(args[1])
            << "; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const Command* command = findCommand(first);
    if (command == nullptr) {
        err << kProgram << ": unknown command " << inQuotes(first) << "; try \"expdat --help\".\n";
        return kExitUsage;
    }
    const Io io{command->name, command->usage, out, err};
    const auto line = parseCommandLine(args.subspan(1), command->options);
    if (!line) {
        return io.usageError(line.error().message);
    }
    if (line.value().help) {
        out << *commandHelp(command->name);
        return kExitOk;
    }
    return command->runner(line.value(), io);
}

} // namespace lxe::cli
