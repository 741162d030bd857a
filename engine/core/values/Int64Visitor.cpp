/*
 * Each visit reduces one kind of field value to an integer and passes it to Put, which stores it
 * in the target and marks the visitor as done.
 */
#include "engine/core/values/Int64Visitor.h"

#include <cmath>
#include <limits>

#include "engine/core/text/Numbers.h"

namespace {

// Cut toward zero into the 64-bit range (NaN gives 0).
LONGLONG Truncate(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    // The limits are tested before the cast, which is undefined for a double out of range. The
    // literal is 2^63, one more than the largest LONGLONG.
    if (v <= -9.2233720368547758e18) return std::numeric_limits<LONGLONG>::min();
    if (v >= 9.2233720368547758e18) return std::numeric_limits<LONGLONG>::max();
    return static_cast<LONGLONG>(v);
}

}  // namespace

void CInt64ValueVisitor::VisitFixed(const CFixedFieldValue& value) {
    if (value.IsNull()) return Put(0);
    // Scale 0 skips the division, so all 64 bits survive; -1999 with scale 3 becomes -1.999 and is
    // cut to -1.
    if (value.GetScale() == 0) return Put(value.GetValue());
    Put(Truncate(static_cast<double>(value.GetValue()) / std::pow(10.0, value.GetScale())));
}

void CInt64ValueVisitor::VisitText(const CTextFieldValue& value) {
    LPCWSTR text = nullptr;
    if (value.IsNull() || !value.GetText(text) || !text) return Put(0);
    Put(WideStrToInt64(text));
}

void CInt64ValueVisitor::VisitKind5(const CKind5FieldValue& value) {
    Put(value.IsNull() ? 0 : static_cast<LONGLONG>(value.GetValue()));
}

void CInt64ValueVisitor::VisitInt(const CIntFieldValue& value) {
    Put(value.IsNull() ? 0 : static_cast<LONGLONG>(value.GetValue()));
}

void CInt64ValueVisitor::VisitDouble(const CDoubleFieldValue& value) {
    Put(value.IsNull() ? 0 : Truncate(value.GetValue()));
}
