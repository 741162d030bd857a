/*
 * Creates typed field values, reads them back, and fills them from the text of DBF fields. The
 * numeric type code of a value decides which class it is cast to, so each cast must stay behind
 * its matching code test. A DBF field description (type letter, width, decimals) selects a value
 * class in CreateDbfValue and a column type in CreateDbfColumnType, and SetValueFromDbfText then
 * parses a field's text according to the class of the value it is given. The value slot and the
 * text splitter at the end are independent helpers for strings.
 */
#include "engine/coordsys/fields/FieldValueUtils.h"

#include <cwctype>
#include <string>

#include "engine/core/text/Numbers.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/wcrt.h"

namespace coordsys {

void MakeIntegerValue(LONG n, CFieldValuePtr& out) { CreateCountedValue<CIntFieldValue>(out)->SetValue(n); }

void MakeDoubleValue(double x, CFieldValuePtr& out) { CreateCountedValue<CDoubleFieldValue>(out)->SetValue(x); }

// The text goes into a local handle first and moves to out only on success, so out keeps its old
// value when the allocation fails. Null text is stored as empty text.
void MakeStringValue(LPCWSTR text, CFieldValuePtr& out) {
    CFieldValuePtr handle;
    if (!CreateCountedValue<CStringFieldValue>(handle)->SetText(text ? text : u"")) AfxThrowMemoryException();
    out = std::move(handle);
}

// Like the getters after it, this accepts exactly one type code and converts nothing; on a
// mismatch out is left untouched.
bool GetIntValue(const CFieldValue& value, LONG& out) {
    if (value.GetTypeCode() != 1) return false;
    out = static_cast<const CIntFieldValue&>(value).GetValue();
    return true;
}

bool GetKind5Value(const CFieldValue& value, ULONG& out) {
    if (value.GetTypeCode() != 5) return false;
    out = static_cast<const CKind5FieldValue&>(value).GetValue();
    return true;
}

bool GetDoubleValue(const CFieldValue& value, double& out) {
    if (value.GetTypeCode() != 0) return false;
    out = static_cast<const CDoubleFieldValue&>(value).GetValue();
    return true;
}

bool GetStringValueText(const CFieldValue& value, LPCWSTR& out) {
    if (value.GetTypeCode() != 2) return false;
    return static_cast<const CTextFieldValue&>(value).GetText(out);
}

bool GetValueAsDouble(const CFieldValue& value, double& out) {
    switch (value.GetTypeCode()) {
        case 0:
            out = static_cast<const CDoubleFieldValue&>(value).GetValue();
            return true;
        case 1:
            out = static_cast<const CIntFieldValue&>(value).GetValue();
            return true;
        case 5:
            out = static_cast<const CKind5FieldValue&>(value).GetValue();
            return true;
        case 7: {
            // A fixed value is an integer with a decimal scale: 12345 with scale 2 becomes 12345 /
            // 100 = 123.45.
            const auto& fixed = static_cast<const CFixedFieldValue&>(value);
            double scale = 1;
            for (ULONG i = 0; i < fixed.GetScale(); ++i) scale *= 10;
            out = static_cast<double>(fixed.GetValue()) / scale;
            return true;
        }
        default:
            return false;
    }
}

// Groups are 0 for numbers, 1 for text, 2 for dates and 3 for the rest. Codes 7 and 9 land in 3,
// although GetValueAsDouble does convert code 7.
int ClassifyFieldValue(const CFieldValue& value) {
    switch (value.GetTypeCode()) {
        case 0:
        case 1:
        case 5:
            return 0;
        case 2:
            return 1;
        case 8:
            return 2;
        default:
            return 3;
    }
}

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
WCHAR Upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

// Decimals must stay below the width: width 5 allows 4 decimals at most. Violations throw, unlike
// in SetValueFromDbfText, which returns false for the same limits.
void CheckField(int width, int decimals) {
    if (width <= 0 || decimals < 0 || decimals >= width) AfxThrowNotSupportedException();
}

bool IsText(WCHAR t) { return t == u'C' || t == u'M' || t == u'G' || t == u'P'; }

}  // namespace

void CreateDbfValue(WCHAR type, int width, int decimals, CFieldValuePtr& out) {
    CheckField(width, decimals);
    type = Upper(type);
    if (IsText(type)) {
        // Text that fits the fixed capacity uses the buffer class; wider fields use the general
        // string class.
        if (width > CStringBufferFieldValue::kCapacity)
            CreateCountedValue<CStringFieldValue>(out);
        else
            CreateCountedValue<CStringBufferFieldValue>(out);
    } else if (type == u'N' || type == u'F') {
        // N 10,0 becomes an integer, while N 12,0 and N 8,2 become fixed values. Eleven characters
        // is the length of -2147483648.
        if (decimals > 0 || width > 11) {
            CFixedFieldValue* v = CreateCountedValue<CFixedFieldValue>(out);
            // Set supplies the scale but also stores 0, so SetNull has to come after it for the
            // new value to start as null.
            v->Set(0, static_cast<ULONG>(decimals));
            v->SetNull();
        } else {
            CreateCountedValue<CIntFieldValue>(out);
        }
    } else if (type == u'L' && width == 1) {
        CreateCountedValue<CStringBufferFieldValue>(out);
    } else if (type == u'D' && width == 8) {
        CreateCountedValue<CDateFieldValue>(out);
    } else if (type == u'D' && width == 14) {
        CreateCountedValue<CDateTimeFieldValue>(out);
    } else {
        AfxThrowNotSupportedException();
    }
}

// Repeats the type tests of CreateDbfValue in the same order. A change to the accepted types or
// limits belongs in both, or a column's type and its values will disagree.
void CreateDbfColumnType(WCHAR type, int width, int decimals, CRefFieldValuePtr& out) {
    CheckField(width, decimals);
    type = Upper(type);
    if (IsText(type)) {
        CRefTextFieldValue(width).CloneToHandle(out);
    } else if (type == u'N' || type == u'F') {
        if (decimals > 0 || width > 11) {
            // One character of the width goes to the decimal point: N 8,2 has 7 digits. When
            // decimals + 1 equals the width, as in N 3,2, the width stays at 3, since taking one
            // off would leave no digit before the point.
            const int digits = width - (decimals > 0 && decimals + 1 != width ? 1 : 0);
            CRefDecimalFieldValue(digits, decimals).CloneToHandle(out);
        } else {
            CRefIntFieldValue(width).CloneToHandle(out);
        }
    } else if (type == u'L' && width == 1) {
        CRefTextFieldValue(1).CloneToHandle(out);
    } else if (type == u'D' && width == 8) {
        CRefDateFieldValue().CloneToHandle(out);
    } else if (type == u'D' && width == 14) {
        CRefDateTimeFieldValue().CloneToHandle(out);
    } else {
        AfxThrowNotSupportedException();
    }
}

namespace {

// True for empty text too, because the loop then finds nothing to reject. Blanks are not treated
// as empty and go on to the parser.
bool EmptyOrStars(const std::u16string& t) {
    for (WCHAR c : t)
        if (c != u'*') return false;
    return true;
}

// The number's first period as the locale's decimal separator.
std::u16string Localized(std::u16string t) {
    const size_t dot = t.find(u'.');
    if (dot != std::u16string::npos) {
        const WCHAR separator = GetThreadDecimalSeparator();
        t[dot] = separator;
    }
    return t;
}

// Accepts plain digits only, neither signs nor blanks. It does not look for the end of the text,
// so callers check the length first.
bool Digits(LPCWSTR text, int from, int count, LONG& out) {
    LONG v = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
    }
    out = v;
    return true;
}

}  // namespace

// Month and day come out counted from zero: "20240315" gives 2024, 2, 14. The day is checked
// against 31 whatever the month, so "20230231" passes here and is left to SetDate. Characters
// after the eighth are ignored, which lets a 14-character date-time be passed whole. The outputs
// are set only on success.
bool ParseDbfDate(LPCWSTR text, LONG& year, LONG& monthIndex, LONG& dayIndex) {
    if (!text || std::u16string(text).size() < 8) return false;
    LONG y, m, d;
    if (!Digits(text, 0, 4, y) || !Digits(text, 4, 2, m) || !Digits(text, 6, 2, d)) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    year = y;
    monthIndex = m - 1;
    dayIndex = d - 1;
    return true;
}

// Expects hhmmss. Digits cannot yield a negative number, so only the upper limits are tested;
// "240000" is refused.
bool ParseDbfTime(LPCWSTR text, LONG& hour, LONG& minute, LONG& second) {
    if (!text || std::u16string(text).size() < 6) return false;
    LONG h, m, s;
    if (!Digits(text, 0, 2, h) || !Digits(text, 2, 2, m) || !Digits(text, 4, 2, s)) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    hour = h;
    minute = m;
    second = s;
    return true;
}

// Returns false for text longer than the field and for unknown type codes instead of throwing.
// Null text is handled as empty, and decimals is used for fixed values only, beyond the check
// against the width.
bool SetValueFromDbfText(CFieldValue& value, int width, int decimals, LPCWSTR text) {
    const std::u16string t = text ? text : u"";
    if (width <= 0 || decimals < 0 || decimals >= width || t.size() > static_cast<size_t>(width)) return false;
    switch (value.GetTypeCode()) {
        case 1:
            if (EmptyOrStars(t)) {
                static_cast<CIntFieldValue&>(value).SetNull();
                return true;
            }
            return value.SetFromText(t.c_str(), 0);
        case 5:
            if (EmptyOrStars(t)) {
                static_cast<CKind5FieldValue&>(value).SetNull();
                return true;
            }
            return value.SetFromText(t.c_str(), 0);
        case 0:
            if (EmptyOrStars(t)) {
                static_cast<CDoubleFieldValue&>(value).SetNull();
                return true;
            }
            // DBF numbers are written with a period, so it is exchanged for the thread's separator
            // before parsing: "12.5" becomes "12,5" under a comma locale. The integer cases skip
            // this step.
            return value.SetFromText(Localized(t).c_str(), 0);
        case 7: {
            auto& fixed = static_cast<CFixedFieldValue&>(value);
            if (EmptyOrStars(t)) {
                fixed.SetNull();
                return true;
            }
            return fixed.SetFromText(static_cast<ULONG>(decimals), Localized(t).c_str(), 0);
        }
        // Empty text and asterisks have no special meaning here; they are passed on as they are.
        case 2:
            return value.SetFromText(t.c_str(), 0);
        case 8: {
            auto& date = static_cast<CDateFieldValue&>(value);
            if (width != 8) return false;
            // A bare "19", a century with nothing after it, counts as an empty date. Anything else
            // must have all eight digits.
            if (t.empty() || t == u"19") {
                date.SetNull();
                return true;
            }
            LONG y, m, d;
            return t.size() == 8 && ParseDbfDate(t.c_str(), y, m, d) && date.SetDate(y, m, d);
        }
        case 9: {
            auto& stamp = static_cast<CDateTimeFieldValue&>(value);
            if (width != 14) return false;
            if (t.empty() || t == u"19") {
                stamp.SetNull();
                return true;
            }
            LONG y, m, d, hh, mm, ss;
            // The time starts at offset 8 and seconds are passed on as milliseconds:
            // "20240315142530" gives 2024, 2, 14, 14, 25, 30000. The length test comes first so
            // that the offset stays inside the text.
            return t.size() == 14 && ParseDbfDate(t.c_str(), y, m, d) && ParseDbfTime(t.c_str() + 8, hh, mm, ss) &&
                   stamp.SetDateTime(y, m, d, hh, mm, ss * 1000);
        }
        default:
            return false;
    }
}

// ---- Value slot, string list, splitting --------------------------------------------

void CValueSlot::GetText(WCHAR* buffer, size_t n) const {
    if (!buffer || n == 0) return;
    size_t i = 0;
    if (m_text)
        for (; i + 1 < n && m_text[i]; ++i) buffer[i] = m_text[i];
    buffer[i] = 0;
}

bool CValueSlot::AddText(LPCWSTR text) {
    try {
        CFieldValuePtr value;
        MakeStringValue(text, value);
        return SetValue(value);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and have to be released with Delete.
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

// Takes text values only. m_text is a bare pointer obtained from the value, so m_value holds the
// handle beside it and the two must change together; a refused value leaves both as they were.
bool CValueSlot::SetValue(const CFieldValuePtr& value) {
    LPCWSTR text = nullptr;
    if (value.IsEmpty() || !GetStringValueText(*value, text)) return false;
    m_value = value;
    m_text = text;
    return true;
}

bool CStringList::GetAt(int index, CWideString& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_items[static_cast<size_t>(index)];
    return true;
}

// Empty pieces are dropped, so "a,,b;" split at ",;" gives a and b. Without delimiters the whole
// text is one item. out is cleared before text is read, so text must not point into its strings.
void SplitText(LPCWSTR text, LPCWSTR delimiters, std::vector<CWideString>& out) {
    out.clear();
    if (!text) return;
    const std::u16string d = delimiters ? delimiters : u"";
    std::u16string token;
    for (const WCHAR* p = text;; ++p) {
        // The terminator takes the same branch as a delimiter so that the last piece is stored
        // before the loop ends.
        if (*p == 0 || d.find(*p) != std::u16string::npos) {
            if (!token.empty()) out.emplace_back(token.c_str());
            token.clear();
            if (*p == 0) break;
        } else {
            token += *p;
        }
    }
}

}  // namespace coordsys
