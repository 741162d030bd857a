/*
 * Builds field descriptions from packed settings or dBASE field headers, copies them into counted
 * handles, and turns field values into doubles or dates. Geometry settings carry a flags word, and
 * a clear bit leaves that member absent. The clone visitor rebuilds a plain description on the
 * stack and passes it to one helper, which makes the counted form and hands it over after success.
 * The conversion visitors write to a target the caller owns and mark themselves done once
 * something was stored.
 */
#include "engine/core/values/FieldType.h"

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

// ---- Geometry descriptions from packed settings ------------------------------

CRefShapeFieldValue::CRefShapeFieldValue(const CShapeSettings5& settings)
    : m_gridSize(settings.gridSize), m_originX(settings.originX), m_originY(settings.originY) {
    // Flag bits decide presence, not the values: flags 1 with a = 0 gives a present zero, while
    // flags 0 leaves A absent whatever settings.a holds.
    if (settings.flags & 1) m_a.Set(settings.a);
    if (settings.flags & 2) m_b.Set(settings.b);
}

CRefKindShapeFieldValue::CRefKindShapeFieldValue(const CShapeSettings6& settings)
    : m_geometryKind(settings.geometryKind),
      m_gridSize(settings.gridSize),
      m_originX(settings.originX),
      m_originY(settings.originY) {
    if (settings.flags & 1) m_a.Set(settings.a);
    if (settings.flags & 2) m_b.Set(settings.b);
}

CRefPlainShapeFieldValue::CRefPlainShapeFieldValue(const CShapeSettings7& settings) {
    // The setters are used because they also mark the member present. With flags 5 (4 + 1) the
    // kind and A are present, while B and the grid size stay absent and zero.
    if (settings.flags & 4) SetGeometryKind(settings.geometryKind);
    if (settings.flags & 1) SetSettingA(settings.a);
    if (settings.flags & 2) SetSettingB(settings.b);
    if (settings.flags & 8) SetGridSize(settings.gridSize);
}

// ---- CRefCloneVisitor --------------------------------------------------------

void CRefCloneVisitor::Clone(const CRefFieldValue& plain) {
    // The copy is made in a local handle and moved to m_out at the end, so an exception part way
    // leaves m_out empty, as the visit method left it.
    CRefFieldValuePtr fresh;
    if (Guarded(
            [&] {
                plain.CloneToHandle(fresh);
                return true;
            },
            [] { return false; }))
        m_out = std::move(fresh);
}

void CRefCloneVisitor::VisitDouble(const CRefDoubleFieldValue&) {
    m_out.Reset();
    Clone(CRefDoubleFieldValue());
}

// m_out is emptied before value is read, so value must be kept alive by something other than
// m_out. The same holds for the other visits that read their argument.
void CRefCloneVisitor::VisitDecimal(const CRefDecimalFieldValue& value) {
    m_out.Reset();
    LONG digits = 0;
    if (value.GetDigits(digits))
        Clone(CRefDecimalFieldValue(digits, value.GetDecimals()));
    else
        Clone(CRefDecimalFieldValue(value.GetDecimals()));
}

namespace {

// Copies a description with one optional integer. R() and R(0) differ: the first has no number,
// the second a present zero, so the getter's result picks the constructor.
template <class R>
R OptionalCopy(bool (R::*getter)(LONG&) const, const R& value) {
    LONG n = 0;
    return (value.*getter)(n) ? R(n) : R();
}

}  // namespace

void CRefCloneVisitor::VisitInt(const CRefIntFieldValue& value) {
    m_out.Reset();
    Clone(OptionalCopy(&CRefIntFieldValue::GetDigits, value));
}

void CRefCloneVisitor::VisitUInt(const CRefUIntFieldValue& value) {
    m_out.Reset();
    Clone(OptionalCopy(&CRefUIntFieldValue::GetDigits, value));
}

void CRefCloneVisitor::VisitText(const CRefTextFieldValue& value) {
    m_out.Reset();
    Clone(OptionalCopy(&CRefTextFieldValue::GetMaxLength, value));
}

void CRefCloneVisitor::VisitShape(const CRefShapeFieldValue& value) {
    m_out.Reset();
    CRefShapeFieldValue plain(value.GetGridSize());
    LONG n = 0;
    if (value.GetSettingA(n)) plain.SetSettingA(n);
    if (value.GetSettingB(n)) plain.SetSettingB(n);
    // The origin has no absent state, so it is copied without a test, unlike A and B.
    double x = 0, y = 0;
    value.GetOrigin(x, y);
    plain.SetOrigin(x, y);
    Clone(plain);
}

void CRefCloneVisitor::VisitKindShape(const CRefKindShapeFieldValue& value) {
    m_out.Reset();
    CRefKindShapeFieldValue plain(value.GetGridSize(), value.GetGeometryKind());
    LONG n = 0;
    if (value.GetSettingA(n)) plain.SetSettingA(n);
    if (value.GetSettingB(n)) plain.SetSettingB(n);
    double x = 0, y = 0;
    value.GetOrigin(x, y);
    plain.SetOrigin(x, y);
    Clone(plain);
}

void CRefCloneVisitor::VisitPlainShape(const CRefPlainShapeFieldValue& value) {
    m_out.Reset();
    CRefPlainShapeFieldValue plain;
    LONG n = 0;
    if (value.GetGeometryKind(n)) plain.SetGeometryKind(n);
    if (value.GetSettingA(n)) plain.SetSettingA(n);
    if (value.GetSettingB(n)) plain.SetSettingB(n);
    double d = 0;
    if (value.GetGridSize(d)) plain.SetGridSize(d);
    Clone(plain);
}

void CRefCloneVisitor::VisitKind8(const CRefKind8FieldValue& value) {
    m_out.Reset();
    LONG n = 0;
    // Zero already stands for an absent code, so a failed GetValue and a clone made with 0 mean
    // the same.
    Clone(CRefKind8FieldValue(value.GetValue(n) ? n : 0));
}

void CRefCloneVisitor::VisitDate(const CRefDateFieldValue&) {
    m_out.Reset();
    Clone(CRefDateFieldValue());
}

void CRefCloneVisitor::VisitDateTime(const CRefDateTimeFieldValue&) {
    m_out.Reset();
    Clone(CRefDateTimeFieldValue());
}

// ---- dBASE fields --------------------------------------------------------------

void DescribeDbfField(char type, LONG width, LONG decimals, CRefFieldValuePtr& out) {
    // One unit must remain beside the fraction: width 3 with 2 decimals passes, width 2 with 2
    // decimals raises the exception.
    if (width <= 0 || decimals < 0 || decimals >= width) AfxThrowNotSupportedException();
    switch (type) {
    case 'L':
        if (width != 1) AfxThrowNotSupportedException();
        [[fallthrough]];
    case 'C':
    case 'M':
    case 'G':
    case 'P':
        CRefTextFieldValue(width).CloneToHandle(out);
        return;
    case 'N':
    case 'F':
        // Width 11 without decimals is still an integer; width 12 goes on to the decimal below
        // with 12 digits and 0 places. Width 10 with 2 decimals gives 9 digits, since the point
        // takes one position, while width 3 with 2 decimals keeps 3.
        if (decimals == 0 && width <= 11) {
            CRefIntFieldValue(width).CloneToHandle(out);
            return;
        }
        // The width counts the decimal point when there are decimals and the
        // field is wider than the fraction and its point.
        CRefDecimalFieldValue(decimals > 0 && width != decimals + 1 ? width - 1 : width, decimals).CloneToHandle(out);
        return;
    case 'D':
        if (width == 8) {
            CRefDateFieldValue().CloneToHandle(out);
            return;
        }
        if (width == 14) {
            CRefDateTimeFieldValue().CloneToHandle(out);
            return;
        }
        // A date field of another width leaves the switch and ends in the exception below, like an
        // unknown type letter.
        break;
    default:
        break;
    }
    AfxThrowNotSupportedException();
}

// ---- Field-value conversions ------------------------------------------------

void CToDoubleVisitor::Put(double x, bool isNull) {
    // Without a target m_done keeps its state, so the visit does not count as a result.
    if (!m_target) return;
    *m_target = isNull ? 0 : x;
    m_done = true;
}

void CToDoubleVisitor::VisitDouble(const CDoubleFieldValue& value) { Put(value.GetValue(), value.IsNull()); }
void CToDoubleVisitor::VisitInt(const CIntFieldValue& value) { Put(value.GetValue(), value.IsNull()); }
void CToDoubleVisitor::VisitKind5(const CKind5FieldValue& value) { Put(value.GetValue(), value.IsNull()); }
void CToDoubleVisitor::VisitFixed(const CFixedFieldValue& value) {
    // A value of 12345 with scale 2 gives 12345 / 100 = 123.45. Scale 0 divides by 1.
    Put(static_cast<double>(value.GetValue()) / PowInt(10, value.GetScale()), value.IsNull());
}

void CToDateVisitor::VisitDate(const CDateFieldValue& value) {
    if (!m_target) return;
    // Month and day count from 0, so SetDate accepts 0, 0, 0 as the first day of year 0. A null
    // source therefore gives the target a date that is not null.
    if (value.IsNull())
        m_target->SetDate(0, 0, 0);
    else
        m_target->SetDate(value.GetYear(), value.GetMonth(), value.GetDay());
    m_done = true;
}
