#include "engine/geocode/writer/LookupIndexWriter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "engine/core/io/Coding.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/model/ModelRecords.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/ExternalSorter.h"
#include "engine/geocode/writer/FeatureIndexWriter.h"
#include "engine/geocode/writer/FeatureKeys.h"
#include "engine/geocode/writer/KeyRows.h"
#include "engine/geocode/writer/KeyTexts.h"
#include "engine/geocode/writer/OrderedWork.h"
#include "engine/geocode/writer/RowSpill.h"
#include "engine/geocode/writer/SubstitutionMaps.h"
#include "platform/win32/paths.h"

namespace geocode {

namespace {

constexpr std::uint32_t kRidsPerBlock = 1000;
constexpr std::uint32_t kKeysPerBlock = 1000;
constexpr std::uint32_t kCidsPerBlock = 500;
constexpr std::uint32_t kOidsPerBlock = 2000;
constexpr std::uint32_t kOidEndsPerBlock = 1000;
constexpr std::uint32_t kIndexPositionsPerBlock = 100;
constexpr std::uint32_t kTokensPerBlock = 40;
constexpr std::uint32_t kTokenIdsPerBlock = 40;
constexpr std::uint32_t kFilterKeysPerBlock = 500;
constexpr std::uint32_t kFilterCidsPerBlock = 200;
constexpr std::uint32_t kSectionStringsPerBlock = 100;
constexpr std::uint32_t kTokenTreeFanOut = 60;
constexpr std::uint32_t kTokenTrieThreshold = 100;
constexpr char16_t kSeparator = 13;

// Texts held in memory, row after row, stride texts a row.
// Row texts in one buffer: text i = row * stride + slot spans
// units[ends[i - 1], ends[i]).
struct SRowTexts {
    std::vector<char16_t> units;
    std::vector<std::uint32_t> ends;
    std::size_t stride = 0;
    std::size_t size() const { return stride ? ends.size() / stride : 0; }
    std::u16string_view At(std::size_t row, std::size_t slot) const {
        const std::size_t i = row * stride + slot, b = i ? ends[i - 1] : 0;
        return {units.data() + b, ends[i] - b};
    }
    void Add(const std::u16string& text) {
        if (units.size() + text.size() > UINT32_MAX) throw std::length_error("the feature texts held exceed 2^32 units");
        units.insert(units.end(), text.begin(), text.end());
        ends.push_back(static_cast<std::uint32_t>(units.size()));
    }
};

// The rows of a spill, numbered from 0.
class CSpilledKeyRows final : public CKeyRowSourceI {
public:
    explicit CSpilledKeyRows(CRowSpill& rows) : m_rows(rows) {}
    bool Reset() override {
        m_rows.Rewind();
        m_next = 0;
        return true;
    }
    bool Next(std::uint32_t& id, std::vector<std::u16string>& texts) override {
        if (!m_rows.Next(texts)) return false;
        id = m_next++;
        return true;
    }
    bool IsEnd() const override { return m_next >= m_rows.RowCount(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSpilledKeyRows> m_member{this, FALSE};
    CRowSpill& m_rows;
    std::uint32_t m_next = 0;
};

class CExpanderSource final : public CLookupSourceI<CKeyRecord> {
public:
    explicit CExpanderSource(CRecordKeyExpander& e) : m_e(e) {}
    bool Begin() override { return m_e.Reset(); }
    bool Next(CKeyRecord& r) override { return m_e.Next(r); }
    bool AtEnd() override { return m_e.IsDone(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CExpanderSource> m_member{this, FALSE};
    CRecordKeyExpander& m_e;
};

// The records of an expander over the rows of a spill, in the same order,
// with the rows expanded ahead on workers (each with an expander of its
// own). Chunk c's rows are read from the spill by whoever first needs
// them or a later chunk, the earlier ones kept for their jobs: the spill
// is read once, in order, and only the chunks under way are held. One pass.
class CExpandedAhead final : public CLookupSourceI<CKeyRecord> {
public:
    // A chunk's records: a key of row values[i] each.
    using SChunk = SHeldRecords;
    using Work = COrderedWork<SChunk>;
    using Rows = std::vector<std::vector<std::u16string>>;
    static constexpr std::size_t kRowsPerChunk = 1024, kChunksAhead = 4;

    static std::size_t Chunks(const CRowSpill& rows) { return (rows.RowCount() + kRowsPerChunk - 1) / kRowsPerChunk; }
    CExpandedAhead(CRowSpill& rows, unsigned workers, std::function<std::shared_ptr<CRecordKeyExpander>()> makeExpander)
        : m_rows(rows), m_chunks(Chunks(rows)),
          m_work(m_chunks, workers, kChunksAhead, [this, makeExpander]() -> Work::Job {
              std::shared_ptr<CRecordKeyExpander> expander = makeExpander();
              // A job's rows and keys, their texts kept from chunk to chunk.
              auto rows = std::make_shared<Rows>();
              auto keys = std::make_shared<std::vector<std::u16string>>();
              return [this, expander, rows, keys](std::size_t c) {
                  SChunk out;
                  RowsOf(c, *rows);
                  std::size_t n = 0;  // a row the same as the one before has its keys
                  for (std::size_t r = 0; r < rows->size(); ++r) {
                      if (r == 0 || (*rows)[r] != (*rows)[r - 1]) n = expander->KeysInto((*rows)[r], *keys);
                      for (std::size_t k = 0; k < n; ++k)
                          out.Add((*keys)[k], static_cast<std::uint32_t>(c * kRowsPerChunk + r));
                  }
                  return out;
              };
          }) {}
    bool Begin() override { return m_taken == 0 && m_at == 0; }
    bool Next(CKeyRecord& record) override {
        if (AtEnd()) return false;
        record.text = m_chunk.Text(m_at);
        record.value = m_chunk.values[m_at];
        ++m_at;
        return true;
    }
    bool AtEnd() override {
        while (m_at >= m_chunk.size() && m_taken < m_chunks) {
            m_chunk = m_work.Take(m_taken++);
            m_at = 0;
        }
        return m_at >= m_chunk.size();
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    // The rows of chunk c into out.
    void RowsOf(std::size_t c, Rows& out) {
        std::lock_guard<std::mutex> lock(m_readMutex);
        if (m_read == 0) m_rows.Rewind();
        if (m_read > c) {
            const auto it = m_waiting.find(c);
            out = std::move(it->second);
            m_waiting.erase(it);
            return;
        }
        for (; m_read < c; ++m_read) ReadChunk(m_read, m_waiting[m_read]);
        ReadChunk(c, out);
        ++m_read;
    }
    void ReadChunk(std::size_t c, Rows& rows) {
        rows.resize(std::min<std::size_t>(kRowsPerChunk, m_rows.RowCount() - c * kRowsPerChunk));
        for (std::vector<std::u16string>& row : rows)
            if (!m_rows.Next(row)) throw std::runtime_error("the spilled filter rows end early");
    }

    CMyUnkMember<CExpandedAhead> m_member{this, FALSE};
    CRowSpill& m_rows;
    std::mutex m_readMutex;
    std::size_t m_read = 0;  // chunks read from the spill
    std::map<std::size_t, Rows> m_waiting;
    const std::size_t m_chunks;
    Work m_work;
    SChunk m_chunk;
    std::size_t m_taken = 0, m_at = 0;
};

// Gives the pages of freed memory back to the system once a phase's
// workers are done: what their jobs allocated stays with their threads'
// arenas, where this thread's next phase would not reuse it.
void ReleaseFreedPages() { ::malloc_trim(0); }

// A byte stream held in memory: the sink of sorts small enough to keep.
class CMemoryByteStream final : public CByteStreamI {
public:
    std::uint32_t Read(void* buffer, std::uint32_t count) override {
        const std::uint64_t left = m_at < m_bytes.size() ? m_bytes.size() - m_at : 0;
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
        if (n) std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }
    void Write(const void* buffer, std::uint32_t count) override {
        if (m_at + count > m_bytes.size()) m_bytes.resize(m_at + count);
        if (count) std::memcpy(m_bytes.data() + m_at, buffer, count);
        m_at += count;
    }
    std::uint64_t Seek(std::int64_t offset, int origin) override {
        const std::int64_t base = origin == kBegin ? 0 : origin == kCurrent ? static_cast<std::int64_t>(m_at)
                                                                            : static_cast<std::int64_t>(m_bytes.size());
        if (base + offset < 0) throw std::runtime_error("a seek before the start of a memory stream");
        m_at = static_cast<std::uint64_t>(base + offset);
        return m_at;
    }
    void Commit() override {}
    void Close() override {}
    bool GetPath(const WCHAR**) const override { return false; }
    bool IsOpen() const override { return true; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CMemoryByteStream> m_member{this, FALSE};
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_at = 0;
};

// Sorts whose records account for at most this many bytes keep their
// sorted output in memory instead of a temporary file.
constexpr std::uint64_t kMemorySinkBytes = 1u << 22;

// The records a sort left in its sink, from the start.
class CSortedRecords final : public CLookupSourceI<CKeyRecord> {
public:
    CSortedRecords(CMyUnkPtr<CByteStreamI> sink, CTextValueCodec& codec) : m_sink(std::move(sink)), m_codec(codec) {
        m_end = m_sink->Seek(0, CByteStreamI::kEnd);
    }
    bool Begin() override {
        m_sink->Seek(0, CByteStreamI::kBegin);
        m_at = 0;
        return true;
    }
    bool Next(CKeyRecord& r) override {
        if (m_at >= m_end) return false;
        m_codec.Read(r, m_sink);
        m_at = m_sink->Seek(0, CByteStreamI::kCurrent);
        return true;
    }
    bool AtEnd() override { return m_at >= m_end; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSortedRecords> m_member{this, FALSE};
    CMyUnkPtr<CByteStreamI> m_sink;
    CTextValueCodec& m_codec;
    std::uint64_t m_end = 0, m_at = 0;
};

// The records of a source sorted with those of one text sorted once: the
// records are held by text (up to kMemorySinkBytes), the distinct texts
// sorted, and each one's values handed on together in the order they
// came. Where that could give another order than the sorter's over all
// records (distinct texts that compare equal, or more records than are
// held), the records go through the sorter as they came instead.
class CDistinctSort {
public:
    // A text (terminated, of the given units) and n of its records'
    // values; valid during the call only.
    using Take = std::function<void(const char16_t* text, std::size_t units, const std::uint32_t* values, std::size_t n)>;

    CDistinctSort(CExternalSorter& sorter, CTextValueCodec& codec, const LookupProceed& proceed, std::uint32_t budget)
        : m_sorter(sorter), m_codec(codec), m_proceed(proceed), m_budget(budget) {}

    // Holds the source's records; false when they pass kMemorySinkBytes
    // (the rest of the source is then unread).
    bool Hold(CLookupSourceI<CKeyRecord>& source) {
        if (!source.Begin()) throw std::runtime_error("the key records could not be read from the start");
        std::uint64_t bytes = 0;
        CKeyRecord record;
        std::u16string text;
        while (!source.AtEnd()) {
            if (m_proceed && !m_proceed()) throw CLookupCancelled();
            if (!source.Next(record)) {
                if (source.AtEnd()) break;
                throw std::runtime_error("a key record could not be read");
            }
            text.assign(record.text.GetString());
            const auto [it, added] = m_index.try_emplace(text, static_cast<std::uint32_t>(m_texts.size()));
            if (added) {
                m_texts.push_back(&it->first);
                bytes += CExternalSorter::RecordBytes(text.size()) + kEntryBytes;
            }
            m_held.push_back({it->second, record.value});
            bytes += sizeof(SHeld);
            if (bytes > kMemorySinkBytes) return false;
        }
        return true;
    }
    // Sorts the distinct texts of all records held; false when two of
    // them compare equal.
    bool SortDistinct() {
        m_starts.assign(m_texts.size() + 1, 0);
        for (const SHeld& h : m_held) ++m_starts[h.text + 1];
        for (std::size_t t = 1; t < m_starts.size(); ++t) m_starts[t] += m_starts[t - 1];
        m_values.resize(m_held.size());
        {
            std::vector<std::uint32_t> at(m_starts.begin(), m_starts.end() - 1);
            for (const SHeld& h : m_held) m_values[at[h.text]++] = h.value;
        }
        // Held within kMemorySinkBytes: one run of the sorter.
        SHeldRecords distinct;
        std::size_t units = 0;
        for (const std::u16string* text : m_texts) units += text->size() + 1;
        distinct.units.reserve(units);
        for (std::size_t t = 0; t < m_texts.size(); ++t) distinct.Add(*m_texts[t], static_cast<std::uint32_t>(t));
        m_sorter.SortHeld(distinct, m_order);
        if (m_proceed && !m_proceed()) throw CLookupCancelled();
        for (std::size_t k = 1; k < m_order.size(); ++k)
            if (m_sorter.Compare(m_texts[m_order[k - 1]]->c_str(), m_texts[m_order[k]]->c_str()) == 0) return false;
        return true;
    }
    // The distinct texts in order, each with its values as they came.
    void TakeDistinct(const Take& take) const {
        for (const std::uint32_t t : m_order)
            take(m_texts[t]->c_str(), m_texts[t]->size(), m_values.data() + m_starts[t], m_starts[t + 1] - m_starts[t]);
    }
    // The records held, then those rest gives (null: none), through the
    // sorter as they came; take has them one by one.
    void SortAll(CLookupSourceI<CKeyRecord>* rest, const Take& take) {
        CReplay replay(m_held, m_texts, rest);
        m_sorter.SortInto(
            replay, m_budget, m_codec,
            [&](std::uint32_t value, const char16_t* text, std::size_t n) { take(text, n, &value, 1); }, m_proceed);
    }

private:
    struct SHeld {
        std::uint32_t text, value;
    };
    // A distinct text's map node and entries beside its accounted bytes.
    static constexpr std::uint64_t kEntryBytes = 64;

    // The held records as they came, then the rest of a source.
    class CReplay final : public CLookupSourceI<CKeyRecord> {
    public:
        CReplay(const std::vector<SHeld>& held, const std::vector<const std::u16string*>& texts,
                CLookupSourceI<CKeyRecord>* rest)
            : m_held(held), m_texts(texts), m_rest(rest) {}
        bool Begin() override { return m_at == 0; }
        bool Next(CKeyRecord& record) override {
            if (m_at < m_held.size()) {
                record.text = m_texts[m_held[m_at].text]->c_str();
                record.value = m_held[m_at++].value;
                return true;
            }
            return m_rest != nullptr && m_rest->Next(record);
        }
        bool AtEnd() override { return m_at >= m_held.size() && (m_rest == nullptr || m_rest->AtEnd()); }
        CMyUnknownI* GetCountedMember() override { return &m_member; }

    private:
        CMyUnkMember<CReplay> m_member{this, FALSE};
        const std::vector<SHeld>& m_held;
        const std::vector<const std::u16string*>& m_texts;
        CLookupSourceI<CKeyRecord>* m_rest;
        std::size_t m_at = 0;
    };

    CExternalSorter& m_sorter;
    CTextValueCodec& m_codec;
    const LookupProceed& m_proceed;
    std::uint32_t m_budget;
    std::unordered_map<std::u16string, std::uint32_t> m_index;
    std::vector<const std::u16string*> m_texts;  // the map's keys by number
    std::vector<SHeld> m_held;                   // the records as they came
    std::vector<std::uint32_t> m_order;          // the distinct texts sorted
    std::vector<std::uint32_t> m_starts, m_values;  // each text's values as they came
};

// The keys of one feature index as the groups give them: in a temporary
// stream while they come in order (the key tree reads them back one by
// one), else, or when few, in memory to be sorted at the end.
class CFeatureKeyList {
public:
    CFeatureKeyList(CTextValueCodec& codec, const CExternalSorter& sorter, bool spill) : m_codec(codec), m_sorter(sorter) {
        if (spill) m_stream = CreateTempStream(kRunStoreBuffer);
    }
    void Add(std::u16string&& key, std::uint32_t value) {
        ++m_count;
        m_units += key.size() + 1;
        if (m_stream && m_count > 1 && m_sorter.Compare(m_last.c_str(), key.c_str()) > 0) ToMemory();
        if (!m_stream) {
            m_memory.push_back({std::move(key), value});
            return;
        }
        m_record.text = key.c_str();
        m_record.value = value;
        m_codec.Write(m_record, m_stream);
        m_last = std::move(key);
    }
    std::size_t size() const { return m_count; }
    // Code units of all keys with their terminators.
    std::size_t Units() const { return m_units; }
    void Reserve(std::size_t n) {
        if (!m_stream) m_memory.reserve(n);
    }
    // The keys in order; the list is used up.
    KeyRecordSource Sorted() {
        if (!m_stream) {
            auto less = [&](const SKeyValue& a, const SKeyValue& b) {
                return m_sorter.Compare(a.key.c_str(), b.key.c_str()) < 0;
            };
            if (!std::is_sorted(m_memory.begin(), m_memory.end(), less))
                std::stable_sort(m_memory.begin(), m_memory.end(), less);
            return [this, i = std::size_t(0)](SKeyValue& r) mutable {
                if (i >= m_memory.size()) return false;
                r = std::move(m_memory[i++]);
                return true;
            };
        }
        m_sorted = std::make_unique<CSortedRecords>(m_stream, m_codec);
        if (!m_sorted->Begin()) throw std::runtime_error("the feature keys could not be read back");
        return [this](SKeyValue& r) {
            if (m_sorted->AtEnd()) return false;
            if (!m_sorted->Next(m_record)) throw std::runtime_error("a feature key could not be read back");
            r.key = m_record.text.GetString();
            r.value = m_record.value;
            return true;
        };
    }

private:
    // The keys so far into memory; the rest follow them there.
    void ToMemory() {
        CSortedRecords back(m_stream, m_codec);
        if (!back.Begin()) throw std::runtime_error("the feature keys could not be read back");
        while (!back.AtEnd()) {
            if (!back.Next(m_record)) throw std::runtime_error("a feature key could not be read back");
            m_memory.push_back({m_record.text.GetString(), m_record.value});
        }
        m_stream.Reset();
    }

    CTextValueCodec& m_codec;
    const CExternalSorter& m_sorter;
    CMyUnkPtr<CByteStreamI> m_stream;
    std::unique_ptr<CSortedRecords> m_sorted;
    std::vector<SKeyValue> m_memory;
    std::u16string m_last;
    CKeyRecord m_record;
    std::size_t m_count = 0, m_units = 0;
};

struct CTextLess {
    bool caseSensitive;
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return CKeyTextOrder{caseSensitive}(a, b) < 0;
    }
};

// The sorter's bytes for the feature records of one row: one per
// alternative of feature field 0, the fields' trimmed texts joined.
// text(slot) is the row's text in that slot.
template <class TextAt>
std::uint64_t FeatureRecordBytes(const std::vector<std::vector<std::size_t>>& slots, TextAt text) {
    std::uint64_t bytes = 0;
    for (std::size_t a = 0; a < slots[0].size(); ++a) {
        std::size_t units = slots.size() - 1;  // the separators
        for (const std::vector<std::size_t>& field : slots)
            if (a < field.size()) units += TrimSpaceView(text(field[a])).size();
        bytes += CExternalSorter::RecordBytes(units);
    }
    return bytes;
}

// The record text of alternative a of one row; a field with fewer
// alternatives gives an empty value.
template <class TextAt>
void FeatureRecordText(const std::vector<std::vector<std::size_t>>& slots, std::size_t a, TextAt text,
                       std::u16string& out) {
    out.clear();
    for (std::size_t f = 0; f < slots.size(); ++f) {
        if (f) out.push_back(kSeparator);
        if (a < slots[f].size()) out += TrimSpaceView(text(slots[f][a]));
    }
}

// The records of a feature index over some rows held in memory, made as
// the sorter takes them: alternative after alternative, row after row.
class CFeatureRecordSource final : public CLookupSourceI<CKeyRecord> {
public:
    CFeatureRecordSource(const SRowTexts& rows, const std::vector<std::vector<std::size_t>>& slots,
                         const std::vector<std::uint32_t>& ids)
        : m_rows(rows), m_slots(slots), m_ids(ids) {}

    // What the sorter counts for all records, from the texts' lengths alone.
    std::uint64_t Bytes() const {
        std::uint64_t bytes = 0;
        for (std::uint32_t id : m_ids)
            bytes += FeatureRecordBytes(m_slots, [&](std::size_t slot) { return m_rows.At(id, slot); });
        return bytes;
    }
    bool Begin() override {
        m_alternative = m_next = 0;
        return true;
    }
    bool Next(CKeyRecord& record) override {
        if (AtEnd()) return false;
        const std::uint32_t id = m_ids[m_next];
        FeatureRecordText(m_slots, m_alternative, [&](std::size_t slot) { return m_rows.At(id, slot); }, m_text);
        record.text = m_text.c_str();
        record.value = id;
        if (++m_next == m_ids.size()) {
            m_next = 0;
            ++m_alternative;
        }
        return true;
    }
    bool AtEnd() override { return m_ids.empty() || m_alternative >= m_slots[0].size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CFeatureRecordSource> m_member{this, FALSE};
    const SRowTexts& m_rows;
    const std::vector<std::vector<std::size_t>>& m_slots;
    const std::vector<std::uint32_t>& m_ids;
    std::u16string m_text;
    std::size_t m_alternative = 0, m_next = 0;
};

// The same records over all rows of a spill, read once per alternative.
class CSpilledFeatureRecords final : public CLookupSourceI<CKeyRecord> {
public:
    CSpilledFeatureRecords(CRowSpill& rows, const std::vector<std::vector<std::size_t>>& slots)
        : m_rows(rows), m_slots(slots) {}
    bool Begin() override {
        m_alternative = m_next = 0;
        m_rows.Rewind();
        return true;
    }
    bool Next(CKeyRecord& record) override {
        if (AtEnd()) return false;
        if (!m_rows.Next(m_row)) throw std::runtime_error("the spilled rows end early");
        FeatureRecordText(m_slots, m_alternative, [&](std::size_t slot) { return std::u16string_view(m_row[slot]); },
                          m_text);
        record.text = m_text.c_str();
        record.value = m_next;
        if (++m_next == m_rows.RowCount()) {
            m_next = 0;
            if (++m_alternative < m_slots[0].size()) m_rows.Rewind();
        }
        return true;
    }
    bool AtEnd() override { return m_rows.RowCount() == 0 || m_alternative >= m_slots[0].size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSpilledFeatureRecords> m_member{this, FALSE};
    CRowSpill& m_rows;
    const std::vector<std::vector<std::size_t>>& m_slots;
    std::vector<std::u16string> m_row;
    std::u16string m_text;
    std::size_t m_alternative = 0;
    std::uint32_t m_next = 0;
};

// The key storage as WriteKeyStorage writes it, coded while the feature
// indexes add their keys: each block of keys, once the list holds it
// whole, is copied out (its compact bytes) and coded on a worker, and
// coded blocks go into the storage in order as they come. Each block
// starts at a word and is followed by zero bits up to the next, so one
// coded on its own is the same words. At most kBlocksAhead blocks wait
// beyond those in the storage.
class CKeyStorageStream {
public:
    static constexpr std::size_t kBlocksAhead = 4;
    static constexpr unsigned kWorkers = 2;

    // The storage at w's next word.
    CKeyStorageStream(CLookupFileWriter& w, std::uint32_t perBlock) : m_perBlock(perBlock) {
        m_list.Begin(
            w, [this](CLookupFileWriter& out, const std::vector<std::uint32_t>&) { AppendBlock(out, m_ready); },
            IntArrayCoder(), perBlock);
    }
    ~CKeyStorageStream() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    CKeyStorageStream(const CKeyStorageStream&) = delete;
    CKeyStorageStream& operator=(const CKeyStorageStream&) = delete;

    // Hands over the blocks keys now completes (within the window), lets
    // go of their keys and puts those coded into the storage; never waits
    // for a worker.
    void Offer(SKeyPool& keys) {
        Hand(keys, false);
        keys.DropBefore(m_handed * m_perBlock);
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_error) std::rethrow_exception(m_error);
            SBlock& b = m_blocks[m_written % kBlocksAhead];
            if (m_written >= m_handed || !b.coded) return;
            PutCoded(lock, keys);
        }
    }

    // The rest of keys into the storage, coding here any block no worker
    // has started, asking proceed about every 50 ms while it waits (false
    // throws CLookupCancelled); the storage's position.
    std::uint32_t Finish(const SKeyPool& keys, const std::function<bool()>& proceed) {
        for (;;) {
            Hand(keys, true);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_written == m_handed) break;
            SBlock& b = m_blocks[m_written % kBlocksAhead];
            while (!b.coded && !m_error) {
                if (!b.started) {
                    b.started = true;
                    SKeyPool texts = std::move(b.keys);
                    lock.unlock();
                    std::vector<std::uint8_t> words = Code(texts);
                    lock.lock();
                    b.words = std::move(words);
                    b.coded = true;
                    break;
                }
                if (!m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return b.coded || m_error; })) {
                    lock.unlock();
                    const bool go = proceed();
                    lock.lock();
                    if (!go) throw CLookupCancelled();
                }
            }
            if (m_error) std::rethrow_exception(m_error);
            PutCoded(lock, keys);
        }
        m_list.Close();
        return m_list.Start();
    }

private:
    struct SBlock {
        SKeyPool keys;  // the block's keys, offsets from their first
        std::vector<std::uint8_t> words;
        bool started = false, coded = false;
    };

    // The block as WriteTextBlock codes the keys' texts, joined straight
    // from their compact bytes (a key takes at least a byte a unit and one
    // for its terminator, so the bytes' count bounds the block's units).
    static std::vector<std::uint8_t> Code(const SKeyPool& keys) {
        std::vector<char16_t> block;
        block.reserve(keys.bytes.size() + 1);
        for (const std::uint32_t start : keys.starts) {
            const std::uint8_t* p = keys.bytes.data() + (start & SKeyPool::kOffsetMask);
            const auto form = static_cast<ECompactForm>(start >> SKeyPool::kFormShift);
            for (std::size_t at = 0;; ++at) {
                const char16_t u = CompactUnitAt(p, form, at);
                if (u == 0) break;
                if (u == u'\n') throw std::invalid_argument("a stored text holds a line feed or a 0 unit");
                block.push_back(u);
            }
            block.push_back(u'\n');
        }
        CLookupFileWriter own;
        WriteJoinedTextBlock(own, keys.starts.size(), block);
        return own.Finish();
    }

    // Hands over each whole block (and, when last, the one left) while the
    // window has room; starts the workers at the first.
    void Hand(const SKeyPool& keys, bool last) {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool handed = false;
        for (;;) {
            const std::size_t first = m_handed * m_perBlock;
            if (first >= keys.size() || m_handed >= m_written + kBlocksAhead) break;
            const std::size_t end = std::min<std::size_t>(first + m_perBlock, keys.size());
            if (end - first < m_perBlock && !last) break;
            SBlock& b = m_blocks[m_handed % kBlocksAhead];
            const auto start = [&keys](std::size_t i) { return keys.starts[i - keys.dropped]; };  // by key number
            const std::uint32_t from = start(first) & SKeyPool::kOffsetMask;
            const std::size_t to = end < keys.size() ? start(end) & SKeyPool::kOffsetMask : keys.bytes.size();
            b.keys.bytes.assign(keys.bytes.begin() + from, keys.bytes.begin() + to);
            b.keys.starts.reserve(end - first);
            for (std::size_t i = first; i < end; ++i) b.keys.starts.push_back(start(i) - from);
            ++m_handed;
            handed = true;
        }
        if (handed && m_threads.empty() && !last && std::thread::hardware_concurrency() >= 2)
            for (unsigned i = 0; i < kWorkers; ++i) m_threads.emplace_back([this] { Work(); });
        lock.unlock();
        if (handed) m_changed.notify_all();
    }

    // Puts the coded block first in the window into the storage, letting
    // go of the lock held: its keys into the list, a whole block written at
    // its last key, the last one (m_ready kept) at Close.
    void PutCoded(std::unique_lock<std::mutex>& lock, const SKeyPool& keys) {
        SBlock& b = m_blocks[m_written % kBlocksAhead];
        m_ready = std::move(b.words);
        b = SBlock();
        const std::size_t first = m_written++ * m_perBlock;
        lock.unlock();
        m_changed.notify_all();
        const std::size_t end = std::min<std::size_t>(first + m_perBlock, keys.size());
        for (std::size_t i = first; i < end; ++i) m_list.Add(static_cast<std::uint32_t>(i));
    }

    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            std::size_t i = m_written;
            m_changed.wait(lock, [&] {
                if (m_stop || m_error) return true;
                for (i = m_written; i < m_handed; ++i)
                    if (!m_blocks[i % kBlocksAhead].started) return true;
                return false;
            });
            if (m_stop || m_error) return;
            SBlock& b = m_blocks[i % kBlocksAhead];
            b.started = true;
            SKeyPool texts = std::move(b.keys);
            lock.unlock();
            std::vector<std::uint8_t> words;
            std::exception_ptr error;
            try {
                words = Code(texts);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                m_error = error;
            } else {
                b.words = std::move(words);
                b.coded = true;
            }
            lock.unlock();
            m_changed.notify_all();
        }
    }

    const std::uint32_t m_perBlock;
    CBlockedListWriter<std::uint32_t> m_list;
    std::vector<std::uint8_t> m_ready;  // the coded block being put into the list
    std::mutex m_mutex;
    std::condition_variable m_changed;
    SBlock m_blocks[kBlocksAhead];
    std::size_t m_handed = 0, m_written = 0;  // blocks handed over, and put into the storage
    std::exception_ptr m_error;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// A filter text's feature index built apart from the file (on a worker):
// its key tree block with keys and child numbers listed from 0, those
// keys, values (group numbers from 0) and child numbers, its prefix tree
// coded apart (empty: none), and its groups' row ids. No keys: no index.
struct SBuiltIndex {
    SIdGroups rows;
    SKeyPool keys;
    std::vector<std::uint32_t> values, children;
    std::vector<std::uint8_t> tree, trie;
    SKeyTreeNodes nodes;  // the tree's, to be moved
};

// The cancel of work shared with workers: the writing thread asks the
// cancel query and a cancel sets a flag the workers' jobs read; a job done
// on the writing thread (none of the workers had started it) asks the
// query itself.
class CWorkCancel {
public:
    explicit CWorkCancel(const LookupProceed& query) : m_query(query) {}
    bool Proceed() {
        if (m_query && !m_query()) m_cancelled = true;
        return !m_cancelled.load();
    }
    bool JobProceed() { return std::this_thread::get_id() == m_writing ? Proceed() : !m_cancelled.load(); }

private:
    const LookupProceed& m_query;
    const std::thread::id m_writing = std::this_thread::get_id();
    std::atomic<bool> m_cancelled{false};
};

// A token tree built apart from the file: its key tree block with keys
// and child numbers listed from 0, its number of keys, their values and
// child numbers, its prefix tree coded apart (empty: none).
struct SBuiltTree {
    std::size_t keyCount = 0;
    std::vector<std::uint32_t> values, children;
    std::vector<std::uint8_t> tree, trie;
    SKeyTreeNodes nodes;  // the tree's, to be moved
};

std::vector<std::uint8_t> CodeTokenStorage(const std::vector<std::u16string>& tokens) {
    CLookupFileWriter own;
    WriteStringStorage(own, tokens, kTokensPerBlock);
    return own.Finish();
}

// A subset of the filter fields: per combination its first filter text
// and its number, per member their tokens in number order (none for one
// member), and the combinations' texts once joined.
struct SDictionarySubset {
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> firsts;
    std::vector<std::u16string> texts;
    std::vector<std::uint32_t> numbers;
    std::vector<std::vector<std::uint32_t>> ids;
    std::uint64_t bytes = 0;  // what a sorter accounts for the texts
};

// A token tree to build: a subset and an order of its members.
struct STreeJob {
    std::size_t subset;
    std::vector<std::uint32_t> order;
};

// What the filter dictionary is made of, from the filter texts alone.
struct SDictionaryPlan {
    std::size_t filters = 0;                     // the filter texts planned for
    std::vector<std::vector<std::u16string>> tokens;  // per field its distinct values, numbered in order
    std::vector<std::vector<std::uint8_t>> codedTokens;  // their storages coded apart (none: not yet)
    std::vector<std::size_t> fullFilters;        // per combination number of all fields its first filter text
    std::vector<SDictionarySubset> subsets;
    std::vector<STreeJob> treeJobs;              // one per order of each subset's members
};

// Each filter text with its rows, in the index's order.
using FilterRows = std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>;

// The texts of filter rows, read in place.
struct SFilterTexts {
    const FilterRows& filters;
    std::size_t size() const { return filters.size(); }
    const std::u16string& operator[](std::size_t i) const { return filters[i].first; }
};

// The texts of some of them, by number.
struct SChosenTexts {
    const FilterRows& filters;
    const std::vector<std::uint32_t>& numbers;
    std::size_t size() const { return numbers.size(); }
    const std::u16string& operator[](std::size_t i) const { return filters[numbers[i]].first; }
};

class CWriteRun {
public:
    CWriteRun(CLookupRowsI& rows, const LookupFieldsInfo& fields, const LookupProceed& proceed, std::uint32_t budget)
        : m_table(rows), m_info(fields), m_proceed(proceed), m_budget(budget ? budget : kSortBudget), m_cs(fields.caseFlag != 0),
          m_sorter(m_map, m_cs),
          m_codec(CreateTextValueCodec()) {
        m_map.SetPairs(fields.plain.data(), fields.marked.data(), static_cast<std::uint32_t>(fields.plain.size()));
    }

    std::vector<std::uint8_t> Run();

private:
    void CheckCancel() const {
        if (m_proceed && !m_proceed()) throw CLookupCancelled();
    }
    int Compare(const std::u16string& a, const std::u16string& b) const { return m_sorter.Compare(a.c_str(), b.c_str()); }
    void CheckFields() const;
    void ReadRows();
    // Sorts records by the index's comparison; the sorted source.
    // sizeHint: the accounted bytes of the records when known (0: unknown).
    // count (may be null): the number of records.
    std::unique_ptr<CSortedRecords> Sort(CLookupSourceI<CKeyRecord>& source, std::uint64_t sizeHint = 0,
                                         std::uint32_t* count = nullptr) {
        return SortWith(m_sorter, *m_codec, m_proceed, source, sizeHint, count);
    }
    std::unique_ptr<CSortedRecords> SortWith(CExternalSorter& sorter, CTextValueCodec& codec,
                                             const LookupProceed& proceed, CLookupSourceI<CKeyRecord>& source,
                                             std::uint64_t sizeHint, std::uint32_t* count = nullptr) const;
    // A worker's records of the index it sorts and their order, kept
    // from index to index.
    struct SSortScratch {
        SHeldRecords records;
        std::vector<std::uint32_t> order;
        std::u16string text;
    };
    // The feature groups of some rows whose records fit in one of the
    // sorter's runs, sorted as the sorter would (a worker's own, with no
    // cancel query).
    SFeatureGroups FeatureGroupsOf(const std::vector<std::uint32_t>& rowIds, CExternalSorter& sorter,
                                   SSortScratch& scratch, const LookupProceed& proceed) const;
    // The feature index of groups built apart (reads only the map).
    SBuiltIndex BuildApart(SFeatureGroups groups) const;
    // The index built apart at the writer's next word, its keys, values,
    // child numbers and groups moved past those listed before; false when
    // it holds no key.
    bool AppendBuilt(const SBuiltIndex& built, std::uint32_t& position);
    // The feature index of some rows at the writer's next word; false when
    // they give no key.
    bool WriteFeatureIndexOf(const std::vector<std::uint32_t>& rowIds, std::uint32_t& position);
    // The same over the records of source, of the given accounted bytes.
    bool WriteFeatureIndexFrom(CLookupSourceI<CKeyRecord>& source, std::uint64_t bytes, std::uint32_t& position);
    // The feature index of count sorted keys of the given units (with
    // their terminators), added to the file's key pool.
    void WriteKeys(std::size_t count, std::size_t units, const KeyRecordSource& keys, std::uint32_t& position);
    // The feature index of each filter text's rows, in order; the numbers
    // of those that got one are kept with its position.
    void WriteFilterFeatureIndexes(std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters);
    class CPlanAhead;
    // Sorts the filter texts and writes their feature indexes; the filter
    // dictionary planned meanwhile (null: none).
    std::unique_ptr<CPlanAhead> FilterPass();
    // Whether the feature records of a filter text's rows hold two texts
    // that compare equal without being the same (then the rows' order
    // decides which comes first); true also where that is not ruled out.
    bool FeatureTextsTie(const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters) const;
    // The same for filters [begin, end), asking proceed (false: cancelled) between them.
    bool FeatureTextsTieIn(const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters,
                           std::size_t begin, std::size_t end, const std::function<bool()>& proceed) const;
    // Token dictionaries of texts into plan (each field's distinct
    // values, numbered in order); per text and field its token's number.
    template <class Texts>
    std::vector<std::uint32_t> PlanTokens(const Texts& texts, SDictionaryPlan& plan,
                                          const std::function<bool()>& proceed) const;
    // The subsets, their combinations and token trees to build into plan.
    template <class Texts>
    void PlanSubsets(const Texts& texts, const std::vector<std::uint32_t>& tokenNumbers,
                     const CExternalSorter& sorter, SDictionaryPlan& plan, const std::function<bool()>& proceed) const;
    // Each subset's combination texts, the members' values of its first
    // filter text joined.
    template <class Texts>
    void JoinTexts(const Texts& texts, SDictionaryPlan& plan) const;
    // The whole plan with the token storages coded (the trees are built
    // by the writer: built here, they would add to the peak of the feature
    // indexes' phase).
    SDictionaryPlan PlanAhead(const SFilterTexts& texts, const CExternalSorter& sorter,
                              const std::function<bool()>& proceed) const;
    // Writes the dictionary of the filter texts that got an index, from
    // the plan made ahead when it is theirs.
    void WriteFilterDictionary(std::unique_ptr<CPlanAhead> ahead);
    // The token tree of a subset's combination texts (their parts in the
    // members' given order) and numbers, built apart through sorter and
    // codec (a worker's own, or the run's).
    SBuiltTree BuildTokenTree(const std::vector<std::u16string>& texts, const std::vector<std::uint32_t>& numbers,
                              const std::vector<std::uint32_t>& order, CExternalSorter& sorter, CTextValueCodec& codec,
                              const LookupProceed& proceed) const;
    // Moves a token tree into place at the writer's next word, past the
    // filter keys and child numbers listed before; fills slot i of the
    // subset's trees at start.
    void AppendTokenTree(SBuiltTree built, std::uint32_t start, std::size_t i, bool multi);
    void WriteSections();
    // A key group's row ids into the postings.
    void AddPosting(const std::uint32_t* ids, std::size_t n) {
        if (m_postingSpill)
            m_postingSpill->Add(ids, n);
        else
            m_postings.AddGroup(ids, static_cast<std::uint32_t>(n));
        ++m_postingGroups;
    }
    // The RIDs listed so far into their storage.
    void ListRids() {
        for (std::uint32_t rid : m_lists.rids) m_ridStorage.Add(rid);
        m_lists.rids = std::vector<std::uint32_t>();
    }
    // Codes the key, RID and CID storages apart, each from its own start,
    // and lets go of the key list and the lists: the postings come between
    // the feature indexes and these storages in the file.
    void CodeStorages();
    // A storage coded apart at the writer's next word; its position.
    std::uint32_t AppendStorage(CLookupFileWriter& coded);

    CLookupRowsI& m_table;
    const LookupFieldsInfo& m_info;
    const LookupProceed& m_proceed;
    std::uint32_t m_budget;
    bool m_cs;
    CCharMap m_map;
    CExternalSorter m_sorter;
    CMyUnkPtr<CTextValueCodec> m_codec;
    CLookupFileWriter m_w;
    std::vector<SFieldOrder> m_variants;
    std::vector<bool> m_featureRequired;
    // Per row: the filter columns (all filters in order) in a spill; the
    // feature columns in memory with filter fields, which read rows by id,
    // else in a spill, with the sorter's bytes of all feature records.
    SRowTexts m_rows;
    std::unique_ptr<CRowSpill> m_spill, m_filterSpill;
    std::uint64_t m_spilledBytes = 0;
    std::uint32_t m_rowCount = 0;
    std::size_t m_filterColumns = 0;
    std::vector<std::vector<std::size_t>> m_featureSlots;  // per feature field its slots among the feature columns
    SKeyPool m_keys;      // the key list of all feature indexes
    std::optional<CKeyStorageStream> m_keyStorage;  // its storage, coded as keys come with filter fields
    SIndexLists m_lists;  // its RID and CID lists (keys: none, or an empty index's)
    // The RID storage, coded apart as the indexes list their values (those
    // of m_lists.rids once an index has listed them all).
    CLookupFileWriter m_ridWords;
    CBlockedListWriter<std::uint32_t> m_ridStorage;
    CLookupFileWriter m_keyWords, m_cidWords;  // the key and CID storages, coded apart
    // The postings (the row ids of every key group, in group order): with
    // filter fields coded apart as the indexes close their groups; without,
    // the one index's groups spilled and coded at the end (held coded, they
    // would add to the peak of a large index).
    CLookupFileWriter m_postingWords;
    CPairedListWriter m_postings;
    std::optional<CIdGroupSpill> m_postingSpill;
    std::uint32_t m_postingGroups = 0;
    FilterRows m_filterRows;                         // the filter texts with their rows, sorted
    std::vector<std::uint32_t> m_indexed;            // the numbers of those that got an index
    std::vector<std::uint32_t> m_filterIndexes;      // their feature index positions
    std::uint32_t m_indexPosition = 0;               // P_index
    SIndexHeaderSection m_header;
    std::size_t m_filterKeyCount = 0;  // the keys of the token trees written
    std::vector<std::uint32_t> m_filterKeys, m_filterCids;
    CLookupSectionDirectory m_directory;
};

// The filter dictionary planned on a worker while the filter feature
// indexes are written. Destruction stops the plan under way.
class CWriteRun::CPlanAhead {
public:
    // The texts of filters (which outlives this) are read meanwhile: only
    // their rows may change.
    CPlanAhead(const CWriteRun& run, const FilterRows& filters)
        : m_filters(filters),
          m_sorter(run.m_sorter),
          m_work(1, 1, 1, [this, &run]() -> Work::Job {
              return [this, &run](std::size_t) { return run.PlanAhead({m_filters}, m_sorter, m_goOn); };
          }) {}
    ~CPlanAhead() { m_stop = true; }
    CPlanAhead(const CPlanAhead&) = delete;
    CPlanAhead& operator=(const CPlanAhead&) = delete;

    // The plan, asking proceed while it waits; false throws CLookupCancelled.
    SDictionaryPlan Take(const std::function<bool()>& proceed) {
        std::optional<SDictionaryPlan> plan = m_work.Take(0, proceed);
        if (!plan) throw CLookupCancelled();
        return std::move(*plan);
    }

private:
    using Work = COrderedWork<SDictionaryPlan>;
    const FilterRows& m_filters;
    CExternalSorter m_sorter;
    std::atomic<bool> m_stop{false};
    const std::function<bool()> m_goOn = [this] { return !m_stop.load(); };
    Work m_work;  // last: its worker starts once the rest is made
};

void CWriteRun::CheckFields() const {
    if (m_info.filters.size() > kMaxFilterFields)
        throw std::invalid_argument("more than " + std::to_string(kMaxFilterFields) + " filter fields");
    if (m_info.features.empty()) throw std::invalid_argument("no feature field");
    for (const auto* list : {&m_info.filters, &m_info.features})
        for (const LookupFieldInfo& f : *list) {
            std::string name;
            win32::Utf8FromUtf16(f.name, name);
            if (f.columns.empty()) throw std::invalid_argument("field " + name + ": no source field");
            if (f.columns.size() > 2) throw std::invalid_argument("field " + name + ": more than two source fields");
        }
}

void CWriteRun::ReadRows() {
    std::vector<int> columns;
    for (const LookupFieldInfo& f : m_info.filters) columns.insert(columns.end(), f.columns.begin(), f.columns.end());
    m_filterColumns = columns.size();
    for (const LookupFieldInfo& f : m_info.features) {
        std::vector<std::size_t> slots;
        for (int c : f.columns) {
            slots.push_back(columns.size() - m_filterColumns);
            columns.push_back(c);
        }
        m_featureSlots.push_back(slots);
        m_featureRequired.push_back(f.required != 0);
    }
    m_rows.stride = columns.size() - m_filterColumns;
    if (m_info.filters.empty())
        m_spill = std::make_unique<CRowSpill>(columns.size());
    else
        m_filterSpill = std::make_unique<CRowSpill>(m_filterColumns);
    m_table.ForEachRow(columns, [&](std::uint32_t id, const std::vector<std::u16string>& texts) {
        if (id != m_rowCount) throw std::runtime_error("the table's record ids are not its row numbers");
        ++m_rowCount;
        if (!m_spill) {
            m_filterSpill->Add(texts.data(), m_filterColumns);
            for (std::size_t i = m_filterColumns; i < texts.size(); ++i) m_rows.Add(texts[i]);
            return;
        }
        m_spill->Add(texts);
        m_spilledBytes += FeatureRecordBytes(m_featureSlots, [&](std::size_t slot) { return std::u16string_view(texts[slot]); });
    });
}

std::unique_ptr<CSortedRecords> CWriteRun::SortWith(CExternalSorter& sorter, CTextValueCodec& codec,
                                                   const LookupProceed& proceed, CLookupSourceI<CKeyRecord>& source,
                                                   std::uint64_t sizeHint, std::uint32_t* count) const {
    CMyUnkPtr<CByteStreamI> sink;
    if (sizeHint != 0 && sizeHint <= kMemorySinkBytes)
        CreateCounted<CMemoryByteStream>(sink);
    else
        sink = CreateTempStream(kRunStoreBuffer);
    const std::uint32_t sorted = sorter.Sort(source, m_budget, codec, sink, proceed);
    if (count) *count = sorted;
    if (proceed && !proceed()) throw CLookupCancelled();
    return std::make_unique<CSortedRecords>(sink, codec);
}

SFeatureGroups CWriteRun::FeatureGroupsOf(const std::vector<std::uint32_t>& rowIds, CExternalSorter& sorter,
                                          SSortScratch& scratch, const LookupProceed& proceed) const {
    // The records as CFeatureRecordSource gives them.
    SHeldRecords& records = scratch.records;
    records.Clear();
    for (std::size_t a = 0; a < m_featureSlots[0].size(); ++a)
        for (const std::uint32_t id : rowIds) {
            if (proceed && !proceed()) throw CLookupCancelled();
            FeatureRecordText(m_featureSlots, a, [&](std::size_t slot) { return m_rows.At(id, slot); }, scratch.text);
            records.Add(scratch.text, id);
        }
    sorter.SortHeld(records, scratch.order);
    if (proceed && !proceed()) throw CLookupCancelled();
    SFeatureGroups groups = GroupFeatureRecords(records, scratch.order, sorter, m_featureRequired, m_variants, proceed);
    // What a large index needed is not held on.
    constexpr std::size_t kKeptUnits = 0x2000;
    if (records.units.capacity() > kKeptUnits) scratch = SSortScratch();
    return groups;
}

bool CWriteRun::WriteFeatureIndexOf(const std::vector<std::uint32_t>& rowIds, std::uint32_t& position) {
    CFeatureRecordSource source(m_rows, m_featureSlots, rowIds);
    return WriteFeatureIndexFrom(source, source.Bytes(), position);
}

bool CWriteRun::WriteFeatureIndexFrom(CLookupSourceI<CKeyRecord>& source, std::uint64_t bytes, std::uint32_t& position) {
    std::uint32_t count = 0;
    std::unique_ptr<CSortedRecords> sorted = Sort(source, bytes, &count);
    CFeatureKeyList keys(*m_codec, m_sorter, bytes > kMemorySinkBytes);
    // At most one key per record and variant: room for them at once (pages
    // are only touched as keys arrive), so the list never moves.
    keys.Reserve(static_cast<std::size_t>(count) * m_variants.size());
    // The groups go to the postings as they close, once the index has a
    // key (an index without keys adds none); those before its first key wait.
    const std::uint32_t base = m_postingGroups;
    SIdGroups waiting;
    GroupFeatureRecords(
        *sorted, m_sorter, m_featureRequired, m_variants,
        [&](std::u16string&& key, std::uint32_t group) {
            if (keys.size() == 0) {
                for (std::size_t g = 0; g < waiting.size(); ++g) AddPosting(waiting.Begin(g), waiting.Count(g));
                waiting = SIdGroups();
            }
            keys.Add(std::move(key), base + group);
        },
        [&](const std::uint32_t* ids, std::size_t n) {
            if (keys.size() != 0) {
                AddPosting(ids, n);
                return;
            }
            waiting.ids.insert(waiting.ids.end(), ids, ids + n);
            waiting.Close();
        },
        m_proceed);
    sorted.reset();
    if (keys.size() == 0) return false;
    CheckCancel();
    WriteKeys(keys.size(), keys.Units(), keys.Sorted(), position);
    return true;
}

SBuiltIndex CWriteRun::BuildApart(SFeatureGroups groups) const {
    SBuiltIndex out;
    const std::size_t n = groups.keys.size();
    if (n == 0) return out;
    out.rows = std::move(groups.rows);
    out.keys.starts.reserve(n);
    std::size_t bytes = 0;  // at most two a unit and three more a key
    for (const SFeatureKey& k : groups.keys) bytes += 2 * k.text.size() + 3;
    out.keys.bytes.reserve(bytes);
    std::size_t i = 0;
    STreeBlock block = BuildTreeBlock(
        n,
        [&](SKeyValue& r) {
            if (i >= n) return false;
            r.key = std::move(groups.keys[i].text);
            r.value = groups.keys[i++].group;
            return true;
        },
        kKeyTreeFanOut, n > kSmallIndexKeys ? kKeyTrieThreshold : 0, m_map, m_cs, out.keys, out.values, out.children,
        FileNodeTableLists());
    out.tree = std::move(block.bytes);
    out.nodes = std::move(block.nodes);
    if (block.trie.size() > 1) {
        CLookupFileWriter trie;
        WritePrefixTree(trie, block.trie);
        out.trie = trie.Finish();
    }
    return out;
}

bool CWriteRun::AppendBuilt(const SBuiltIndex& built, std::uint32_t& position) {
    if (built.keys.size() == 0) return false;
    const std::uint32_t base = m_postingGroups;
    for (std::size_t g = 0; g < built.rows.size(); ++g) AddPosting(built.rows.Begin(g), built.rows.Count(g));
    CheckCancel();
    const auto keyBase = static_cast<std::uint32_t>(m_keys.size());
    const auto childBase = static_cast<std::uint32_t>(m_lists.cids.size());
    m_keys.Append(built.keys);
    // Every index lists its values as it is written: none wait in m_lists.rids.
    for (std::uint32_t group : built.values) m_ridStorage.Add(base + group);
    m_lists.cids.insert(m_lists.cids.end(), built.children.begin(), built.children.end());
    position = m_w.Align();
    m_w.U32(kAbsentPosition);
    RelocateKeyTree(m_w, built.nodes, built.tree.data(), built.tree.size(), keyBase, childBase, FileNodeTableLists());
    if (!built.trie.empty()) {
        const std::uint32_t trie = m_w.Align();
        AppendBlock(m_w, built.trie);
        m_w.PatchU32(position, trie - position);
    }
    return true;
}

void CWriteRun::WriteKeys(std::size_t count, std::size_t units, const KeyRecordSource& keys, std::uint32_t& position) {
    // The pool takes the index's keys without moving.
    // (at most two bytes a unit; pages are only touched as keys arrive).
    if (m_keys.bytes.capacity() < m_keys.bytes.size() + 2 * units)
        m_keys.bytes.reserve(std::max(m_keys.bytes.size() + 2 * units, 2 * m_keys.bytes.size()));
    if (m_keys.starts.capacity() < m_keys.starts.size() + count)
        m_keys.starts.reserve(std::max(m_keys.starts.size() + count, 2 * m_keys.starts.size()));
    position = WriteFeatureIndex(m_w, count, keys, m_map, m_cs, m_keys, m_lists.rids, m_lists.cids, FileNodeTableLists(),
                                 [this] { ListRids(); });
}

void CWriteRun::WriteFilterFeatureIndexes(std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters) {
    // Sorting, grouping and building each index apart run ahead on workers
    // with sorters of their own; the indexes are appended here in order,
    // moved past the keys, values and groups listed before. The cancel
    // query is this thread's: it is asked between indexes and while a
    // result is awaited, and a cancel stops the workers' sorts through a
    // flag. A filter text whose records pass the in-memory sort limit is
    // left to this thread, whose index keeps its keys in a temporary
    // stream: what waits ahead stays within the window of small ones.
    // The workers take the filters in batches (a batch closes at
    // kBatchFilters filters or once it holds kBatchRows rows), so that
    // handing over the indexes of small filters costs little beside
    // building them.
    using Batch = std::vector<std::optional<SBuiltIndex>>;
    using Work = COrderedWork<Batch>;
    constexpr std::size_t kBatchFilters = 16, kBatchRows = 2048, kBatchesPerWorker = 1, kBatchesAhead = 4;
    std::vector<std::size_t> batchStarts;  // the first filter of each batch
    for (std::size_t i = 0, rows = 0; i < filters.size(); ++i) {
        if (batchStarts.empty() || i - batchStarts.back() == kBatchFilters || rows >= kBatchRows) {
            batchStarts.push_back(i);
            rows = 0;
        }
        rows += filters[i].second.size();
    }
    CWorkCancel cancel(m_proceed);
    const std::function<bool()> proceed = [&cancel] { return cancel.Proceed(); };
    const std::function<bool()> jobProceed = [&cancel] { return cancel.JobProceed(); };
    std::optional<Work> work;
    // Two workers at most: each holds a sorter's run and an arena of its own
    // (this thread does not join them: a third would raise the peak).
    if (const unsigned n = Work::WorkersFor(batchStarts.size(), kBatchesPerWorker, 2); n > 0)
        work.emplace(batchStarts.size(), n, kBatchesAhead,
                     [this, &filters, &batchStarts, &jobProceed]() -> Work::Job {
            auto sorter = std::make_shared<CExternalSorter>(m_sorter);
            auto scratch = std::make_shared<SSortScratch>();
            return [this, &filters, &batchStarts, &jobProceed, sorter, scratch](std::size_t b) {
                const std::size_t end = b + 1 < batchStarts.size() ? batchStarts[b + 1] : filters.size();
                Batch batch;
                batch.reserve(end - batchStarts[b]);
                for (std::size_t i = batchStarts[b]; i < end; ++i) {
                    const std::uint64_t bytes = CFeatureRecordSource(m_rows, m_featureSlots, filters[i].second).Bytes();
                    if (bytes > kMemorySinkBytes)
                        batch.emplace_back();
                    else
                        batch.emplace_back(BuildApart(FeatureGroupsOf(filters[i].second, *sorter, *scratch, jobProceed)));
                }
                return batch;
            };
        });
    Batch batch;
    for (std::size_t b = 0, i = 0; b < batchStarts.size(); ++b) {
        if (work) {
            std::optional<Batch> taken = work->Take(b, proceed);
            if (!taken) throw CLookupCancelled();
            batch = std::move(*taken);
        }
        const std::size_t end = b + 1 < batchStarts.size() ? batchStarts[b + 1] : filters.size();
        for (; i < end; ++i) {
            if (!proceed()) throw CLookupCancelled();
            std::uint32_t at = 0;
            std::optional<SBuiltIndex>* built = work ? &batch[i - batchStarts[b]] : nullptr;
            const bool written =
                built && *built ? AppendBuilt(**built, at) : WriteFeatureIndexOf(filters[i].second, at);
            if (written) {
                m_indexed.push_back(static_cast<std::uint32_t>(i));
                m_filterIndexes.push_back(at);
                if (m_keyStorage) m_keyStorage->Offer(m_keys);
            }
            filters[i].second = std::vector<std::uint32_t>();
        }
    }
}

bool CWriteRun::FeatureTextsTie(
    const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters) const {
    // Runs of filters of at least kPartIds rows, checked on workers beside
    // this thread and taken in order up to the first tie.
    constexpr std::size_t kPartIds = 2048, kPartsPerWorker = 2, kPartsAhead = 8;
    std::vector<std::size_t> partStarts;
    for (std::size_t i = 0, ids = kPartIds; i < filters.size(); ++i) {
        if (ids >= kPartIds) {
            partStarts.push_back(i);
            ids = 0;
        }
        ids += filters[i].second.size();
    }
    auto partEnd = [&](std::size_t p) { return p + 1 < partStarts.size() ? partStarts[p + 1] : filters.size(); };
    CWorkCancel cancel(m_proceed);
    const std::function<bool()> jobProceed = [&cancel] { return cancel.JobProceed(); };
    using Work = COrderedWork<bool>;
    const unsigned workers = Work::WorkersFor(partStarts.size(), kPartsPerWorker, 2);
    if (workers == 0) return FeatureTextsTieIn(filters, 0, filters.size(), jobProceed);
    Work work(partStarts.size(), workers, kPartsAhead, [&]() -> Work::Job {
        return [&](std::size_t p) { return FeatureTextsTieIn(filters, partStarts[p], partEnd(p), jobProceed); };
    });
    const std::function<bool()> proceed = [&cancel] { return cancel.Proceed(); };
    for (std::size_t p = 0; p < partStarts.size(); ++p) {
        const std::optional<bool> tie = work.Take(p, proceed);
        if (!tie) throw CLookupCancelled();
        if (*tie) return true;
    }
    return false;
}

bool CWriteRun::FeatureTextsTieIn(const std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>& filters,
                                  std::size_t begin, std::size_t last, const std::function<bool()>& proceed) const {
    const char16_t end = m_map.Mapped(0);  // a unit weighing as the terminator is not ruled out
    const std::size_t alternatives = m_featureSlots[0].size();
    struct SFolded {
        std::uint64_t hash;  // of the text's weights
        std::uint32_t id, alternative;
    };
    std::vector<SFolded> folded;
    std::u16string text, other;
    auto textOf = [&](const SFolded& f, std::u16string& out) {
        FeatureRecordText(m_featureSlots, f.alternative, [&](std::size_t slot) { return m_rows.At(f.id, slot); }, out);
        if (const std::size_t cut = out.find(char16_t(0)); cut != std::u16string::npos) out.resize(cut);  // as a record holds it
    };
    for (std::size_t t = begin; t < last; ++t) {
        if (!proceed()) throw CLookupCancelled();
        const std::vector<std::uint32_t>& ids = filters[t].second;
        folded.clear();
        for (const std::uint32_t id : ids)
            for (std::uint32_t a = 0; a < alternatives; ++a) {
                SFolded f{14695981039346656037ull, id, a};
                textOf(f, text);
                char16_t previous = 0;
                for (const char16_t u : text) {
                    const char16_t w = m_map.Mapped(m_cs ? u : UpperUnitAfter(previous, u));
                    previous = u;
                    if (w == end) return true;
                    f.hash = (f.hash ^ w) * 1099511628211ull;
                }
                folded.push_back(f);
            }
        std::sort(folded.begin(), folded.end(), [](const SFolded& a, const SFolded& b) { return a.hash < b.hash; });
        for (std::size_t i = 0; i < folded.size();) {
            std::size_t j = i + 1;
            while (j < folded.size() && folded[j].hash == folded[i].hash) ++j;
            if (j - i > 1) {
                textOf(folded[i], text);
                for (std::size_t k = i + 1; k < j; ++k) {
                    textOf(folded[k], other);
                    if (other != text) return true;
                }
            }
            i = j;
        }
    }
    return false;
}

std::unique_ptr<CWriteRun::CPlanAhead> CWriteRun::FilterPass() {
    const auto nf = static_cast<std::uint32_t>(m_info.filters.size());
    std::vector<std::uint32_t> perComponent;
    std::vector<CValueConvertor> convertors;
    std::vector<std::shared_ptr<CSubstitutionMap>> maps;
    std::vector<std::uint32_t> required;
    for (std::uint32_t j = 0; j < nf; ++j) {
        const LookupFieldInfo& f = m_info.filters[j];
        perComponent.push_back(static_cast<std::uint32_t>(f.columns.size()));
        if (f.required) required.push_back(j);
        if (f.conversions.empty()) {
            convertors.emplace_back();
            continue;
        }
        auto map = std::make_shared<CSubstitutionMap>(m_cs);
        map->Load(f.conversions);
        maps.push_back(map);
        convertors.emplace_back([map](std::u16string& t) { map->Convert(t); });
    }
    auto makeExpander = [&] {
        auto expander = std::make_shared<CRecordKeyExpander>();
        CMyUnkPtr<CKeyRowSourceI> rows;
        CreateCounted<CSpilledKeyRows>(rows, *m_filterSpill);
        if (!expander->Setup(rows, perComponent, false, kSeparator, convertors))
            throw std::invalid_argument(expander->Error());
        return expander;
    };
    // Each filter text with its rows, in the index's order, grouped as the
    // sorted records arrive. Texts the filter dictionary takes for one are
    // spelled as the lowest row id among them spells it, whatever order
    // the sort left them in.
    FilterRows& filters = m_filterRows;
    struct SFilterGroup {
        std::u16string spelling;
        std::uint32_t lowest = 0xFFFFFFFFu;
        std::vector<std::uint32_t> ids;
    };
    std::map<std::u16string, SFilterGroup, CTextLess> group{CTextLess{m_cs}};
    auto flush = [&] {
        for (auto& [text, g] : group) filters.emplace_back(std::move(g.spelling), std::move(g.ids));
        group.clear();
    };
    std::u16string previous;
    // The last text read, whether it was skipped, and its rows: a text
    // equal unit for unit to it (the common case in sorted records) joins
    // them without being compared again.
    std::u16string last;
    bool lastSkipped = false;
    SFilterGroup* lastIds = nullptr;
    auto add = [&](const std::uint32_t* values, std::size_t n) {
        lastIds->ids.insert(lastIds->ids.end(), values, values + n);
        const std::uint32_t lowest = n ? *std::min_element(values, values + n) : lastIds->lowest;
        if (lowest < lastIds->lowest) {
            lastIds->lowest = lowest;
            if (lastIds->spelling != last) lastIds->spelling = last;
        }
    };
    const CDistinctSort::Take take = [&](const char16_t* text, std::size_t units, const std::uint32_t* values,
                                         std::size_t n) {
        CheckCancel();
        const std::u16string_view read(text, units);
        if ((lastIds != nullptr || lastSkipped) && read == last) {
            if (lastIds != nullptr) add(values, n);
            return;
        }
        last.assign(read);
        lastIds = nullptr;
        lastSkipped = false;
        for (std::uint32_t r : required)
            if (TokenOf(last, r).empty()) lastSkipped = true;
        if (lastSkipped) return;
        if (!group.empty() && Compare(last, previous) != 0) flush();
        lastIds = &group[last];
        add(values, n);
        previous = last;
    };
    // Each distinct text sorted once when that gives every filter text
    // its rows in an order that sorts its feature records as the order
    // of all records would; else all records through the sorter.
    auto sortFilters = [&](CLookupSourceI<CKeyRecord>& source) {
        CDistinctSort sort(m_sorter, *m_codec, m_proceed, m_budget);
        const bool held = sort.Hold(source);
        if (held && sort.SortDistinct()) {
            sort.TakeDistinct(take);
            flush();
            if (!FeatureTextsTie(filters)) return;
            filters.clear();
            previous.clear();
            last.clear();
            lastSkipped = false;
            lastIds = nullptr;
        }
        sort.SortAll(held ? nullptr : &source, take);
        flush();
    };
    constexpr std::size_t kChunksPerWorker = 2;
    // Two workers at most, as for the filter feature indexes.
    if (const unsigned n = CExpandedAhead::Work::WorkersFor(CExpandedAhead::Chunks(*m_filterSpill), kChunksPerWorker, 2);
        n > 0) {
        CExpandedAhead source(*m_filterSpill, n, makeExpander);
        sortFilters(source);
    } else {
        std::shared_ptr<CRecordKeyExpander> expander = makeExpander();
        CExpanderSource source(*expander);
        sortFilters(source);
    }
    CheckCancel();
    m_filterSpill.reset();
    ReleaseFreedPages();
    // The dictionary is planned on a worker meanwhile, for the texts that
    // get an index when every one gets one.
    std::unique_ptr<CPlanAhead> ahead;
    if (std::thread::hardware_concurrency() >= 2) ahead = std::make_unique<CPlanAhead>(*this, filters);
    WriteFilterFeatureIndexes(filters);
    m_rows = SRowTexts();  // every filter text has its index
    ReleaseFreedPages();
    return ahead;
}

// The subsets of {0 .. n-1} of size k in lexicographic order.
std::vector<std::vector<std::uint32_t>> Subsets(std::uint32_t n, std::uint32_t k) {
    std::vector<std::vector<std::uint32_t>> out;
    std::vector<std::uint32_t> s(k);
    std::iota(s.begin(), s.end(), 0u);
    while (true) {
        out.push_back(s);
        int i = static_cast<int>(k) - 1;
        while (i >= 0 && s[static_cast<std::size_t>(i)] == n - k + static_cast<std::uint32_t>(i)) --i;
        if (i < 0) return out;
        ++s[static_cast<std::size_t>(i)];
        for (std::size_t j = static_cast<std::size_t>(i) + 1; j < k; ++j) s[j] = s[j - 1] + 1;
    }
}

// Part i of the result is part order[i] of text.
std::u16string Reordered(const std::u16string& text, const std::vector<std::uint32_t>& order) {
    std::u16string out;
    out.reserve(text.size() + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) out.push_back(kSeparator);
        out += TokenOf(text, order[i]);
    }
    return out;
}

SBuiltTree CWriteRun::BuildTokenTree(const std::vector<std::u16string>& texts, const std::vector<std::uint32_t>& numbers,
                                     const std::vector<std::uint32_t>& order, CExternalSorter& sorter,
                                     CTextValueCodec& codec, const LookupProceed& proceed) const {
    const bool multi = order.size() > 1;
    std::vector<SKeyValue> sorted;
    sorted.reserve(texts.size());
    std::uint64_t bytes = 0;
    bool ascending = true;  // each text after the last: no two equal, so no other order
    for (std::size_t c = 0; c < texts.size(); ++c) {
        sorted.push_back({multi ? Reordered(texts[c], order) : texts[c], numbers[c]});
        bytes += CExternalSorter::RecordBytes(sorted.back().key.size());
        ascending = ascending && (c == 0 || sorter.Compare(sorted[c - 1].key.c_str(), sorted[c].key.c_str()) < 0);
    }
    if (!ascending && bytes < m_budget) {
        // One run of the sorter: sorted held, in the same order.
        SHeldRecords held;
        held.units.reserve(static_cast<std::size_t>(bytes / 2));
        for (const SKeyValue& r : sorted) held.Add(r.key, r.value);
        std::vector<std::uint32_t> order;
        sorter.SortHeld(held, order);
        std::vector<SKeyValue> out;
        out.reserve(sorted.size());
        for (const std::uint32_t r : order) {
            SKeyValue& kv = out.emplace_back(std::move(sorted[r]));
            if (const std::size_t cut = kv.key.find(char16_t(0)); cut != std::u16string::npos) kv.key.resize(cut);  // as a record holds it
        }
        sorted = std::move(out);
    } else if (!ascending) {
        std::vector<CKeyRecord> records(sorted.size());
        for (std::size_t c = 0; c < sorted.size(); ++c) {
            records[c].text = sorted[c].key.c_str();
            records[c].value = sorted[c].value;
        }
        sorted.clear();
        CArraySource<CKeyRecord> source(records);
        sorter.SortInto(
            source, m_budget, codec,
            [&](std::uint32_t value, const char16_t* text, std::size_t units) {
                sorted.push_back({std::u16string(text, units), value});
            },
            proceed, bytes);
    }
    if (proceed && !proceed()) throw CLookupCancelled();
    SBuiltTree out;
    // The tree's texts are read no more (the file holds its values only).
    std::vector<std::u16string> keys;
    STreeBlock block = BuildTreeBlock(std::move(sorted), kTokenTreeFanOut, kTokenTrieThreshold, m_map, m_cs, keys,
                                      out.values, out.children, FileNodeTableLists());
    out.keyCount = keys.size();
    out.tree = std::move(block.bytes);
    out.nodes = std::move(block.nodes);
    if (block.trie.size() > 1) {
        CLookupFileWriter trie;
        WritePrefixTree(trie, block.trie);
        out.trie = trie.Finish();
    }
    return out;
}

void CWriteRun::AppendTokenTree(SBuiltTree built, std::uint32_t start, std::size_t i, bool multi) {
    const auto keyBase = static_cast<std::uint32_t>(m_filterKeyCount);
    const auto childBase = static_cast<std::uint32_t>(m_filterCids.size());
    m_filterKeyCount += built.keyCount;
    m_filterKeys.insert(m_filterKeys.end(), built.values.begin(), built.values.end());
    m_filterCids.insert(m_filterCids.end(), built.children.begin(), built.children.end());
    const std::uint32_t treeAt = m_w.Align();
    RelocateKeyTree(m_w, built.nodes, built.tree.data(), built.tree.size(), keyBase, childBase, FileNodeTableLists());
    std::uint32_t trieOffset = kAbsentPosition;
    if (!built.trie.empty()) {
        const std::uint32_t trie = m_w.Align();
        AppendBlock(m_w, built.trie);
        trieOffset = trie - start;
    }
    const auto slot = start + 8 * static_cast<std::uint32_t>(i);
    m_w.PatchU32(slot, trieOffset);
    if (multi) m_w.PatchU32(slot + 4, treeAt - start);
}

template <class Texts>
std::vector<std::uint32_t> CWriteRun::PlanTokens(const Texts& texts, SDictionaryPlan& plan,
                                                 const std::function<bool()>& proceed) const {
    const auto nf = static_cast<std::uint32_t>(m_info.filters.size());
    const std::size_t n = texts.size();
    plan.filters = n;
    // Token dictionaries: each field's distinct values, numbered in order;
    // token(i, j): the number of filter text i's value of field j.
    plan.tokens.assign(nf, {});
    std::vector<std::uint32_t> tokenNumbers(n * nf);
    // Values equal under the index's text order have one number and the
    // first text's form. That order is the code units' order of the
    // values folded unit by unit (up to a 0), so each value's folded form
    // is made once and the forms are sorted, equal ones in text order.
    std::vector<std::pair<std::u16string, std::uint32_t>> keyed(n);
    for (std::uint32_t j = 0; j < nf; ++j) {
        if (!proceed()) throw CLookupCancelled();
        for (std::size_t i = 0; i < n; ++i) {
            const std::u16string_view value = TokenOf(texts[i], j);
            std::u16string& key = keyed[i].first;
            key.assign(value.substr(0, value.find(char16_t(0))));
            if (!m_cs) {
                // A high unit folds to itself: the one before a low unit
                // is the same folded or not.
                char16_t previous = 0;
                for (char16_t& c : key) {
                    const char16_t raw = c;
                    c = UpperUnitAfter(previous, c);
                    previous = raw;
                }
            }
            keyed[i].second = static_cast<std::uint32_t>(i);
        }
        const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) std::stable_sort(keyed.begin(), keyed.end(), byKey);
        std::vector<std::u16string>& tokens = plan.tokens[j];
        for (std::size_t g = 0; g < n;) {
            const auto number = static_cast<std::uint32_t>(tokens.size());
            tokens.push_back(GetToken(texts[keyed[g].second], j));
            const std::size_t first = g;
            for (; g < n && keyed[g].first == keyed[first].first; ++g) tokenNumbers[keyed[g].second * nf + j] = number;
        }
    }
    return tokenNumbers;
}

template <class Texts>
void CWriteRun::PlanSubsets(const Texts& texts, const std::vector<std::uint32_t>& tokenNumbers,
                            const CExternalSorter& sorter, SDictionaryPlan& plan,
                            const std::function<bool()>& proceed) const {
    const auto nf = static_cast<std::uint32_t>(m_info.filters.size());
    const std::size_t n = texts.size();
    auto token = [&](std::size_t i, std::uint32_t j) { return tokenNumbers[i * nf + j]; };
    // Each subset's combinations: the distinct token lists of its members,
    // numbered by the token with one member, else in the index's order of
    // their texts (the members' values joined by the separator); per
    // combination its text and number, and per member its tokens (none
    // for one member). The full set, the first, also gives the filter
    // text of each combination number.
    for (std::uint32_t k = nf; k >= 1; --k)
        for (const std::vector<std::uint32_t>& members : Subsets(nf, k)) {
            if (!proceed()) throw CLookupCancelled();
            // The filter texts ordered by their token lists, equal lists in
            // text order; the first of each list names its combination.
            auto tokensLess = [&](std::size_t a, std::size_t b) {
                for (std::uint32_t m : members)
                    if (token(a, m) != token(b, m)) return token(a, m) < token(b, m);
                return false;
            };
            std::vector<std::size_t> firsts(n);
            std::iota(firsts.begin(), firsts.end(), std::size_t{0});
            if (!std::is_sorted(firsts.begin(), firsts.end(), tokensLess))
                std::stable_sort(firsts.begin(), firsts.end(), tokensLess);
            std::size_t count = 0;
            for (std::size_t i = 0; i < n;) {
                const std::size_t first = firsts[i];
                while (i < n && !tokensLess(first, firsts[i])) ++i;
                firsts[count++] = first;
            }
            firsts.resize(count);
            firsts.shrink_to_fit();
            std::vector<std::u16string> joined(count);
            for (std::size_t c = 0; c < count; ++c)
                for (std::size_t p = 0; p < k; ++p) {
                    if (p) joined[c].push_back(kSeparator);
                    joined[c] += TokenOf(texts[firsts[c]], members[p]);
                }
            // Several members: stably by text.
            std::vector<std::uint32_t> byText(count);
            std::iota(byText.begin(), byText.end(), 0u);
            if (k > 1) {
                const auto textLess = [&](std::uint32_t a, std::uint32_t b) {
                    return sorter.Compare(joined[a].c_str(), joined[b].c_str()) < 0;
                };
                if (!std::is_sorted(byText.begin(), byText.end(), textLess))
                    std::stable_sort(byText.begin(), byText.end(), textLess);
            }
            SDictionarySubset& subset = plan.subsets.emplace_back();
            subset.members = members;
            subset.firsts.reserve(count);
            subset.numbers.reserve(count);
            subset.ids.resize(k);
            for (std::size_t c = 0; c < count; ++c) {
                const std::size_t first = firsts[byText[c]];
                const std::uint32_t number = k > 1 ? static_cast<std::uint32_t>(c) : token(first, members[0]);
                if (k == nf) {
                    if (number != plan.fullFilters.size()) throw std::logic_error("filter numbering has a gap");
                    plan.fullFilters.push_back(first);
                }
                subset.bytes += CExternalSorter::RecordBytes(joined[byText[c]].size());
                subset.firsts.push_back(static_cast<std::uint32_t>(first));
                subset.numbers.push_back(number);
                if (k > 1)
                    for (std::size_t m = 0; m < k; ++m) subset.ids[m].push_back(token(first, members[m]));
            }
            // Orders: all permutations of the members, lexicographic from the ascending.
            std::vector<std::uint32_t> order(k);
            std::iota(order.begin(), order.end(), 0u);
            do plan.treeJobs.push_back({plan.subsets.size() - 1, order});
            while (std::next_permutation(order.begin(), order.end()));
        }
}

template <class Texts>
void CWriteRun::JoinTexts(const Texts& texts, SDictionaryPlan& plan) const {
    for (SDictionarySubset& subset : plan.subsets) {
        subset.texts.resize(subset.firsts.size());
        for (std::size_t c = 0; c < subset.firsts.size(); ++c)
            for (std::size_t p = 0; p < subset.members.size(); ++p) {
                if (p) subset.texts[c].push_back(kSeparator);
                subset.texts[c] += TokenOf(texts[subset.firsts[c]], subset.members[p]);
            }
        subset.firsts = {};
    }
}

SDictionaryPlan CWriteRun::PlanAhead(const SFilterTexts& texts, const CExternalSorter& sorter,
                                     const std::function<bool()>& proceed) const {
    SDictionaryPlan plan;
    const std::vector<std::uint32_t> numbers = PlanTokens(texts, plan, proceed);
    PlanSubsets(texts, numbers, sorter, plan, proceed);
    for (const std::vector<std::u16string>& tokens : plan.tokens) {
        if (!proceed()) throw CLookupCancelled();
        plan.codedTokens.push_back(CodeTokenStorage(tokens));
    }
    // What the planning freed goes back, not to add to the feature
    // indexes' peak.
    ReleaseFreedPages();
    return plan;
}

void CWriteRun::WriteFilterDictionary(std::unique_ptr<CPlanAhead> ahead) {
    CWorkCancel cancel(m_proceed);
    const std::function<bool()> proceed = [&cancel] { return cancel.Proceed(); };
    const std::function<bool()> jobProceed = [&cancel] { return cancel.JobProceed(); };
    std::optional<SDictionaryPlan> plan;
    if (ahead) {
        plan = ahead->Take(proceed);
        ahead.reset();
        // A filter text left without an index: the plan is made again.
        if (plan->filters != m_indexed.size()) plan.reset();
    }
    using Coded = COrderedWork<std::vector<std::uint8_t>>;
    std::optional<Coded> tokenStorages;
    if (!plan) {
        plan.emplace();
        const SChosenTexts texts{m_filterRows, m_indexed};
        const std::vector<std::uint32_t> numbers = PlanTokens(texts, *plan, proceed);
        // The token storages, coded apart on a worker while the
        // combinations are made (a storage's positions are relative to its start).
        if (std::thread::hardware_concurrency() >= 2)
            tokenStorages.emplace(plan->tokens.size(), 1, plan->tokens.size(), [&plan]() -> Coded::Job {
                return [&plan](std::size_t j) { return CodeTokenStorage(plan->tokens[j]); };
            });
        PlanSubsets(texts, numbers, m_sorter, *plan, proceed);
        JoinTexts(texts, *plan);
    } else {
        JoinTexts(SFilterTexts{m_filterRows}, *plan);
    }
    m_filterRows = FilterRows();  // the plan holds what the dictionary needs of the texts
    std::vector<std::uint32_t> positions;
    positions.reserve(plan->fullFilters.size());
    for (const std::size_t f : plan->fullFilters) positions.push_back(m_filterIndexes[f]);
    std::vector<SDictionarySubset>& subsets = plan->subsets;
    const std::vector<STreeJob>& treeJobs = plan->treeJobs;

    // The token trees, one per order of a subset's members, are built
    // apart from them ahead on workers, and moved into place here in order.
    using Work = COrderedWork<std::optional<SBuiltTree>>;
    constexpr std::size_t kTreesPerWorker = 1, kTreesAhead = 4;
    // One worker beside this thread (a second one's heap raised the
    // writer's peak), with a sorter of its own, when there are trees for
    // two; a tree whose texts pass the in-memory sort limit is left to
    // this thread.
    std::optional<Work> work;
    if (Work::WorkersFor(treeJobs.size(), kTreesPerWorker, 2) > 0)
        work.emplace(treeJobs.size(), 1, kTreesAhead, [this, &subsets, &treeJobs, &jobProceed]() -> Work::Job {
            auto sorter = std::make_shared<CExternalSorter>(m_sorter);
            CMyUnkPtr<CTextValueCodec> codec = CreateTextValueCodec();
            return [this, &subsets, &treeJobs, &jobProceed, sorter, codec](std::size_t t) -> std::optional<SBuiltTree> {
                const STreeJob& job = treeJobs[t];
                const SDictionarySubset& subset = subsets[job.subset];
                if (subset.bytes > kMemorySinkBytes) return std::nullopt;
                return BuildTokenTree(subset.texts, subset.numbers, job.order, *sorter, *codec, jobProceed);
            };
        });
    // The filter positions and the token storages, written while the
    // worker builds the first trees.
    const auto nf = static_cast<std::uint32_t>(m_info.filters.size());
    m_indexPosition = WriteIntStorage(m_w, positions, kIndexPositionsPerBlock);
    for (std::uint32_t j = 0; j < nf; ++j) {
        std::vector<std::uint8_t> coded;
        if (j < plan->codedTokens.size()) {
            coded = std::move(plan->codedTokens[j]);
        } else if (tokenStorages) {
            std::optional<std::vector<std::uint8_t>> taken = tokenStorages->Take(j, proceed);
            if (!taken) throw CLookupCancelled();
            coded = std::move(*taken);
        } else {
            m_header.tokenStorages.push_back(WriteStringStorage(m_w, plan->tokens[j], kTokensPerBlock));
            continue;
        }
        m_header.tokenStorages.push_back(m_w.Align());
        AppendBlock(m_w, coded);
    }
    tokenStorages.reset();
    plan->tokens = {};
    plan->codedTokens = {};

    std::size_t next = 0;
    for (SDictionarySubset& subset : subsets) {
        CheckCancel();
        // What the last subset's trees freed goes back first, so that
        // the subsets' peaks do not add up in a fragmented heap.
        ReleaseFreedPages();
        const auto k = static_cast<std::uint32_t>(subset.members.size());
        // Token-id storages: per combination in number order its token
        // of that member (written empty for one member).
        std::vector<std::uint32_t> idPositions;
        for (std::size_t m = 0; m < k; ++m) idPositions.push_back(WriteIntStorage(m_w, subset.ids[m], kTokenIdsPerBlock));
        subset.ids = {};
        // The token trees: a slot per order (its trie's offset and, with
        // more than one member, its tree's), then the trees.
        const bool multi = k > 1;
        const std::uint32_t base = m_w.Align();
        std::size_t orders = 0;
        for (std::size_t t = next; t < treeJobs.size() && &subsets[treeJobs[t].subset] == &subset; ++t) ++orders;
        for (std::size_t i = 0; i < (multi ? 2 * orders : 1); ++i) m_w.U32(multi ? 0 : kAbsentPosition);
        for (std::size_t i = 0; i < orders; ++i, ++next) {
            if (!proceed()) throw CLookupCancelled();
            std::optional<std::optional<SBuiltTree>> taken;
            if (work && !(taken = work->Take(next, proceed))) throw CLookupCancelled();
            if (!work || !*taken)
                taken.emplace(BuildTokenTree(subset.texts, subset.numbers, treeJobs[next].order, m_sorter, *m_codec,
                                             m_proceed));
            AppendTokenTree(std::move(**taken), base, i, multi);
        }
        subset.texts = {};
        subset.numbers = {};
        // One entry per order of the members, numbered as the trees.
        std::vector<std::uint32_t> order(k);
        std::iota(order.begin(), order.end(), 0u);
        std::uint32_t number = 0;
        do {
            FieldList list;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;
            for (std::uint32_t o : order) {
                list.push_back(subset.members[o]);
                fields.emplace_back(subset.members[o], idPositions[o]);
            }
            SIndexEntry& e = m_header.GetOrAddEntry(list);
            e.fields = fields;
            e.filterBase = base;
            e.filterNumber = number++;
        } while (std::next_permutation(order.begin(), order.end()));
    }
    work.reset();
    m_header.filterKeys = WriteIntStorage(m_w, m_filterKeys, kFilterKeysPerBlock);
    m_header.filterCids = m_header.filterValues = WriteIntStorage(m_w, m_filterCids, kFilterCidsPerBlock);
}

void CWriteRun::WriteSections() {
    const auto nf = static_cast<std::uint32_t>(m_info.filters.size());
    const auto nt = static_cast<std::uint32_t>(m_info.features.size());
    m_directory[kIndexHeaderSection] = m_w.Align();
    m_header.Write(m_w);

    SFieldsSection fields;
    fields.caseFlag = m_info.caseFlag;
    for (const auto& [from, to] : {std::pair{&m_info.filters, &fields.filters}, std::pair{&m_info.features, &fields.features}})
        for (const LookupFieldInfo& f : *from) {
            SLookupField out{f.name, f.required, {}};
            for (int c : f.columns) out.sources.push_back(m_table.ColumnName(c));
            to->push_back(out);
        }
    m_directory[kFieldsSection] = m_w.Align();
    fields.Write(m_w);

    // Alias maps: the two words and the counts, the combination table, the
    // pairs (name before alias).
    SAliasMapsSection alias;
    std::vector<std::u16string> aliasStrings;
    std::vector<bool> hasPairs;
    for (const LookupFieldInfo& f : m_info.features) {
        alias.pairCounts.push_back(static_cast<std::uint32_t>(f.aliases.size()));
        hasPairs.push_back(!f.aliases.empty());
        for (const auto& [name, a] : f.aliases) {
            aliasStrings.push_back(name);
            aliasStrings.push_back(a);
        }
    }
    const std::uint32_t aliasAt = m_w.Align();
    m_directory[kAliasMapsSection] = aliasAt;
    alias.Write(m_w);
    if (!aliasStrings.empty()) {
        int main = -1;
        for (std::uint32_t f = 0; f < nt; ++f)
            if (m_info.features[f].name == m_info.keyField) main = static_cast<int>(f);
        for (const std::vector<FieldList>& group : MakeSubstitutionPatterns(hasPairs, main))
            alias.combinations.push_back(group);
        const std::uint32_t table = m_w.Align();
        alias.WriteCombinationTable(m_w);
        const std::uint32_t strings = WriteStringStorage(m_w, aliasStrings, kSectionStringsPerBlock);
        m_w.PatchU32(aliasAt, table);
        m_w.PatchU32(aliasAt + 4, strings);
    }

    std::vector<SDiacriticPair> pairs;
    for (std::size_t i = 0; i < m_info.plain.size(); ++i) pairs.push_back({m_info.plain[i], m_info.marked[i]});
    m_directory[kDiacriticMapSection] = m_w.Align();
    WriteDiacriticMap(m_w, pairs);

    SConversionMapsSection conversion;
    std::vector<std::u16string> conversionStrings;
    for (const auto* list : {&m_info.filters, &m_info.features})
        for (const LookupFieldInfo& f : *list) {
            conversion.pairCounts.push_back(static_cast<std::uint32_t>(f.conversions.size()));
            for (const auto& [from, to] : f.conversions) {
                conversionStrings.push_back(from);
                conversionStrings.push_back(to);
            }
        }
    const std::uint32_t conversionAt = m_w.Align();
    m_directory[kConversionMapsSection] = conversionAt;
    if (!conversionStrings.empty()) conversion.stringStorage = 0;
    conversion.Write(m_w, nf + nt);
    if (!conversionStrings.empty()) m_w.PatchU32(conversionAt, WriteStringStorage(m_w, conversionStrings, kSectionStringsPerBlock));
}

void CWriteRun::CodeStorages() {
    // Coded on workers as the filter feature indexes added keys, else
    // here: with nothing to overlap, workers would only add their memory.
    const std::uint32_t keysAt =
        m_keyStorage ? m_keyStorage->Finish(m_keys, [this] { return !m_proceed || m_proceed(); })
                     : WriteKeyStorage(m_keyWords, m_keys, kKeysPerBlock);
    if (keysAt != 0) throw std::logic_error("the key storage was coded off its start");
    m_keyStorage.reset();
    m_keys = SKeyPool();
    ListRids();
    m_ridStorage.Close();
    if (WriteIntStorage(m_cidWords, m_lists.cids, kCidsPerBlock) != 0)
        throw std::logic_error("the CID storage was coded off its start");
    m_lists = SIndexLists();
    ReleaseFreedPages();
}

std::uint32_t CWriteRun::AppendStorage(CLookupFileWriter& coded) {
    const std::uint32_t at = m_w.Align();
    AppendBlock(m_w, coded.Finish());
    return at;
}

std::vector<std::uint8_t> CWriteRun::Run() {
    CheckFields();
    m_ridStorage.Begin(m_ridWords, IntArrayCoder(), IntArrayCoder(), kRidsPerBlock);
    auto beginPostings = [](CPairedListWriter& postings, CLookupFileWriter& w) {
        postings.Begin(w, IntArrayCoder(kPostingCountBits), IntArrayCoder(), IntArrayCoder(), kOidsPerBlock,
                       kOidEndsPerBlock);
    };
    if (m_info.filters.empty())
        m_postingSpill.emplace();
    else
        beginPostings(m_postings, m_postingWords);
    std::uint32_t keyField = 0;
    for (std::uint32_t f = 0; f < m_info.features.size(); ++f)
        if (m_info.features[f].name == m_info.keyField) keyField = f;
    m_variants = BuildFieldMaps(static_cast<std::uint32_t>(m_info.features.size()), keyField);
    ReadRows();
    CheckCancel();
    m_w.WriteHeader(m_table.DataSet());
    if (m_info.filters.empty()) {
        std::uint32_t at = m_w.Align();
        {
            CSpilledFeatureRecords all(*m_spill, m_featureSlots);
            if (!WriteFeatureIndexFrom(all, m_spilledBytes, at))
                at = WriteFeatureIndex(m_w, {}, m_map, m_cs, m_lists, FileNodeTableLists());
        }
        m_spill.reset();  // the rows are done with
        ReleaseFreedPages();
        m_indexPosition = at;
        m_header.GetOrAddEntry({});
    } else {
        // The key storage is coded as the filter feature indexes add keys.
        m_keyStorage.emplace(m_keyWords, kKeysPerBlock);
        std::unique_ptr<CPlanAhead> ahead = FilterPass();
        WriteFilterDictionary(std::move(ahead));
    }
    CodeStorages();
    CheckCancel();
    std::uint32_t oids = 0;
    if (m_postingSpill) {
        beginPostings(m_postings, m_w);
        m_postingSpill->Rewind();
        for (std::vector<std::uint32_t> ids; m_postingSpill->Next(ids);)
            m_postings.AddGroup(ids.data(), static_cast<std::uint32_t>(ids.size()));
        m_postings.Close();
        m_postingSpill.reset();
        oids = m_postings.Start();
    } else {
        m_postings.Close();
        if (m_postings.Start() != 0) throw std::logic_error("the postings were coded off their start");
        oids = AppendStorage(m_postingWords);
    }
    m_header.keys = AppendStorage(m_keyWords);
    m_header.rids = AppendStorage(m_ridWords);
    m_header.cids = AppendStorage(m_cidWords);
    const auto nf = m_info.filters.size();
    for (auto it = m_header.entries.begin(); it != m_header.entries.end(); ++it)
        if (it->first.size() == nf) {
            it->second.featurePosition = m_indexPosition;
            it->second.postingPosition = oids;
        }
    WriteSections();
    const std::uint32_t directory = m_w.Align();
    m_directory.Write(m_w);
    return m_w.FinishFile(directory);
}

}  // namespace

std::vector<std::uint8_t> LookupIndexWriter::Write(CLookupRowsI& rows, const LookupFieldsInfo& fields) {
    CWriteRun run(rows, fields, m_proceed, m_sortBudget);
    return run.Run();
}

}  // namespace geocode
