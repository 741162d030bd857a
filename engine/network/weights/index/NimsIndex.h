// NIMS name indexes: a 64-bit key selects an entry; an entry holds sorted
// sub-keys, each with its own list of record ids.
//
// Header at the owner's byte position, 32-bit words: "NIMS", version 0,
// kind (1 value lists, 2 nested lists, 3 sets), flags (bit 0 dense keys,
// bit 1 16-bit ids), splitter type, entry count n, the n keys (not with
// dense keys; strictly increasing), the n entry positions. Every position
// is a byte position in the file. An entry starts with a word P; at P one
// sequence of the first-version integer decoder: m, m sub-keys (strictly
// increasing), then m counts (kind 1) or m positions (kinds 2, 3).
//  - kind 1: the ids follow the word P, 16 or 32 bits each, sub-key by
//    sub-key;
//  - kind 2: at each position a nested NIMS index, walked whole;
//  - kind 3: at each position a word: 1 = a count c and c ids through the
//    integer decoder, the first the largest; 2 = start s, count c and, from
//    the next word, c bits (bit j: id s + j).
// Counts and positions are checked against the file before anything is
// sized from them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/Selections.h"
#include "engine/network/weights/index/KeySplitters.h"

// Ids in increasing order (or stored order for value lists).
using CNimsIdList = CIdListIterator;

class CNimsEntry {
public:
    virtual ~CNimsEntry() = default;
    // False, with -9 reported, for a sub-key that is not there.
    virtual bool GetSubList(std::uint32_t subKey, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) = 0;
    virtual bool Contains(std::uint32_t subKey, std::uint32_t id) = 0;
    CMyUnknownI* GetCountedMember() { return &m_member; }

protected:
    // Index of the sub-key, or -1.
    std::ptrdiff_t Find(std::uint32_t subKey) const;
    std::vector<std::uint32_t> m_subKeys;

private:
    CMyUnkMember<CNimsEntry> m_member{this, FALSE};
};

class CNimsIndex {
public:
    static constexpr std::uint32_t kTag = 0x534D494E;  // "NIMS"

    // Reads the header at the byte position. Wrong tag, version, splitter
    // type or an entry count of 0: the not-supported exception; damage: the
    // archive exception (cause 5).
    void Open(CMyUnkPtr<CBitStream> stream, std::uint32_t position);
    // The entry of a key; false, with -9 reported, for a key not there.
    bool GetList(std::uint64_t key, CMyUnkPtr<CNimsEntry>& out, CIMErrorInfo* error);
    const CKeySplitter& GetSplitter() const { return *m_splitter; }
    std::uint32_t Kind() const { return m_kind; }
    bool Dense() const { return (m_flags & 1) != 0; }
    std::uint32_t EntryCount() const { return static_cast<std::uint32_t>(m_positions.size()); }
    const std::vector<std::uint32_t>& Keys() const { return m_keys; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CNimsIndex> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    std::uint32_t m_kind = 0, m_flags = 0;
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint32_t> m_positions;
    std::unique_ptr<CKeySplitter> m_splitter;
};

// Opens the index at the byte position: tag and version (else the
// not-supported exception) and kind 1, 2 or 3 (else the archive exception,
// cause 5). Failures are reported to error and give false.
bool OpenNimsIndex(const CMyUnkPtr<CBitStream>& stream, std::uint32_t position, CMyUnkPtr<CNimsIndex>& out,
                   CIMErrorInfo* error);

// The ids of every key of an index's key table in key order, each key's
// entry asked for the sub-list of the same key.
class CNimsEnumerator final : public IRecordIterator {
public:
    // Opens the index; raises what opening raises.
    void Load(const CMyUnkPtr<CBitStream>& stream, std::uint32_t position);
    bool Reset() override;
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    bool Enter(std::size_t keyIndex);

    CMyUnkMember<CNimsEnumerator> m_member{this, FALSE};
    CMyUnkPtr<CNimsIndex> m_index;
    std::vector<std::uint32_t> m_keys;
    std::size_t m_keyIndex = 0;
    CMyUnkPtr<IRecordIterator> m_list;
};

// The search shared by the sorted block indexes: compare(i) < 0 when the
// key sorts before entry i, 0 equal, > 0 after. -1 when not found.
template <class Compare>
std::int64_t FindBlock(std::uint32_t count, Compare&& compare) {
    if (count == 0) return -1;
    std::uint32_t lo = 0, hi = count - 1;
    while (lo != hi && hi - lo != 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const int c = compare(mid);
        if (c < 0) hi = mid;
        else if (c > 0) lo = mid;
        else return mid;
    }
    if (compare(lo) == 0) return lo;
    if (compare(hi) == 0) return hi;
    return -1;
}
