// Query sources of a network table: the object id ("$OID", the record
// number itself) and an attribute index (.ixx). Both answer key, list and
// range queries with record iterators of ascending record numbers.
//
// Operators: 0 in the list, 1 greater, 2 less, 3 greater or equal, 4 less
// or equal.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/expression/KeyFieldWriter.h"
#include "engine/network/model/Selections.h"
#include "engine/network/weights/index/NetworkIndexReader.h"

// Names with a value each; Find is case-sensitive, Set replaces the value
// of a name already present. As a value source it binds key formulas.
class CNamedHandleTable final : public expr::CKeyValueSourceI {
public:
    // The entry of the name, or -1.
    std::ptrdiff_t Find(const WCHAR* name) const;
    bool Get(const WCHAR* name, CFieldValuePtr& out) const;
    void Set(const WCHAR* name, const CFieldValuePtr& value);
    std::size_t Size() const { return m_entries.size(); }
    bool GetValue(const WCHAR* name, CFieldValuePtr& out) override { return Get(name, out); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CNamedHandleTable> m_member{this, FALSE};
    std::vector<std::pair<CWideString, CFieldValuePtr>> m_entries;
};

// Records the set holds (one bit per record), from an input.
class CIdFilterIterator final : public IRecordIterator {
public:
    CIdFilterIterator(CMyUnkPtr<IRecordIterator> input, CMyUnkPtr<CBitSetSelection> set)
        : m_input(std::move(input)), m_set(std::move(set)) {}
    bool Reset() override;
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override { return m_done; }
    // The first record at or above id.
    bool Seek(std::uint32_t id);
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Step();
    CMyUnkMember<CIdFilterIterator> m_member{this, FALSE};
    CMyUnkPtr<IRecordIterator> m_input;
    CMyUnkPtr<CBitSetSelection> m_set;
    std::uint32_t m_current = 0;
    bool m_done = true;
};

class CNetworkQuerySource {
public:
    virtual ~CNetworkQuerySource() = default;
    // 1 when the answers need no check of the records.
    virtual int GetFlag() const = 0;
    // False (reported) when the key cannot be asked; an absent key gives an
    // empty iterator.
    virtual bool QueryEqual(std::uint64_t key, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) = 0;
    bool QueryEqualWithin(std::uint64_t key, const CMyUnkPtr<IRecordIterator>& base, CMyUnkPtr<IRecordIterator>& out,
                          CIMErrorInfo* error);
    // The union over the keys; false for an empty list.
    virtual bool QueryList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<IRecordIterator>& out,
                           CIMErrorInfo* error);
    bool QueryListWithin(const std::vector<std::uint64_t>& keys, const CMyUnkPtr<IRecordIterator>& base,
                         CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    static bool Within(CMyUnkPtr<IRecordIterator> result, const CMyUnkPtr<IRecordIterator>& base,
                       CMyUnkPtr<IRecordIterator>& out);
};

// A value of an id query: empty, an integer or a double.
struct SOidValue {
    enum class Kind { Null, Integer, Double } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
};

class COidQuerySource final : public CNetworkQuerySource {
public:
    static constexpr const WCHAR* kFieldName = u"$OID";

    // False when already attached.
    bool Attach(std::uint32_t recordCount);
    std::uint32_t GetRecordCount() const { return m_attached ? m_count : 0; }
    int GetFlag() const override { return 1; }
    // The key's low 32 bits as one id.
    bool QueryEqual(std::uint64_t key, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) override;
    // Operator 0: the integer values as a sorted id list (nulls skipped,
    // another kind refused); 1 to 4: the records from the bound to the last
    // or from the first to the bound, the loosest bound of the values. False
    // for another operator or a refused value.
    bool QueryOperator(int op, const std::vector<SOidValue>& values, CMyUnkPtr<IRecordIterator>& out);
    // The strict bound of one value under an operator; false: no bound.
    static bool Bound(int op, const SOidValue& value, std::int64_t* out);
    // One id from a value (a double truncated); false for a null.
    bool SelectOid(const SOidValue& value, CMyUnkPtr<IRecordIterator>& out);
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<COidQuerySource> m_member{this, FALSE};
    std::uint32_t m_count = 0;
    bool m_attached = false;
};

class CAttributeIndexSource final : public CNetworkQuerySource, public IRegisteredQuery {
public:
    // Opens the index for the table; false when already opened or the index
    // does not open. A subset that does not cover the table filters every
    // answer (kept only when the index does not name the table's second
    // identity).
    bool Open(const WCHAR* path, std::uint32_t defaultWord, std::uint32_t encoderArgument, const CTableIdentity& table,
              const INetworkTableFields& fields, std::size_t cacheCapacity, CMyUnkPtr<CBitSetSelection> subset,
              CIMErrorInfo* error = nullptr);
    // 1 when the index lists records, 0 when it lists blocks.
    int GetFlag() const override;
    bool QueryEqual(std::uint64_t key, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) override;
    bool QueryList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<IRecordIterator>& out,
                   CIMErrorInfo* error) override;
    // Records of the keys from low to high inclusive.
    bool QueryRange(std::uint64_t low, std::uint64_t high, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);

    // The key formula's inputs, and the keys it yields for values bound by
    // name; false when an input is missing or the formula does not run.
    LONG GetInputCount() const;
    bool GetInputName(LONG index, CWideString& out) const;
    bool ComputeKeys(CNamedHandleTable& values, std::vector<std::uint64_t>& keys);
    // A formula of one input: the keys of a value.
    bool QueryFormula(const CFieldValuePtr& value, std::vector<std::uint64_t>& keys);
    // The records of every value's keys; false unless the formula has one
    // input.
    bool QueryFormulaList(const std::vector<CFieldValuePtr>& values, CMyUnkPtr<IRecordIterator>& out, int* exact);
    const CNetworkIndexReader& Reader() const { return *m_reader; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    bool Filtered(CMyUnkPtr<IRecordIterator> result, CMyUnkPtr<IRecordIterator>& out);

    CMyUnkMember<CAttributeIndexSource> m_member{this, FALSE};
    bool m_opened = false;
    std::uint32_t m_flags = 0;
    CMyUnkPtr<CNetworkIndexReader> m_reader;
    CMyUnkPtr<CBitSetSelection> m_subset;
};
