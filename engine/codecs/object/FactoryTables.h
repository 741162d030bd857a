// The rows of the identifier factories, each defined beside its family:
// sections, logical types, text-key encoders. FILE FORMAT: the identifiers
// are stored in section files.
#pragma once

#include <span>

#include "engine/codecs/object/CodecFactory.h"

namespace kvcodec {

std::span<const SCodecRow> SectionRows();
std::span<const SCodecRow> LogicalTypeRows();
std::span<const SCodecRow> KeyEncoderRows();

}  // namespace kvcodec
