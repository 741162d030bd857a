/*
 * Turns the text of a time domain into pairs of packed 32-bit words, the start and end of each
 * range. The text is cut into terms, put into postfix order, freed of products by distributing
 * them over sums and differences, split into included and excluded ranges, and encoded. Terms are
 * counted objects shared between these lists, so evaluating one changes it wherever it is held,
 * and its `evaluated` flag makes a second evaluation do nothing. A refusal at any stage is thrown
 * as SRefused and caught in ParseTimeDomain, which then leaves its output list untouched.
 */
#include "engine/network/build/timedomains/TimeDomainParser.h"

#include <algorithm>
#include <limits>

#include "engine/core/runtime/MyUnknown.h"

namespace netbuild {

namespace {

// The last year a word holds (seven bits of year - 2005).
constexpr int kLastYear = 2132;

enum : int { kOperand = 1, kOperator = 2 };
enum : int { kIntersect = 1, kUnion = 2, kOpen = 3, kClose = 4, kExclude = 5 };

// A refusal anywhere ends the parse.
struct SRefused {};
[[noreturn]] void Refuse() { throw SRefused{}; }
void Require(bool condition) {
    if (!condition) Refuse();
}

// Serves for operators and operands alike: `code` and `precedence` matter for operators, the three
// specs for operands. `end` is meaningful only once `evaluated` is set.
class CTimeDomainTerm {
public:
    int kind = kOperand;
    int code = 0;
    int precedence = 0;
    STimeSpec start, duration, end;
    // Set on the result of a "*". It becomes the top bit of the start word and relaxes the checks
    // when the term is intersected again.
    bool intersected = false;
    bool evaluated = false;
    bool range = false;  // made by "-" from two points: no longer a plain operand

    bool IsOperator(int c) const { return kind == kOperator && code == c; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTimeDomainTerm> m_member{this, FALSE};
};
using TermPtr = CMyUnkPtr<CTimeDomainTerm>;
using TermList = std::vector<TermPtr>;

TermPtr NewTerm() {
    TermPtr t;
    CreateCounted<CTimeDomainTerm>(t);
    return t;
}

// ---- Units ----------------------------------------------------------------------

void SetTime(STimeSpec& s, std::uint32_t minutes) {
    // A whole day made by Evaluate has no time but carries 1440 minutes, so the first real time
    // must start again from 0. After that hours and minutes add up: "(h7m30)" gives 420 + 30 =
    // 450.
    if (s.noTime) {
        s.minutes = 0;
        s.noTime = false;
    }
    const std::uint32_t total = s.minutes + minutes;
    Require(total <= std::numeric_limits<std::uint16_t>::max());
    s.minutes = static_cast<std::uint16_t>(total);
}

void SetMonth(STimeSpec& s, std::uint32_t v) {
    Require(s.month == 0 && v <= 12 && s.week == 0);
    s.month = static_cast<std::uint8_t>(v);
}

// Applies one unit item; false when the value is refused.
bool SetUnit(STimeSpec& s, char16_t unit, std::uint32_t v) {
    s.untouched = false;
    switch (unit) {
    case u'm':
        if (v > 1440) return false;
        SetTime(s, v);
        return true;
    case u'h':
        if (v > 24) return false;
        SetTime(s, 60 * v);
        return true;
    case u'd':
        if (s.day != 0 || v > 31) return false;
        s.day = static_cast<std::uint8_t>(v);
        return true;
    case u'M':
        if (s.month != 0 || v > 12 || s.week != 0) return false;
        s.month = static_cast<std::uint8_t>(v);
        return true;
    case u'f':
    case u'l': {
        // The last digit is the weekday and the digit before it the occurrence in the month: "f23"
        // is the second weekday 3, and "l13" the last weekday 3.
        const std::uint32_t weekday = v % 10, n = v / 10;
        if (s.weekday != 0 || s.nthFromEnd != 0 || weekday > 7 || n > 5) return false;
        s.weekday = static_cast<std::uint8_t>(weekday);
        (unit == u'f' ? s.nthFromStart : s.nthFromEnd) = static_cast<std::uint8_t>(n);
        return true;
    }
    case u't':
        if (s.weekday != 0 || v > 7) return false;
        s.weekday = static_cast<std::uint8_t>(v);
        return true;
    case u'w':
    case u'W':
        if (s.week != 0 || v > 53 || s.month != 0) return false;
        s.week = static_cast<std::uint8_t>(v);
        return true;
    case u'y':
    case u'Y':
        if (s.year != 0 || v > kLastYear) return false;
        s.year = static_cast<std::uint16_t>(v);
        return true;
    default:
        return false;
    }
}

bool IsUnit(char16_t c) { return std::u16string_view(u"mhdMfltwWyY").find(c) != std::u16string_view::npos; }

// Picks the kind from the fields that are set, the most specific first, and refuses mixes that a
// word cannot hold. "(h7)" is kind 0, "(M5d1)" 1, "(f23)" 2, "(l13)" 3, "(t2)" 4 and "(w10)" 5.
// The kind decides which fields EncodeTimeSpec writes.
void Classify(STimeSpec& s) {
    if (s.week != 0) {
        Require(s.nthFromStart == 0 && s.nthFromEnd == 0 && s.month == 0);
        s.kind = 5;
    } else if (s.nthFromStart != 0) {
        Require(s.weekday != 0 && s.day == 0 && s.nthFromEnd == 0);
        s.kind = 2;
    } else if (s.nthFromEnd != 0) {
        Require(s.weekday != 0 && s.day == 0);
        s.kind = 3;
    } else if (s.day != 0) {
        Require(s.weekday == 0);
        s.kind = 1;
    } else if (s.weekday != 0) {
        s.kind = 4;
    } else if (s.month != 0) {
        s.kind = 1;
    } else {
        s.kind = 0;
    }
}

// ---- Tokens -----------------------------------------------------------------------

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// Switches between two states: one expects an operator or bracket, the other an operand in round
// brackets. An operand is expected only after a "[" that no other "[" follows, so each operand
// stands in square brackets, as in "[(t2)]+[(t4)]".
class CTokenizer {
public:
    explicit CTokenizer(std::u16string_view text) : m_text(text) {}

    // Every "+", "*", "-" and "]" follows an operand or a "]", and the text
    // ends with one: an operator without operands has no range to give.
    TermList Run() {
        TermList tokens;
        bool operatorState = true;
        bool afterOperand = false;
        while (m_pos < m_text.size()) {
            if (operatorState) {
                tokens.push_back(Operator());
                const TermPtr& op = tokens.back();
                if (op->code != kOpen) Require(afterOperand);
                afterOperand = op->code == kClose;
                // Blanks are skipped after an operator only; one before the first "[" or right
                // after an operand is refused.
                SkipSpaces();
                if (op->code == kOpen && (m_pos >= m_text.size() || m_text[m_pos] != u'[')) operatorState = false;
            } else {
                tokens.push_back(Operand());
                operatorState = true;
                afterOperand = true;
            }
        }
        // An empty text passes and gives no ranges.
        Require(tokens.empty() || afterOperand);
        return tokens;
    }

private:
    char16_t Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : u'\0'; }
    void SkipSpaces() {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    }

    TermPtr Operator() {
        // A higher precedence binds tighter, so "*" goes before "-" and "-" before "+". The
        // brackets have the lowest values, so that no operator pops a "[" off the stack in
        // ToPostfix.
        static constexpr struct {
            char16_t c;
            int code, precedence;
        } kOperators[] = {{u'[', kOpen, 0}, {u']', kClose, 1}, {u'+', kUnion, 2}, {u'*', kIntersect, 4}, {u'-', kExclude, 3}};
        const char16_t c = Peek();
        for (const auto& row : kOperators)
            if (row.c == c) {
                TermPtr t = NewTerm();
                t->kind = kOperator;
                t->code = row.code;
                t->precedence = row.precedence;
                ++m_pos;
                return t;
            }
        Refuse();
    }

    // A decimal number after a unit letter (blanks before the digits
    // allowed); false without digits.
    bool Number(std::uint32_t* value) {
        std::size_t p = m_pos;
        while (p < m_text.size() && IsSpace(m_text[p])) ++p;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == u'+' || m_text[p] == u'-')) negative = m_text[p++] == u'-';
        const std::size_t digits = p;
        std::int64_t v = 0;
        // Once the value is past the 32-bit range further digits are read but no longer added, so
        // the 64-bit sum cannot overflow. The clamp below then gives 2147483647, which SetUnit
        // refuses for each unit.
        for (; p < m_text.size() && m_text[p] >= u'0' && m_text[p] <= u'9'; ++p)
            if (v <= std::numeric_limits<std::int32_t>::max()) v = v * 10 + (m_text[p] - u'0');
        if (p == digits) return false;
        if (negative) v = -v;
        v = std::min<std::int64_t>(std::max<std::int64_t>(v, std::numeric_limits<std::int32_t>::min()),
                                   std::numeric_limits<std::int32_t>::max());
        *value = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        m_pos = p;
        return true;
    }

    // Unit items up to the closing character; in a duration a zero item is
    // left out and f, l and t end the list.
    void Items(STimeSpec& spec, bool duration, char16_t close) {
        while (IsUnit(Peek())) {
            const char16_t unit = Peek();
            // Leaving the loop here means refusal, since the letter is not the closing character
            // tested below.
            if (duration && (unit == u'f' || unit == u'l' || unit == u't')) break;
            ++m_pos;
            std::uint32_t value = 0;
            if (!Number(&value)) {
                // Steps back onto the unit letter, so that a unit without a number fails the test
                // for the closing character.
                --m_pos;
                break;
            }
            // Skipping the zero keeps the duration untouched, so "{h0}" acts like no duration at
            // all. In a start point a zero counts: "(h0)" is midnight.
            if (duration && value == 0) continue;
            Require(SetUnit(spec, unit, value));
        }
        Require(Peek() == close);
        ++m_pos;
    }

    // A point names at least one unit and lies within its day: a time
    // summed past 24:00 ("(h23m64)") has no word.
    TermPtr Operand() {
        Require(Peek() == u'(');
        ++m_pos;
        TermPtr t = NewTerm();
        Items(t->start, false, u')');
        const STimeSpec& s = t->start;
        Require(s.noTime || s.minutes <= 1440);
        // Zero values leave their fields unset, so "(d0)" names nothing and is refused, while
        // "(h0)" passes because it sets a time.
        Require(!s.noTime || s.year != 0 || s.month != 0 || s.day != 0 || s.weekday != 0 || s.nthFromStart != 0 ||
                s.nthFromEnd != 0 || s.week != 0);
        if (Peek() == u'{') {
            ++m_pos;
            Items(t->duration, true, u'}');
        }
        return t;
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

// ---- Evaluation -----------------------------------------------------------------

void AddMonths(STimeSpec& end, const STimeSpec& duration, bool dayRule) {
    if (duration.month == 0) return;
    if (end.month == 0) end.month = 1;
    int month = end.month + duration.month;
    if (dayRule && end.day == 0) --month;
    end.month = static_cast<std::uint8_t>(month);
}

// Works out the end from the start and the duration, once per term. The end must keep the start's
// kind, as both words are read by the same layout.
void Evaluate(CTimeDomainTerm& t) {
    if (t.evaluated) return;
    Classify(t.start);
    Classify(t.duration);
    const STimeSpec& d = t.duration;
    Require(d.kind != 2 && d.kind != 3 && d.kind != 4);
    STimeSpec e = t.start;
    int days = 7 * d.week + d.day;
    if (!e.noTime && !d.noTime) {
        int minutes = e.minutes + d.minutes;
        // Time past midnight becomes whole days: "(t2h22){h8}" gives 1320 + 480 = 1800 minutes, so
        // it ends at 360, 06:00, on weekday 3.
        while (minutes >= 1440) {
            minutes -= 1440;
            ++days;
        }
        e.minutes = static_cast<std::uint16_t>(minutes);
    }
    // An end without a time, or at midnight, belongs to the day before, as the last day is
    // included. "(t2){d3}" therefore covers weekdays 2 to 4, not 2 to 5.
    if ((e.minutes == 0 || e.noTime) && days > 0) --days;
    int weekday = e.weekday + days;
    // Whole weeks carried out of the weekday, counted into `count`.
    auto carry = [&](int count, int step) {
        // With "(f16){d4}" the weekday becomes 6 + 3 = 9, which folds to 2 and moves the
        // occurrence from 1 to 2. With "(l16){d4}" the same carry would bring the occurrence down
        // to 0 and is refused.
        for (; weekday > 7; weekday -= 7) {
            count += step;
            Require(count > 0);
        }
        e.weekday = static_cast<std::uint8_t>(weekday);
        return count;
    };
    switch (e.kind) {
    case 1:
        // Days do not run on into the next month: "(d30){d5}" would reach 34 and is held at 31.
        e.day = static_cast<std::uint8_t>(std::min(31, e.day + days));
        AddMonths(e, d, true);
        break;
    case 2:
        e.nthFromStart = static_cast<std::uint8_t>(std::min(5, carry(e.nthFromStart, 1)));
        AddMonths(e, d, false);
        break;
    case 3:  // counting back from the end of the month: reaching 0 is refused
        e.nthFromEnd = static_cast<std::uint8_t>(carry(e.nthFromEnd, -1));
        AddMonths(e, d, false);
        break;
    case 4:
        // A plain weekday has no count to carry into, so the weeks just wrap and the returned
        // count is not used.
        carry(1, 0);
        AddMonths(e, d, false);
        break;
    case 5:
        e.week = static_cast<std::uint8_t>(std::min(53, carry(e.week, 1)));
        break;
    default:
        break;
    }
    int years = 0;
    int month = e.month;
    // Folds months past 12 into years: "(y2020M11){M4}" reaches month 14, which becomes month 2 of
    // 2021.
    while (month > 12) {
        month -= 12;
        ++years;
    }
    e.month = static_cast<std::uint8_t>(month);
    if (e.year != 0) {
        // In a range of whole years the last year is included, hence the 1 taken off for kind 0:
        // "(y2020){y2}" ends in 2021.
        const int year = e.year + d.year + years - (e.kind == 0 ? 1 : 0);
        // An end past the last year has no year field.
        Require(year >= 0 && year <= kLastYear);
        e.year = static_cast<std::uint16_t>(year);
    }
    if (d.year == 1 && d.kind == 0 && d.noTime) {
        if (e.month != 0) e.month = e.month == 1 ? 12 : static_cast<std::uint8_t>(e.month - 1);
        if (e.day != 0) e.day = e.day == 1 ? 31 : static_cast<std::uint8_t>(e.day - 1);
    }
    Classify(e);
    Require(e.kind == t.start.kind && e.noTime == t.start.noTime);
    // A time range from midnight to midnight, such as "(h0){h24}", is the whole day. It is marked
    // as having no time, so it can still be intersected with a time of day, and carries 1440 so
    // that both words show 24:00.
    if (e.kind == 0 && !e.noTime && t.start.minutes == 0 && e.minutes == 0 && t.start.year == 0 && e.year == 0) {
        t.start.noTime = e.noTime = true;
        t.start.minutes = e.minutes = 1440;
    }
    t.end = e;
    t.evaluated = true;
}

// ---- Postfix order --------------------------------------------------------------

TermList ToPostfix(const TermList& tokens) {
    TermList out, stack;
    for (const TermPtr& t : tokens) {
        if (t->kind == kOperand) {
            out.push_back(t);
        } else if (stack.empty() || t->code == kOpen) {
            stack.push_back(t);
        } else if (t->code == kClose) {
            while (!stack.empty() && !stack.back()->IsOperator(kOpen)) {
                out.push_back(stack.back());
                stack.pop_back();
            }
            // An empty stack here means a "]" without its "[".
            Require(!stack.empty());
            stack.pop_back();
        } else {
            while (!stack.empty() && t->precedence < stack.back()->precedence) {
                out.push_back(stack.back());
                stack.pop_back();
            }
            stack.push_back(t);
        }
    }
    // Every operator left is applied; a bracket left over is unbalanced.
    while (!stack.empty()) {
        // A "]" can be left over too, because one that meets an empty stack is pushed by the
        // branch above.
        Require(!stack.back()->IsOperator(kOpen) && !stack.back()->IsOperator(kClose));
        out.push_back(stack.back());
        stack.pop_back();
    }
    return out;
}

// ---- Intersections --------------------------------------------------------------

bool Intersectable(const CTimeDomainTerm& x) {
    if (x.intersected) return true;
    const STimeSpec &s = x.start, &e = x.end;
    // A term with a year may hold nothing else, neither a time nor a day.
    if ((s.year != 0 || e.year != 0) && (s.kind != 0 || e.kind != 0 || s.minutes != 0 || e.minutes != 0)) return false;
    // A range of days or weekdays that ends in another month cannot be a factor.
    if (s.month != e.month && (s.kind == 2 || s.kind == 3 || s.kind == 4 || s.day != 0 || e.day != 0)) return false;
    // A time must stand alone: "(h8){h4}" can be a factor, "(t2h8){h4}" cannot.
    return s.noTime || (s.kind == 0 && e.kind == 0);
}

// Builds a new term from the fields of both factors, and refuses the pair when both fill the same
// field. "[(t2){d5}]*[(h8){h4}]" gives weekdays 2 to 6 from 08:00 to 12:00. The factors' ranges
// are not merged in place, because DistributeProducts may pair the same term with several others.
TermPtr Intersect(CTimeDomainTerm& a, CTimeDomainTerm& b) {
    Evaluate(a);
    Evaluate(b);
    Require(Intersectable(a) && Intersectable(b));
    TermPtr result = NewTerm();
    CTimeDomainTerm& c = *result;
    c.start = a.start;
    c.end = a.end;
    STimeSpec &cs = c.start, &ce = c.end;
    const STimeSpec &bs = b.start, &be = b.end;
    // Time of day.
    const bool aTimes = !a.start.noTime, bTimes = !bs.noTime;
    Require(!(aTimes && bTimes));
    if (bTimes) {
        Require(bs.minutes <= 1440 && be.minutes <= 1440);
        SetTime(cs, bs.minutes);
        SetTime(ce, be.minutes);
    }
    // Months.
    if (bs.month != 0 || be.month != 0) {
        Require(cs.month == 0 && ce.month == 0);
        // A month taken from b must come without days or weekdays, unless b is itself an
        // intersection whose parts were checked before.
        if (!b.intersected) Require(bs.kind != 2 && bs.kind != 3 && bs.kind != 4 && bs.day == 0 && be.day == 0);
        SetMonth(cs, bs.month);
        SetMonth(ce, be.month);
    }
    // Days, weekdays and weeks by the kind of b.
    auto takeWeekdays = [&]() {
        if (bs.weekday == 0 || be.weekday == 0) return;
        Require(cs.weekday == 0 && ce.weekday == 0 && bs.weekday <= 7 && be.weekday <= 7);
        cs.weekday = bs.weekday;
        ce.weekday = be.weekday;
    };
    switch (bs.kind) {
    case 1:
        if (bs.day != 0 && be.day != 0) {
            Require(cs.day == 0 && ce.day == 0 && bs.day <= 31 && be.day <= 31);
            cs.day = bs.day;
            ce.day = be.day;
        }
        break;
    case 2:
    case 3: {
        const bool fromStart = bs.kind == 2;
        auto nth = [&](const STimeSpec& s) { return fromStart ? s.nthFromStart : s.nthFromEnd; };
        Require(nth(bs) * 10 + bs.weekday != 0 && nth(be) * 10 + be.weekday != 0);
        Require(nth(cs) == 0 && nth(ce) == 0 && cs.weekday == 0 && ce.weekday == 0);
        if (fromStart) Require(cs.nthFromEnd == 0 && ce.nthFromEnd == 0);
        Require(bs.weekday <= 7 && be.weekday <= 7 && nth(bs) <= 5 && nth(be) <= 5);
        cs.weekday = bs.weekday;
        ce.weekday = be.weekday;
        (fromStart ? cs.nthFromStart : cs.nthFromEnd) = nth(bs);
        (fromStart ? ce.nthFromStart : ce.nthFromEnd) = nth(be);
        break;
    }
    case 4:
        takeWeekdays();
        break;
    case 5:
        takeWeekdays();
        if (bs.week != 0 && be.week != 0) {
            Require(cs.week == 0 && ce.week == 0 && cs.month == 0 && ce.month == 0 && bs.week <= 53 && be.week <= 53);
            cs.week = bs.week;
            ce.week = be.week;
        }
        break;
    default:
        break;
    }
    // Years.
    if (bs.year != 0 || be.year != 0) {
        Require(cs.year == 0 && ce.year == 0 && bs.year <= kLastYear && be.year <= kLastYear);
        cs.year = bs.year;
        ce.year = be.year;
    }
    // Classifying again catches mixes that the checks above let through, such as a day of the
    // month from a with a weekday from b.
    Classify(cs);
    Classify(ce);
    c.intersected = true;
    // Without this flag a later Evaluate would rebuild the end from the empty duration and lose
    // the range.
    c.evaluated = true;
    return result;
}

// The start of the sub-expression that ends just before `end` (postfix).
std::size_t OperandStart(const TermList& list, std::size_t end) {
    int need = 1;
    std::size_t i = end;
    while (need > 0) {
        Require(i > 0);
        --i;
        need += list[i]->kind == kOperand ? -1 : 1;
    }
    return i;
}

// Replaces each product by pairwise intersections, so that only "+" and "-" remain: "a b + c *"
// becomes "a*c b*c +", with each product already a single term.
void DistributeProducts(TermList& list) {
    for (;;) {
        // The first "*" in postfix order has no other "*" in its factors, so each pass removes
        // exactly one and the loop ends.
        std::size_t star = 0;
        while (star < list.size() && !list[star]->IsOperator(kIntersect)) ++star;
        if (star == list.size()) return;
        const std::size_t right = OperandStart(list, star);
        const std::size_t left = OperandStart(list, right);
        TermList next(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(left));
        for (std::size_t i = left; i < right; ++i) {
            if (list[i]->kind == kOperator) {
                next.push_back(list[i]);
                continue;
            }
            // The whole right factor is repeated for each operand of the left one, its own
            // operators included, which keeps the postfix order valid.
            for (std::size_t j = right; j < star; ++j)
                next.push_back(list[j]->kind == kOperator ? list[j] : Intersect(*list[i], *list[j]));
        }
        next.insert(next.end(), list.begin() + static_cast<std::ptrdiff_t>(star) + 1, list.end());
        list = std::move(next);
    }
}

// ---- Differences and sums -------------------------------------------------------

void Split(const TermList& list, TermList& included, TermList& excluded) {
    TermList stack;
    for (const TermPtr& t : list) {
        if (!t->IsOperator(kExclude)) {
            stack.push_back(t);
            continue;
        }
        Require(stack.size() >= 2);
        int need = 1;
        bool first = true;
        while (need > 0) {
            Require(!stack.empty());
            TermPtr r = stack.back();
            stack.pop_back();
            if (r->kind == kOperator) {
                need += 2;
            } else {
                // The first operand popped may close a range with the plain
                // operand below it: [(t2)]-[(t4)] is weekdays 2 to 4.
                CTimeDomainTerm* l = first && !stack.empty() && stack.back()->kind == kOperand ? stack.back().Object() : nullptr;
                // Only two bare points can close a range. "[(t2){d5}]-[(t4)]" has a duration on
                // the left, so it takes weekday 4 out of 2 to 6 instead.
                const bool plain = l && r->duration.untouched && l->duration.untouched && !r->intersected &&
                                   !l->intersected && !r->range && !l->range;
                if (plain) {
                    // Evaluating sets the kinds that are compared next.
                    Evaluate(*l);
                    Evaluate(*r);
                }
                if (plain && l->start.kind == r->start.kind) {
                    TermPtr range = NewTerm();
                    range->start = l->start;
                    range->end = r->start;
                    range->evaluated = true;
                    range->range = true;
                    // The range takes the place of the left point, and the right one is not
                    // excluded.
                    stack.back() = range;
                } else {
                    excluded.push_back(r);
                }
            }
            --need;
            first = false;
        }
    }
    // What is left besides operands is "+", which can be dropped because the result is a plain
    // list of ranges.
    for (const TermPtr& t : stack)
        if (t->kind == kOperand) included.push_back(t);
}

}  // namespace

// From the low end the word holds 6 bits of minutes, 5 of hours, the day fields, the month from
// bit 17, the kind from bit 21, 7 bits of year from bit 24 and the flag on top. "(t2)" gives 2 <<
// 11 | 4 << 21, which is 0x00801000.
std::uint32_t EncodeTimeSpec(const STimeSpec& s, bool flag) {
    std::uint32_t w = (s.minutes % 60u) | ((s.minutes / 60u) & 0x1Fu) << 6;
    switch (s.kind) {
    case 1: w |= (s.day & 0x1Fu) << 11; break;
    case 2: w |= (s.weekday & 0x1Fu) << 11 | (s.nthFromStart & 7u) << 14; break;
    case 3: w |= (s.weekday & 0x1Fu) << 11 | (s.nthFromEnd & 7u) << 14; break;
    case 4: w |= (s.weekday & 0x1Fu) << 11; break;
    // The week takes bits 15 to 20 and so runs into the month's bits, which is why a spec never
    // holds both.
    case 5: w |= (s.weekday & 0x1Fu) << 11 | (s.week & 0x3Fu) << 15; break;
    default: break;
    }
    w |= (s.month & 0xFu) << 17;
    w |= (static_cast<std::uint32_t>(s.kind) & 7u) << 21;
    std::uint32_t year = 0;
    // The year is counted from 2005, so 2021 is stored as 16. Zero means no year, so 2005 and
    // earlier years are stored as 1.
    if (s.year > 2005) year = s.year - 2005u;
    else if (s.year != 0) year = 1;
    w |= (year & 0x7Fu) << 24;
    if (flag) w |= 0x80000000u;
    return w;
}

bool ParseTimeDomain(std::u16string_view text, std::vector<STimeRangeWords>& out) {
    try {
        TermList list = ToPostfix(CTokenizer(text).Run());
        DistributeProducts(list);
        TermList included, excluded;
        Split(list, included, excluded);
        // Collected apart from `out`, because Evaluate can still refuse a term after others have
        // been encoded.
        std::vector<STimeRangeWords> words;
        // Excluded ranges come first in the output. The top bit of the end word marks them, while
        // the top bit of the start word marks an intersection.
        for (const TermList* group : {&excluded, &included})
            for (const TermPtr& t : *group) {
                Evaluate(*t);
                words.push_back({EncodeTimeSpec(t->start, t->intersected), EncodeTimeSpec(t->end, group == &excluded)});
            }
        out.insert(out.end(), words.begin(), words.end());
        return true;
    } catch (const SRefused&) {
        return false;
    }
}

}  // namespace netbuild
