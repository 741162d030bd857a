// The compressed topology file (".tpc") made from a level's block file
// (".tpb"): the block file's header with its last word set to where the
// first block now starts (36 + 4 B), a table of B + 1 byte offsets (the
// last one just past the last block), then each block as packed columns:
//
//   three words: the offsets of groups A, B and C
//   h0 .. h4 as V5 numbers (B, first junction, D, n, T of the block)
//   A: the junction offsets (run-length integer column)
//   B: per edge record its lower junction, higher minus lower and edge
//      number (three integer columns) and its edge code (run-length
//      dictionary column of bytes), read side by side, each record
//      followed by one raw bit: the edge's direction bit
//   C: the turn records' two edges in turn (one integer column), only
//      when T > 0
//
// Each group starts at a word boundary. The file is written under a
// temporary name beside the target and given its name when whole
// (CLevelFileOutput); offsets that would pass 4 GiB are refused.
#pragma once

#include <string>

#include "engine/network/build/steps/BuildStep.h"

namespace netbuild {

// The weights work file beside a block file: its extension "wts".
std::u16string WeightsPathOfBlockFile(const std::u16string& blockPath);

// False, with code 3 in the log and no output, when the block file cannot
// be read or the output cannot be written. A cancel removes the partial
// output and passes on.
bool CompressTopology(const std::u16string& blockPath, const std::u16string& compressedPath,
                      CBuildProgress* progress);

}  // namespace netbuild
