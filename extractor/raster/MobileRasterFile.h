// The mobile raster layer file (".bin"): the tiles of a raster pyramid,
// parent first, and an index of where each begins and which children follow.
//
// All integers little-endian, no header beyond the first word, no padding:
//
//   offset            size  field
//   0                 4     index offset I (from the start of the file)
//   4                 ...   tile records, in write order:
//                             4  image byte count L
//                             L  the tile's JPEG image
//   I                 5     lead entry: five zero bytes
//   I + 5 + 5n        4     tile n: offset of its record
//   I + 9 + 5n        1     tile n: child mask (bit 0 top-left, 1 top-right,
//                           2 bottom-left, 3 bottom-right; 4..7 zero)
//
// The file ends with the last entry: it holds (size - I - 5) / 5 tiles. A
// file without tiles is 9 bytes. Every offset and the file size stay below
// 4 GiB: a tile that would carry the file (its index counted) past that is
// refused before anything of it is written.
//
// Failures are thrown as WCHAR texts: "File already opened", "Can't create
// file", "File not opened", "Tile section already written", "Index section
// already written", "Can't write to file", "File too large".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "extractor/raster/Raster.h"

namespace dda {

class DDAMobileRasterLayerWriterFile : public IDDARasterWriter {
public:
    static constexpr std::uint64_t kFormatLimit = 0xFFFFFFFFull;

    DDAMobileRasterLayerWriterFile() = default;
    // Completes an open file; never throws. A file whose index cannot be
    // written is removed (callers that need to know call Close first).
    ~DDAMobileRasterLayerWriterFile() override;

    // Replaces an existing file; the index offset is written at the end.
    void Open(const WCHAR* path) override;
    // Appends the tile's image and its index entry.
    void WriteTile(IDDARaster* tile, std::uint8_t childMask) override;
    // Writes the index when it is not written yet and closes the file; a
    // file left without its index is removed. Does nothing once closed.
    void Close() override;

    // Changes the child mask of tile n (counted from 0 in write order) while
    // the index is not written: the children that were announced but never
    // came (a cancelled walk, an empty cut) leave the mask.
    void SetChildMask(size_t tile, std::uint8_t childMask);

    // Tests: the largest file size the writer accepts.
    void SetSizeLimit(std::uint64_t limit) { m_limit = limit; }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint8_t mask;
    };
    void WriteIndex();
    void Put(const void* data, size_t size);

    std::u16string m_path;
    std::FILE* m_stream = nullptr;
    bool m_tilesClosed = false;
    bool m_open = false;
    bool m_indexWritten = false;
    std::vector<Entry> m_index;
    std::uint64_t m_position = 0;
    std::uint64_t m_limit = kFormatLimit;
};

}  // namespace dda
