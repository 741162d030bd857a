#include "engine/network/model/coders/RecordCoders.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

// ---- value maps ----------------------------------------------------------------

void COffsetValueMap::Write(CBitStream& s) const {
    s.WriteBit(Flag);
    WriteV5(s, First);
    WriteV5(s, Second);
}

void COffsetValueMap::Read(CBitStream& s) {
    Flag = s.ReadBitValue() != 0;
    First = ReadV5(s);
    Second = ReadV5(s);
}

void CDeltaValueMap::Write(CBitStream& s) const {
    s.WriteBit(FlagB);
    if (FlagB) WriteV5(s, NumberB);
    s.WriteBit(FlagA);
    WriteV5(s, NumberA);
    s.WriteBit(FlagC);
    WriteV5(s, NumberC);
}

void CDeltaValueMap::Read(CBitStream& s) {
    FlagB = s.ReadBitValue() != 0;
    if (FlagB) NumberB = ReadV5(s);
    FlagA = s.ReadBitValue() != 0;
    NumberA = ReadV5(s);
    FlagC = s.ReadBitValue() != 0;
    NumberC = ReadV5(s);
}

// ---- record coders -------------------------------------------------------------

void CRecordCoderBase::SetStream(CBitStream* stream) {
    m_recordCoder->SetStream(stream);
    m_countCoder->SetStream(stream);
    m_stream = stream;
}

void CRecordCoderBase::Begin() {
    m_open = false;
    if (!m_stream) ThrowIMException(-16);
    Open();
    m_repeat = 0;
    m_countPending = false;
    m_open = true;
}

void CRecordCoderBase::AllocBuffer() {
    m_current = CCodedValue{};
    switch (m_bufferKind) {
    case RecordBuffer::Bytes:
        RequireValueSize(*m_stream, m_maxBytes);
        // At least a word: an integer record coder writes whole words.
        m_buffer.assign(std::max<std::size_t>(static_cast<std::size_t>(m_maxBytes) + 1, 8), 0);
        m_current.dest = m_buffer.data();
        m_current.bits = 0;
        break;
    case RecordBuffer::Word32:
        m_current.dest = &m_word;
        m_current.bits = 32;
        break;
    case RecordBuffer::Word64:
        m_current.dest = &m_word;
        m_current.bits = 64;
        break;
    }
}

void CRecordCoderBase::FreeBuffer() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_current.dest = nullptr;
}

std::uint32_t CRecordCoderBase::ReadCount() { return m_countCoder->ReadUInt32(); }

void CRecordCoderBase::Next() {
    if (!m_open) ThrowIMException(-16);
    if (m_repeat > 0) {
        --m_repeat;
        return;
    }
    if (m_countPending) {
        m_countPending = false;
        const std::uint32_t count = ReadCount();
        if (count > 0) {
            m_repeat = count - 1;
            return;
        }
    }
    m_recordCoder->Read(m_current);
    CheckRoom();
    if (m_countsLater) m_countPending = true;
    else m_repeat = ReadCount();
}

void CRecordCoderBase::Read(CCodedValue& out) {
    Next();
    if (m_current.bits > 0) std::memcpy(out.dest, m_current.dest, (m_current.bits - 1) / 8 + 1);
    out.bits = m_current.bits;
    out.extra = m_current.extra;
    out.isNull = m_current.isNull;
}

void CRecordCoderBase::Skip() { Next(); }

std::uint32_t CRunIntRecordCoder::NextUInt32(bool* isNull) {
    if (!m_open) ThrowIMException(-16);
    if (m_repeat > 0) {
        --m_repeat;
    } else {
        const std::uint32_t key = m_key.ReadUInt32();
        m_word = key;
        m_current.isNull = m_key.Params().HasNull && key == m_key.Params().Null;
        m_repeat = CountCoder().ReadUInt32();
    }
    *isNull = m_current.isNull;
    return static_cast<std::uint32_t>(m_word);
}

namespace {

// Runs of keys: each key then its count, both from one register window
// over the column, their look-up state in locals, while their codes are in
// their tables; the rest through the stream. Form: both cursors' form
// (SCursor::Next). With pairs (running differences only), a key and its
// count whose codes are both short come from one look-up, and runs of one
// value each up to three at a time from the key runs' look-up. Twice: each
// value stored twice, side by side. Answers whether a key read was below
// the one before it (the first compared with key).
template <int Form, bool Twice, bool Pairs>
bool ReadKeyRuns(CBitStream& stream, CDeltaFieldCoder& keys, CDeltaFieldCoder& counts, std::uint32_t* out,
                 std::size_t count, std::uint32_t& key, std::uint32_t& repeat,
                 const CIntValueReader::CPairTable::SEntry* pairs, const CKeyRunTable::SEntry* runs) {
    constexpr std::size_t kStep = Twice ? 2 : 1;
    // Running differences: the key is the key cursor's running value.
    constexpr bool kRunning = Form == CIntFieldCoder::SCursor::FormOf(false, false);
    std::uint32_t at = key, left = repeat;
    // The run still held first.
    const std::size_t held = std::min<std::size_t>(left, count);
    std::fill_n(out, kStep * held, at);
    left -= static_cast<std::uint32_t>(held);
    std::uint32_t down = 0;
    CBitReadWindow window(stream);
    CBitReadWindow::SRun run = window.Take();
    CIntFieldCoder::SCursor k = keys.TakeCursor(), r = counts.TakeCursor();
    std::uint32_t* o = out + kStep * held;
    std::uint32_t* const end = out + kStep * count;
    while (o != end) {
        if constexpr (Pairs && kRunning) {
            // Runs of one value while the running count is 0, with room
            // for three values: each look-up stores three, the next one
            // starting after the runs it gave.
            if (runs && r.running == 0 && left == 0) {
                std::uint32_t v = k.running;
                while (static_cast<std::size_t>(end - o) >= 3 * kStep && run.Ensure(CKeyRunTable::kBits)) {
                    const CKeyRunTable::SEntry& e = runs[run.bits & ((std::uint64_t{1} << CKeyRunTable::kBits) - 1)];
                    if (e.runs == 0) break;
                    run.Drop(e.bits);
                    const std::uint32_t v0 = v + static_cast<std::uint32_t>(std::int32_t{e.sums[0]});
                    const std::uint32_t v1 = v + static_cast<std::uint32_t>(std::int32_t{e.sums[1]});
                    const std::uint32_t v2 = v + static_cast<std::uint32_t>(std::int32_t{e.sums[2]});
                    down |= (v0 < v) | (v1 < v0) | (v2 < v1);
                    o[0] = v0;
                    o[kStep] = v1;
                    o[2 * kStep] = v2;
                    if constexpr (Twice) {
                        o[1] = v0;
                        o[kStep + 1] = v1;
                        o[2 * kStep + 1] = v2;
                    }
                    o += kStep * e.runs;
                    v = v2;
                }
                k.running = at = v;
                if (o == end) break;
            }
        }
        const std::uint32_t before = kRunning ? k.running : at;
        if (!(Pairs && CIntValueReader::CPairTable::NextAt(pairs, k, r, run, &at, &left))) {
            if (!k.template Next<Form>(run, &at)) at = keys.ReadUInt32Slow(window, run, k);
            if (!r.template Next<Form>(run, &left)) left = counts.ReadUInt32Slow(window, run, r);
        }
        if constexpr (kRunning) at = k.running;
        down |= at < before;
        o[0] = at;
        if constexpr (Twice) o[1] = at;
        o += kStep;
        if (left > 0) [[unlikely]] {
            const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(end - o) / kStep);
            std::fill_n(o, kStep * n, at);
            o += kStep * n;
            left -= static_cast<std::uint32_t>(n);
        }
    }
    window.Give(run);
    keys.GiveCursor(k);
    counts.GiveCursor(r);
    key = at;
    repeat = left;
    return down != 0;
}

}  // namespace

void CKeyRunTable::Make(const CIntValueReader::CPairTable::SEntry* pairs) {
    m_entries.clear();
    if (!pairs) return;
    m_entries.assign(std::size_t{1} << kBits, SEntry{});
    for (std::uint32_t w = 0; w < m_entries.size(); ++w) {
        SEntry& e = m_entries[w];
        std::uint32_t used = 0;
        std::int32_t sum = 0;
        while (e.runs < 3) {
            // The bits past kBits taken as zeros: a pair of codes within
            // the bits left has the same entry whatever they are.
            const CIntValueReader::CPairTable::SEntry& p = pairs[(w >> used) & ((1u << kBits) - 1)];
            if (p.rawMask != 0 || p.second != 0 || used + p.total > kBits) break;
            sum += p.first;
            if (sum < -32768 || sum > 32767) break;
            used += p.total;
            e.sums[e.runs++] = static_cast<std::int16_t>(sum);
        }
        for (std::uint32_t i = e.runs; i > 0 && i < 3; ++i) e.sums[i] = e.sums[i - 1];
        e.bits = static_cast<std::uint8_t>(used);
    }
}

namespace {

// The pair table of keys and counts, made once both columns have their
// tables; null while either has none.
const CIntValueReader::CPairTable::SEntry* PairsOf(CIntValueReader::CPairTable& pairs, const CDeltaFieldCoder& keys,
                                                   const CDeltaFieldCoder& counts) {
    if (pairs.Empty()) pairs.Make(keys.TakeCursor(), counts.TakeCursor());
    return pairs.Entries();
}

}  // namespace

void CRunIntRecordCoder::ReadUInt32s(std::uint32_t* out, std::size_t count) { ReadRuns<false>(out, count); }

bool CRunIntRecordCoder::ReadUInt32sTwice(std::uint32_t* out, std::size_t count) { return ReadRuns<true>(out, count); }

template <bool Twice>
bool CRunIntRecordCoder::ReadRuns(std::uint32_t* out, std::size_t count) {
    if (!m_open) ThrowIMException(-16);
    // Next's steps for a 32-bit key with its count read after it; the key
    // stays in m_word, where Read copies it from.
    CDeltaFieldCoder& counts = CountCoder();
    Expect(count);
    auto key = static_cast<std::uint32_t>(m_word);
    std::uint32_t repeat = m_repeat;
    // A key is read when the run held delivers fewer than count values.
    const bool read = count > repeat;
    // The common form, running differences without a base or scale.
    constexpr int kDifferences = CIntFieldCoder::SCursor::FormOf(false, false);
    const bool differences =
        m_key.TakeCursor().Form() == kDifferences && counts.TakeCursor().Form() == kDifferences;
    const CIntValueReader::CPairTable::SEntry* const pairs = differences ? PairsOf(m_pairs, m_key, counts) : nullptr;
    if (pairs && m_runs.Empty()) m_runs.Make(pairs);
    const bool down =
        pairs ? ReadKeyRuns<kDifferences, Twice, true>(*m_stream, m_key, counts, out, count, key, repeat, pairs,
                                                       m_runs.Entries())
        : differences
            ? ReadKeyRuns<kDifferences, Twice, false>(*m_stream, m_key, counts, out, count, key, repeat, nullptr,
                                                      nullptr)
            : ReadKeyRuns<CIntFieldCoder::SCursor::kAnyForm, Twice, false>(*m_stream, m_key, counts, out, count, key,
                                                                           repeat, nullptr, nullptr);
    m_repeat = repeat;
    m_word = key;
    if (read) m_current.isNull = m_key.Params().HasNull && key == m_key.Params().Null;
    return !down;
}

bool CRecordCoderBase::End() {
    if (!m_open) return false;
    m_open = false;
    const bool counts = m_countCoder->End();
    const bool records = m_recordCoder->End();
    FreeBuffer();
    return counts && records;
}

void CRecordCoder::Open() {
    bool allocated = false, counting = false;
    try {
        if (m_component) m_component->Read(*m_stream);
        AllocBuffer();
        allocated = true;
        m_count.Begin();
        counting = true;
        m_recordCoder->Begin();
    } catch (...) {
        if (allocated) FreeBuffer();
        if (counting) m_count.End();
        throw;
    }
}

void CPackedRecordCoder::Open() {
    bool counting = false, recording = false;
    try {
        m_count.Begin();
        counting = true;
        m_recordCoder->Begin();
        recording = true;
        AllocBuffer();
    } catch (...) {
        if (counting) m_count.End();
        if (recording) m_recordCoder->End();
        throw;
    }
}

// ---- mapped field coders ---------------------------------------------------------

void CMappedFieldCoderBase::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    m_null.Set(false, 0, 0);
    CSignedValueMap bound;
    LoadTables(*m_stream, bound);
    RequireValueSize(*m_stream, bound.Value);
    m_largest = bound.Value;
    m_decoder.Prepare();
    m_begun = true;
}

void CMappedFieldCoderBase::Read(CCodedValue& value) {
    if (!m_begun) ThrowIMException(-16);
    m_decoder.DecodeValue(value, *m_stream);
    m_null.Flag(value);
}

void CMappedFieldCoderBase::Skip() {
    if (!m_begun) ThrowIMException(-16);
    m_decoder.SkipValue(*m_stream);
}

bool CMappedFieldCoderBase::End() {
    m_decoder.Release();
    m_begun = false;
    return true;
}

void CMappedFieldCoder::LoadTables(CBitStream& s, CSignedValueMap& bound) {
    m_params.Read(s);
    m_tree.ReadFixed(s);
    m_dictionary.ReadTyped(s);
    bound = m_params;
    m_decoder.Bind(bound, CIndexSource{&m_tree, &m_dictionary, &m_tree});
}

void CMappedFieldCoderB::LoadTables(CBitStream& s, CSignedValueMap& bound) {
    m_params.Read(s);
    m_tree.ReadVar(s);
    m_list.Read(s);
    const std::uint64_t largest = static_cast<std::uint64_t>(m_params.Second) * m_list.UnitSize();
    if (largest > 0xFFFFFFF0u) ThrowDamaged(s);
    bound = CSignedValueMap(m_params.FlagA, static_cast<std::uint32_t>(largest));
    m_decoder.Bind(bound, CIndexSource{&m_tree, &m_list, &m_tree});
    m_decoder.SetCountsAfterValues(true);
    m_null.Set(m_params.FlagB, m_params.Third, m_params.First);
}

void CRleWordCoderV1::Open() {
    CRecordCoder::Open();
    m_maxBytes = m_values.LargestValueBytes();
    CRecordCoder::AllocBuffer();
}

}  // namespace netcoders
