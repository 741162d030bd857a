/*
 * Turns the text of a merge condition into tokens and evaluates it by recursive descent against
 * two records of a street table. CTokenArray::Create runs CParser over the whole text once;
 * CProcessor::Evaluate then walks the array and hands each comparison to a CTokenComparerI.
 * CTopoComparer is the one for street records and needs a table and a record pair through Set
 * first. The same tokens can be evaluated again for further pairs, while the comparer keeps field
 * lookups and recent texts between them. ParsePairFields uses the tokenizer alone.
 */
#include "engine/network/build/hierarchy/Generalizer.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/model/FieldDictionary.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

[[noreturn]] void Fail(std::int32_t code) {
    ReportCode(code);
    AfxThrowUserException();
}

[[noreturn]] void Fail(std::int32_t code, const std::u16string& value) {
    ReportCode(code, value.c_str());
    AfxThrowUserException();
}

// A code whose text is followed by the value rather than formatted with it.
[[noreturn]] void FailAppended(std::int32_t code, const std::u16string& tail) {
    const std::u16string text = BuildCodeText(code) + tail;
    // The finished text goes in as the argument of "%s", so a percent sign inside it is not taken
    // as a format.
    CBuildLog::Message(u"%s", code, text.c_str());
    AfxThrowUserException();
}

void SetText(SGenToken& token, std::u16string_view text) {
    // 63 characters and the terminator fill the 64-element array. A longer name is cut here, and
    // the comparer looks it up in its cut form.
    const std::size_t n = std::min<std::size_t>(text.size(), 63);
    std::copy_n(text.begin(), n, token.text);
    token.text[n] = 0;
    token.length = static_cast<std::int32_t>(n);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// ---- Tokenizer ------------------------------------------------------------------

void CParser::Reset(std::u16string text) {
    m_text = std::move(text);
    m_pos = m_previous = 0;
    m_decimal = GetThreadDecimalSeparator();
}

bool CParser::NextToken(SGenToken& out) {
    out = SGenToken();
    const std::size_t n = m_text.size();
    while (m_pos < n && IsBlank(m_text[m_pos])) ++m_pos;
    m_previous = m_pos;
    out.position = static_cast<std::int32_t>(m_pos);
    if (m_pos >= n || m_text[m_pos] == u'#' || m_text[m_pos] == 0) return false;

    const char16_t c = m_text[m_pos];
    const std::u16string_view rest(m_text.data() + m_pos, n - m_pos);
    auto runOf = [&](std::u16string_view set) {
        std::size_t e = 0;
        while (e < rest.size() && set.find(rest[e]) != std::u16string_view::npos) ++e;
        return rest.substr(0, e);
    };

    static constexpr std::u16string_view kSingles = u",;:()";
    if (const auto s = kSingles.find(c); s != std::u16string_view::npos) {
        // The order of kSingles has to match the first five EGeneralizerToken values: ":" is at
        // index 2 and becomes 3, kGenColon.
        out.kind = static_cast<std::int32_t>(s) + 1;
        SetText(out, rest.substr(0, 1));
        ++m_pos;
        return true;
    }
    if (c == u'|' || c == u'&') {
        const std::u16string_view run = runOf(u"|&");
        // The whole run is taken first, so "&" and "&&&" are both refused instead of being split
        // into smaller operators.
        if (run != u"&&" && run != u"||") Fail(67, std::u16string(run));
        out.kind = kGenLogical;
        out.value = run == u"&&" ? 0 : 1;
        SetText(out, run);
        m_pos += run.size();
        return true;
    }
    if (c == u'<' || c == u'>' || c == u'!' || c == u'=') {
        const std::u16string_view run = runOf(u"<>!=");
        // The index in this list is the comparison code that CompareText and CompareNumbers switch
        // on, so "<=" yields 3. Reordering the list would change the meaning of conditions.
        static constexpr std::u16string_view kOps[] = {u"==", u"!=", u"<", u"<=", u">", u">="};
        const auto* op = std::find(std::begin(kOps), std::end(kOps), run);
        if (op == std::end(kOps)) Fail(68, std::u16string(run));
        out.kind = kGenCompare;
        out.value = static_cast<std::int32_t>(op - std::begin(kOps));
        SetText(out, run);
        m_pos += run.size();
        return true;
    }
    if (WideIsAlpha(c)) {
        std::size_t e = 1;
        while (e < rest.size() && (WideIsAlpha(rest[e]) || WideIsDigit(rest[e]))) ++e;
        out.kind = kGenWord;
        SetText(out, rest.substr(0, e));
        m_pos += e;
        return true;
    }
    if (WideIsDigit(c)) {
        std::size_t e = 1;
        bool separator = false;
        // At most one decimal separator belongs to a number. With a comma as the thread's
        // separator "1,5" is the real 1.5, while with a point the same text gives 1, a comma token
        // and 5.
        while (e < rest.size() && (WideIsDigit(rest[e]) || (!separator && rest[e] == m_decimal))) {
            separator = separator || rest[e] == m_decimal;
            ++e;
        }
        std::u16string digits(rest.substr(0, e));
        SetText(out, digits);
        if (separator) {
            // The locale's separator is replaced because the conversion below reads a point. The
            // token's text keeps the original spelling.
            std::replace(digits.begin(), digits.end(), m_decimal, u'.');
            out.kind = kGenReal;
            out.real = WideStrToDoubleDot(digits.c_str());
        } else {
            out.kind = kGenInteger;
            out.value = static_cast<std::int32_t>(WideStrToInt64(digits.c_str()));
        }
        m_pos += e;
        return true;
    }
    if (c == u'\'' || c == u'"' || c == u'[') {
        const char16_t close = c == u'[' ? u']' : c;
        std::size_t e = 1;
        while (e < rest.size() && rest[e] != close && rest[e] != u'#' && rest[e] != 0) ++e;
        // A "#" ends the search even inside quotes, so a name or constant cannot contain one.
        // Empty quotes are accepted and give a token of length 0.
        if (e >= rest.size() || rest[e] != close) Fail(c == u'\'' ? 69 : c == u'"' ? 230 : 70);
        out.kind = kGenQuoted;
        out.value = c == u'\'' ? 0 : c == u'"' ? 1 : 2;
        SetText(out, rest.substr(1, e - 1));
        m_pos += e + 1;
        return true;
    }
    Fail(70);
}

// ---- Token array ----------------------------------------------------------------

void CTokenArray::Create(const std::u16string& text) {
    m_tokens.clear();
    m_cursor = m_last = 0;
    try {
        CParser parser;
        parser.Reset(text);
        SGenToken token;
        while (parser.NextToken(token)) m_tokens.push_back(token);
        m_tokens.push_back(token);  // the end token
    } catch (CException*) {
        // The tokens read before the error are dropped, so a later Next gives only the end token.
        // The exception is raised again and therefore must not be deleted here.
        m_tokens.clear();
        ReportCode(66);
        throw;
    }
}

bool CTokenArray::Next(SGenToken& out) {
    // Remembering the position before the read lets Back undo exactly one Next. On the end token
    // the cursor does not move, so Back is then without effect.
    m_last = m_cursor;
    if (m_tokens.empty()) {
        out = SGenToken();
        return false;
    }
    out = m_tokens[m_cursor];
    if (out.kind == kGenEnd) return false;
    ++m_cursor;
    return true;
}

void CTokenArray::Back() { m_cursor = m_last; }

// ---- Evaluator ------------------------------------------------------------------

namespace {

bool Chain(CTokenArray& tokens, CTokenComparerI& comparer);

bool Operand(CTokenArray& tokens, CTokenComparerI& comparer) {
    SGenToken t;
    tokens.Next(t);
    if (t.kind == kGenOpen) {
        // The inner chain puts back the token that ended it, which is why the closing parenthesis
        // is still there to be read and checked.
        const bool r = Chain(tokens, comparer);
        SGenToken close;
        tokens.Next(close);
        if (close.kind != kGenClose) Fail(73, close.Text());
        return r;
    }
    if (t.kind == kGenInteger || t.kind == kGenReal || t.kind == kGenQuoted) {
        SGenToken op, second;
        tokens.Next(op);
        if (op.kind != kGenCompare) Fail(74, op.Text());
        tokens.Next(second);
        // The kind of the second token is left to the comparer. For a condition that breaks off
        // after "==", CTopoComparer receives the end token and reports 163.
        return comparer.Compare(t, second, op.value);
    }
    Fail(75, t.Text());
}

bool Chain(CTokenArray& tokens, CTokenComparerI& comparer) {
    bool result = Operand(tokens, comparer);
    for (;;) {
        SGenToken t;
        tokens.Next(t);
        if (t.kind != kGenLogical) {
            tokens.Back();
            return result;
        }
        // The operand is evaluated before it is combined, since its tokens must be consumed even
        // when the result is already settled. Combining at once gives the left-to-right order:
        // true || false && false becomes (true || false) && false, which is false.
        const bool operand = Operand(tokens, comparer);
        if (t.value == 0)
            result = operand && result;
        else if (t.value == 1)
            result = operand || result;
        else
            FailAppended(76, t.Text() + u" - " + t.Text());
    }
}

}  // namespace

bool CProcessor::Evaluate(CTokenArray& tokens, CTokenComparerI& comparer) {
    tokens.Rewind();
    return Chain(tokens, comparer);
}

// ---- Street record comparer -----------------------------------------------------

void CTopoComparer::Set(CSourceTableReader* table, std::uint32_t first, std::uint32_t second) {
    UseTable(table);
    m_first = first;
    m_second = second;
}

void CTopoComparer::UseTable(CSourceTableReader* table) {
    // Slots and kept texts are valid for one table only, so they go together when the pointer
    // changes. With the same table they survive from one record pair to the next.
    if (table == m_table) return;
    m_table = table;
    m_fields.clear();
    for (SRecordTexts& r : m_records) r = SRecordTexts{};
    m_nextRecord = 0;
}

// Looks a field up in the table once and remembers it, a missing one included. The slot stays
// valid until UseTable clears the list, but the returned reference only until another new field is
// appended.
const CTopoComparer::SField& CTopoComparer::FieldOf(const std::u16string& name, std::size_t* slot) {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name) {
            *slot = i;
            return m_fields[i];
        }
    SField f;
    f.name = name;
    f.index = m_table->FindField(name);
    f.kind = m_table->FieldKind(f.index);
    *slot = m_fields.size();
    m_fields.push_back(std::move(f));
    return m_fields.back();
}

bool CTopoComparer::GetText(std::uint32_t record, const std::u16string& field, std::u16string& out) {
    std::size_t slot = 0;
    FieldOf(field, &slot);
    SRecordTexts* kept = nullptr;
    for (SRecordTexts& r : m_records)
        if (r.used && r.record == record) kept = &r;
    // The known flag tells a text that was read and is empty from one not read yet.
    if (kept && slot < kept->known.size() && kept->known[slot]) {
        out = kept->texts[slot];
        return true;
    }
    m_table->Seek(record);
    if (!m_table->GetString(field, out)) return false;
    if (!kept) {
        // The four entries are reused in turn, 0, 1, 2, 3 and 0 again, whichever was used last. An
        // entry is taken only after a successful read, so a failure evicts nothing.
        kept = &m_records[m_nextRecord];
        m_nextRecord = (m_nextRecord + 1) % std::size(m_records);
        kept->record = record;
        kept->used = true;
        kept->known.clear();
        kept->texts.clear();
    }
    // Fields can be added after the record was kept. With one text held and slot 2 requested, both
    // lists grow to three entries and slot 1 stays unknown.
    if (kept->known.size() <= slot) {
        kept->known.resize(slot + 1, false);
        kept->texts.resize(slot + 1);
    }
    kept->known[slot] = true;
    kept->texts[slot] = out;
    return true;
}

bool CTopoComparer::CompareText(const std::u16string& a, const std::u16string& b, std::int32_t code) {
    // The comparison goes by character code and minds case: "B" sorts before "a".
    const int c = a.compare(b);
    switch (code) {
        case 0: return c == 0;
        case 1: return c != 0;
        case 2: return c < 0;
        case 3: return c <= 0;
        case 4: return c > 0;
        case 5: return c >= 0;
        default: Fail(71);
    }
}

bool CTopoComparer::CompareNumbers(double a, double b, std::int32_t code) {
    switch (code) {
        case 0: return a == b;
        case 1: return a != b;
        case 2: return a < b;
        case 3: return a <= b;
        case 4: return a > b;
        case 5: return a >= b;
        default: Fail(72);
    }
}

// Number fields do not read as text, so that two of them compare as
// numbers; a text field reads as a number when its whole text is one.
bool CTopoComparer::ReadText(std::uint32_t record, const std::u16string& field, std::u16string& out) {
    std::size_t slot = 0;
    const SField& f = FieldOf(field, &slot);
    if (f.index < 0) return false;
    if (f.kind == kValueKindInt || f.kind == kValueKindDouble || f.kind == kValueKindFixedPoint) return false;
    return GetText(record, field, out);
}

bool CTopoComparer::ReadNumber(std::uint32_t record, const std::u16string& field, double* out) {
    std::size_t slot = 0;
    if (FieldOf(field, &slot).index < 0) return false;
    // GetText may have answered from its kept texts without moving the table, so the position
    // cannot be relied on here.
    m_table->Seek(record);
    int scale = 0;
    if (m_table->GetDouble(field, out, &scale)) return true;
    std::u16string text;
    return m_table->GetString(field, text) && WideStrToDoubleBuf(text.c_str(), out);
}

bool CTopoComparer::Compare(const SGenToken& first, const SGenToken& second, std::int32_t code) {
    if (!m_table) ThrowIMException(-16);
    if (first.kind != kGenQuoted || (first.value != 0 && first.value != 1)) Fail(172, first.Text());
    // The quotes of the left operand choose its record. After Set(table, 7, 8), "SPEED" > 'SPEED'
    // reads record 8 on the left and record 7 on the right.
    const std::uint32_t r1 = first.value == 0 ? m_first : m_second;
    const std::uint32_t r2 = first.value == 0 ? m_second : m_first;
    const std::u16string name = first.Text();

    // Two fields are compared only across the two records; 'A' == 'B' names the first record twice
    // and ends at code 163.
    if (second.kind == kGenQuoted && second.value == 1 - first.value) {
        const std::u16string other = second.Text();
        std::u16string a, b;
        // Text comes first, so "050" and "50" differ when both fields are text. If either is a
        // number field, both sides are read as numbers, and the text "050" equals 50.
        if (ReadText(r1, name, a) && ReadText(r2, other, b)) return CompareText(a, b, code);
        double x = 0, y = 0;
        if (ReadNumber(r1, name, &x) && ReadNumber(r2, other, &y)) return CompareNumbers(x, y, code);
        ReportCode(156, name.c_str(), other.c_str());
        AfxThrowUserException();
    }
    if (second.kind == kGenQuoted && second.value == 2) {
        std::u16string a;
        if (!ReadText(r1, name, a)) Fail(159, name);
        return CompareText(a, second.Text(), code);
    }
    if (second.kind == kGenInteger || second.kind == kGenReal) {
        double x = 0;
        if (!ReadNumber(r1, name, &x)) Fail(161, name);
        return CompareNumbers(x, second.kind == kGenInteger ? second.value : second.real, code);
    }
    FailAppended(163, u" " + second.Text());
}

// ---- Field pairs ----------------------------------------------------------------

FieldPairs ParsePairFields(const std::u16string& text) {
    FieldPairs pairs;
    CParser parser;
    parser.Reset(text);
    SGenToken t;
    for (;;) {
        if (!parser.NextToken(t)) break;
        // The semicolon is optional before each pair, and a trailing one ends the list normally.
        // Two in a row fail, because the second stands where a name is expected.
        if (t.kind == kGenSemicolon && !parser.NextToken(t)) break;
        SGenToken colon, second;
        if (t.kind != kGenQuoted || !parser.NextToken(colon) || colon.kind != kGenColon ||
            !parser.NextToken(second) || second.kind != kGenQuoted)
            ThrowIMException(-16);
        pairs.emplace_back(t.Text(), second.Text());
    }
    return pairs;
}

}  // namespace netbuild
