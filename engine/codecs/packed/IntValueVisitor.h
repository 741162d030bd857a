// Field values turned into the 64-bit integers the packed integer columns
// are fed: the decimal-number case. A decimal (digits, decimal count d)
// becomes the integer part, truncated toward zero, of digits / 10^d
// computed in doubles; d = 0 keeps the digits; a null value gives 0.
#pragma once

#include <cstdint>

#include "engine/core/values/FieldValue.h"

namespace packed {

// The decimal rule on its parts: stores the integer in *slot, marks *set
// and answers the null flag.
bool ExtractDecimal(bool isNull, std::int64_t digits, std::uint32_t decimals, std::int64_t* slot, bool* set);

class CIntValueVisitor final : public CFieldValueVisitor {
public:
    void VisitFixed(const CFixedFieldValue& value) override;

    // The integer of the last value visited; false when none was set.
    bool GetResult(std::int64_t& out) const {
        if (!m_set) return false;
        out = m_value;
        return true;
    }
    bool WasNull() const { return m_null; }

private:
    std::int64_t m_value = 0;
    bool m_set = false;
    bool m_null = false;
};

}  // namespace packed
