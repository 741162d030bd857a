/*
 * Evaluates a condition text into a set of records, using the table's field indexes where it can.
 * Select parses and evaluates the text; the On... handlers pop operand tokens and push a result
 * token, whose intValue is an index into m_sets, with m_exact in parallel. A set that is not exact
 * may hold records that fail the condition but must not lack any that meet it, and the fallbacks
 * follow that rule. Once m_fullScan is set, the logical, NOT and comparison handlers only keep the
 * token stack in balance, and Select returns all records. Attach has to succeed before Select.
 */
#include "engine/expr/query/IndexQuery.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "platform/mfc/exceptions.h"

namespace expr {
namespace {

bool IsNonConstantArithmetic(const CExprToken& t) { return t.tokenClass == kOperator && t.kind == kNotConstant; }

// Judges by token class, so arithmetic over a field and functions that could not be folded pass as
// constants too. OnCompare therefore tests IsNonConstantArithmetic as well, and OnFunction sets
// m_fullScan.
bool IsConstant(const CExprToken& t) {
    return (t.code == kLiteral && t.tokenClass == kOperand) || t.tokenClass == kFunction || t.tokenClass == kOperator;
}

// Names that start with "$" are not looked up as fields; a comparison with one falls back to all
// records.
bool IsFieldName(const CExprToken& t) {
    return t.code == kName && t.tokenClass == kOperand && !(t.text.GetLength() > 0 && t.text.GetAt(0) == u'$');
}

// A search key from a constant; false when the kind has no key form or the
// value does not fit the key exactly (an integer beyond 32 bits).
bool MakeKey(const CExprToken& constant, std::unique_ptr<CFieldValue>& key) {
    switch (constant.kind) {
    case kInteger: {
        // The key value is a LONG: 3000000000 is above 2147483647 and gets no key. The callers
        // then give up the index search instead of searching for a truncated number.
        if (constant.intValue < INT32_MIN || constant.intValue > INT32_MAX) return false;
        auto v = std::make_unique<CIntFieldValue>();
        v->SetValue(static_cast<LONG>(constant.intValue));
        key = std::move(v);
        return true;
    }
    case kDouble: {
        auto v = std::make_unique<CDoubleFieldValue>();
        v->SetValue(constant.doubleValue);
        key = std::move(v);
        return true;
    }
    case kText: {
        auto v = std::make_unique<CStringFieldValue>();
        // Running out of memory must not return false, since the callers take false as "no key
        // form" and would quietly go on without the index.
        if (!v->SetText(constant.textValue.GetString())) AfxThrowMemoryException();
        key = std::move(v);
        return true;
    }
    default:
        return false;
    }
}

// 10 to the power of places as a whole 64-bit factor; rejects what does
// not fit.
double PowerOfTen(LONGLONG places) {
    // Only the size of the factor matters here; the caller looks at the sign and multiplies or
    // divides.
    if (places < 0) places = -places;
    // 10 to the 19th is still below 2 to the 64th (about 1.8e19), while 10 to the 20th would
    // overflow the unsigned factor.
    if (places > 19) Reject();
    ULONGLONG f = 1;
    for (LONGLONG i = 0; i < places; ++i) f *= 10;
    return static_cast<double>(f);
}

}  // namespace

// Both equality codes map to the equal search, so a caller that handles kNotEqual has to take the
// complement of what it finds. Codes without a search kind return false and leave kind as it was.
bool MapCompareCode(LONG code, LONG& kind) {
    switch (code) {
    case kEqual:
    case kNotEqual: kind = kSearchEqual; return true;
    case kGreater: kind = kSearchGreater; return true;
    case kLess: kind = kSearchLess; return true;
    case kGreaterEqual: kind = kSearchGreaterEqual; return true;
    case kLessEqual: kind = kSearchLessEqual; return true;
    default: return false;
    }
}

// For operands that change sides: 5 < Age is searched as Age > 5. Equality and inequality read the
// same both ways and pass through.
LONG MirrorCompareCode(LONG code) {
    switch (code) {
    case kGreater: return kLess;
    case kLess: return kGreater;
    case kGreaterEqual: return kLessEqual;
    case kLessEqual: return kGreaterEqual;
    default: return code;
    }
}

// Works once per object; a second call returns false and keeps the first table. Members are set
// only after the provider is there, so a failed call leaves the query unattached and it can be
// tried again.
bool CExprIndexQuery::Attach(const CMyUnkPtr<CLookupTable>& table, LONG textCompareMode) {
    if (m_attached || !table) return false;
    CMyUnkPtr<CIndexProvider> provider;
    if (!table->GetIndexProvider(provider) || !provider) return false;
    m_provider = provider;
    m_table = table;
    m_textCompareMode = textCompareMode;
    m_attached = true;
    return true;
}

bool CExprIndexQuery::FindField(const WCHAR* name, LONG& index) {
    if (!m_attached) return false;
    const LONG count = m_table->GetFieldCount();
    for (LONG i = 0; i < count; ++i) {
        CMyUnkPtr<CLookupField> field;
        if (!m_table->GetField(i, field) || !field) return false;
        // Names compare without regard to case, and the first match wins. A field that cannot be
        // fetched ends the search as not found, even if a later one would match.
        if (WideStrCompareNoCase(field->GetName().GetString(), name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

// Writes out and exact only on success. The flag and both vectors are cleared before Evaluate,
// because set indexes count from zero within one run.
bool CExprIndexQuery::Select(const WCHAR* condition, CRecordSetPtr& out, bool& exact) {
    if (!m_attached) return false;
    if (!Parse(condition, true)) return false;
    m_fullScan = false;
    m_sets.clear();
    m_exact.clear();
    LONGLONG result = 0;
    if (!Evaluate(result)) return false;
    CRecordSetPtr set;
    bool setExact = false;
    if (m_fullScan) {
        if (!m_table->GetIDBrowser(set)) return false;
    } else {
        // The result is used as an index into m_sets. A condition that recorded no set fails here,
        // because every index is then out of range.
        if (result < 0 || static_cast<ULONGLONG>(result) >= m_sets.size()) return false;
        set = m_sets[static_cast<size_t>(result)];
        setExact = m_exact[static_cast<size_t>(result)];
    }
    if (!set) return false;
    // Drops the references to the sets of this run; the local pointer keeps the chosen one alive.
    m_sets.clear();
    m_exact.clear();
    out = set;
    exact = setExact;
    return true;
}

void CExprIndexQuery::RequireAttached() const {
    if (!m_attached) Reject();
}

void CExprIndexQuery::Record(CExprToken& token, const CRecordSetPtr& set, bool exact) {
    token.kind = kRecordSet;
    // The index is taken before the push: with two sets stored, the new one gets index 2. Both
    // vectors must grow together.
    token.intValue = static_cast<LONGLONG>(m_sets.size());
    m_sets.push_back(set);
    m_exact.push_back(exact);
}

void CExprIndexQuery::TakeSet(const CExprToken& token, CRecordSetPtr& out, bool& exact) {
    if (token.kind != kRecordSet || token.intValue < 0 || static_cast<ULONGLONG>(token.intValue) >= m_sets.size())
        Reject();
    const size_t i = static_cast<size_t>(token.intValue);
    if (!m_sets[i]) Reject();
    out = m_sets[i];
    exact = m_exact[i];
    // Each set is consumed once. The slot is emptied but not erased, so the indexes held by other
    // tokens stay valid, and a second take of the same token is rejected by the null test above.
    m_sets[i].Reset();
}

CRecordSetPtr CExprIndexQuery::AllRecords() {
    CRecordSetPtr all;
    if (!m_table->GetIDBrowser(all) || !all) Reject();
    return all;
}

CMyUnkPtr<CRecordSetContext> CExprIndexQuery::Context() {
    CMyUnkPtr<CRecordSetContext> context;
    if (!m_table->GetSetContext(context)) Reject();
    return context;
}

// All records less the found ones. This is right only for an exact set, so the callers test that
// first.
CRecordSetPtr CExprIndexQuery::Difference(const CRecordSetPtr& found) {
    CRecordSetPtr node;
    CreateCounted<CRecordSetNode>(node, CRecordSetNode::kDifference, Context(), AllRecords(), found);
    return node;
}

void CExprIndexQuery::OnArithmetic(CExprToken& op) {
    Need(2);
    // The right operand was pushed last and comes off first; swapping the two would turn a - b
    // into b - a.
    CExprTokenPtr right = Pop(), left = Pop();
    // Arithmetic that cannot be folded, such as Price + 1, does not force a full scan of the whole
    // condition. The mark makes only the comparison around it fall back to all records.
    if (!FoldArithmetic(op, *left, *right)) op.kind = kNotConstant;
    Push(op);
}

void CExprIndexQuery::OnLogical(CExprToken& op) {
    Need(2);
    RequireAttached();
    CExprTokenPtr right = Pop(), left = Pop();
    // After m_fullScan is set, operands may carry no record set, so TakeSet would reject them. The
    // operator is still pushed to keep the stack in step.
    if (!m_fullScan) {
        CRecordSetPtr l, r;
        bool le = false, re = false;
        TakeSet(*left, l, le);
        TakeSet(*right, r, re);
        CMyUnkPtr<CRecordSetContext> context = Context();
        CRecordSetNode::Operation operation;
        if (op.code == kAnd)
            operation = CRecordSetNode::kIntersection;
        else if (op.code == kOr)
            operation = CRecordSetNode::kUnion;
        else
            Reject();
        CRecordSetPtr node;
        CreateCounted<CRecordSetNode>(node, operation, context, l, r);
        // Intersection and union of supersets are again supersets, so the node stays usable, but
        // it is exact only when both sides are.
        Record(op, node, le && re);
    }
    Push(op);
}

void CExprIndexQuery::OnNot(CExprToken& op) {
    Need(1);
    RequireAttached();
    if (op.code != kNot) Reject();
    CExprTokenPtr operand = Pop();
    if (!m_fullScan) {
        CRecordSetPtr set;
        bool exact = false;
        TakeSet(*operand, set, exact);
        // With records 1 to 5, matches {1, 2} and a superset {1, 2, 3}, the complement would be
        // {4, 5} and record 3 would be lost.
        if (exact)
            Record(op, Difference(set), true);
        else
            m_fullScan = true;  // a superset cannot be complemented
    }
    Push(op);
}

void CExprIndexQuery::OnCompare(CExprToken& op) {
    Need(2);
    RequireAttached();
    const bool between = op.code == kBetween || op.code == kNotBetween;
    if (between) Need(3);
    // For a between test the stack holds value, lower bound, upper bound. These two pops take the
    // bounds, and the third replaces left with the value.
    CExprTokenPtr right = Pop(), left = Pop();
    if (between) left = Pop();  // the tested value; the bounds are ignored
    if (!m_fullScan) {
        const bool nonConstant = IsNonConstantArithmetic(*left) || IsNonConstantArithmetic(*right);
        // Two constants give the same answer for every record: 1 = 1 selects all records and 1 = 2
        // selects none, and both are exact. Operands of different kinds, such as a text and a
        // number, are rejected.
        if (IsConstant(*left) && IsConstant(*right) && !nonConstant && !between) {
            bool truth;
            if (op.code < kEqual || op.code > kLess) Reject();
            if (left->IsNumeric() && right->IsNumeric())
                truth = CompareNumeric(op.code, *left, *right);
            else if (left->kind == kText && right->kind == kText)
                truth = CompareStrings(op.code, *left, *right, m_textCompareMode != 0);
            else if (left->kind == kTime && right->kind == kTime)
                truth = CompareInteger(op.code, *left, *right);
            else
                Reject();
            CRecordSetPtr set;
            if (truth)
                set = AllRecords();
            else
                CreateCounted<CEmptyRecordSet>(set);
            Record(op, set, true);
        } else {
            CRecordSetPtr set;
            bool exact = false;
            // SearchIndex runs last, only when the earlier tests leave a plain comparison.
            // Whatever it cannot answer becomes all records marked not exact, which loses no
            // match.
            if (op.code == kIs || between || nonConstant || !SearchIndex(op.code, *left, *right, set, exact)) {
                set = AllRecords();
                exact = false;
            }
            Record(op, set, exact);
        }
    }
    Push(op);
}

// Returns false when the index cannot answer, and OnCompare then takes all records. An unknown
// field name is rejected instead, so a misspelt name does not pass as a full result.
bool CExprIndexQuery::SearchIndex(LONG code, const CExprToken& left, const CExprToken& right, CRecordSetPtr& out,
                                  bool& exact) {
    const bool fieldOnRight = IsConstant(left);
    const CExprToken& field = fieldOnRight ? right : left;
    const CExprToken& constant = fieldOnRight ? left : right;
    // The code has to be mirrored before any search, since from here on the field counts as the
    // left operand.
    if (fieldOnRight) code = MirrorCompareCode(code);
    if (!IsConstant(constant) || !IsFieldName(field)) return false;
    LONG fieldIndex = 0;
    if (!FindField(field.text.GetString(), fieldIndex)) Reject();
    CMyUnkPtr<CFieldIndex> index;
    CMyUnkPtr<CKeySearcher> searcher;
    if (!m_provider->GetFieldIndex(fieldIndex, index, searcher) || !index || !searcher) return false;
    std::unique_ptr<CFieldValue> key;
    if (!MakeKey(constant, key)) return false;

    CMyUnkPtr<CRangeSearcher> range;
    CRecordSetPtr found;
    bool foundExact = false;
    // A range searcher handles all six comparison codes. Without one, only the position of a
    // single key can be looked up, which serves equality and inequality.
    if (searcher->GetRangeSearcher(range) && range) {
        LONG kind;
        if (!MapCompareCode(code, kind)) return false;
        const CFieldValue* keys[1] = {key.get()};
        if (!range->Search(kind, 1, CKeyArrayView(keys, 1), found, foundExact) || !found) return false;
    } else {
        if (code != kEqual && code != kNotEqual) return false;
        ULONG position = 0;
        if (!index->FindKey(*key, position)) Reject();
        // No records under the key: for equality the empty set is the exact answer. For inequality
        // all records are returned but not marked exact, so a NOT around it leads to a full scan.
        if (searcher->GetRecordsAt(position, found) == 0 || !found) {
            if (code == kEqual) {
                CreateCounted<CEmptyRecordSet>(out);
                exact = true;
            } else {
                out = AllRecords();
                exact = false;
            }
            return true;
        }
        foundExact = searcher->IsExact() == 1;
    }
    if (code == kNotEqual) {
        // All records less a superset would lose matching records.
        if (!foundExact) return false;
        // The search looked for equal keys, so the complement is taken here: with records 1 to 5
        // and {2} found, the result is {1, 3, 4, 5}.
        out = Difference(found);
    } else {
        out = found;
    }
    exact = foundExact;
    return true;
}

// Looks up all values in one equal search. Without a range searcher or a key for some value it
// still succeeds with all records, not exact; false is left for an unusable field, an empty list
// or a table that cannot list its records.
bool CExprIndexQuery::SearchIndexIn(const CExprToken& field, bool notIn, const CExprTokenList& values, LONG kind,
                                    CRecordSetPtr& out, bool& exact) {
    if (!IsFieldName(field) || values.empty()) return false;
    LONG fieldIndex = 0;
    if (!FindField(field.text.GetString(), fieldIndex)) return false;
    CMyUnkPtr<CFieldIndex> index;
    CMyUnkPtr<CKeySearcher> searcher;
    CMyUnkPtr<CRangeSearcher> range;
    bool indexed = m_provider->GetFieldIndex(fieldIndex, index, searcher) && searcher &&
                   searcher->GetRangeSearcher(range) && range;
    std::vector<std::unique_ptr<CFieldValue>> keys;
    if (indexed) {
        if (kind != kInteger && kind != kDouble && kind != kText) Reject();
        for (const CExprTokenPtr& v : values) {
            std::unique_ptr<CFieldValue> key;
            if (!MakeKey(*v, key)) {
                // One value without a key rules out the index for the whole list, because
                // searching with the others would answer a shorter list.
                indexed = false;  // a key without an exact form: no index search
                break;
            }
            keys.push_back(std::move(key));
        }
    }
    if (indexed) {
        std::vector<const CFieldValue*> pointers;
        // These pointers only borrow the keys, so the keys vector must stay alive and unchanged
        // until Search returns.
        for (const auto& k : keys) pointers.push_back(k.get());
        CRecordSetPtr found;
        bool foundExact = false;
        if (!range->Search(kSearchEqual, 1, CKeyArrayView(pointers.data(), static_cast<ULONG>(pointers.size())),
                           found, foundExact) ||
            !found)
            Reject();
        if (!notIn) {
            out = found;
            exact = foundExact;
            return true;
        }
        // A NOT IN over a superset cannot be complemented, so it drops through to all records
        // below.
        if (foundExact) {
            out = Difference(found);
            exact = true;
            return true;
        }
    }
    if (!m_table->GetIDBrowser(out) || !out) return false;
    exact = false;
    return true;
}

void CExprIndexQuery::OnFunction(CExprToken& function) {
    const LONG n = function.argCount;
    if (n < 0) Reject();
    Need(static_cast<size_t>(n));
    CExprTokenList args(static_cast<size_t>(n));
    // Arguments come off the stack last first; filling from the end puts the first argument at
    // index 0.
    for (LONG i = n - 1; i >= 0; --i) args[static_cast<size_t>(i)] = Pop();

    if (function.functionId == kIn || function.functionId == kNotIn) {
        if (n < 1) Reject();
        // The tested field was pushed before the list values, so it is on top once they are gone.
        // All values must share one kind, as the list is searched with one set of keys.
        CExprTokenPtr field = Pop();
        const LONG kind = args[0]->kind;
        for (const CExprTokenPtr& a : args)
            if (a->kind != kind) Reject();
        CRecordSetPtr set;
        bool exact = false;
        if (!SearchIndexIn(*field, function.functionId == kNotIn, args, kind, set, exact)) Reject();
        Record(function, set, exact);
        Push(function);
        return;
    }
    if (!FoldFunction(function, args)) {
        // The function depends on the record or on kinds it cannot fold. IsConstant would still
        // take its token for a constant, so the full scan flag must be set to stop later handlers
        // from using the emptied values.
        function.textValue.Empty();
        function.intValue = 0;
        function.doubleValue = 0.0;
        m_fullScan = true;
    }
    Push(function);
}

// Folds a function over constant arguments; false when they are not of the
// kinds that allow folding. Rejects unknown functions and wrong counts.
bool CExprIndexQuery::FoldFunction(CExprToken& f, const CExprTokenList& a) {
    // A wrong number of arguments is an error in the condition and rejects it, whereas a wrong
    // kind returns false and only costs a full scan. The count must be checked first, because the
    // cases index into the list.
    auto count = [&](size_t n) {
        if (a.size() != n) Reject();
    };
    auto numeric = [&](size_t i) { return a[i]->IsNumeric(); };
    auto setDouble = [&](double v) {
        f.doubleValue = v;
        f.kind = kDouble;
    };
    auto setInt = [&](LONGLONG v) {
        f.intValue = v;
        f.kind = kInteger;
    };
    switch (f.functionId) {
    case kMakeUpper:
    case kMakeLower:
        count(1);
        if (a[0]->kind != kText) return false;
        f.textValue = a[0]->textValue;
        if (f.functionId == kMakeUpper)
            f.textValue.MakeUpper();
        else
            f.textValue.MakeLower();
        f.kind = kText;
        return true;
    case kCharLength:
        count(1);
        if (a[0]->kind != kText) return false;
        setInt(static_cast<LONGLONG>(WideStrLen(a[0]->textValue.GetString())));
        return true;
    case kConcat:
        count(2);
        if (a[0]->kind != kText || a[1]->kind != kText) return false;
        f.textValue = a[0]->textValue + a[1]->textValue;
        f.kind = kText;
        return true;
    case kSubstring: {
        count(3);
        if (a[0]->kind != kText || a[1]->kind != kInteger || a[2]->kind != kInteger) return false;
        const CWideString& s = a[0]->textValue;
        const LONGLONG length = s.GetLength();
        // The start counts from 1, and 0 or less also means the beginning. For "ABCDE", 2, 3 the
        // start becomes 1, four units remain, and the result is "BCD". A negative count gives the
        // empty text.
        LONGLONG start = std::min<LONGLONG>(a[1]->intValue, length);
        if (start > 0) --start;
        if (start < 0) start = 0;
        LONGLONG n = std::min<LONGLONG>(a[2]->intValue, length - start);
        if (n < 0) n = 0;
        f.textValue = n == 0 ? CWideString(u"") : s.Mid(static_cast<int>(start), static_cast<int>(n));
        f.kind = kText;
        return true;
    }
    case kAbs: case kAcos: case kAsin: case kAtan: case kCos: case kLog: case kLog10: case kSin: case kTan: {
        count(1);
        if (!numeric(0)) return false;
        // Integers are widened first, so the result is a double even for whole input: the absolute
        // value of -3 is 3.0.
        const double x = a[0]->GetDouble();
        switch (f.functionId) {
        case kAbs: setDouble(std::fabs(x)); break;
        case kAcos: setDouble(std::acos(x)); break;
        case kAsin: setDouble(std::asin(x)); break;
        case kAtan: setDouble(std::atan(x)); break;
        case kCos: setDouble(std::cos(x)); break;
        case kLog: setDouble(std::log(x)); break;
        case kLog10: setDouble(std::log10(x)); break;
        case kSin: setDouble(std::sin(x)); break;
        default: setDouble(std::tan(x)); break;
        }
        return true;
    }
    case kCeiling:
    case kFloor: {
        count(1);
        if (!numeric(0)) return false;
        // An integer is already whole and is passed on as it is; going through double would lose
        // digits above 2 to the 53rd.
        if (a[0]->kind == kInteger) {
            setInt(a[0]->intValue);
            return true;
        }
        const double r = f.functionId == kCeiling ? std::ceil(a[0]->doubleValue) : std::floor(a[0]->doubleValue);
        // The limit lies just under 2 to the 63rd (about 9.223e18), so the cast below cannot
        // overflow. The negated form also rejects NaN, for which every comparison is false.
        if (!(std::fabs(r) < 9.2e18)) Reject();
        setInt(static_cast<LONGLONG>(r));
        return true;
    }
    case kSign: {
        count(1);
        if (!numeric(0)) return false;
        const double x = a[0]->GetDouble();
        setInt(x > 0.0 ? 1 : (x < 0.0 ? -1 : 0));
        return true;
    }
    case kMod: {
        count(2);
        if (a[0]->kind != kInteger || a[1]->kind != kInteger) return false;
        const LONGLONG d = a[1]->intValue;
        if (d == 0) Reject();
        // The result takes the sign of the dividend: -7 and 3 give -1. A divisor of -1 is answered
        // directly, because the smallest 64-bit value % -1 overflows.
        setInt(d == -1 ? 0 : a[0]->intValue % d);  // signed remainder
        return true;
    }
    case kPower:
        count(2);
        // A double exponent is not folded, even a whole one such as 2.0, and leads to a full scan.
        if (!numeric(0) || a[1]->kind != kInteger) return false;
        setDouble(std::pow(a[0]->GetDouble(), static_cast<double>(a[1]->intValue)));
        return true;
    case kRound:
    case kTruncate: {
        count(2);
        if (!numeric(0) || a[1]->kind != kInteger) return false;
        const double factor = PowerOfTen(a[1]->intValue);
        const double x = a[0]->GetDouble();
        auto cut = [&](double v) { return f.functionId == kRound ? RoundHalfAway(v) : std::trunc(v); };
        // Zero or more places scale up first: 2.71828 with 2 places becomes 271.828, which rounds
        // to 272 and gives 2.72, or is cut to 271 and gives 2.71. Negative places scale down: 1234
        // with -2 becomes 12.34, then 12, then 1200.
        setDouble(a[1]->intValue >= 0 ? cut(x * factor) / factor : cut(x / factor) * factor);
        return true;
    }
    default:
        Reject();
    }
}

}  // namespace expr
