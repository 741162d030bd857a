// Per-row flags of the shape codings (point and line kinds), shared by the
// writers and the readers. V9 columns store the flags of the kinds that
// occur, in this order, as bits of the row's flag bit array.
#pragma once

#include <cstdint>

namespace kvodb_utils {

enum ShapeRowFlag : std::uint8_t {
    kRowNull = 1,
    kRowHasZ = 2,
    kRowHasM = 4,
    kRowHasIds = 8,
    kRowHasCurves = 16,
    kRowMultipatch = 32,
};

}  // namespace kvodb_utils
