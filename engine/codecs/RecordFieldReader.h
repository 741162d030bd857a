// Field readers of the record filter: one field of a record source's
// current row as text, as an integer, or as its kind (0 number, 1 text,
// 2 date, 3 other).
#pragma once

#include "engine/core/values/FieldValue.h"

namespace expr {

// The current row of a record source: the value of a field by index.
class CRecordSourceI {
public:
    virtual ~CRecordSourceI() = default;
    virtual bool GetFieldValue(LONG field, CFieldValuePtr& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// 0 for numbers (double, integer, unsigned, fixed), 1 for texts, 2 for
// dates and date-times, 3 for anything else.
LONG ClassifyFieldValue(const CFieldValue& value);

class CRecordFieldReader {
public:
    explicit CRecordFieldReader(const CMyUnkPtr<CRecordSourceI>& source) : m_source(source) {}
    // Each false, out unchanged, when the field cannot be read in that form.
    bool GetFieldText(LONG field, CWideString& out);
    bool GetFieldInteger(LONG field, LONGLONG& out);
    bool GetFieldKind(LONG field, LONG& out);

private:
    CMyUnkPtr<CRecordSourceI> m_source;
};

}  // namespace expr
