// The packet object: one job, opened and saved, and the engine's way back to
// its owner.
#pragma once

#include "cadastral/com/Interfaces.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "platform/com/unknown.h"

namespace cadastral {

// A new packet object with one reference (E_OUTOFMEMORY when its job cannot
// be made).
HRESULT CreatePacketObject(IUnknown** out);
// The packet's job (for the engine's tests and the XML packet); null for an
// object that is not a packet.
CadastralJob* JobOfPacket(IUnknown* packet);
// Sets the spatial reference the packet holds (null clears it).
void SetPacketSpatialReference(IUnknown* packet, IUnknown* reference);

}  // namespace cadastral
