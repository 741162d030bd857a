// The XML packet: the whole job as one XML document exchanged with the
// partner survey system, read, appended and written section by section.
//
// Values are the texts of child elements; lengths are in the packet's
// distance unit (the units record's factor, metres per unit), angles in
// degrees. Readers fill the job as they go and stop at the first refusal
// with its message in the error text; writers build the document in memory
// and nothing is saved unless all of it was made.
#pragma once

#include <cstdint>
#include <string>

#include "cadastral/store/Job.h"
#include "platform/com/unknown.h"

namespace cadastral {

// The document of the job (the packet's spatial reference must export its
// text): S_OK and the bytes, or E_FAIL with error set.
HRESULT PacketXmlBytes(CadastralJob* job, IUnknown* spatialReference, std::string& bytes, std::u16string* error);
// Writes the packet to the path (through a temporary beside it, renamed
// over the target: a failure leaves the old file) or, without a path, to
// the destination stream. S_OK or E_FAIL with error set.
HRESULT WritePacketXml(const std::u16string* path, IUnknown* destination, CadastralJob* job,
                       IUnknown* spatialReference, std::u16string* error);

// Reads a packet into the job from the path or, without one, from the
// source stream. The spatial reference the packet names goes to
// referenceSlot (released first). S_OK or the first failure with its text.
HRESULT ReadPacketXml(CadastralJob* job, const std::u16string* path, IUnknown* source, IUnknown** referenceSlot,
                      std::u16string& error);
HRESULT ReadPacketXmlBytes(CadastralJob* job, const std::string& bytes, const std::u16string& url,
                           IUnknown** referenceSlot, std::u16string& error);
// Adds the packet's points, plans and (with readControl) control points to
// the job; a job that held points takes only construction points.
HRESULT AppendPacketXml(CadastralJob* job, const std::u16string& path, bool readControl, std::u16string& error,
                        bool jobHadNoPoints);
HRESULT AppendPacketXmlBytes(CadastralJob* job, const std::string& bytes, const std::u16string& url,
                             bool readControl, std::u16string& error, bool jobHadNoPoints);

}  // namespace cadastral
