/*
 * Builds the help the program prints. Each command has a prose block, found by name through
 * helpProse, and four notes are shared: options, numbers, saving and exit status. programHelp
 * lists every entry of commands() with its usage lines and summary, then appends the general
 * notes. commandHelp builds one command's page from these parts: its usage lines, a reason plot is
 * missing when it is, its prose, the quiet option line unless the command declares --quiet itself,
 * the number note, and the save note when the command is marked as saving. The prose constants are
 * raw strings already broken into lines by hand; only plot's missing-build reason goes through
 * wrappedText.
 */
#include "commands.h"
#include "expdatcli.h"

#include <algorithm>
#include <utility>

namespace lxe::cli {

namespace {

// What each command's --help says of it after its usage line.

constexpr std::string_view kShowHelp =
    R"(Prints LevelMax and, for levels 1 to LevelMax, the level, its LevelCode and
its experience exactly as the window's level list shows them with
multiplying index 1: the experience rounded down to a whole number. The
final level carries no experience; it is marked "final". FILE "-" reads the
file from standard input (at most 1 MiB); FILE@N and FILE@-K name versions
of FILE's history, as for "diff".

Options:
  --csv    comma-separated lines: level,LevelCode,experience
  --json   one JSON object: file, levelMax and levels, each with level,
           levelCode, experience (null for the final level) and final
)";

// The check page promises three line forms per file and the --strict warnings with their JSON
// codes notRising, beyondExactDigits and levelCodeDiffers. It also promises exit status 0, 1 or 2,
// so a change to check's output or status needs a matching change here. Because it ends in its own
// Options list, commandHelp appends the quiet line to that list rather than adding a heading.
constexpr std::string_view kCheckHelp =
    R"(Loads each file by the window's rules and prints one line per file:
  FILE: valid, LevelMax N
  FILE: invalid: what is wrong and where (record, column, byte offset)
  FILE: unreadable: why the file could not be read
"-" reads one file from standard input (at most 1 MiB).

With --strict a valid file is also looked over for what is most likely a
mistake, one line per kind, naming the first levels:
  FILE: warning: the experience does not rise at ... levels: ...
  FILE: warning: experience of 10^15 or more, beyond what 15 significant
        digits keep exactly at ... levels: ...
  FILE: warning: the LevelCode differs from the level number at ...
and a warning makes the exit status 1. Without --strict no warning is
looked for or printed.

Options:
  --strict  warn of a curve that does not rise (a level's experience not
            above the level's before it), of experience of 10^15 or more
            and of a LevelCode other than its level; exit 1 on a warning
  --json    one JSON object: command, ok and files, each with file, ok,
            status (valid, invalid or unreadable), levelMax and error (null,
            or code, stage, file, record, column, byteOffset, line,
            systemError, value and message); with --strict also warnings,
            each with code (notRising, beyondExactDigits, levelCodeDiffers),
            levels and message, and ok false for a file with warnings

Exit status: 0 when every file is valid (with --strict: and has no
warning), 1 when any is not, 2 on a usage error.
)";

// The worked example is two runs with index 2: 1500 / 2 = 750, then 750 / 2 = 375, the same as one
// division by 4. The levels it names run from 1 to LevelMax - 1 because the final level carries no
// experience. The ends of that range match what set and show say.
constexpr std::string_view kScaleHelp =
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
)";

// This page has no Options section, so commandHelp adds an "Options:" heading before the quiet
// line. The save options come later from kSaveNote. Because a level given twice keeps the last,
// "5=100 5=200" stores 200. By the rounding-down rule, 99.9 becomes 99.
constexpr std::string_view kSetHelp =
    R"(Stores XP as the experience of LEVEL, as Enter in the window's edit box
does, then saves as the window's Save does with multiplying index 1
(FILE.sav first). XP is any number, with "." as the decimal separator; the
file keeps it rounded down to a whole number (99.9 is saved as 99).
LEVEL runs from 1 to LevelMax - 1. The final level (LevelMax) carries no
experience in the file, so setting it, or a level above it, is refused
(exit status 1); raise LevelMax first with "expdat levelmax". Every LEVEL=XP
is checked before anything is written; a level given twice keeps the last.
)";

// By this text, raising LevelMax from 10 to 12 gives levels 10 and 11 the experience of level 9,
// the level below the old final one. Level 12 then becomes the final level and carries none. The
// page has no Options section, so commandHelp supplies the heading.
constexpr std::string_view kLevelMaxHelp =
    R"(Moves the highest level, LevelMax, to N, a whole number from 1 to 250, as
the window's Level Max buttons do, then saves as the window's Save does with
multiplying index 1 (FILE.sav first). Raising it adds levels that carry the
experience of the level below the old final level, as the window shows
them after a load; lowering it drops the levels above N, and level N
becomes the final level, which carries no experience.
)";

// This string uses the delimiter "help" because its text contains a close parenthesis followed by
// a quote, in "max(old, 1000*L^2)". That pair would end an ordinary raw string early. The three
// modes are exclusive ("One of:"). The closing paragraph splits refusals between exit status 2 and
// 1, the values of kExitUsage and kExitFailed.
constexpr std::string_view kCurveHelp =
    R"help(Sets the experience of many levels at once, then saves as "set" does: each
new value is stored as "set" stores a number (the file keeps it rounded
down to a whole number), and the report lists what changed. Every value
is worked out and checked before anything is written. One of:

--formula EXPR sets levels A to B (--levels, default 1 to LevelMax - 1)
from an expression in L, the level; LevelMax, the file's LevelMax; and
old, the level's experience as "show" prints it. Numbers, + - * / ^,
comparisons, "c ? a : b" and muParser's functions (min, max, exp, ln,
log10, sqrt, abs, rint, ...):
  --formula "1000*L^2.2"      --formula "max(old, 1000*L^2)"
  --levels 51-149 --formula "old*1.5"
A formula that does not parse, or a value that is not a number, not
finite or negative at some level, is refused, naming the level.

--through L1=XP1,L2=XP2,... draws a smooth rising curve through two or
more anchor levels: a monotone cubic (Fritsch-Carlson, PCHIP) in log
space, that is ln(experience) as a piecewise cubic of the level whose
slope at an inner anchor is the weighted harmonic mean of the growth of
the segments beside it, and at the first and last anchor that segment's
growth. Two anchors give a geometric curve (the same growth every level).
Each anchor level gets its XP exactly; levels between the anchors follow
the curve; levels outside them are left as they are unless --extend
continues the end segments' growth per level below the first and above
the last anchor, over --levels A-B (default 1 to LevelMax - 1). Anchors
whose experience does not rise with the level, or is 0 or less, are
refused, naming them.

--smooth A-B replaces levels A to B by the same kind of curve from level
A - 1 to level B + 1, both of which must exist (A at least 2, B at most
LevelMax - 2), hold experience above 0 and rise; the slopes at its ends
follow the growth just outside (at A - 2 and B + 2, where it rises),
limited so that the curve keeps rising. A bump left by a hand edit goes:
"--smooth 87" on a geometric curve brings level 87 back onto it.

Options:
  --formula EXPR     the experience as an expression in L, LevelMax, old
  --levels A-B       the levels --formula (or --through --extend) sets;
                     "A" alone is one level
  --through L=XP,... anchor levels with their experience, 2 or more
  --extend           with --through: carry the end segments' growth on
                     over the levels outside the anchors
  --smooth A-B       the levels to replace ("A" alone is one level)

A malformed option, a formula that does not parse and anchors that do not
rise or are 0 or less are usage errors (exit status 2); a level beyond
LevelMax - 1 or a value that does not fit is refused with exit status 1.
)help";

// Export writes a CSV rather than saving FILE. The page promises writing through a renamed
// temporary file and refusing any target that loads as an Exp.dat: exit 2 for such a target, and 1
// when the target cannot be read to tell.
constexpr std::string_view kExportHelp =
    R"(Writes the levels of FILE as CSV ("," between fields, "." as the decimal
separator): the header line level,LevelCode,experience, then one line per
level from 1 to LevelMax with its experience as the window shows it; the
final level's experience reads "final". OUT.csv is written through a
temporary file renamed over it once complete, so a failed export leaves it
as it was; "-" writes to standard output. An OUT.csv that loads as an
Exp.dat (FILE itself, another server's table, a .sav or a kept version,
also through a link) is never replaced: that is a usage error (exit
status 2); one that cannot be read to tell is refused with exit status 1.

Options:
  --csv OUT.csv   the file to write
)";

// This page fixes the CSV rules import accepts. Levels run 1 to N without gaps, with N at most
// 250. LevelCode must fit the signed 16-bit range. The last row must read "final", so a file cut
// short is caught. A decimal comma such as "1500,5" is taken only when fields are not split at
// ",". The --delimiter list here, ", ; | : or tab", names what that option is documented to
// accept.
constexpr std::string_view kImportHelp =
    R"(Replaces the levels of FILE with those of a CSV file as "expdat export"
writes it, then saves as the window's Save does with multiplying index 1
(FILE.sav first; FILE must exist). Every row is checked before anything is
written, and the first bad row is named by its line: levels run 1, 2, 3 ...
N (N from 1 to 250) without gaps, LevelCode is a whole number from -32768 to
32767, experience is a number ("." as the decimal separator). The last row
is the final level and must say so: its experience reads "final" (as export
writes it), and the file holds 0 for it as always. A last row that gives an
experience (an empty or 0 one too), or lacks a field, is refused, naming its
line, as a file that may be cut short (a copy or a transfer that lost its
end would otherwise lower LevelMax or drop a level's experience). A header
line, blank lines, a UTF-8 byte order mark, LF, CR LF or CR line ends and
quoted fields are accepted. The file must be UTF-8 text (UTF-16 and other
encodings are refused, naming the line). Exporting and importing again gives
the bytes the window's Save writes.

Fields are split at ",", or at ";" or a tab when the header line is split
so, or at what a first line "sep=;" names, or at --delimiter. In a file
not split at ",", numbers may also carry "," as the decimal separator, as
French spreadsheets write them ("1500,5").

A FILE that does not load as a table (damaged, or some other file) is
replaced only with --replace-broken, and never when FILE is reached through
a symbolic link: name the real path then.

Options:
  --csv IN.csv       the file to read; "-" reads standard input (at most 1 MiB)
  --delimiter C      the field delimiter: , ; | : or tab
  --replace-broken   let the CSV's table replace a FILE that does not load
)";

// The steps run in the order CSV, --levelmax, LEVEL=XP, --index, so the index also divides levels
// set in the same run: with --index 2, "5=1000" is stored as 500. --index-target is what lets a
// repeated run change nothing. With --csv, the text says the index is applied every time, since
// the CSV's levels never passed through it.
constexpr std::string_view kApplyHelp =
    R"(Brings FILE to a declared table with one save, as the window would: the
levels of a CSV file (--csv, read and checked as "import" reads it, so a CSV
whose last row does not mark the final level is refused as cut short; a
FILE that does not load is replaced only with --replace-broken, as import
does), then LevelMax (--levelmax N), then single levels
(LEVEL=XP, as "set"), then the multiplying index (--index N, as "scale"),
which divides all of it, the levels just set included. What it would write
is compared with FILE first: when FILE already holds it, nothing is written
and the backup stays as it was, so running it again changes nothing. Only
one of these steps is needed.

The index alone divides again at every run. --index-target LEVEL=XP makes it
apply once. When LEVEL of FILE shows XP already, the index counts as
applied: it is left out, and the levels set are stored as it would leave
them. Otherwise the index is applied if it brings LEVEL (after the steps
before it) to XP; anything else is refused, naming both values, and
nothing is written. Name a level whose experience the index changes. With
--csv every run starts again from the CSV's levels, which never went
through the index: it is applied at every run, giving the same table.

Options:
  --csv IN.csv           the levels to start from; "-" reads standard input
  --delimiter C          the CSV's field delimiter: , ; | : or tab
  --replace-broken       with --csv: let it replace a FILE that does not load
  --levelmax N           the highest level, 1 to 250
  --index N              the multiplying index, 1 to 30
  --index-target L=XP    apply the index only while level L does not show
                         XP yet
)";

// This is the only prose that lists -q, --quiet itself. commandHelp adds the shared quiet line
// only when the command's option rules lack --quiet, so those rules and this text must agree, or
// the line shows twice or not at all. Here 1 means the files differ, and a file that cannot be
// loaded is 2.
constexpr std::string_view kDiffHelp =
    R"(Compares the tables two files load as and prints a differing LevelMax and
every level whose LevelCode or experience (as the window shows it) differs,
one line each, as "A's value -> B's value"; "absent" stands for a level
beyond a file's LevelMax. Only what the window shows is compared: not the
header's other fields, record 0, the fourth text column or the padding.
Either side may be a kept version: FILE@N for version N of FILE's history,
FILE@-K for its K-th newest ("expdat diff FILE@-3 FILE": what the last
three saves changed). Files that hold the same levels in different bytes
(a "38010,5" where a save writes "38010", other padding) are equal; the
line that says so adds "in different bytes" and where they first differ.

Options:
  -q, --quiet   print nothing; only the exit status tells

Exit status: 0 when equal (the levels, whatever the bytes), 1 when different,
2 when a file cannot be loaded or on a usage error.
)";

// The JSON keys named here (version, kept, size, path, levelMax, level1, belowFinal, nextChange)
// are the ones runHistory writes for a version that loads. kept is written as a UTC stamp by
// utcTime.
constexpr std::string_view kHistoryHelp =
    R"(Lists the versions of FILE that its saves kept in FILE.history/ beside it
(for a linked FILE, beside the file the link leads to), oldest first, one
line each: the version number (never reused), when it was kept (UTC), its
size, its LevelMax, the experience of level 1 and of the level below the
final one, and what the next newer version (or, for the newest, FILE itself)
changed against it. Every save that changes FILE keeps the bytes it
replaces as the next version; the newest 20 are kept (--history N of the
saving commands). "expdat diff FILE@N FILE" shows what changed since
version N; FILE@-K names the K-th newest.

Options:
  --json   one JSON object: file and versions, each with version, kept,
           size, path, levelMax, level1, belowFinal and nextChange
)";

// Restore writes the kept bytes exactly, not a table rebuilt by a save. N may be written as -K;
// runRestore parses both forms with the same versionNumberIn that reads FILE@N operands.
constexpr std::string_view kRestoreHelp =
    R"(Puts version N of FILE's history back through the normal save: FILE.sav
first, and FILE as it is now becomes a version itself, so a restore can be
undone by another. FILE receives the version's bytes exactly as they are
kept (its numbers, padding and columns the load does not read included),
not the table as a save would write it anew. A version that does not load
is refused, naming why; so is a version the history does not keep, saying
which it keeps. N may also be -K, the K-th newest. A version may be put
back over a FILE that does not load, but never through a symbolic link.
--dry-run (-n) says what would change and writes nothing.
)";

// The option lines spell out the value forms kOptionsNote describes, including that -o=OUT names
// the file "=OUT". The page promises the 800x500 default and the 200x150 to 8000x8000 bounds of
// --size. When plot is not built in, commandHelp puts plotUnavailable's reason above this text.
constexpr std::string_view kPlotHelp =
    R"(Draws the experience of levels 1 to LevelMax - 1 of each FILE as a chart:
the level and experience axes with ticks and labels, a curve per FILE, a
dashed line at each final level and a title naming the files. Several
files share one picture, for example a file and its backup for "before and
after" ("expdat plot Exp.dat.sav Exp.dat -o change.png"), each curve in
its own colour, dash pattern and marker (blue solid, orange dashed,
near-black dotted, ...: they read apart in grey too), with a legend naming
them in a corner of the chart that no curve crosses (or above the chart
when every corner is taken). FILE@N and FILE@-K name versions of FILE's
history, as for "diff". The ending of OUT chooses PNG or SVG. Needs no
display: it draws on Qt's offscreen platform unless QT_QPA_PLATFORM names
another. Axis labels shorten large numbers: k = 1000, M = 10^6, G = 10^9.

Options:
  -o, --output OUT   the picture to write, ending in .png or .svg; also
                     -oOUT and --output=OUT (-o=OUT names the file "=OUT")
  --label NAME       the legend's name for a FILE instead of its path; give
                     it once per FILE, in the same order (with one FILE it
                     adds a legend)
  --log              logarithmic experience axis; levels at or below 0 are
                     left out and counted in the subtitle
  --size WxH         size in pixels, default 800x500, from 200x150 to
                     8000x8000
)";

} // namespace

// Finds a command's prose by a linear search of a fixed table of 13 names, compared exactly, case
// included. An unknown name yields an empty view, and commandHelp then prints usage and notes with
// no prose between them.
std::string_view helpProse(std::string_view command) {
    static constexpr std::pair<std::string_view, std::string_view> kProse[]{
        {"show", kShowHelp},     {"check", kCheckHelp},       {"scale", kScaleHelp},
        {"set", kSetHelp},       {"levelmax", kLevelMaxHelp}, {"curve", kCurveHelp},
        {"export", kExportHelp}, {"import", kImportHelp},     {"apply", kApplyHelp},
        {"diff", kDiffHelp},     {"history", kHistoryHelp},   {"restore", kRestoreHelp},
        {"plot", kPlotHelp},
    };
    for (const auto& [name, prose] : kProse) {
        if (name == command) {
            return prose;
        }
    }
    return {};
}

namespace {

// This note is appended to programHelp and to every command page. Its leading newline leaves a
// blank line after the text before it, which always ends in a newline.
constexpr std::string_view kNumberNote = R"(
Numbers on the command line and in CSV files use "." as the decimal
separator, whatever the locale.
)";

// Unlike the other notes, this one has no leading newline, so both callers add a "\n" before it to
// keep the blank line. Its --exit-code wording (3, with 1, 2 and 4 unchanged) follows
// kExitChanged, kExitFailed, kExitUsage and kExitSavedUnsure.
constexpr std::string_view kSaveNote =
    R"(Every save first copies FILE to FILE.sav beside it, then replaces FILE
atomically with exactly the bytes the window's Save writes: FILE is never
left missing, empty or half-written. A save holds a lock on FILE's folder
from loading FILE to replacing it and refuses FILE if another program
changed it meanwhile.

A save that finds FILE's levels already as asked but its bytes in another
form than a save writes (a "38010,5", other padding) still rewrites FILE:
the report says "no level changed; only the bytes' form changed", and
--exit-code exits 3, as for any file written. The next run writes nothing.

Every save that changes FILE also keeps the bytes it replaces as a numbered
version in FILE.history/ beside it ("expdat history FILE" lists them,
"expdat restore FILE N" puts one back).

Options of every command that saves:
  -n, --dry-run    do everything but write: the same checks and the same
                   report of what would change; no FILE.sav, no version
  --json           one JSON object on standard output: command, dryRun, ok,
                   changed and files, each with file, ok, changed,
                   levelMax {before, after}, changes [{level, old, new}],
                   backup and error ("man expdat" tells the details)
  --exit-code      exit 3 when a file changed (or, with --dry-run, would
                   change), 0 when every file already held what it would
                   write; 1, 2 and 4 keep their meaning
  --wait SECONDS   how long to wait for another save of the same file to
                   end, 0 to 3600 (default 10)
  --history N      how many earlier versions FILE.history/ keeps, 0 to
                   10000 (default 20; 0 keeps none and leaves it as it is)
)";

// It begins with a newline. After the "Options:" heading that commandHelp may add, that starts the
// next line; after a prose options list, it leaves one blank line before the -q entry.
constexpr std::string_view kQuietNote = R"(
  -q, --quiet      print nothing on standard output; errors still go to
                   standard error, and the exit status tells the outcome
)";

// The parsing this describes: "-nq" is "-n -q", "--dry" means "--dry-run" when no other option
// begins so, and "-5=3" or "-.5" stays an operand. Only programHelp prints this note; a command
// page carries only the quiet line.
constexpr std::string_view kOptionsNote = R"(
Options go before or after the command and between its operands, as GNU
programs take them: short ones together (-nq is -n -q), a short one's value
joined or apart (-oOUT or -o OUT; -o=OUT names the file "=OUT"), a long
one's value after "=" or apart (--output=OUT or --output OUT), and a long
one by any unique beginning of its name (--dry for --dry-run). "--" ends
the options. A word that begins with "-" and a digit, or that reads as a
number ("-5=3", "-.5"), is an operand, never an option.

Options of every command:
  -q, --quiet      print nothing on standard output; errors still go to
                   standard error, and the exit status tells the outcome
  -h, --help       the command's help (the same as "expdat help COMMAND")
)";

// Lists the five statuses 0 to 4 held in kExitOk through kExitSavedUnsure. Only programHelp prints
// it; check, diff and the saving commands also state theirs on their own pages.
constexpr std::string_view kExitStatus = R"(
Exit status:
  0  success; check: every file is valid (with --strict: and has no
     warning); diff: the files are equal
  1  a file could not be read, loaded or saved, or an edit does not fit it;
     check: a file is invalid (with --strict: or has a warning); diff: the
     files differ
  2  usage error: unknown command or option, missing or malformed argument;
     diff: a file could not be loaded; diff and check: their report could
     not be written
  3  only with --exit-code: a file changed (or, with --dry-run, would change)
  4  a file was saved, but reading it back or writing the report failed;
     running the command again would apply the edit twice
)";

// Text broken between its words into lines of at most 76 columns, as the
// help's prose is.
std::string wrappedText(std::string_view text) {
    // A word stays on the current line when its length plus one space plus the word fits in 76
    // columns. At 70 columns, a 5-letter word ends at 76 and stays; a 6-letter word would reach 77
    // and moves to a new line.
    constexpr std::size_t kColumns = 76;
    std::string out;
    std::size_t lineStart = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Only a line that already holds something can break, so a word longer than 76 columns is
        // placed alone on its own line. Runs of spaces give empty words and are kept as written,
        // and a "\n" inside the text is not used as a break point.
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > kColumns) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        // npos means this was the last word: the whole remainder is consumed and the loop ends.
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    // Empty text gives just "\n".
    return out + '\n';
}

} // namespace

std::string programHelp() {
    std::string text = "Usage: expdat [OPTION...] COMMAND [ARGUMENTS]\n"
                       "       expdat COMMAND --help\n"
                       "       expdat help [COMMAND]\n"
                       "       expdat --help | --version\n\n"
                       "Reads and edits Exp.dat, a game server's table of experience per level,\n"
                       "by the same rules as the Level XP Editor window. FILE is the path of an\n"
                       "Exp.dat file.\n\nCommands:\n";
    for (const Command& command : commands()) {
        text += usageLines("  ", command.usage);
        // plotUnavailable() is empty when plot can run. Otherwise plot is kept in the list and
        // marked, so the command list is the same in every build.
        const bool missing = command.runner == runPlot && !plotUnavailable().empty();
        text += "      " + std::string(command.summary) + (missing ? " (not in this build)" : "") +
                "\n";
    }
    text += kOptionsNote;
    text += kNumberNote;
    // kSaveNote has no leading newline, so the blank line before it is added here.
    text += "\n";
    text += kSaveNote;
    text += kExitStatus;
    return text;
}

std::optional<std::string> commandHelp(std::string_view name) {
    const Command* command = findCommand(name);
    if (command == nullptr) {
        return std::nullopt;
    }
    // The usage lines are followed by a blank line before any note or prose.
    std::string text = usageLines("Usage: expdat ", command->usage) + "\n";
    if (command->runner == runPlot && !plotUnavailable().empty()) {
        // The reason gets a full stop, is wrapped at 76 columns and is followed by a blank line,
        // so it reads as a paragraph above the prose.
        text += wrappedText(std::string(plotUnavailable()) + ".") + "\n";
    }
    text += helpProse(command->name);
    // A command that declares --quiet among its own option rules documents it in its prose, as
    // kDiffHelp does, and the shared quiet line is then left out.
    const bool ownQuiet =
        std::any_of(command->options.begin(), command->options.end(),
                    [](const OptionRule& rule) { return rule.name == "--quiet"; });
    if (!ownQuiet) {
        // Prose without an options list of its own (set, levelmax, restore) gets the heading here.
        // The search needs the newline on both sides, as in "\nOptions:\n", so a mention of
        // "Options:" inside a sentence does not count.
        if (text.find("\nOptions:\n") == std::string::npos) {
            text += "\nOptions:";
        }
        text += kQuietNote;
    }
    text += kNumberNote;
    // Only commands marked as saving get the backup rules and the save options.
    if (command->saves) {
        text += "\n";
        text += kSaveNote;
    }
    return text;
}

} // namespace lxe::cli
