/*
 * Provides the codec objects' shared helpers: identifier comparison, size rounding, a growing
 * memory stream, and the step that turns an object's bits into whole bytes for a stream.
 */
#include "engine/codecs/object/CodecObject.h"

#include <algorithm>
#include <cstring>

namespace kvcodec {

bool SameCodecId(const GUID& a, const GUID& b) noexcept { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool CMemoryOutputStream::Seek(std::uint64_t offset) {
    m_pos = offset;
    return true;
}

bool CMemoryOutputStream::Write(const BYTE* data, std::size_t count, std::size_t* written) {
    const std::size_t at = static_cast<std::size_t>(m_pos);
    // Seek may go past the end; the gap is zero-filled here: 4 bytes, Seek(10) and 2 more give 12.
    if (m_bytes.size() < at + count) m_bytes.resize(at + count, 0);
    if (count) std::memcpy(m_bytes.data() + at, data, count);
    m_pos += count;
    if (written) *written = count;
    return true;
}

std::int64_t CCodecObject::GetByteSize() {
    const std::int64_t bits = GetBitSize();
    if (bits <= 0) return bits;
    // Rounds up: 17 bits give 2 + 1 = 3 bytes.
    return bits / 8 + (bits % 8 ? 1 : 0);
}

std::uint64_t WriteObjectBytes(CCodecObject& obj, COutputStream& out) {
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    obj.WriteBits(w);
    w.AlignToByte();
    std::size_t written = 0;
    if (!out.Write(bytes.data(), bytes.size(), &written) || written != bytes.size())
        WKVO::ThrowKvo(u"write failed");
    return bytes.size();
}

}  // namespace kvcodec
