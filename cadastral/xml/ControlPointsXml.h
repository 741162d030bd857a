// The packet's control points.
#pragma once

#include <cstdint>
#include <string>

#include "cadastral/xml/Sections.h"

namespace cadastral::xml {

// Stops at the first point that fails; points read before it stay in the list.
HRESULT ReadControlPointsElement(CadastralJob* job, const DOMElement* root, int32_t offset, const UnitsRecord& units,
                                 std::u16string& error, const ValueReader& values);
// Returns E_FAIL as soon as an append fails.
HRESULT WriteControlPointsElement(CadastralJob* job, PacketOutput& out, int32_t offset, const UnitsRecord& units);

}  // namespace cadastral::xml
