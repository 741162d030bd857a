/*
 * Opens an attribute index file, checks it against its table and answers key look-ups with record
 * ids. Open must succeed first: it reads the head, directory and section "A" and builds the
 * splitter and key program. The high keys and table positions are read by Load on the first
 * search. Lookup splits a key, Find fetches the high key's table through a small cache, and the
 * table yields the list for the low key. Range and list look-ups collect ids from these steps and
 * return them sorted. All reads share one stream, so each step seeks before it reads.
 */
#include "engine/network/weights/index/NetworkIndexReader.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "engine/network/weights/TextRecoder.h"

namespace {

bool AllSet(const BYTE g[16]) {
    return std::all_of(g, g + 16, [](BYTE b) { return b == 0xFF; });
}

// Copies the GUID field by field into its memory layout, so the first four bytes, copied back into
// a 32-bit word, give Data1 again. Open takes section letters from the directory this way.
void GuidBytes(CBitStream& s, BYTE out[16]) {
    GUID g;
    s.ReadGuid(&g);
    std::memcpy(out, &g.Data1, 4);
    std::memcpy(out + 4, &g.Data2, 2);
    std::memcpy(out + 6, &g.Data3, 2);
    std::memcpy(out + 8, g.Data4, 8);
}

class CCodePageTexts final : public IIndexTextReader {
public:
    explicit CCodePageTexts(std::uint32_t codePage) { m_recoder.SetCodePage(codePage); }
    CWideString ReadText(CBitStream& s) override {
        const std::uint64_t n = ReadVarUInt(s, 7);
        // The length is checked before the buffer is allocated: it must fit in the bytes left, and
        // in an int for the recoder call below.
        if (n > s.GetBitsLeft() / 8 || n > 0x7FFFFFFF) AfxThrowArchiveException(CArchiveException::badIndex);
        std::vector<BYTE> bytes(n);
        for (auto& b : bytes) b = static_cast<BYTE>(s.ReadBitsValue(8));
        std::vector<WCHAR> wide;
        // An empty text returns here because a result of 0 from the recoder counts as failure.
        if (n == 0) return CWideString();
        if (m_recoder.ToWideGrowing(bytes.data(), static_cast<int>(n), wide) == 0) AfxThrowNotSupportedException();
        return CWideString(wide.data());
    }

private:
    CTextRecoder m_recoder;
};

}  // namespace

std::uint64_t CNetworkIndexReader::StoredKey(std::uint64_t key) const {
    // Bits 2 and 3 of the flags give the key width: 0 is 16 bits, 1 is 32, 2 is 64. Flag 0x100
    // without 0x20 caps it at 32 bits, so flags 0x108 keep 32 bits while 0x128 keep all 64.
    const std::uint32_t width = (m_flags >> 2) & 3;
    std::uint64_t mask = width == 0 ? 0xFFFFull : width == 1 ? 0xFFFFFFFFull : ~0ull;
    if ((m_flags & 0x100) && !(m_flags & 0x20)) mask &= 0xFFFFFFFFull;
    return key & mask;
}

bool CNetworkIndexReader::Open(const WCHAR* path, std::uint32_t defaultWord, std::uint32_t encoderArgument,
                               const CTableIdentity& source, const INetworkTableFields& fields,
                               std::size_t cacheCapacity, const std::uint32_t keyTableArgument[2], int* result,
                               CIMErrorInfo* error) {
    if (result) *result = 0;
    // The soundex key size follows the key width; the caller's encoder
    // argument is not needed by the kinds rebuilt here.
    (void)encoderArgument;
    return Guarded(
        [&] {
            // A reader opens one file in its life; a second Open after a success fails with -5.
            if (m_opened) ThrowIMException(-5);
            CreateCounted<CBitStream>(m_stream, 1);
            CBitStream& s = *m_stream;
            s.Open(path, 1024);
            m_capacity = cacheCapacity == 0 ? 1 : cacheCapacity;
            if (s.ReadUInt32() != kTag || s.ReadUInt32() != 512) AfxThrowNotSupportedException();
            BYTE id[16];
            GuidBytes(s, id);
            m_identity.SetFirst(id);
            m_defaultWord = s.ReadUInt32();
            if (m_defaultWord == 0) m_defaultWord = defaultWord;
            const std::uint64_t dir = ReadVarUInt(s, 15);
            // The position is compared with the file length while still 64 bits wide, before the
            // cast could cut it.
            if (dir >= s.GetFileLength()) AfxThrowNotSupportedException();
            s.Seek(static_cast<std::uint32_t>(dir));
            const std::uint64_t count = ReadVarUInt(s, 7);
            // An entry is counted as at least 136 bits, 16 id bytes and one more byte, so a count
            // the rest of the file cannot hold is refused before the loop.
            if (count > s.GetBitsLeft() / 136) AfxThrowNotSupportedException();
            for (std::uint64_t i = 0; i < count; ++i) {
                BYTE entry[16];
                GuidBytes(s, entry);
                const std::uint64_t at = ReadVarUInt(s, 15);
                // Only the first word of an id may be set; an entry with anything in the other 12
                // bytes fails the whole Open.
                if (!std::all_of(entry + 4, entry + 16, [](BYTE b) { return b == 0; }) || at >= s.GetFileLength())
                    AfxThrowNotSupportedException();
                std::uint32_t letter;
                std::memcpy(&letter, entry, 4);
                m_directory.push_back({letter, at});
            }
            SeekSection(0x41);
            BYTE g1[16], g2[16], mine[16];
            GuidBytes(s, g1);
            GuidBytes(s, g2);
            // A first GUID of all FF binds the index to no table; any other must equal the
            // source's first GUID.
            if (!AllSet(g1) && (!source.GetFirst(mine) || std::memcmp(mine, g1, 16) != 0))
                AfxThrowNotSupportedException();
            if (!AllSet(g2)) {
                // The second GUID is compared in the same way, and only a match sets result to 1.
                if (!source.GetSecond(mine) || std::memcmp(mine, g2, 16) != 0) AfxThrowNotSupportedException();
                m_identity.SetSecond(g2);
                if (result) *result = 1;
            }
            GUID encoderKind;
            s.ReadGuid(&encoderKind);
            const std::uint64_t d = ReadVarUInt(s, 7);
            // The key program needs the width from the flags, which are stored after the encoder
            // and splitter blocks. So the parameters' position is kept, the block is skipped by
            // its length, and the stream comes back once the flags are known.
            const std::uint32_t params = s.GetBytePosition();
            // Comparing with the remaining length, not adding first, keeps a huge d from
            // overflowing.
            if (d > s.GetFileLength() - params) AfxThrowNotSupportedException();
            s.Seek(params + static_cast<std::uint32_t>(d));
            GUID keyKind;
            s.ReadGuid(&keyKind);
            const std::uint64_t e = ReadVarUInt(s, 7);
            const std::uint32_t splitterAt = s.GetBytePosition();
            if (e > s.GetFileLength() - splitterAt) AfxThrowNotSupportedException();
            const std::uint64_t divisor = ReadVarUInt(s, 15);
            if (divisor > 0xFFFFFFFFu) AfxThrowNotSupportedException();
            // A stored divisor of 0 raises -9 here, so the divisions by the divisor in LookupRange
            // never meet a zero.
            m_splitter = CreateKeySplitter(static_cast<std::uint32_t>(divisor));
            // The next field is found from the block length e, however many bytes the divisor
            // itself took.
            s.Seek(splitterAt + static_cast<std::uint32_t>(e));
            m_flags = static_cast<std::uint32_t>(ReadVarUInt(s, 7));
            // StoredKey would treat width code 3 as 64 bits, so it has to be refused here.
            if (((m_flags >> 2) & 3) == 3) AfxThrowNotSupportedException();
            const std::uint32_t after = s.GetBytePosition();
            s.Seek(params);
            CCodePageTexts texts(m_defaultWord);
            if (!CreateKeyProgram((m_flags >> 2) & 3, texts, encoderKind, s, fields, m_encoder))
                AfxThrowNotSupportedException();
            // Reading the parameters moved the stream, so it returns to the byte after the flags,
            // where the key count stands.
            s.Seek(after);
            m_keyCount = ReadVarUInt(s, 7);
            m_keyTableArgument[0] = keyTableArgument ? keyTableArgument[0] : 0;
            m_keyTableArgument[1] = keyTableArgument ? keyTableArgument[1] : 0;
            // Set last: after a failure at any earlier step, the look-ups still refuse with -5.
            m_opened = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            if (error) {
                const std::u16string cause = u"not a usable attribute index of this table";
                // The error keeps its code but gets the path and a general cause as its texts.
                FillErrorRecord(error, error->Code(), path, cause.c_str());
            }
            return false;
        });
}

void CNetworkIndexReader::SeekSection(std::uint32_t letter) {
    // With a letter listed twice, the first entry is used.
    for (const auto& [l, at] : m_directory)
        if (l == letter) {
            m_stream->Seek(static_cast<std::uint32_t>(at));
            return;
        }
    AfxThrowNotSupportedException();
}

// Reads both arrays once, on first use. They are built in locals and stored only at the end, so an
// exception on the way leaves m_loaded false and the next call starts again.
void CNetworkIndexReader::Load() {
    if (m_loaded) return;
    CBitStream& s = *m_stream;
    const std::uint32_t width = (m_flags >> 2) & 3;
    // Every high key takes at least one bit of the file.
    if (m_keyCount > s.GetBitsLeft() + 64ull * 1024 * 8) AfxThrowArchiveException(CArchiveException::badIndex);
    SeekSection(0x44);
    std::vector<std::uint64_t> keys = ReadIndexValues(s, m_flags, m_keyCount, width);
    SeekSection(0x45);
    // The positions run parallel to the keys, entry i of one belonging to entry i of the other.
    // They are read with width code 1 whatever the key width is.
    const std::vector<std::uint64_t> positions = ReadIndexValues(s, m_flags, m_keyCount, 1);
    std::vector<std::uint32_t> p(positions.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (positions[i] >= s.GetFileLength()) AfxThrowArchiveException(CArchiveException::badIndex);
        p[i] = static_cast<std::uint32_t>(positions[i]);
    }
    // Strictly ascending keys (as the writer stores them) are searched by
    // bisection; the first match of a scan is the same key.
    m_sorted = std::adjacent_find(keys.begin(), keys.end(),
                                  [](std::uint64_t a, std::uint64_t b) { return a >= b; }) == keys.end();
    // By now m_sorted is set; a repeated key such as 3, 5, 5 also counts as unsorted and leads to
    // the linear scan.
    m_highKeys.swap(keys);
    m_positions.swap(p);
    m_loaded = true;
}

bool CNetworkIndexReader::Find(std::uint64_t highKey, CMyUnkPtr<CIndexKeyTable>& out, CIMErrorInfo* error) {
    if (!m_opened) {
        ReportErrorCode(error, -5);
        return false;
    }
    return Guarded(
        [&] {
            Load();
            // The cache is keyed by the high key as the caller gave it, and a hit needs no file
            // access.
            for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
                if (it->key == highKey) {
                    out = it->table;
                    // Moving the node to the front keeps the list in order of last use, which the
                    // eviction below relies on.
                    m_cache.splice(m_cache.begin(), m_cache, it);
                    return true;
                }
            // Items in order, the first match wins; the key as the file keeps it.
            const std::uint64_t key = StoredKey(highKey);
            std::size_t i = 0;
            if (m_sorted) {
                i = static_cast<std::size_t>(std::lower_bound(m_highKeys.begin(), m_highKeys.end(), key) -
                                             m_highKeys.begin());
                // lower_bound gives the first key not below the wanted one, so a different key
                // there means absent, marked by the size as in the linear scan.
                if (i < m_highKeys.size() && m_highKeys[i] != key) i = m_highKeys.size();
            } else {
                while (i < m_highKeys.size() && m_highKeys[i] != key) ++i;
            }
            // A key that masking changed is refused even if its masked form was found. With 16-bit
            // keys, 0x10005 becomes 5 and must not return the table of 5.
            if (i == m_highKeys.size() || key != highKey) AfxThrowNotSupportedException();
            m_stream->Seek(m_positions[i]);
            CMyUnkPtr<CIndexKeyTable> table;
            CreateCounted<CIndexKeyTable>(table)->Open(m_keyTableArgument, *m_stream, m_flags, 0);
            if (m_cache.size() >= m_capacity) {
                // The oldest holder whose table nobody else holds.
                for (auto it = m_cache.end(); it != m_cache.begin();) {
                    --it;
                    // A count of 1 means only the cache holds the table. If all tables are in use
                    // elsewhere none is dropped, and the cache grows past m_capacity.
                    if (it->table.Get()->GetCount() == 1) {
                        m_cache.erase(it);
                        break;
                    }
                }
            }
            m_cache.push_front({highKey, table});
            out = std::move(table);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CNetworkIndexReader::Lookup(std::uint64_t key, CMyUnkPtr<CKeyIdList>& out, CIMErrorInfo* error) {
    if (!m_opened) {
        ReportErrorCode(error, -5);
        return false;
    }
    // A key wider than the stored keys matches nothing.
    if (StoredKey(key) != key) {
        ReportErrorCode(error, -9);
        return false;
    }
    // With divisor 100, key 12345 gives high key 123 and low key 45. For divisor 1 the splitter is
    // bypassed because it would return the key as both parts.
    std::uint64_t high = 0, low = 0;
    // The index writer cuts keys by plain division, also by 1 (high key =
    // key, low key 0).
    if (m_splitter->GetDivisor() == 1) high = key;
    else m_splitter->Split(key, &high, &low);
    CMyUnkPtr<CIndexKeyTable> table;
    if (!Find(high, table, error)) return false;
    return table->GetList(low, out, error);
}

// Undoes the split made in Lookup. Divisor 1 returns the high key directly, since the same-key
// splitter refuses parts that differ and the low key here is 0.
std::uint64_t CNetworkIndexReader::Join(std::uint64_t high, std::uint64_t low) const {
    if (m_splitter->GetDivisor() == 1) return high;
    std::uint64_t key = 0;
    m_splitter->Join(high, low, &key);
    return key;
}

bool CNetworkIndexReader::LookupRange(std::uint64_t low, std::uint64_t high, CMyUnkPtr<CIdListIterator>& out,
                                      CIMErrorInfo* error) {
    if (!m_opened) {
        ReportErrorCode(error, -5);
        return false;
    }
    return Guarded(
        [&] {
            Load();
            // Masking all ones gives the largest key the file can store. It bounds the range from
            // above, and a range that starts beyond it yields an empty result, not an error.
            const std::uint64_t mask = StoredKey(~0ull);
            std::vector<std::uint32_t> ids;
            if (low <= high && low <= mask) {
                const std::uint64_t top = high < mask ? high : mask;
                const std::uint32_t d = m_splitter->GetDivisor();
                // With divisor 100, the range 250 to 420 covers high keys 2 to 4.
                const std::uint64_t firstHigh = d == 1 ? low : low / d, lastHigh = d == 1 ? top : top / d;
                // All high keys are tested because they need not be sorted.
                for (std::uint64_t h : m_highKeys) {
                    if (h < firstHigh || h > lastHigh) continue;
                    CMyUnkPtr<CIndexKeyTable> table;
                    // A table that cannot be fetched ends the whole range, so no partial result is
                    // returned.
                    if (!Find(h, table, error)) ThrowIMException(-16);
                    for (std::size_t i = 0; i < table->KeyCount(); ++i) {
                        const std::uint64_t key = Join(h, table->Key(i));
                        // The outer tables can reach past the range: in the example above, table 2
                        // with low key 40 gives 240, which is dropped.
                        if (key < low || key > top) continue;
                        CMyUnkPtr<CKeyIdList> list;
                        if (!table->GetList(table->Key(i), list, nullptr)) continue;
                        list->Reset();
                        std::uint32_t id = 0;
                        while (list->Next(&id)) ids.push_back(id);
                    }
                }
            }
            // unique removes only neighbouring duplicates, so the ids must be sorted first: 7, 3,
            // 7 becomes 3, 7.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            CreateCounted<CIdListIterator>(out, std::move(ids));
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CNetworkIndexReader::LookupList(const std::vector<std::uint64_t>& keys, CMyUnkPtr<CIdListIterator>& out,
                                     CIMErrorInfo* error) {
    if (keys.empty()) return false;
    std::vector<std::uint32_t> ids;
    for (std::uint64_t key : keys) {
        CMyUnkPtr<CKeyIdList> list;
        // A key without records adds nothing and reports nothing. If no key is found, the call
        // still succeeds with an empty iterator.
        if (!Lookup(key, list, nullptr)) continue;
        list->Reset();
        std::uint32_t id = 0;
        while (list->Next(&id)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return Guarded(
        [&] {
            CreateCounted<CIdListIterator>(out, std::move(ids));
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}
