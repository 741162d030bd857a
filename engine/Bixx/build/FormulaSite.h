// The one place where the index builder meets the formula encoder.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Bixx/Encoders.h"

namespace kvo2x0ixx {

// The encoder of the class, or null. A formula encoder that this engine does
// not carry raises decore::Exception "Formula encoder not built"; another
// unknown class gives null.
IEncoder* CreateIndexEncoder(const GUID& classId, std::uint32_t codePage);

// The builder, query and identifier texts of a formula encoder; false for
// any other encoder.
bool FormulaEncoderTexts(IEncoder* encoder, std::u16string* builder, std::u16string* query, std::u16string* identifier);

}  // namespace kvo2x0ixx
