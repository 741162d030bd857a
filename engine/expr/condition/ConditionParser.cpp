/*
 * Turns the text of a condition into a flat list of items, leaving precedence and grouping to the
 * compiler. Parse first marks where field names begin in the text, then calls ParseTerm
 * repeatedly; each call appends one item and returns the offset at which the next term starts. The
 * small readers return false when their kind of token is not there, while Fail throws to abandon
 * the parse, and Parse turns that into an error position and message. The text, the name table and
 * the parenthesis depth are members set anew by each parse.
 */
#include "engine/expr/condition/ConditionParser.h"

#include <cwchar>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/mfc/exceptions.h"

namespace expr {
namespace {

// One keyword with the code and kind its item receives. A code has meaning only together with its
// kind: 0 is "=" in kind 1 but "(" in kind 2.
struct KeywordRow {
    const WCHAR* keyword;
    LONG code;
    LONG kind;
};

// Rows may stand in any order because ReadKeyword takes the longest match. LIKE shares code 0 with
// "=", so the two give the same item.
const KeywordRow kKeywords[] = {
    {u"=", 0, 1},        {u">", 2, 1},         {u">=", 3, 1},           {u"<", 4, 1},
    {u"<=", 5, 1},       {u"<>", 1, 1},        {u"BEGIN", 6, 1},        {u"ISEMPTY", 10, 1},
    {u"NOTEMPTY", 11, 1}, {u"CONTAIN", 7, 1},  {u"NOT_CONTAIN", 9, 1},  {u"CONTAIN_WORD", 8, 1},
    {u"IN", 14, 1},      {u"LIKE", 0, 1},      {u"BETWEEN", 12, 1},     {u"NOT_BETWEEN", 13, 1},
    {u"NOT", 19, 3},     {u"AND", 15, 0},      {u"NOT_AND", 17, 0},     {u"OR", 16, 0},
    {u"NOT_OR", 18, 0},  {u"(", 0, 2},         {u")", 1, 2},
};

// Failure inside one parse: the position and what went wrong.
struct ParseFailure {
    // Offset into the text as passed in, counted from 0; it stays valid because only the right end
    // of the text is trimmed.
    int position;
    const WCHAR* message;
};

// Case-insensitive comparison of word against text at p, one unit against
// one unit (simple upper-case mapping), so offsets stay those of the text.
bool MatchesAt(const WCHAR* text, int length, int p, const WCHAR* word, int wordLength) {
    if (p + wordLength > length) return false;
    for (int i = 0; i < wordLength; ++i)
        if (WideToUpperChar(text[p + i]) != WideToUpperChar(word[i])) return false;
    return true;
}

}  // namespace

bool CConditionItem::GetArg(LONG index, const WCHAR*& out) const {
    if (index < 0 || index >= GetArgCount()) return false;
    // The pointer leads into the item's own string, so it must not be used after the item is gone.
    out = m_args[static_cast<size_t>(index)].GetString();
    return true;
}

bool CConditionItemList::GetAt(LONG index, CConditionItemPtr& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_items[static_cast<size_t>(index)];
    return true;
}

bool UnescapeQuotedText(const WCHAR* raw, int length, CWideString& out) {
    CWideString value;
    for (int i = 0; i < length; ++i) {
        WCHAR c = raw[i];
        if (c == u'\\') {
            if (i + 1 >= length || (raw[i + 1] != u'"' && raw[i + 1] != u'\\')) return false;
            c = raw[++i];
        }
        value.AppendChar(c);
    }
    out = value;
    return true;
}

// Does not return, so callers go on as if their condition held.
void CConditionParser::Fail(int position, const WCHAR* message) { throw ParseFailure{position, message}; }

int CConditionParser::SkipSpaces(int p) const {
    const WCHAR* s = m_text.GetString();
    const int n = static_cast<int>(WideStrLen(s));
    while (p < n && WideIsSpace(s[p])) ++p;
    return p;
}

bool CConditionParser::Parse(const WCHAR* text, CConditionFieldListI* fields, CConditionItemListPtr& out) {
    m_errorPosition = -1;
    m_errorMessage.Empty();
    try {
        if (!fields) Fail(0, u"no field list");
        const WCHAR* source = text ? text : u"";
        if (WideStrLen(source) > static_cast<size_t>(kMaxConditionLength)) Fail(kMaxConditionLength, u"condition too long");
        m_fields = fields;
        m_text = source;
        // Without this, trailing blanks would keep p below n after the last term and start one
        // more term that has nothing to read.
        m_text.TrimRight();
        m_depth = 0;
        FindFieldPositions();
        CConditionItemListPtr list;
        CreateCounted<CConditionItemList>(list);
        const int n = static_cast<int>(WideStrLen(m_text.GetString()));
        int p = 0;
        // The body runs at least once, so an empty or blank text is reported by ParseTerm as an
        // error instead of giving an empty list.
        do {
            if (list->GetCount() >= kMaxConditionItems) Fail(p, u"too many terms");
            p = ParseTerm(p, *list);
        } while (p < n);
        // Parentheses still open close at the end of the text (the compiler
        // takes them so).
        out = list;
        return true;
    } catch (const ParseFailure& failure) {
        m_errorPosition = failure.position;
        m_errorMessage = failure.message;
    } catch (CException* e) {
        // MFC throws its exceptions by pointer, and the handler that ends one has to delete it.
        e->Delete();
        m_errorPosition = 0;
        m_errorMessage = u"out of memory";
    } catch (...) {
        m_errorPosition = 0;
        m_errorMessage = u"out of memory";
    }
    return false;
}

void CConditionParser::FindFieldPositions() {
    const WCHAR* text = m_text.GetString();
    const int n = static_cast<int>(WideStrLen(text));
    // One entry more than there are characters, because SkipSpaces may return n and ReadFieldName
    // uses that as an index; the last entry stays -1.
    m_fieldAt.assign(static_cast<size_t>(n) + 1, -1);
    m_names.clear();
    const LONG count = m_fields->GetCount();
    for (LONG i = 0; i < count; ++i) {
        CWideString name;
        if (!m_fields->GetName(i, name)) Fail(0, u"the field list refused a name");
        // Empty names are stored too, so that an index into m_names remains the index in the field
        // list.
        m_names.push_back(name);
        const WCHAR* nm = name.GetString();
        const int length = static_cast<int>(WideStrLen(nm));
        // An empty name would match everywhere and advance k by 0, so the loop below would not
        // end.
        if (length == 0) continue;
        for (int k = 0; k + length <= n;) {
            if (!MatchesAt(text, n, k, nm, length)) {
                ++k;
                continue;
            }
            int& slot = m_fieldAt[static_cast<size_t>(k)];
            // The longest name at a position wins: with fields Name and Name2, the text "Name2 =
            // 1" is marked as Name2. Between names of equal length the first in the list stays.
            if (slot < 0 || length > static_cast<int>(WideStrLen(m_names[static_cast<size_t>(slot)].GetString())))
                slot = i;
            k += length;  // occurrences of one name do not overlap
        }
    }
}

bool CConditionParser::ReadFieldName(int p, int& field, int& end) {
    const int q = SkipSpaces(p);
    const int f = m_fieldAt[static_cast<size_t>(q)];
    if (f < 0) return false;
    field = f;
    end = q + static_cast<int>(WideStrLen(m_names[static_cast<size_t>(f)].GetString()));
    return true;
}

bool CConditionParser::ReadKeyword(int p, LONG& code, LONG& kind, int& end) {
    const WCHAR* text = m_text.GetString();
    const int n = static_cast<int>(WideStrLen(text));
    const int q = SkipSpaces(p);
    int best = 0;
    for (const KeywordRow& row : kKeywords) {
        const int length = static_cast<int>(WideStrLen(row.keyword));
        // Only a longer match replaces the best one, so ">=" is not read as ">" and NOTEMPTY not
        // as NOT.
        if (length > best && MatchesAt(text, n, q, row.keyword, length)) {
            best = length;
            code = row.code;
            kind = row.kind;
        }
    }
    if (best == 0) return false;
    end = q + best;
    return true;
}

bool CConditionParser::ReadQuotedValue(int p, CWideString& value, int& end) {
    const WCHAR* text = m_text.GetString();
    const int n = static_cast<int>(WideStrLen(text));
    const int q = SkipSpaces(p);
    if (q >= n || text[q] != u'"') return false;
    int close = -1;
    for (int i = q + 1; i < n; ++i) {
        if (text[i] != u'"') continue;
        int backslashes = 0;
        while (backslashes < 3 && i - 1 - backslashes > q && text[i - 1 - backslashes] == u'\\') ++backslashes;
        if (backslashes == 0 || backslashes == 2) {
            close = i;
            break;
        }
    }
    // Once the opening quote is seen, a defect is an error and not a false result, so no other
    // reading of the text is tried.
    if (close < 0) Fail(q, u"value without closing quote");
    if (!UnescapeQuotedText(text + q + 1, close - q - 1, value)) Fail(q, u"bad escape in value");
    if (value.GetLength() > kMaxConditionValue) Fail(q, u"value too long");
    end = close + 1;
    return true;
}

bool CConditionParser::ReadNumber(int p, CWideString& value, int& end) {
    const WCHAR* text = m_text.GetString();
    const int n = static_cast<int>(WideStrLen(text));
    int q = SkipSpaces(p);
    const int start = q;
    if (q < n && (text[q] == u'-' || text[q] == u'+')) ++q;
    int digits = 0;
    while (q < n && text[q] >= u'0' && text[q] <= u'9') ++q, ++digits;
    if (q < n && text[q] == u'.')
        for (++q; q < n && text[q] >= u'0' && text[q] <= u'9';) ++q, ++digits;
    // Digits on either side of the point count together, so "5." and ".5" are numbers while "."
    // and "-" are not.
    if (digits == 0) return false;
    // 2ND or 1.2.3 is no number.
    if (q < n && (WideIsAlnum(text[q]) || text[q] == u'_' || text[q] == u'.')) return false;
    if (q - start > kMaxConditionValue) Fail(start, u"value too long");
    // A leading plus is dropped and a minus is kept: "+5" gives "5" and "-5" stays as it is.
    const int from = text[start] == u'+' ? start + 1 : start;
    value = CWideString(text + from, q - from);
    end = q;
    return true;
}

bool CConditionParser::ReadValue(int p, CWideString& value, int& end) {
    return ReadQuotedValue(p, value, end) || ReadNumber(p, value, end);
}

void CConditionParser::AddFieldArg(CConditionItem& item, int field) {
    LONG id = 0;
    if (!m_fields->GetId(field, id)) Fail(0, u"the field list refused an id");
    CWideString digits;
    // The id is written as unsigned, so a negative id appears as a large positive number and not
    // with a minus sign.
    digits.Format(u"%lu", static_cast<unsigned long>(static_cast<ULONG>(id)));
    item.AddArg(digits.GetString());
}

// Reads one term: a comparison that starts with a field name or a value, or else a lone keyword
// such as AND or a parenthesis. The readers take the offset by value and set end only on success,
// so q can be passed as both and still marks the same spot after a failed attempt.
int CConditionParser::ParseTerm(int p, CConditionItemList& list) {
    CConditionItemPtr item;
    CreateCounted<CConditionItem>(item);
    const WCHAR* text = m_text.GetString();
    int field = 0, q = 0;
    LONG code = 0, kind = 0;
    CWideString value;
    const int start = SkipSpaces(p);
    if (ReadFieldName(p, field, q)) {
        if (!ReadKeyword(q, code, kind, q)) Fail(SkipSpaces(q), u"operator expected after the field name");
        if (code == kCondBetween || code == kCondNotBetween) {
            CWideString low, high;
            if (!ReadValue(q, low, q)) Fail(SkipSpaces(q), u"low bound expected");
            q = SkipSpaces(q);
            // This AND belongs to the BETWEEN term and is consumed here, so it does not become an
            // item of its own.
            if (WideStrLen(text + q) < 3 || std::char_traits<WCHAR>::compare(text + q, u"AND", 3) != 0)
                Fail(q, u"AND expected between the bounds");
            if (!ReadValue(q + 3, high, q)) Fail(SkipSpaces(q + 3), u"high bound expected");
            // Joins the bounds into the form that SplitRange cuts again: BETWEEN 1 AND 5 gives
            // "1..5".
            value = low + u".." + high;
        } else if (code == kCondIn) {
            q = SkipSpaces(q);
            if (text[q] != u'(') Fail(q, u"( expected after IN");
            ++q;
            for (bool first = true;; first = false) {
                CWideString member;
                if (!ReadValue(q, member, q)) Fail(SkipSpaces(q), u"list member expected");
                // IN (1, 2, 3) gives "1|2|3". The flag decides on the separator and not the length
                // of value, since the first member may be an empty quoted text.
                if (!first) value += u"|";
                value += member;
                q = SkipSpaces(q);
                if (text[q] == u')') {
                    ++q;
                    break;
                }
                if (text[q] != u',') Fail(q, u", or ) expected in the list");
                ++q;
            }
        } else if (!ReadQuotedValue(q, value, q)) {
            int second = 0;
            // Field names are tried before numbers, so a field whose name starts with a digit is
            // found as a field.
            if (ReadFieldName(q, second, q)) {
                // Replaces the kind found with the keyword, since the arguments are now two field
                // ids and no value.
                item->SetKindAndCode(kItemFieldField, code);
                AddFieldArg(*item, field);
                AddFieldArg(*item, second);
                list.Append(item);
                return q;
            }
            if (!ReadNumber(q, value, q)) Fail(SkipSpaces(q), u"value or field name expected");
        }
        // Each part was checked when it was read, but a joined range or list can still exceed the
        // limit.
        if (value.GetLength() > kMaxConditionValue) Fail(start, u"value too long");
        item->SetKindAndCode(kind, code);
        AddFieldArg(*item, field);
        item->AddArg(value.GetString());
    } else if (ReadValue(p, value, q)) {
        if (!ReadKeyword(q, code, kind, q)) Fail(SkipSpaces(q), u"operator expected after the value");
        if (!ReadFieldName(q, field, q)) Fail(SkipSpaces(q), u"field name expected after the operator");
        item->SetKindAndCode(kind, code);
        AddFieldArg(*item, field);
        item->AddArg(value.GetString());
    } else {
        if (!ReadKeyword(p, code, kind, q)) Fail(start, u"field name, value or keyword expected");
        // The depth is raised inside the test, and only for an opening parenthesis; it is a member
        // because the matching one is read by a later call.
        if (kind == kItemParenthesis && code == 0 && ++m_depth > kMaxConditionDepth) Fail(start, u"nesting too deep");
        // A closing parenthesis without an open one leaves the depth at 0 and is still appended to
        // the list.
        if (kind == kItemParenthesis && code == 1 && m_depth > 0) --m_depth;
        item->SetKindAndCode(kind, code);
    }
    list.Append(item);
    return q;
}

}  // namespace expr
