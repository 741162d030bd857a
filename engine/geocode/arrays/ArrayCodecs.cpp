/*
 * Codes integer and text arrays to and from a bit stream, and {text, value} records to and from a
 * byte stream. The array codecs put a variable-length count first, then a packed column for
 * integers or one compressed-or-raw byte block for texts. The record codec is separate and uses
 * fixed little-endian fields, with ReadCountedText doing the text part of its reading. The readers
 * check counts against the data present, since a count is read before what it describes.
 */
#include "engine/geocode/arrays/ArrayCodecs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/core/io/Coding.h"
#include "engine/geocode/blocks/ByteBlocks.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

namespace geocode {
namespace {

// Counts up to the first 0 unit, so a text is coded only as far as that.
std::size_t Units(const CWideString& s) { return std::char_traits<char16_t>::length(s.GetString()); }

// A short read counts as the end of the stream, so callers never go on with a half-filled buffer.
void ReadExactly(CByteStreamI& stream, void* out, std::uint32_t n) {
    if (stream.Read(out, n) != n) AfxThrowFileException(CFileException::endOfFile, -1, nullptr);
}

}  // namespace

// The group width countBits is not stored, so the reader has to be created with the same one: 7
// with 7, 14 with 14.
void CIntArrayWriter::Write(const std::int32_t* values, std::size_t count, std::uint32_t countBits,
                            CBitStream& stream) {
    CVarUIntCoder(countBits).Write(static_cast<std::uint32_t>(count), stream);
    packed::WriteIntColumn(values, count, stream);
}

void CIntArrayWriter::Code(std::vector<std::int32_t>& array, CBitStream& stream) {
    Write(array.data(), array.size(), m_countBits, stream);
}

void CIntArrayReader::Code(std::vector<std::int32_t>& array, CBitStream& stream) {
    const std::uint64_t count = CVarUIntCoder(m_countBits).Read(stream);
    // A run of equal values may cost no bits at all; beyond that a value
    // costs at least one bit.
    const std::uint64_t left = stream.GetBitsLeft();
    // With 100 bits left a count up to 65636 passes. UINT64_MAX means the length is not known, and
    // then only the 32-bit limit applies.
    if (count > 0xFFFFFFFFu || (left != UINT64_MAX && count > left + 65536)) AfxThrowArchiveException(5);
    std::vector<std::uint32_t> values(static_cast<std::size_t>(count));
    netcoders::CDeltaFieldCoder coder;
    coder.SetStream(&stream);
    coder.Begin();
    // An empty array still goes through Begin and End, as the writer calls WriteIntColumn for a
    // count of 0 too.
    if (count) coder.ReadUInt32s(values.data(), values.size());
    coder.End();
    // The coder yields unsigned values; the conversion restores negative ones, 0xFFFFFFFF becoming
    // -1.
    array.assign(values.begin(), values.end());
}

std::vector<char16_t> MakeTextBlock(const std::vector<CWideString>& array) {
    // One unit for the final 0, then each text and its line feed: "ab" and "" give 1 + 3 + 1 = 5
    // units.
    std::size_t units = 1;
    for (const CWideString& s : array) units += Units(s) + 1;
    std::vector<char16_t> block;
    block.reserve(units);
    for (const CWideString& s : array) {
        const char16_t* p = s.GetString();
        block.insert(block.end(), p, p + Units(s));
        block.push_back(u'\n');
    }
    block.push_back(0);
    return block;
}

void CStringArrayWriter::Code(std::vector<CWideString>& array, CBitStream& stream) {
    const std::vector<char16_t> block = MakeTextBlock(array);
    CVarUIntCoder(7).Write(static_cast<std::uint32_t>(array.size()), stream);
    CLzBlockCompressor compressor;
    // The block length is in bytes, two per unit. An empty array still writes a block, the 2 bytes
    // of the final 0.
    WriteByteBlock(reinterpret_cast<const BYTE*>(block.data()), static_cast<std::uint32_t>(2 * block.size()),
                   compressor, stream);
}

CMyUnkPtr<CIntArrayCodecI> CreateIntArrayWriter() { return CMyUnkPtr<CIntArrayCodecI>(new CIntArrayWriter(7)); }
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayWriter14() { return CMyUnkPtr<CIntArrayCodecI>(new CIntArrayWriter(14)); }
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayReader() { return CMyUnkPtr<CIntArrayCodecI>(new CIntArrayReader(7)); }
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayReader14() { return CMyUnkPtr<CIntArrayCodecI>(new CIntArrayReader(14)); }
CMyUnkPtr<CStringArrayCodecI> CreateStringArrayWriter() {
    return CMyUnkPtr<CStringArrayCodecI>(new CStringArrayWriter());
}

// ---- records

void CTextValueCodec::Write(const CKeyRecord& record, const CMyUnkPtr<CByteStreamI>& stream) {
    const std::uint32_t n = static_cast<std::uint32_t>(Units(record.text));
    BYTE head[8];
    decore::StoreUInt32(head, record.value);
    decore::StoreUInt32(head + 4, n);
    stream->Write(head, 4);
    stream->Write(head + 4, 4);
    if (n == 0) return;
    std::vector<BYTE> units(2 * std::size_t(n));
    const char16_t* p = record.text.GetString();
    // Stored unit by unit, so the bytes are little-endian whatever the machine's own order.
    for (std::uint32_t i = 0; i < n; ++i) decore::StoreUInt16(units.data() + 2 * i, p[i]);
    stream->Write(units.data(), static_cast<std::uint32_t>(units.size()));
}

void CTextValueCodec::Read(CKeyRecord& record, const CMyUnkPtr<CByteStreamI>& stream) {
    BYTE head[4];
    ReadExactly(*stream, head, 4);
    record.value = decore::LoadUInt32(head);
    ReadCountedText(record.text, *stream);
}

void ReadCountedText(CWideString& text, CByteStreamI& stream) {
    BYTE head[4];
    ReadExactly(stream, head, 4);
    const std::uint32_t n = decore::LoadUInt32(head);
    // Emptied before any units are read, so a record cut short leaves no old text behind.
    text.Empty();
    if (n == 0) return;
    // A short text straight from a buffer on the stack.
    constexpr std::uint32_t kShort = 256;
    if (n <= kShort) {
        BYTE bytes[2 * kShort];
        // The bytes are read before the string's buffer is taken, so a failing read does not leave
        // that buffer open.
        ReadExactly(stream, bytes, 2 * n);
        WCHAR* buffer = text.GetBuffer(static_cast<int>(n));
        for (std::uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<WCHAR>(decore::LoadUInt16(bytes + 2 * i));
        text.ReleaseBuffer(static_cast<int>(n));
        return;
    }
    // In chunks, so that a damaged count allocates no more than the bytes
    // that are there.
    std::u16string units;
    std::vector<BYTE> chunk;
    for (std::uint32_t done = 0; done < n;) {
        // A count of 70000 is read in steps of 32768, 32768 and 4464 units. The step limit also
        // keeps 2 * step far from overflowing.
        const std::uint32_t step = std::min<std::uint32_t>(n - done, 32768);
        chunk.resize(2 * std::size_t(step));
        ReadExactly(stream, chunk.data(), 2 * step);
        for (std::uint32_t i = 0; i < step; ++i) units.push_back(static_cast<char16_t>(decore::LoadUInt16(chunk.data() + 2 * i)));
        done += step;
    }
    // The string gets its full size only now that all n units have arrived.
    WCHAR* buffer = text.GetBuffer(static_cast<int>(n));
    std::memcpy(buffer, units.data(), 2 * std::size_t(n));
    text.ReleaseBuffer(static_cast<int>(n));
}

CMyUnkPtr<CTextValueCodec> CreateTextValueCodec() { return CMyUnkPtr<CTextValueCodec>(new CTextValueCodec()); }

}  // namespace geocode
