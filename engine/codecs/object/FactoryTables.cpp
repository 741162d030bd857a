#include "engine/codecs/object/FactoryTables.h"

namespace kvcodec {

// Filled as the families are added.
std::span<const SCodecRow> SectionRows() { return {}; }
std::span<const SCodecRow> LogicalTypeRows() { return {}; }
std::span<const SCodecRow> KeyEncoderRows() { return {}; }

}  // namespace kvcodec
