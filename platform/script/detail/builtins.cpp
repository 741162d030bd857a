// The built-in functions: one row per function {name, argument counts,
// body}. Text positions count from 1; comparison mode 0 is binary (code
// units), 1 ignores letter case.
#include <unicode/uchar.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/com/typeinfo.h"
#include "platform/script/detail/interp.h"

namespace script::detail {

namespace {

using Body = Value (*)(Interpreter&, std::vector<Arg>&);

// The name is in upper case, as Find looks it up. A body may read its first minArgs arguments
// unchecked, because CallBuiltin has verified that they are there; later ones need Given.
struct Builtin {
    const char16_t* name;
    int minArgs, maxArgs;
    Body body;
};

// An optional argument can be absent in two ways: the list ends before it, or its place was left
// blank between commas.
bool Given(const std::vector<Arg>& a, std::size_t i) { return i < a.size() && !a[i].missing; }

bool IsNull(const std::vector<Arg>& a, std::size_t i) { return Given(a, i) && a[i].Get().vt() == VT_NULL; }

// Maps one code unit to one code unit and leaves surrogates alone, so the length never changes.
// InStr, Replace and Split depend on this: a position found in the folded text is used directly in
// the original.
std::u16string Upper(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r)
        if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_toupper(c));
    return r;
}

LONG Count(Interpreter& in, const Arg& a) { return in.ToLong(a.Get()); }

// The comparison mode of argument i: 0 (default) or 1.
bool TextCompare(Interpreter& in, const std::vector<Arg>& a, std::size_t i) {
    if (!Given(a, i)) return false;
    const LONG m = in.ToLong(a[i].Get());
    // The callers count on Raise not returning; the range checks in this file guard later casts
    // and subtractions in the same way.
    if (m != 0 && m != 1) in.Raise(5);
    return m == 1;
}

Value Len(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    // Counts UTF-16 code units, so a character outside the basic plane counts as 2.
    return Value::I4(static_cast<LONG>(in.ToStr(a[0].Get()).size()));
}

Value Left(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    const std::u16string s = in.ToStr(a[0].Get());
    const LONG n = Count(in, a[1]);
    if (n < 0) in.Raise(5);
    // A count beyond the end gives the whole text, since substr clamps it.
    return in.MakeStr(std::u16string_view(s).substr(0, static_cast<std::size_t>(n)));
}

Value Right(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    const std::u16string s = in.ToStr(a[0].Get());
    const LONG n = Count(in, a[1]);
    if (n < 0) in.Raise(5);
    // Without the clamp, the subtraction below would wrap for a count larger than the text. For
    // "abc" and 5, k is 3 and the whole text comes back.
    const std::size_t k = std::min(s.size(), static_cast<std::size_t>(n));
    return in.MakeStr(std::u16string_view(s).substr(s.size() - k));
}

Value Mid(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    const std::u16string s = in.ToStr(a[0].Get());
    const LONG start = Count(in, a[1]);
    if (start < 1) in.Raise(5);
    // Stays at npos when no length is given, which takes the rest of the text.
    std::size_t len = std::u16string::npos;
    if (Given(a, 2)) {
        const LONG n = Count(in, a[2]);
        if (n < 0) in.Raise(5);
        len = static_cast<std::size_t>(n);
    }
    const std::size_t from = static_cast<std::size_t>(start - 1);
    // A start past the end is an empty result, not an error. The test also keeps substr from
    // throwing on an offset larger than the text.
    if (from >= s.size()) return in.MakeStr(u"");
    return in.MakeStr(std::u16string_view(s).substr(from, len));
}

Value InStr(Interpreter& in, std::vector<Arg>& a) {
    // InStr([start,] text, find[, compare]).
    std::size_t k = 0;
    LONG start = 1;
    // The argument count alone decides the layout: with three or more, the first is the start. A
    // comparison mode can therefore be given only together with a start.
    if (a.size() >= 3) {
        if (!Given(a, 0)) in.Raise(5);
        start = Count(in, a[0]);
        if (start < 1) in.Raise(5);
        k = 1;
    }
    if (IsNull(a, k) || IsNull(a, k + 1)) return Value::Null();
    const std::u16string text = in.ToStr(a[k].Get()), find = in.ToStr(a[k + 1].Get());
    const bool fold = a.size() == 4 && TextCompare(in, a, 3);
    // The scan is charged before it is done, at two bytes per code unit, so that long searches
    // count against the limit of the call.
    in.Work((text.size() + find.size()) * 2);
    // The order of these two tests matters: an empty text gives 0 even when the text sought is
    // empty too, while an empty find in a non-empty text gives the start position.
    if (text.empty() || static_cast<std::size_t>(start) > text.size()) return Value::I4(0);
    if (find.empty()) return Value::I4(start);
    // Converts between positions from 1 and offsets from 0. InStr(3, "abcabc", "b") searches from
    // offset 2, matches at offset 4 and gives 5.
    const std::size_t at = fold ? Upper(text).find(Upper(find), static_cast<std::size_t>(start - 1))
                                : text.find(find, static_cast<std::size_t>(start - 1));
    return Value::I4(at == std::u16string::npos ? 0 : static_cast<LONG>(at + 1));
}

Value InStrRev(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0) || IsNull(a, 1)) return Value::Null();
    const std::u16string text = in.ToStr(a[0].Get()), find = in.ToStr(a[1].Get());
    // -1, also the default, stands for the end of the text and is resolved once the length is
    // known.
    LONG start = Given(a, 2) ? Count(in, a[2]) : -1;
    if (start == 0 || start < -1) in.Raise(5);
    const bool fold = TextCompare(in, a, 3);
    in.Work((text.size() + find.size()) * 2);
    if (text.empty()) return Value::I4(0);
    if (start == -1) start = static_cast<LONG>(text.size());
    if (static_cast<std::size_t>(start) > text.size()) return Value::I4(0);
    if (find.empty()) return Value::I4(start);
    // The last match lying wholly within the first start characters.
    if (find.size() > static_cast<std::size_t>(start)) return Value::I4(0);
    // The highest offset at which a match still ends within start; the test above keeps the
    // subtraction from wrapping. InStrRev("abcabc", "bc", 5) has last = 3, so the match at offset
    // 4 is passed over and the one at offset 1 gives 2.
    const std::size_t last = static_cast<std::size_t>(start) - find.size();
    const std::size_t at = fold ? Upper(text).rfind(Upper(find), last) : text.rfind(find, last);
    return Value::I4(at == std::u16string::npos ? 0 : static_cast<LONG>(at + 1));
}

Value UCase(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    return in.MakeStr(Upper(in.ToStr(a[0].Get())));
}

Value Trim(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    const std::u16string s = in.ToStr(a[0].Get());
    // Only the space character is stripped; tabs and line breaks stay.
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return in.MakeStr(std::u16string_view(s).substr(b, e - b));
}

Value Replace(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0) || IsNull(a, 1) || IsNull(a, 2)) return Value::Null();
    const std::u16string s0 = in.ToStr(a[0].Get()), find = in.ToStr(a[1].Get()), with = in.ToStr(a[2].Get());
    const LONG start = Given(a, 3) ? Count(in, a[3]) : 1;
    const LONG count = Given(a, 4) ? Count(in, a[4]) : -1;
    if (start < 1 || count < -1) in.Raise(5);
    const bool fold = TextCompare(in, a, 5);
    // The text before start is dropped from the result, not merely skipped: Replace("abcabc", "b",
    // "x", 3) gives "caxc".
    const std::u16string s = static_cast<std::size_t>(start) > s0.size() ? u"" : s0.substr(static_cast<std::size_t>(start - 1));
    in.Work((s.size() + find.size()) * 2);
    if (find.empty() || count == 0) return in.MakeStr(s);
    // Matches are sought in the folded copies, but the output is cut from s, so text that is not
    // replaced keeps its letter case.
    const std::u16string hay = fold ? Upper(s) : s, needle = fold ? Upper(find) : find;
    std::u16string out;
    std::size_t from = 0;
    LONG done = 0;
    for (;;) {
        const std::size_t at = (count != -1 && done >= count) ? std::u16string::npos : hay.find(needle, from);
        if (at == std::u16string::npos) {
            out.append(s, from, std::u16string::npos);
            break;
        }
        out.append(s, from, at - from);
        out += with;
        // Tested in each round, so that a long replacement text cannot grow out far beyond the
        // limit before MakeStr sees it.
        if (out.size() * 2 > in.MaxStringBytes()) return in.MakeStr(out);  // fails on the limit
        in.Work(with.size() * 2);
        // Continues behind the match in the source text. Inserted text is not searched again, so
        // replacing "a" with "aa" ends.
        from = at + find.size();
        ++done;
    }
    return in.MakeStr(out);
}

Value Split(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0)) return Value::Null();
    const std::u16string s = in.ToStr(a[0].Get());
    const std::u16string delim = Given(a, 1) ? in.ToStr(a[1].Get()) : u" ";
    const LONG count = Given(a, 2) ? Count(in, a[2]) : -1;
    if (count < -1) in.Raise(5);
    const bool fold = TextCompare(in, a, 3);
    in.Work(s.size() * 2);
    std::vector<std::u16string> parts;
    // An empty text or a count of 0 leaves parts empty, and the result is an array without
    // elements.
    if (!s.empty() && count != 0) {
        if (delim.empty()) {
            parts.push_back(s);
        } else {
            const std::u16string hay = fold ? Upper(s) : s, needle = fold ? Upper(delim) : delim;
            std::size_t from = 0;
            for (;;) {
                // The last permitted part takes the whole remainder, delimiters included:
                // Split("a,b,c", ",", 2) gives "a" and "b,c".
                if (count != -1 && static_cast<LONG>(parts.size()) == count - 1) {
                    parts.push_back(s.substr(from));
                    break;
                }
                const std::size_t at = hay.find(needle, from);
                if (at == std::u16string::npos) {
                    parts.push_back(s.substr(from));
                    break;
                }
                parts.push_back(s.substr(from, at - from));
                from = at + delim.size();
            }
        }
    }
    Value r;
    r.v.vt = VT_ARRAY | VT_VARIANT;
    r.v.parray = in.MakeArray(static_cast<LONG>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Value e = in.MakeStr(parts[i]);
        static_cast<VARIANT*>(r.v.parray->pvData)[i] = e.v;
        // The array element now owns the string; e must let go of it or it would be released
        // twice.
        VariantInit(&e.v);
    }
    return r;
}

Value Join(Interpreter& in, std::vector<Arg>& a) {
    const Value& list = a[0].Get();
    if (!list.IsArray() || !list.v.parray) in.Raise(13, u"'Join'");
    const std::u16string delim = Given(a, 1) ? in.ToStr(a[1].Get()) : u" ";
    SAFEARRAY* arr = list.v.parray;
    std::u16string out;
    // Walks the first dimension from the array's own lower bound, so arrays that do not begin at 0
    // work too.
    for (ULONG i = 0; i < arr->rgsabound[0].cElements; ++i) {
        const Value e = in.ElementOf(arr, arr->rgsabound[0].lLbound + static_cast<LONG>(i));
        if (i) out += delim;
        // Empty and Null elements add no text but keep their delimiter: "a", Empty, "b" joined
        // with "," give "a,,b".
        if (e.vt() != VT_EMPTY && e.vt() != VT_NULL) out += in.ToStr(e);
        // Stops building once over the limit; the oversized text then goes to MakeStr, as in
        // Replace.
        if (out.size() * 2 > in.MaxStringBytes()) break;
        in.Work((delim.size() + 1) * 2);
    }
    return in.MakeStr(out);
}

Value StrComp(Interpreter& in, std::vector<Arg>& a) {
    if (IsNull(a, 0) || IsNull(a, 1)) return Value::Null();
    std::u16string x = in.ToStr(a[0].Get()), y = in.ToStr(a[1].Get());
    if (TextCompare(in, a, 2)) {
        x = Upper(x);
        y = Upper(y);
    }
    in.Work((x.size() + y.size()) * 2);
    // Compares code unit values, not a locale's sort order. "B" against "a" gives -1 in binary
    // mode (0x42 < 0x61) and 1 when letter case is ignored.
    const int c = x.compare(y);
    return Value::I2(static_cast<SHORT>(c < 0 ? -1 : c > 0 ? 1 : 0));
}

// The leading number of a text in the C locale, blanks anywhere skipped.
Value Val(Interpreter& in, std::vector<Arg>& a) {
    // Null is an error here, whereas the text functions above pass it through.
    if (IsNull(a, 0)) in.Raise(94);
    const std::u16string raw = in.ToStr(a[0].Get());
    std::string s;
    for (char16_t c : raw) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
        // The first non-ASCII character ends the text, which also makes the narrowing cast below
        // lossless. As blanks are dropped before parsing, "1 2 3" reads as 123.
        if (c > 0x7F) break;
        s.push_back(static_cast<char>(c));
    }
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        unsigned long long v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            // 99 marks a character that is no digit in either base, so the one test d >= base ends
            // the number: "&H1G" reads as 1 and "&O78" as 7.
            int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
            // Testing v before it is multiplied keeps it within 36 bits, so the 64-bit arithmetic
            // cannot overflow.
            if (d >= base || v > 0xFFFFFFFFull) break;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        // Hex and octal values are read as signed by size: &HFFFF gives -1, &H10000 gives 65536
        // and &HFFFFFFFF gives -1 again. Anything larger stays positive.
        if (v <= 0xFFFF) return Value::R8(static_cast<SHORT>(static_cast<USHORT>(v)));
        if (v <= 0xFFFFFFFFull) return Value::R8(static_cast<LONG>(static_cast<ULONG>(v)));
        return Value::R8(static_cast<double>(v));
    }
    // The longest prefix of the form [+-]digits[.digits][(e|d)[+-]digits].
    std::size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
    // Set by a digit on either side of the point, so ".5" and "5." are numbers while "-" or "."
    // alone gives 0.
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') num.push_back(s[i++]), digits = true;
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') num.push_back(s[i++]), digits = true;
    }
    if (!digits) return Value::R8(0);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        // Reads ahead with j and takes the exponent over only if it has a digit: "1e+" is still 1.
        // The letter d is rewritten as e, the form strtod understands.
        std::size_t j = i + 1;
        std::string e = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) e.push_back(s[j++]);
        const std::size_t first = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - first < 6) e.push_back(s[j++]);
        if (j > first) num += e;
    }
    const double v = std::strtod(num.c_str(), nullptr);
    // strtod returns infinity for a number too large for a double, such as 1e400; that becomes
    // error 6.
    if (!std::isfinite(v)) in.Raise(6);
    return Value::R8(v);
}

Value CInt(Interpreter& in, std::vector<Arg>& a) { return in.Coerce(a[0].Get(), VT_I2); }
Value CLng(Interpreter& in, std::vector<Arg>& a) { return in.Coerce(a[0].Get(), VT_I4); }
Value CDbl(Interpreter& in, std::vector<Arg>& a) { return in.Coerce(a[0].Get(), VT_R8); }
Value CStr(Interpreter& in, std::vector<Arg>& a) {
    const Value& v = a[0].Get();
    // A string is returned as it is. For other types, the flag below asks for booleans as words,
    // not as numbers.
    if (v.vt() == VT_BSTR) return v;
    return in.Coerce(v, VT_BSTR, VARIANT_ALPHABOOL);
}

Value IsNumeric(Interpreter& in, std::vector<Arg>& a) {
    const Value& v = a[0].Get();
    switch (v.vt()) {
        // Empty counts as numeric; Null, dates and arrays fall to the default and do not.
        case VT_EMPTY: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_BOOL: case VT_UI1:
        case VT_I1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
            return Value::Bool(true);
        case VT_BSTR: {
            Value n;
            in.Work(v.Text().size() * 2);
            // A trial conversion whose failure is the answer, not a script error. It follows the
            // interpreter's locale, so the accepted decimal separator does too.
            return Value::Bool(SUCCEEDED(VariantChangeTypeEx(&n.v, &v.v, in.Locale(), 0, VT_R8)));
        }
        default: return Value::Bool(false);
    }
}

Value TypeName(Interpreter& in, std::vector<Arg>& a) {
    const Value& v = a[0].Get();
    if (v.IsArray()) return in.MakeStr(u"Variant()");
    switch (v.vt()) {
        case VT_EMPTY: return in.MakeStr(u"Empty");
        case VT_NULL: return in.MakeStr(u"Null");
        case VT_I2: return in.MakeStr(u"Integer");
        case VT_I4: return in.MakeStr(u"Long");
        case VT_R4: return in.MakeStr(u"Single");
        case VT_R8: return in.MakeStr(u"Double");
        case VT_CY: return in.MakeStr(u"Currency");
        case VT_DATE: return in.MakeStr(u"Date");
        case VT_BSTR: return in.MakeStr(u"String");
        case VT_BOOL: return in.MakeStr(u"Boolean");
        case VT_ERROR: return in.MakeStr(u"Error");
        case VT_UI1: return in.MakeStr(u"Byte");
        case VT_DISPATCH: {
            if (!v.v.pdispVal) return in.MakeStr(u"Nothing");
            ITypeInfo* ti = nullptr;
            std::u16string name = u"Object";
            HRESULT hr;
            // The object belongs to the host and its method may throw. That, like a failed call or
            // a missing type name, leaves the name at "Object".
            try {
                hr = v.v.pdispVal->GetTypeInfo(0, in.Locale(), &ti);
            } catch (...) {
                hr = E_UNEXPECTED;
            }
            if (SUCCEEDED(hr) && ti) {
                BSTR n = nullptr;
                if (SUCCEEDED(ti->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr)) && n && *n)
                    name.assign(n, SysStringLen(n));
                // Reached whether or not a name was found; SysFreeString accepts null.
                SysFreeString(n);
                ti->Release();
            }
            return in.MakeStr(name);
        }
        default: return in.MakeStr(u"Unknown");
    }
}

Value Bound(Interpreter& in, std::vector<Arg>& a, bool upper) {
    const Value& v = a[0].Get();
    if (!v.IsArray() || !v.v.parray) in.Raise(13);
    // Only the first dimension can be asked about; any other number raises error 9.
    if (Given(a, 1) && in.ToLong(a[1].Get()) != 1) in.Raise(9);
    LONG b = 0;
    // For an array without elements the upper bound is one below the lower, so a loop from LBound
    // to UBound runs no rounds.
    if (upper) SafeArrayGetUBound(v.v.parray, 1, &b);
    else SafeArrayGetLBound(v.v.parray, 1, &b);
    return Value::I4(b);
}
Value UBound(Interpreter& in, std::vector<Arg>& a) { return Bound(in, a, true); }
Value LBound(Interpreter& in, std::vector<Arg>& a) { return Bound(in, a, false); }

// Names must be in upper case and unique: the lookup is exact, and emplace would ignore a second
// row of the same name.
constexpr Builtin kBuiltins[] = {
    {u"LEN", 1, 1, Len},          {u"LEFT", 2, 2, Left},           {u"RIGHT", 2, 2, Right},
    {u"MID", 2, 3, Mid},          {u"INSTR", 2, 4, InStr},         {u"INSTRREV", 2, 4, InStrRev},
    {u"UCASE", 1, 1, UCase},      {u"TRIM", 1, 1, Trim},           {u"REPLACE", 3, 6, Replace},
    {u"SPLIT", 1, 4, Split},      {u"JOIN", 1, 2, Join},           {u"STRCOMP", 2, 3, StrComp},
    {u"VAL", 1, 1, Val},          {u"CINT", 1, 1, CInt},           {u"CLNG", 1, 1, CLng},
    {u"CDBL", 1, 1, CDbl},        {u"CSTR", 1, 1, CStr},           {u"ISNUMERIC", 1, 1, IsNumeric},
    {u"TYPENAME", 1, 1, TypeName}, {u"UBOUND", 1, 2, UBound},      {u"LBOUND", 1, 2, LBound},
};

const Builtin* Find(const std::u16string& folded) {
    // Built once, on the first lookup. The stored pointers stay valid because kBuiltins lives as
    // long as the program.
    static const std::unordered_map<std::u16string, const Builtin*> index = [] {
        std::unordered_map<std::u16string, const Builtin*> m;
        for (const Builtin& b : kBuiltins) m.emplace(b.name, &b);
        return m;
    }();
    auto it = index.find(folded);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

bool IsBuiltin(const std::u16string& folded) { return Find(folded) != nullptr; }

// folded selects the function, while name is the spelling shown in error messages. The checks run
// before the body, which indexes its required arguments without looking.
Value CallBuiltin(Interpreter& in, const std::u16string& folded, const std::u16string& name, std::vector<Arg>& args) {
    const Builtin* b = Find(folded);
    const int n = static_cast<int>(args.size());
    if (!b || n < b->minArgs || n > b->maxArgs) in.Raise(450, u"'" + name + u"'");
    // A list of the right length can still have a blank place among the required arguments; that
    // raises 449 instead of 450.
    for (int i = 0; i < b->minArgs; ++i)
        if (args[static_cast<std::size_t>(i)].missing) in.Raise(449, u"'" + name + u"'");
    for (Arg& a : args)
        if (!a.missing && a.Get().vt() == VT_DISPATCH && folded != u"TYPENAME") {
            // Objects give their default value.
            Value v = in.Deobj(a.Get());
            // The default value is fetched first, while the argument still leads to the object. It
            // then goes into the argument's own val, so a script variable passed by reference
            // keeps its object. TypeName is exempt because it reports on the object itself.
            a.ref = nullptr;
            a.val = std::move(v);
        }
    return b->body(in, args);
}

}  // namespace script::detail
