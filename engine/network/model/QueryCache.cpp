/*
 * Keeps filter formulas in tokenized form beside the query handles that answer them, and finds a
 * handle again from a filter text. Adding a formula parses it once; a lookup tokenizes the asked
 * text and walks the entries in insertion order until one token list matches. Named handles sit in
 * a second list, consulted when no formula yields an index.
 */
#include "engine/network/model/QueryCache.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/expr/expression/ExprTokenizer.h"

namespace {

// Each attribute has to agree, so two tokens of equal value but different text do not match, and
// doubles are compared exactly.
bool SameToken(const expr::CExprToken& a, const expr::CExprToken& b) {
    return a.tokenClass == b.tokenClass && a.code == b.code && a.kind == b.kind &&
           a.text.Compare(b.text.GetString()) == 0 && a.textValue.Compare(b.textValue.GetString()) == 0 &&
           a.intValue == b.intValue && a.doubleValue == b.doubleValue;
}

}  // namespace

bool CQueryExpression::Parse(const WCHAR* text) {
    m_text = text ? text : u"";
    // The lists are emptied first so that a second Parse leaves no tokens of the earlier text.
    m_tokens.clear();
    m_parameters.clear();
    m_fields.clear();
    m_parsed = expr::TokenizeExpression(m_text.GetString(), m_tokens, m_parameters, m_fields, true);
    return m_parsed;
}

bool CQueryExpression::GetToken(std::size_t index, CWideString& out) const {
    if (!m_parsed || index >= m_tokens.size()) return false;
    out = m_tokens[index]->text;
    return true;
}

bool CQueryCache::AddExpression(const WCHAR* text, CMyUnkPtr<IRegisteredQuery> source,
                                CMyUnkPtr<IRegisteredQuery> index) {
    return Guarded(
        [&] {
            CMyUnkPtr<CQueryExpression> e;
            // Parsing comes before the push, so a text that fails leaves the cache unchanged; the
            // exception ends the first lambda and the second turns it into false.
            if (!CreateCounted<CQueryExpression>(e)->Parse(text)) AfxThrowNotSupportedException();
            m_entries.push_back({std::move(e), std::move(source), std::move(index)});
            return true;
        },
        [](CException*) { return false; });
}

// Names are not checked for duplicates: the earliest one added wins in the lookup.
bool CQueryCache::AddNamed(const WCHAR* name, CMyUnkPtr<IRegisteredQuery> handle) {
    m_named.push_back({std::move(handle), CWideString(name ? name : u"")});
    return true;
}

bool CQueryCache::GetEntry(std::size_t index, CMyUnkPtr<CQueryExpression>& out) const {
    if (index >= m_entries.size()) return false;
    out = m_entries[index].expression;
    return true;
}

bool CQueryCache::Compare(const CQueryExpression& expression, const WCHAR* text, int* result) {
    if (!expression.IsParsed()) return false;
    expr::CExprTokenList tokens, parameters, fields;
    // Tokenized with the same last argument as in Parse, since the lists are comparable only if
    // made alike. On failure *result is left untouched.
    if (!expr::TokenizeExpression(text ? text : u"", tokens, parameters, fields, true)) return false;
    const auto& mine = expression.Tokens();
    // Lists of different length, say 3 and 5 tokens, skip the loop and give 2, which also keeps
    // the index within both lists.
    bool same = mine.size() == tokens.size();
    for (std::size_t i = 0; same && i < tokens.size(); ++i) same = SameToken(*mine[i], *tokens[i]);
    // Operands in another order are a different query: "a - b" is not
    // "b - a", so no order-free match is made.
    *result = same ? 0 : 2;
    return true;
}

bool CQueryCache::FindEntry(const WCHAR* text, SEntry& out) const {
    for (const SEntry& e : m_entries) {
        int result = 2;
        if (Compare(*e.expression, text, &result) && result == 0) {
            out = e;
            return true;
        }
    }
    return false;
}

bool CQueryCache::FindSelection(const WCHAR* text, CMyUnkPtr<IRegisteredQuery>& out) const {
    SEntry e;
    // Only the first matching entry counts: if it has no index handle the answer is false, even
    // when a later duplicate has one.
    if (!FindEntry(text, e) || e.index.IsEmpty()) return false;
    out = e.index;
    return true;
}

bool CQueryCache::FindSelectionOrNamed(const WCHAR* text, CMyUnkPtr<IRegisteredQuery>& out) const {
    // A formula with an index takes precedence over a name spelled the same; a text that does not
    // tokenize can still match a name.
    if (FindSelection(text, out)) return true;
    for (const auto& [handle, name] : m_named)
        if (name.CompareNoCase(text ? text : u"") == 0) {
            out = handle;
            return true;
        }
    return false;
}
