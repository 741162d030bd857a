/*
 * Reduces fixed-point decimals to whole numbers: VisitFixed passes digits and scale to
 * ExtractDecimal, which stores the result and answers whether it was null.
 */
#include "engine/codecs/packed/IntValueVisitor.h"

#include <cmath>

namespace packed {

// The fraction is dropped toward zero: 1299 with 2 decimals gives 12, and -1299 gives -12.
bool ExtractDecimal(bool isNull, std::int64_t digits, std::uint32_t decimals, std::int64_t* slot, bool* set) {
    std::int64_t v = 0;
    if (!isNull) {
        // |digits / 10^d| < 2^63 for d > 0, so the truncation stays in range.
        v = decimals == 0 ? digits
                          : static_cast<std::int64_t>(std::trunc(static_cast<double>(digits) /
                                                                 std::pow(10.0, static_cast<double>(decimals))));
    }
    *slot = v;
    *set = true;
    // A null also stores 0 and sets the flag, so only this answer tells it from a real 0.
    return isNull;
}

void CIntValueVisitor::VisitFixed(const CFixedFieldValue& value) {
    m_null = ExtractDecimal(value.IsNull(), value.GetValue(), value.GetScale(), &m_value, &m_set);
}

}  // namespace packed
