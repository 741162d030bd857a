#include "engine/expr/expression/KeyFieldWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/io/Crc.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/expr/matching/Soundex.h"
#include "platform/mfc/exceptions.h"

namespace expr {
namespace {

bool IsBoundField(const CExprToken& t) {
    return t.tokenClass == kOperand && t.code == kName && !t.text.IsEmpty() && t.text.GetAt(0) != u'$';
}

// The leading decimal integer of a text, as the C run time reads it into a
// signed 32-bit value (saturating).
LONG LeadingInt(const WCHAR* p) {
    while (*p && WideIsSpace(*p)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    LONGLONG v = 0;
    while (*p >= u'0' && *p <= u'9') {
        v = v * 10 + (*p++ - u'0');
        if (v > 2147483648LL) v = 2147483648LL;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(v);
}

CWideString Upper(const CWideString& s) {
    CWideString u = s;
    u.MakeUpper();
    return u;
}

}  // namespace

ULONG HouseBucket(ULONGLONG n, ULONG divisor) {
    ULONGLONG v = divisor ? n / divisor : n;
    if (v > 255) v = 255;
    if (v < 16) return static_cast<ULONG>(v);
    int top = 7;
    while (!(v & (1u << top))) --top;
    const ULONG keep = 0xFu << (top - 3);
    return static_cast<ULONG>(v) & keep;
}

ULONG PackCharCodes(const WCHAR* text, LONGLONG n) {
    LONGLONG k = Utf16CountChars(text);
    if (n < k) k = n;
    if (k > 4) k = 4;
    ULONG result = 0;
    const WCHAR* p = text;
    for (LONGLONG i = 0; i < k; ++i, p = Utf16NextChar(p)) result = (result << 8) + (*p & 0xFF);
    return result;
}

ULONG PackPostalCode(const WCHAR* text) {
    ULONG result = 0;
    int i = 0;
    for (const WCHAR* p = text; *p && i < 5; p = Utf16NextChar(p), ++i) {
        if (*p >= u'0' && *p <= u'9')
            result = result * 16 + static_cast<ULONG>(*p - u'0');
        else
            result = result * 256 + *p;
    }
    return result;
}

ULONGLONG PackDigits(const WCHAR* text, ULONGLONG shift, ULONGLONG limit) {
    ULONGLONG acc = 0;
    for (const WCHAR* p = text; *p; p = Utf16NextChar(p)) {
        acc = (shift >= 64 ? 0 : acc << shift) + (*p & 0x0F);
        if (acc > limit) break;
    }
    return acc;
}

ULONG Hash32(const BYTE* bytes, size_t n) { return decore::Crc32Msb(bytes, n); }

ULONGLONG Hash64(const BYTE* bytes, size_t n) { return decore::Crc64Mixed(bytes, n); }

float SimilarityScore(const WCHAR* s1, const WCHAR* s2) {
    if (WideStrLen(s1) == WideStrLen(s2) && std::char_traits<WCHAR>::compare(s1, s2, WideStrLen(s1)) == 0)
        return 900.0f;
    // Characters by their first unit, positions by whole characters.
    std::vector<WCHAR> a, b;
    for (const WCHAR* p = s1; *p; p = Utf16NextChar(p)) a.push_back(*p);
    for (const WCHAR* p = s2; *p; p = Utf16NextChar(p)) b.push_back(*p);
    const long l1 = static_cast<long>(a.size()), l2 = static_cast<long>(b.size());
    const long m = std::max(l1, l2);
    const long w = m <= 10 ? 2 : (m <= 15 ? 3 : 4);
    std::vector<bool> f1(static_cast<size_t>(m), false), f2(static_cast<size_t>(m), false);
    long matched = 0;
    for (long i = 0; i < l1; ++i) {
        for (long j = std::max(0L, i - w); j < std::min(i + w, l2); ++j) {
            if (!f2[static_cast<size_t>(j)] && b[static_cast<size_t>(j)] == a[static_cast<size_t>(i)]) {
                f1[static_cast<size_t>(i)] = f2[static_cast<size_t>(j)] = true;
                ++matched;
                break;
            }
        }
    }
    if (matched == 0) return 0.0f;
    long t = 0, j = 0;
    for (long i = 0; i < l1; ++i) {
        if (!f1[static_cast<size_t>(i)]) continue;
        while (!f2[static_cast<size_t>(j)]) ++j;
        if (a[static_cast<size_t>(i)] != b[static_cast<size_t>(j)]) ++t;
        ++j;
    }
    const float mf = static_cast<float>(matched);
    return 300.0f * (mf - static_cast<float>(t) / 2.0f) / mf + 300.0f * mf / static_cast<float>(l2) +
           300.0f * mf / static_cast<float>(l1);
}

// ---- the key protocol ------------------------------------------------------

bool CKeyFieldWriter::Write(const WCHAR* formula, bool comparisons) {
    if (m_compiled) return true;
    m_compiled = Parse(formula, comparisons);
    return m_compiled;
}

bool CKeyFieldWriter::BindFieldNames(CKeyFieldListI& list) {
    for (const CExprTokenPtr& t : m_fields) {
        LONG id = 0;
        if (!list.GetFieldId(t->text.GetString(), id)) return false;
        t->SetFieldId(id);
    }
    return true;
}

bool CKeyFieldWriter::Prepare(CKeyFieldSourceI& source) {
    m_prepared = false;
    for (const CExprTokenPtr& t : m_fields) {
        if (!IsBoundField(*t)) continue;
        LONG id = 0, position = 0;
        if (!t->GetFieldId(id) || !source.Find(&id, position)) return false;
        t->SetIndex(position);
    }
    m_prepared = true;
    return true;
}

bool CKeyFieldWriter::EvaluateFirst() {
    if (!m_compiled || (!m_fields.empty() && !m_prepared)) return false;
    LONGLONG result = 0;
    const bool ok = Evaluate(result);
    m_key = static_cast<ULONGLONG>(result);
    m_noKey = !ok;
    return ok;
}

bool CKeyFieldWriter::EvaluateRecord(CKeyRecordI& record) {
    if (!m_compiled || !m_prepared) return false;
    CExprCallback loader;
    for (const CExprTokenPtr& t : m_fields) {
        if (!IsBoundField(*t)) continue;
        LONG position = 0;
        CFieldValuePtr value;
        if (!t->GetIndex(position) || !record.GetValue(position, value) || !value) return false;
        if (!loader.Bind(*value, *t)) return false;
    }
    return EvaluateFirst();
}

bool CKeyFieldWriter::NextKey64(ULONGLONG& key) {
    if (m_noKey) return false;
    key = m_key;
    LONGLONG next = 0;
    if (EvaluateIfReady(next))
        m_key = static_cast<ULONGLONG>(next);
    else
        m_noKey = true;
    return true;
}

bool CKeyFieldWriter::NextKey32(ULONG& key) {
    ULONGLONG k = 0;
    if (!NextKey64(k)) return false;
    key = static_cast<ULONG>(k);
    return true;
}

bool CKeyFieldWriter::GetParameterName(LONG index, CWideString& out) {
    if (index < 0 || static_cast<size_t>(index) >= m_parameters.size()) return false;
    out = m_parameters[static_cast<size_t>(index)]->text;
    return true;
}

bool CKeyFieldWriter::BindParameters(CKeyValueSourceI& source) {
    CExprCallback loader;
    for (const CExprTokenPtr& t : m_parameters) {
        CFieldValuePtr value;
        if (!source.GetValue(t->text.GetString(), value) || !value) return false;
        if (!loader.Bind(*value, *t)) return false;
    }
    return true;
}

// ---- the key functions -----------------------------------------------------

void CKeyFieldWriter::OnFunction(CExprToken& f) {
    if (!m_compiled) Reject();
    const LONG n = f.argCount;
    if (n < 0) Reject();
    Need(static_cast<size_t>(n));
    if (f.functionId < 0 || f.functionId > kExcludeSpaces) Reject();
    CExprTokenList a(static_cast<size_t>(n));
    for (LONG i = n - 1; i >= 0; --i) a[static_cast<size_t>(i)] = Pop();

    auto count = [&](LONG expected) {
        if (n != expected) Reject();
    };
    auto num = [&](size_t i) {
        if (!a[i]->IsNumeric()) Reject();
        return static_cast<ULONGLONG>(a[i]->GetInt64());
    };
    auto text = [&](size_t i) -> const CWideString& {
        if (a[i]->kind != kText) Reject();
        return a[i]->textValue;
    };
    auto setInt = [&](ULONGLONG v) {
        f.intValue = static_cast<LONGLONG>(v);
        f.kind = kInteger;
    };
    auto setText = [&](const CWideString& s) {
        f.textValue = s;
        f.kind = kText;
    };

    switch (f.functionId) {
    case kShiftLeft: {
        count(2);
        const ULONGLONG v = num(0), c = num(1);
        setInt(c >= 64 ? 0 : v << c);
        break;
    }
    case kShiftRight: {
        count(2);
        const ULONGLONG v = num(0), c = num(1);
        setInt(c >= 64 ? 0 : v >> c);
        break;
    }
    case kMinorBits: {
        count(2);
        const ULONGLONG v = num(0);
        const ULONGLONG bits = std::min<ULONGLONG>(num(1), 64);
        setInt(bits == 0 ? 0 : (bits == 64 ? v : v & ((1ull << bits) - 1)));
        break;
    }
    case kMajorBits: {
        count(2);
        const ULONGLONG v = num(0);
        const ULONGLONG bits = std::min<ULONGLONG>(num(1), 64);
        setInt(bits == 0 ? 0 : (bits == 64 ? v : v >> (64 - bits)));
        break;
    }
    case kStrLeft:
    case kStrRight: {
        count(2);
        const CWideString& s = text(0);
        const LONGLONG k = static_cast<LONGLONG>(num(1));
        const int length = s.GetLength();
        if (k >= length)
            setText(s);
        else if (k <= 0)
            setText(CWideString(u""));
        else
            setText(f.functionId == kStrLeft ? s.Left(static_cast<int>(k)) : s.Right(static_cast<int>(k)));
        break;
    }
    case kStrMid: {
        count(3);
        const CWideString& s = text(0);
        const LONGLONG start = static_cast<LONGLONG>(num(1));
        const LONGLONG k = static_cast<LONGLONG>(num(2));
        const int length = s.GetLength();
        if (start < 0 || start >= length) {
            setText(CWideString(u""));
            break;
        }
        CWideString rest = s.MidToEnd(static_cast<int>(start));
        if (k >= 0 && k < rest.GetLength()) rest = rest.Left(static_cast<int>(k));
        setText(rest);
        break;
    }
    case kTrimLeadSp:
    case kTrimTailSp:
    case kTrimAllSp: {
        count(1);
        CWideString s = text(0);
        if (f.functionId != kTrimTailSp) s.TrimLeft();
        if (f.functionId != kTrimLeadSp) s.TrimRight();
        setText(s);
        break;
    }
    case kMakeUpper:
    case kMakeLower: {
        count(1);
        CWideString s = text(0);
        if (f.functionId == kMakeUpper)
            s.MakeUpper();
        else
            s.MakeLower();
        setText(s);
        break;
    }
    case kStrToInt:
        count(1);
        f.intValue = LeadingInt(text(0).GetString());
        f.kind = kInteger;
        break;
    case kCharCode:
        count(2);
        setInt(PackCharCodes(text(0).GetString(), static_cast<LONGLONG>(num(1))));
        break;
    case kFixSL: {
        count(3);
        const ULONGLONG shift = num(0), limit = num(1);
        setInt(PackDigits(text(2).GetString(), shift, limit));
        break;
    }
    case kVarSL: {
        count(2);
        const ULONGLONG limit = num(0);
        const CWideString& s = text(1);
        const int l = s.GetLength();
        const ULONGLONG shift = l <= 4 ? 4 : (l <= 6 ? 3 : (l <= 8 ? 2 : 1));
        setInt(PackDigits(s.GetString(), shift, limit));
        break;
    }
    case kSndx:
    case kSndxFix:
    case kHashedSndx32:
    case kHashedSndx64:
        count(2);
        Soundex(f, a);
        break;
    case kHash32:
    case kHash64: {
        count(1);
        if (a[0]->kind != kBytes) Reject();
        const ULONG bytes = a[0]->GetByteCount();
        if (bytes == 0)
            setInt(0);
        else if (f.functionId == kHash32)
            setInt(Hash32(a[0]->GetBytes(), bytes));
        else
            setInt(Hash64(a[0]->GetBytes(), bytes));
        break;
    }
    case kIsEqualUncertain: {
        count(3);
        const CWideString ua = Upper(text(0)), ub = Upper(text(1));
        if (!a[2]->IsNumeric()) Reject();
        const double threshold = a[2]->GetDouble();
        f.intValue = SimilarityScore(ub.GetString(), ua.GetString()) >= threshold ? 1 : 0;
        f.kind = kBoolean;
        break;
    }
    case kHouse:
        count(1);
        setInt(HouseBucket(num(0)) & 0xFFFF);
        break;
    case kHouseRange:
        count(4);
        HouseRange(f, a);
        break;
    case kPostalCode: {
        count(1);
        if (a[0]->kind == kText) {
            setInt(PackPostalCode(a[0]->textValue.GetString()));
        } else {
            CWideString digits;
            digits.Format(u"%lu", static_cast<unsigned long>(static_cast<ULONG>(num(0))));
            setInt(PackPostalCode(digits.GetString()));
        }
        break;
    }
    case kCombine:
        if (n < 2) Reject();
        Combine(f, a);
        break;
    case kExcludeSpaces: {
        count(1);
        CWideString out;
        for (const WCHAR* p = text(0).GetString(); *p; ++p)
            if (!WideIsSpace(*p)) out.AppendChar(*p);
        setText(out);
        break;
    }
    default:
        Reject();
    }
    Push(f);
}

void CKeyFieldWriter::Soundex(CExprToken& f, const CExprTokenList& a) {
    if (a[0]->kind != kText || a[1]->kind != kText) Reject();
    CSoundexRuleSetPtr set;
    if (!GetSoundexRegistry().Find(a[1]->textValue.GetString(), set)) Reject();
    CSoundexUpperCalc calc;
    if (!calc.SetRuleSet(set)) Reject();
    const bool fixed = f.functionId == kSndxFix;
    std::vector<BYTE> buffer(fixed ? 4 : 1000);
    ULONG length = static_cast<ULONG>(buffer.size());
    if (calc.Calculate(a[0]->textValue.GetString(), buffer.data(), length) != 2) AfxThrowMemoryException();
    switch (f.functionId) {
    case kSndx:
        if (!f.SetBytes(length, buffer.data())) AfxThrowMemoryException();
        f.kind = kBytes;
        return;
    case kSndxFix: {
        ULONG v = 0;
        for (ULONG i = 0; i < length && i < 4; ++i) v |= static_cast<ULONG>(buffer[i]) << (8 * (3 - i));
        f.intValue = calc.GetKeyKind() == kSoundexKey16 ? (v >> 16) : v;
        break;
    }
    case kHashedSndx32:
        f.intValue = length == 0 ? 0 : Hash32(buffer.data(), length);
        break;
    default:
        f.intValue = length == 0 ? 0 : static_cast<LONGLONG>(Hash64(buffer.data(), length));
        break;
    }
    f.kind = kInteger;
}

void CKeyFieldWriter::HouseRange(CExprToken& f, const CExprTokenList& a) {
    ULONGLONG v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!a[i]->IsNumeric()) Reject();
        v[i] = static_cast<ULONG>(a[i]->GetInt64());
    }
    if (!m_moreResults) {
        auto& h = m_house;
        h.divisor = 1;
        h.valid = false;
        ULONGLONG lo = ~0ull, hi = 0;
        for (size_t p = 0; p < 4; p += 2) {
            if (v[p] == 0 || v[p + 1] == 0) continue;
            h.valid = true;
            lo = std::min({lo, v[p], v[p + 1]});
            hi = std::max({hi, v[p], v[p + 1]});
        }
        if (h.valid) {
            h.lower = static_cast<ULONG>(std::min<ULONGLONG>(lo / h.divisor, 255));
            h.upper = static_cast<ULONG>(std::min<ULONGLONG>(hi / h.divisor, 255));
            h.current = h.lower;
        }
        m_moreResults = true;
    }
    if (!m_house.valid || m_house.current > m_house.upper) {
        m_moreResults = false;
        Reject();
    }
    f.intValue = HouseBucket(static_cast<ULONGLONG>(m_house.divisor) * m_house.current);
    f.kind = kInteger;
    ++m_house.current;
}

void CKeyFieldWriter::Combine(CExprToken& f, const CExprTokenList& a) {
    if (!m_moreResults) {
        m_combine.clear();
        for (const CExprTokenPtr& t : a) {
            if (!t->IsNumeric()) Reject();
            m_combine.push_back(static_cast<ULONGLONG>(t->GetInt64()));
        }
        m_moreResults = true;
    }
    if (m_combine.empty()) {
        m_moreResults = false;
        Reject();
    }
    f.intValue = static_cast<LONGLONG>(m_combine.front());
    f.kind = kInteger;
    m_combine.pop_front();
}

}  // namespace expr
