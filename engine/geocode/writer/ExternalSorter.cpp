#include "engine/geocode/writer/ExternalSorter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/core/io/Coding.h"
#include "engine/geocode/writer/CompactTexts.h"
#include "platform/mfc/exceptions.h"

namespace geocode {

namespace {

constexpr std::size_t kIoBuffer = 0x10000;

std::size_t UnitCount(const char16_t* p) {
    std::size_t n = 0;
    while (p[n]) ++n;
    return n;
}

// Elements of the given size to reserve for n of them. A large
// reservation is made past 32 MiB: glibc raises its mmap threshold to the
// size of a freed mapped block up to that, after which the writer's later
// large arrays would come from the heap and stay resident once freed. Only
// the pages used count.
std::size_t UnraisedCount(std::size_t n, std::size_t size) {
    constexpr std::size_t kMapped = 0x20000, kUnraised = std::size_t(32) << 20;
    return n * size > kMapped ? std::max(n, kUnraised / size + 1) : n;
}

[[noreturn]] void ShortRecord() { AfxThrowFileException(CFileException::endOfFile, -1, nullptr); }

// Records in the plain codec's form (value, unit count, units; all
// little-endian) appended to a store through a buffer (left uninitialised:
// a run of a few records touches only what it writes).
class CRunWriter {
public:
    explicit CRunWriter(const CMyUnkPtr<CByteStreamI>& store) : m_store(store), m_buffer(new BYTE[kIoBuffer]) {}
    void Put(std::uint32_t value, const char16_t* text, std::size_t n) {
        if (m_used + 8 > kIoBuffer) Flush();
        decore::StoreUInt32(m_buffer.get() + m_used, value);
        decore::StoreUInt32(m_buffer.get() + m_used + 4, static_cast<std::uint32_t>(n));
        m_used += 8;
        while (n) {
            if (m_used + 2 > kIoBuffer) Flush();
            const std::size_t step = std::min(n, (kIoBuffer - m_used) / 2);
            BYTE* out = m_buffer.get() + m_used;
            for (std::size_t i = 0; i < step; ++i) decore::StoreUInt16(out + 2 * i, text[i]);
            m_used += 2 * step;
            text += step;
            n -= step;
        }
    }
    void Flush() {
        if (m_used) m_store->Write(m_buffer.get(), static_cast<std::uint32_t>(m_used));
        m_used = 0;
    }

private:
    CMyUnkPtr<CByteStreamI> m_store;
    std::unique_ptr<BYTE[]> m_buffer;
    std::size_t m_used = 0;
};

// Reads a store of plain-codec records from its start to the end taken
// before rewinding; the current record's text is kept terminated.
class CRunReader {
public:
    explicit CRunReader(const CMyUnkPtr<CByteStreamI>& store) : m_store(store), m_buffer(kIoBuffer) {
        m_left = store->Seek(0, CByteStreamI::kEnd);
        store->Seek(0, CByteStreamI::kBegin);
    }
    bool More() const { return m_left > 0 || m_at < m_held; }
    void Read() {
        const BYTE* head = Take(8);
        m_value = decore::LoadUInt32(head);
        const std::uint32_t n = decore::LoadUInt32(head + 4);
        if (2 * std::uint64_t(n) > m_left + (m_held - m_at)) ShortRecord();
        if (m_text.size() < std::size_t(n) + 1) m_text.resize(std::size_t(n) + 1);
        const BYTE* units = Take(2 * std::size_t(n));
        for (std::uint32_t i = 0; i < n; ++i) m_text[i] = static_cast<char16_t>(decore::LoadUInt16(units + 2 * i));
        m_text[n] = 0;
        m_units = n;
    }
    std::uint32_t Value() const { return m_value; }
    const char16_t* Text() const { return m_text.data(); }
    std::size_t Units() const { return m_units; }

private:
    // n contiguous bytes of the store.
    const BYTE* Take(std::size_t n) {
        if (m_held - m_at < n) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_held - m_at);
            m_held -= m_at;
            m_at = 0;
            if (m_buffer.size() < n) m_buffer.resize(n);
            while (m_held < n) {
                const std::uint64_t want = std::min<std::uint64_t>(m_buffer.size() - m_held, m_left);
                const std::uint32_t got =
                    want ? m_store->Read(m_buffer.data() + m_held, static_cast<std::uint32_t>(want)) : 0;
                if (got == 0) ShortRecord();
                m_held += got;
                m_left -= got;
            }
        }
        const BYTE* p = m_buffer.data() + m_at;
        m_at += n;
        return p;
    }

    CMyUnkPtr<CByteStreamI> m_store;
    std::vector<BYTE> m_buffer;
    std::size_t m_at = 0, m_held = 0;
    std::uint64_t m_left = 0;  // bytes of the store not yet buffered
    std::vector<char16_t> m_text{0};
    std::size_t m_units = 0;
    std::uint32_t m_value = 0;
};

// Hands the records of a run to SortInto's consumer.
class CTakeWriter {
public:
    explicit CTakeWriter(const CExternalSorter::Take& take) : m_take(take) {}
    void Put(std::uint32_t value, const char16_t* text, std::size_t n) { m_take(value, text, n); }
    void Flush() {}

private:
    const CExternalSorter::Take& m_take;
};

// The same two roles through any record codec.
class CCodecWriter {
public:
    CCodecWriter(CTextValueCodec& codec, const CMyUnkPtr<CByteStreamI>& store) : m_codec(codec), m_store(store) {}
    void Put(std::uint32_t value, const char16_t* text, std::size_t) {
        m_record.text = text;
        m_record.value = value;
        m_codec.Write(m_record, m_store);
    }
    void Flush() {}

private:
    CTextValueCodec& m_codec;
    CMyUnkPtr<CByteStreamI> m_store;
    CKeyRecord m_record;
};

class CCodecReader {
public:
    CCodecReader(CTextValueCodec& codec, const CMyUnkPtr<CByteStreamI>& store) : m_codec(codec), m_store(store) {
        m_end = store->Seek(0, CByteStreamI::kEnd);
        store->Seek(0, CByteStreamI::kBegin);
    }
    bool More() const { return m_position < m_end; }
    void Read() {
        m_codec.Read(m_record, m_store);
        m_position = m_store->Seek(0, CByteStreamI::kCurrent);
    }
    std::uint32_t Value() const { return m_record.value; }
    const char16_t* Text() const { return m_record.text.GetString(); }
    std::size_t Units() const { return UnitCount(Text()); }

private:
    CTextValueCodec& m_codec;
    CMyUnkPtr<CByteStreamI> m_store;
    CKeyRecord m_record;
    std::uint64_t m_end = 0, m_position = 0;
};

}  // namespace

char16_t CExternalSorter::UnitAt(std::uint32_t text, std::size_t i) const {
    return CompactUnitAt(m_bytes.data() + (text & kOffsetMask), static_cast<ECompactForm>(text >> kFormShift), i);
}

const char16_t* CExternalSorter::TextOf(std::uint32_t text, std::vector<char16_t>& buffer, std::size_t* units) const {
    buffer.clear();
    for (std::size_t i = 0;; ++i) {
        const char16_t u = UnitAt(text, i);
        buffer.push_back(u);
        if (!u) break;
    }
    if (units) *units = buffer.size() - 1;
    return buffer.data();
}

// Weights of the two units of the run's text at depth (0 past the
// terminator), the first one high: packed prefixes order as the texts do.
std::uint32_t CExternalSorter::PackedAt(std::uint32_t text, std::size_t depth) const {
    const char16_t first = UnitAt(text, depth);
    if (!first) return 0;
    const char16_t second = UnitAt(text, depth + 1);
    return std::uint32_t(WeightAfter(depth ? UnitAt(text, depth - 1) : 0, first)) << 16 | WeightAfter(first, second);
}

std::uint32_t CExternalSorter::ValueOf(std::uint32_t text) const {
    const std::size_t at = text & kOffsetMask;
    if (at >= m_sequenceEnd) return decore::LoadUInt32(m_bytes.data() + at - 4);
    // From the last marked text at or before it, text by text.
    const std::size_t mark = static_cast<std::size_t>(
        std::upper_bound(m_marks.begin(), m_marks.end(), static_cast<std::uint32_t>(at)) - m_marks.begin() - 1);
    std::size_t rank = mark * kMarkEvery, from = m_marks[mark];
    while (from < at) {
        const auto form = static_cast<ECompactForm>(m_forms[rank / 4] >> (2 * (rank % 4)) & 3);
        from += CompactBytesAt(m_bytes.data() + from, form);
        ++rank;
    }
    return m_firstValue + static_cast<std::uint32_t>(rank);
}

std::uint64_t CExternalSorter::RecordBytes(std::size_t units) {
    // The terminated text and 20 bytes (a run holds a 4-byte entry, its
    // text's form and mark or its value in 4 bytes, and while it sorts up
    // to 8 bytes of key beside the entry).
    return 2 * (static_cast<std::uint64_t>(units) + 1) + 16 + 4;
}

void CExternalSorter::CheckCancel() {
    if (m_proceed && !m_proceed()) throw CLookupCancelled();
}

CExternalSorter::Store CExternalSorter::NewStore() {
    ++m_storesCreated;
    return CreateTempStream(kRunStoreBuffer);
}

CExternalSorter::CExternalSorter(const CExternalSorter& other)
    : m_map(other.m_map), m_noCase(other.m_noCase) {
    m_weightTable = other.m_weightTable;
    m_weights = other.m_weights;
    m_weighted = other.m_weighted;
}

void CExternalSorter::PrepareWeights() {
    if (m_weights) return;
    auto table = std::make_shared<std::vector<char16_t>>(0x10000);
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const char16_t u = static_cast<char16_t>(c);
        (*table)[c] = m_map.Mapped(m_noCase ? UpperUnit(u) : u);
    }
    m_weights = table->data();
    m_weighted = m_weights[0] == 0;
    m_weightTable = std::move(table);
}

int CExternalSorter::CompareWeighted(const char16_t* a, const char16_t* b) const {
    if (!m_weighted) return Compare(a, b);
    auto weight = [this](const char16_t* p, std::size_t i) { return WeightAfter(i ? p[i - 1] : 0, p[i]); };
    std::size_t i = 0;
    while (a[i] && weight(a, i) == weight(b, i)) ++i;
    return static_cast<int>(weight(a, i)) - static_cast<int>(weight(b, i));
}

std::uint32_t CExternalSorter::Sort(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                                    const CMyUnkPtr<CByteStreamI>& finalSink, std::function<bool()> proceed) {
    return Run(source, budget, codec, finalSink, nullptr, std::move(proceed), 0);
}

std::uint32_t CExternalSorter::SortInto(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                                        const Take& take, std::function<bool()> proceed, std::uint64_t sizeHint) {
    return Run(source, budget, codec, {}, &take, std::move(proceed), sizeHint);
}

std::uint32_t CExternalSorter::Run(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                                   const CMyUnkPtr<CByteStreamI>& finalSink, const Take* take,
                                   std::function<bool()> proceed, std::uint64_t sizeHint) {
    m_budget = budget;
    m_codec = &codec;
    m_plainCodec = typeid(codec) == typeid(CTextValueCodec);
    m_sink = finalSink;
    m_take = take;
    m_sizeHint = sizeHint;
    m_proceed = std::move(proceed);
    m_lists.assign(4, {});
    m_live = 0;
    m_count = 0;
    m_runsFormed = 0;
    m_storesCreated = 0;
    PrepareWeights();
    try {
        FormRuns(source);
        // More than one run: SortInto's records are merged into a store first.
        if (m_take && m_live > 0) m_sink = NewStore();
        MergeRuns();
        if (m_take && m_sink) TakeStored();
    } catch (...) {
        Reset();
        throw;
    }
    Reset();
    return m_count;
}

void CExternalSorter::TakeStored() {
    auto takeAll = [this](auto& reader) {
        while (reader.More()) {
            CheckCancel();
            reader.Read();
            (*m_take)(reader.Value(), reader.Text(), reader.Units());
        }
    };
    if (m_plainCodec) {
        CRunReader reader(m_sink);
        takeAll(reader);
    } else {
        CCodecReader reader(*m_codec, m_sink);
        takeAll(reader);
    }
}

void CExternalSorter::Reset() {
    m_lists.clear();
    m_live = 0;
    m_sink.Reset();
    m_take = nullptr;
    m_proceed = {};
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_marks = std::vector<std::uint32_t>();
    m_forms = std::vector<std::uint8_t>();
    m_textA = m_textB = std::vector<char16_t>();
}

// Entries ordered by the packed weights of their texts' first two units; a
// group of equal keys whose texts go on is refined by the next two units,
// until the texts end. A run of up to kSmallRun records is sorted on keys
// read from the texts as compared, its ranges of up to kKeyedGroup entries
// with their keys packed beside (a small run's sort is short, and holds
// little beside its texts); a larger run's ranges all with their keys
// beside, within what its records account for. Either gives the same order:
// the sort makes the same comparisons with the same outcomes.
void CExternalSorter::SortRun() {
    std::vector<SKeyed> keyed;
    std::vector<SRange> open;
    SortEntries(
        m_entries, [this](std::uint32_t e, std::size_t depth) { return PackedAt(e, depth); },
        [this](std::uint32_t a, std::uint32_t b) { return Compare(TextOf(a, m_textA), TextOf(b, m_textB)) < 0; },
        keyed, open);
}

// The sort of a run's entries: packedAt(entry, depth) as PackedAt, less
// the texts' order when they are not weighted. Its outcome depends only on
// the entries' order and the answers of the two.
template <class Packed, class Less>
void CExternalSorter::SortEntries(std::vector<std::uint32_t>& entries, const Packed& packedAt, const Less& less,
                                  std::vector<SKeyed>& keyed, std::vector<SRange>& open) const {
    constexpr std::size_t kSmallRun = std::size_t(1) << 20, kKeyedGroup = 0x1000;
    const bool small = entries.size() <= kSmallRun;
    if (!m_weighted) {
        std::sort(entries.begin(), entries.end(), less);
        return;
    }
    std::uint32_t* e = entries.data();
    auto sortRange = [&](std::size_t begin, std::size_t end, std::size_t depth) {
        if (small && end - begin > kKeyedGroup) {
            std::sort(e + begin, e + end,
                      [&packedAt, depth](std::uint32_t a, std::uint32_t b) { return packedAt(a, depth) < packedAt(b, depth); });
            return;
        }
        keyed.resize(end - begin);
        for (std::size_t i = begin; i < end; ++i) keyed[i - begin] = {packedAt(e[i], depth), e[i]};
        std::sort(keyed.begin(), keyed.end(), [](const SKeyed& a, const SKeyed& b) { return a.key < b.key; });
        for (std::size_t i = begin; i < end; ++i) e[i] = keyed[i - begin].entry;
    };
    // Sorted ranges being refined, each from its next group on: one per
    // depth at most, groups being disjoint.
    sortRange(0, entries.size(), 0);
    open.assign(1, {0, entries.size(), 0, 0});
    while (!open.empty()) {
        SRange& r = open.back();
        if (r.next >= r.end) {
            open.pop_back();
            continue;
        }
        const std::size_t i = r.next, depth = r.depth;
        const std::uint32_t key = packedAt(e[i], depth);
        std::size_t j = i + 1;
        while (j < r.end && packedAt(e[j], depth) == key) ++j;
        r.next = j;
        if (j - i > 1 && (key & 0xFFFF) != 0) {
            sortRange(i, j, depth + 2);
            open.push_back({i, j, depth + 2, i});
        }
    }
}

void CExternalSorter::SortHeld(const SHeldRecords& records, std::vector<std::uint32_t>& order) {
    PrepareWeights();
    order.resize(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    const char16_t* units = records.units.data();
    const std::size_t* starts = records.starts.data();
    SortEntries(
        order,
        [this, units, starts](std::uint32_t r, std::size_t depth) -> std::uint32_t {
            const char16_t* t = units + starts[r] + depth;
            if (!t[0]) return 0;
            return std::uint32_t(WeightAfter(depth ? t[-1] : 0, t[0])) << 16 | WeightAfter(t[0], t[1]);
        },
        [this, units, starts](std::uint32_t a, std::uint32_t b) { return Compare(units + starts[a], units + starts[b]) < 0; },
        m_heldKeyed, m_heldOpen);
    // What a large sort needed is not held on.
    constexpr std::size_t kKeptKeyed = 0x1000;
    if (m_heldKeyed.capacity() > kKeptKeyed) m_heldKeyed = std::vector<SKeyed>();
}

template <class Out>
void CExternalSorter::WriteRun(Out& out) {
    std::size_t n = 0;
    for (const std::uint32_t e : m_entries) {
        const char16_t* text = TextOf(e, m_textA, &n);
        out.Put(ValueOf(e), text, n);
    }
    out.Flush();
}

void CExternalSorter::FormRuns(Source& source) {
    if (!source.Begin()) throw std::runtime_error("the key records could not be read from the start");
    std::size_t f = 0;
    CKeyRecord record;
    // Both arrays start small and, once that is outgrown, are given at once
    // all a run can hold (pages are only touched as records arrive).
    // A sort whose records are known to be fewer starts with what they need.
    const std::size_t maxEntries = m_budget / RecordBytes(0) + 2;
    const std::uint64_t firstBytes = m_sizeHint ? std::min<std::uint64_t>(m_sizeHint, 0x10000) : 0x10000;
    m_bytes.reserve(std::min<std::size_t>(std::size_t(m_budget) + 2, static_cast<std::size_t>(firstBytes)));
    const std::uint64_t firstEntries = m_sizeHint ? std::min<std::uint64_t>(m_sizeHint / RecordBytes(0) + 2, 0x1000) : 0x1000;
    m_entries.reserve(std::min<std::size_t>(maxEntries, static_cast<std::size_t>(firstEntries)));
    while (!source.AtEnd()) {
        m_bytes.clear();
        m_entries.clear();
        m_marks.clear();
        m_forms.clear();
        m_sequenceEnd = SIZE_MAX;
        std::uint64_t size = 0;
        while (!source.AtEnd() && size < m_budget) {
            CheckCancel();
            if (!source.Next(record)) {
                if (source.AtEnd()) break;
                throw std::runtime_error("a key record could not be read");
            }
            const std::u16string_view text(record.text.GetString());
            const SCompactShape shape = CompactShapeOf(text);
            const std::size_t bytes = shape.Bytes();
            if (m_entries.empty()) m_firstValue = record.value;
            if (m_sequenceEnd == SIZE_MAX && record.value != static_cast<std::uint32_t>(m_firstValue + m_entries.size()))
                m_sequenceEnd = m_bytes.size();
            const std::size_t prefix = m_sequenceEnd == SIZE_MAX ? 0 : 4;
            const std::size_t at = m_bytes.size() + prefix;
            if (at + bytes > kOffsetMask) AfxThrowMemoryException();
            // Room for the texts of the whole run at once (they account
            // for at least their bytes).
            if (at + bytes > m_bytes.capacity()) m_bytes.reserve(std::max(at + bytes, std::size_t(m_budget) + bytes));
            if (m_entries.size() == m_entries.capacity()) {
                const std::size_t n = std::max(maxEntries, 2 * m_entries.size());
                m_entries.reserve(UnraisedCount(n, sizeof(std::uint32_t)));
                if (!prefix) {
                    m_marks.reserve(UnraisedCount(n / kMarkEvery + 1, sizeof(std::uint32_t)));
                    m_forms.reserve(UnraisedCount(n / 4 + 1, 1));
                }
            }
            m_bytes.resize(at + bytes);
            if (prefix) {
                decore::StoreUInt32(m_bytes.data() + at - 4, record.value);
            } else {
                const std::size_t rank = m_entries.size();
                if (rank % kMarkEvery == 0) m_marks.push_back(static_cast<std::uint32_t>(at));
                if (rank % 4 == 0) m_forms.push_back(0);
                m_forms.back() = static_cast<std::uint8_t>(m_forms.back() | static_cast<unsigned>(shape.form) << (2 * (rank % 4)));
            }
            StoreCompact(m_bytes.data() + at, text, shape);
            m_entries.push_back(static_cast<std::uint32_t>(at) | static_cast<std::uint32_t>(shape.form) << kFormShift);
            const std::size_t n = shape.units;
            size += RecordBytes(n);
            ++m_count;
        }
        SortRun();
        const bool onlyRun = m_runsFormed == 0 && source.AtEnd();
        if (onlyRun && m_take) {
            CTakeWriter writer(*m_take);
            WriteRun(writer);
            return;
        }
        Store out = onlyRun ? m_sink : NewStore();
        if (m_plainCodec) {
            CRunWriter writer(out);
            WriteRun(writer);
        } else {
            CCodecWriter writer(*m_codec, out);
            WriteRun(writer);
        }
        if (onlyRun) return;
        ++m_runsFormed;
        m_lists[f].push_back(out);
        ++m_live;
        f ^= 1;
    }
}

void CExternalSorter::MergeRuns() {
    // The run arrays are done with; the merge holds only its buffers.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_marks = std::vector<std::uint32_t>();
    m_forms = std::vector<std::uint8_t>();
    std::size_t i = 0, o = 2;
    while (m_live >= 2) {
        std::size_t f = 0;
        while (!m_lists[i].empty() && !m_lists[i + 1].empty()) {
            CheckCancel();
            Store out = m_live == 2 ? m_sink : NewStore();
            Store a = m_lists[i].front(), b = m_lists[i + 1].front();
            m_lists[i].erase(m_lists[i].begin());
            m_lists[i + 1].erase(m_lists[i + 1].begin());
            m_live -= 2;
            MergeTwoRuns(a, b, out);
            if (out.Get() != m_sink.Get()) {
                m_lists[o + f].push_back(out);
                ++m_live;
            }
            f ^= 1;
        }
        for (std::size_t l : {i, i + 1}) {
            if (!m_lists[l].empty()) {
                m_lists[o + f].push_back(m_lists[l].front());
                m_lists[l].erase(m_lists[l].begin());
            }
        }
        i = i == 2 ? 0 : 2;
        o = 2 - i;
    }
}

void CExternalSorter::MergeTwoRuns(const Store& a, const Store& b, const Store& out) {
    if (m_plainCodec) {
        CRunReader ra(a), rb(b);
        CRunWriter writer(out);
        MergeInputs(ra, rb, writer);
        writer.Flush();
    } else {
        CCodecReader ra(*m_codec, a), rb(*m_codec, b);
        CCodecWriter writer(*m_codec, out);
        MergeInputs(ra, rb, writer);
    }
}

template <class In, class Out>
void CExternalSorter::MergeInputs(In& a, In& b, Out& out) {
    auto put = [&](const In& r) { out.Put(r.Value(), r.Text(), r.Units()); };
    bool pendingA = false, pendingB = false;  // read and not yet written
    while (a.More() && b.More()) {
        CheckCancel();
        if (!pendingA) a.Read(), pendingA = true;
        if (!pendingB) b.Read(), pendingB = true;
        if (CompareWeighted(a.Text(), b.Text()) < 0) {
            put(a);
            pendingA = false;
        } else {
            put(b);
            pendingB = false;
        }
    }
    // One run is used up; its pending record goes before the first record
    // of the other that it compares less than, or after the last.
    const bool aDone = !a.More();
    In& rest = aDone ? b : a;
    In& held = aDone ? a : b;
    bool holding = aDone ? pendingA : pendingB;
    bool nextPending = aDone ? pendingB : pendingA;
    for (;;) {
        if (!nextPending) {
            if (!rest.More()) break;
            rest.Read();
        }
        nextPending = false;
        if (holding) {
            CheckCancel();
            if (CompareWeighted(held.Text(), rest.Text()) < 0) {
                put(held);
                holding = false;
            }
        }
        put(rest);
    }
    if (holding) put(held);
}

}  // namespace geocode
