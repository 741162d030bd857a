// Compiled network attribute expressions: the text padded and put in
// postfix order (AttributeText.h), each entry turned into a term by a chain
// of term parsers, and the terms evaluated per record, with a result cache
// keyed by the one field the expression reads.
//
// Entries the main chain accepts, tried from the parser that succeeded last:
//   number            an entry that is a decimal number as a whole
//   operator          one of "+-*/" ("(" and ")" never reach the list)
//   field             "table.field" of the current table (table name in
//                     any case), found by a cyclic search from a hint
//   lookup            "table.field WHERE words": a source of the network
//                     (exact name) holding the field; each condition word
//                     becomes a term of the condition chain or stays text
//   named attribute   a name of the caller's attribute list: its text
//                     compiled with the main chain
//   ShapeLen, FirstPointX/Y, LastPointX/Y, FromAzimuth, ToAzimuth followed
//                     by the entry "table.field" of the current table
//   True, False       alone a constant; with "WHERE words" a condition of
//                     the filter language over the current table
// The condition chain holds the field and the named-attribute parsers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/expressions/ExpressionTerms.h"

class CSourceTableList;
class ISourceTable;

namespace netexpr {

// The fields of the table an expression is compiled for. Types are those
// of the filter language: 0 number, 1 text, 2 date.
class CExpressionTableI {
public:
    virtual ~CExpressionTableI() = default;
    virtual int GetFieldCount() = 0;
    virtual std::u16string GetFieldName(int index) = 0;
    virtual int GetFieldType(int index) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Result kinds of an attribute definition: 1 text, 2 and 3 numbers.
struct SAttributeDefinition {
    std::u16string name;
    int kind = 2;
    std::u16string text;
};
using CAttributeList = std::vector<SAttributeDefinition>;

class CTermParserChain;

struct SParseContext {
    std::u16string tableName;
    CMyUnkPtr<CExpressionTableI> table;
    const CAttributeList* attributes = nullptr;
};

class CTermParser {
public:
    virtual ~CTermParser() = default;
    // False, nothing consumed, when the entry at position is not of the
    // parser's form; position moves past what a match consumed. A matched
    // keyword with a bad argument raises the plain exception.
    virtual bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix,
                       std::size_t& position, CTermPtr& out) = 0;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTermParser> m_member{this, FALSE};
};

class CTermParserChain {
public:
    void Add(const CMyUnkPtr<CTermParser>& parser) { m_parsers.push_back(parser); }
    bool Parse(const SParseContext& context, const std::vector<std::u16string>& postfix, std::size_t& position,
               CTermPtr& out);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTermParserChain> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CTermParser>> m_parsers;
    std::size_t m_last = 0;
};

// The main chain of a network over its sources (lookups) with its distance
// calculator (ShapeLen; null: plane distances).
CMyUnkPtr<CTermParserChain> MakeMainChain(const CMyUnkPtr<CSourceTableList>& sources,
                                          const CMyUnkPtr<CDistanceCalcI>& calculator);

// "table.field" split at the first "."; false without one.
bool SplitTableField(const std::u16string& text, std::u16string& table, std::u16string& field);

class CAttributeExpression {
public:
    // Kinds 1, 2, 3 give result kinds 0 (text), 1, 2 (numbers); any other
    // kind raises the plain exception. A postfix entry that no parser takes
    // raises the archive exception with cause 5.
    void Compile(const SParseContext& context, int kind, const std::u16string& text, CTermParserChain& chain);
    // Declares the fields the terms read; the cache keeps on only when they
    // are exactly one field.
    bool CollectFields(CFieldCollectorI& collector);
    // False when a field cannot be resolved.
    bool ResolveFields(CFieldResolverI& resolver);
    void SetSource(const CMyUnkPtr<CExpressionRecordI>& source);
    void ClearSource();
    // The result for the bound record; false when a term fails or the
    // result does not convert to the result kind.
    bool Evaluate(CFieldValuePtr& out);
    void Reset();

    int ResultKind() const { return m_resultKind; }
    const std::vector<std::u16string>& Postfix() const { return m_postfix; }
    bool CacheOn() const { return m_cacheOn; }
    std::uint32_t Lookups() const { return m_lookups; }
    std::uint32_t Hits() const { return m_hits; }
    std::uint32_t Misses() const { return m_misses; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    enum class EKey { kUnknown, kText, kInteger, kFloat };
    void ClearCaches();
    bool ReadKey(std::u16string& text, std::int64_t& integer, double& number);

    CMyUnkMember<CAttributeExpression> m_member{this, FALSE};
    int m_resultKind = 1;
    std::vector<std::u16string> m_postfix;
    std::vector<CTermPtr> m_terms;
    CMyUnkPtr<CExpressionRecordI> m_source;
    CValueStack m_stack;
    bool m_cacheOn = false;
    std::u16string m_keyField;
    int m_keyPosition = -1;
    EKey m_keyType = EKey::kUnknown;
    std::uint32_t m_lookups = 0, m_hits = 0, m_misses = 0;
    std::unordered_map<std::u16string, CFieldValuePtr> m_textCache;
    std::unordered_map<std::int64_t, CFieldValuePtr> m_intCache;
    std::map<double, CFieldValuePtr> m_floatCache;
    CFieldValuePtr m_text;
    CDoublePool m_pool;
};

// One compiled expression per table group, result kind and text: tables of
// the same name whose fields are alike (same count, and position by
// position the same name in any case and the same type) form one group and
// share their compiled expressions and caches.
class CAttributeExpressionRegistry {
public:
    // tableCount: the tables of the network descriptor.
    void Init(int tableCount);
    // The expression of text with kind for table index (below the count),
    // compiled on the first request of its group. False, reported to error
    // (null: dropped), when the index is out of range or the text does not
    // compile (engine code -16).
    bool GetExpression(int tableIndex, const SParseContext& context, int kind, const std::u16string& text,
                       CTermParserChain& chain, CMyUnkPtr<CAttributeExpression>& out, CIMErrorInfo* error);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct STable {
        bool setUp = false;
        std::u16string name;
        CMyUnkPtr<CExpressionTableI> table;
        int group = -1;
    };
    struct SGroup {
        int group, kind;
        std::unordered_map<std::u16string, CMyUnkPtr<CAttributeExpression>> expressions;
    };
    CMyUnkMember<CAttributeExpressionRegistry> m_member{this, FALSE};
    std::vector<STable> m_tables;
    std::vector<SGroup> m_groups;
};

// A field of a source table answered for where clauses of the filter
// language over the table's fields named "table.field"; the first record
// that satisfies the clause gives the value.
CMyUnkPtr<CWhereLookupI> MakeTableWhereLookup(const CMyUnkPtr<ISourceTable>& table, const std::u16string& name,
                                              int field);

}  // namespace netexpr
