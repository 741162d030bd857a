#include "platform/host/gp/LinearUnits.h"

namespace hostgp {

namespace {

// 1 inches, 2 points, 3 feet, 4 yards, 5 statute miles, 6 nautical miles,
// 7 millimetres, 8 centimetres, 9 metres, 10 kilometres, 12 decimetres.
constexpr LinearUnit kLinearUnits[] = {
    {1, 0.0254, true},   {2, 0.0254 / 72, false}, {3, 0.3048, true}, {4, 0.9144, false},
    {5, 1609.344, true}, {6, 1852.0, false},      {7, 0.001, true},  {8, 0.01, true},
    {9, 1.0, true},      {10, 1000.0, true},      {12, 0.1, false},
};

}  // namespace

const LinearUnit* FindLinearUnit(int code) {
    for (const LinearUnit& unit : kLinearUnits)
        if (unit.code == code) return &unit;
    return nullptr;
}

}  // namespace hostgp
