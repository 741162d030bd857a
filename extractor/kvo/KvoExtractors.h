// The Kvo extractors: the full extraction (features through the task's
// cursor into a new table in spatial block order) and the block
// extractions, which fall back to the full one for sources that are no
// Kvo tables.
#pragma once

#include <cstdint>
#include <string>

#include "extractor/dda/DDAObject.h"
#include "extractor/kvo/SpatialBlockGrid.h"

struct CDoubleBox8;

namespace dda {

// The output grid of a full extraction: the extent grown by 1 % a side,
// its origin and the scale that maps the larger side onto 0xF0000000.
struct ExtractionGrid {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double scale = 1.0;
    // Grid value of a coordinate, worked in 64 bits and held to 0 ..
    // kGridMax: a coordinate outside the grid never wraps.
    std::uint32_t X(double x) const;
    std::uint32_t Y(double y) const;
    IntBox Box() const;
    // The grid box of a shape extent; {0, 0, 0, 0} for an empty one.
    IntBox BoxOf(const CDoubleBox8& extent) const;
    CDoubleBox8 Extent() const;
};
ExtractionGrid MakeExtractionGrid(const CDoubleBox8& extent);

// The extent of the task's clip geometry in the spatial reference the
// features arrive in (OUTPRJSTRING, else the source's).
CDoubleBox8 OutputClipExtent(IDDAExtractionTask* task);

IDDAExtractor* CreateKvoFullExtractor();
IDDAExtractor* CreateKvoBlockExtractor();
IDDAExtractor* CreateKvoBlockClipExtractor();

// Installs the three creators in the extractor table.
void RegisterKvoExtractors();

// Messages of the Kvo extraction.
enum KvoMessageId : int {
    kMsgAnalyzing = 10200,
    kMsgFeaturesProcessed = 10203,
    kMsgBuildingIndex = 10206,
    kMsgInvalidSourceKvo = 12200,
};

}  // namespace dda
