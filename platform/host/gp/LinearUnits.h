// The linear units of the host's unit codes.
#pragma once

#pragma GCC visibility push(default)

namespace hostgp {

struct LinearUnit {
    int code;
    double metres;    // metres in one unit
    bool mapService;  // a unit a map service converts (not points, yards, nautical miles, decimetres)
};

// The unit of a code; null for a code that names no linear unit.
const LinearUnit* FindLinearUnit(int code);

}  // namespace hostgp

#pragma GCC visibility pop
