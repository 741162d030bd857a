#include "engine/core/values/FieldValueText.h"

#include <cerrno>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/values/DateTime.h"
#include "platform/win32/wcrt.h"

// ---- Accept ----------------------------------------------------------------

#define FIELD_VALUE_ACCEPT(Class, Slot)                           \
    bool Class::Accept(CFieldValueVisitor& visitor) const {       \
        if (!CanVisit(visitor)) return false;                     \
        visitor.Slot(*this);                                      \
        return true;                                              \
    }

FIELD_VALUE_ACCEPT(CDoubleFieldValue, VisitDouble)
FIELD_VALUE_ACCEPT(CIntFieldValue, VisitInt)
FIELD_VALUE_ACCEPT(CKind5FieldValue, VisitKind5)
FIELD_VALUE_ACCEPT(CTextFieldValue, VisitText)
FIELD_VALUE_ACCEPT(CIntGeometryFieldValue, VisitIntGeometry)
FIELD_VALUE_ACCEPT(CGeometryFieldValue, VisitGeometry)
FIELD_VALUE_ACCEPT(CObjectFieldValue, VisitObject)
FIELD_VALUE_ACCEPT(CFixedFieldValue, VisitFixed)
FIELD_VALUE_ACCEPT(CDateFieldValue, VisitDate)
FIELD_VALUE_ACCEPT(CDateTimeFieldValue, VisitDateTime)
#undef FIELD_VALUE_ACCEPT

#define FIELD_VALUE_ACCEPT_SOURCE(Class, Slot)                       \
    bool Class::AcceptSource(CFieldValueSourceVisitor& visitor) {    \
        if (visitor.GetVersion() < GetSourceVersion()) return false; \
        visitor.Slot(*this);                                         \
        return true;                                                 \
    }

FIELD_VALUE_ACCEPT_SOURCE(CDoubleFieldValue, VisitDouble)
FIELD_VALUE_ACCEPT_SOURCE(CIntFieldValue, VisitInt)
FIELD_VALUE_ACCEPT_SOURCE(CKind5FieldValue, VisitKind5)
FIELD_VALUE_ACCEPT_SOURCE(CStringFieldValue, VisitString)
FIELD_VALUE_ACCEPT_SOURCE(CStringBufferFieldValue, VisitStringBuffer)
FIELD_VALUE_ACCEPT_SOURCE(CIntGeometryFieldValue, VisitIntGeometry)
FIELD_VALUE_ACCEPT_SOURCE(CGeometryFieldValue, VisitGeometry)
FIELD_VALUE_ACCEPT_SOURCE(CObjectFieldValue, VisitObject)
FIELD_VALUE_ACCEPT_SOURCE(CFixedFieldValue, VisitFixed)
FIELD_VALUE_ACCEPT_SOURCE(CDateFieldValue, VisitDate)
FIELD_VALUE_ACCEPT_SOURCE(CDateTimeFieldValue, VisitDateTime)
#undef FIELD_VALUE_ACCEPT_SOURCE

// ---- Text setters ----------------------------------------------------------

bool CFieldValue::SetFromText(LPCWSTR, DWORD) { return false; }

bool CDoubleFieldValue::SetFromText(LPCWSTR text, DWORD flags) {
    if (!text) return false;
    const WCHAR* end = text;
    const double x = WideStrToDoubleEnd(text, &end);
    if ((flags & kFieldTextStrict) && (end == nullptr || *end != 0)) return false;
    SetValue(x);
    return true;
}

bool CIntFieldValue::SetFromText(LPCWSTR text, DWORD flags) {
    if (!text) return false;
    WCHAR* end = nullptr;
    errno = 0;
    const LONG n = wcstol(text, &end, 10);
    // A strict text must be one number that fits; a lenient one takes the
    // clamped number at its start.
    if ((flags & kFieldTextStrict) && (end == nullptr || *end != 0 || errno == ERANGE)) return false;
    SetValue(n);
    return true;
}

bool CStringFieldValue::SetFromText(LPCWSTR text, DWORD) { return SetText(text); }

bool CStringBufferFieldValue::SetFromText(LPCWSTR text, DWORD) {
    SetText(text);
    return true;
}

bool CFixedFieldValue::SetFromText(LPCWSTR text, DWORD flags) { return SetFromText(m_scale, text, flags); }

bool CFixedFieldValue::SetFromText(ULONG scale, LPCWSTR text, DWORD flags) {
    if (!text || scale > CFixedNumber::kMaxScale) return false;
    int parseFlags = CFixedNumber::kKeepShortFraction | CFixedNumber::kKeepLongFraction;
    if (!(flags & kFieldTextStrict)) parseFlags |= CFixedNumber::kLenient;
    CFixedNumber number;
    if (!number.Parse(scale, text, parseFlags)) return false;
    if (!number.RescaleChecked(scale)) return false;
    return Set(number.Value(), number.Scale());
}

// ---- CTextExtractor --------------------------------------------------------

bool CTextExtractor::Extract(const CFieldValue& value, WCHAR* buffer, size_t size) {
    if (size == 0 || buffer == nullptr) return false;
    m_buffer = buffer;
    m_size = size;
    m_result = false;
    buffer[0] = 0;
    // Formatting failures raised as class-library exceptions (a date out of
    // range, memory) count as a failed extraction.
    return Guarded(
        [&] {
            value.Accept(*this);
            return m_result;
        },
        [&] {
            m_buffer[0] = 0;
            return false;
        });
}

void CTextExtractor::Copy(const WCHAR* text) {
    size_t i = 0;
    for (; i + 1 < m_size && text[i] != 0; ++i) m_buffer[i] = text[i];
    m_buffer[i] = 0;
}

void CTextExtractor::VisitDouble(const CDoubleFieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    FormatDoubleAuto(m_buffer, m_size, value.GetValue(), 13);
}

void CTextExtractor::VisitFixed(const CFixedFieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    CFixedNumber number;
    m_result = number.Set(value.GetValue(), value.GetScale()) && number.ToTextTrimmed(m_buffer, m_size);
    if (!m_result) m_buffer[0] = 0;
}

void CTextExtractor::VisitInt(const CIntFieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    WCHAR digits[16];
    Copy(_itow(value.GetValue(), digits, 10));
}

void CTextExtractor::VisitKind5(const CKind5FieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    WCHAR digits[16];
    Copy(UIntToWide(digits, value.GetValue()));
}

void CTextExtractor::VisitText(const CTextFieldValue& value) {
    LPCWSTR text = nullptr;
    m_result = value.GetText(text) && text != nullptr;
    Copy(m_result ? text : u"");
}

void CTextExtractor::VisitDate(const CDateFieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    m_result = FormatDateParts(m_size, value.GetYear(), m_buffer, u"%x", value.GetMonth(), value.GetDay(), 0, 0, 0);
}

void CTextExtractor::VisitDateTime(const CDateTimeFieldValue& value) {
    m_result = true;
    if (value.IsNull()) return Copy(u"");
    const bool timeOnly = value.GetYear() == 0 && value.GetMonth() == 0 && value.GetDay() == 0;
    m_result = FormatDateParts(m_size, value.GetYear(), m_buffer, timeOnly ? u"%X" : u"%c", value.GetMonth(),
                               value.GetDay(), value.GetHour(), value.GetMinute(), value.GetMilliseconds() / 1000);
}

void CTextExtractor::VisitObject(const CObjectFieldValue&) {
    m_result = true;
    Copy(u"");
}

void CTextExtractor::VisitGeometry(const CGeometryFieldValue&) {
    m_result = true;
    Copy(u"");
}

void CTextExtractor::VisitIntGeometry(const CIntGeometryFieldValue&) {
    m_result = true;
    Copy(u"");
}

// ---- Casts -----------------------------------------------------------------

namespace {

template <class T>
bool CastByCode(CFieldValue* value, LONG code, T*& out) {
    if (!value || value->GetTypeCode() != code) return false;
    T* typed = dynamic_cast<T*>(value);
    if (!typed) return false;
    out = typed;
    return true;
}

}  // namespace

bool CastToDoubleValue(CFieldValue* value, CDoubleFieldValue*& out) { return CastByCode(value, 0, out); }
bool CastToIntValue(CFieldValue* value, CIntFieldValue*& out) { return CastByCode(value, 1, out); }
bool CastToStringValue(CFieldValue* value, CTextFieldValue*& out) { return CastByCode(value, 2, out); }
bool CastToKind3Value(CFieldValue* value, CIntGeometryFieldValue*& out) { return CastByCode(value, 3, out); }
bool CastToObjectValue(CFieldValue* value, CGeometryFieldValue*& out) { return CastByCode(value, 4, out); }
bool CastToKind5Value(CFieldValue* value, CKind5FieldValue*& out) { return CastByCode(value, 5, out); }
bool CastToFixedValue(CFieldValue* value, CFixedFieldValue*& out) { return CastByCode(value, 7, out); }
