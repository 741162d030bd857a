// Key formulas: an expression processor whose functions are the key
// functions of the attribute indexes (packed characters, postal codes,
// digit strings, soundex codes, hashes, house-number buckets). The value to
// key enters as the parameter "$Input"; a formula may also name record
// fields. One record may yield several keys (a house-number range, a
// list): EvaluateFirst, then NextKey64 / NextKey32 until false.
#pragma once

#include <deque>

#include "engine/expr/expression/ExprNode.h"

namespace expr {

// Field names to identifiers (the index's field list).
class CKeyFieldListI {
public:
    virtual bool GetFieldId(const WCHAR* name, LONG& id) = 0;

protected:
    ~CKeyFieldListI() = default;
};

// Field identifiers to record positions.
class CKeyFieldSourceI {
public:
    virtual bool Find(const LONG* id, LONG& position) = 0;

protected:
    ~CKeyFieldSourceI() = default;
};

// Parameter values by name.
class CKeyValueSourceI {
public:
    virtual bool GetValue(const WCHAR* name, CFieldValuePtr& out) = 0;

protected:
    ~CKeyValueSourceI() = default;
};

// A record: the field value at a position.
class CKeyRecordI {
public:
    virtual bool GetValue(LONG position, CFieldValuePtr& out) = 0;

protected:
    ~CKeyRecordI() = default;
};

class CKeyFormulaI {
public:
    virtual bool Begin() = 0;
    virtual bool Prepare(CKeyFieldSourceI& source) = 0;
    virtual bool EvaluateFirst() = 0;
    virtual bool EvaluateRecord(CKeyRecordI& record) = 0;
    virtual bool NextKey64(ULONGLONG& key) = 0;
    virtual bool NextKey32(ULONG& key) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
    virtual LONG GetParameterCount() = 0;
    virtual bool GetParameterName(LONG index, CWideString& out) = 0;
    virtual bool BindParameters(CKeyValueSourceI& source) = 0;
    virtual LONG GetFieldCount() = 0;
    virtual bool GetText(CWideString& out) = 0;
    virtual bool GetParam(ULONG& out) = 0;

protected:
    ~CKeyFormulaI() = default;
};

// House numbers to buckets: below 16 as they are, else the value (at most
// 255) with all but its four most significant bits cleared.
ULONG HouseBucket(ULONGLONG n, ULONG divisor = 1);
ULONG PackCharCodes(const WCHAR* text, LONGLONG n);
ULONG PackPostalCode(const WCHAR* text);
ULONGLONG PackDigits(const WCHAR* text, ULONGLONG shift, ULONGLONG limit);
// CRC-32, non-reflected (polynomial 0x04C11DB7), register inverted.
ULONG Hash32(const BYTE* bytes, size_t n);
// Left-shifting update over the reflected ECMA-182 CRC-64 table.
ULONGLONG Hash64(const BYTE* bytes, size_t n);
// 900 times the Jaro similarity of the two texts.
float SimilarityScore(const WCHAR* s1, const WCHAR* s2);

class CKeyFieldWriter : public CExprNode, public CKeyFormulaI {
public:
    CKeyFieldWriter() = default;

    // Parses only until the first success; later calls return true.
    bool Write(const WCHAR* formula, bool comparisons);
    void SetParam(ULONG value) {
        m_param = value;
        m_paramSet = true;
    }
    // Stores each field token's identifier; false at the first unknown name.
    bool BindFieldNames(CKeyFieldListI& list);

    bool Begin() override { return true; }
    bool Prepare(CKeyFieldSourceI& source) override;
    bool EvaluateFirst() override;
    bool EvaluateRecord(CKeyRecordI& record) override;
    bool NextKey64(ULONGLONG& key) override;
    bool NextKey32(ULONG& key) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    LONG GetParameterCount() override { return static_cast<LONG>(m_parameters.size()); }
    bool GetParameterName(LONG index, CWideString& out) override;
    bool BindParameters(CKeyValueSourceI& source) override;
    LONG GetFieldCount() override { return static_cast<LONG>(m_fields.size()); }
    bool GetText(CWideString& out) override {
        out = m_text;
        return true;
    }
    bool GetParam(ULONG& out) override {
        if (m_paramSet) out = m_param;
        return m_paramSet;
    }

protected:
    void OnFunction(CExprToken& function) override;

private:
    void Soundex(CExprToken& f, const CExprTokenList& a);
    void HouseRange(CExprToken& f, const CExprTokenList& a);
    void Combine(CExprToken& f, const CExprTokenList& a);

    bool m_compiled = false;
    bool m_prepared = false;
    ULONGLONG m_key = 0;
    bool m_noKey = true;
    ULONG m_param = 0;
    bool m_paramSet = false;
    struct {
        ULONG lower = 0, upper = 0, current = 0, divisor = 1;
        bool valid = false;
    } m_house;
    std::deque<ULONGLONG> m_combine;
    CMyUnkMember<CKeyFieldWriter> m_member{this, FALSE};
};

}  // namespace expr
