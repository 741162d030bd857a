// The key table of a network attribute index section (a counted object:
// its id lists hold it): sorted keys, each with its list of record ids.
//
// Section (byte positions relative to its start): V7 key count n, V15
// directory position; the directory: V7 m, m pairs {V7 id, V15 position}
// (70 id blocks, 71 keys, 72 counts, 73 per-key block positions). Flags:
// 0x20 64-bit keys and ids; 0x100 keys, counts and positions through an
// integer decoder (NL64 with 0x20, else NL32); 0x200 one id block per key;
// 0x400 each id block starts with its V7 kind; (flags >> 2) & 3 the width
// of plain keys (16, 32, 64 bits). Id block kinds, as the index writer
// makes them: 1 a word array (decoded with 0x100, else plain 32-bit
// words), 2 a V7 first id F and then one bit per candidate F + 1, F + 2,
// ... (set: the next id), also across the keys of a shared block, 4 plain
// 32-bit words. Without 0x400 the kind is 1.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/Selections.h"

class CIndexKeyTable;

// n values of an index array: with 0x100 decoded (NL64 with 0x20, else
// NL32), else plain in the given width (0: 16 bits, 1: 32, 2: 64, low word
// first).
std::vector<std::uint64_t> ReadIndexValues(CBitStream& stream, std::uint32_t flags, std::size_t n,
                                           std::uint32_t width);

// The ids of one key in stored order.
class CKeyIdList final : public IRecordIterator {
public:
    CKeyIdList(CMyUnkPtr<CIndexKeyTable> table, std::uint32_t first, std::uint32_t count)
        : m_table(std::move(table)), m_first(first), m_count(count) {}
    bool Reset() override {
        m_index = 0;
        return true;
    }
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override { return m_index >= m_count; }
    std::uint32_t Count() const { return m_count; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CKeyIdList> m_member{this, FALSE};
    CMyUnkPtr<CIndexKeyTable> m_table;
    std::uint32_t m_first, m_count;
    std::uint32_t m_index = 0;
};

class CIndexKeyTable {
public:
    static constexpr std::uint32_t kWide = 0x20, kCoded = 0x100, kBlockPerKey = 0x200, kBlockKinds = 0x400;

    // Reads the section at the stream's position. Damage raises the archive
    // exception (cause 5); an unknown id-block kind, key width or a missing
    // directory entry the not-supported exception.
    void Open(const std::uint32_t range[2], CBitStream& stream, std::uint32_t flags, std::uint32_t extra);
    // False, with -9 reported, for a key that is not there.
    bool GetList(std::uint64_t key, CMyUnkPtr<CKeyIdList>& out, CIMErrorInfo* error);
    void GetRange(std::uint32_t out[2]) const {
        out[0] = m_range[0];
        out[1] = m_range[1];
    }
    std::uint32_t GetExtra() const { return m_extra; }
    std::size_t KeyCount() const { return m_keys.size(); }
    std::uint64_t Key(std::size_t i) const { return m_keys[i]; }
    std::uint32_t Id(std::uint32_t i) const { return m_ids[i]; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CIndexKeyTable> m_member{this, FALSE};
    std::uint32_t m_range[2] = {};
    std::uint32_t m_extra = 0;
    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint32_t> m_firsts;  // n + 1 running sums
    std::vector<std::uint32_t> m_ids;
};
