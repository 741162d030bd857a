// The derived attribute "OneWay" of a level: 1.0 when an edge may be
// travelled in a direction, 0.0 when it is closed, from its stored
// "Direction" code (or from a time-dependent code at a time).
//
// Direction code c (truncated from its float value): bits 0 and 1 are open
// flags relative to the first end of the edge's weight record; bit 2 is set
// when that record runs in digitised order. For direction d (0 along the
// digitised direction, 1 against it) the edge is open when bit s of c is
// set, s = d when bit 2 is set, else 1 - d (settled: C1, see
// design/routing.md; read as closed flags, the bits would route every
// one-way street backwards).
#pragma once

#include <cstdint>

#include "engine/network/weights/attributes/AttributeSet.h"

// *open = 1.0 when the code opens direction d, else 0.0; false (untouched)
// when the value is no code (not finite or beyond 32 bits).
bool EvaluateDirection(float code, std::uint32_t d, float* open);

class CDirectionEvaluator final : public CValueAccessorI {
public:
    // The accessor of "Direction" (held); d 0 or 1.
    CDirectionEvaluator(const CMyUnkPtr<CValueAccessorI>& direction, std::uint32_t d) : m_code(direction), m_d(d) {}
    // A null code answers true with *isNull 1 and *value untouched.
    bool GetValueEx(std::uint32_t element, float* value, int* isNull) override;
    bool GetValue(std::uint32_t element, float* value) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CDirectionEvaluator> m_member{this, FALSE};
    CMyUnkPtr<CValueAccessorI> m_code;
    std::uint32_t m_d;
};

// The same over a time-dependent direction code.
class CTimedDirectionEvaluator final : public CTimedValueI {
public:
    CTimedDirectionEvaluator(const CMyUnkPtr<CTimedValueI>& code, std::uint32_t d) : m_code(code), m_d(d) {}
    // A code that is null at the time answers true with *isNull 1 and
    // *value untouched.
    bool Evaluate(std::uint32_t element, const double* time, float* value, int* isNull) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CTimedDirectionEvaluator> m_member{this, FALSE};
    CMyUnkPtr<CTimedValueI> m_code;
    std::uint32_t m_d;
};
