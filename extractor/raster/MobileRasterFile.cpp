/*
 * Writes tile records in order and, after the last, the index that locates them. Open leaves room
 * for the first word, WriteTile appends a record and notes its offset and mask in m_index, and
 * WriteIndex, called from Close, appends the index and goes back to fill in that word. Masks can
 * therefore change until then without touching the disk. The state flags refuse calls out of this
 * order.
 */
#include "extractor/raster/MobileRasterFile.h"

#include <unistd.h>

#include "engine/core/io/Coding.h"
#include "platform/win32/paths.h"

namespace dda {

DDAMobileRasterLayerWriterFile::~DDAMobileRasterLayerWriterFile() {
    if (!m_open) return;
    try {
        Close();
    } catch (...) {
        // Close clears m_stream before it throws over a failed fclose, so the stream may already
        // be gone here.
        if (m_stream) std::fclose(m_stream);
        m_stream = nullptr;
        ::unlink(win32::HostPath(m_path).c_str());
        m_open = false;
    }
}

void DDAMobileRasterLayerWriterFile::Put(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, m_stream) != size) throw u"Can't write to file";
    m_position += size;
}

void DDAMobileRasterLayerWriterFile::Open(const WCHAR* path) {
    if (m_open) throw u"File already opened";
    m_path = path ? path : u"";
    m_stream = std::fopen(win32::HostPath(m_path).c_str(), "wb");
    if (!m_stream) throw u"Can't create file";
    m_open = true;
    m_tilesClosed = false;
    m_indexWritten = false;
    m_index.clear();
    m_position = 0;
    if (std::fseek(m_stream, 4, SEEK_SET) != 0) throw u"Can't write to file";
    m_position = 4;
}

void DDAMobileRasterLayerWriterFile::WriteTile(IDDARaster* tile, std::uint8_t childMask) {
    if (!m_open) throw u"File not opened";
    if (m_tilesClosed) throw u"Tile section already written";
    std::int32_t length = 0;
    const BYTE* image = tile ? tile->GetImage(0, &length) : nullptr;
    // A tile without an image still gets a record of length 0, so tile numbers stay in step with
    // the caller's count.
    if (!image || length < 0) length = 0;
    // The record, the lead entry and one entry per tile so far and this one.
    const std::uint64_t end = m_position + 4 + static_cast<std::uint64_t>(length) + 5 + 5 * (m_index.size() + 1);
    if (end > m_limit) throw u"File too large";
    m_index.push_back({static_cast<std::uint32_t>(m_position), childMask});
    BYTE word[4];
    decore::StoreUInt32(word, static_cast<std::uint32_t>(length));
    Put(word, 4);
    Put(image, static_cast<size_t>(length));
}

void DDAMobileRasterLayerWriterFile::SetChildMask(size_t tile, std::uint8_t childMask) {
    if (!m_open) throw u"File not opened";
    if (m_indexWritten) throw u"Index section already written";
    if (tile < m_index.size()) m_index[tile].mask = childMask;
}

void DDAMobileRasterLayerWriterFile::WriteIndex() {
    if (!m_open) throw u"File not opened";
    if (m_indexWritten) throw u"Index section already written";
    m_tilesClosed = true;
    const std::uint32_t indexOffset = static_cast<std::uint32_t>(m_position);
    std::vector<BYTE> index(5 + 5 * m_index.size(), 0);
    for (size_t i = 0; i < m_index.size(); ++i) {
        decore::StoreUInt32(&index[5 + 5 * i], m_index[i].offset);
        index[9 + 5 * i] = m_index[i].mask;
    }
    Put(index.data(), index.size());
    BYTE word[4];
    decore::StoreUInt32(word, indexOffset);
    // The first word goes in last and bypasses Put, since it does not append. The flush brings out
    // buffered write errors before the index counts as written.
    if (std::fseek(m_stream, 0, SEEK_SET) != 0 || std::fwrite(word, 1, 4, m_stream) != 4 ||
        std::fflush(m_stream) != 0)
        throw u"Can't write to file";
    m_indexWritten = true;
}

void DDAMobileRasterLayerWriterFile::Close() {
    if (!m_indexWritten) WriteIndex();
    if (!m_open) return;
    const bool complete = m_tilesClosed && m_indexWritten;
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    m_open = false;
    if (!complete || !closed) {
        ::unlink(win32::HostPath(m_path).c_str());
        if (!closed) throw u"Can't write to file";
    }
}

}  // namespace dda
