// Small services around the core library's field values: making and
// reading values, values of dBASE fields from their text, a value slot that
// keeps a value with its text, a list of strings, and text splitting.
#pragma once

#include <vector>

#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldType.h"
#include "engine/core/values/FieldValue.h"

namespace coordsys {

// New counted values (not null) in out; a text that cannot be stored throws
// the class library's memory exception.
void MakeIntegerValue(LONG n, CFieldValuePtr& out);
void MakeDoubleValue(double x, CFieldValuePtr& out);
void MakeStringValue(LPCWSTR text, CFieldValuePtr& out);

bool GetIntValue(const CFieldValue& value, LONG& out);
bool GetKind5Value(const CFieldValue& value, ULONG& out);
bool GetDoubleValue(const CFieldValue& value, double& out);
// The text of a text value; false when it is null or no text.
bool GetStringValueText(const CFieldValue& value, LPCWSTR& out);
// Doubles, integers, kind-5 values (unsigned) and fixed decimals as a double.
bool GetValueAsDouble(const CFieldValue& value, double& out);
// 0 number, 1 text, 2 date, 3 anything else.
int ClassifyFieldValue(const CFieldValue& value);

// The empty value and the column type of a dBASE field (type letter, width,
// decimals); a field the engine cannot hold throws the not-supported
// exception.
void CreateDbfValue(WCHAR type, int width, int decimals, CFieldValuePtr& out);
void CreateDbfColumnType(WCHAR type, int width, int decimals, CRefFieldValuePtr& out);
// Sets the value from the field's text; false when the text does not fit
// the field or the value's kind.
bool SetValueFromDbfText(CFieldValue& value, int width, int decimals, LPCWSTR text);
// "YYYYMMDD": month and day as indexes from 0. "HHMMSS".
bool ParseDbfDate(LPCWSTR text, LONG& year, LONG& monthIndex, LONG& dayIndex);
bool ParseDbfTime(LPCWSTR text, LONG& hour, LONG& minute, LONG& second);

// A value and a pointer to its text.
class CValueSlot {
public:
    // Copies at most n - 1 characters and a terminator; the empty text when
    // the slot holds none.
    void GetText(WCHAR* buffer, size_t n) const;
    LPCWSTR Text() const { return m_text; }
    LONG GetRef() const { return m_ref; }
    void SetRef(LONG ref) { m_ref = ref; }
    bool AddText(LPCWSTR text);
    bool SetValue(const CFieldValuePtr& value);
    const CFieldValuePtr& Value() const { return m_value; }

private:
    LPCWSTR m_text = nullptr;
    LONG m_ref = 0;
    CFieldValuePtr m_value;
};

class CStringList {
public:
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool GetAt(int index, CWideString& out) const;
    void Add(LPCWSTR text) { m_items.emplace_back(text); }

private:
    std::vector<CWideString> m_items;
};

// The tokens of text between runs of delimiter characters (no empty ones).
// Texts longer than 1025 characters are split in full.
void SplitText(LPCWSTR text, LPCWSTR delimiters, std::vector<CWideString>& out);

}  // namespace coordsys
