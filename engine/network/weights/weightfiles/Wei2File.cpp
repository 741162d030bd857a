#include "engine/network/weights/weightfiles/Wei2File.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/network/model/coders/RecordCoders.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "platform/mfc/exceptions.h"

namespace netweights {

namespace {

[[noreturn]] void Damaged(const CBitStream& s) { netcoders::ThrowDamaged(s); }

// Bits of a byte string, lowest first.
class CExtraBits {
public:
    explicit CExtraBits(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    std::uint64_t Left() const { return m_bytes.size() * 8 - m_pos; }
    std::uint64_t Take(std::uint32_t n) {
        std::uint64_t v = 0;
        for (std::uint32_t i = 0; i < n; ++i, ++m_pos)
            v |= std::uint64_t{(m_bytes[m_pos / 8] >> (m_pos % 8)) & 1u} << i;
        return v;
    }
    double Double() { return std::bit_cast<double>(Take(64)); }

private:
    const std::vector<BYTE>& m_bytes;
    std::uint64_t m_pos = 0;
};

// An allocator whose resize leaves new elements unset: for buffers that are
// written whole before they are read.
template <class T>
struct SUnfilled : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = SUnfilled<U>;
    };
    SUnfilled() = default;
    template <class U>
    SUnfilled(const SUnfilled<U>&) noexcept {}
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        if constexpr (sizeof...(A) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using CWords = std::vector<std::uint32_t, SUnfilled<std::uint32_t>>;

constexpr bool Decodable(std::uint32_t type) {
    return type == 1 || type == 3 || type == 11 || type == 13 || type == 22 || type == 71;
}

// One column's reads while a block loads: the integer and run-length
// decoders are called directly (sized look-up tables, no virtual call per
// value), any other decoder through Read. Each value lands in a zeroed
// buffer of at least 16 bytes that holds the decoder's largest value; a
// value of more than 8 bytes is refused as damage.
class CColumnReader {
public:
    // After the decoder's Begin; count values follow. A column read alone
    // of integers is decoded whole at once.
    CColumnReader(netcoders::CFieldCoder& decoder, std::uint32_t count, bool alone) : m_decoder(decoder) {
        // One kind at most: the later casts only when the earlier fail.
        m_int = dynamic_cast<netcoders::CIntFieldCoder*>(&decoder);
        if (!m_int) m_runs = dynamic_cast<netcoders::CRunIntRecordCoder*>(&decoder);
        if (!m_int && !m_runs) m_words = dynamic_cast<netcoders::CRleWordCoderV1*>(&decoder);
        if (m_int) m_int->Expect(count);
        if (m_runs) m_runs->Expect(count);
        if (m_words) m_words->ExpectRuns(count);
        m_value.assign(std::max<std::size_t>(16, std::size_t{decoder.GetMaxValueBytes()} + 1), 0);
        if (m_int && alone) {
            m_all.resize(count);
            m_int->ReadUInt32s(m_all.data(), count);
        }
    }
    // A decoder called directly: NextUInt32 gives each value.
    bool Direct() const { return m_int || m_runs || m_words; }
    // The next value of a direct decoder as a number (its first 4 bytes),
    // and its null flag.
    std::uint32_t NextUInt32(bool* isNull) {
        if (m_runs) return m_runs->NextUInt32(isNull);
        if (m_words) {
            const netcoders::CCodedValue& v = m_words->NextRecord();
            if (v.bits > kLongest) netcoders::ThrowDamaged(*m_words->Stream());
            std::uint32_t x = 0;
            if (v.bits > 0) std::memcpy(&x, v.dest, std::min<std::uint32_t>(4, (v.bits - 1) / 8 + 1));
            *isNull = v.isNull;
            return x;
        }
        const std::uint32_t v = m_all.empty() ? m_int->ReadUInt32() : m_all[m_next++];
        *isNull = m_int->Params().HasNull && v == m_int->Params().Null;
        return v;
    }
    // Every value of a column read whole, masked, into out, when no value
    // can be null and none was taken yet; else false, nothing taken.
    bool TakeAll(CWords& out, std::uint32_t mask) {
        if (m_all.empty() || m_next != 0 || m_int->Params().HasNull) return false;
        if (mask != 0xFFFFFFFFu)
            for (std::uint32_t& v : m_all) v &= mask;
        out.swap(m_all);
        m_next = out.size();
        return true;
    }
    // The next value's bytes (valid until the next call) and its null flag.
    const BYTE* Next(bool* isNull) {
        // The integer paths write the first 4 bytes only; the rest stay 0.
        if (m_int || m_runs) {
            const std::uint32_t v = NextUInt32(isNull);
            std::memcpy(m_value.data(), &v, 4);
        } else if (m_words) {
            std::memset(m_value.data(), 0, 16);
            const netcoders::CCodedValue& v = m_words->NextRecord();
            if (v.bits > kLongest) netcoders::ThrowDamaged(*m_words->Stream());
            if (v.bits > 0) std::memcpy(m_value.data(), v.dest, (v.bits - 1) / 8 + 1);
            *isNull = v.isNull;
        } else {
            std::memset(m_value.data(), 0, 16);
            netcoders::CCodedValue v;
            v.dest = m_value.data();
            m_decoder.Read(v);
            if (v.bits > kLongest) netcoders::ThrowDamaged(*m_decoder.Stream());
            *isNull = v.isNull;
        }
        return m_value.data();
    }

private:
    // A value is at most a pair of 32-bit words: a longer one is damage.
    static constexpr std::uint32_t kLongest = 64;
    netcoders::CFieldCoder& m_decoder;
    netcoders::CIntFieldCoder* m_int = nullptr;
    netcoders::CRunIntRecordCoder* m_runs = nullptr;
    netcoders::CRleWordCoderV1* m_words = nullptr;
    std::vector<BYTE> m_value;
    CWords m_all;  // a column read whole
    std::size_t m_next = 0;
};

}  // namespace

double UnitScale(std::uint32_t unit) {
    switch (unit) {
    case 11: return std::bit_cast<double>(0x3EA4D99596BD925Aull);
    case 12: return std::bit_cast<double>(0x3EDA0FFAFC6CF6F1ull);
    case 13: return std::bit_cast<double>(0x3F1049FCDDC41A57ull);
    case 14: return std::bit_cast<double>(0x3F445C7C153520ECull);
    case 15: return std::bit_cast<double>(0x3FE3E2512CB5E226ull);
    case 20: return std::bit_cast<double>(0x3F50624DD2F1A9FCull);
    default: return 0.0;
    }
}

bool CWeightAttributeTable::SetScaled(std::uint32_t i, const std::u16string& name, double scale, double offset) {
    if (i >= m_entries.size()) return false;
    SWeightAttribute& a = m_entries[i];
    a.name = name;
    a.hasScale = true;
    a.scale = scale;
    a.offset = offset;
    return true;
}

int CWeightAttributeTable::Find(const char16_t* name) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (WideStrCompareNoCase(m_entries[i].name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- block

class CWei2Block final : public CWeightsBlockI {
public:
    CWei2Block(CWei2File& file, std::uint32_t block);
    ~CWei2Block() override;
    bool GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) override;
    bool GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) override;
    bool GetPlainValues(std::uint32_t attribute, const float** values, const std::uint8_t** ok,
                        std::uint32_t* count) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // The column's values by steps beside a caller's loop (CWeightsFileI::
    // BeginSteps): false, nothing read, when the column is read or cannot
    // be stepped.
    bool BeginSteps(std::uint32_t column, netcoders::SValueSteps& steps);
    // The values the steps left, read; the column loaded (or failed).
    void EndSteps(netcoders::SValueSteps& steps) noexcept;
    // While the file holds the block: the block does not hold the file.
    void HoldFile(bool hold) {
        if (hold)
            m_hold = CMyUnkPtr<CWeightsFileI>(&m_file);
        else
            m_hold.Reset();
    }

private:
    struct SPlain {
        bool built = false;
        std::vector<float, SUnfilled<float>> values;
        std::vector<std::uint8_t> ok;  // empty: every value reads
    };
    struct SColumn {
        const SWeightAttribute* attribute = nullptr;
        // The column has a decoder of its own (the second half of a pair
        // has none), made when the column is first read.
        bool coded = false;
        std::unique_ptr<netcoders::CFieldCoder> decoder;
        std::uint32_t position = 0;
        bool loaded = false, failed = false;
        CWords values;
        std::vector<bool> nulls;  // empty: none
    };
    bool Value(std::uint32_t slot, std::uint32_t attribute, double* value, bool* isNull);
    // The attribute's column decoded: the rows for the row layout and for
    // BlockID and Direction, else the column's own part. A row part that
    // failed makes every later query false.
    bool Ready(std::uint32_t attribute);
    // The record's value of a decoded column, scaled; false when null.
    static bool Decoded(const SColumn& c, std::uint32_t record, double* value);
    bool LoadRows();
    bool LoadColumn(std::uint32_t column);
    // LoadColumn's parts. The column's decoder begun at its start: the
    // file's kept one when its heads match, else the block's own; answers
    // whether it goes back to the file when the column is read.
    bool BeginColumn(SColumn& c, CWei2File::SKeptColumn* kept);
    // The decoder given back to the file (keep) or ended; the column and
    // its pair's half loaded.
    void EndColumn(std::uint32_t first, CWei2File::SKeptColumn* kept, bool keep);
    // After a failure inside a column's read.
    void FailColumn(SColumn& c, CWei2File::SKeptColumn* kept);
    // SValueSteps::slow: a value through the stepped column's decoder.
    static netcoders::SValueSteps::SSlow SlowStep(void* context, std::uint64_t pos, std::uint32_t running);
    // The column's decoder, made on its first use.
    netcoders::CFieldCoder& DecoderOf(SColumn& c);
    void Store(std::uint32_t column, std::uint32_t record, const BYTE* decoded, bool isNull);
    // The mask of a column whose values Take writes straight to its row
    // (a single column of a direct decoder), else 0: through Store.
    std::uint32_t DirectMask(std::uint32_t column, const CColumnReader& reader) const;
    // The next value of the column's reader into the record's row; a null
    // one through Store.
    void Take(CColumnReader& reader, std::uint32_t mask, std::uint32_t column, std::uint32_t record);

    CMyUnkMember<CWei2Block> m_member{this, FALSE};
    CMyUnkPtr<CWeightsFileI> m_hold;
    CWei2File& m_file;
    CBitStream& m_stream;
    std::uint32_t m_number = 0, m_records = 0, m_dataStart = 0;
    bool m_rowsTried = false, m_rowsLoaded = false;
    std::vector<SColumn> m_columns;
    std::vector<SPlain> m_plain;  // by attribute, sized once
    // The steps' column, window and run, and LoadColumn's keep and kept.
    struct SStepping {
        std::uint32_t column = 0;
        bool keep = false;
        CWei2File::SKeptColumn* kept = nullptr;
        CBitReadWindow::SRun run{};
    } m_steps;
    std::optional<CBitReadWindow> m_window;
};

CWei2Block::CWei2Block(CWei2File& file, std::uint32_t block)
    : m_hold(&file), m_file(file), m_stream(*file.m_stream), m_number(block) {
    const std::uint64_t first = std::uint64_t{block} * file.m_perBlock;
    m_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.m_perBlock, file.m_count - first));
    const CWeightAttributeTable& table = file.m_table;
    m_columns.resize(table.GetCount());
    for (std::uint32_t i = 0; i < table.GetCount(); ++i) {
        const SWeightAttribute& a = *table.Get(i);
        if (!Decodable(a.type) || (a.size != 4 && a.size != 1)) AfxThrowNotSupportedException();
        m_columns[i].attribute = &a;
    }
    for (std::uint32_t i = 0; i < m_columns.size(); ++i) {
        const SWeightAttribute& a = *m_columns[i].attribute;
        m_columns[i].coded = true;
        if (a.type == 22 || a.type == 71) ++i;  // the second half
        if (a.pairCoded) ++i;
    }
    // The block lies in the file and its row part holds a direction bit
    // for every record.
    const std::uint64_t start = file.m_offsets[block], end = file.m_offsets[block + 1];
    if (end < start || end > m_stream.GetFileLength() || (end - start) * 8 < m_records) Damaged(m_stream);
    m_stream.Seek(file.m_offsets[block]);
    if (file.m_layout == kWei2Rows) {
        m_dataStart = file.m_offsets[block];
    } else {
        m_dataStart = m_stream.ReadUInt32();
        for (std::uint32_t i = 2; i < m_columns.size(); ++i)
            if (m_columns[i].coded) m_columns[i].position = m_stream.ReadUInt32();
    }
    if (block < file.m_live.size() && !file.m_live[block]) file.m_live[block] = this;
}

CWei2Block::~CWei2Block() {
    if (m_number < m_file.m_live.size() && m_file.m_live[m_number] == this) m_file.m_live[m_number] = nullptr;
}

std::uint32_t CWei2Block::DirectMask(std::uint32_t column, const CColumnReader& reader) const {
    const SWeightAttribute& a = *m_columns[column].attribute;
    if (!reader.Direct() || a.type == 22 || a.type == 71) return 0;
    return a.size == 1 ? 0xFFu : 0xFFFFFFFFu;
}

void CWei2Block::Take(CColumnReader& reader, std::uint32_t mask, std::uint32_t column, std::uint32_t record) {
    bool isNull = false;
    if (mask == 0) {
        Store(column, record, reader.Next(&isNull), isNull);
        return;
    }
    const std::uint32_t v = reader.NextUInt32(&isNull);
    if (!isNull) {
        m_columns[column].values[record] = v & mask;
        return;
    }
    BYTE bytes[4];
    std::memcpy(bytes, &v, 4);
    Store(column, record, bytes, true);
}

void CWei2Block::Store(std::uint32_t column, std::uint32_t record, const BYTE* decoded, bool isNull) {
    const SWeightAttribute& a = *m_columns[column].attribute;
    if (isNull) {
        // The column's null parameter: both halves of a pair are null.
        const std::uint32_t last = column + 1 < m_columns.size() && !m_columns[column + 1].coded ? column + 1 : column;
        for (std::uint32_t c = column; c <= last; ++c) {
            if (m_columns[c].nulls.empty()) m_columns[c].nulls.assign(m_records, false);
            m_columns[c].nulls[record] = true;
        }
    }
    if (a.type == 22 || a.type == 71) {
        std::memcpy(&m_columns[column].values[record], decoded, 4);
        if (column + 1 < m_columns.size()) std::memcpy(&m_columns[column + 1].values[record], decoded + 4, 4);
        return;
    }
    std::uint32_t v = 0;
    if (a.size == 1)
        v = decoded[0];
    else
        std::memcpy(&v, decoded, 4);
    m_columns[column].values[record] = v;
}

netcoders::CFieldCoder& CWei2Block::DecoderOf(SColumn& c) {
    if (!c.decoder) {
        c.decoder = netcoders::CreateFieldCoderByCode(c.attribute->type, nullptr);
        c.decoder->SetStream(&m_stream);
    }
    return *c.decoder;
}

bool CWei2Block::LoadRows() {
    if (m_rowsTried) return m_rowsLoaded;
    m_rowsTried = true;
    const bool rows = m_file.m_layout == kWei2Rows;
    try {
        m_stream.Seek(m_dataStart);
        std::vector<std::uint32_t> started;
        for (std::uint32_t i = 0; i < m_columns.size(); ++i) {
            if (!m_columns[i].coded || (!rows && i >= 2)) continue;
            m_columns[i].values.assign(m_records, 0);
            if (i + 1 < m_columns.size() && !m_columns[i + 1].coded) m_columns[i + 1].values.assign(m_records, 0);
            DecoderOf(m_columns[i]).Begin();
            started.push_back(i);
        }
        std::vector<CColumnReader> readers;
        readers.reserve(started.size());
        for (std::uint32_t i : started) readers.emplace_back(*m_columns[i].decoder, m_records, started.size() == 1 && i != 1);
        std::vector<std::uint32_t> mask(started.size());
        for (std::size_t k = 0; k < started.size(); ++k) mask[k] = DirectMask(started[k], readers[k]);
        for (std::uint32_t r = 0; r < m_records; ++r) {
            for (std::size_t k = 0; k < started.size(); ++k) {
                const std::uint32_t i = started[k];
                Take(readers[k], mask[k], i, r);
                if (i == 1) m_columns[1].values[r] |= m_stream.ReadBitValue() << 2;
            }
        }
        for (std::uint32_t i : started) {
            m_columns[i].decoder->End();
            m_columns[i].loaded = true;
            if (i + 1 < m_columns.size() && !m_columns[i + 1].coded) m_columns[i + 1].loaded = true;
        }
        m_rowsLoaded = true;
    } catch (CException* e) {
        e->Delete();
        for (SColumn& c : m_columns) {
            c.values.clear();
            c.loaded = false;
        }
    }
    return m_rowsLoaded;
}

bool CWei2Block::BeginColumn(SColumn& c, CWei2File::SKeptColumn* kept) {
    m_stream.Seek(c.position);
    if (kept && kept->decoder && kept->heads.Match(m_stream, c.position)) {
        // The heads passed: the kept decoder restarts its running value
        // (the base Begin) and this block's unbegun one (if made) waits in
        // its place.
        std::swap(kept->decoder, c.decoder);
        c.decoder->netcoders::CFieldCoder::Begin();
        return true;
    }
    if (kept) {
        kept->decoder.reset();
        kept->heads.Clear();
    }
    const std::uint64_t left = m_stream.GetBitsLeft();
    DecoderOf(c).Begin();
    return kept && dynamic_cast<netcoders::CIntFieldCoder*>(c.decoder.get()) &&
           kept->heads.Capture(m_stream, c.position, left);
}

void CWei2Block::EndColumn(std::uint32_t first, CWei2File::SKeptColumn* kept, bool keep) {
    SColumn& c = m_columns[first];
    if (keep) {
        // Still begun, for the next block with these heads; the block
        // takes back what waited in its place (a loaded column needs no
        // decoder).
        std::swap(kept->decoder, c.decoder);
    } else {
        c.decoder->End();
    }
    c.loaded = true;
    if (first + 1 < m_columns.size() && !m_columns[first + 1].coded) m_columns[first + 1].loaded = true;
}

void CWei2Block::FailColumn(SColumn& c, CWei2File::SKeptColumn* kept) {
    if (kept) {
        kept->decoder.reset();
        kept->heads.Clear();
    }
    c.failed = true;
    c.values.clear();
}

bool CWei2Block::LoadColumn(std::uint32_t column) {
    const std::uint32_t first = m_columns[column].coded ? column : column - 1;
    SColumn& c = m_columns[first];
    if (c.loaded) return true;
    if (c.failed || !c.coded) return false;
    const bool pair = first + 1 < m_columns.size() && !m_columns[first + 1].coded;
    CWei2File::SKeptColumn* kept = first < m_file.m_kept.size() ? &m_file.m_kept[first] : nullptr;
    try {
        if (pair) m_columns[first + 1].values.assign(m_records, 0);
        // keep: the decoder goes to the file when the column is read.
        const bool keep = BeginColumn(c, kept);
        CColumnReader reader(*c.decoder, m_records, true);
        const std::uint32_t mask = DirectMask(first, reader);
        const std::uint32_t d = c.attribute->modulus;
        const bool split = c.attribute->pairCoded && pair && d != 0;
        const bool whole = mask != 0 && !split && reader.TakeAll(c.values, mask);
        if (!whole) c.values.assign(m_records, 0);
        for (std::uint32_t r = 0; r < m_records && !whole; ++r) {
            Take(reader, mask, first, r);
            if (split) {
                const std::int64_t f = std::int64_t{d / 2} * (std::int64_t{d} + 1) +
                                       static_cast<std::int32_t>(c.values[r]);
                const std::int64_t g = f / d + f % d;
                c.values[r] = static_cast<std::uint32_t>(g < d ? g : g - d);
                m_columns[first + 1].values[r] = static_cast<std::uint32_t>(f % d);
            }
        }
        // A column read whole, of four-byte integers without a scale, is
        // the one the file steps next (BeginSteps would refuse another).
        const auto* ints = dynamic_cast<const netcoders::CIntFieldCoder*>(c.decoder.get());
        if (whole && !pair && mask == 0xFFFFFFFFu && ints && !ints->Params().HasScale) m_file.m_lastWhole = first;
        EndColumn(first, kept, keep);
    } catch (CException* e) {
        e->Delete();
        FailColumn(c, kept);
        return false;
    }
    return true;
}

bool CWei2Block::BeginSteps(std::uint32_t column, netcoders::SValueSteps& steps) {
    if (m_file.m_layout == kWei2Rows || column < 2 || column >= m_columns.size() || m_window) return false;
    SColumn& c = m_columns[column];
    const bool pair = column + 1 < m_columns.size() && !m_columns[column + 1].coded;
    const SWeightAttribute& a = *c.attribute;
    // As LoadColumn reads a column whole (TakeAll): four bytes a value,
    // no pair, no nulls.
    if (c.loaded || c.failed || !c.coded || pair || a.size != 4 || a.type == 22 || a.type == 71) return false;
    if (m_rowsTried && !m_rowsLoaded) return false;
    CWei2File::SKeptColumn* kept = column < m_file.m_kept.size() ? &m_file.m_kept[column] : nullptr;
    try {
        const bool keep = BeginColumn(c, kept);
        auto* ints = dynamic_cast<netcoders::CIntFieldCoder*>(c.decoder.get());
        if (ints) ints->Expect(m_records);
        const netcoders::CIntFieldCoder::SCursor cursor = ints ? ints->TakeCursor() : netcoders::CIntFieldCoder::SCursor{};
        if (!ints || ints->Params().HasNull || cursor.mask == 0 || cursor.scale != 1) {
            // Left for LoadColumn: a kept decoder goes back still begun.
            if (keep)
                std::swap(kept->decoder, c.decoder);
            else
                c.decoder->End();
            return false;
        }
        c.values.resize(m_records);
        m_window.emplace(m_stream);
        m_steps = {column, keep, kept, m_window->Take()};
        const CBitReadWindow::SRun& run = m_steps.run;
        const std::uint64_t bytes = std::uint64_t{run.limit} * 4;
        steps.bytes = reinterpret_cast<const BYTE*>(run.words);
        steps.pos = std::uint64_t{run.next} * 32 - run.have;
        steps.stop = bytes >= 8 ? (bytes - 7) * 8 : 0;
        steps.cursor = cursor;
        steps.out = c.values.data();
        steps.end = steps.out + m_records;
        steps.slow = &CWei2Block::SlowStep;
        steps.context = this;
    } catch (CException* e) {
        e->Delete();
        m_window.reset();
        FailColumn(c, kept);
        return false;
    }
    return true;
}

netcoders::SValueSteps::SSlow CWei2Block::SlowStep(void* context, std::uint64_t pos, std::uint32_t running) {
    auto& block = *static_cast<CWei2Block*>(context);
    auto& ints = static_cast<netcoders::CIntFieldCoder&>(*block.m_columns[block.m_steps.column].decoder);
    CBitReadWindow::SRun run = block.m_steps.run;
    netcoders::RunAt(run, pos);
    netcoders::CIntFieldCoder::SCursor cursor = ints.TakeCursor();
    cursor.running = running;
    ints.GiveCursor(cursor);
    std::uint32_t v = 0;
    if (!ints.ReadUInt32(run, &v)) return {};
    return {true, std::uint64_t{run.next} * 32 - run.have, ints.TakeCursor().running, v};
}

void CWei2Block::EndSteps(netcoders::SValueSteps& steps) noexcept {
    if (!m_window) return;
    SColumn& c = m_columns[m_steps.column];
    auto& ints = static_cast<netcoders::CIntFieldCoder&>(*c.decoder);
    try {
        const auto done = static_cast<std::uint32_t>(steps.out - c.values.data());
        netcoders::RunAt(m_steps.run, steps.pos);
        m_window->Give(m_steps.run);
        ints.GiveCursor(steps.cursor);
        if (done < m_records) ints.ReadUInt32sAt(*m_window, c.values.data() + done, m_records - done);
        m_window.reset();
        EndColumn(m_steps.column, m_steps.kept, m_steps.keep);
        steps = {};
    } catch (CException* e) {
        e->Delete();
        m_window.reset();
        steps = {};
        FailColumn(c, m_steps.kept);
    }
}

bool CWei2Block::Ready(std::uint32_t attribute) {
    if (m_file.m_layout == kWei2Rows || attribute < 2) {
        if (!LoadRows()) return false;
    } else if (m_rowsTried && !m_rowsLoaded) {
        return false;
    }
    return m_columns[attribute].loaded || LoadColumn(attribute);
}

bool CWei2Block::Decoded(const SColumn& c, std::uint32_t record, double* value) {
    const SWeightAttribute& a = *c.attribute;
    const std::uint32_t raw = c.values[record];
    if ((a.zeroIsNull && raw == 0) || (!c.nulls.empty() && c.nulls[record])) {
        *value = 0;
        return false;
    }
    double v = a.type == 71 ? static_cast<double>(raw) : static_cast<double>(static_cast<std::int32_t>(raw));
    if (a.hasScale) v = v * a.scale + a.offset;
    *value = v;
    return true;
}

bool CWei2Block::Value(std::uint32_t slot, std::uint32_t attribute, double* value, bool* isNull) {
    if (slot >= m_records || attribute >= m_columns.size() || !Ready(attribute)) return false;
    *isNull = !Decoded(m_columns[attribute], slot, value);
    return true;
}

bool CWei2Block::GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) {
    double v = 0;
    bool null = false;
    if (!Value(slot, attribute, &v, &null)) return false;
    *value = static_cast<float>(v);
    *isNull = null ? 1 : 0;
    return true;
}

bool CWei2Block::GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) {
    double v = 0;
    bool null = false;
    if (!Value(slot, attribute, &v, &null) || null) return false;
    *value = static_cast<float>(v);
    return true;
}

bool CWei2Block::GetPlainValues(std::uint32_t attribute, const float** values, const std::uint8_t** ok,
                                std::uint32_t* count) {
    if (attribute >= m_columns.size() || m_records == 0) return false;
    if (!Ready(attribute)) return false;
    if (m_plain.empty()) m_plain.resize(m_columns.size());
    SPlain& p = m_plain[attribute];
    if (!p.built) {
        p.values.resize(m_records);
        const SColumn& c = m_columns[attribute];
        const SWeightAttribute& a = *c.attribute;
        if (!a.zeroIsNull && c.nulls.empty() && a.type != 71) {
            // No value can be null: signed words, scaled.
            const double scale = a.hasScale ? a.scale : 1.0, offset = a.hasScale ? a.offset : 0.0;
            for (std::uint32_t r = 0; r < m_records; ++r)
                p.values[r] = static_cast<float>(static_cast<std::int32_t>(c.values[r]) * scale + offset);
        } else {
            p.ok.resize(m_records);
            bool every = true;
            for (std::uint32_t r = 0; r < m_records; ++r) {
                double v = 0;
                const bool read = Decoded(c, r, &v);
                p.values[r] = static_cast<float>(v);
                p.ok[r] = read ? 1 : 0;
                every = every && read;
            }
            if (every) std::vector<std::uint8_t>().swap(p.ok);
        }
        p.built = true;
    }
    *values = p.values.data();
    *ok = p.ok.empty() ? nullptr : p.ok.data();
    *count = m_records;
    return true;
}

// ---------------------------------------------------------------- file

CWei2File::~CWei2File() {
    // The block made by steps goes first: it reads the block table.
    m_stepped.Reset();
}

void CWei2File::ReadAttribute() {
    CBitStream& s = *m_stream;
    SWeightAttribute a;
    a.kind = static_cast<BYTE>(s.ReadBitsValue(8));
    const std::uint32_t n = s.ReadBitsValue(8);
    netcoders::RequireBits(s, n, 8);
    std::string utf8(n, '\0');
    for (char& ch : utf8) ch = static_cast<char>(s.ReadBitsValue(8));
    std::u16string name(129, u'\0');
    if (n > 0 && Utf8ToWide(name.data(), 128, utf8.data(), static_cast<int32_t>(n)) != kConvertComplete)
        AfxThrowNotSupportedException();
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    a.name = name;
    a.type = s.ReadUInt32();
    a.unit = s.ReadBitsValue(8);
    const std::uint32_t e = s.ReadBitsValue(8);
    netcoders::RequireBits(s, e, 8);
    std::vector<BYTE> extra(e);
    for (BYTE& b : extra) b = static_cast<BYTE>(s.ReadBitsValue(8));
    CExtraBits bits(extra);
    double offsetX = 0, offsetY = 0;
    if (a.type == 71) {
        if (bits.Left() < 192) Damaged(s);
        offsetX = bits.Double();
        offsetY = bits.Double();
        a.scale = bits.Double();
        a.hasScale = true;
    }
    if (a.unit == 1) {
        if (bits.Left() < 64) Damaged(s);
        a.scale = bits.Double();
        a.hasScale = true;
    } else if (!a.hasScale && UnitScale(a.unit) != 0.0) {
        a.scale = UnitScale(a.unit);
        a.hasScale = true;
    }
    if (bits.Left() >= 1 && bits.Take(1)) {
        if (bits.Left() < 32) Damaged(s);
        a.pairCoded = true;
        a.modulus = static_cast<std::uint32_t>(bits.Take(32));
    }
    if (bits.Left() >= 1) a.flag = static_cast<int>(bits.Take(1));
    if (a.type == 71) {
        SWeightAttribute x = a, y = a;
        x.name += u"X";
        x.offset = offsetX;
        y.name += u"Y";
        y.offset = offsetY;
        m_table.Add(std::move(x));
        m_table.Add(std::move(y));
    } else if (a.pairCoded || (a.type == 22 && m_layout == kWei2Columns)) {
        SWeightAttribute from = a, to = a;
        from.name = u"From" + a.name;
        to.name = u"To" + a.name;
        m_table.Add(std::move(from));
        m_table.Add(std::move(to));
    } else {
        m_table.Add(std::move(a));
    }
}

void CWei2File::Open(const std::u16string& path) {
    m_fault = u"the file does not read";
    m_stream = std::make_unique<CBitStream>(1);
    CBitStream& s = *m_stream;
    s.Open(path.c_str(), 1024);
    auto refuse = [&](const char16_t* why) {
        m_fault = why;
        Damaged(s);
    };
    if (s.GetFileLength() < 24) refuse(u"the file ends inside its header");
    if (s.ReadUInt32() != kWei2Tag) refuse(u"not a WEI2 weights file");
    m_layout = s.ReadUInt32();
    if (m_layout != kWei2Rows && m_layout != kWei2Columns) refuse(u"a layout word other than 0x10000 and 0x1000000");
    m_count = s.ReadUInt32();
    m_perBlock = s.ReadUInt32();
    const std::uint32_t table = s.ReadUInt32();
    const std::uint32_t attributes = s.ReadUInt32();
    if (m_perBlock == 0) refuse(u"no records per block");
    m_fault = u"more attribute records than the file holds";
    netcoders::RequireBits(s, attributes, 64);
    m_table.Add({99, u"BlockID", 11, 4, 0});
    m_table.Add({99, u"Direction", 13, 1, 0});
    m_fault = u"an attribute record does not read";
    for (std::uint32_t i = 0; i < attributes; ++i) ReadAttribute();
    const std::uint64_t headEnd = s.GetBytePosition();
    const int fromSector = m_table.Find(u"FromSector"), toSector = m_table.Find(u"ToSector");
    if (m_table.Find(u"FromAzimuth") < 0 && m_table.Find(u"ToAzimuth") < 0 && fromSector >= 0 && toSector >= 0) {
        m_table.SetScaled(static_cast<std::uint32_t>(fromSector), u"FromAzimuth", -30.0, 120.0);
        m_table.SetScaled(static_cast<std::uint32_t>(toSector), u"ToAzimuth", -30.0, 120.0);
        m_table.At(static_cast<std::uint32_t>(fromSector)).zeroIsNull = true;
        m_table.At(static_cast<std::uint32_t>(toSector)).zeroIsNull = true;
    }
    const std::uint64_t blocks = (std::uint64_t{m_count} + m_perBlock - 1) / m_perBlock;
    if (table > s.GetFileLength() || (blocks + 1) * 4 > s.GetFileLength() - table)
        refuse(u"the block table runs past the end of the file");
    s.Seek(table);
    m_offsets.resize(static_cast<std::size_t>(blocks) + 1);
    for (std::uint32_t& o : m_offsets) o = s.ReadUInt32();
    if (const char16_t* fault = BlockTableFault(m_offsets, headEnd, s.GetFileLength(), m_perBlock, m_count))
        refuse(fault);
    if (m_layout == kWei2Columns) m_kept.resize(m_table.GetCount());
    m_live.assign(m_offsets.size() - 1, nullptr);
    m_fault = nullptr;
}

bool CWei2File::FindAttribute(const char16_t* name, std::uint32_t* index) const {
    const int i = m_table.Find(name);
    if (i < 0) return false;
    *index = static_cast<std::uint32_t>(i);
    return true;
}

bool CWei2File::GetAttributeKind(std::uint32_t index, BYTE* kind) const {
    const SWeightAttribute* a = m_table.Get(index);
    if (!a) return false;
    *kind = a->kind;
    return true;
}

bool CWei2File::GetAttributeName(std::uint32_t index, const char16_t** name) const {
    const SWeightAttribute* a = m_table.Get(index);
    if (!a) return false;
    *name = a->name.c_str();
    return true;
}

bool CWei2File::GetAttributeFlag(std::uint32_t index, int* flag) const {
    const SWeightAttribute* a = m_table.Get(index);
    if (!a) return false;
    *flag = a->flag;
    return true;
}

bool CWei2File::GetAttributeScale(std::uint32_t index, float* scale) const {
    const SWeightAttribute* a = m_table.Get(index);
    if (!a) return false;
    *scale = !a->hasScale ? 1.0f : a->offset == 0.0 ? static_cast<float>(a->scale) : 0.0f;
    return true;
}

bool CWei2File::SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const {
    *block = record / m_perBlock;
    *slot = record % m_perBlock;
    return true;
}

void CWei2File::OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) {
    if (block >= GetBlockCount()) AfxThrowArchiveException(CArchiveException::badIndex, m_stream->GetPath());
    if (m_stepped && !m_stepping && m_steppedNumber == block) {
        m_steppedBlock->HoldFile(true);
        m_steppedBlock = nullptr;
        out = std::move(m_stepped);
        m_stepped.Reset();
        return;
    }
    CMyUnkPtr<CWeightsBlockI> fresh;
    CreateCounted<CWei2Block>(fresh, *this, block);
    out = std::move(fresh);
}

bool CWei2File::BeginSteps(std::uint32_t record, netcoders::SValueSteps& steps) {
    steps = {};
    std::uint32_t block = 0, slot = 0;
    if (m_stepping || m_lastWhole == kNoColumn || !SplitRecord(record, &block, &slot)) return false;
    // A block object of that number alive: the cache may hold it (and
    // would not open the block again), or it is the one stepped before.
    if (block < m_live.size() && m_live[block]) return false;
    ReleaseSteps();
    try {
        CMyUnkPtr<CWeightsBlockI> made;
        CWei2Block* b = CreateCounted<CWei2Block>(made, *this, block);
        b->HoldFile(false);
        m_stepped = std::move(made);
        m_steppedBlock = b;
        m_steppedNumber = block;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    m_stepping = m_steppedBlock->BeginSteps(m_lastWhole, steps);
    if (!m_stepping) ReleaseSteps();
    return m_stepping;
}

void CWei2File::EndSteps(netcoders::SValueSteps& steps) {
    if (!m_stepping) return;
    m_stepping = false;
    m_steppedBlock->EndSteps(steps);
}

void CWei2File::ReleaseSteps() {
    if (m_stepping) return;
    m_stepped.Reset();
    m_steppedBlock = nullptr;
}

}  // namespace netweights
