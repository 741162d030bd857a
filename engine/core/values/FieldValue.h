// Field values: one typed, nullable value of a record field, and the
// visitors through which code acts on a value's kind.
//
// Every value is a CFieldValue of one class; code that depends on the kind
// visits the value (Accept calls the visitor slot of the value's class)
// instead of testing it. Each value also answers a second interface,
// CFieldValueSource, that knows the counted member owning the value and
// hands out handles to it.
//
// Type codes (GetTypeCode) and source codes (GetSourceCode):
//   class                      type  source  visitor slot  source slot
//   CDoubleFieldValue            0     0       10            11
//   CIntFieldValue               1     1        9            10
//   CKind5FieldValue             5     5        8             9
//   CStringFieldValue            2     2        7             8
//   CStringBufferFieldValue      2     6        7             7
//   CIntGeometryFieldValue       3     3        6             6
//   CGeometryFieldValue          4     4        5             5
//   CObjectFieldValue            6     7        4             4
//   CFixedFieldValue             7     8        3             3
//   CDateFieldValue              8     9        2             2
//   CDateTimeFieldValue          9    10        1             1
// Every value starts null; the handle kinds (3, 4, 6) are null while their
// handle is empty.
#pragma once

#include <memory>

#include "engine/core/geometry/Geometry.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FixedNumber.h"
#include "platform/mfc/array.h"
#include "platform/win32/types.h"

class CFieldValue;
class CDoubleFieldValue;
class CIntFieldValue;
class CKind5FieldValue;
class CTextFieldValue;
class CStringFieldValue;
class CStringBufferFieldValue;
class CIntGeometryFieldValue;
class CGeometryFieldValue;
class CObjectFieldValue;
class CFixedFieldValue;
class CDateFieldValue;
class CDateTimeFieldValue;

// ---- Visitors --------------------------------------------------------------

// Visitor of CFieldValue::Accept. A value calls the slot of its class only
// when GetVersion is at least the version the value requires (1). Slots
// that a visitor does not override call VisitOther.
class CFieldValueVisitor {
public:
    virtual ULONG GetVersion() const { return 1; }
    virtual void VisitDateTime(const CDateTimeFieldValue& value);
    virtual void VisitDate(const CDateFieldValue& value);
    virtual void VisitFixed(const CFixedFieldValue& value);
    virtual void VisitObject(const CObjectFieldValue& value);
    virtual void VisitGeometry(const CGeometryFieldValue& value);
    virtual void VisitIntGeometry(const CIntGeometryFieldValue& value);
    virtual void VisitText(const CTextFieldValue& value);  // both text classes
    virtual void VisitKind5(const CKind5FieldValue& value);
    virtual void VisitInt(const CIntFieldValue& value);
    virtual void VisitDouble(const CDoubleFieldValue& value);

protected:
    CFieldValueVisitor() = default;
    CFieldValueVisitor(const CFieldValueVisitor&) = default;
    CFieldValueVisitor& operator=(const CFieldValueVisitor&) = default;
    ~CFieldValueVisitor() = default;
    virtual void VisitOther(const CFieldValue&) {}
};

// Visitor of CFieldValueSource::AcceptSource: one slot per class (the two
// text classes apart), same version rule.
class CFieldValueSourceVisitor {
public:
    virtual ULONG GetVersion() const { return 1; }
    virtual void VisitDateTime(CDateTimeFieldValue&) {}
    virtual void VisitDate(CDateFieldValue&) {}
    virtual void VisitFixed(CFixedFieldValue&) {}
    virtual void VisitObject(CObjectFieldValue&) {}
    virtual void VisitGeometry(CGeometryFieldValue&) {}
    virtual void VisitIntGeometry(CIntGeometryFieldValue&) {}
    virtual void VisitStringBuffer(CStringBufferFieldValue&) {}
    virtual void VisitString(CStringFieldValue&) {}
    virtual void VisitKind5(CKind5FieldValue&) {}
    virtual void VisitInt(CIntFieldValue&) {}
    virtual void VisitDouble(CDoubleFieldValue&) {}

protected:
    CFieldValueSourceVisitor() = default;
    ~CFieldValueSourceVisitor() = default;
};

// ---- Values ----------------------------------------------------------------

// Flag bit 0 of the text setters: the whole text must be read.
constexpr DWORD kFieldTextStrict = 1;

class CFieldValue {
public:
    virtual ~CFieldValue() = default;
    virtual LONG GetTypeCode() const = 0;
    virtual ULONG GetRequiredVersion() const { return 1; }
    // False, without a call, when the visitor's version is below the
    // required one; otherwise calls the visitor slot of the class.
    virtual bool Accept(CFieldValueVisitor& visitor) const = 0;
    virtual bool IsNull() const = 0;
    // Sets the value from text (see FieldValueText.h); kinds without a text
    // form answer false.
    virtual bool SetFromText(LPCWSTR text, DWORD flags);
    // The member of a counted form; null for free-standing values, from
    // which no handle may be made.
    virtual CMyUnknownI* GetCountedMember() { return nullptr; }

protected:
    CFieldValue() = default;
    CFieldValue(const CFieldValue&) = default;
    CFieldValue& operator=(const CFieldValue&) = default;
    // True when visitor may visit this value.
    bool CanVisit(const CFieldValueVisitor& visitor) const { return visitor.GetVersion() >= GetRequiredVersion(); }
};

// The second interface: the value's owner and handles to the value.
class CFieldValueSource {
public:
    explicit CFieldValueSource(CMyUnknownI* owner) : m_owner(owner) {}
    virtual ~CFieldValueSource() = default;
    CFieldValueSource(const CFieldValueSource&) = delete;
    CFieldValueSource& operator=(const CFieldValueSource&) = delete;

    virtual LONG GetSourceCode() const = 0;
    virtual ULONG GetSourceVersion() const { return 1; }
    // As CFieldValue::Accept, for source visitors.
    virtual bool AcceptSource(CFieldValueSourceVisitor& visitor) = 0;
    // The value object itself.
    virtual CFieldValue* GetSourceValue() = 0;
    // False when there is no owner; else a handle {owner, value}.
    bool GetHandle(CMyUnkPtr<CFieldValue>& out);

    CMyUnknownI* GetOwner() const { return m_owner; }

protected:
    // For counted forms, whose member is constructed after this base.
    void BindOwner(CMyUnknownI* owner) { m_owner = owner; }

private:
    CMyUnknownI* m_owner;
};

// Handles to values: CMyUnkPtr<CFieldValue>.
using CFieldValuePtr = CMyUnkPtr<CFieldValue>;

// The numeric values: a number of type T with a null flag; Code is both the
// type code and the source code.
template <class T, LONG Code>
class CNumericFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CNumericFieldValue(CMyUnknownI* owner) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return Code; }
    bool IsNull() const override { return m_isNull; }
    LONG GetSourceCode() const override { return Code; }
    CFieldValue* GetSourceValue() override { return this; }

    T GetValue() const { return m_value; }
    void SetValue(T value) {
        m_value = value;
        m_isNull = false;
    }
    void SetNull() {
        m_value = 0;
        m_isNull = true;
    }

protected:
    bool m_isNull = true;
    T m_value = 0;
};

class CDoubleFieldValue : public CNumericFieldValue<double, 0> {
public:
    explicit CDoubleFieldValue(CMyUnknownI* owner = nullptr) : CNumericFieldValue(owner) {}
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool SetFromText(LPCWSTR text, DWORD flags) override;
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
};

class CIntFieldValue : public CNumericFieldValue<LONG, 1> {
public:
    explicit CIntFieldValue(CMyUnknownI* owner = nullptr) : CNumericFieldValue(owner) {}
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool SetFromText(LPCWSTR text, DWORD flags) override;
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
};

// A 32-bit integer written and read as unsigned.
class CKind5FieldValue : public CNumericFieldValue<ULONG, 5> {
public:
    explicit CKind5FieldValue(CMyUnknownI* owner = nullptr) : CNumericFieldValue(owner) {}
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
};

// Text values (type code 2) of any storage.
class CTextFieldValue : public CFieldValue {
public:
    LONG GetTypeCode() const override { return 2; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    // False when null; else the text, valid until the value changes.
    virtual bool GetText(LPCWSTR& out) const = 0;
};

class CStringFieldValue : public CTextFieldValue, public CFieldValueSource {
public:
    explicit CStringFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    bool IsNull() const override { return m_isNull; }
    bool GetText(LPCWSTR& out) const override;
    bool SetFromText(LPCWSTR text, DWORD flags) override;
    LONG GetSourceCode() const override { return 2; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    // Copies the text (null counts as empty); false when the copy failed.
    // The value is not null afterwards in both cases.
    bool SetText(LPCWSTR text);
    void SetNull();

private:
    bool m_isNull = true;
    CWideString m_text;
};

// Text in a fixed buffer: at most 64 characters are kept.
class CStringBufferFieldValue : public CTextFieldValue, public CFieldValueSource {
public:
    static constexpr int kCapacity = 64;

    explicit CStringBufferFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    bool IsNull() const override { return m_isNull; }
    bool GetText(LPCWSTR& out) const override;
    bool SetFromText(LPCWSTR text, DWORD flags) override;
    LONG GetSourceCode() const override { return 6; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    // Copies at most 64 code units (a surrogate pair is not split); null
    // counts as empty.
    void SetText(LPCWSTR text);
    void Clear();

private:
    bool m_isNull = true;
    WCHAR m_text[kCapacity + 1] = {};
};

class CIntGeometryFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CIntGeometryFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 3; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_handle.IsEmpty(); }
    LONG GetSourceCode() const override { return 3; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    using CFieldValueSource::GetHandle;
    // False when empty; else a copy of the handle.
    bool GetHandle(CMyUnkPtr<CIntPolyline>& out) const;
    void SetHandle(const CMyUnkPtr<CIntPolyline>& handle) { m_handle = handle; }

private:
    CMyUnkPtr<CIntPolyline> m_handle;
};

class CGeometryFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CGeometryFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 4; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_handle.IsEmpty(); }
    LONG GetSourceCode() const override { return 4; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    using CFieldValueSource::GetHandle;
    bool GetHandle(CMyUnkPtr<CGeometrySource>& out) const;
    void SetHandle(const CMyUnkPtr<CGeometrySource>& handle) { m_handle = handle; }

private:
    CMyUnkPtr<CGeometrySource> m_handle;
};

// An object a kind 6 value can refer to: it hands out a counted handle to
// itself (false when it cannot).
class CFieldObject {
public:
    virtual bool GetObjectHandle(CMyUnkPtr<CFieldObject>& out) = 0;

protected:
    ~CFieldObject() = default;
};

class CObjectFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CObjectFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 6; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_handle.IsEmpty(); }
    LONG GetSourceCode() const override { return 7; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    // False when empty; else the object (no reference added).
    bool GetObject(CFieldObject*& out) const;
    using CFieldValueSource::GetHandle;
    bool GetHandle(CMyUnkPtr<CFieldObject>& out) const;
    // Stores the handle the object gives; false (value unchanged) when it
    // gives none or object is null.
    bool SetFromSource(CFieldObject* object);
    void SetHandle(const CMyUnkPtr<CFieldObject>& handle) { m_handle = handle; }

private:
    CMyUnkPtr<CFieldObject> m_handle;
};

class CFixedFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CFixedFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 7; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_isNull; }
    // Parses at the value's current scale.
    bool SetFromText(LPCWSTR text, DWORD flags) override;
    LONG GetSourceCode() const override { return 8; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    LONGLONG GetValue() const { return m_value; }
    ULONG GetScale() const { return m_scale; }
    // False, nothing changed, for a scale above 18.
    bool Set(LONGLONG value, ULONG scale);
    void SetNull();
    // Parses text at scale (rounded half away from zero to it); false,
    // nothing changed, when the text is no number of that scale.
    bool SetFromText(ULONG scale, LPCWSTR text, DWORD flags);

private:
    bool m_isNull = true;
    LONGLONG m_value = 0;
    ULONG m_scale = 0;
};

// Date and time parts: month 0-11, day 0-based, hour 0-23, minute 0-59,
// milliseconds within the minute 0-59999.
struct CDateTimeRecord {
    bool isNull = true;
    LONG year = 0;
    LONG month = 0;
    LONG day = 0;
    LONG hour = 0;
    LONG minute = 0;
    LONG milliseconds = 0;
};

// Days of month 0-11; every year divisible by 4 is a leap year. 0 for a
// month outside 0-11.
LONG DaysInMonth(LONG year, LONG month);
bool IsValidDate(LONG year, LONG month, LONG day);
bool IsValidTime(LONG hour, LONG minute, LONG milliseconds);

class CDateFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CDateFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 8; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_date.isNull; }
    LONG GetSourceCode() const override { return 9; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    LONG GetYear() const { return m_date.year; }
    LONG GetMonth() const { return m_date.month; }
    LONG GetDay() const { return m_date.day; }
    // False, nothing changed, for an invalid date.
    bool SetDate(LONG year, LONG month, LONG day);
    void SetNull() { m_date = CDateTimeRecord(); }

private:
    CDateTimeRecord m_date;
};

class CDateTimeFieldValue : public CFieldValue, public CFieldValueSource {
public:
    explicit CDateTimeFieldValue(CMyUnknownI* owner = nullptr) : CFieldValueSource(owner) {}
    LONG GetTypeCode() const override { return 9; }
    bool Accept(CFieldValueVisitor& visitor) const override;
    bool IsNull() const override { return m_date.isNull; }
    LONG GetSourceCode() const override { return 10; }
    bool AcceptSource(CFieldValueSourceVisitor& visitor) override;
    CFieldValue* GetSourceValue() override { return this; }

    LONG GetYear() const { return m_date.year; }
    LONG GetMonth() const { return m_date.month; }
    LONG GetDay() const { return m_date.day; }
    LONG GetHour() const { return m_date.hour; }
    LONG GetMinute() const { return m_date.minute; }
    LONG GetMilliseconds() const { return m_date.milliseconds; }
    // Each false, nothing changed, for invalid parts.
    bool SetDate(LONG year, LONG month, LONG day);
    bool SetTime(LONG hour, LONG minute, LONG milliseconds);
    bool SetDateTime(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG milliseconds);
    void SetNull() { m_date = CDateTimeRecord(); }
    // The names some callers use for SetDate and SetNull.
    bool Set(LONG year, LONG month, LONG day) { return SetDate(year, month, day); }
    void Clear() { SetNull(); }

private:
    CDateTimeRecord m_date;
};

// The counted form of a value class: owns itself through its member (its
// own owner), so handles to it keep it alive and the last release deletes
// it. Create with CreateCounted<CCountedFieldValue<V>>(handle).
template <class V>
class CCountedFieldValue final : public V {
public:
    CCountedFieldValue() { this->BindOwner(&m_member); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCountedFieldValue> m_member{this, FALSE};
};

// A new counted value of class V in out (which then holds the only
// reference); returns the value.
template <class V>
V* CreateCountedValue(CFieldValuePtr& out) {
    return CreateCounted<CCountedFieldValue<V>>(out);
}

// ---- Visitors of the core library -------------------------------------------

// Base of the visitors that leave a result in a caller's target.
template <class T>
class CTargetVisitor : public CFieldValueVisitor {
public:
    explicit CTargetVisitor(T* target = nullptr) : m_target(target) {}
    void SetTarget(T* target) { m_target = target; }
    void ClearResult() { m_done = false; }
    // True when the last visit left a result in the target.
    bool GetResult() const { return m_done; }

protected:
    T* m_target;
    bool m_done = false;
};

// The value as text into the target: numbers, fixed decimals and dates
// through CTextExtractor (FieldValueText.h), texts copied (empty when
// null), the handle kinds as the empty text. The result is false when the
// value could not be written.
class CToTextVisitor : public CTargetVisitor<CWideString> {
public:
    using CTargetVisitor::CTargetVisitor;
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
    void Extract(const CFieldValue& value, int size);
    void Empty();
};

// printf-style text of numbers ("%f", "%ld", "%lu"; a fixed decimal with
// its scale's digits, at least one) and texts; other kinds give none.
// Numbers are written without looking at the null flag.
class CStringExtractVisitor : public CFieldValueVisitor {
public:
    // False when the last visit gave no text.
    bool GetResult(CWideString& out) const;

    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

protected:
    void VisitOther(const CFieldValue&) override { m_valid = false; }

private:
    CWideString m_text;
    bool m_valid = false;
};

// The value as a double: numbers, fixed decimals (value / 10^scale) and
// texts read as numbers (0 when null); other kinds give none. Numbers are
// converted without looking at the null flag.
class CDoubleExtractVisitor : public CFieldValueVisitor {
public:
    bool GetResult(double& out) const;

    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

protected:
    void VisitOther(const CFieldValue&) override { m_valid = false; }

private:
    double m_value = 0;
    bool m_valid = false;
};

// Storage codes, which differ from the type codes: 0 double, 1 int, 2 kind
// 5, 3 text, 4 kind 3, 5 kind 4, 6 kind 6, 7 fixed, 8 date, 9 date-time.
class CTypeCodeVisitor : public CFieldValueVisitor {
public:
    bool GetResult(LONG& out) const;

    void VisitDateTime(const CDateTimeFieldValue&) override { Set(9); }
    void VisitDate(const CDateFieldValue&) override { Set(8); }
    void VisitFixed(const CFixedFieldValue&) override { Set(7); }
    void VisitObject(const CObjectFieldValue&) override { Set(6); }
    void VisitGeometry(const CGeometryFieldValue&) override { Set(5); }
    void VisitIntGeometry(const CIntGeometryFieldValue&) override { Set(4); }
    void VisitText(const CTextFieldValue&) override { Set(3); }
    void VisitKind5(const CKind5FieldValue&) override { Set(2); }
    void VisitInt(const CIntFieldValue&) override { Set(1); }
    void VisitDouble(const CDoubleFieldValue&) override { Set(0); }

private:
    void Set(LONG code) {
        m_code = code;
        m_valid = true;
    }
    LONG m_code = 0;
    bool m_valid = false;
};

// Free-standing copies bound to an owner. Numbers become non-null copies
// (a null number gives 0); a null text a null text; fixed, date and
// date-time values go through their checked setters; the handle kinds
// share the handle and refuse an empty one.
class CCopyValueVisitor : public CFieldValueVisitor {
public:
    // A new value of value's class in out (the caller owns it); false, out
    // empty, when the value could not be copied.
    static bool CopyValue(const CFieldValue& value, CMyUnknownI* owner, std::unique_ptr<CFieldValue>& out);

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
    explicit CCopyValueVisitor(CMyUnknownI* owner) : m_owner(owner) {}
    std::unique_ptr<CFieldValue> m_value;
    CMyUnknownI* m_owner;
};

// Counted deep copies into the out handle, null kept null: numbers, texts,
// fixed, date and date-time values copied; kind 6 shares the source's
// handle; kinds 3 and 4 get new counted geometries with the same parts and
// points. A failure leaves the handle empty.
class CCountedCopyVisitor : public CFieldValueVisitor {
public:
    explicit CCountedCopyVisitor(CFieldValuePtr& out) : m_out(out) {}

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
    template <class F>
    void Run(F&& copy);
    CFieldValuePtr& m_out;
};

// The texts that define a classifier's classes: text i defines class i.
class CClassTextSource {
public:
    virtual LONG GetTextCount() const = 0;
    virtual LPCWSTR GetText(LONG index) const = 0;

protected:
    ~CClassTextSource() = default;
};

// Maps double, int, kind 5 and text values to classes defined by texts of
// comma-separated values and "low..high" ranges (inclusive; texts compared
// without regard to case). A last text "*" is the class of every value no
// other range holds. The texts are parsed on the first visit.
class CValueClassifier : public CFieldValueVisitor {
public:
    CValueClassifier() = default;
    explicit CValueClassifier(const CClassTextSource* texts) { SetClassTexts(texts); }
    void SetClassTexts(const CClassTextSource* texts);
    // False when the last visit found no class.
    bool GetResult(LONG& classIndex) const;

    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

protected:
    void VisitOther(const CFieldValue&) override;

private:
    template <class T>
    struct Range {
        T low;
        T high;
        LONG classIndex;
    };
    void Parse();
    void AddPiece(const WCHAR* piece, LONG classIndex);
    template <class T, class Inside>
    void Find(const CArray<Range<T>>& ranges, Inside&& inside);

    bool m_needsParsing = false;
    bool m_valid = false;
    LONG m_class = 0;
    const CClassTextSource* m_texts = nullptr;
    bool m_hasDefault = false;
    CArray<Range<double>> m_doubles;
    CArray<Range<LONG>> m_ints;
    CArray<Range<ULONG>> m_uints;
    CArray<Range<CWideString>> m_textRanges;
};

// ---- Holders ---------------------------------------------------------------

class CFieldValueHolder;

// Decides whether a holder's value is of the kind a caller wants.
class CFieldValueHolderCheck {
public:
    virtual bool Accepts(const CFieldValueHolder& holder) const = 0;

protected:
    ~CFieldValueHolderCheck() = default;
};

class CFieldValueHolder {
public:
    CFieldValueHolder() = default;
    explicit CFieldValueHolder(const CFieldValuePtr& value) : m_value(value) {}

    const CFieldValuePtr& GetValue() const { return m_value; }
    void SetValue(const CFieldValuePtr& value) { m_value = value; }
    // Copies the held handle into out when check accepts this holder and
    // the handle is not empty; false otherwise (out unchanged).
    bool GetIfKind(const CFieldValueHolderCheck& check, CFieldValuePtr& out) const;

private:
    CFieldValuePtr m_value;
};

// x^n by repeated squaring.
double PowInt(double x, unsigned n);
