// expdat curve: a whole stretch of the curve from a formula, through anchor
// levels, or smoothed, stored as `set` stores numbers and saved once.

#include "commands.h"
#include "curveshape.h"
#include "editsession.h"
#include "editsteps.h"
#include "messagetext.h"
#include "numbertext.h"
#include "report.h"
#include "tableedits.h"

#include <variant>

namespace lxe::cli {

namespace {

using curve::Anchor;
using curve::LevelSpan;
using curve::LevelValues;

using curve::AnchorShape;
using curve::FormulaShape;
using curve::Shape;
using curve::SmoothShape;

// The shape a command line asks for, checked as far as it can be without
// the file; a usage message otherwise.
Result<Shape> shapeOf(const CommandLine& line) {
    const auto formula = line.value("--formula");
    const auto through = line.value("--through");
    const auto smooth = line.value("--smooth");
    if ((formula ? 1 : 0) + (through ? 1 : 0) + (smooth ? 1 : 0) != 1) {
        return Error("give one of --formula EXPR, --through L1=XP1,L2=XP2,... or --smooth A-B");
    }
    if (line.has("--extend") && !through) {
        return Error("--extend goes with --through");
    }
    std::optional<LevelSpan> levels;
    if (const auto text = line.value("--levels")) {
        if (smooth || (through && !line.has("--extend"))) {
            return Error(smooth ? "--smooth names its levels itself; --levels goes with --formula"
                                : "--levels goes with --formula, or with --through and --extend");
        }
        levels = curve::parseLevelSpan(*text);
        if (!levels) {
            return Error("--levels takes A-B, levels from 1 to " + std::to_string(kMaxLevelMax) +
                         " with A <= B, not " + quoted(*text));
        }
    }
    if (formula) {
        if (auto checked = curve::checkFormula(*formula); !checked) {
            return checked.error();
        }
        return Shape{FormulaShape{*formula, levels}};
    }
    if (through) {
        auto anchors = curve::parseAnchors(*through);
        if (!anchors) {
            return anchors.error();
        }
        return Shape{AnchorShape{std::move(anchors).value(), line.has("--extend"), levels}};
    }
    const auto span = curve::parseLevelSpan(*smooth);
    if (!span) {
        return Error("--smooth takes A-B, levels from 1 to " + std::to_string(kMaxLevelMax) +
                     " with A <= B, not " + quoted(*smooth));
    }
    return Shape{SmoothShape{*span}};
}

// "level 87" or "levels 1-149".
std::string levelsText(LevelSpan span) {
    return (span.first == span.last ? "level " : "levels ") + curve::spanText(span);
}

// The report's words in front of the changes: the levels the shape gave and how.
std::string shapeWords(const Shape& shape, const LevelValues& values) {
    const LevelSpan span{values.front().level, values.back().level};
    if (const auto* formula = std::get_if<FormulaShape>(&shape)) {
        return levelsText(span) + " = " + formula->formula + ": ";
    }
    if (const auto* through = std::get_if<AnchorShape>(&shape)) {
        return levelsText(span) + " through " + std::to_string(through->anchors.size()) +
               " anchors" + (through->extend ? ", extended" : "") + ": ";
    }
    return levelsText(span) + " smoothed: ";
}

} // namespace

int runCurve(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto shape = shapeOf(line);
    if (!shape) {
        return io.usageError(shownMessage(shape.error()));
    }
    const std::string& file = line.operands.front();
    Report report(line, io);
    editFile(report, file, line,
             [&](editor::EditSession& session,
                 const expdat::LoadedTable& before) -> Result<std::string> {
                 auto values = curve::shapeValues(shape.value(), before);
                 if (!values) {
                     return atStage(values.error(), ErrorStage::Edit, file);
                 }
                 // Each value is stored as `set` stores the number it is written as.
                 if (auto stored = storeLevels(
                         session, file, editor::levelEditsOf(values.value(), kDecimalSeparator));
                     !stored) {
                     return stored.error();
                 }
                 return shapeWords(shape.value(), values.value());
             });
    return report.finish();
}

} // namespace lxe::cli
