// The check-in of a checked-out layer: the edits of its handheld shapefile
// written back into the source feature class by change code (1 added,
// 2 attributes changed, 3 geometry changed, rows gone deleted) inside one
// edit operation.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/host/edit/interfaces.h"

namespace handheld {

inline constexpr std::int32_t kChangeAdded = 1;
inline constexpr std::int32_t kChangeAttributes = 2;
inline constexpr std::int32_t kChangeGeometry = 3;

struct CheckinOptions {
    // Buckets of the id table; 0 sizes it from the shapefile's row count.
    std::size_t buckets = 0;
};

// Checks in the check-out whose log entry has the output name `outputName`
// (that object or one of the same identity) from the log `log`
// (IVzTransLogEntries). editor: the host's editor, whose session holds the
// source's workspace.
//
// *editable starts 1 and becomes 0 when the source cannot be edited;
// *changed starts 0 and is 1 when the source holds written, added or
// deleted features at the end. *outOutputName gets the entry's output name
// on success.
//
// Results: S_OK at the end (with or without changes); E_POINTER for a
// missing pointer; E_FAIL when the entry is not found, the source cannot be
// opened or edited, the shapefile cannot be opened (error info names it),
// or no edit operation is open and the editor cannot open one on the
// source's workspace (nothing is written outside an operation); the failure
// of reading the shapefile or the source; the failure of writing a feature
// (error info names the shapefile and the feature's id).
//
// When this call opened the edit operation it stops it with the text
// "Fennic Check in: <shapefile name>", or aborts it on any failure (the
// source is then as before and *changed 0). An operation the caller opened
// is left to the caller: on a failure the caller abandons it. The log
// entry is never removed here.
HRESULT CheckinEdits(IHostEditor* editor, IUnknown* outputName, IUnknown* log, IUnknown** outOutputName,
                     std::uint8_t* editable, std::uint8_t* changed, const CheckinOptions& options = {});

}  // namespace handheld
