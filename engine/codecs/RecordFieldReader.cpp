/*
 * Fetches a field value from the record source and lets a visitor convert or classify it by its
 * concrete type. The three getters share one pattern: they fail without a source or value, let the
 * visitor work on its own state, and assign the output only after success.
 */
#include "engine/codecs/RecordFieldReader.h"

#include <cmath>

namespace expr {
namespace {

// Types without an override here leave done false, which GetFieldInteger reports as failure.
class CIntegerVisitor : public CFieldValueVisitor {
public:
    bool done = false;
    LONGLONG value = 0;
    void VisitInt(const CIntFieldValue& v) override { Set(v.GetValue()); }
    void VisitKind5(const CKind5FieldValue& v) override { Set(v.GetValue()); }
    void VisitDouble(const CDoubleFieldValue& v) override { SetDouble(v.GetValue()); }
    void VisitFixed(const CFixedFieldValue& v) override {
        // The stored integer is divided by ten once per scale digit, then truncated: 12345 at
        // scale 2 becomes 123.45 and yields 123.
        double d = static_cast<double>(v.GetValue());
        for (ULONG i = 0; i < v.GetScale(); ++i) d /= 10;
        SetDouble(d);
    }

private:
    void Set(LONGLONG v) {
        value = v;
        done = true;
    }
    void SetDouble(double d) {
        // The bound lies just under 2^63, so the cast cannot overflow. NaN fails the comparison as
        // well and leaves done false.
        if (std::fabs(d) < 9.2e18) Set(static_cast<LONGLONG>(d));
    }
};

class CKindVisitor : public CFieldValueVisitor {
public:
    // Stays 3 for value types that have no override below.
    LONG kind = 3;
    void VisitInt(const CIntFieldValue&) override { kind = 0; }
    void VisitKind5(const CKind5FieldValue&) override { kind = 0; }
    void VisitDouble(const CDoubleFieldValue&) override { kind = 0; }
    void VisitFixed(const CFixedFieldValue&) override { kind = 0; }
    void VisitText(const CTextFieldValue&) override { kind = 1; }
    void VisitDate(const CDateFieldValue&) override { kind = 2; }
    void VisitDateTime(const CDateTimeFieldValue&) override { kind = 2; }
};

}  // namespace

LONG ClassifyFieldValue(const CFieldValue& value) {
    CKindVisitor visitor;
    return value.Accept(visitor) ? visitor.kind : 3;
}

bool CRecordFieldReader::GetFieldText(LONG field, CWideString& out) {
    CFieldValuePtr value;
    if (!m_source || !m_source->GetFieldValue(field, value) || !value) return false;
    CWideString text;
    CToTextVisitor visitor(&text);
    if (!value->Accept(visitor) || !visitor.GetResult()) return false;
    out = text;
    return true;
}

bool CRecordFieldReader::GetFieldInteger(LONG field, LONGLONG& out) {
    CFieldValuePtr value;
    if (!m_source || !m_source->GetFieldValue(field, value) || !value) return false;
    CIntegerVisitor visitor;
    if (!value->Accept(visitor) || !visitor.done) return false;
    out = visitor.value;
    return true;
}

bool CRecordFieldReader::GetFieldKind(LONG field, LONG& out) {
    CFieldValuePtr value;
    if (!m_source || !m_source->GetFieldValue(field, value) || !value) return false;
    out = ClassifyFieldValue(*value);
    return true;
}

}  // namespace expr
