// The static valencies of a level's edges. The valency of an edge end is
// the number of movements free of cost that the compressed topology offers
// a vehicle arriving on the edge at that end: the edges at that junction
// open away from it, except the arriving edge itself (turning back costs
// the U-turn weight) and the turns the junction's turn pairs forbid. The
// counts go into bytes 52-53 (arriving at the first end) and 54-55
// (arriving at the second end) of each weights work file record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netbuild {

class CBuildProgress;

// Two counts per edge, by directed edge number (2 x edge + 1 arrives at the
// first end, 2 x edge at the second); 0 for an element the topology does
// not hold. Reading failures pass on as the topology file's exceptions;
// an edge beyond `edges` or a count of 65535 or more raises CIMExceptionEx
// -16 naming the file.
std::vector<std::uint16_t> CountStaticValencies(const std::u16string& compressedTopologyPath, std::uint32_t edges);

// Counts over the compressed topology, then rewrites every record of the
// weights work file; progress at every 1024th record and 100 at the end.
// False after a class-library exception (nothing is written when the
// counting fails); the cancel signal passes on.
bool ComputeStaticValencies(const std::u16string& compressedTopologyPath, const std::u16string& weightsPath,
                            CBuildProgress* progress);

}  // namespace netbuild
