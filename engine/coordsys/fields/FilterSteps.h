// Evaluation steps of the filter-condition node over its operand stack:
// operands, arithmetic, comparisons and the built-in functions. A step that
// cannot apply to its operands throws the class library's not-supported
// exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coordsys {

struct FilterOperand {
    enum Kind : int { kText = 0, kInt64 = 1, kDouble = 6, kInt32 = 7 };
    int kind = kInt64;
    bool isNull = false;
    std::u16string text;
    std::int64_t i64 = 0;
    double f = 0;
    std::int32_t i32 = 0;

    static FilterOperand Text(std::u16string t) { return {kText, false, std::move(t)}; }
    static FilterOperand Int(std::int64_t v) {
        FilterOperand o;
        o.i64 = v;
        return o;
    }
    static FilterOperand Double(double v) {
        FilterOperand o;
        o.kind = kDouble;
        o.f = v;
        return o;
    }
    static FilterOperand Null(int kind) {
        FilterOperand o;
        o.kind = kind;
        o.isNull = true;
        return o;
    }
    bool IsNumeric() const { return kind == kInt64 || kind == kDouble; }
    std::int64_t AsInt64() const;  // a double truncated, a 32-bit value widened
    double AsDouble() const;
};

using FilterStack = std::vector<FilterOperand>;

// Two numeric operands replaced by the result of the operator code (integer
// 10 OR, 11 AND, 12 XOR, 13 +, 14 -, 16 *, 17 /; double 13, 14, 16, 17; a
// division by zero gives 0).
void ArithmeticStep(FilterStack& stack, int op);
// Comparison codes 18..23 (= <> >= <= > <), 28/29 LIKE / NOT LIKE, 30/31
// BETWEEN / NOT BETWEEN, 32 both null or both not; the boolean result (a
// 64-bit integer 0 or 1) replaces the operands.
void ComparisonStep(FilterStack& stack, int op, bool caseSensitive);
// Built-in function code with its argument count taken from the stack top.
void FunctionStep(FilterStack& stack, int function, int argumentCount);

}  // namespace coordsys
