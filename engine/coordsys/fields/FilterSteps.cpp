/*
 * Runs the steps of a filter condition on a stack of operands. A step takes its operands off the
 * top through Take, checks their kinds with Numeric, TextOf or Compare, and pushes one result in
 * their place. A step that throws after Take leaves the stack without those operands, so
 * evaluation cannot resume on it. Comparisons and list tests give a 64-bit integer 0 or 1, which
 * later steps can use as a number.
 */
#include "engine/coordsys/fields/FilterSteps.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cmath>
#include <limits>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/expr/matching/LikeMatch.h"
#include "platform/mfc/exceptions.h"

namespace coordsys {
namespace {

[[noreturn]] void NotSupported() { AfxThrowNotSupportedException(); }

FilterOperand Bool(bool b) { return FilterOperand::Int(b ? 1 : 0); }

// The top n operands, removed from the stack.
std::vector<FilterOperand> Take(FilterStack& stack, int n) {
    // The size is tested before end() - n is formed, so a stack that is too short throws with its
    // operands still in place.
    if (n < 0 || stack.size() < static_cast<size_t>(n)) NotSupported();
    // Copying upwards keeps the push order: for a - b, args[0] is a and args[1] is b.
    std::vector<FilterOperand> args(stack.end() - n, stack.end());
    stack.resize(stack.size() - static_cast<size_t>(n));
    return args;
}

// Maps with the root locale, so the result does not depend on the machine's language. The first
// call only measures, because mapping can change the length, as when ß becomes SS.
std::u16string CaseMapped(const std::u16string& text, bool upper) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = upper ? u_strToUpper(nullptr, 0, text.data(), static_cast<int32_t>(text.size()), "", &status)
                            : u_strToLower(nullptr, 0, text.data(), static_cast<int32_t>(text.size()), "", &status);
    std::u16string out(static_cast<size_t>(n), u'\0');
    // Measuring into no buffer sets an overflow error, and ICU functions do nothing when entered
    // with a failed status, so it is cleared before the real call. Filling the buffer exactly
    // gives only a warning, which U_FAILURE lets pass.
    status = U_ZERO_ERROR;
    if (upper)
        u_strToUpper(out.data(), n, text.data(), static_cast<int32_t>(text.size()), "", &status);
    else
        u_strToLower(out.data(), n, text.data(), static_cast<int32_t>(text.size()), "", &status);
    if (U_FAILURE(status)) NotSupported();
    return out;
}

// Three-way comparison of two non-null operands by the rules of code 18.
int Compare(const FilterOperand& a, const FilterOperand& b, bool caseSensitive) {
    // Text compares only with text, and below a 32-bit integer only with another one; a mixed pair
    // throws. isNull is not looked at here, so callers must deal with nulls first.
    if (a.kind == FilterOperand::kText || b.kind == FilterOperand::kText) {
        if (a.kind != b.kind) NotSupported();
        if (caseSensitive) return a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
        UErrorCode status = U_ZERO_ERROR;
        const int r = u_strCaseCompare(a.text.data(), static_cast<int32_t>(a.text.size()), b.text.data(),
                                       static_cast<int32_t>(b.text.size()), U_FOLD_CASE_DEFAULT, &status);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == FilterOperand::kInt32 || b.kind == FilterOperand::kInt32) {
        if (a.kind != b.kind) NotSupported();
        return a.i32 < b.i32 ? -1 : a.i32 > b.i32 ? 1 : 0;
    }
    // A 64-bit integer beside a double is widened and compared with tolerance, so 5 equals
    // 5.00000000001. Two 64-bit integers compare exactly, even beyond 2^53 where a double would
    // round.
    if (a.kind == FilterOperand::kDouble || b.kind == FilterOperand::kDouble)
        return ::CompareWithTolerance(a.AsDouble(), b.AsDouble());
    return a.i64 < b.i64 ? -1 : a.i64 > b.i64 ? 1 : 0;
}

// A kInt32 operand is refused too, because IsNumeric accepts only kInt64 and kDouble. The result
// refers to the argument, which must outlive it.
const FilterOperand& Numeric(const FilterOperand& o) {
    if (o.isNull || !o.IsNumeric()) NotSupported();
    return o;
}

const FilterOperand& TextOf(const FilterOperand& o) {
    if (o.isNull || o.kind != FilterOperand::kText) NotSupported();
    return o;
}

}  // namespace

std::int64_t FilterOperand::AsInt64() const {
    switch (kind) {
        case kDouble:
            // Converting a double outside the 64-bit range is undefined in C++, so values at or
            // beyond 2^63 in size are refused. The negated range test also catches NaN, for which
            // both comparisons are false.
            if (!(f > -9.2233720368547758e18 && f < 9.2233720368547758e18)) NotSupported();
            return static_cast<std::int64_t>(f);
        case kInt32:
            return i32;
        case kInt64:
            return i64;
        default:
            NotSupported();
    }
}

double FilterOperand::AsDouble() const {
    switch (kind) {
        case kDouble:
            return f;
        case kInt32:
            return i32;
        case kInt64:
            return static_cast<double>(i64);
        default:
            NotSupported();
    }
}

void ArithmeticStep(FilterStack& stack, int op) {
    auto args = Take(stack, 2);
    const FilterOperand& a = Numeric(args[0]);
    const FilterOperand& b = Numeric(args[1]);
    if (a.kind == FilterOperand::kInt64 && b.kind == FilterOperand::kInt64) {
        // Wrapping arithmetic: a filter text can never overflow into
        // undefined behaviour.
        const auto x = static_cast<std::uint64_t>(a.i64), y = static_cast<std::uint64_t>(b.i64);
        std::int64_t r;
        switch (op) {
            case 10: r = a.i64 | b.i64; break;
            case 11: r = a.i64 & b.i64; break;
            case 12: r = a.i64 ^ b.i64; break;
            case 13: r = static_cast<std::int64_t>(x + y); break;
            case 14: r = static_cast<std::int64_t>(x - y); break;
            case 16: r = static_cast<std::int64_t>(x * y); break;
            case 17:
                // Zero and -1 are handled before the real division: the lowest 64-bit integer
                // divided by -1 would overflow, so that case negates in unsigned arithmetic.
                r = b.i64 == 0 ? 0
                    : (b.i64 == -1) ? static_cast<std::int64_t>(0 - x)
                                    : a.i64 / b.i64;
                break;
            default: NotSupported();
        }
        stack.push_back(FilterOperand::Int(r));
        return;
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    double r;
    switch (op) {
        case 13: r = x + y; break;
        case 14: r = x - y; break;
        case 16: r = x * y; break;
        case 17: r = y == 0 ? 0 : x / y; break;
        default: NotSupported();
    }
    stack.push_back(FilterOperand::Double(r));
}

void ComparisonStep(FilterStack& stack, int op, bool caseSensitive) {
    if (op == 30 || op == 31) {
        auto args = Take(stack, 3);
        bool result;
        if (args[0].isNull || args[1].isNull || args[2].isNull) {
            result = op == 31;
        } else {
            // args[0] is the tested value, args[1] the lower and args[2] the upper bound, both
            // included. Reversed bounds are not swapped, so 3 between 5 and 1 is false.
            const bool between =
                Compare(args[1], args[0], caseSensitive) <= 0 && Compare(args[0], args[2], caseSensitive) <= 0;
            result = op == 30 ? between : !between;
        }
        stack.push_back(Bool(result));
        return;
    }
    auto args = Take(stack, 2);
    const FilterOperand& a = args[0];
    const FilterOperand& b = args[1];
    // Looks only at the null flags, and must come before the null rule below, which would answer 0
    // for two nulls.
    if (op == 32) {
        stack.push_back(Bool(a.isNull == b.isNull));
        return;
    }
    // Unknown codes throw before the null test, so a null operand cannot hide one.
    if (op < 18 || (op > 23 && op != 28 && op != 29)) NotSupported();
    // One null makes = and <> both 0, and LIKE and NOT LIKE too, whereas NOT BETWEEN above gives
    // 1.
    if (a.isNull || b.isNull) {
        stack.push_back(Bool(false));
        return;
    }
    bool result;
    if (op == 28 || op == 29) {
        // The right operand is passed first, and caseSensitive plays no part in this match.
        const bool like = expr::LikeMatch(TextOf(b).text.c_str(), TextOf(a).text.c_str());
        result = op == 28 ? like : !like;
    } else {
        const int c = Compare(a, b, caseSensitive);
        switch (op) {
            case 18: result = c == 0; break;
            case 19: result = c != 0; break;
            case 20: result = c >= 0; break;
            case 21: result = c <= 0; break;
            case 22: result = c > 0; break;
            default: result = c < 0; break;
        }
    }
    stack.push_back(Bool(result));
}

void FunctionStep(FilterStack& stack, int function, int n) {
    auto args = Take(stack, n);
    auto need = [&](int count) {
        if (n != count) NotSupported();
    };
    auto number = [&](int i) { return Numeric(args[static_cast<size_t>(i)]).AsDouble(); };
    auto unary = [&](double (*f)(double)) {
        need(1);
        stack.push_back(FilterOperand::Double(f(number(0))));
    };
    switch (function) {
        case 10:
        case 11:
            need(1);
            stack.push_back(FilterOperand::Text(CaseMapped(TextOf(args[0]).text, function == 10)));
            return;
        case 28:
        case 29: {
            if (n < 2) NotSupported();
            bool found = false;
            for (int i = 1; i < n && !found; ++i) {
                // Reuses code 18, ignoring case, on a small stack of its own. Nulls do not match,
                // so a null first argument gives 0 for function 28 and 1 for 29. An argument of an
                // unfitting kind throws only if no earlier one matched.
                FilterStack pair{args[0], args[static_cast<size_t>(i)]};
                ComparisonStep(pair, 18, false);
                found = pair.back().i64 != 0;
            }
            stack.push_back(Bool(function == 28 ? found : !found));
            return;
        }
        case 30:
            need(1);
            // Counts UTF-16 units, so a character outside the basic plane counts as 2.
            stack.push_back(FilterOperand::Int(static_cast<std::int64_t>(TextOf(args[0]).text.size())));
            return;
        case 31:
            need(2);
            stack.push_back(FilterOperand::Text(TextOf(args[0]).text + TextOf(args[1]).text));
            return;
        case 32: {
            need(3);
            const std::u16string& text = TextOf(args[0]).text;
            const auto length = static_cast<std::uint64_t>(text.size());
            // Positions count from 1. Only the low 32 bits are kept, so a count of -1 becomes
            // 4294967295 and is then cut to what is left: "abcdef" from 3 with count 10 has 4 left
            // and gives "cdef".
            std::uint64_t start = static_cast<std::uint32_t>(Numeric(args[1]).AsInt64());
            std::uint64_t count = static_cast<std::uint32_t>(Numeric(args[2]).AsInt64());
            if (start == 0) start = 1;
            if (start > length) start = length;
            const std::uint64_t left = length - (start - 1);
            if (count > left) count = left;
            stack.push_back(FilterOperand::Text(left == 0 ? std::u16string() : text.substr(start - 1, count)));
            return;
        }
        case 33: unary([](double x) { return std::fabs(x); }); return;
        case 34: unary([](double x) { return std::acos(x); }); return;
        case 35: unary([](double x) { return std::asin(x); }); return;
        case 36: unary([](double x) { return std::atan(x); }); return;
        case 37:
        case 39: {
            need(1);
            const double v = function == 37 ? std::ceil(number(0)) : std::floor(number(0));
            // Going through AsInt64 makes a result outside the 64-bit range throw.
            stack.push_back(FilterOperand::Int(FilterOperand::Double(v).AsInt64()));
            return;
        }
        case 38: unary([](double x) { return std::cos(x); }); return;
        case 40: unary([](double x) { return std::log(x); }); return;
        case 41: unary([](double x) { return std::log10(x); }); return;
        case 42: {
            need(2);
            const std::int64_t a = Numeric(args[0]).AsInt64(), b = Numeric(args[1]).AsInt64();
            // A remainder by zero, and the one overflowing case, are refused
            // like any other operands the function cannot take.
            if (b == 0 || (a == std::numeric_limits<std::int64_t>::min() && b == -1)) NotSupported();
            // The sign follows the dividend, so -7 and 3 give -1; doubles were truncated first.
            stack.push_back(FilterOperand::Int(a % b));
            return;
        }
        case 43: {
            need(2);
            // The exponent is truncated to an integer, so 2 to the power 2.9 gives 4.
            stack.push_back(FilterOperand::Double(std::pow(number(0), static_cast<double>(Numeric(args[1]).AsInt64()))));
            return;
        }
        case 44:
        case 48: {
            need(2);
            const double x = number(0);
            const std::int64_t digits = Numeric(args[1]).AsInt64();
            if (digits < -18 || digits > 18) NotSupported();
            double m = 1;
            for (std::int64_t i = 0; i < (digits < 0 ? -digits : digits); ++i) m *= 10;
            double r;
            // Negative digits work left of the decimal point. 1234.567 with 2 digits gives 1234.57
            // rounded or 1234.56 truncated, and with -2 digits 1200 either way. Halves round away
            // from zero.
            if (function == 44)
                r = digits >= 0 ? std::round(x * m) / m : std::round(x / m) * m;
            else
                r = digits >= 0 ? std::trunc(x * m) / m : std::trunc(x / m) * m;
            stack.push_back(FilterOperand::Double(r));
            return;
        }
        case 45: {
            need(1);
            const double x = number(0);
            stack.push_back(FilterOperand::Int(x > 0 ? 1 : x < 0 ? -1 : 0));
            return;
        }
        case 46: unary([](double x) { return std::sin(x); }); return;
        case 47: unary([](double x) { return std::tan(x); }); return;
        default: NotSupported();
    }
}

}  // namespace coordsys
