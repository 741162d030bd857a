/*
 * Evaluates attribute expressions record by record through term objects that push and pop counted
 * values on a stack. Terms that read fields need DeclareFields, ResolveFields and Bind before
 * Evaluate, because positions and the record source are set there; Unbind drops the source.
 * Operators convert their operands with ValueAsNumber, while a where term turns its operands into
 * text for a lookup clause. Computed doubles come from a CDoublePool, which overwrites a value
 * once no one else holds it, so whoever needs a result longer must keep its handle.
 */
#include "engine/network/model/expressions/ExpressionTerms.h"

#include <cmath>
#include <limits>

#include "engine/coordsys/systems/Distance.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/values/FieldValueText.h"
#include "engine/expr/condition/RecordFilter.h"
#include "platform/mfc/exceptions.h"

namespace netexpr {

namespace {

// ok starts false, so a value whose kind has no Visit method here yields no number.
class CNumberVisitor final : public CFieldValueVisitor {
public:
    bool ok = false;
    double number = 0;
    void VisitDouble(const CDoubleFieldValue& v) override { Set(v.IsNull(), v.GetValue()); }
    void VisitInt(const CIntFieldValue& v) override { Set(v.IsNull(), v.GetValue()); }
    void VisitKind5(const CKind5FieldValue& v) override { Set(v.IsNull(), v.GetValue()); }
    void VisitFixed(const CFixedFieldValue& v) override {
        // The stored integer is divided by a power of ten: 12345 with scale 2 gives 123.45.
        Set(v.IsNull(), static_cast<double>(v.GetValue()) / std::pow(10.0, static_cast<double>(v.GetScale())));
    }
    void VisitText(const CTextFieldValue& v) override {
        LPCWSTR text = nullptr;
        if (!v.GetText(text) || !text) return;
        while (*text == u' ') ++text;
        if (!*text) return;
        const WCHAR* end = nullptr;
        const double d = WideStrToDoubleEnd(text, &end);
        while (end && *end == u' ') ++end;
        // After trailing blanks the text must be at its end: " 12 " gives 12, "12 km" is refused.
        // If end equals text, no number was found.
        if (end && *end == 0 && end != text) Set(false, d);
    }

private:
    void Set(bool isNull, double d) {
        ok = !isNull;
        number = d;
    }
};

}  // namespace

bool ValueAsNumber(const CFieldValue& value, double& out) {
    CNumberVisitor v;
    value.Accept(v);
    // out keeps its old value on failure.
    if (!v.ok) return false;
    out = v.number;
    return true;
}

bool ValueAsText(const CFieldValue& value, std::u16string& out) {
    // Tested before the kind, so a null gives "" and true whatever its type.
    if (value.IsNull()) {
        out.clear();
        return true;
    }
    // Text is taken directly, so its length is not bound by the 128-character buffer that serves
    // the other kinds.
    if (value.GetTypeCode() == 2) {
        LPCWSTR text = nullptr;
        if (!static_cast<const CTextFieldValue&>(value).GetText(text)) return false;
        out = text ? text : u"";
        return true;
    }
    WCHAR buffer[128];
    CTextExtractor extractor;
    if (!extractor.Extract(value, buffer, 128)) return false;
    out = buffer;
    return true;
}

bool CExpressionTerm::GetValue(CFieldValuePtr& out) const {
    if (m_current.IsEmpty()) return false;
    out = m_current;
    return true;
}

CFieldValuePtr CDoublePool::Make(double number) {
    for (CFieldValuePtr& v : m_values) {
        // A count of 1 means that the pool's own handle is the last one, so overwriting the value
        // changes no result still on a stack, in a term or in a cache. Otherwise the pool grows by
        // one value.
        if (v.Get()->GetCount() == 1) {
            static_cast<CDoubleFieldValue*>(v.Object())->SetValue(number);
            return v;
        }
    }
    CFieldValuePtr fresh;
    CreateCountedValue<CDoubleFieldValue>(fresh)->SetValue(number);
    m_values.push_back(fresh);
    return fresh;
}

double DivideTerms(double a, double b) noexcept {
    // A divisor of -0.0 compares equal to 0 as well, so the sign of the result then comes from a
    // alone: 5 / -0.0 gives the positive limit.
    if (b != 0) return a / b;
    if (a == 0) return 0;
    const double largest = std::numeric_limits<float>::max();
    return a > 0 ? largest : -largest;
}

double Bearing(const CDoublePoint& from, const CDoublePoint& to) noexcept {
    const double b = std::atan2(to.y - from.y, to.x - from.x);
    // atan2 counts counterclockwise from east; taking it from a quarter turn gives clockwise from
    // north. Due west has b = pi and c = -pi/2, which the added full turn makes 270 degrees. Equal
    // points have b = 0 and so give 90.
    double c = M_PI / 2 - b;
    if (c < 0) c += 2 * M_PI;
    return c * 57.29577951308232;
}

namespace {

// The value is set once, in the constructor, and therefore has to survive ReleaseCaches, which
// this class leaves without effect.
class CConstantTerm final : public CExpressionTerm {
public:
    explicit CConstantTerm(CFieldValuePtr value) { m_current = std::move(value); }
    bool Evaluate(CValueStack& stack) override {
        stack.push_back(m_current);
        return true;
    }
};

// A term whose numbers come from its pool.
class CPooledTerm : public CExpressionTerm {
public:
    void ReleaseCaches() override {
        m_current.Reset();
        m_pool.Clear();
    }

protected:
    void Push(CValueStack& stack, double number) {
        m_current.Reset();  // the last value returns to the pool unless held elsewhere
        m_current = m_pool.Make(number);
        stack.push_back(m_current);
    }

private:
    CDoublePool m_pool;
};

class COperatorTerm final : public CPooledTerm {
public:
    explicit COperatorTerm(char16_t op) : m_op(op) {}
    bool Evaluate(CValueStack& stack) override {
        if (stack.size() < 2) return false;
        double right = 0, left = 0;
        // The right operand was pushed last and lies on top: 8 3 - reads right = 3 and left = 8.
        // Both are read before the pops release their handles.
        const bool ok = ValueAsNumber(*stack.back(), right) && ValueAsNumber(*stack[stack.size() - 2], left);
        stack.pop_back();
        stack.pop_back();
        // Both operands have left the stack even on this failure; with fewer than two operands the
        // stack stays as it was.
        if (!ok) return false;
        double r = 0;
        switch (m_op) {
            case u'+': r = left + right; break;
            case u'-': r = left - right; break;
            case u'*': r = left * right; break;
            // Stands for division, as MakeOperatorTerm admits no other character.
            default: r = DivideTerms(left, right); break;
        }
        Push(stack, r);
        return true;
    }

private:
    char16_t m_op;
};

// The common part of terms that read one field of the current record.
class CFieldReadingTerm : public CPooledTerm {
public:
    explicit CFieldReadingTerm(std::u16string field) : m_field(std::move(field)) {}
    bool DeclareFields(CFieldCollectorI& collector) override { return collector.DeclareField(m_field); }
    bool ResolveFields(CFieldResolverI& resolver) override { return resolver.ResolveField(m_field, m_position); }
    void Bind(const CMyUnkPtr<CExpressionRecordI>& source) override { m_source = source; }
    void Unbind() override { m_source.Reset(); }

protected:
    std::u16string m_field;
    // -1 until ResolveFields fills it. Evaluate hands it to the source without a test, so
    // resolving has to come first.
    int m_position = -1;
    CMyUnkPtr<CExpressionRecordI> m_source;
};

class CFieldTerm final : public CFieldReadingTerm {
public:
    using CFieldReadingTerm::CFieldReadingTerm;
    bool Evaluate(CValueStack& stack) override {
        // The source's value is pushed as it is, without the pool of the base class, so a text or
        // an integer keeps its kind for the next term.
        if (m_source.IsEmpty() || !m_source->GetValue(m_position, m_current)) return false;
        stack.push_back(m_current);
        return true;
    }
};

class CShapeTerm final : public CFieldReadingTerm {
public:
    CShapeTerm(std::u16string field, EShapeMeasure measure, CMyUnkPtr<CDistanceCalcI> calculator)
        : CFieldReadingTerm(std::move(field)), m_measure(measure), m_calculator(std::move(calculator)) {}
    bool Evaluate(CValueStack& stack) override {
        double r = 0;
        // GetShape fills member vectors, which stay between records so that their storage can be
        // used again.
        if (m_source.IsEmpty() || !m_source->GetShape(m_position, m_points, m_parts) || !Measure(r)) return false;
        Push(stack, r);
        return true;
    }

private:
    // The points of part 0: [first, end).
    bool FirstPart(std::size_t& first, std::size_t& end) const {
        if (m_points.empty()) return false;
        first = m_parts.empty() ? 0 : m_parts[0];
        // Part 0 ends where part 1 begins: parts {0, 3} over 5 points give [0, 3), so the last
        // point is index 2. Without part indexes all points form part 0.
        end = m_parts.size() > 1 ? m_parts[1] : m_points.size();
        // Refuses an empty part and one that ends beyond the points, since Measure reads first and
        // end - 1 without further tests.
        return first < end && end <= m_points.size();
    }
    bool Measure(double& r) const {
        std::size_t first = 0, end = 0;
        if (m_measure == EShapeMeasure::kLength) {
            r = 0;
            // The second condition runs the loop once when there are no part indexes, taking all
            // points as one part. A shape without points thus has length 0, while the other
            // measures fail on it.
            for (std::size_t p = 0; p < m_parts.size() || (p == 0 && m_parts.empty()); ++p) {
                const std::size_t a = m_parts.empty() ? 0 : m_parts[p];
                const std::size_t b = p + 1 < m_parts.size() ? m_parts[p + 1] : m_points.size();
                // Starting at the second point of each part leaves out the gap between parts:
                // parts {0, 3} over 5 points add the segments 0-1, 1-2 and 3-4.
                for (std::size_t i = a + 1; i < b && i < m_points.size(); ++i) {
                    double d = 0;
                    if (m_calculator) {
                        if (!m_calculator->Distance(m_points[i - 1], m_points[i], d)) return false;
                    } else {
                        d = std::hypot(m_points[i].x - m_points[i - 1].x, m_points[i].y - m_points[i - 1].y);
                    }
                    r += d;
                }
            }
            return true;
        }
        if (!FirstPart(first, end)) return false;
        switch (m_measure) {
            case EShapeMeasure::kFirstX: r = m_points[first].x; return true;
            case EShapeMeasure::kFirstY: r = m_points[first].y; return true;
            case EShapeMeasure::kLastX: r = m_points[end - 1].x; return true;
            case EShapeMeasure::kLastY: r = m_points[end - 1].y; return true;
            case EShapeMeasure::kFromAzimuth:
                // A single point has no direction.
                if (end - first < 2) return false;
                r = Bearing(m_points[first], m_points[first + 1]);
                return true;
            case EShapeMeasure::kToAzimuth:
                // Outward from the last point (settled: C2, see design/routing.md).
                if (end - first < 2) return false;
                r = Bearing(m_points[end - 1], m_points[end - 2]);
                return true;
            default: return false;
        }
    }

    EShapeMeasure m_measure;
    CMyUnkPtr<CDistanceCalcI> m_calculator;
    std::vector<CDoublePoint> m_points;
    std::vector<std::uint32_t> m_parts;
};

// Acts as the record its own filter reads: Classify receives this term, and the private GetValue
// maps the filter's field index to a position in the bound source.
class CConditionTerm final : public CExpressionTerm, private expr::CConditionRecordI {
public:
    CConditionTerm(bool flag, CMyUnkPtr<expr::CRecordFilter> filter) : m_flag(flag), m_filter(std::move(filter)) {
        CreateCountedValue<CDoubleFieldValue>(m_one)->SetValue(1.0);
        CreateCountedValue<CDoubleFieldValue>(m_zero)->SetValue(0.0);
    }
    bool DeclareFields(CFieldCollectorI& collector) override {
        for (LONG i = 0; i < m_filter->GetFieldCount(); ++i)
            if (!collector.DeclareField(m_filter->GetFieldName(i).GetString())) return false;
        return true;
    }
    bool ResolveFields(CFieldResolverI& resolver) override {
        // Indexed like the filter's field names. Until this has run the vector is empty and
        // GetValue refuses every position.
        m_positions.assign(static_cast<std::size_t>(m_filter->GetFieldCount()), -1);
        for (LONG i = 0; i < m_filter->GetFieldCount(); ++i)
            if (!resolver.ResolveField(m_filter->GetFieldName(i).GetString(), m_positions[static_cast<std::size_t>(i)]))
                return false;
        return true;
    }
    void Bind(const CMyUnkPtr<CExpressionRecordI>& source) override { m_source = source; }
    void Unbind() override { m_source.Reset(); }
    bool Evaluate(CValueStack& stack) override {
        if (m_source.IsEmpty()) return false;
        // Starts nonzero, so a class that Classify leaves unset counts as the condition not
        // holding.
        LONG filterClass = 3;
        m_filter->Classify(*this, filterClass);
        // With flag false, class 0 compares true with false and gives 0.0; a nonzero class gives
        // 1.0.
        m_current = (filterClass == 0) == m_flag ? m_one : m_zero;
        stack.push_back(m_current);
        return true;
    }

private:
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        if (position < 0 || static_cast<std::size_t>(position) >= m_positions.size()) return false;
        return m_source->GetValue(m_positions[static_cast<std::size_t>(position)], out);
    }

    bool m_flag;
    CMyUnkPtr<expr::CRecordFilter> m_filter;
    CFieldValuePtr m_one, m_zero;
    std::vector<int> m_positions;
    CMyUnkPtr<CExpressionRecordI> m_source;
};

// Longer keys, separators included, bypass the cache and cost a lookup at each evaluation.
constexpr std::size_t kWhereKeyLimit = 256;
// At this many entries the whole cache is emptied before the next lookup; no single entry is
// chosen to go.
constexpr std::size_t kWhereCacheLimit = 256;
// Closes each operand text of a cache key; a control character that the
// values of a table's text fields do not carry.
constexpr char16_t kKeySeparator = u'\x1f';

// Passes field and binding calls on to its operand terms and caches results by operand texts. The
// clause is built from the same texts, so equal keys stand for equal clauses. Bind leaves the
// cache alone: results last until ReleaseCaches or the size limit clears them, so after a change
// in the related table ReleaseCaches must be called to get new values.
class CWhereTerm final : public CExpressionTerm {
public:
    CWhereTerm(CMyUnkPtr<CWhereLookupI> lookup, std::vector<SWherePart> parts)
        : m_lookup(std::move(lookup)), m_parts(std::move(parts)) {}
    bool DeclareFields(CFieldCollectorI& collector) override {
        for (SWherePart& p : m_parts)
            if (p.term && !p.term->DeclareFields(collector)) return false;
        return true;
    }
    bool ResolveFields(CFieldResolverI& resolver) override {
        for (SWherePart& p : m_parts)
            if (p.term && !p.term->ResolveFields(resolver)) return false;
        return true;
    }
    void Bind(const CMyUnkPtr<CExpressionRecordI>& source) override {
        for (SWherePart& p : m_parts)
            if (p.term) p.term->Bind(source);
    }
    void Unbind() override {
        for (SWherePart& p : m_parts)
            if (p.term) p.term->Unbind();
    }
    void ReleaseCaches() override {
        for (SWherePart& p : m_parts)
            if (p.term) p.term->ReleaseCaches();
        m_cache.clear();
        m_current.Reset();
        m_pool.Clear();
    }
    bool Evaluate(CValueStack& stack) override {
        m_values.clear();
        std::u16string key;
        for (SWherePart& p : m_parts) {
            if (!p.term) continue;
            // Each operand runs on a stack of its own, so the outer stack is untouched when one
            // fails, and the size test proves that it left exactly one value.
            CValueStack operand;
            if (!p.term->Evaluate(operand) || operand.size() != 1) return false;
            std::u16string text;
            if (!ValueAsText(*operand.back(), text)) return false;
            key += text;
            key += kKeySeparator;
            m_values.push_back(std::move(text));
        }
        // A clause without operands is the same for each record, so one fixed key serves. It
        // cannot match an operand key, as those end in the separator.
        if (m_values.empty()) key = u"Empty";
        const bool fits = key.size() <= kWhereKeyLimit;
        if (fits) {
            auto found = m_cache.find(key);
            if (found != m_cache.end()) {
                m_current = found->second;
                stack.push_back(m_current);
                return true;
            }
        }
        if (m_cache.size() >= kWhereCacheLimit) m_cache.clear();
        CFieldValuePtr result;
        // A failed lookup raises an exception, while a failed operand returns false above; callers
        // must expect both.
        if (!m_lookup->Lookup(BuildWhereClause(m_parts, m_values), result) || result.IsEmpty())
            AfxThrowPlainException();
        // Text is turned into a double before caching, so "45" is parsed once per cached key. Text
        // that is no number raises.
        if (result->GetTypeCode() == 2) {
            double d = 0;
            if (!ValueAsNumber(*result, d)) AfxThrowPlainException();
            result = m_pool.Make(d);
        }
        // The cached handle also keeps the pool from overwriting a pooled result while the entry
        // exists.
        if (fits) m_cache.emplace(std::move(key), result);
        m_current = result;
        stack.push_back(m_current);
        return true;
    }

private:
    CMyUnkPtr<CWhereLookupI> m_lookup;
    std::vector<SWherePart> m_parts;
    // Operand texts of the present evaluation, in part order. Literal parts have no entry, which
    // is how BuildWhereClause counts.
    std::vector<std::u16string> m_values;
    std::unordered_map<std::u16string, CFieldValuePtr> m_cache;
    CDoublePool m_pool;
};

}  // namespace

std::u16string QuoteConditionValue(const std::u16string& value) {
    std::u16string out = u"\"";
    for (char16_t c : value) {
        // Without the escape a quote in the value would end the literal early: 5" pipe becomes
        // "5\" pipe".
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

std::u16string BuildWhereClause(const std::vector<SWherePart>& parts, const std::vector<std::u16string>& values) {
    std::u16string clause;
    // Advances at operand parts alone, so it indexes values and not parts. The literal CLASS =
    // followed by an operand with text A1 gives CLASS = "A1".
    std::size_t next = 0;
    for (const SWherePart& p : parts) {
        if (!clause.empty()) clause += u' ';
        if (p.term) {
            // A missing value becomes the empty literal "", which keeps the clause's form.
            clause += QuoteConditionValue(next < values.size() ? values[next] : std::u16string());
            ++next;
        } else {
            // The exchange touches literal text alone; an apostrophe inside an operand value stays
            // as it is.
            for (char16_t c : p.text) clause += c == u'\'' ? u'"' : c;
        }
    }
    return clause;
}

CTermPtr MakeConstantTerm(double value) {
    CFieldValuePtr v;
    CreateCountedValue<CDoubleFieldValue>(v)->SetValue(value);
    CTermPtr out;
    CreateCounted<CConstantTerm>(out, v);
    return out;
}

// Arithmetic can still use the constant if ValueAsNumber accepts its text, as with "60".
CTermPtr MakeTextConstantTerm(const std::u16string& text) {
    CFieldValuePtr v;
    CreateCountedValue<CStringFieldValue>(v)->SetText(text.c_str());
    CTermPtr out;
    CreateCounted<CConstantTerm>(out, v);
    return out;
}

CTermPtr MakeOperatorTerm(char16_t op) {
    // Checked here because COperatorTerm divides for every character other than + - *.
    if (op != u'+' && op != u'-' && op != u'*' && op != u'/') AfxThrowNotSupportedException();
    CTermPtr out;
    CreateCounted<COperatorTerm>(out, op);
    return out;
}

CTermPtr MakeFieldTerm(const std::u16string& field) {
    CTermPtr out;
    CreateCounted<CFieldTerm>(out, field);
    return out;
}

CTermPtr MakeShapeTerm(const std::u16string& field, EShapeMeasure measure, const CMyUnkPtr<CDistanceCalcI>& calculator) {
    CTermPtr out;
    CreateCounted<CShapeTerm>(out, field, measure, calculator);
    return out;
}

// filter must be set, as the term calls it without a null test.
CTermPtr MakeConditionTerm(bool flag, const CMyUnkPtr<expr::CRecordFilter>& filter) {
    CTermPtr out;
    CreateCounted<CConditionTerm>(out, flag, filter);
    return out;
}

// The parts move into the new term, which then evaluates their operand terms itself.
CTermPtr MakeWhereTerm(const CMyUnkPtr<CWhereLookupI>& lookup, std::vector<SWherePart> parts) {
    CTermPtr out;
    CreateCounted<CWhereTerm>(out, lookup, std::move(parts));
    return out;
}

}  // namespace netexpr
