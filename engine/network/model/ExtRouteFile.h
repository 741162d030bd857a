// Topology offset files ("EXRT") and their block readers.
//
// File (32-bit little-endian words; byte offsets from the file start):
//
//   0   tag "EXRT" (0x54525845)     16  block count B
//   4   version 1                   20  records per block R
//   8   entry count                 24  (not read)
//   12  record count                28  (not read)
//   32  B + 1 block offsets: blocks 0 .. B-1, then the trailer
//
// Trailer ("VALN", 20 bytes at the last offset): tag 0x4E4C4156, version 1,
// value word, flag word (bits 0 and 1), one word not read. A missing or
// unreadable trailer gives the value word 256 and both flags true.
//
// Block (at its offset): section offsets S1, S2, S3 (three words, file byte
// offsets), then V5 numbers V1 .. V5.
//   S1: V1 integers, one run-length integer column (code 11);
//   S2: V3 items from three integer columns (code 1) and one run-length
//       word column (code 13, 8-bit values) read side by side, each item's
//       four values followed by one plain bit;
//   S3 (when V5 > 0): one integer column (code 1) of V5 pairs.
//
// Failures: a wrong tag or version, offsets or counts that do not fit the
// file, a block number out of range: the archive exception (cause 5) with
// the file named; decoder and stream errors pass through. Opening checks
// the header and the block table against the file's size (blocks in order
// inside the file, no trailer cut short) but reads no block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"

// The counted base of the routing reader objects: a count, or an outer
// object that counts for it. The count is 32-bit (a large block cache holds
// more than 65,535 references).
class CVirtualRefCount {
public:
    virtual ~CVirtualRefCount() = default;
    void SetOuter(CVirtualRefCount* outer) { m_outer = outer; }
    std::uint32_t AddRef() { return m_outer ? m_outer->AddRef() : ++m_count; }
    // At 0 the object deletes itself; 0 stays 0.
    std::uint32_t Release();
    std::uint32_t Count() const { return m_count; }

protected:
    virtual void Delete() { delete this; }

private:
    std::uint32_t m_count = 0;
    CVirtualRefCount* m_outer = nullptr;
};

// One item of section 2.
struct CExtRouteItem {
    std::int32_t first = 0;
    std::int32_t second = 0;  // first + column 2
    std::int32_t third = 0;
    std::uint8_t bit = 0;
    std::uint8_t value = 0;   // the 8-bit run-length word
};

// The column decoders a file keeps from its last block read (ExtRouteItems.h).
struct SExtRouteKept;

class CExtRouteBlock final : public virtual CVirtualRefCount {
public:
    std::uint32_t V1() const { return m_v[0]; }
    std::uint32_t V2() const { return m_v[1]; }
    std::uint32_t V3() const { return m_v[2]; }
    std::uint32_t V4() const { return m_v[3]; }
    std::uint32_t V5() const { return m_v[4]; }
    // V1 values; V3 items; V5 pairs (nothing read when V5 = 0). The items
    // can also go one by one to a sink (CExtRouteItemReader).
    void ReadValues(std::int32_t* out);
    // ReadValues with each value stored twice, side by side (2 x V1 words);
    // true when no value is below the one before (unsigned).
    bool ReadValuesTwice(std::uint32_t* out);
    void ReadItems(CExtRouteItem* out);
    void ReadPairs(std::int32_t (*out)[2]);

private:
    friend class CExtRouteFile;
    friend class CExtRouteItemReader;
    CExtRouteBlock(CBitStream* stream, SExtRouteKept* kept) : m_stream(stream), m_kept(kept) {}
    void ReadHead(std::uint64_t fileBytes);
    // Twice: ReadValuesTwice's answer; else true.
    template <bool Twice>
    bool ReadSection1(std::uint32_t* out);

    CBitStream* m_stream;
    SExtRouteKept* m_kept;
    std::uint32_t m_sections[3] = {};
    std::uint32_t m_v[5] = {};
};

// A counted handle of a block.
class CExtRouteBlockRef {
public:
    CExtRouteBlockRef() = default;
    explicit CExtRouteBlockRef(CExtRouteBlock* b) : m_block(b) {}
    CExtRouteBlockRef(const CExtRouteBlockRef&) = delete;
    CExtRouteBlockRef& operator=(const CExtRouteBlockRef&) = delete;
    CExtRouteBlockRef(CExtRouteBlockRef&& o) noexcept : m_block(o.m_block) { o.m_block = nullptr; }
    CExtRouteBlockRef& operator=(CExtRouteBlockRef&& o) noexcept {
        std::swap(m_block, o.m_block);
        return *this;
    }
    ~CExtRouteBlockRef() {
        if (m_block) m_block->Release();
    }
    CExtRouteBlock* operator->() const { return m_block; }
    CExtRouteBlock* Get() const { return m_block; }

private:
    CExtRouteBlock* m_block = nullptr;
};

class CExtRouteFile {
public:
    static constexpr std::uint32_t kTag = 0x54525845;       // "EXRT"
    static constexpr std::uint32_t kTrailerTag = 0x4E4C4156;  // "VALN"

    CExtRouteFile();
    ~CExtRouteFile();
    CExtRouteFile(const CExtRouteFile&) = delete;
    CExtRouteFile& operator=(const CExtRouteFile&) = delete;

    // On failure the file stays closed, the exception passes on and Fault
    // says what is wrong with the file.
    void Open(const WCHAR* path);
    const char16_t* Fault() const { return m_fault; }
    bool IsOpen() const { return m_open; }
    std::uint32_t GetBlockCount() const { return m_header[4]; }
    std::uint32_t GetEntryCount() const { return m_header[2]; }
    std::uint32_t GetRecordCount() const { return m_header[3]; }
    std::uint32_t GetRecordsPerBlock() const { return m_header[5]; }
    // A block with one reference (the handle's).
    CExtRouteBlockRef OpenBlock(std::uint32_t n);
    // block = number / R, index = number % R; false when R is 0.
    bool SplitRecord(std::uint32_t number, std::uint32_t* block, std::uint32_t* index) const;
    std::uint32_t GetValueWord() const { return m_value; }
    bool GetFlag0() const { return m_flag0; }
    bool GetFlag1() const { return m_flag1; }
    std::uint32_t BlockOffset(std::uint32_t n) const { return m_offsets.at(n); }

private:
    // Why the block table does not fit a file of `bytes` bytes, or null.
    const char16_t* OffsetFault(std::uint64_t bytes) const;
    void ReadTrailer();

    std::unique_ptr<CBitStream> m_stream;
    // Blocks whose section heads repeat the last block's reuse its column
    // decoders (the blocks must not outlive the file).
    std::unique_ptr<SExtRouteKept> m_kept;
    bool m_open = false;
    std::vector<std::uint32_t> m_offsets;
    std::uint32_t m_header[8] = {};
    std::uint32_t m_value = 256;
    bool m_flag0 = true, m_flag1 = true;
    const char16_t* m_fault = nullptr;
};
