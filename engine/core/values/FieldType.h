// Field data-type descriptions: what a field of a table or a computed value
// holds, with the few parameters of its type. One class per kind:
//
//   kind  class                          describes                   visitor slot
//    0    CRefDoubleFieldValue           a double                        11
//    1    CRefDecimalFieldValue          a decimal: digits?, places      10
//    2    CRefIntFieldValue              a signed integer: digits?        9
//    3    CRefUIntFieldValue             an unsigned integer: digits?     8
//    4    CRefTextFieldValue             a text: maximum length?          7
//    5    CRefShapeFieldValue            a geometry of unstated kind      6
//    6    CRefKindShapeFieldValue        a geometry of kind C             5
//    7    CRefPlainShapeFieldValue       a geometry without grid origin   4
//    8    CRefKind8FieldValue            a code, absent when 0            3
//    9    CRefDateFieldValue             a date                           2
//   10    CRefDateTimeFieldValue         a date and time                  1
// ("?" marks an optional member.) Geometry members: C the geometry kind (0
// point, 1 polyline, 2 polygon, 3 multipoint), A and B the two integer
// settings a shape field carries after its kind (passed on unchanged), D
// the grid cell size, E and F the false origin of x and y.
//
// A plain description lives where its caller puts it (it also serves as the
// builder of a counted one); CloneToHandle makes the counted form, which
// handles keep alive.
#pragma once

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"
#include "platform/win32/types.h"

// An optional 32-bit integer.
struct COptional {
    LONG present = 0;  // 0: absent
    LONG value = 0;

    COptional() = default;
    explicit COptional(LONG v) : present(1), value(v) {}
    void Set(LONG v) {
        value = v;
        present = 1;
    }
    bool IsPresent() const { return present != 0; }
    // False, out unchanged, when absent.
    bool Get(LONG& out) const {
        if (!present) return false;
        out = value;
        return true;
    }
};

class CRefFieldValue;
class CRefDoubleFieldValue;
class CRefDecimalFieldValue;
class CRefIntFieldValue;
class CRefUIntFieldValue;
class CRefTextFieldValue;
class CRefShapeFieldValue;
class CRefKindShapeFieldValue;
class CRefPlainShapeFieldValue;
class CRefKind8FieldValue;
class CRefDateFieldValue;
class CRefDateTimeFieldValue;

using CRefFieldValuePtr = CMyUnkPtr<CRefFieldValue>;

// Visitor of CRefFieldValue::Accept: kind k goes to slot 11 - k.
class CRefFieldValueVisitor {
public:
    virtual ULONG GetVersion() const { return 1; }
    virtual void VisitDateTime(const CRefDateTimeFieldValue&) {}
    virtual void VisitDate(const CRefDateFieldValue&) {}
    virtual void VisitKind8(const CRefKind8FieldValue&) {}
    virtual void VisitPlainShape(const CRefPlainShapeFieldValue&) {}
    virtual void VisitKindShape(const CRefKindShapeFieldValue&) {}
    virtual void VisitShape(const CRefShapeFieldValue&) {}
    virtual void VisitText(const CRefTextFieldValue&) {}
    virtual void VisitUInt(const CRefUIntFieldValue&) {}
    virtual void VisitInt(const CRefIntFieldValue&) {}
    virtual void VisitDecimal(const CRefDecimalFieldValue&) {}
    virtual void VisitDouble(const CRefDoubleFieldValue&) {}

protected:
    CRefFieldValueVisitor() = default;
    ~CRefFieldValueVisitor() = default;
};

class CRefFieldValue {
public:
    virtual ~CRefFieldValue() = default;
    virtual LONG GetKind() const = 0;
    virtual ULONG GetVersion() const { return 1; }
    // False, without a call, when the visitor's version is below 1.
    virtual bool Accept(CRefFieldValueVisitor& visitor) const = 0;
    // A counted copy (absent members stay absent) in out, which then holds
    // the only reference.
    virtual void CloneToHandle(CRefFieldValuePtr& out) const = 0;
    // The member of a counted form; null for plain descriptions.
    virtual CMyUnknownI* GetCountedMember() { return nullptr; }

protected:
    CRefFieldValue() = default;
    CRefFieldValue(const CRefFieldValue&) = default;
    CRefFieldValue& operator=(const CRefFieldValue&) = default;
};

// The counted form of a description class.
template <class R>
class CCountedRefFieldValue final : public R {
public:
    explicit CCountedRefFieldValue(const R& source) : R(source) {}
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCountedRefFieldValue> m_member{this, FALSE};
};

// Implements kind, Accept and CloneToHandle of description class R.
template <class R, LONG Kind, void (CRefFieldValueVisitor::*Slot)(const R&)>
class CRefFieldValueImpl : public CRefFieldValue {
public:
    static constexpr LONG kKind = Kind;
    LONG GetKind() const override { return Kind; }
    bool Accept(CRefFieldValueVisitor& visitor) const override {
        if (visitor.GetVersion() < GetVersion()) return false;
        (visitor.*Slot)(static_cast<const R&>(*this));
        return true;
    }
    void CloneToHandle(CRefFieldValuePtr& out) const override {
        CreateCounted<CCountedRefFieldValue<R>>(out, static_cast<const R&>(*this));
    }
};

class CRefDoubleFieldValue
    : public CRefFieldValueImpl<CRefDoubleFieldValue, 0, &CRefFieldValueVisitor::VisitDouble> {};

class CRefDecimalFieldValue
    : public CRefFieldValueImpl<CRefDecimalFieldValue, 1, &CRefFieldValueVisitor::VisitDecimal> {
public:
    explicit CRefDecimalFieldValue(LONG decimals = 0) : m_decimals(decimals) {}
    CRefDecimalFieldValue(LONG digits, LONG decimals) : m_digits(digits), m_decimals(decimals) {}
    bool GetDigits(LONG& out) const { return m_digits.Get(out); }
    LONG GetDecimals() const { return m_decimals; }

private:
    COptional m_digits;
    LONG m_decimals;
};

// Kinds 2 to 4: one optional integer.
template <class R, LONG Kind, void (CRefFieldValueVisitor::*Slot)(const R&)>
class CRefOptionalFieldValue : public CRefFieldValueImpl<R, Kind, Slot> {
public:
    CRefOptionalFieldValue() = default;
    explicit CRefOptionalFieldValue(LONG value) : m_value(value) {}

protected:
    COptional m_value;
};

class CRefIntFieldValue
    : public CRefOptionalFieldValue<CRefIntFieldValue, 2, &CRefFieldValueVisitor::VisitInt> {
public:
    using CRefOptionalFieldValue::CRefOptionalFieldValue;
    bool GetDigits(LONG& out) const { return m_value.Get(out); }
};

class CRefUIntFieldValue
    : public CRefOptionalFieldValue<CRefUIntFieldValue, 3, &CRefFieldValueVisitor::VisitUInt> {
public:
    using CRefOptionalFieldValue::CRefOptionalFieldValue;
    bool GetDigits(LONG& out) const { return m_value.Get(out); }
};

class CRefTextFieldValue
    : public CRefOptionalFieldValue<CRefTextFieldValue, 4, &CRefFieldValueVisitor::VisitText> {
public:
    using CRefOptionalFieldValue::CRefOptionalFieldValue;
    bool GetMaxLength(LONG& out) const { return m_value.Get(out); }
};

// Packed shape settings from which the geometry kinds are made in one step:
// a flags word, then the values.
struct CShapeSettings5 {  // A present with bit 0, B with bit 1
    DWORD flags;
    LONG a;
    LONG b;
    double gridSize;
    double originX;
    double originY;
};
struct CShapeSettings6 {  // C always; A with bit 0, B with bit 1
    DWORD flags;
    LONG a;
    LONG b;
    LONG geometryKind;
    double gridSize;
    double originX;
    double originY;
};
struct CShapeSettings7 {  // A bit 0, B bit 1, C bit 2, D bit 3 (absent D: 0)
    DWORD flags;
    LONG a;
    LONG b;
    LONG geometryKind;
    double gridSize;
};

class CRefShapeFieldValue
    : public CRefFieldValueImpl<CRefShapeFieldValue, 5, &CRefFieldValueVisitor::VisitShape> {
public:
    // A and B absent, origin (0, 0).
    explicit CRefShapeFieldValue(double gridSize = 0) : m_gridSize(gridSize) {}
    explicit CRefShapeFieldValue(const CShapeSettings5& settings);
    bool GetSettingA(LONG& out) const { return m_a.Get(out); }
    bool GetSettingB(LONG& out) const { return m_b.Get(out); }
    double GetGridSize() const { return m_gridSize; }
    void GetOrigin(double& x, double& y) const {
        x = m_originX;
        y = m_originY;
    }
    void SetSettingA(LONG a) { m_a.Set(a); }
    void SetSettingB(LONG b) { m_b.Set(b); }
    void SetOrigin(double x, double y) {
        m_originX = x;
        m_originY = y;
    }

private:
    COptional m_a;
    COptional m_b;
    double m_gridSize;
    double m_originX = 0;
    double m_originY = 0;
};

class CRefKindShapeFieldValue
    : public CRefFieldValueImpl<CRefKindShapeFieldValue, 6, &CRefFieldValueVisitor::VisitKindShape> {
public:
    explicit CRefKindShapeFieldValue(double gridSize = 0, LONG geometryKind = 0)
        : m_geometryKind(geometryKind), m_gridSize(gridSize) {}
    explicit CRefKindShapeFieldValue(const CShapeSettings6& settings);
    LONG GetGeometryKind() const { return m_geometryKind; }
    bool GetSettingA(LONG& out) const { return m_a.Get(out); }
    bool GetSettingB(LONG& out) const { return m_b.Get(out); }
    double GetGridSize() const { return m_gridSize; }
    void GetOrigin(double& x, double& y) const {
        x = m_originX;
        y = m_originY;
    }
    void SetSettingA(LONG a) { m_a.Set(a); }
    void SetSettingB(LONG b) { m_b.Set(b); }
    void SetOrigin(double x, double y) {
        m_originX = x;
        m_originY = y;
    }

private:
    LONG m_geometryKind;
    COptional m_a;
    COptional m_b;
    double m_gridSize;
    double m_originX = 0;
    double m_originY = 0;
};

class CRefPlainShapeFieldValue
    : public CRefFieldValueImpl<CRefPlainShapeFieldValue, 7, &CRefFieldValueVisitor::VisitPlainShape> {
public:
    enum : BYTE { kHasA = 0, kHasB = 1, kHasKind = 2, kHasGridSize = 3 };  // present-mark indexes

    CRefPlainShapeFieldValue() = default;  // all four absent
    explicit CRefPlainShapeFieldValue(const CShapeSettings7& settings);
    bool GetGeometryKind(LONG& out) const { return Get(kHasKind, m_geometryKind, out); }
    bool GetSettingA(LONG& out) const { return Get(kHasA, m_a, out); }
    bool GetSettingB(LONG& out) const { return Get(kHasB, m_b, out); }
    bool GetGridSize(double& out) const { return Get(kHasGridSize, m_gridSize, out); }
    void SetGeometryKind(LONG c) { Put(kHasKind, m_geometryKind, c); }
    void SetSettingA(LONG a) { Put(kHasA, m_a, a); }
    void SetSettingB(LONG b) { Put(kHasB, m_b, b); }
    void SetGridSize(double d) { Put(kHasGridSize, m_gridSize, d); }

private:
    template <class T>
    bool Get(BYTE mark, const T& member, T& out) const {
        if (!m_present[mark]) return false;
        out = member;
        return true;
    }
    template <class T>
    void Put(BYTE mark, T& member, T value) {
        member = value;
        m_present[mark] = 1;
    }

    BYTE m_present[4] = {};
    LONG m_geometryKind = 0;
    LONG m_a = 0;
    LONG m_b = 0;
    double m_gridSize = 0;
};

class CRefKind8FieldValue
    : public CRefFieldValueImpl<CRefKind8FieldValue, 8, &CRefFieldValueVisitor::VisitKind8> {
public:
    explicit CRefKind8FieldValue(LONG value = 0) : m_value(value) {}
    // False when the integer is 0.
    bool GetValue(LONG& out) const {
        if (m_value == 0) return false;
        out = m_value;
        return true;
    }

private:
    LONG m_value;
};

class CRefDateFieldValue
    : public CRefFieldValueImpl<CRefDateFieldValue, 9, &CRefFieldValueVisitor::VisitDate> {};

class CRefDateTimeFieldValue
    : public CRefFieldValueImpl<CRefDateTimeFieldValue, 10, &CRefFieldValueVisitor::VisitDateTime> {};

// Counted clones of visited descriptions into the out handle (emptied
// first; left empty when a clone fails).
class CRefCloneVisitor : public CRefFieldValueVisitor {
public:
    explicit CRefCloneVisitor(CRefFieldValuePtr& out) : m_out(out) {}

    void VisitDateTime(const CRefDateTimeFieldValue& value) override;
    void VisitDate(const CRefDateFieldValue& value) override;
    void VisitKind8(const CRefKind8FieldValue& value) override;
    void VisitPlainShape(const CRefPlainShapeFieldValue& value) override;
    void VisitKindShape(const CRefKindShapeFieldValue& value) override;
    void VisitShape(const CRefShapeFieldValue& value) override;
    void VisitText(const CRefTextFieldValue& value) override;
    void VisitUInt(const CRefUIntFieldValue& value) override;
    void VisitInt(const CRefIntFieldValue& value) override;
    void VisitDecimal(const CRefDecimalFieldValue& value) override;
    void VisitDouble(const CRefDoubleFieldValue& value) override;

private:
    void Clone(const CRefFieldValue& plain);
    CRefFieldValuePtr& m_out;
};

// The description of a dBASE field (type letter, width, decimal count):
// C, L, M, G, P text of the width (L only 1 wide); N, F a signed integer of
// the width's digits without decimals up to 11 digits, else a decimal; D a
// date (8 wide) or a date and time (14 wide). Any other field raises
// CNotSupportedException.
void DescribeDbfField(char type, LONG width, LONG decimals, CRefFieldValuePtr& out);

// ---- Field-value conversions ------------------------------------------------

// Numbers and fixed decimals (value / 10^scale) as a double; a null value
// of these kinds gives 0. Other kinds give no result.
class CToDoubleVisitor : public CTargetVisitor<double> {
public:
    using CTargetVisitor::CTargetVisitor;
    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

private:
    void Put(double x, bool isNull);
};

// The year, month and day of a date value (0, 0, 0 when null) into the
// target date-time; other kinds, date-time values included, give no result.
class CToDateVisitor : public CTargetVisitor<CDateTimeFieldValue> {
public:
    using CTargetVisitor::CTargetVisitor;
    void VisitDate(const CDateFieldValue& value) override;
};
