/*
 * Builds the nodes of a condition tree and evaluates them against records. The makers turn an
 * operator code with a constant or a second field id into leaves; operators without a leaf of
 * their own are put together from leaves, negation and logical nodes. Bind has to succeed before
 * Evaluate is of use: it walks the tree and stores in the leaves the positions of their fields in
 * the id set, and Evaluate reads the record at those positions. Parents ask their children in
 * turn, so the result travels up from the leaves.
 */
#include "engine/expr/condition/ConditionNodes.h"

#include <cwchar>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/expr/condition/ConditionParser.h"
#include "engine/expr/matching/Wildcard.h"

namespace expr {

// ---- field-id set ----------------------------------------------------------

bool CFieldIdSet::Find(const LONG* id, LONG& position) {
    const LONG n = Count();
    if (n == 0) return false;
    // The cursor is -1 until the first hit, so it is brought into range before it serves as the
    // starting point.
    if (m_cursor < 0 || m_cursor >= n) m_cursor = 0;
    for (LONG k = 0; k < n; ++k) {
        // The index wraps around: with ids {5, 7, 9} and the cursor at 1, a search for 5 looks at
        // positions 1, 2 and 0 and returns 0.
        const LONG i = (m_cursor + k) % n;
        if (m_ids[static_cast<size_t>(i)] == *id) {
            position = i;
            m_cursor = i;
            return true;
        }
    }
    // A miss leaves position untouched, so a leaf that was never bound stays at -1.
    return false;
}

// New ids go to the end and known ones are ignored, so positions already stored in bound leaves
// stay right when the set grows.
void CFieldIdSet::AddUnique(const LONG* id) {
    for (LONG existing : m_ids)
        if (existing == *id) return;
    m_ids.push_back(*id);
}

namespace {

// ---- reading the record ----------------------------------------------------

bool GetValue(CConditionRecordI& record, LONG position, CFieldValuePtr& value) {
    // A negative position belongs to a leaf that was not bound. The last test turns a reported
    // success without a value object into a failure.
    return position >= 0 && record.GetValue(position, value) && value;
}

void TrimAndUpper(CWideString& text) {
    text.TrimLeft();
    text.TrimRight();
    text.MakeUpper();
}

// A text value, trimmed and upper-cased; null reads as empty. The whole
// value is read, however long.
bool ReadFieldText(CConditionRecordI& record, LONG position, CWideString& out) {
    CFieldValuePtr value;
    if (!GetValue(record, position, value)) return false;
    const auto* text = dynamic_cast<const CTextFieldValue*>(value.Object());
    // Both tests must pass: a text object that also reports type code 2. Numbers and dates fail
    // here, which makes the text operators other than CONTAIN false for them.
    if (!text || value->GetTypeCode() != 2) return false;
    LPCWSTR chars = u"";
    // The text is asked for only when the value is not null; otherwise chars keeps pointing at the
    // empty literal.
    if (!text->IsNull() && !text->GetText(chars)) return false;
    out = chars;
    TrimAndUpper(out);
    return true;
}

// A value of any kind as text, upper-cased and trimmed.
bool ReadFieldTextAny(CConditionRecordI& record, LONG position, CWideString& out) {
    CFieldValuePtr value;
    if (!GetValue(record, position, value)) return false;
    CToTextVisitor visitor(&out);
    if (!value->Accept(visitor) || !visitor.GetResult()) return false;
    TrimAndUpper(out);
    return true;
}

bool ReadFieldNumber(CConditionRecordI& record, LONG position, double& out) {
    CFieldValuePtr value;
    if (!GetValue(record, position, value)) return false;
    // Null of a non-text kind counts as 0, so a null number satisfies "= 0" and "< 1". A null text
    // skips this branch and is left to the visitor.
    if (value->IsNull() && value->GetTypeCode() != 2) {
        out = 0;
        return true;
    }
    CDoubleExtractVisitor visitor;
    if (!value->Accept(visitor)) return false;
    return visitor.GetResult(out);
}

struct Ymd {
    LONG year = 0, month = 0, day = 0;  // month and day from 0
};

bool ReadFieldDate(CConditionRecordI& record, LONG position, Ymd& out) {
    CFieldValuePtr value;
    if (!GetValue(record, position, value)) return false;
    if (const auto* d = dynamic_cast<const CDateFieldValue*>(value.Object())) {
        // A null date becomes year 0, month 0, day 0 and therefore sorts before later dates: it
        // satisfies "< 2024-01-01" and fails "> 2024-01-01".
        out = d->IsNull() ? Ymd{} : Ymd{d->GetYear(), d->GetMonth(), d->GetDay()};
        return true;
    }
    // Only the calendar day is taken over, so two moments of the same day compare equal.
    if (const auto* d = dynamic_cast<const CDateTimeFieldValue*>(value.Object())) {
        out = d->IsNull() ? Ymd{} : Ymd{d->GetYear(), d->GetMonth(), d->GetDay()};
        return true;
    }
    return false;
}

// Reduces a difference to its sign. NaN fails both tests and gives 0.
int Compare3(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// ---- leaves ----------------------------------------------------------------

class CFieldLeaf : public CConditionI {
public:
    explicit CFieldLeaf(LONG fieldId) : m_fieldId(fieldId) {}
    bool Bind(CFieldIdSet& set) override { return set.Find(&m_fieldId, m_position); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

protected:
    LONG m_fieldId;
    LONG m_position = -1;

private:
    CMyUnkMember<CFieldLeaf> m_member{this, FALSE};
};

// Compares one field with a constant that must arrive trimmed and upper-cased, as PrepareText
// delivers it: BEGIN compares the characters exactly, so a lower-case constant would not match the
// upper-cased value.
class CTextLeaf : public CFieldLeaf {
public:
    enum Op { kEqual, kGreater, kLess, kBegin, kContain, kContainWord, kIsEmpty };
    CTextLeaf(Op op, LONG fieldId, const CWideString& constant)
        : CFieldLeaf(fieldId), m_op(op), m_constant(constant), m_wildcards(HasWildcards(constant.GetString())) {}

    bool Evaluate(CConditionRecordI& record) override {
        CWideString t;
        // CONTAIN reads a value of any kind through its text form, so it can also find digits in a
        // number; the operators below accept text values only.
        if (m_op == kContain) {
            if (!ReadFieldTextAny(record, m_position, t)) return false;
            return t.FindFromStart(m_constant.GetString()) >= 0;
        }
        if (!ReadFieldText(record, m_position, t)) return false;
        const WCHAR* c = m_constant.GetString();
        switch (m_op) {
        case kEqual:
            // The plain comparison comes first, so the matcher runs only when the constant has
            // wildcards and is not simply equal to the value.
            return WideStrCompareNoCase(t.GetString(), c) == 0 ||
                   (m_wildcards && WildcardMatchEscaped(t.GetString(), c));
        case kGreater: return WideStrCompareNoCase(t.GetString(), c) > 0;
        case kLess: return WideStrCompareNoCase(t.GetString(), c) < 0;
        case kBegin: {
            const size_t n = WideStrLen(c);
            // The length test keeps the comparison inside a value shorter than the constant. An
            // empty constant has n = 0 and so begins every readable text.
            return WideStrLen(t.GetString()) >= n && std::char_traits<WCHAR>::compare(t.GetString(), c, n) == 0;
        }
        // Splits the value at separators and compares whole words: "NEW-YORK, NY" gives NEW, YORK
        // and NY, so YORK matches and YOR does not. A constant that is empty or contains a
        // separator matches no word.
        case kContainWord: {
            static const WCHAR kSeparators[] = u" -:;,.#";
            const WCHAR* p = t.GetString();
            while (*p) {
                while (*p && WideStrChr(kSeparators, *p)) ++p;
                const WCHAR* start = p;
                while (*p && !WideStrChr(kSeparators, *p)) ++p;
                if (p > start && CWideString(start, static_cast<int>(p - start)).CompareNoCase(c) == 0) return true;
            }
            return false;
        }
        // The value has been trimmed, so null and blank-only texts count as empty too.
        case kIsEmpty: return t.IsEmpty();
        default: return false;
        }
    }

private:
    Op m_op;
    CWideString m_constant;
    bool m_wildcards;
};

enum class Order { kEqual, kGreater, kLess };

// Applies the operator to a comparison result of which only the sign matters, so results other
// than -1, 0 and 1 will do.
bool Holds(Order op, int comparison) {
    return op == Order::kEqual ? comparison == 0 : (op == Order::kGreater ? comparison > 0 : comparison < 0);
}

class CNumberLeaf : public CFieldLeaf {
public:
    CNumberLeaf(Order op, LONG fieldId, double constant) : CFieldLeaf(fieldId), m_op(op), m_constant(constant) {}
    bool Evaluate(CConditionRecordI& record) override {
        double v;
        if (!ReadFieldNumber(record, m_position, v)) return false;
        // Equality is tested on the values and not on their difference: NaN minus 5 is NaN,
        // Compare3 maps that to 0, and NaN would then count as equal to 5.
        if (m_op == Order::kEqual) return v == m_constant;
        return Holds(m_op, Compare3(v - m_constant));
    }

private:
    Order m_op;
    double m_constant;
};

class CDateLeaf : public CFieldLeaf {
public:
    CDateLeaf(Order op, LONG fieldId, const Ymd& constant) : CFieldLeaf(fieldId), m_op(op), m_constant(constant) {}
    bool Evaluate(CConditionRecordI& record) override {
        Ymd v;
        if (!ReadFieldDate(record, m_position, v)) return false;
        // Folds the three differences into one signed number. Days differ by at most 30, below 35,
        // and months and days together by at most 11 * 35 + 30 = 415, below 500, so the larger
        // unit decides. 2024-01-01 against 2023-12-31 gives 500 - 385 - 30 = 85, which is later.
        const LONGLONG k = (static_cast<LONGLONG>(v.year) - m_constant.year) * 500 +
                           (v.month - m_constant.month) * 35 + (v.day - m_constant.day);
        return Holds(m_op, k > 0 ? 1 : (k < 0 ? -1 : 0));
    }

private:
    Order m_op;
    Ymd m_constant;
};

// Compares two fields of the same record, either as numbers or as text. Both have to be readable;
// if one is not, the leaf is false whatever the operator.
class CPairLeaf : public CConditionI {
public:
    CPairLeaf(bool numbers, Order op, LONG id1, LONG id2) : m_numbers(numbers), m_op(op), m_id1(id1), m_id2(id2) {}
    bool Bind(CFieldIdSet& set) override { return set.Find(&m_id1, m_position1) && set.Find(&m_id2, m_position2); }
    bool Evaluate(CConditionRecordI& record) override {
        if (m_numbers) {
            double a, b;
            if (!ReadFieldNumber(record, m_position1, a) || !ReadFieldNumber(record, m_position2, b)) return false;
            return m_op == Order::kEqual ? a == b : Holds(m_op, Compare3(a - b));
        }
        CWideString a, b;
        if (!ReadFieldTextAny(record, m_position1, a) || !ReadFieldTextAny(record, m_position2, b)) return false;
        const int c = WideStrCompareNoCase(a.GetString(), b.GetString());
        // The second field acts as the pattern and the first as the text, so swapping the two ids
        // can change the result of an equality test.
        if (m_op == Order::kEqual) return c == 0 || WildcardMatchEscaped(a.GetString(), b.GetString());
        return Holds(m_op, c);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    bool m_numbers;
    Order m_op;
    LONG m_id1, m_id2;
    LONG m_position1 = -1, m_position2 = -1;
    CMyUnkMember<CPairLeaf> m_member{this, FALSE};
};

// ---- inner nodes -----------------------------------------------------------

class CNotCondition : public CConditionI {
public:
    explicit CNotCondition(const CConditionPtr& child) : m_child(child) {}
    bool Evaluate(CConditionRecordI& record) override { return !m_child->Evaluate(record); }
    bool Bind(CFieldIdSet& set) override { return m_child->Bind(set); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CConditionPtr m_child;
    CMyUnkMember<CNotCondition> m_member{this, FALSE};
};

// Joins two conditions, evaluating the left one first and the right one only when the left has not
// settled the result. Neither child may be null, since both are used without a test.
class CLogicalCondition : public CConditionI {
public:
    CLogicalCondition(LONG code, const CConditionPtr& left, const CConditionPtr& right)
        : m_code(code), m_left(left), m_right(right) {}
    bool Evaluate(CConditionRecordI& record) override {
        const bool left = m_left->Evaluate(record);
        switch (m_code) {
        case kCondAnd: return left && m_right->Evaluate(record);
        case kCondOr: return left || m_right->Evaluate(record);
        // In this code and in the default one the negation covers the right side only: with left
        // true and right false, NOT_AND gives true.
        case kCondNotAnd: return left && !m_right->Evaluate(record);
        default: return left || !m_right->Evaluate(record);
        }
    }
    bool Bind(CFieldIdSet& set) override { return m_left->Bind(set) && m_right->Bind(set); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    LONG m_code;
    CConditionPtr m_left, m_right;
    CMyUnkMember<CLogicalCondition> m_member{this, FALSE};
};

// True as soon as one member is true. Without members it is false for every record, and binding it
// succeeds.
class CInListCondition : public CConditionI {
public:
    explicit CInListCondition(std::vector<CConditionPtr> members) : m_members(std::move(members)) {}
    bool Evaluate(CConditionRecordI& record) override {
        for (const CConditionPtr& m : m_members)
            if (m->Evaluate(record)) return true;
        return false;
    }
    bool Bind(CFieldIdSet& set) override {
        for (const CConditionPtr& m : m_members)
            if (!m->Bind(set)) return false;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::vector<CConditionPtr> m_members;
    CMyUnkMember<CInListCondition> m_member{this, FALSE};
};

template <class T, class... Args>
CConditionPtr Make(Args&&... args) {
    CConditionPtr out;
    CreateCounted<T>(out, std::forward<Args>(args)...);
    return out;
}

// Supplies the operators that have no leaf: <> is not =, >= is not <, and <= is not >. Because a
// failed read makes the leaf false, an operator built this way holds for a value that cannot be
// read.
CConditionPtr Negate(const CConditionPtr& inner) { return Make<CNotCondition>(inner); }

// ---- preparing constants ---------------------------------------------------

constexpr int kMaxConstant = 255;

// Brings a text constant into the form CTextLeaf expects. Only blanks are cut here; callers with
// range bounds or list members pass them through TrimAll first.
CWideString PrepareText(const WCHAR* value) {
    CWideString t(value ? value : u"");
    t.TrimLeftChar(u' ');
    t.TrimRightChar(u' ');
    t.MakeUpper();
    return t;
}

CWideString TrimAll(const CWideString& text) {
    CWideString t = text;
    t.TrimLeft();
    t.TrimRight();
    return t;
}

// Cuts a range at its one "..".
bool SplitRange(const WCHAR* value, CWideString& low, CWideString& high) {
    const CWideString v(value ? value : u"");
    const int at = v.FindFromStart(u"..");
    // A second ".." is refused because the cut would be ambiguous: "1..5" gives "1" and "5", while
    // "1..5..9" gives false. Either side may come back empty, which the caller has to judge.
    if (at < 0 || v.Find(u"..", at + 2) >= 0) return false;
    low = v.Left(at);
    high = v.MidToEnd(at + 2);
    return true;
}

// The members of a list, empty ones skipped.
std::vector<CWideString> SplitList(const WCHAR* value) {
    std::vector<CWideString> out;
    const WCHAR* p = value ? value : u"";
    while (*p) {
        while (*p == u'|') ++p;
        const WCHAR* start = p;
        while (*p && *p != u'|') ++p;
        // A member made of blanks is not empty here and is kept, so the creators decide what it
        // means.
        if (p > start) out.emplace_back(start, static_cast<int>(p - start));
    }
    return out;
}

// Whole means that the entire text must be a number, not that it must be an integer: "1.5" is
// accepted, "12x" and the empty text are not. The number read so far may be in out even when the
// result is false.
bool ReadWholeNumber(const WCHAR* text, double& out) {
    if (!text || !*text) return false;
    const WCHAR* end = nullptr;
    out = WideStrToDoubleEnd(text, &end);
    return end && end != text && *end == 0;
}

// Shifts month and day to count from 0, as Ymd holds them: 2024-03-15 becomes {2024, 2, 14}.
Ymd ToYmd(LONG year, LONG month, LONG day) { return Ymd{year, month - 1, day - 1}; }

// The shared shape of the number and date creators: one constant reader
// and one leaf factory.
template <class Constant, class Reader, class Leaf>
bool CreateOrdered(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out, Reader read, Leaf leaf) {
    try {
        // The test relies on the six comparison codes being contiguous, from kCondEqual to
        // kCondLessEqual; the default case below then stands for kCondLessEqual alone.
        if (code >= kCondEqual && code <= kCondLessEqual) {
            Constant c;
            if (!read(value ? value : u"", c)) return false;
            switch (code) {
            case kCondEqual: out = leaf(Order::kEqual, c); break;
            case kCondNotEqual: out = Negate(leaf(Order::kEqual, c)); break;
            case kCondGreater: out = leaf(Order::kGreater, c); break;
            case kCondGreaterEqual: out = Negate(leaf(Order::kLess, c)); break;
            case kCondLess: out = leaf(Order::kLess, c); break;
            default: out = Negate(leaf(Order::kGreater, c)); break;
            }
            return true;
        }
        if (WideStrLen(value ? value : u"") > kMaxConstant) return false;
        if (code == kCondBetween || code == kCondNotBetween) {
            CWideString low, high;
            Constant lo, hi;
            if (!SplitRange(value, low, high) || !read(TrimAll(low).GetString(), lo) ||
                !read(TrimAll(high).GetString(), hi))
                return false;
            // Both bounds are inclusive, being "not less than low" and "not greater than high".
            // With 1..5 the values 1 and 5 pass; with 5..1 no ordinary number does. An unreadable
            // value makes both leaves false, so it passes both bounds.
            CConditionPtr range = Make<CLogicalCondition>(kCondAnd, Negate(leaf(Order::kLess, lo)),
                                                          Negate(leaf(Order::kGreater, hi)));
            out = code == kCondBetween ? range : Negate(range);
            return true;
        }
        if (code == kCondIn) {
            std::vector<CConditionPtr> members;
            for (const CWideString& m : SplitList(value)) {
                Constant c;
                const CWideString t = TrimAll(m);
                // One blank or unreadable member refuses the whole list instead of being dropped.
                if (t.IsEmpty() || !read(t.GetString(), c)) return false;
                members.push_back(leaf(Order::kEqual, c));
            }
            // A list without members is accepted and gives a condition that is false for every
            // record.
            out = Make<CInListCondition>(std::move(members));
            return true;
        }
        (void)fieldId;
        return false;
    } catch (...) {
        // Each branch assigns out only after its node is complete, so an exception on the way
        // leaves out as it was.
        return false;
    }
}

}  // namespace

// The three results are written while reading, so they are meaningful only when the function
// returns true.
bool ParseDateConstant(const WCHAR* text, LONG& year, LONG& month, LONG& day) {
    const WCHAR* p = text ? text : u"";
    while (WideIsSpace(*p)) ++p;
    auto digits = [&](int count, LONG& out) {
        out = 0;
        for (int i = 0; i < count; ++i, ++p) {
            // The terminator is no digit either, so reading stops at the end of a short text and p
            // does not run past it.
            if (*p < u'0' || *p > u'9') return false;
            out = out * 10 + (*p - u'0');
        }
        return true;
    };
    if (!digits(4, year) || *p++ != u'-' || !digits(2, month) || *p++ != u'-' || !digits(2, day)) return false;
    // IsValidDate counts month and day from 0, hence the subtraction, while the results keep
    // counting from 1.
    if (!IsValidDate(year, month - 1, day - 1) || month < 1 || month > 12) return false;
    // Gregorian leap years: the core's day count treats every fourth year as one.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2000-02-29 passes because 2000 is divisible by 400; 1900-02-29 is refused because 1900 is
    // divisible by 100 but not by 400.
    if (month == 2 && day == 29 && !leap) return false;
    if (*p == u' ' || *p == u'T') {
        ++p;
        LONG h, m, s = 0;
        if (!digits(2, h) || *p++ != u':' || !digits(2, m)) return false;
        // Seconds are optional: p moves past the colon only if there is one, and otherwise s keeps
        // its 0 for the range test.
        if (*p == u':' && (++p, !digits(2, s))) return false;
        if (h > 23 || m > 59 || s > 59) return false;
    }
    while (WideIsSpace(*p)) ++p;
    return *p == 0;
}

bool CLogicalConditionMaker::Create(LONG code, const CConditionPtr& left, const CConditionPtr& right,
                                    CConditionPtr& out) {
    // The range test also protects Evaluate, whose default case takes every code other than the
    // first three to be kCondNotOr.
    if (code < kCondAnd || code > kCondNotOr || !left || !right) return false;
    out = Make<CLogicalCondition>(code, left, right);
    return true;
}

bool CNotConditionMaker::Create(LONG code, const CConditionPtr& child, CConditionPtr& out) {
    if (code != kCondNot || !child) return false;
    out = Negate(child);
    return true;
}

bool CTextConditionMaker::Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out) {
    try {
        const WCHAR* v = value ? value : u"";
        if (code < 0 || code > kCondIn) return false;
        // Equality, ranges and lists are limited to kMaxConstant characters in total; the codes
        // between them, such as CONTAIN, take longer constants.
        if ((code <= kCondNotEqual || code >= kCondBetween) && WideStrLen(v) > kMaxConstant) return false;
        auto leaf = [&](CTextLeaf::Op op, const CWideString& c) { return Make<CTextLeaf>(op, fieldId, c); };
        if (code == kCondBetween || code == kCondNotBetween) {
            CWideString low, high;
            if (!SplitRange(v, low, high)) return false;
            CConditionPtr range = Make<CLogicalCondition>(
                kCondAnd, Negate(leaf(CTextLeaf::kLess, PrepareText(TrimAll(low).GetString()))),
                Negate(leaf(CTextLeaf::kGreater, PrepareText(TrimAll(high).GetString()))));
            out = code == kCondBetween ? range : Negate(range);
            return true;
        }
        if (code == kCondIn) {
            std::vector<CConditionPtr> members;
            for (const CWideString& m : SplitList(v)) {
                const CWideString t = TrimAll(m);
                if (t.GetLength() > kMaxConstant) return false;
                // Unlike in number and date lists, a blank member is valid: it becomes an empty
                // constant and matches null or blank text.
                members.push_back(leaf(CTextLeaf::kEqual, PrepareText(t.GetString())));
            }
            out = Make<CInListCondition>(std::move(members));
            return true;
        }
        const CWideString c = PrepareText(v);
        switch (code) {
        case kCondEqual: out = leaf(CTextLeaf::kEqual, c); break;
        case kCondNotEqual: out = Negate(leaf(CTextLeaf::kEqual, c)); break;
        case kCondGreater: out = leaf(CTextLeaf::kGreater, c); break;
        case kCondGreaterEqual: out = Negate(leaf(CTextLeaf::kLess, c)); break;
        case kCondLess: out = leaf(CTextLeaf::kLess, c); break;
        case kCondLessEqual: out = Negate(leaf(CTextLeaf::kGreater, c)); break;
        case kCondBegin: out = leaf(CTextLeaf::kBegin, c); break;
        case kCondContain: out = leaf(CTextLeaf::kContain, c); break;
        case kCondContainWord: out = leaf(CTextLeaf::kContainWord, c); break;
        case kCondNotContain: out = Negate(leaf(CTextLeaf::kContain, c)); break;
        case kCondIsEmpty: out = leaf(CTextLeaf::kIsEmpty, c); break;
        // Only kCondNotEmpty reaches this case, since ranges and lists have returned above.
        default: out = Negate(leaf(CTextLeaf::kIsEmpty, c)); break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CNumberConditionMaker::Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out) {
    return CreateOrdered<double>(
        code, fieldId, value, out, ReadWholeNumber,
        [&](Order op, double c) { return Make<CNumberLeaf>(op, fieldId, c); });
}

bool CDateConditionMaker::Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out) {
    // Parses and converts in one step, so CreateOrdered handles dates just as it handles numbers.
    auto read = [](const WCHAR* text, Ymd& c) {
        LONG y, m, d;
        if (!ParseDateConstant(text, y, m, d)) return false;
        c = ToYmd(y, m, d);
        return true;
    };
    return CreateOrdered<Ymd>(code, fieldId, value, out, read,
                              [&](Order op, const Ymd& c) { return Make<CDateLeaf>(op, fieldId, c); });
}

namespace {

// Builds a comparison of two fields; codes beyond the six comparisons are refused.
bool CreatePair(bool numbers, LONG code, LONG id1, LONG id2, CConditionPtr& out) {
    try {
        auto leaf = [&](Order op) { return Make<CPairLeaf>(numbers, op, id1, id2); };
        switch (code) {
        case kCondEqual: out = leaf(Order::kEqual); return true;
        case kCondNotEqual: out = Negate(leaf(Order::kEqual)); return true;
        case kCondGreater: out = leaf(Order::kGreater); return true;
        // Joined from two leaves and not negated as for constants: a value that cannot be read
        // makes both leaves false, so >= is false too, where "not less" would be true. <= follows
        // the same pattern.
        case kCondGreaterEqual:
            out = Make<CLogicalCondition>(kCondOr, leaf(Order::kGreater), leaf(Order::kEqual));
            return true;
        case kCondLess: out = leaf(Order::kLess); return true;
        case kCondLessEqual:
            out = Make<CLogicalCondition>(kCondOr, leaf(Order::kLess), leaf(Order::kEqual));
            return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace

// Fields of any kind are compared by their text form, in which "10" comes before "9".
bool CFieldPairTextConditionMaker::Create(LONG code, LONG fieldId1, LONG fieldId2, CConditionPtr& out) {
    return CreatePair(false, code, fieldId1, fieldId2, out);
}

// Null fields of a non-text kind count as 0, so two null numbers are equal.
bool CFieldPairNumberConditionMaker::Create(LONG code, LONG fieldId1, LONG fieldId2, CConditionPtr& out) {
    return CreatePair(true, code, fieldId1, fieldId2, out);
}

}  // namespace expr
