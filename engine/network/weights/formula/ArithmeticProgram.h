// Arithmetic formulas over named values, as network levels define computed
// attributes ("Length / Speed * 60"): tokens, a syntax check, compilation
// into a flat list of steps over value cells, and evaluation.
//
// The language: field names (a letter followed by letters or digits),
// decimal numbers (digits with at most one '.'), the operators + - * / with
// the usual precedence and left association, and parentheses. Division by
// zero gives 0 for 0 / 0 and the largest float value with the sign of the
// dividend otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace netformula {

// Token kinds.
enum : int { kTokenError = 0, kTokenEnd = 1, kTokenOpen = 2, kTokenClose = 3, kTokenField = 4, kTokenNumber = 5, kTokenOperator = 6 };

struct SFormulaToken {
    int kind = kTokenError;
    std::u16string text;
};

// The text spaced around operators and parentheses, split at blanks and
// tabs and classified; the last token is the end (or the first error).
std::vector<SFormulaToken> TokenizeFormula(std::u16string_view text);

// The value of a number token: integer and fraction parts accumulated apart.
double FormulaNumber(std::u16string_view text);

// a / b with the formulas' rule for a zero divisor.
double FormulaDivide(double a, double b) noexcept;

// The names a formula may read. UseVariable gives a name's number: the
// position of the name in the order of first use; false for a name that is
// not known.
class CFormulaVariablesI {
public:
    virtual bool UseVariable(const std::u16string& name, int* number) = 0;

protected:
    ~CFormulaVariablesI() = default;
};

// One step: result = operation(first, second), the three as cells of the
// code that holds the step.
using FormulaOperation = void (*)(double first, double second, double* result);
struct SFormulaStep {
    const double* first;
    const double* second;
    double* result;
    FormulaOperation operation;
};

// A compiled formula: its cells (constants, then one per variable, then the
// step results) and the steps over them. Steps point into the cells, so the
// code neither copies nor moves.
class CFormulaCode {
public:
    CFormulaCode() = default;
    CFormulaCode(const CFormulaCode&) = delete;
    CFormulaCode& operator=(const CFormulaCode&) = delete;

    const std::vector<SFormulaStep>& Steps() const noexcept { return m_steps; }
    // The cell of the whole result: the last step's result, or the one
    // operand of a formula without operators.
    const double* Result() const noexcept { return m_result; }
    // The value cells of the variables, by variable number.
    double* Variables() noexcept { return m_cells.data() + m_constants.size(); }
    std::size_t VariableCount() const noexcept { return m_variableCount; }
    const std::vector<std::u16string>& VariableNames() const noexcept { return m_names; }

private:
    friend class CArithmeticProgram;
    std::vector<double> m_constants;
    std::vector<std::u16string> m_names;
    std::size_t m_variableCount = 0;
    std::vector<double> m_cells;
    std::vector<SFormulaStep> m_steps;
    const double* m_result = nullptr;
};

// The formula compiler.
class CArithmeticProgram {
public:
    // Compiles `text` into `code` (which must be fresh), asking `variables`
    // for the number of every field the formula reads. False on a token
    // error, a syntax error, unbalanced parentheses or an unknown field;
    // `code` is then left empty.
    bool Compile(CFormulaVariablesI& variables, std::u16string_view text, CFormulaCode& code);
};

// Runs the steps of `code` in order; the result cell's value.
double RunFormula(const CFormulaCode& code) noexcept;

}  // namespace netformula
