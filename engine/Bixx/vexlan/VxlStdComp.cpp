/*
 * Implements the standard operators and functions of the expression language and registers them
 * with the component in four groups. Each built-in receives a result slot, an argument array and
 * the component, fills the slot, and returns 0 or a kVxl code for a type mismatch, a zero divisor
 * or a jump such as return. Families of similar built-ins share one helper that checks nulls and
 * types, then applies a small function passed in. Most operators answer null when an operand is
 * null, and that test comes before the type checks. TTVxlStdComp::Initialize walks the table at
 * the end, which ties names and signatures to the functions.
 */
#include "engine/Bixx/vexlan/VxlStdComp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/uchar.h>

#include "engine/Bixx/vexlan/VxlText.h"

namespace vxl {

// Reads exactly the first n entries, so n must not exceed the number of arguments the signature
// provides.
bool AnyNull(const TTResult* args, int n) {
    for (int i = 0; i < n; ++i)
        if (args[i].GetType() == TTResult::kNull) return true;
    return false;
}

// Text of exactly kMaxTextUnits still fits; one unit more gives a mismatch and leaves the result
// untouched. SetString gets only a pointer, so the length of the text is not passed on to it.
int SetText(TTResult* result, const std::u16string& text) {
    if (text.size() > TTVxlComp::kMaxTextUnits) return kVxlTypeMismatch;
    result->SetString(text.c_str());
    return 0;
}

}  // namespace vxl

namespace {

using vxl::AnyNull;
constexpr int kMismatch = kVxlTypeMismatch;

bool IsNumber(const TTResult& r) { return r.GetType() == TTResult::kInt || r.GetType() == TTResult::kReal; }
// Callers test IsNumber first, because anything that is not an integer is read through Real().
// Integers beyond 2^53 can lose their lowest digits here.
double AsReal(const TTResult& r) { return r.GetType() == TTResult::kInt ? static_cast<double>(r.Int()) : r.Real(); }
bool BothInt(const TTResult* a) { return a[0].GetType() == TTResult::kInt && a[1].GetType() == TTResult::kInt; }
// Integer arithmetic is done on unsigned values, where overflow is defined, and converted back
// here. The largest 64-bit integer plus 1 thus becomes the smallest one, whereas the same sum on
// signed operands would be undefined behaviour.
std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// ---- group 1 ----

int Return(TTResult* r, TTResult* a, TTVxlComp*) { return r->Assign(a[0]) == 0 ? kVxlReturn : kMismatch; }
// Break and Continue leave the result slot alone and speak only through their code. Return also
// ends with a nonzero code when it succeeds, after copying its argument into the result, so
// nonzero does not by itself mean failure.
int Break(TTResult*, TTResult*, TTVxlComp*) { return kVxlBreak; }
int Continue(TTResult*, TTResult*, TTVxlComp*) { return kVxlContinue; }

// Two integers stay integers; as soon as one operand is real, both are taken as doubles. 2 * 3
// gives the integer 6, 2 * 3.0 the real 6.0.
template <class IntOp, class RealOp>
int Arithmetic(TTResult* r, TTResult* a, IntOp intOp, RealOp realOp) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!IsNumber(a[0]) || !IsNumber(a[1])) return kMismatch;
    if (BothInt(a)) r->SetInt(intOp(a[0].Int(), a[1].Int()));
    else r->SetReal(realOp(AsReal(a[0]), AsReal(a[1])));
    return 0;
}

int Minus(TTResult* r, TTResult* a, TTVxlComp*) {
    return Arithmetic(r, a, [](std::int64_t x, std::int64_t y) { return Wrap(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)); },
                      [](double x, double y) { return x - y; });
}
int Times(TTResult* r, TTResult* a, TTVxlComp*) {
    return Arithmetic(r, a, [](std::int64_t x, std::int64_t y) { return Wrap(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y)); },
                      [](double x, double y) { return x * y; });
}
int Plus(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    // Strings are joined only if both sides are strings; a string with a number falls through to
    // Arithmetic and ends as a mismatch. The joined text is subject to the length limit in
    // SetText.
    if (a[0].GetType() == TTResult::kString && a[1].GetType() == TTResult::kString)
        return vxl::SetText(r, std::u16string(a[0].String()) + a[1].String());
    return Arithmetic(r, a, [](std::int64_t x, std::int64_t y) { return Wrap(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y)); },
                      [](double x, double y) { return x + y; });
}
int Divide(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!IsNumber(a[0]) || !IsNumber(a[1])) return kMismatch;
    // A zero divisor is reported for reals as well as integers, so a real division never yields
    // infinity merely because its divisor is 0.0.
    if (AsReal(a[1]) == 0.0 && (a[1].GetType() == TTResult::kReal || a[1].Int() == 0)) return kVxlDivZero;
    if (BothInt(a)) {
        const std::int64_t x = a[0].Int(), y = a[1].Int();
        // The smallest 64-bit integer divided by -1 does not fit and would be undefined, so -1 is
        // handled as a wrapping negation. Other integer quotients drop the fraction: 7 / 2 gives 3
        // and -7 / 2 gives -3, while 7 / 2.0 gives 3.5.
        r->SetInt(y == -1 ? Wrap(0 - static_cast<std::uint64_t>(x)) : x / y);
    } else {
        r->SetReal(AsReal(a[0]) / AsReal(a[1]));
    }
    return 0;
}

// False for null and for every non-boolean, so a failed IsTrue does not imply IsFalse.
bool IsTrue(const TTResult& r) { return r.GetType() == TTResult::kBool && r.Bool(); }
bool IsFalse(const TTResult& r) { return r.GetType() == TTResult::kBool && !r.Bool(); }

int Or(TTResult* r, TTResult* a, TTVxlComp*) {
    const bool n0 = a[0].GetType() == TTResult::kNull, n1 = a[1].GetType() == TTResult::kNull;
    // Three-valued logic: a true operand settles the answer even if the other is null. This must
    // precede the next test, which would turn null or true into null.
    if ((n0 && IsTrue(a[1])) || (IsTrue(a[0]) && n1)) return r->SetBool(true), 0;
    // The other operand's type is not examined here, so null or 5 gives null, not a mismatch.
    if (n0 || n1) return r->SetNull(), 0;
    if (a[0].GetType() != TTResult::kBool || a[1].GetType() != TTResult::kBool) return kMismatch;
    r->SetBool(a[0].Bool() || a[1].Bool());
    return 0;
}
int And(TTResult* r, TTResult* a, TTVxlComp*) {
    const bool n0 = a[0].GetType() == TTResult::kNull, n1 = a[1].GetType() == TTResult::kNull;
    // The mirror image of Or: a false operand decides despite a null, so null and false is false,
    // while null and true stays null.
    if ((n0 && IsFalse(a[1])) || (IsFalse(a[0]) && n1)) return r->SetBool(false), 0;
    if (n0 || n1) return r->SetNull(), 0;
    if (a[0].GetType() != TTResult::kBool || a[1].GetType() != TTResult::kBool) return kMismatch;
    r->SetBool(a[0].Bool() && a[1].Bool());
    return 0;
}

// -1, 0, 1 of two numbers; integers as signed 64-bit numbers.
int CompareNumbers(const TTResult* a) {
    // Two integers are compared exactly. Going through double would make 9007199254740993 and
    // 9007199254740992 equal.
    if (BothInt(a)) return a[0].Int() < a[1].Int() ? -1 : a[0].Int() > a[1].Int() ? 1 : 0;
    const double x = AsReal(a[0]), y = AsReal(a[1]);
    return x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;  // 2: unordered
}

template <class Test>
int Order(TTResult* r, TTResult* a, Test test) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!IsNumber(a[0]) || !IsNumber(a[1])) return kMismatch;
    const int c = CompareNumbers(a);
    // With NaN on either side all four orderings are false. The test for 2 is needed because 2 > 0
    // would otherwise make Greater and GreaterEq true.
    r->SetBool(c != 2 && test(c));
    return 0;
}
int Less(TTResult* r, TTResult* a, TTVxlComp*) { return Order(r, a, [](int c) { return c < 0; }); }
int Greater(TTResult* r, TTResult* a, TTVxlComp*) { return Order(r, a, [](int c) { return c > 0; }); }
int LessEq(TTResult* r, TTResult* a, TTVxlComp*) { return Order(r, a, [](int c) { return c <= 0; }); }
int GreaterEq(TTResult* r, TTResult* a, TTVxlComp*) { return Order(r, a, [](int c) { return c >= 0; }); }

int Equality(TTResult* r, TTResult* a, bool negate) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    bool equal;
    // An integer and a real may be equal, as in 1 = 1.0. NaN compares as 2, hence is unequal to
    // everything including itself, and <> gives true for it.
    if (IsNumber(a[0]) && IsNumber(a[1])) equal = CompareNumbers(a) == 0;
    else if (a[0].GetType() == TTResult::kString && a[1].GetType() == TTResult::kString)
        equal = std::u16string(a[0].String()) == a[1].String();
    else if (a[0].GetType() == TTResult::kBool && a[1].GetType() == TTResult::kBool) {
        // The stored 32-bit values.
        TTResult x, y;
        // ToInteger converts in place, so it is applied to local values and the arguments keep
        // their boolean type.
        x.Assign(a[0]), y.Assign(a[1]);
        x.ToInteger(), y.ToInteger();
        equal = x.Int() == y.Int();
    } else
        return kMismatch;
    r->SetBool(equal != negate);
    return 0;
}
int Equal(TTResult* r, TTResult* a, TTVxlComp*) { return Equality(r, a, false); }
int NotEqual(TTResult* r, TTResult* a, TTVxlComp*) { return Equality(r, a, true); }

int Negate(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    // The smallest 64-bit integer has no positive counterpart and comes back unchanged.
    if (a[0].GetType() == TTResult::kInt) return r->SetInt(Wrap(0 - static_cast<std::uint64_t>(a[0].Int()))), 0;
    if (a[0].GetType() == TTResult::kReal) return r->SetReal(-a[0].Real()), 0;
    return kMismatch;
}
int Not(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (a[0].GetType() != TTResult::kBool) return kMismatch;
    r->SetBool(!a[0].Bool());
    return 0;
}

// ---- group 2 ----

int ArLen(TTResult* r, TTResult* a, TTVxlComp*) {
    // A null argument is a mismatch here, unlike in StrLen, where it gives null.
    if (a[0].GetType() != TTResult::kArray) return kMismatch;
    r->SetInt(a[0].Count());
    return 0;
}
int Message(TTResult* r, TTResult* a, TTVxlComp* c) {
    if (a[0].ToString() != 0) return kMismatch;
    c->PostMessage(a[0].String());
    r->SetInt(1);  // as the OK button of a box would answer
    return 0;
}
// Makes no sound; it merely answers 0.
int Beep(TTResult* r, TTResult*, TTVxlComp*) { return r->SetInt(0), 0; }
// A null condition picks the third argument, just as false does. Both alternatives are already in
// the argument array by now, so this chooses between values and does not skip the evaluation of
// one.
int Iif(TTResult* r, TTResult* a, TTVxlComp*) {
    if (a[0].GetType() != TTResult::kBool && a[0].GetType() != TTResult::kNull) return kMismatch;
    return r->Assign(IsTrue(a[0]) ? a[1] : a[2]) == 0 ? 0 : kMismatch;
}
int Type(TTResult* r, TTResult* a, TTVxlComp*) { return r->SetInt(a[0].GetType()), 0; }
int New(TTResult* r, TTResult* a, TTVxlComp*) {
    if (a[0].GetType() != TTResult::kInt || a[0].Int() < 1) return kMismatch;
    const std::int64_t n = static_cast<std::uint32_t>(a[0].Int());
    // Only the low 32 bits of the size are used, so the lower bound has to be tested again:
    // 4294967296 passes the first check but becomes 0 here.
    if (n < 1 || n > TTVxlComp::kMaxElements) return kMismatch;
    r->SetArray(n);
    return 0;
}
int Free(TTResult* r, TTResult* a, TTVxlComp*) {
    // The argument is a reference, as the "r" in the table says, so Clear acts on the referenced
    // value itself. A missing target or one that holds no array is a mismatch.
    TTResult* target = a[0].Ref();
    if (target == nullptr || target->GetType() != TTResult::kArray) return kMismatch;
    target->Clear();
    r->SetInt(0);
    return 0;
}
int Call(TTResult*, TTResult* a, TTVxlComp* c) {
    // The range is checked on the 64-bit value, before the cast to int could fold a large number
    // into a valid node index.
    if (a[0].GetType() != TTResult::kInt || a[0].Int() < 0 || a[0].Int() >= c->NodeCount()) return kMismatch;
    // The code from Evaluate is passed on unchanged, so it need not be 0 or a mismatch.
    return c->Evaluate(static_cast<int>(a[0].Int()));
}

// ---- group 3 ----

template <class F>
int RealFunction(TTResult* r, TTResult* a, F f) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    // ToReal converts the argument in place, which is why Real() can be read right after it. No
    // domain check follows: sqrt of -1 gives NaN and log of 0 gives negative infinity, both with
    // code 0.
    if (a[0].ToReal() != 0) return kMismatch;
    r->SetReal(f(a[0].Real()));
    return 0;
}
int Sin(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::sin(x); }); }
int Cos(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::cos(x); }); }
int Tan(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::tan(x); }); }
int Exp(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::exp(x); }); }
int Log(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::log(x); }); }
int Sqrt(TTResult* r, TTResult* a, TTVxlComp*) { return RealFunction(r, a, [](double x) { return std::sqrt(x); }); }
int Pi(TTResult* r, TTResult*, TTVxlComp*) { return r->SetReal(3.141592653589793), 0; }

// The result is real even for two integers, so min of 2 and 3 is 2.0.
template <class F>
int TwoReals(TTResult* r, TTResult* a, F f) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToReal() != 0 || a[1].ToReal() != 0) return kMismatch;
    r->SetReal(f(a[0].Real(), a[1].Real()));
    return 0;
}
int Min(TTResult* r, TTResult* a, TTVxlComp*) { return TwoReals(r, a, [](double x, double y) { return x < y ? x : y; }); }
int Max(TTResult* r, TTResult* a, TTVxlComp*) { return TwoReals(r, a, [](double x, double y) { return x > y ? x : y; }); }
int Power(TTResult* r, TTResult* a, TTVxlComp*) { return TwoReals(r, a, [](double x, double y) { return std::pow(x, y); }); }

int Abs(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (a[0].GetType() == TTResult::kInt) {
        const std::int64_t v = a[0].Int();
        return r->SetInt(v < 0 ? Wrap(0 - static_cast<std::uint64_t>(v)) : v), 0;
    }
    if (a[0].GetType() == TTResult::kReal) return r->SetReal(std::fabs(a[0].Real())), 0;
    return kMismatch;
}

// Keeps the low 32 bits and extends their sign: 3000000000 becomes -1294967296.
std::int64_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// Truncated toward zero; values beyond the 64-bit range saturate.
std::int64_t Truncate(long double x) {
    // Only NaN differs from itself. It must be caught first, since it fails both range tests below
    // and converting it to an integer is undefined.
    if (!(x == x)) return 0;
    if (x >= 9223372036854775807.0L) return INT64_MAX;
    if (x <= -9223372036854775808.0L) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

int Int(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    switch (a[0].GetType()) {
        case TTResult::kInt: return r->SetInt(a[0].Int()), 0;
        // Reals and strings are cut to 32 bits while an integer argument keeps all 64. 2.9 gives
        // 2; 1e30 saturates at the 64-bit maximum first, whose low 32 bits then read as -1.
        case TTResult::kReal: return r->SetInt(Low32(Truncate(a[0].Real()))), 0;
        case TTResult::kString: return r->SetInt(Low32(vxl::ParseInt64(a[0].String()))), 0;
        default: return kMismatch;
    }
}

int Round(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (a[0].ToReal() != 0 || a[1].GetType() != TTResult::kInt) return kMismatch;
    const std::int64_t n = a[1].Int();
    const long double scale = std::pow(10.0L, static_cast<long double>(n));
    const long double x = a[0].Real();
    // The type of the result depends on n: real for a positive n, otherwise integer. For 1.239 and
    // n = 2, the scaled 123.9 plus 0.5 is cut to 124, giving 1.24.
    if (n > 0) r->SetReal(static_cast<double>(static_cast<long double>(Truncate(scale * x + 0.5L)) / scale));
    else r->SetInt(Truncate((scale * x + 0.5L) / scale));
    return 0;
}

int IntegerPair(TTResult* r, TTResult* a, bool quotient) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!BothInt(a)) return kMismatch;
    const std::int64_t x = a[0].Int(), y = a[1].Int();
    if (y == 0) return kVxlDivZero;
    // Both x / -1 and x % -1 are undefined for the smallest integer, hence the separate branch;
    // the remainder by -1 is 0 for every x. Otherwise the remainder takes the sign of the
    // dividend: -7 and 3 give quotient -2 and remainder -1.
    if (y == -1) r->SetInt(quotient ? Wrap(0 - static_cast<std::uint64_t>(x)) : 0);
    else r->SetInt(quotient ? x / y : x % y);
    return 0;
}
int Mod(TTResult* r, TTResult* a, TTVxlComp*) { return IntegerPair(r, a, false); }
int Div(TTResult* r, TTResult* a, TTVxlComp*) { return IntegerPair(r, a, true); }
int True(TTResult* r, TTResult*, TTVxlComp*) { return r->SetBool(true), 0; }
int False(TTResult* r, TTResult*, TTVxlComp*) { return r->SetBool(false), 0; }
int IsNull(TTResult* r, TTResult* a, TTVxlComp*) { return r->SetBool(a[0].GetType() == TTResult::kNull), 0; }

// ---- group 4 ----

int Str(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (a[0].GetType() == TTResult::kBool) return vxl::SetText(r, a[0].Bool() ? u"TRUE" : u"FALSE");
    if (a[0].ToReal() != 0) return kMismatch;
    char text[64];
    // %g keeps six significant digits, for integers too, since they were converted above: 1234567
    // becomes 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", a[0].Real());
    return vxl::SetText(r, vxl::Widen(text));
}

bool Strings(const TTResult* a, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i].GetType() != TTResult::kString) return false;
    return true;
}

int StrStr(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 2)) return r->SetNull(), 0;
    if (!Strings(a, 2)) return kMismatch;
    const std::size_t at = std::u16string(a[0].String()).find(a[1].String());
    // Positions count from 1, leaving 0 free to mean not found: "l" in "hello" gives 3. An empty
    // search text is found at 1.
    r->SetInt(at == std::u16string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
    return 0;
}
int SubStr(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 3)) return r->SetNull(), 0;
    if (a[0].GetType() != TTResult::kString || a[1].GetType() != TTResult::kInt || a[2].GetType() != TTResult::kInt)
        return kMismatch;
    const std::u16string text = a[0].String();
    const std::int64_t start = a[1].Int(), count = a[2].Int();
    // A start outside the text or a count below 1 gives empty text, not an error. The check also
    // keeps substr from throwing and negative numbers from being cast to huge sizes.
    if (start <= 0 || start > static_cast<std::int64_t>(text.size()) || count <= 0) return vxl::SetText(r, u"");
    // substr clips a count that runs past the end: "hello" from 4 with count 10 gives "lo".
    return vxl::SetText(r, text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}
int StrLen(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!Strings(a, 1)) return kMismatch;
    // Counts UTF-16 units, so a character stored as a surrogate pair counts as two.
    r->SetInt(static_cast<std::int64_t>(std::char_traits<char16_t>::length(a[0].String())));
    return 0;
}
int Val(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!Strings(a, 1)) return kMismatch;
    // Parsing stops at the first character that does not fit a number: "12ab" gives 12, and text
    // without a leading number gives 0 without an error.
    r->SetReal(std::atof(vxl::Narrow(a[0].String()).c_str()));
    return 0;
}
template <class F>
int MapText(TTResult* r, TTResult* a, F f) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!Strings(a, 1)) return kMismatch;
    std::u16string text = a[0].String();
    // Maps one UTF-16 unit to one unit, so the length never changes and the halves of a surrogate
    // pair are mapped separately.
    for (char16_t& c : text) c = f(c);
    return vxl::SetText(r, text);
}
int Lower(TTResult* r, TTResult* a, TTVxlComp*) { return MapText(r, a, vxl::Lower); }
int Upper(TTResult* r, TTResult* a, TTVxlComp*) { return MapText(r, a, vxl::Upper); }
template <class F>
int FirstIs(TTResult* r, TTResult* a, F f) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (!Strings(a, 1)) return kMismatch;
    // For empty text this reads the terminating zero, and the test below then answers false
    // without calling f.
    const char16_t c = a[0].String()[0];
    r->SetBool(c != 0 && f(c));
    return 0;
}
int IsLower(TTResult* r, TTResult* a, TTVxlComp*) { return FirstIs(r, a, [](char16_t c) { return u_islower(c) != 0; }); }
int IsUpper(TTResult* r, TTResult* a, TTVxlComp*) { return FirstIs(r, a, [](char16_t c) { return u_isupper(c) != 0; }); }
int IsAlpha(TTResult* r, TTResult* a, TTVxlComp*) { return FirstIs(r, a, vxl::IsLetter); }
int Char(TTResult* r, TTResult* a, TTVxlComp*) {
    if (AnyNull(a, 1)) return r->SetNull(), 0;
    if (a[0].GetType() != TTResult::kInt) return kMismatch;
    // Only the low 16 bits count: 65 and 65601 both give "A". A value of 0 there gives empty text.
    const char16_t text[2] = {static_cast<char16_t>(a[0].Int() & 0xFFFF), 0};
    r->SetString(text);
    return 0;
}

// The signature has one letter per argument. The functions index their arguments without checking
// a count, so it must match what the function reads.
struct Entry {
    int group;
    const char16_t* name;
    const char16_t* signature;
    TTBuiltin function;
};

// Negation is registered as "--", which keeps it apart from the two-operand "-". The names and
// signatures are literals and the table is static, so pointers to them stay valid for the whole
// run.
const Entry kStandard[] = {
    {1, u"return", u"v", Return}, {1, u"break", u"", Break}, {1, u"continue", u"", Continue},
    {1, u"-", u"vv", Minus}, {1, u"+", u"vv", Plus}, {1, u"or", u"vv", Or}, {1, u"*", u"vv", Times},
    {1, u"/", u"vv", Divide}, {1, u"and", u"vv", And}, {1, u"<", u"vv", Less}, {1, u">", u"vv", Greater},
    {1, u"<=", u"vv", LessEq}, {1, u">=", u"vv", GreaterEq}, {1, u"=", u"vv", Equal}, {1, u"<>", u"vv", NotEqual},
    {1, u"--", u"v", Negate}, {1, u"not", u"v", Not},
    {2, u"arlen", u"v", ArLen}, {2, u"message", u"v", Message}, {2, u"beep", u"", Beep}, {2, u"iif", u"vvv", Iif},
    {2, u"type", u"v", Type}, {2, u"new", u"v", New}, {2, u"free", u"r", Free}, {2, u"call", u"v", Call},
    {3, u"sin", u"v", Sin}, {3, u"cos", u"v", Cos}, {3, u"tan", u"v", Tan}, {3, u"pi", u"", Pi},
    {3, u"min", u"vv", Min}, {3, u"max", u"vv", Max}, {3, u"abs", u"v", Abs}, {3, u"exp", u"v", Exp},
    {3, u"log", u"v", Log}, {3, u"sqrt", u"v", Sqrt}, {3, u"int", u"v", Int}, {3, u"power", u"vv", Power},
    {3, u"round", u"vv", Round}, {3, u"mod", u"vv", Mod}, {3, u"div", u"vv", Div}, {3, u"true", u"", True},
    {3, u"false", u"", False}, {3, u"isnull", u"v", IsNull},
    {4, u"str", u"v", Str}, {4, u"strstr", u"vv", StrStr}, {4, u"substr", u"vvv", SubStr},
    {4, u"strlen", u"v", StrLen}, {4, u"val", u"v", Val}, {4, u"lower", u"v", Lower}, {4, u"upper", u"v", Upper},
    {4, u"islower", u"v", IsLower}, {4, u"isupper", u"v", IsUpper}, {4, u"isalpha", u"v", IsAlpha},
    {4, u"char", u"v", Char},
};

}  // namespace

// The base class is initialised before the built-ins are registered and the version suffix is set;
// keep that order.
int TTVxlStdComp::Initialize() {
    TTVxlComp::Initialize();
    for (const Entry& e : kStandard) RegisterBuiltin(e.group, e.name, e.signature, e.function);
    m_versionSuffix = u"1";
    return 0;
}
