// Formulas in the level, evaluated by muParser.

#include "curveshape.h"
#include "messagetext.h"
#include "muparserlibrary.h"
#include "numbertext.h"

#include <cmath>

namespace lxe::curve {

namespace {

// The names a formula reads, each bound to a muParser variable.
struct FormulaNames {
    double level = 1.0;
    double levelMax = 2.0;
    double old = 0.0;
};

// A parser of `formula` over the variables of `names`, which must outlive it:
// `names` first, so that its variables are there as long as the parser is.
class FormulaParser {
public:
    FormulaParser(std::shared_ptr<const MuParserLibrary> library, std::string_view formula)
        : formula_(formula)
        , parser_(std::move(library)) {
        const MuParserApi& api = parser_.api();
        api.defineVariable(parser_.handle(), std::string(kLevelName).c_str(), &names.level);
        api.defineVariable(parser_.handle(), std::string(kLevelMaxName).c_str(), &names.levelMax);
        api.defineVariable(parser_.handle(), std::string(kOldName).c_str(), &names.old);
        api.setExpression(parser_.handle(), formula_.c_str());
    }

    FormulaNames names;

    // The formula's values for the names as they stand, or muParser's reason
    // why it has none.
    Result<std::vector<double>> evaluate() {
        const MuParserApi& api = parser_.api();
        int count = 0;
        const double* values = api.evaluate(parser_.handle(), &count);
        if (api.failed(parser_.handle()) || values == nullptr) {
            std::string reason = api.errorMessage(parser_.handle());
            api.resetError(parser_.handle());
            while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
                reason.pop_back();
            }
            return formulaError(formula_, reason);
        }
        return std::vector<double>(values, values + count);
    }

private:
    static Error formulaError(std::string_view formula, const std::string& reason) {
        Error error("the formula " + quoted(formula) + " does not parse: " + reason +
                    " (it may use " + std::string(kLevelName) + ", " + std::string(kLevelMaxName) +
                    ", " + std::string(kOldName) +
                    ", numbers, + - * / ^, and muParser's functions such as min, max, exp, ln, "
                    "sqrt, rint)");
        error.value = std::string(formula);
        return error;
    }

    std::string formula_;
    MuParser parser_;
};

// Why a value cannot be a level's experience, or nullopt when it can.
std::optional<std::string> unfitValue(double value) {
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
    if (formula.find_first_not_of(" \t") == std::string_view::npos) {
        return Error("the formula is empty");
    }
    if (formula.size() > kMaxFormulaBytes) {
        return Error("the formula is " + std::to_string(formula.size()) +
                     " bytes long; a formula may have at most " + std::to_string(kMaxFormulaBytes));
    }
    // muParser would assign to L, old or LevelMax ("L=5" sets every level
    // to 5): a formula only computes, so an "=" that does not compare is a
    // mistake for "==", refused before anything is computed.
    for (std::size_t at = formula.find('='); at != std::string_view::npos;
         at = formula.find('=', at + 1)) {
        const char before = at > 0 ? formula[at - 1] : ' ';
        const char after = at + 1 < formula.size() ? formula[at + 1] : ' ';
        if (after == '=') {
            ++at; // "==": the second "=" is part of it
            continue;
        }
        if (before == '<' || before == '>' || before == '!') {
            continue;
        }
        const bool compound = before == '+' || before == '-' || before == '*' || before == '/';
        Error error("the formula " + quoted(formula) + " assigns with \"" +
                    std::string(formula.substr(at - (compound ? 1 : 0), compound ? 2 : 1)) +
                    "\" at byte " + std::to_string(at + 1 - (compound ? 1 : 0)) +
                    "; a formula only computes and compares: write \"==\" to compare");
        error.value = std::string(formula);
        return error;
    }
    const auto library = MuParserLibrary::shared();
    if (!library) {
        return library.error();
    }
    FormulaParser parser(library.value(), formula);
    const auto values = parser.evaluate();
    if (!values) {
        return values.error();
    }
    if (values.value().size() != 1) {
        Error error("the formula " + quoted(formula) + " gives " +
                    std::to_string(values.value().size()) +
                    " values separated by \",\"; it must give one");
        error.value = std::string(formula);
        return error;
    }
    return {};
}

Result<LevelValues> formulaValues(const expdat::LoadedTable& table, std::string_view formula,
                                  LevelSpan span) {
    if (auto checked = checkFormula(formula); !checked) {
        return checked.error();
    }
    if (auto fits = checkSpanFits(span, table.levelMax); !fits) {
        return fits.error();
    }
    FormulaParser parser(MuParserLibrary::shared().value(), formula);
    parser.names.levelMax = table.levelMax;
    LevelValues values;
    for (int level = span.first; level <= span.last; ++level) {
        parser.names.level = level;
        parser.names.old = shownExperience(table, level);
        const auto results = parser.evaluate();
        if (!results) {
            return results.error();
        }
        const double value = results.value().front();
        if (const auto unfit = unfitValue(value)) {
            Error error("level " + std::to_string(level) + ": the formula " + quoted(formula) +
                        " gives " + formatNumber(value, kPointSeparator) + ", " + *unfit +
                        "; a level's experience is a finite number, 0 or more");
            error.record = level;
            error.value = formatNumber(value, kPointSeparator);
            return error;
        }
        values.push_back({level, value});
    }
    return values;
}

} // namespace lxe::curve
