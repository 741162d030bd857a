/*
 * Decodes name indexes stored in a bit stream and finds the record ids that belong to a key.
 * Opening reads the header into key and position tables; a key then picks a position, where a new
 * entry object is built, and a sub-key picks one id list inside that entry. Nested entries open
 * further indexes in the same stream and walk them through the enumerator. The stream and its read
 * position are shared, so code that reads seeks first. Damaged data raises exceptions, which
 * OpenNimsIndex and the index's GetList turn into a reported error and false.
 */
#include "engine/network/weights/index/NimsIndex.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace {

[[noreturn]] void Damaged() { AfxThrowArchiveException(CArchiveException::badIndex); }

// A position equal to the file length is refused too, since nothing could be read there. The value
// is narrowed to 32 bits only after the check.
void SeekChecked(CBitStream& s, std::uint64_t position) {
    if (position >= s.GetFileLength()) Damaged();
    s.Seek(static_cast<std::uint32_t>(position));
}

// A count that at least bitsEach bits per item must follow.
void CheckCount(const CBitStream& s, std::uint64_t count, std::uint64_t bitsEach) {
    // Dividing the bits left, rather than multiplying the count, keeps the test free of overflow.
    // With 100 bits left and 32 bits each, 3 items pass and 4 are damage. It has to run before a
    // vector is sized from the count.
    if (count > s.GetBitsLeft() / bitsEach) Damaged();
}

// A first-version integer sequence: m, m sub-keys, then m more numbers.
struct SSubKeyBlock {
    // Parallel lists: values[i] belongs to subKeys[i], as a count or a position depending on the
    // kind of entry.
    std::vector<std::uint32_t> subKeys, values;
};

// The count and both lists come from one coder run, so they must be read in exactly this order and
// the coder ended only after the last value.
SSubKeyBlock ReadSubKeyBlock(CBitStream& s) {
    netcoders::CDeltaFieldCoder coder;
    coder.SetStream(&s);
    coder.Begin();
    auto next = [&] { return static_cast<std::uint32_t>(netcoders::ReadInt32Value(coder)); };
    const std::uint32_t m = next();
    // Each value takes at least one bit.
    CheckCount(s, std::uint64_t{m} * 2, 1);
    SSubKeyBlock b;
    b.subKeys.resize(m);
    b.values.resize(m);
    for (auto& k : b.subKeys) k = next();
    for (auto& v : b.values) v = next();
    if (!coder.End()) Damaged();
    // Find searches by halves, so sub-keys out of order or repeated are refused here.
    for (std::size_t i = 1; i < m; ++i)
        if (b.subKeys[i] <= b.subKeys[i - 1]) Damaged();
    return b;
}

// Kind 1: the ids of every sub-key after the entry's word P.
class CValueListEntry final : public CNimsEntry {
public:
    // Reads the sub-key block at P first, because its counts tell how many ids to read, then goes
    // back for the ids.
    CValueListEntry(CBitStream& s, std::uint32_t entry, bool shortIds) {
        SeekChecked(s, entry);
        const std::uint32_t p = s.ReadUInt32();
        SeekChecked(s, p);
        SSubKeyBlock b = ReadSubKeyBlock(s);
        m_subKeys = std::move(b.subKeys);
        // Running totals with one extra element: sub-key i owns ids m_firsts[i] up to, but not
        // including, m_firsts[i + 1]. Counts 3 and 2 give 0, 3, 5, so the second sub-key owns ids
        // 3 and 4 of m_ids.
        m_firsts.assign(m_subKeys.size() + 1, 0);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < b.values.size(); ++i) {
            if (b.values[i] == 0) Damaged();
            total += b.values[i];
            // Keeps each total within the 32 bits of m_firsts.
            if (total > 0xFFFFFFFFu) Damaged();
            m_firsts[i + 1] = static_cast<std::uint32_t>(total);
        }
        // The ids start right behind the 4-byte word P.
        s.Seek(entry + 4);
        CheckCount(s, total, shortIds ? 16 : 32);
        m_ids.resize(total);
        for (auto& id : m_ids) id = shortIds ? s.ReadBitsValue(16) : s.ReadUInt32();
    }
    bool GetSubList(std::uint32_t subKey, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) override {
        const std::ptrdiff_t i = Find(subKey);
        if (i < 0) {
            ReportErrorCode(error, -9);
            return false;
        }
        // The slice is copied, so the list does not depend on this entry staying alive.
        CreateCounted<CNimsIdList>(out, std::vector<std::uint32_t>(m_ids.begin() + m_firsts[i],
                                                                   m_ids.begin() + m_firsts[i + 1]));
        return true;
    }
    bool Contains(std::uint32_t subKey, std::uint32_t id) override {
        const std::ptrdiff_t i = Find(subKey);
        if (i < 0) return false;
        // Stops at the first id not below the wanted one, which relies on ascending ids within a
        // sub-key. Looking for 7 in 4, 9, 12 stops at 9 and gives false.
        for (std::uint32_t k = m_firsts[i]; k < m_firsts[i + 1]; ++k) {
            if (m_ids[k] >= id) return m_ids[k] == id;
        }
        return false;
    }

private:
    std::vector<std::uint32_t> m_firsts;
    std::vector<std::uint32_t> m_ids;
};

// Kind 2: a nested index per sub-key, walked whole.
class CNestedListEntry final : public CNimsEntry {
public:
    CNestedListEntry(const CMyUnkPtr<CBitStream>& stream, std::uint32_t entry) : m_stream(stream) {
        CBitStream& s = *stream;
        SeekChecked(s, entry);
        // Reads P and jumps to it; the sub-key block lies there.
        SeekChecked(s, s.ReadUInt32());
        SSubKeyBlock b = ReadSubKeyBlock(s);
        m_subKeys = std::move(b.subKeys);
        // These positions are not checked here; OpenNimsIndex checks one when its list is asked
        // for.
        m_positions = std::move(b.values);
    }
    bool GetSubList(std::uint32_t subKey, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) override {
        const std::ptrdiff_t i = Find(subKey);
        if (i < 0) {
            ReportErrorCode(error, -9);
            return false;
        }
        return Guarded(
            [&] {
                CMyUnkPtr<IRecordIterator> list;
                // The list owns the enumerator and e only borrows it. It goes to out after Load
                // has succeeded, so a failure leaves out untouched. The caller must call Reset
                // before Next gives any ids.
                CNimsEnumerator* e = CreateCounted<CNimsEnumerator>(list);
                e->Load(m_stream, m_positions[i]);
                out = std::move(list);
                return true;
            },
            [&](CException* e) {
                CIMExceptionEx::ReportTo(e, error);
                return false;
            });
    }
    // The nested ids come key by key and need not ascend as a whole, so the walk runs until the id
    // is found or the list ends. A list that fails to open counts as not containing the id.
    bool Contains(std::uint32_t subKey, std::uint32_t id) override {
        CMyUnkPtr<IRecordIterator> list;
        if (!GetSubList(subKey, list, nullptr) || !list->Reset()) return false;
        std::uint32_t v = 0;
        while (!list->IsEnd() && list->Next(&v))
            if (v == id) return true;
        return false;
    }

private:
    CMyUnkPtr<CBitStream> m_stream;
    std::vector<std::uint32_t> m_positions;
};

// Kind 3: a set per sub-key, an id list or a bit run.
class CSetEntry final : public CNimsEntry {
public:
    CSetEntry(const CMyUnkPtr<CBitStream>& stream, std::uint32_t entry) : m_stream(stream) {
        CBitStream& s = *stream;
        SeekChecked(s, entry);
        SeekChecked(s, s.ReadUInt32());
        SSubKeyBlock b = ReadSubKeyBlock(s);
        m_subKeys = std::move(b.subKeys);
        m_sets.resize(m_subKeys.size());
        for (std::size_t i = 0; i < m_sets.size(); ++i) {
            SSet& set = m_sets[i];
            SeekChecked(s, b.values[i]);
            set.kind = s.ReadUInt32();
            if (set.kind == 1) {
                const std::uint32_t c = s.ReadUInt32();
                CheckCount(s, c, 1);
                netcoders::CDeltaFieldCoder coder;
                coder.SetStream(&s);
                coder.Begin();
                set.ids.resize(c);
                for (auto& id : set.ids) id = static_cast<std::uint32_t>(netcoders::ReadInt32Value(coder));
                if (!coder.End()) Damaged();
                // The first stored id must be the largest; an empty set passes, as the loop does
                // not run. Sorting and dropping repeats then turns 9, 2, 5, 5 into 2, 5, 9, the
                // order Contains needs for its binary search.
                for (std::uint32_t id : set.ids)
                    if (id > set.ids[0]) Damaged();
                std::sort(set.ids.begin(), set.ids.end());
                set.ids.erase(std::unique(set.ids.begin(), set.ids.end()), set.ids.end());
            } else if (set.kind == 2) {
                set.start = s.ReadUInt32();
                set.count = s.ReadUInt32();
                // The last id, start + count - 1, must fit in 32 bits. From start 0xFFFFFFFE a
                // count of 2 passes and 3 is damage.
                if (set.count > 0 && set.start > 0xFFFFFFFFu - (set.count - 1)) Damaged();
                CheckCount(s, set.count, 1);
                set.bitsAt = s.GetBytePosition();
                // The bits are read when asked.
            } else {
                AfxThrowNotSupportedException();
            }
        }
    }
    bool GetSubList(std::uint32_t subKey, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error) override {
        const std::ptrdiff_t i = Find(subKey);
        if (i < 0) {
            ReportErrorCode(error, -9);
            return false;
        }
        const SSet& set = m_sets[i];
        std::vector<std::uint32_t> ids;
        if (set.kind == 1) {
            ids = set.ids;
        } else {
            // Other reads may have moved the shared stream since the entry was built, so the run's
            // start is sought again.
            m_stream->Seek(set.bitsAt);
            for (std::uint32_t j = 0; j < set.count; ++j)
                if (m_stream->ReadBitValue()) ids.push_back(set.start + j);
        }
        CreateCounted<CNimsIdList>(out, std::move(ids));
        return true;
    }
    bool Contains(std::uint32_t subKey, std::uint32_t id) override {
        const std::ptrdiff_t i = Find(subKey);
        if (i < 0) return false;
        const SSet& set = m_sets[i];
        if (set.kind == 1) return std::binary_search(set.ids.begin(), set.ids.end(), id);
        // Testing id < start first keeps the unsigned subtraction from wrapping.
        if (id < set.start || id - set.start >= set.count) return false;
        const std::uint32_t j = id - set.start;
        // Goes to the 32-bit word that holds the bit, then skips within it: for j = 70 that is 8
        // bytes on and 6 bits further.
        m_stream->Seek(set.bitsAt + 4 * (j / 32));
        m_stream->SkipBits(j % 32);
        return m_stream->ReadBitValue() != 0;
    }

private:
    // Kind 1 uses ids alone; kind 2 uses start, count and bitsAt, the byte position of its first
    // bit.
    struct SSet {
        std::uint32_t kind = 0;
        std::vector<std::uint32_t> ids;
        std::uint32_t start = 0, count = 0, bitsAt = 0;
    };
    std::vector<SSet> m_sets;
    CMyUnkPtr<CBitStream> m_stream;
};

}  // namespace

// Binary search, valid because ReadSubKeyBlock accepts only strictly increasing sub-keys.
std::ptrdiff_t CNimsEntry::Find(std::uint32_t subKey) const {
    const auto it = std::lower_bound(m_subKeys.begin(), m_subKeys.end(), subKey);
    if (it == m_subKeys.end() || *it != subKey) return -1;
    return it - m_subKeys.begin();
}

void CNimsIndex::Open(CMyUnkPtr<CBitStream> stream, std::uint32_t position) {
    try {
        CBitStream& s = *stream;
        SeekChecked(s, position);
        if (s.ReadUInt32() != kTag) AfxThrowNotSupportedException();
        if (s.ReadUInt32() != 0) AfxThrowNotSupportedException();
        m_kind = s.ReadUInt32();
        m_flags = s.ReadUInt32();
        const std::uint32_t divisor = GetKeySplitterDivisor(s.ReadUInt32());
        if (divisor == 0) AfxThrowNotSupportedException();
        const std::uint32_t n = s.ReadUInt32();
        if (n == 0) AfxThrowNotSupportedException();
        // A dense index stores one word per entry, the position; others store a key as well. For
        // 10 entries, 320 or 640 bits must remain.
        CheckCount(s, std::uint64_t{n} * (Dense() ? 1 : 2), 32);
        std::vector<std::uint32_t> keys;
        if (!Dense()) {
            keys.resize(n);
            for (auto& k : keys) k = s.ReadUInt32();
            for (std::size_t i = 1; i < n; ++i)
                if (keys[i] <= keys[i - 1]) Damaged();
        }
        std::vector<std::uint32_t> positions(n);
        for (auto& p : positions) p = s.ReadUInt32();
        m_splitter = CreateKeySplitter(divisor);
        // The tables are taken over only after all reads have succeeded.
        m_keys.swap(keys);
        m_positions.swap(positions);
        m_stream = std::move(stream);
    } catch (...) {
        // With the tables empty, GetList finds no entry for any key after a failed opening.
        m_keys.clear();
        m_positions.clear();
        m_splitter.reset();
        throw;
    }
}

bool CNimsIndex::GetList(std::uint64_t key, CMyUnkPtr<CNimsEntry>& out, CIMErrorInfo* error) {
    std::int64_t entry = -1;
    if (Dense()) {
        // Dense keys are the entry numbers themselves, taken from the low 32 bits. In the other
        // form the whole 64-bit key is compared, so one above 0xFFFFFFFF matches nothing.
        const std::uint32_t low = static_cast<std::uint32_t>(key);
        if (low < m_positions.size()) entry = low;
    } else {
        entry = FindBlock(static_cast<std::uint32_t>(m_keys.size()), [&](std::uint32_t i) {
            return key < m_keys[i] ? -1 : key > m_keys[i] ? 1 : 0;
        });
    }
    if (entry < 0 || m_stream.IsEmpty()) {
        ReportErrorCode(error, -9);
        return false;
    }
    return Guarded(
        [&] {
            const std::uint32_t at = m_positions[static_cast<std::size_t>(entry)];
            // A value list reads all it needs while being built and keeps no stream. The other two
            // get the counted pointer because they read again when a list is asked for.
            if (m_kind == 1) CreateCounted<CValueListEntry>(out, *m_stream, at, (m_flags & 2) != 0);
            else if (m_kind == 2) CreateCounted<CNestedListEntry>(out, m_stream, at);
            else CreateCounted<CSetEntry>(out, m_stream, at);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool OpenNimsIndex(const CMyUnkPtr<CBitStream>& stream, std::uint32_t position, CMyUnkPtr<CNimsIndex>& out,
                   CIMErrorInfo* error) {
    return Guarded(
        [&] {
            CBitStream& s = *stream;
            SeekChecked(s, position);
            if (s.ReadUInt32() != CNimsIndex::kTag) AfxThrowNotSupportedException();
            if (s.ReadUInt32() != 0) AfxThrowNotSupportedException();
            // The kind is checked here because Open stores it unchecked and GetList treats
            // anything but 1 and 2 as sets. Open then seeks back and reads the header again.
            const std::uint32_t kind = s.ReadUInt32();
            if (kind < 1 || kind > 3) Damaged();
            CMyUnkPtr<CNimsIndex> index;
            CreateCounted<CNimsIndex>(index)->Open(stream, position);
            out = std::move(index);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

void CNimsEnumerator::Load(const CMyUnkPtr<CBitStream>& stream, std::uint32_t position) {
    CIMErrorInfo error;
    // Turns the reported error back into an exception for the caller's guard.
    if (!OpenNimsIndex(stream, position, m_index, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
    // A dense index has no key table, so there is nothing to walk and Reset gives false.
    m_keys = m_index->Keys();
}

bool CNimsEnumerator::Enter(std::size_t keyIndex) {
    m_keyIndex = keyIndex;
    // Dropped first, so that failing to find the key or its list leaves no list, which Next and
    // IsEnd take as the end.
    m_list.Reset();
    if (keyIndex >= m_keys.size()) return false;
    CMyUnkPtr<CNimsEntry> entry;
    if (!m_index->GetList(m_keys[keyIndex], entry, nullptr)) return false;
    if (!entry->GetSubList(m_keys[keyIndex], m_list, nullptr)) return false;
    return m_list->Reset();
}

bool CNimsEnumerator::Reset() {
    if (m_index.IsEmpty()) return false;
    return Enter(0);
}

bool CNimsEnumerator::Next(std::uint32_t* out) {
    // Loops because the current list may be spent: it then enters the next key and tries again,
    // until an id comes out or the keys run out.
    while (!m_list.IsEmpty()) {
        if (!m_list->IsEnd() && m_list->Next(out)) return true;
        if (m_keyIndex + 1 >= m_keys.size()) {
            m_list.Reset();
            m_keyIndex = m_keys.size();
            return false;
        }
        if (!Enter(m_keyIndex + 1)) return false;
    }
    return false;
}

bool CNimsEnumerator::IsEnd() const {
    if (m_list.IsEmpty()) return true;
    // Between two keys this is false even if the following lists yield nothing, so callers must
    // also heed what Next returns.
    return m_keyIndex + 1 >= m_keys.size() && m_list->IsEnd();
}
