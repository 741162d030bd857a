// The column decoders of the routing tables by coding kind: a kind GUID
// (later table versions) or a legacy type code (the first version).
//
// One table of rows {GUID, legacy code, name, factory} (FILE FORMAT: the
// GUIDs and codes are those stored in tables and never change). A kind
// without a decoder yet, an unknown GUID or an unknown code raises the
// engine exception -9 with the kind in its text ("column decoder not found:
// ..."); a decoder is never handed out half made.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/network/model/coders/FieldCoders.h"
#include "platform/win32/types.h"

namespace netcoders {

// A new decoder, unattached (the caller calls SetStream, then Begin). The
// separated kinds are attached to separate first; the others ignore it.
std::unique_ptr<CFieldCoder> CreateFieldCoderByGuid(const GUID& kind, CBitStream* separate);
std::unique_ptr<CFieldCoder> CreateFieldCoderByCode(std::uint32_t code, CBitStream* separate);

// The kind's name ("NL32", "code 1 integers", ...), or null when unknown.
const char* FieldCoderKindName(const GUID& kind);
const char* FieldCoderKindName(std::uint32_t code);

}  // namespace netcoders
