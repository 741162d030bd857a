// The edge attribute file of a level (".wt2"): the header of the weights
// work file ("WEI2", version, N), S records a block (1000, or 2048 with the
// option), the position of the block table, the field descriptors, then
// ceil(N / S) + 1 block positions and the blocks.
//
//   descriptor: kind (8 bits), name length L (8), L bytes of UTF-8, code
//   (32), data type (8), E (8), E extra bytes: three doubles for the end
//   coordinates, a double scale, a bit 1 with a 32-bit modulus, zero bits.
//
//   block: F + 1 positions (the base part, each field column), the base
//   part (edge values, code 11; edge codes, 8-bit code 13; a direction bit
//   per record in the second pass), one column per field, each padded to a
//   word.
//
// Fields, in file order: "TurnParticipationType" (always), "FromSector" /
// "ToSector", "Length", "StaticTime", "RoadClass", "From" / "To", "Azimuth"
// (always: the two azimuth codes as one pair code, 72 none) and
// "FromStaticValency" / "ToStaticValency", as the level options enable
// them. The file is written under a temporary name and renamed on success.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/driver/BuildContext.h"
#include "platform/win32/types.h"

class CBitStream;

namespace netbuild {

class CBuildProgress;

// The pair code of the azimuth codes at the start and at the end (0..71,
// 72 none; either one none makes both none): d = a - z (mod 73), then
// d * 73 + z - 2664; -2592 when missing.
std::int32_t AzimuthPairCode(std::uint32_t start, std::uint32_t end);

struct SFieldDescriptor {
    BYTE kind = 0;
    std::u16string name;
    std::uint32_t code = 0;
    BYTE dataType = 0;
    bool hasPoint = false;
    double point[3] = {0, 0, 0};
    bool hasScale = false;
    double scale = 0;
    bool hasModulus = false;
    std::uint32_t modulus = 0;

    // The wire form above onto a bit stream; CIMExceptionEx -16 for a name
    // of more than 254 UTF-8 bytes, the not-supported exception for one
    // that does not convert.
    void Write(CBitStream& stream) const;
};

// The descriptors the options enable, in file order; `point` is the
// weights work file's three header values.
std::vector<SFieldDescriptor> EdgeAttributeFields(const SLevelOptions& options, const double point[3]);

class CEdgeAttributeWriter {
public:
    // Throws the cancel signal unchanged; any other failure reports code 4,
    // then passes another signal on or raises CIMExceptionEx -16 naming the
    // file and the cause. A missing turn participation file, or a weights
    // file of no records, is such a failure.
    void Write(const std::u16string& weightsPath, const std::u16string& attributePath,
               const std::u16string& turnParticipationPath, CBuildProgress* progress, const SLevelOptions& options);
};

}  // namespace netbuild
