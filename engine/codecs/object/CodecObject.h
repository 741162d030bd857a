// The codec object family: sections, column coders, logical descriptors and
// text-key encoders share this base. Each object is built for one version
// word (low byte minor, second byte major) and names itself by a 16-byte
// identifier:
//   major 0, minor 0  first layout (fixed 32-bit words, 5-bit groups);
//   major 0, minor 1  as the first, with 16-byte identifiers for numbers;
//   major 1           no layout: sizes answer 0 or -1, nothing is written;
//   major 2 and up    current layout (identifiers, 7- and 15-bit groups);
//                     the stream Write works only at major exactly 2.
// An operation a class does not implement throws WKVO::KvoException
// "no realization".
#pragma once

#include <cstdint>

#include "engine/codecs/bitstream/BitReader.h"
#include "engine/codecs/bitstream/BitWriter.h"
#include "engine/codecs/object/CodecException.h"
#include "platform/win32/types.h"

namespace kvcodec {

// The version the engine writes.
inline constexpr std::uint32_t kCodecVersion = 0x0200;

inline constexpr unsigned MajorOf(std::uint32_t version) { return (version >> 8) & 0xFF; }
inline constexpr unsigned MinorOf(std::uint32_t version) { return version & 0xFF; }

// The identifier of an object without one of its own: sixteen 0xFF bytes.
inline constexpr GUID kNoCodecId = {0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Identifiers compare as their four 32-bit words.
bool SameCodecId(const GUID& a, const GUID& b) noexcept;

// Where Write puts an object's record.
class COutputStream {
public:
    virtual ~COutputStream() = default;
    virtual bool Seek(std::uint64_t offset) = 0;
    virtual std::uint64_t Tell() = 0;
    virtual bool Read(BYTE*, std::size_t, std::size_t* done) {
        if (done) *done = 0;
        return false;
    }
    // Stores the count written in *written (when given).
    virtual bool Write(const BYTE*, std::size_t, std::size_t* written) {
        if (written) *written = 0;
        return false;
    }
};

// An output stream in memory (tests, and records measured before writing).
class CMemoryOutputStream : public COutputStream {
public:
    bool Seek(std::uint64_t offset) override;
    std::uint64_t Tell() override { return m_pos; }
    bool Write(const BYTE* data, std::size_t count, std::size_t* written) override;
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
    std::uint64_t m_pos = 0;
};

class CCodecObject {
public:
    explicit CCodecObject(std::uint32_t version) : m_version(version) {}
    virtual ~CCodecObject() = default;
    CCodecObject(const CCodecObject&) = delete;
    CCodecObject& operator=(const CCodecObject&) = delete;

    virtual const GUID* GetId() const = 0;
    // Size of the coded description at the object's version.
    virtual std::int64_t GetBitSize() = 0;
    // GetBitSize rounded up to bytes.
    virtual std::int64_t GetByteSize();
    // Writes the record at the stream's position; answers the bytes written.
    virtual std::uint64_t Write(COutputStream& out) = 0;
    // Appends the coded description; answers the bits appended.
    virtual std::uint64_t WriteBits(CBitWriter& out) = 0;
    // No class of the family reads from a stream.
    virtual std::uint64_t Read(COutputStream&) { NoRealization(); }
    // Reads the description back; answers the bits consumed.
    virtual std::uint64_t ReadBits(CBitReader& in) = 0;
    virtual void SetLink(void* link) { m_link = link; }
    virtual void* GetLink() const { return m_link; }

    std::uint32_t Version() const { return m_version; }
    unsigned Major() const { return MajorOf(m_version); }
    unsigned Minor() const { return MinorOf(m_version); }

    [[noreturn]] static void NoRealization() { WKVO::ThrowKvo(WKVO::kNoRealization); }

protected:
    // The stream Write refuses every version but major 2.
    void RequireWritable() const {
        if (Major() != 2) NoRealization();
    }

private:
    std::uint32_t m_version;
    void* m_link = nullptr;
    std::uint32_t m_reserved = 1;  // kept for the layout; nothing reads it
};

// Writes the bits of obj, sized by GetBitSize, to out as whole bytes; the
// common body of the stream Write. Answers the bytes written.
std::uint64_t WriteObjectBytes(CCodecObject& obj, COutputStream& out);

}  // namespace kvcodec
