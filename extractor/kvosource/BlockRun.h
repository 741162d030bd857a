// The block extraction run of an open Kvo source table into a new table.
//
// The source blocks whose stored extent meets the boundary's extent are
// taken in order: copied as stored field by field (BLOCKS), or first tested
// against the boundary and, when it cuts them, decoded and re-coded with
// the features the clip mode keeps (CLIPBLOCKS, RecodeBlock). Shape fields
// that no task names are left out. With an output spatial reference other
// than the boundary's, the shape fields are decoded, projected and coded
// again on the grid of the project boundary. After a run that wrote
// features and was not cancelled, the attribute indexes that the source's
// descriptor (.idi) lists are rebuilt on the output.
#pragma once

#include <vector>

#include "engine/table/TableDriver.h"
#include "extractor/dda/DDAObject.h"

namespace QO {

// tasks: one per shape field taken, the first the run's task; positions:
// their SHAPEFIELD positions (distinct, ascending) in the source's list of
// shape fields. table: the open source. Returns the features written.
// Throws the message exception {12200, source path} when the source has
// fewer shape fields than the positions name, the integer 12201 when the
// output cannot be created, and the failures of the codings and the writer.
int RunKvoBlockExtraction(const std::vector<dda::IDDAExtractionTask*>& tasks, const std::vector<int>& positions,
                          kvodb_utils::CTableDriver* table, dda::IDDATrackCancel* cancel);

// The index rebuild after a Kvo extraction: when the descriptor beside the
// source (its path with the extension ".idi") can be read, posts message
// 10206 and rebuilds every index it lists on the output table, reporting
// through a status bridge over cancel. Returns the indexes entered.
int RebuildSourceIndexes(const WCHAR* sourcePath, const WCHAR* outputPath, dda::IDDATrackCancel* cancel);

}  // namespace QO
