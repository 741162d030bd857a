// The signposts step: reads the signpost attribute table and path index
// named by the "Signposts" build parameters, matches the paths to street
// records and lifts them onto the upper levels, then writes the path table,
// the "SignpostFlag" field of each level's edge attribute file and the
// feature table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/signposts/SignpostPaths.h"

namespace netbuild {

class CBuildProgress;

// The files of the levels, level 1 first (N levels).
struct SSignpostLevelFiles {
    std::u16string topology;                     // level-1 topology work file
    std::vector<std::u16string> weights;         // weights work file of each level
    std::vector<std::u16string> interLevelMaps;  // each level below the top (N - 1)
    std::vector<std::u16string> tables;          // the streets table, then the level tables
    std::vector<std::u16string> edgeAttributes;  // edge attribute file of each level
};

// The levels as the path matching walks them: the street edges' junctions
// and each edge's stretch on the level above. Raises when a file cannot be
// opened.
std::unique_ptr<ISignpostLevels> OpenSignpostLevels(const SSignpostLevelFiles& files);

// True when the step ran to its end; *built is 1 when signposts were
// written or there was nothing to do, 0 when every signpost was dropped.
// A failure reports message 239 and gives false; the cancel signal that a
// progress update raises (the integer 119) is passed on. The outputs are
// written at the end, each under a temporary name renamed on success.
bool BuildSignposts(const SSignpostLevelFiles& files, int* built, CBuildProgress* progress = nullptr);

// The feature table path and the path table path (the letter "q" after
// the file name) for the "Output" value, beside the streets table; false
// when the value is empty.
bool SignpostOutputPaths(const std::u16string& streetsTable, const std::u16string& output, std::u16string* features,
                         std::u16string* paths);

}  // namespace netbuild
