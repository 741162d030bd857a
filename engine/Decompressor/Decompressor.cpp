/*
 * Runs the decoder of one compression kind over one coded column at a time. SetSource copies the
 * column, attaches the bit reader to the copy and lets the decoder read the header; Decode goes on
 * from that reader position, checks where the rows ended and runs the post-step. Both phases share
 * the reader, the output block and the per-column flags, so each Decode needs a SetSource that
 * succeeded just before it.
 */
#include "engine/Decompressor/Decompressor.h"

#include <cstring>
#include <exception>
#include <new>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Decompressor\\Decompressor";
}  // namespace

std::unique_ptr<CColumnDecoder> CreateColumnDecoder(CdfKind kind, bool wide) {
    const CompressionKindInfo& row = CompressionKindOf(kind);
    return row.decoder ? row.decoder(kind, wide) : nullptr;
}

bool CDecompressor::Init(const GUID* kind, bool newFormat) {
    m_v9 = newFormat;
    m_ready = false;
    m_decoder.reset();
    if (!kind) return false;
    const CompressionKindInfo* info = FindCompressionKind(*kind);
    if (!info) return false;
    m_kind = info->kind;
    m_wide = info->wide;
    // A kind may be in the table without a factory; the null decoder then makes Init return false,
    // and SetSource raises an error.
    m_decoder = info->decoder ? info->decoder(info->kind, info->wide) : nullptr;
    return m_decoder != nullptr;
}

std::int32_t CDecompressor::Rows(std::uint32_t bytesPerRow) const {
    const std::int32_t rows = m_out->rowCount;
    // A width of 0 counts as 1, so the row count stays bounded even for a caller that needs no
    // bytes. At 16 bytes per row the limit is 2^30 / 16 = 67108864 rows.
    if (rows < 0 || std::uint64_t(rows) * (bytesPerRow ? bytesPerRow : 1) > kMaxBlockOutputBytes)
        decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "bad row count");
    return rows;
}

BYTE* CDecompressor::PrepareValues(std::int32_t kind, std::int32_t stride, std::int32_t rows,
                                   std::uint32_t nullBytesPerRow) {
    // The null bytes of all rows follow the values: 1000 rows with stride 4 and one null byte each
    // take 5000 bytes, with the null bytes at 4000 to 4999.
    const std::uint64_t valueBytes = std::uint64_t(rows) * static_cast<std::uint32_t>(stride);
    const std::uint64_t total = valueBytes + std::uint64_t(rows) * nullBytesPerRow;
    if (total > kMaxBlockOutputBytes) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "bad row count");
    m_out->valueKind = kind;
    m_out->stride = stride;
    m_out->flags = 0;
    m_out->values.Resize(static_cast<std::uint32_t>(total));
    if (total == 0) return nullptr;
    BYTE* p = m_out->values.GetWritableData();
    m_out->values.EndWrite();
    if (nullBytesPerRow) std::memset(p + valueBytes, 0, static_cast<std::size_t>(total - valueBytes));
    return p;
}

void CDecompressor::SetSource(const BYTE* data, int size, CDecodedBlock* out) {
    // Cleared first, so that a fault during set-up leaves Decode refusing to run.
    m_ready = false;
    try {
        if (!m_decoder) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "decompressor is not initialised");
        if (!out || size < 0 || (size > 0 && !data))
            decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "bad source buffer");
        m_out = out;
        m_size = static_cast<std::uint32_t>(size);
        // Both flags belong to a single column and must be reset before Setup, which may set
        // m_nothing.
        m_marked = false;
        m_nothing = false;
        // A private copy with zero padding: the reader may look 64 bits ahead
        // anywhere inside the limit without touching the caller's memory.
        const std::size_t words = (std::size_t(m_size) + 3) / 4 * 4 / 8 + CBitReader::kPadding / 8 + 1;
        // The last extra word makes up for the division rounding down: 9 bytes round up to 12,
        // which is one whole word, and the extra word holds the rest.
        m_copy.resize(words);
        auto* copy = reinterpret_cast<BYTE*>(m_copy.data());
        if (m_size) std::memcpy(copy, data, m_size);
        // The vector is reused, so its tail can still hold bytes of a longer earlier column.
        std::memset(copy + m_size, 0, words * 8 - m_size);
        m_reader.Attach(reinterpret_cast<const std::uint8_t*>(m_copy.data()), m_size, false);
        if (m_v9) {
            if (m_size < 4) CBitReader::Fail(__LINE__);
            m_reader.SkipBytes(4);
        }
        m_decoder->Setup(*this);
        if (m_v9) m_reader.AlignByte();
        m_setupEnd = m_reader.Position();
        m_ready = true;
    } catch (const decore::Exception&) {
        throw;
    } catch (const char* text) {
        decore::ThrowTextException(text, decore::SourcePosition(kFile, __LINE__));
    } catch (...) {
        // Other exceptions, such as std::bad_alloc from resizing the copy, end up here.
        decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "decompressor: unknown error");
    }
}

int CDecompressor::Decode() {
    try {
        if (!m_ready) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "decompressor has no source");
        // One source serves one Decode; a second call, even after a fault, raises "decompressor
        // has no source".
        m_ready = false;
        int result = 0;
        // When Setup has already completed the output, the result is 0 and both the end check and
        // the post-step are skipped.
        if (!m_nothing) {
            if (m_decoder->LenientEnd()) m_reader.SetLenient(true);
            m_decoder->Decode(*this);
            const std::uint64_t pos = m_reader.Position();
            const std::uint64_t used = pos / 8;
            const unsigned rem = static_cast<unsigned>(pos % 8);
            const bool lenient = m_decoder->LenientEnd();
            // For 10 bytes, position 77 gives used 9 and rem 5, so the result is 10. Position 80
            // also passes, 81 passes only for a lenient decoder, and 88 fails the next test.
            if (used == m_size && rem != 0 && !(lenient && rem == 1))
                decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "corrupted compr buffer (bitPos)");
            if (used > m_size) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "corrupted compr buffer (atomPos)");
            result = static_cast<int>(used) + (rem ? 1 : 0);
            m_decoder->PostStep(*this);
        }
        // Set last, because PrepareValues clears the flags during decoding.
        if (m_v9) m_out->flags |= kBlockV9;
        return result;
    } catch (const decore::Exception&) {
        throw;
    } catch (const char* text) {
        decore::ThrowTextException(text, decore::SourcePosition(kFile, __LINE__));
    } catch (...) {
        decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "decompressor: unknown error");
    }
}

int CDecompressor::SetSourceAndDecode(const BYTE* data, int size, CDecodedBlock* out) {
    SetSource(data, size, out);
    return Decode();
}

int CDecompressor::SetSourceAndDecodeMarked(const BYTE* data, int size, CDecodedBlock* out) {
    SetSource(data, size, out);
    // SetSource clears the mark, so it is set afterwards; the decoder's Setup therefore still sees
    // it as false.
    m_marked = true;
    return Decode();
}

CDecompressor* CreateDecompressor(const GUID* kind, bool newFormat) {
    auto* d = new (std::nothrow) CDecompressor();
    if (!d) return nullptr;
    if (!d->Init(kind, newFormat)) {
        d->Release();
        return nullptr;
    }
    return d;
}

}  // namespace kvodb_utils
