/*
 * Turns a stored direction code into 1.0 or 0.0 for one fixed direction, passing nulls and failed
 * reads through from the wrapped accessor.
 */
#include "engine/network/weights/attributes/DirectionEvaluators.h"

#include <cmath>

bool EvaluateDirection(float code, std::uint32_t d, float* open) {
    // Must come before the cast, which is undefined for a float outside the integer's range.
    if (!std::isfinite(code) || std::fabs(code) >= 2147483648.0f) return false;
    const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(code));
    // Code 5 opens direction 0 and closes 1; code 1, without bit 2, does the reverse.
    const std::uint32_t s = (c & 4) ? d : 1 - d;
    *open = ((c >> (s & 1)) & 1) ? 1.0f : 0.0f;
    return true;
}

bool CDirectionEvaluator::GetValueEx(std::uint32_t element, float* value, int* isNull) {
    float code = 0;
    int null = 0;
    if (!m_code->GetValueEx(element, &code, &null)) return false;
    *isNull = null;
    if (null) return true;
    return EvaluateDirection(code, m_d, value);
}

bool CDirectionEvaluator::GetValue(std::uint32_t element, float* value) {
    float code = 0;
    return m_code->GetValue(element, &code) && EvaluateDirection(code, m_d, value);
}

bool CTimedDirectionEvaluator::Evaluate(std::uint32_t element, const double* time, float* value, int* isNull) {
    float code = 0;
    int null = 0;
    if (!m_code->Evaluate(element, time, &code, &null)) return false;
    *isNull = null;
    if (null) return true;
    return EvaluateDirection(code, m_d, value);
}
