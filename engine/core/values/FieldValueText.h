// Field values as text in bounded buffers, and checked casts by type code.
//
// The text setters of the values (CFieldValue::SetFromText and the fixed
// value's SetFromText at a scale) take flag bit 0 (kFieldTextStrict): the
// whole text must be read, else the value stays unchanged and the result
// is false. Without it the number at the start of the text is taken.
//   double  the locale's number form (WideStrToDoubleEnd)
//   int     decimal (wcstol); strict also refuses values beyond 32 bits
//   text    stored as it is (the buffer kind keeps 64 characters)
//   fixed   a decimal at the value's scale, rounded half away from zero
#pragma once

#include "engine/core/values/FieldValue.h"
#include "platform/win32/types.h"

// Writes a value as text into a caller's buffer: at most size - 1
// characters and a terminator.
//   double       13 significant digits, fixed or exponent form, trailing
//                zeros trimmed
//   int, kind 5  signed / unsigned decimal
//   fixed        the decimal with the locale's separator, zeros trimmed
//   text         the text (false for a value without one)
//   date         the locale's date ("%x")
//   date-time    the locale's date and time ("%c"), or only the time ("%X")
//                when year, month and day are all 0
//   kinds 3, 4, 6 the empty text
// A null value writes the empty text.
class CTextExtractor : public CFieldValueVisitor {
public:
    // The result of the visit; false for size 0 (nothing written), for a
    // value that cannot be written, and for a visitor version refused.
    bool Extract(const CFieldValue& value, WCHAR* buffer, size_t size);

    void VisitDateTime(const CDateTimeFieldValue& value) override;
    void VisitDate(const CDateFieldValue& value) override;
    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitObject(const CObjectFieldValue& value) override;
    void VisitGeometry(const CGeometryFieldValue& value) override;
    void VisitIntGeometry(const CIntGeometryFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

private:
    void Copy(const WCHAR* text);

    bool m_result = false;
    WCHAR* m_buffer = nullptr;
    size_t m_size = 0;
};

// True and the value itself in out when its type code is 0, 1, 2, 3, 4, 5
// or 7 (and its class is the one of that code); false, out unchanged,
// otherwise.
bool CastToDoubleValue(CFieldValue* value, CDoubleFieldValue*& out);
bool CastToIntValue(CFieldValue* value, CIntFieldValue*& out);
bool CastToStringValue(CFieldValue* value, CTextFieldValue*& out);
bool CastToKind3Value(CFieldValue* value, CIntGeometryFieldValue*& out);
bool CastToObjectValue(CFieldValue* value, CGeometryFieldValue*& out);
bool CastToKind5Value(CFieldValue* value, CKind5FieldValue*& out);
bool CastToFixedValue(CFieldValue* value, CFixedFieldValue*& out);
