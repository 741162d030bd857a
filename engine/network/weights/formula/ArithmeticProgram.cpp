/*
 * Turns the text of an arithmetic formula into a flat list of steps over an array of doubles, and
 * runs that list. Compile splits the text into tokens, checks their order, then orders the
 * operators by precedence with an operand stack and an operator stack. It first records operands
 * as slots, because cell addresses are known only once constants, variables and steps are counted.
 * RunFormula then walks the steps, each reading two cells and writing a third, so variable cells
 * must hold their values before a run.
 */
#include "engine/network/weights/formula/ArithmeticProgram.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cmath>
#include <cstdint>

namespace netformula {

namespace {

// A higher precedence binds tighter; Compile uses that and the operation, and looks rows up by
// their character.
struct SOperatorRow {
    char16_t text;
    int precedence;
    int code;
    FormulaOperation operation;
};

void Add(double a, double b, double* r) { *r = a + b; }
void Subtract(double a, double b, double* r) { *r = a - b; }
void Multiply(double a, double b, double* r) { *r = a * b; }
void Divide(double a, double b, double* r) { *r = FormulaDivide(a, b); }

constexpr SOperatorRow kOperators[] = {
    {u'+', 1, 3, &Add}, {u'-', 1, 4, &Subtract}, {u'*', 2, 5, &Multiply}, {u'/', 2, 6, &Divide}};

const SOperatorRow* FindOperator(std::u16string_view text) {
    if (text.size() != 1) return nullptr;
    for (const SOperatorRow& row : kOperators)
        if (row.text == text[0]) return &row;
    return nullptr;
}

bool IsSpecial(char16_t c) { return c == u'(' || c == u')' || FindOperator(std::u16string_view(&c, 1)); }

// ASCII digits only, because FormulaNumber gets a digit's value by subtracting u'0'.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A letter followed by letters or digits (whole code points).
bool IsFieldName(std::u16string_view t) {
    const auto* s = reinterpret_cast<const UChar*>(t.data());
    const auto n = static_cast<std::int32_t>(t.size());
    for (std::int32_t i = 0; i < n;) {
        const bool first = i == 0;
        UChar32 c = 0;
        // Advances i by one or two units. An unpaired surrogate comes out as itself, is no letter
        // or digit, and so rejects the name.
        U16_NEXT(s, i, n, c);
        if (u_isalpha(c)) continue;
        if (first || !(c < 0x80 ? IsDigit(static_cast<char16_t>(c)) : u_isdigit(c))) return false;
    }
    return !t.empty();
}

bool IsNumber(std::u16string_view t) {
    int points = 0, digits = 0;
    for (char16_t c : t) {
        if (c == u'.')
            ++points;
        else if (IsDigit(c))
            ++digits;
        else
            return false;
    }
    // "5." and ".5" are numbers, a lone "." is not. Signs and exponents are refused, so "1e5" is
    // an error token.
    return digits > 0 && points <= 1;
}

int Classify(std::u16string_view t) {
    if (t == u"(") return kTokenOpen;
    if (t == u")") return kTokenClose;
    if (FindOperator(t)) return kTokenOperator;
    if (IsFieldName(t)) return kTokenField;
    if (IsNumber(t)) return kTokenNumber;
    return kTokenError;
}

// The operand and result places of compilation, resolved to cells once the
// numbers of constants, variables and results are known.
struct SSlot {
    // The index counts within its kind; constants, variables and step results each start at 0.
    enum Kind { kConstant, kVariable, kTemporary } kind;
    std::size_t index;
};

struct SPendingStep {
    SSlot first, second, result;
    FormulaOperation operation;
};

}  // namespace

// Never divides by zero: 0 / 0 gives 0, and any other a over 0 gives about 3.4e38 with the sign of
// a, so -5 / 0 is about -3.4e38.
double FormulaDivide(double a, double b) noexcept {
    if (b != 0) return a / b;
    if (a == 0) return 0;
    return std::copysign(3.4028234663852886e38, a);
}

// Expects text that IsNumber accepts, as it checks nothing itself. "1.05" gives whole 1, fraction
// 5 and scale 100, so 1 + 5 / 100; collecting the fraction as a whole number leaves one division
// at the end.
double FormulaNumber(std::u16string_view text) {
    double whole = 0, fraction = 0, scale = 1;
    bool afterPoint = false;
    for (char16_t c : text) {
        if (c == u'.') {
            afterPoint = true;
            continue;
        }
        const int d = c - u'0';
        if (afterPoint) {
            fraction = fraction * 10 + d;
            scale *= 10;
        } else {
            whole = whole * 10 + d;
        }
    }
    return whole + fraction / scale;
}

std::vector<SFormulaToken> TokenizeFormula(std::u16string_view text) {
    std::vector<SFormulaToken> tokens;
    std::u16string word;
    // Ends the current word and appends it as a token; false means it was an error token. An empty
    // word is skipped, so repeated blanks add nothing.
    auto flush = [&]() {
        if (word.empty()) return true;
        const int kind = Classify(word);
        tokens.push_back({kind, word});
        word.clear();
        return kind != kTokenError;
    };
    // Special characters end a word without blanks: "a+2" gives a, + and 2. Only space and tab
    // separate; a line break joins the word and makes it an error. After an error the list stops
    // without an end token.
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t') {
            if (!flush()) return tokens;
        } else if (IsSpecial(c)) {
            if (!flush()) return tokens;
            word.assign(1, c);
            if (!flush()) return tokens;
        } else {
            word += c;
        }
    }
    if (!flush()) return tokens;
    tokens.push_back({kTokenEnd, {}});
    return tokens;
}

bool CArithmeticProgram::Compile(CFormulaVariablesI& variables, std::u16string_view text, CFormulaCode& code) {
    // Cleared before any check, so after a failed compile the code has no steps and a null result,
    // which RunFormula answers with 0.
    code.m_constants.clear();
    code.m_names.clear();
    code.m_variableCount = 0;
    code.m_cells.clear();
    code.m_steps.clear();
    code.m_result = nullptr;

    const std::vector<SFormulaToken> tokens = TokenizeFormula(text);
    // Syntax: an operand (or ")") is followed by an operator, ")" or the
    // end; an operator (or "(", or the start) by an operand or "(".
    bool expectOperand = true;
    // This pass runs before a variable is asked for, so a text with misplaced tokens never reaches
    // UseVariable. It refuses an empty text, "()", "2 3" and a leading sign as in "-5". Unmatched
    // parentheses are found in the second pass.
    for (const SFormulaToken& t : tokens) {
        if (t.kind == kTokenError) return false;
        if (expectOperand) {
            if (t.kind == kTokenField || t.kind == kTokenNumber)
                expectOperand = false;
            else if (t.kind != kTokenOpen)
                return false;
        } else {
            if (t.kind == kTokenOperator)
                expectOperand = true;
            else if (t.kind != kTokenClose && t.kind != kTokenEnd)
                return false;
        }
    }

    std::vector<double> constants;
    std::vector<std::u16string> names;
    std::vector<SSlot> operands;
    std::vector<const SOperatorRow*> pending;  // null: "("
    std::vector<SPendingStep> steps;
    // Replaces the top two operands with one step's result. The right operand was pushed last and
    // is popped first, which matters for - and /. Step i writes temporary i, so no step overwrites
    // another's result.
    auto emit = [&](const SOperatorRow* op) {
        if (operands.size() < 2) return false;
        const SSlot second = operands.back();
        operands.pop_back();
        const SSlot first = operands.back();
        operands.pop_back();
        const SSlot result{SSlot::kTemporary, steps.size()};
        steps.push_back({first, second, result, op->operation});
        operands.push_back(result);
        return true;
    };
    for (const SFormulaToken& t : tokens) {
        switch (t.kind) {
        case kTokenNumber:
            // Each number gets its own constant, even when the same value occurs twice.
            operands.push_back({SSlot::kConstant, constants.size()});
            constants.push_back(FormulaNumber(t.text));
            break;
        case kTokenField: {
            int number = -1;
            if (!variables.UseVariable(t.text, &number) || number < 0) return false;
            const auto n = static_cast<std::size_t>(number);
            // Numbers come from the variable provider and may skip values; skipped places keep an
            // empty name but still get a cell. A repeated variable shares its cell.
            if (n >= names.size()) names.resize(n + 1);
            if (names[n].empty()) names[n] = t.text;
            operands.push_back({SSlot::kVariable, n});
            break;
        }
        case kTokenOpen:
            pending.push_back(nullptr);
            break;
        case kTokenClose:
            while (!pending.empty() && pending.back())
                if (!emit(pending.back()))
                    return false;
                else
                    pending.pop_back();
            if (pending.empty()) return false;  // no matching "("
            pending.pop_back();
            break;
        case kTokenOperator: {
            const SOperatorRow* op = FindOperator(t.text);
            // Stacked operators of equal or higher precedence go first, so 8-3-2 becomes (8-3)-2.
            // In 2+3*4 the + stays stacked while * arrives, so 3*4 is the first step and 2+12 the
            // second. An open parenthesis, stored as null, stops the loop.
            while (!pending.empty() && pending.back() && pending.back()->precedence >= op->precedence)
                if (!emit(pending.back()))
                    return false;
                else
                    pending.pop_back();
            pending.push_back(op);
            break;
        }
        case kTokenEnd:
            while (!pending.empty()) {
                if (!pending.back() || !emit(pending.back())) return false;  // an unclosed "("
                pending.pop_back();
            }
            break;
        default:
            return false;
        }
    }
    if (operands.size() != 1) return false;

    // Cells: constants, variables, step results.
    const std::size_t c = constants.size(), v = names.size();
    code.m_constants = constants;
    code.m_names = std::move(names);
    code.m_variableCount = v;
    // Sized once, before any address is taken: the steps and the result point into this array, so
    // resizing it later would leave them dangling.
    code.m_cells.assign(c + v + steps.size(), 0.0);
    for (std::size_t i = 0; i < c; ++i) code.m_cells[i] = constants[i];
    auto cell = [&](const SSlot& s) {
        // With 2 constants and 1 variable, the variable is cell 2 and the first step result cell
        // 3.
        const std::size_t base = s.kind == SSlot::kConstant ? 0 : s.kind == SSlot::kVariable ? c : c + v;
        return code.m_cells.data() + base + s.index;
    };
    code.m_steps.reserve(steps.size());
    for (const SPendingStep& s : steps) code.m_steps.push_back({cell(s.first), cell(s.second), cell(s.result), s.operation});
    // For a formula without operators, such as "5", this is the constant's or variable's own cell
    // and there are no steps.
    code.m_result = cell(operands.back());
    return true;
}

double RunFormula(const CFormulaCode& code) noexcept {
    // The order matters: a step may read results that earlier steps wrote. Constant and variable
    // cells are only read, so the same code can run again with new variable values.
    for (const SFormulaStep& s : code.Steps()) s.operation(*s.first, *s.second, s.result);
    return code.Result() ? *code.Result() : 0.0;
}

}  // namespace netformula
