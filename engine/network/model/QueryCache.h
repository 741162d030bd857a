// Registered filter formulas with the index queries that answer them, found
// again for a filter text by comparing tokens in order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/expr/expression/ExprToken.h"

// What answers a registered formula: an attribute index's query source or
// reader, held only by handle here.
class IRegisteredQuery {
public:
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    ~IRegisteredQuery() = default;
};

class CQueryExpression {
public:
    // False when the text does not tokenize.
    bool Parse(const WCHAR* text);
    const CWideString& GetText() const { return m_text; }
    bool IsParsed() const { return m_parsed; }
    // The text of token i; false before parsing or past the end.
    bool GetToken(std::size_t index, CWideString& out) const;
    const expr::CExprTokenList& Tokens() const { return m_tokens; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CQueryExpression> m_member{this, FALSE};
    CWideString m_text;
    expr::CExprTokenList m_tokens, m_parameters, m_fields;
    bool m_parsed = false;
};

class CQueryCache {
public:
    struct SEntry {
        CMyUnkPtr<CQueryExpression> expression;
        CMyUnkPtr<IRegisteredQuery> source;
        CMyUnkPtr<IRegisteredQuery> index;
    };

    // False when the text does not tokenize.
    bool AddExpression(const WCHAR* text, CMyUnkPtr<IRegisteredQuery> source, CMyUnkPtr<IRegisteredQuery> index);
    bool AddNamed(const WCHAR* name, CMyUnkPtr<IRegisteredQuery> handle);
    std::size_t GetCount() const { return m_entries.size(); }
    bool GetEntry(std::size_t index, CMyUnkPtr<CQueryExpression>& out) const;
    // 0 identical token lists, 2 different; false when either side does not
    // tokenize. Tokens are compared in order (kind and text): "a - b" and
    // "b - a" differ, spacing does not count.
    static bool Compare(const CQueryExpression& expression, const WCHAR* text, int* result);
    // The first entry whose tokens equal the text's.
    bool FindEntry(const WCHAR* text, SEntry& out) const;
    bool FindSelection(const WCHAR* text, CMyUnkPtr<IRegisteredQuery>& out) const;
    // As FindSelection, else the first named entry of that name (without
    // regard to case).
    bool FindSelectionOrNamed(const WCHAR* text, CMyUnkPtr<IRegisteredQuery>& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CQueryCache> m_member{this, FALSE};
    std::vector<SEntry> m_entries;
    std::vector<std::pair<CMyUnkPtr<IRegisteredQuery>, CWideString>> m_named;
};
