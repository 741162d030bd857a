/*
 * Turns attribute text into a list of terms and evaluates them for one record at a time. Compile
 * puts the text in postfix order and hands the entries to a chain of term parsers; a named
 * attribute is compiled by the same chain into a nested expression. CollectFields, ResolveFields
 * and SetSource come next, in that order, before Evaluate runs the terms over a value stack. When
 * exactly one field is read, results are kept by that field's value. The registry shares compiled
 * expressions, and so their caches, between tables with alike fields.
 */
#include "engine/network/model/expressions/AttributeExpression.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/expr/condition/RecordFilter.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/expressions/AttributeText.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/mfc/exceptions.h"

namespace netexpr {

namespace {

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
    return WideStrCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// Only the space character separates words, and runs of spaces give no empty words. A text that is
// empty or all spaces gives an empty list, so callers test for that before they read words[0].
std::vector<std::u16string> SplitWords(const std::u16string& text) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        // Trailing spaces end here; without this test an empty last word would be added.
        if (i == text.size()) break;
        std::size_t end = text.find(u' ', i);
        if (end == std::u16string::npos) end = text.size();
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// The number must reach the terminating zero: "12.5" is taken, while "12abc" stops at the "a" and
// is refused. out is written only on success.
bool ParseWholeNumber(const std::u16string& text, double& out) {
    if (text.empty()) return false;
    const WCHAR* end = nullptr;
    const double d = WideStrToDoubleEnd(text.c_str(), &end);
    if (!end || end == text.c_str() || *end != 0) return false;
    out = d;
    return true;
}

// Nested named attributes deeper than this are taken for a cycle.
constexpr int kMaxNesting = 32;
// Counted per thread, so compiles running on different threads do not add to each other's depth.
thread_local int g_nesting = 0;

// Holds one nesting level for the life of a scope, so the level is given back when a compile
// inside that scope throws too.
class CNestingGuard {
public:
    CNestingGuard() {
        // Level 32 is still accepted and the 33rd throws. The count is taken back by hand first,
        // because the destructor does not run for an object whose constructor throws.
        if (++g_nesting > kMaxNesting) {
            --g_nesting;
            AfxThrowPlainException();
        }
    }
    ~CNestingGuard() { --g_nesting; }
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;
};

// Fields for the filter language by name and type; ids are positions + 1.
class CConditionFields final : public expr::CConditionFieldListI {
public:
    // Name and type are added together, so one index is valid in both lists; the getters check the
    // range against the names alone.
    void Add(std::u16string name, int type) {
        m_names.push_back(std::move(name));
        m_types.push_back(type);
    }
    LONG GetCount() override { return static_cast<LONG>(m_names.size()); }
    bool GetName(LONG index, CWideString& out) override {
        if (index < 0 || index >= GetCount()) return false;
        out = m_names[static_cast<std::size_t>(index)].c_str();
        return true;
    }
    bool GetId(LONG index, LONG& out) override {
        if (index < 0 || index >= GetCount()) return false;
        out = index + 1;
        return true;
    }
    bool GetType(LONG index, LONG& out) override {
        if (index < 0 || index >= GetCount()) return false;
        out = m_types[static_cast<std::size_t>(index)];
        return true;
    }
    // The first match wins when two names differ only in case; -1 means the name is unknown.
    int IndexOf(const CWideString& name) const {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (WideStrCompareNoCase(m_names[i].c_str(), name.GetString()) == 0) return static_cast<int>(i);
        return -1;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CConditionFields> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
    std::vector<int> m_types;
};

// The fields of an expression's table.
CMyUnkPtr<CConditionFields> TableConditionFields(CExpressionTableI& table) {
    CMyUnkPtr<CConditionFields> out;
    CreateCounted<CConditionFields>(out);
    // The names are bare here, so a condition over the current table writes "type", while a lookup
    // clause writes "table.type".
    for (int i = 0; i < table.GetFieldCount(); ++i) out->Add(table.GetFieldName(i), table.GetFieldType(i));
    return out;
}

// The fields of a source table named "table.field", typed by their dBASE
// letters.
CMyUnkPtr<CConditionFields> SourceConditionFields(ISourceTable& table, const std::u16string& name) {
    CMyUnkPtr<CConditionFields> out;
    CreateCounted<CConditionFields>(out);
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (!table.GetField(i, f)) AfxThrowPlainException();
        const WCHAR t = f->Type();
        out->Add(name + u"." + f->Name(), t == u'N' || t == u'F' || t == u'I' || t == u'B' ? 0 : t == u'D' ? 2 : 1);
    }
    return out;
}

// Offers a condition for class 0 alone, which is why a record that satisfies the text is
// recognised by the class 0 in CTableWhereLookup::Lookup.
class COneCondition final : public expr::CFilterConditionSourceI {
public:
    explicit COneCondition(const std::u16string& text) : m_text(text) {}
    bool GetCondition(LONG filterClass, CWideString& out) override {
        if (filterClass != 0) return false;
        out = m_text.c_str();
        return true;
    }

private:
    std::u16string m_text;
};

// A filter of one condition over fields; the plain exception when the
// condition does not parse or compile.
CMyUnkPtr<expr::CRecordFilter> CompileCondition(const CMyUnkPtr<expr::CConditionFieldListI>& fields,
                                                const std::u16string& text) {
    CMyUnkPtr<expr::CRecordFilter> filter;
    CreateCounted<expr::CRecordFilter>(filter);
    COneCondition source(text);
    // The filter throws a C++ object, while Lookup and the registry catch CException pointers;
    // without this conversion a bad condition would pass through both handlers.
    try {
        filter->Prepare(fields, source);
    } catch (const expr::CRecordFilterError&) {
        AfxThrowPlainException();
    }
    return filter;
}

// Reads postfix[position] without a range check, like the other parsers below;
// CTermParserChain::Parse has made sure that the position is inside the list.
class CNumberParser final : public CTermParser {
public:
    bool Parse(const SParseContext&, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        double d = 0;
        if (!ParseWholeNumber(postfix[position], d)) return false;
        out = MakeConstantTerm(d);
        ++position;
        return true;
    }
};

class COperatorParser final : public CTermParser {
public:
    bool Parse(const SParseContext&, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        const std::u16string& e = postfix[position];
        // The entry must be one character long, so a signed number such as "-5" is not taken for
        // an operator.
        if (e.size() != 1 || std::u16string_view(u"+-*/").find(e[0]) == std::u16string_view::npos) return false;
        out = MakeOperatorTerm(e[0]);
        ++position;
        return true;
    }
};

// Finds "table.field" of the current table: the field's own name, by a
// cyclic search without regard to case from the hint.
class CCurrentFieldFinder {
public:
    // False when the text is not of the current table; the plain exception
    // when it is but the field does not exist.
    bool Find(const SParseContext& context, const std::u16string& text, std::u16string& field) {
        std::u16string table, name;
        // A text without a dot, another table's name or a context without a table all give false,
        // which leaves the entry to the other parsers.
        if (!SplitTableField(text, table, name) || !SameNoCase(table, context.tableName) || !context.table)
            return false;
        const int n = context.table->GetFieldCount();
        // One parser serves contexts with different tables, so the hint may come from a longer
        // field list. With 5 fields a hint of 9 becomes 5, and the search starts at 5 % 5 = 0.
        if (m_hint > n) m_hint = n;
        for (int k = 0; k < n; ++k) {
            // With 5 fields and a hint of 3 the order is 3, 4, 0, 1, 2, so each field is looked at
            // once. A table without fields skips the loop and goes straight to the throw.
            const int i = (m_hint + k) % n;
            std::u16string candidate = context.table->GetFieldName(i);
            if (SameNoCase(candidate, name)) {
                m_hint = i;
                // Returns the table's own spelling rather than that of the text, so the terms
                // carry the name as the table knows it.
                field = std::move(candidate);
                return true;
            }
        }
        AfxThrowPlainException();
    }

private:
    int m_hint = 0;
};

class CFieldParser final : public CTermParser {
public:
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        std::u16string field;
        if (!m_finder.Find(context, postfix[position], field)) return false;
        out = MakeFieldTerm(field);
        ++position;
        return true;
    }

private:
    CCurrentFieldFinder m_finder;
};

// Takes two entries at once, for example "ShapeLen" and then "roads.shape". Once the keyword has
// matched there is no way back to the other parsers: a missing or foreign field throws.
class CShapeParser final : public CTermParser {
public:
    explicit CShapeParser(CMyUnkPtr<CDistanceCalcI> calculator) : m_calculator(std::move(calculator)) {}
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        static constexpr struct {
            const char16_t* name;
            EShapeMeasure measure;
        } kNames[] = {{u"ShapeLen", EShapeMeasure::kLength},        {u"FirstPointX", EShapeMeasure::kFirstX},
                      {u"FirstPointY", EShapeMeasure::kFirstY},     {u"LastPointX", EShapeMeasure::kLastX},
                      {u"LastPointY", EShapeMeasure::kLastY},       {u"FromAzimuth", EShapeMeasure::kFromAzimuth},
                      {u"ToAzimuth", EShapeMeasure::kToAzimuth}};
        for (const auto& n : kNames) {
            if (!SameNoCase(postfix[position], n.name)) continue;
            std::u16string field;
            if (position + 1 >= postfix.size() || !m_finder.Find(context, postfix[position + 1], field))
                AfxThrowPlainException();
            out = MakeShapeTerm(field, n.measure, m_calculator);
            position += 2;
            return true;
        }
        return false;
    }

private:
    CMyUnkPtr<CDistanceCalcI> m_calculator;
    CCurrentFieldFinder m_finder;
};

// A compiled named attribute as a term.
class CSubExpressionTerm final : public CExpressionTerm {
public:
    explicit CSubExpressionTerm(CMyUnkPtr<CAttributeExpression> expression) : m_expression(std::move(expression)) {}
    // The nested expression hands its declarations on to the outer collector, so the outer
    // expression counts the fields read inside its named attributes as well.
    bool DeclareFields(CFieldCollectorI& collector) override { return m_expression->CollectFields(collector); }
    bool ResolveFields(CFieldResolverI& resolver) override { return m_expression->ResolveFields(resolver); }
    void Bind(const CMyUnkPtr<CExpressionRecordI>& source) override { m_expression->SetSource(source); }
    void Unbind() override { m_expression->ClearSource(); }
    void ReleaseCaches() override {
        m_expression->Reset();
        m_current.Reset();
    }
    bool Evaluate(CValueStack& stack) override {
        // The nested expression has its own stack, cache and result kind, so what is pushed is
        // already converted to the kind of the attribute's definition.
        if (!m_expression->Evaluate(m_current)) return false;
        stack.push_back(m_current);
        return true;
    }

private:
    CMyUnkPtr<CAttributeExpression> m_expression;
};

class CNamedAttributeParser final : public CTermParser {
public:
    // The chain the attributes' texts compile with; set once the main chain
    // exists (the chain holds this parser: a plain pointer, no cycle).
    void SetChain(CTermParserChain* chain) { m_chain = chain; }
    // Each use of a name compiles a new expression, even when the same attribute occurs twice in a
    // text. With a null attribute list the entry is left to the other parsers.
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        if (!context.attributes || !m_chain) return false;
        for (const SAttributeDefinition& a : *context.attributes) {
            if (!SameNoCase(a.name, postfix[position])) continue;
            // Must live across Compile, which comes back to this parser for names inside the
            // attribute's text. If A is defined by B and B by A, the depth grows until the guard
            // throws, instead of exhausting the call stack.
            CNestingGuard guard;
            CMyUnkPtr<CAttributeExpression> expression;
            CreateCounted<CAttributeExpression>(expression);
            expression->Compile(context, a.kind, a.text, *m_chain);
            CreateCounted<CSubExpressionTerm>(out, expression);
            ++position;
            return true;
        }
        return false;
    }

private:
    CTermParserChain* m_chain = nullptr;
};

// Takes an entry such as "nodes.elev WHERE nodes.id = links.from". With links as the current
// table, "links.from" becomes a field term read from each record, while "nodes.id" and "=" stay
// text, provided that no attribute has those names.
class CLookupParser final : public CTermParser {
public:
    CLookupParser(CMyUnkPtr<CSourceTableList> sources, CMyUnkPtr<CTermParserChain> conditions)
        : m_sources(std::move(sources)), m_conditions(std::move(conditions)) {}
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        if (!m_sources) return false;
        const std::vector<std::u16string> words = SplitWords(postfix[position]);
        std::u16string table, field;
        if (words.empty() || !SplitTableField(words[0], table, field)) return false;
        CMyUnkPtr<ISourceTable> source;
        int index = -1;
        if (!FindSourceField(*m_sources, table, field, source, index)) return false;
        // From here on the entry is known to name a source field, so a missing WHERE is an error
        // and no longer a reason to let another parser try.
        if (words.size() < 2 || !SameNoCase(words[1], u"WHERE")) AfxThrowPlainException();
        std::vector<SWherePart> parts;
        for (std::size_t w = 2; w < words.size(); ++w) {
            // Each word is offered to the condition chain as a list of its own, so a term there
            // can consume just this one word. That chain has no number parser, so a literal such
            // as 5 stays text.
            const std::vector<std::u16string> one{words[w]};
            std::size_t at = 0;
            SWherePart part;
            if (!m_conditions->Parse(context, one, at, part.term)) part.text = words[w];
            parts.push_back(std::move(part));
        }
        out = MakeWhereTerm(MakeTableWhereLookup(source, table, index), std::move(parts));
        ++position;
        return true;
    }

private:
    CMyUnkPtr<CSourceTableList> m_sources;
    CMyUnkPtr<CTermParserChain> m_conditions;
};

class CFlagParser final : public CTermParser {
public:
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out) override {
        const std::vector<std::u16string> words = SplitWords(postfix[position]);
        if (words.empty()) return false;
        const bool isTrue = SameNoCase(words[0], u"True");
        if (!isTrue && !SameNoCase(words[0], u"False")) return false;
        if (words.size() == 1) {
            out = MakeConstantTerm(isTrue ? 1.0 : 0.0);
        } else {
            if (!SameNoCase(words[1], u"WHERE") || !context.table) AfxThrowPlainException();
            std::u16string condition;
            for (std::size_t w = 2; w < words.size(); ++w) {
                if (!condition.empty()) condition += u' ';
                // Single quotes become double quotes and the words are joined by one space: True
                // WHERE type = 'A' is compiled as type = "A".
                for (char16_t c : words[w]) condition += c == u'\'' ? u'"' : c;
            }
            CMyUnkPtr<expr::CConditionFieldListI> fields;
            fields.AssignFrom(TableConditionFields(*context.table));
            out = MakeConditionTerm(isTrue, CompileCondition(fields, condition));
        }
        ++position;
        return true;
    }
};

// Answers a where clause by reading the table from its first block until a record matches. Nothing
// is kept between calls, so a clause without a match costs a pass over the whole table.
class CTableWhereLookup final : public CWhereLookupI {
public:
    CTableWhereLookup(CMyUnkPtr<ISourceTable> table, const std::u16string& name, int field)
        : m_table(std::move(table)), m_field(field), m_fields(SourceConditionFields(*m_table, name)) {}
    bool Lookup(const std::u16string& clause, CFieldValuePtr& out) override {
        CMyUnkPtr<expr::CRecordFilter> filter;
        try {
            CMyUnkPtr<expr::CConditionFieldListI> fields;
            fields.AssignFrom(m_fields);
            filter = CompileCondition(fields, clause);
        } catch (CException* e) {
            // The handler owns an MFC exception and has to delete it. A clause that does not
            // compile makes this lookup fail and goes no further.
            e->Delete();
            return false;
        }
        // The projection: the wanted field, then the filter's fields.
        std::vector<int> projection{m_field};
        for (LONG i = 0; i < filter->GetFieldCount(); ++i) {
            const int index = m_fields->IndexOf(filter->GetFieldName(i));
            if (index < 0) return false;
            // If the wanted field is 4 and the clause uses fields 0 and 4, the projection is {4,
            // 0, 4}. A repeated field is kept, so that filter position i is found in record column
            // i + 1.
            projection.push_back(index);
        }
        for (std::uint32_t b = 0; b < m_table->GetBlockCount(); ++b) {
            CMyUnkPtr<CSourceBlock> block;
            if (!m_table->ReadBlock(b, projection.data(), static_cast<int>(projection.size()), block)) return false;
            for (std::uint32_t r = 0; r < block->GetRecordCount(); ++r) {
                CMyUnkPtr<CValueRecord> record;
                if (!block->GetRecord(r, record)) return false;
                if (record.IsEmpty()) continue;  // a record whose texts do not convert
                CRecordView view(*record);
                // Starts with a value other than 0, so the record counts as a match only when
                // Classify sets the class to 0.
                LONG filterClass = 3;
                filter->Classify(view, filterClass);
                // Column 0 of the projection is the wanted field, whatever fields the clause
                // itself uses.
                if (filterClass == 0) return record->GetValue(0, out);
            }
        }
        return false;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    class CRecordView final : public expr::CConditionRecordI {
    public:
        explicit CRecordView(CValueRecord& record) : m_record(record) {}
        bool GetValue(LONG position, CFieldValuePtr& out) override {
            // Skips the wanted field in column 0: the filter's position 0 reads record column 1. A
            // negative position is refused before the cast to unsigned.
            return position >= 0 && m_record.GetValue(static_cast<std::uint32_t>(position) + 1, out);
        }

    private:
        CValueRecord& m_record;
    };

    CMyUnkMember<CTableWhereLookup> m_member{this, FALSE};
    // Must stay declared before m_fields: the constructor builds m_fields from *m_table, and
    // members are initialised in the order of their declaration.
    CMyUnkPtr<ISourceTable> m_table;
    int m_field;
    CMyUnkPtr<CConditionFields> m_fields;
};

}  // namespace

// Later dots stay in the field, so "a.b.c" gives "a" and "b.c". A number such as "0.5" splits as
// well, so a true result does not prove that the table exists; the callers compare the name
// themselves.
bool SplitTableField(const std::u16string& text, std::u16string& table, std::u16string& field) {
    const std::size_t dot = text.find(u'.');
    if (dot == std::u16string::npos) return false;
    if (text.size() < 3 && dot == text.size() - 1) return false;
    table = text.substr(0, dot);
    field = text.substr(dot + 1);
    return true;
}

bool CTermParserChain::Parse(const SParseContext& context, const std::vector<std::u16string>& postfix,
                             std::size_t& position, CTermPtr& out) {
    if (position >= postfix.size() || m_parsers.empty()) return false;
    const std::size_t n = m_parsers.size();
    // Neighbouring entries are often of one form, so the search begins at the last success: with 7
    // parsers and m_last at 5 the order is 5, 6, 0, 1, 2, 3, 4. start and n are locals because a
    // named attribute parses through this same chain and moves m_last while the loop is still
    // running.
    const std::size_t start = m_last < n ? m_last : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (m_parsers[i]->Parse(context, postfix, position, out)) {
            m_last = i;
            return true;
        }
    }
    return false;
}

CMyUnkPtr<CTermParserChain> MakeMainChain(const CMyUnkPtr<CSourceTableList>& sources,
                                          const CMyUnkPtr<CDistanceCalcI>& calculator) {
    CMyUnkPtr<CTermParserChain> main, conditions;
    CreateCounted<CTermParserChain>(main);
    CreateCounted<CTermParserChain>(conditions);
    CMyUnkPtr<CTermParser> p;
    CreateCounted<CNumberParser>(p);
    main->Add(p);
    CreateCounted<COperatorParser>(p);
    main->Add(p);
    CreateCounted<CFieldParser>(p);
    main->Add(p);
    // The condition chain is still empty at this point. The lookup parser shares the same chain
    // object, so the parsers added to it below reach the lookup too.
    CreateCounted<CLookupParser>(p, sources, conditions);
    main->Add(p);
    auto* named = CreateCounted<CNamedAttributeParser>(p);
    named->SetChain(main.Object());
    main->Add(p);
    CreateCounted<CShapeParser>(p, calculator);
    main->Add(p);
    CreateCounted<CFlagParser>(p);
    main->Add(p);
    // A second field parser rather than the one above, so that fields in conditions and fields in
    // the main text each keep their own search hint.
    CreateCounted<CFieldParser>(p);
    conditions->Add(p);
    // The condition chain's named attributes compile with the main chain,
    // which outlives it (the main chain holds the lookup that holds it).
    named = CreateCounted<CNamedAttributeParser>(p);
    named->SetChain(main.Object());
    conditions->Add(p);
    return main;
}

// ---- CAttributeExpression ----------------------------------------------------

namespace {

// Upper bound on misses before the cache is given up. The miss that reaches it is not stored, so
// the caches never hold more than 127 results.
constexpr std::uint32_t kMaxMisses = 128;

// Counts the distinct names an expression declares, passing them on.
class CCountingCollector final : public CFieldCollectorI {
public:
    explicit CCountingCollector(CFieldCollectorI& next) : m_next(next) {}
    // Names are compared without regard to case for the count, but every declaration is passed on,
    // repeated ones included.
    bool DeclareField(const std::u16string& name) override {
        bool known = false;
        for (const std::u16string& n : names) known = known || SameNoCase(n, name);
        if (!known) names.push_back(name);
        return m_next.DeclareField(name);
    }
    std::vector<std::u16string> names;

private:
    CFieldCollectorI& m_next;
};

}  // namespace

// Replaces whatever was compiled before. After a throw the terms parsed so far remain, so the
// expression has to be dropped, as the registry and the named-attribute parser do.
void CAttributeExpression::Compile(const SParseContext& context, int kind, const std::u16string& text,
                                   CTermParserChain& chain) {
    if (kind < 1 || kind > 3) AfxThrowPlainException();
    m_resultKind = kind - 1;
    m_postfix.clear();
    m_terms.clear();
    ToPostfix(PadOperators(text), m_postfix);
    for (std::size_t position = 0; position < m_postfix.size();) {
        CTermPtr term;
        // The parsers move the position, not this loop; a parser that returned true without moving
        // it would keep the loop running forever.
        if (!chain.Parse(context, m_postfix, position, term)) AfxThrowArchiveException(CArchiveException::badIndex);
        m_terms.push_back(std::move(term));
    }
    ClearCaches();
    // The cache starts out enabled, and CollectFields and ResolveFields turn it off when there is
    // no single usable key field. Both must therefore run before the first Evaluate.
    m_cacheOn = true;
    m_keyType = EKey::kUnknown;
}

bool CAttributeExpression::CollectFields(CFieldCollectorI& collector) {
    CCountingCollector counting(collector);
    for (CTermPtr& t : m_terms)
        if (!t->DeclareFields(counting)) return false;
    // A key of one field is enough only if the result depends on nothing else. An expression
    // without fields, a plain constant for example, goes without a cache too, having no key to
    // store under.
    if (m_cacheOn) {
        if (counting.names.size() == 1)
            m_keyField = counting.names[0];
        else
            m_cacheOn = false;
    }
    return true;
}

bool CAttributeExpression::ResolveFields(CFieldResolverI& resolver) {
    for (CTermPtr& t : m_terms)
        if (!t->ResolveFields(resolver)) return false;
    // A key field that cannot be resolved costs only the cache, while a term that fails to resolve
    // fails the whole call.
    if (m_cacheOn && (m_keyField.empty() || !resolver.ResolveField(m_keyField, m_keyPosition))) m_cacheOn = false;
    return true;
}

void CAttributeExpression::SetSource(const CMyUnkPtr<CExpressionRecordI>& source) { m_source = source; }

void CAttributeExpression::ClearSource() { m_source.Reset(); }

// The counters go together with the stored results, so the hit ratio tested in Evaluate is
// measured afresh for the refilled cache.
void CAttributeExpression::ClearCaches() {
    m_textCache.clear();
    m_intCache.clear();
    m_floatCache.clear();
    m_lookups = m_hits = m_misses = 0;
}

// Fills the one output that belongs to the key type. The first value read fixes that type for
// later records, because each type has its own map; a type code outside the five listed leaves it
// unknown.
bool CAttributeExpression::ReadKey(std::u16string& text, std::int64_t& integer, double& number) {
    CFieldValuePtr v;
    if (m_source.IsEmpty() || !m_source->GetValue(m_keyPosition, v) || v.IsEmpty()) return false;
    const LONG type = v->GetTypeCode();
    if (m_keyType == EKey::kUnknown) {
        if (type == 2)
            m_keyType = EKey::kText;
        else if (type == 1 || type == 5)
            m_keyType = EKey::kInteger;
        else if (type == 0 || type == 7)
            m_keyType = EKey::kFloat;
        else
            return false;
    }
    switch (m_keyType) {
        case EKey::kText: return ValueAsText(*v, text);
        case EKey::kInteger:
            if (v->IsNull() || !ValueAsNumber(*v, number)) return false;
            integer = static_cast<std::int64_t>(number);
            return true;
        case EKey::kFloat: return !v->IsNull() && ValueAsNumber(*v, number);
        default: return false;
    }
}

// Looks the key up first and runs the terms only on a miss or without a cache. out is written only
// when the call succeeds.
bool CAttributeExpression::Evaluate(CFieldValuePtr& out) {
    std::u16string textKey;
    std::int64_t intKey = 0;
    double floatKey = 0;
    bool keyed = false;
    if (m_cacheOn) {
        // Taken before ReadKey, which may set the type and still fail, on a null number for
        // example. A failure at the first key turns the cache off and the terms run as usual; a
        // failure after that ends the evaluation.
        const bool known = m_keyType != EKey::kUnknown;
        if (!ReadKey(textKey, intKey, floatKey)) {
            if (!known) {
                m_cacheOn = false;
                ClearCaches();
            } else {
                return false;
            }
        } else {
            keyed = true;
            ++m_lookups;
            CFieldValuePtr hit;
            if (m_keyType == EKey::kText) {
                auto f = m_textCache.find(textKey);
                if (f != m_textCache.end()) hit = f->second;
            } else if (m_keyType == EKey::kInteger) {
                auto f = m_intCache.find(intKey);
                if (f != m_intCache.end()) hit = f->second;
            } else {
                auto f = m_floatCache.find(floatKey);
                if (f != m_floatCache.end()) hit = f->second;
            }
            if (hit) {
                ++m_hits;
                // The stored object itself is handed out, so changing it would change the result
                // of later hits.
                out = hit;
                return true;
            }
        }
    }
    m_stack.clear();
    for (CTermPtr& t : m_terms) {
        t->Bind(m_source);
        const bool ok = t->Evaluate(m_stack);
        // Comes before the test of ok, so a term that fails is also unbound from the record.
        t->Unbind();
        if (!ok) return false;
    }
    if (m_stack.empty()) return false;
    // The top of the stack is the result. It is taken out before the clear, so the stack holds no
    // values between evaluations.
    CFieldValuePtr top = m_stack.back();
    m_stack.clear();
    CFieldValuePtr result;
    if (m_resultKind == 0) {
        std::u16string text;
        if (!ValueAsText(*top, text)) return false;
        CreateCountedValue<CStringFieldValue>(result)->SetText(text.c_str());
    } else {
        double d = 0;
        if (!ValueAsNumber(*top, d)) return false;
        // A cached result must not be reused by the pool.
        if (keyed) {
            CreateCountedValue<CDoubleFieldValue>(result)->SetValue(d);
        } else {
            result = m_pool.Make(d);
        }
    }
    if (keyed) {
        ++m_misses;
        // The cache is dropped when it does not pay. If all earlier evaluations succeeded, a miss
        // at lookup 50 with 4 hits gives 46 > 40 and ends it, while 5 hits give 45 > 50 and keep
        // it. At lookup 100 the limit is 33 hits, as 67 > 66. The result just computed is still
        // returned.
        if (m_misses >= kMaxMisses || (m_lookups >= 50 && m_misses > 10 * m_hits) ||
            (m_lookups >= 100 && m_misses > 2 * m_hits)) {
            ClearCaches();
            m_cacheOn = false;
        } else if (m_keyType == EKey::kText) {
            m_textCache.emplace(textKey, result);
        } else if (m_keyType == EKey::kInteger) {
            m_intCache.emplace(intKey, result);
        } else {
            m_floatCache.emplace(floatKey, result);
        }
    }
    out = result;
    return true;
}

// Clears the stored results of the terms, nested expressions included, and then its own. A cache
// that Evaluate has given up stays off until the next Compile.
void CAttributeExpression::Reset() {
    for (CTermPtr& t : m_terms) t->ReleaseCaches();
    if (m_cacheOn) ClearCaches();
}

// ---- CAttributeExpressionRegistry --------------------------------------------

namespace {

// Order matters: the same names and types at other positions do not match. Two references to one
// object are alike without comparing the fields.
bool SameFields(CExpressionTableI& a, CExpressionTableI& b) {
    if (&a == &b) return true;
    if (a.GetFieldCount() != b.GetFieldCount()) return false;
    for (int i = 0; i < a.GetFieldCount(); ++i)
        if (!SameNoCase(a.GetFieldName(i), b.GetFieldName(i)) || a.GetFieldType(i) != b.GetFieldType(i)) return false;
    return true;
}

}  // namespace

// Forgets the tables and groups; a count below zero is taken as zero. Expressions already handed
// out live on as long as their holders keep a counted pointer to them.
void CAttributeExpressionRegistry::Init(int tableCount) {
    m_tables.assign(static_cast<std::size_t>(tableCount > 0 ? tableCount : 0), {});
    m_groups.clear();
}

bool CAttributeExpressionRegistry::GetExpression(int tableIndex, const SParseContext& context, int kind,
                                                 const std::u16string& text, CTermParserChain& chain,
                                                 CMyUnkPtr<CAttributeExpression>& out, CIMErrorInfo* error) {
    try {
        // Thrown inside the try block, so a bad index is reported and turned into false in the
        // same way as a compile error.
        if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= m_tables.size() || !context.table)
            AfxThrowNotSupportedException();
        STable& record = m_tables[static_cast<std::size_t>(tableIndex)];
        if (!record.setUp) {
            record.name = context.tableName;
            record.table = context.table;
            record.group = tableIndex;
            for (int i = 0; i < tableIndex; ++i) {
                const STable& earlier = m_tables[static_cast<std::size_t>(i)];
                // Takes over the group of the earlier table, not its index. If table 1 has joined
                // group 0 and table 2 is like table 1, table 2 also gets group 0.
                if (earlier.setUp && earlier.name == record.name && SameFields(*earlier.table, *record.table)) {
                    record.group = earlier.group;
                    break;
                }
            }
            record.setUp = true;
        }
        SGroup* group = nullptr;
        for (SGroup& g : m_groups)
            if (g.group == record.group && g.kind == kind) group = &g;
        if (!group) {
            m_groups.push_back({record.group, kind, {}});
            // Taken after the push, because growing the vector may move the groups and would leave
            // an older pointer dangling.
            group = &m_groups.back();
        }
        auto found = group->expressions.find(text);
        if (found == group->expressions.end()) {
            CMyUnkPtr<CAttributeExpression> e;
            CreateCounted<CAttributeExpression>(e);
            try {
                // The expression is stored only after this succeeds, so a text that fails is
                // compiled again at the next request. Later requests for a stored text get the
                // expression built from the first request's context.
                e->Compile(context, kind, text, chain);
            } catch (CException* x) {
                // Deleted before the throw, since the new exception takes its place and nobody
                // else would free it. The new one carries the table name and the text to the outer
                // handler.
                x->Delete();
                ThrowIMException(-16, context.tableName.c_str(), text.c_str());
            }
            found = group->expressions.emplace(text, e).first;
        }
        out = found->second;
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        e->Delete();
        return false;
    }
}

// name is the prefix that clauses put before the field names. field is used as a position in the
// table without a check here; CLookupParser takes it from FindSourceField.
CMyUnkPtr<CWhereLookupI> MakeTableWhereLookup(const CMyUnkPtr<ISourceTable>& table, const std::u16string& name,
                                              int field) {
    CMyUnkPtr<CWhereLookupI> out;
    CreateCounted<CTableWhereLookup>(out, table, name, field);
    return out;
}

}  // namespace netexpr
