// expdat curve: a whole stretch of the curve from a formula, through anchor
// levels, or smoothed, stored as `set` stores numbers and saved once.

#include "commands.h"
#include "curveshape.h"
#include "editsession.h"
#include "editsteps.h"
#include "messagetext.h"
#include "numbertext.h"
#include "report.h"

#include <variant>

namespace lxe::cli {

namespace {

using curve::Anchor;
using curve::LevelSpan;
using curve::LevelValue;
using curve::LevelValues;

struct FormulaShape {
    std::string formula;
    std::optional<LevelSpan> levels;
};
struct AnchorShape {
    std::vector<Anchor> anchors;
    bool extend = false;
    std::optional<LevelSpan> levels;
};
struct SmoothShape {
    LevelSpan levels;
};
using Shape = std::variant<FormulaShape, AnchorShape, SmoothShape>;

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

// All the levels that carry experience: 1 to LevelMax - 1.
LevelSpan everyLevel(const expdat::LoadedTable& table) {
    return {1, std::max(1, table.levelMax - 1)};
}

// "level 87" or "levels 1-149".
std::string levelsText(LevelSpan span) {
    return (span.first == span.last ? "level " : "levels ") + curve::spanText(span);
}

struct Shaped {
    LevelValues values;
    std::string what; // the report's words in front of the changes
};

Result<Shaped> valuesOf(const Shape& shape, const expdat::LoadedTable& table) {
    if (const auto* formula = std::get_if<FormulaShape>(&shape)) {
        const LevelSpan span = formula->levels.value_or(everyLevel(table));
        auto values = curve::formulaValues(table, formula->formula, span);
        if (!values) {
            return values.error();
        }
        return Shaped{std::move(values).value(),
                      levelsText(span) + " = " + formula->formula + ": "};
    }
    if (const auto* through = std::get_if<AnchorShape>(&shape)) {
        const auto extendOver = through->extend
                                    ? std::optional(through->levels.value_or(everyLevel(table)))
                                    : std::nullopt;
        auto values = curve::anchorValues(table, through->anchors, extendOver);
        if (!values) {
            return values.error();
        }
        const LevelSpan span{values.value().front().level, values.value().back().level};
        return Shaped{std::move(values).value(),
                      levelsText(span) + " through " + std::to_string(through->anchors.size()) +
                          " anchors" + (through->extend ? ", extended" : "") + ": "};
    }
    const LevelSpan span = std::get<SmoothShape>(shape).levels;
    if (auto fits = curve::checkSpanFits(span, table.levelMax); !fits) {
        return fits.error();
    }
    auto values = curve::smoothValues(table, span);
    if (!values) {
        return values.error();
    }
    return Shaped{std::move(values).value(), levelsText(span) + " smoothed: "};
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
    editFile(
        report, file, line,
        [&](editor::EditSession& session,
            const expdat::LoadedTable& before) -> Result<std::string> {
            auto shaped = valuesOf(shape.value(), before);
            if (!shaped) {
                return atStage(shaped.error(), ErrorStage::Edit, file);
            }
            // Each value is stored as `set` stores the number it is written as.
            std::vector<LevelEdit> edits;
            for (const LevelValue& value : shaped.value().values) {
                edits.push_back({value.level, formatNumber(value.experience, kDecimalSeparator)});
            }
            if (auto stored = storeLevels(session, file, edits); !stored) {
                return stored.error();
            }
            return shaped.value().what;
        });
    return report.finish();
}

} // namespace lxe::cli
