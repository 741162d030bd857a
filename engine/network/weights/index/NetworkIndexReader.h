// The network's reader of attribute index files (.ixx, "2XDI"): the parts a
// key look-up needs, checked against the table the index belongs to.
//
// Head: "2XDI", version 512, the index GUID, a default word (the code page;
// 0: the caller's), V15 directory position. Directory: V7 count, entries
// {16-byte id (first word the letter), V15 position}. "A": table GUID and
// second GUID (all-FF: none), the encoder block {kind GUID, V7 length,
// parameters}, the splitter block {kind GUID, V7 length, V15 divisor}, V7
// flags, V7 number of high keys. "D": the high keys; "E": the position of
// each high key's key table (IndexKeyTable.h). A key is split by the
// divisor into a high key (which key table) and a low key (in it).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/QueryCache.h"
#include "engine/network/model/SpatialIndex.h"
#include "engine/network/weights/index/IndexKeyTable.h"
#include "engine/network/weights/index/KeyPrograms.h"
#include "engine/network/weights/index/KeySplitters.h"

class CNetworkIndexReader final : public IRegisteredQuery {
public:
    static constexpr std::uint32_t kTag = 0x49445832;  // "2XDI"

    // False on any failure: wrong tag or version, a missing section, GUIDs
    // that do not match the source, a key width other than 16, 32 or 64
    // bits, an encoder that cannot be rebuilt. result: 1 when the index
    // names the source's second GUID.
    bool Open(const WCHAR* path, std::uint32_t defaultWord, std::uint32_t encoderArgument,
              const CTableIdentity& source, const INetworkTableFields& fields, std::size_t cacheCapacity,
              const std::uint32_t keyTableArgument[2], int* result, CIMErrorInfo* error = nullptr);
    // The key table of a high key; false, reported, when the index has none.
    bool Find(std::uint64_t highKey, CMyUnkPtr<CIndexKeyTable>& out, CIMErrorInfo* error);
    // Split, Find and the key table's list: the records of a key.
    bool Lookup(std::uint64_t key, CMyUnkPtr<CKeyIdList>& out, CIMErrorInfo* error);
    // The records of every key from low to high (inclusive), ascending
    // and each once.
    bool LookupRange(std::uint64_t low, std::uint64_t high, CMyUnkPtr<CIdListIterator>& out, CIMErrorInfo* error);
    // The records of any of the keys, ascending and each once; false for
    // an empty list.
    bool LookupList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<CIdListIterator>& out, CIMErrorInfo* error);
    const CKeySplitter& GetKeySplitter() const { return *m_splitter; }
    const CMyUnkPtr<expr::CKeyFieldWriter>& GetEncoder() const { return m_encoder; }
    const CTableIdentity& GetIdentity() const { return m_identity; }
    std::uint32_t Flags() const { return m_flags; }
    std::uint32_t DefaultWord() const { return m_defaultWord; }
    // Masked as the file keeps keys.
    std::uint64_t StoredKey(std::uint64_t key) const;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Load();
    // The stream at a section of the directory; the not-supported
    // exception when it is not there.
    void SeekSection(std::uint32_t letter);
    // The full key of a high key and a low key of its table.
    std::uint64_t Join(std::uint64_t high, std::uint64_t low) const;

    CMyUnkMember<CNetworkIndexReader> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    CTableIdentity m_identity;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_directory;  // letter, position
    CMyUnkPtr<expr::CKeyFieldWriter> m_encoder;
    std::unique_ptr<CKeySplitter> m_splitter;
    std::uint32_t m_flags = 0;
    std::uint64_t m_keyCount = 0;
    std::uint32_t m_defaultWord = 0;
    std::uint32_t m_keyTableArgument[2] = {};
    std::vector<std::uint64_t> m_highKeys;
    std::vector<std::uint32_t> m_positions;
    bool m_loaded = false;
    bool m_sorted = false;
    bool m_opened = false;
    struct SHolder {
        std::uint64_t key;
        CMyUnkPtr<CIndexKeyTable> table;
    };
    std::list<SHolder> m_cache;  // most recent first
    std::size_t m_capacity = 4;
};
