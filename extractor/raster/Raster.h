// The raster side of the DDA interfaces: rasters of the source map, the
// writer of mobile raster layer files and the raster extraction task.
#pragma once

#include <cstdint>

#include "extractor/dda/DDAObject.h"

struct CDoubleBox8;

namespace dda {

// A raster of the source map (counted; see DDARaster for the host side).
class IDDARaster : public virtual IDDAObject {
public:
    virtual std::int32_t GetWidth() = 0;   // pixels; 0 when unknown
    virtual std::int32_t GetHeight() = 0;  // pixels; 0 when unknown
    // The raster encoded as a JPEG image (the format argument is not looked
    // at), valid until the next GetImage or the raster's end; null with
    // byteCount 0 when the encoder gives nothing.
    virtual const BYTE* GetImage(int format, std::int32_t* byteCount) = 0;
    // Kind 2 and xmin, xmax, ymin, ymax of the raster.
    virtual void GetExtent(CDoubleBox8* extent) = 0;
    // A new raster (one reference) of the part inside the extent; this one
    // is unchanged.
    virtual IDDARaster* Clip(const CDoubleBox8* extent) = 0;
    // Resamples this raster to the pixel size; the extent stays.
    virtual void SetSize(std::int32_t width, std::int32_t height) = 0;
};

// Writer of a mobile raster layer file (see MobileRasterFile.h).
class IDDARasterWriter : public virtual IDDAObject {
public:
    virtual void Open(const WCHAR* path) = 0;
    virtual void WriteTile(IDDARaster* tile, std::uint8_t childMask) = 0;
    virtual void Close() = 0;
};

class IDDARasterExtractionTask : public IDDATask {
public:
    virtual IDDARaster* GetRaster() = 0;       // with a reference
    virtual CDoubleBox8* GetExtent() = 0;      // the task's own record
    virtual const WCHAR* GetOutputPath() = 0;  // the output file
};

}  // namespace dda
