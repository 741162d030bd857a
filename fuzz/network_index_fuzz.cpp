// The first byte picks the reader, the rest is its input: 0 an attribute
// index file through the network's index reader (every high key looked
// up), 1 a NIMS name index (every key's entry and sub-lists walked), 2 an
// index key table section (every key's list read).
#include <memory>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/index/IndexKeyTable.h"
#include "engine/network/weights/index/NetworkIndexReader.h"
#include "engine/network/weights/index/NimsIndex.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

// Feeds damaged index data to three readers and walks whatever each one accepts. The target takes
// the first byte modulo 3 as the mode and hands the rest to one reader, through a file on disk in
// mode 0 and through an in-memory bit stream from MemoryStream in the other two. An index that
// refuses to open ends the run early, and a thrown CException is deleted and also counts as a
// normal end. The ids read on the way are discarded. The seeds give each mode one small input,
// built from little-endian words.
void Word(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
}

// Stands in for a network's field table: whatever GUID an index file names resolves to field 0, so
// the search for a field does not stop the reader.
class CAnyField final : public INetworkTableFields {
public:
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(u"F"); }
};

// Bytes go in eight bits at a time; the stream is then finished, switched to reading and put back
// at 0, in that order, before a reader gets it. Size 0 gives a stream with nothing written.
CMyUnkPtr<CBitStream> MemoryStream(const std::uint8_t* data, std::size_t size) {
    CMyUnkPtr<CBitStream> s;
    CreateCounted<CBitStream>(s, 0)->OpenMemory(4096, 64);
    for (std::size_t i = 0; i < size; ++i) s->WriteBits(data + i, 8);
    s->Finish();
    s->RewindForRead();
    s->Seek(0);
    return s;
}

void Swallow(CException* e) { e->Delete(); }

}  // namespace

QUILLON_FUZZ_SEEDS(network_index) {
    // A NIMS value-list index of one key with one entry.
    std::vector<std::uint8_t> f{1};
    for (std::uint32_t x : {0x534D494Eu, 0u, 1u, 0u, 1u, 1u, 7u, 33u}) Word(f, x);
    Word(f, 0);
    w.Put("network_index", f);
    // A key table: two 32-bit keys, plain counts and word ids.
    std::vector<std::uint8_t> t{2, 2, 20, 0, 0};
    for (std::uint32_t x : {4u, 5u, 1u, 2u, 9u, 10u, 11u}) Word(t, x);
    // Directory at byte 32: three entries {70: 20, 71: 4, 72: 12}.
    t.resize(33);
    for (std::uint8_t b : {3, 70, 20, 0, 71, 4, 0, 72, 12, 0}) t.push_back(b);
    w.Put("network_index", t);
    std::vector<std::uint8_t> x{0};
    for (std::uint32_t v : {0x49445832u, 512u, 0u, 0u, 0u, 0u, 1252u}) Word(x, v);
    w.Put("network_index", x);
}

QUILLON_FUZZ_TARGET(network_index) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    try {
        if (mode == 0) {
            const std::string path = fuzz::PutFile("fuzz.ixx", data, size);
            const std::u16string wide = win32::FromHostPath(path);
            CTableIdentity source;
            CAnyField fields;
            CMyUnkPtr<CNetworkIndexReader> reader;
            CreateCounted<CNetworkIndexReader>(reader);
            const std::uint32_t arg[2] = {4, 0};
            if (!reader->Open(wide.c_str(), 0, 0, source, fields, 2, arg, nullptr)) return 0;
            // The keys lie around the one-byte edge (255, 256), past 16 bits (70000) and at both
            // ends of the 64-bit range.
            for (std::uint64_t key : {0ull, 1ull, 255ull, 256ull, 70000ull, ~0ull}) {
                CMyUnkPtr<CKeyIdList> list;
                if (!reader->Lookup(key, list, nullptr)) continue;
                list->Reset();
                std::uint32_t id = 0;
                // The cap ends the walk if damaged data yields an endless or very long list.
                for (int n = 0; n < 100000 && list->Next(&id); ++n) {
                }
            }
        } else if (mode == 1) {
            CMyUnkPtr<CBitStream> s = MemoryStream(data, size);
            CMyUnkPtr<CNimsIndex> index;
            if (!OpenNimsIndex(s, 0, index, nullptr)) return 0;
            const std::uint32_t n = index->EntryCount() < 64 ? index->EntryCount() : 64;
            for (std::uint32_t i = 0; i < n; ++i) {
                // In a dense index the position itself is the key; Keys() is read only for the
                // other kind.
                const std::uint64_t key = index->Dense() ? i : index->Keys()[i];
                CMyUnkPtr<CNimsEntry> entry;
                if (!index->GetList(key, entry, nullptr)) continue;
                CMyUnkPtr<IRecordIterator> list;
                if (!entry->GetSubList(static_cast<std::uint32_t>(key), list, nullptr)) continue;
                entry->Contains(static_cast<std::uint32_t>(key), 5);
                list->Reset();
                std::uint32_t id = 0;
                for (int k = 0; k < 100000 && list->Next(&id); ++k) {
                }
            }
            CMyUnkPtr<IRecordIterator> all;
            CNimsEnumerator* e = CreateCounted<CNimsEnumerator>(all);
            // Load belongs to the concrete type, so the raw pointer is kept for it while the smart
            // pointer holds the object. The enumerator reads the same stream from 0 again.
            e->Load(s, 0);
            if (all->Reset()) {
                std::uint32_t id = 0;
                for (int k = 0; k < 100000 && all->Next(&id); ++k) {
                }
            }
        } else {
            // The section starts after the flag byte. With no bytes left, offset and length both
            // stay 0, which keeps size - 1 from wrapping.
            CMyUnkPtr<CBitStream> s = MemoryStream(data + (size ? 1 : 0), size ? size - 1 : 0);
            // Bits 0 to 3 move up by two, and bits 4 to 6 become 0x100, 0x200 and 0x400. The call
            // of Open clears 0x30, so of the low four only bits 0 and 1 count: byte 0x13 gives
            // 0x0C | 0x100 = 0x10C.
            const std::uint32_t flags = size ? (data[0] & 0x0F) << 2 | (data[0] & 0x10 ? 0x100 : 0) |
                                                   (data[0] & 0x20 ? 0x200 : 0) | (data[0] & 0x40 ? 0x400 : 0)
                                             : 0;
            CMyUnkPtr<CIndexKeyTable> table;
            CreateCounted<CIndexKeyTable>(table);
            const std::uint32_t range[2] = {};
            table->Open(range, *s, flags & ~0x30u, 0);
            for (std::size_t i = 0; i < table->KeyCount() && i < 1000; ++i) {
                CMyUnkPtr<CKeyIdList> list;
                if (!table->GetList(table->Key(i), list, nullptr)) continue;
                list->Reset();
                std::uint32_t id = 0;
                while (list->Next(&id)) {
                }
            }
        }
    } catch (CException* e) {
        Swallow(e);
    }
    return 0;
}
