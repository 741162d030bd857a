// The packet object: one job, opened and saved, and the engine's way back to
// its owner.
#pragma once

#include <string>
#include <string_view>

#include "cadastral/com/Interfaces.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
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

// The adjustment behind the packet's Adjust and AcceptAdjustment, given by
// the adjustment library (cadastral/adjust); without it both answer
// E_NOTIMPL.
struct PacketAdjustment {
    // 0 completed, 1 failed; the run's messages into output.
    int (*run)(CadastralJob* job, std::u16string& output, PointSnapshot& before, PointSnapshot& after);
    // 0, or 1 with error when nothing was accepted.
    int (*accept)(CadastralJob* job, const PointSnapshot& after, std::u16string& error);
    HRESULT (*setListingPaths)(CadastralJob* job, std::u16string_view path);
};
void SetPacketAdjustment(const PacketAdjustment* adjustment);

}  // namespace cadastral
