// The place where the index builder reads what only the formula encoder has.
#pragma once

#include <string>

#include "engine/Bixx/encoders/KeyEncoder.h"

namespace kvo2x0ixx {

// The builder, query and identifier texts of a formula encoder; false for
// any other encoder.
bool FormulaEncoderTexts(IEncoder* encoder, std::u16string* builder, std::u16string* query, std::u16string* identifier);

}  // namespace kvo2x0ixx
