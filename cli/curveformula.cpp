// Formulas in the level, evaluated by muParser.

#include "curveshape.h"
#include "messagetext.h"
#include "numbertext.h"

#include <cmath>
#include <muParser.h>

namespace lxe::cli {

namespace {

constexpr char kSeparator = '.';

// The names a formula reads, each bound to a muParser variable.
struct FormulaNames {
    // These defaults are what checkFormula evaluates with, since it has no table: level 1,
    // LevelMax 2, old 0. formulaValues overwrites all three before each evaluation.
    double level = 1.0;
    double levelMax = 2.0;
    double old = 0.0;
};

// A parser of `formula` over the variables of `names`, which must outlive it.
void prepare(mu::Parser& parser, FormulaNames& names, std::string_view formula) {
    // DefineVar binds the variables by address, so `names` must outlive `parser`. Both callers
    // declare `names` before the try block that holds the parser.
    parser.DefineVar(std::string(kLevelName), &names.level);
    parser.DefineVar(std::string(kLevelMaxName), &names.levelMax);
    parser.DefineVar(std::string(kOldName), &names.old);
    parser.SetExpr(std::string(formula));
}

Error formulaError(std::string_view formula, const mu::ParserError& failure) {
    std::string reason = failure.GetMsg();
    // Trailing dots and spaces are trimmed so the reason runs straight into " (it may use ...)". A
    // message ending in ". " loses both characters.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    Error error("the formula " + quoted(formula) + " does not parse: " + reason + " (it may use " +
                std::string(kLevelName) + ", " + std::string(kLevelMaxName) + ", " +
                std::string(kOldName) + ", numbers, + - * / ^, and muParser's functions such as " +
                "min, max, exp, ln, sqrt, rint)");
    error.value = std::string(formula);
    return error;
}

// Why a value cannot be a level's experience, or nullopt when it can.
std::optional<std::string> unfitValue(double value) {
    // NaN is tested first because it fails every comparison below. Infinities are caught next, so
    // the later `value < 0` only ever sees finite numbers.
    if (std::isnan(value)) {
        return "not a number";
    }
    if (!std::isfinite(value)) {
        return std::string(value > 0 ? "not finite" : "not finite, and negative");
    }
    if (value < 0) {
        return "negative";
    }
    return std::nullopt;
}

} // namespace

Result<void> checkFormula(std::string_view formula) {
    // A formula of only spaces and tabs, or none at all, is refused before muParser sees it.
    if (formula.find_first_not_of(" \t") == std::string_view::npos) {
        return Error("the formula is empty");
    }
    FormulaNames names;
    try {
        mu::Parser parser;
        prepare(parser, names, formula);
        // One evaluation with the default names makes syntax errors surface here as ParserError,
        // without a table.
        parser.Eval();
        // Comma-separated expressions give several results: "1,2" gives 2 and is refused.
        if (parser.GetNumResults() != 1) {
            Error error("the formula " + quoted(formula) + " gives " +
                        std::to_string(parser.GetNumResults()) +
                        " values separated by \",\"; it must give one");
            error.value = std::string(formula);
            return error;
        }
    } catch (const mu::ParserError& failure) {
        return formulaError(formula, failure);
    }
    return {};
}

Result<LevelValues> formulaValues(const expdat::LoadedTable& table, std::string_view formula,
                                  LevelSpan span) {
    // The formula is checked again here, so formulaValues refuses empty or multi-valued formulas
    // even when called directly.
    if (auto checked = checkFormula(formula); !checked) {
        return checked.error();
    }
    if (auto fits = checkSpanFits(span, table.levelMax); !fits) {
        return fits.error();
    }
    FormulaNames names;
    names.levelMax = table.levelMax;
    LevelValues values;
    try {
        mu::Parser parser;
        prepare(parser, names, formula);
        // The span is inclusive. For span 1-3 the formula is evaluated three times, and the values
        // come out in ascending level order.
        for (int level = span.first; level <= span.last; ++level) {
            names.level = level;
            names.old = shownExperience(table, level);
            const double value = parser.Eval();
            if (const auto unfit = unfitValue(value)) {
                Error error("level " + std::to_string(level) + ": the formula " + quoted(formula) +
                            " gives " + formatNumber(value, kSeparator) + ", " + *unfit +
                            "; a level's experience is a finite number, 0 or more");
                // The first unfit value stops the loop, and no values are returned. The error
                // carries the level and the value as it was printed.
                error.record = level;
                error.value = formatNumber(value, kSeparator);
                return error;
            }
            values.push_back({level, value});
        }
    } catch (const mu::ParserError& failure) {
        return formulaError(formula, failure);
    }
    return values;
}

} // namespace lxe::cli
