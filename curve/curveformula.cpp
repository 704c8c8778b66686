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
        Error error(ErrorCode::FormulaDoesNotParse);
        error.value = quoted(formula);
        error.text = reason;
        return finished(std::move(error));
    }

    std::string formula_;
    MuParser parser_;
};

// An error of `code` about the formula.
Error formulaError(ErrorCode code, std::string_view formula) {
    Error error(code);
    error.value = quoted(formula);
    return error;
}

// The words of FormulaTooLong give this limit.
static_assert(kMaxFormulaBytes == 1000);

} // namespace

Result<void> checkFormula(std::string_view formula) {
    if (formula.find_first_not_of(" \t") == std::string_view::npos) {
        return finished(Error(ErrorCode::FormulaEmpty));
    }
    if (formula.size() > kMaxFormulaBytes) {
        Error error(ErrorCode::FormulaTooLong);
        error.count = static_cast<long long>(formula.size());
        return finished(std::move(error));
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
        Error error = formulaError(ErrorCode::FormulaAssigns, formula);
        error.otherValue = quoted(formula.substr(at - (compound ? 1 : 0), compound ? 2 : 1));
        error.position = static_cast<int>(at + 1 - (compound ? 1 : 0));
        return finished(std::move(error));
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
        Error error = formulaError(ErrorCode::FormulaManyValues, formula);
        error.count = static_cast<long long>(values.value().size());
        return finished(std::move(error));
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
        if (!std::isfinite(value) || value < 0) {
            Error error = formulaError(ErrorCode::FormulaValueUnfit, formula);
            error.otherValue = std::move(error.value);
            error.value = formatNumber(value, kPointSeparator);
            error.record = level;
            return finished(std::move(error));
        }
        values.push_back({level, value});
    }
    return values;
}

} // namespace lxe::curve
