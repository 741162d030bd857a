// Array codecs of the lookup index's bit stream, and the {text, record id}
// record of the builder's external sort with its byte-stream codec.
//
// Integer array: VU(k) count (k = 7, or 14 for the record-id blocks), then a
// kind-1 packed column of the elements (an all-zero parameter record:
// differences from the previous value). Text array: VU(7) count, then one
// byte block of the UTF-16 text block: every text followed by a line feed,
// then one 0 unit.
//
// CKeyRecord in a byte stream (settled: S3, see design/geocoding.md): 4
// bytes record id (unsigned), 4 bytes n, then n UTF-16 code units, all
// little-endian.
//
// Failures: a column that refuses its values CNotSupportedException; a
// damaged array (a count beyond the bits left) the archive exception, cause
// 5; a record cut short by the end of its stream CFileException, cause 14
// (end of file), without allocating more than the bytes that were there.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/geocode/streams/ByteStreams.h"
#include "engine/network/model/BitStream.h"

namespace geocode {

class CIntArrayCodecI {
public:
    virtual ~CIntArrayCodecI() = default;
    virtual void Code(std::vector<std::int32_t>& array, CBitStream& stream) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CStringArrayCodecI {
public:
    virtual ~CStringArrayCodecI() = default;
    virtual void Code(std::vector<CWideString>& array, CBitStream& stream) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CIntArrayWriter final : public CIntArrayCodecI {
public:
    explicit CIntArrayWriter(std::uint32_t countBits) : m_countBits(countBits) {}
    void Code(std::vector<std::int32_t>& array, CBitStream& stream) override;
    // What Code writes for the count values at values.
    static void Write(const std::int32_t* values, std::size_t count, std::uint32_t countBits, CBitStream& stream);
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::uint32_t m_countBits;
    CMyUnkMember<CIntArrayWriter> m_member{this, FALSE};
};

class CIntArrayReader final : public CIntArrayCodecI {
public:
    explicit CIntArrayReader(std::uint32_t countBits) : m_countBits(countBits) {}
    void Code(std::vector<std::int32_t>& array, CBitStream& stream) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::uint32_t m_countBits;
    CMyUnkMember<CIntArrayReader> m_member{this, FALSE};
};

class CStringArrayWriter final : public CStringArrayCodecI {
public:
    void Code(std::vector<CWideString>& array, CBitStream& stream) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CStringArrayWriter> m_member{this, FALSE};
};

// The UTF-16 text block of a text array.
std::vector<char16_t> MakeTextBlock(const std::vector<CWideString>& array);

CMyUnkPtr<CIntArrayCodecI> CreateIntArrayWriter();    // count in groups of 7
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayWriter14();  // count in groups of 14
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayReader();
CMyUnkPtr<CIntArrayCodecI> CreateIntArrayReader14();
CMyUnkPtr<CStringArrayCodecI> CreateStringArrayWriter();

// The unit of the builder's external sort.
struct CKeyRecord {
    CWideString text;
    std::uint32_t value = 0;  // the record id
};

class CTextValueCodec {
public:
    virtual ~CTextValueCodec() = default;
    virtual void Write(const CKeyRecord& record, const CMyUnkPtr<CByteStreamI>& stream);
    virtual void Read(CKeyRecord& record, const CMyUnkPtr<CByteStreamI>& stream);
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTextValueCodec> m_member{this, FALSE};
};

// Reads a 4-byte unit count and the units into text.
void ReadCountedText(CWideString& text, CByteStreamI& stream);

CMyUnkPtr<CTextValueCodec> CreateTextValueCodec();

}  // namespace geocode
