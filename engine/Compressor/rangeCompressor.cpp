/*
 * Reduces range rows to small numbers in one pass and writes them in a second. CollectRows hands
 * the rows in order to TakeRow, whose RowState carries the previous range ends, the class
 * histogram and whether an empty run is open, so a row's numbers depend on the rows before it.
 * Compress then decides how empty runs are stored and builds the tree from the histogram, after
 * which WriteRows replays the row arrays. A column of nothing but empty rows leaves early through
 * WriteAllEmpty and builds no tree.
 */
#include "engine/Compressor/rangeCompressor.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\rangeCompressor";

}  // namespace

// Classifies one row and stores its numbers and classes. After a row {1, 5, 101, 105}, the row {6,
// 10, 106, 110} gives 6-5-1 = 0, 10-6 = 4, 106-6 = 100 and 4-4+1 = 1, so ranges that continue each
// other yield small numbers.
void CdfRangeCompressor::TakeRow(RowState& state, int row, const decore::blob_t* blob) {
    const std::size_t r = static_cast<std::size_t>(row);
    RowKind kind = kEmpty;
    std::int32_t v[4] = {0, 0, 0, 0};
    // A missing blob or one under 16 bytes stays kEmpty, and bytes past the first 16 are ignored.
    // Only the two from values are compared with the empty value; the to value of an empty range
    // is not stored.
    if (blob && blob->GetSize() >= 16) {
        std::memcpy(v, blob->GetData(), 16);
        const bool e1 = state.hasEmpty && v[0] == state.emptyValue;
        const bool e2 = state.hasEmpty && v[2] == state.emptyValue;
        kind = e1 ? (e2 ? kEmpty : kSecond) : (e2 ? kFirst : kFull);
    }
    m_kinds[r] = kind;
    if (kind == kEmpty) {
        ++state.emptyRows;
        // Consecutive empty rows extend the last entry, so rows empty, empty, full, empty leave
        // the lengths 2 and 1.
        if (state.lastEmpty)
            ++m_runLengths.back();
        else
            m_runLengths.push_back(1);
        state.lastEmpty = true;
        return;
    }
    state.lastEmpty = false;
    // Subtracts as unsigned because the inputs are arbitrary int32 values and signed overflow
    // would be undefined; the result wraps modulo 2^32.
    auto sub = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    };
    std::int32_t* num = &m_numbers[4 * r];
    int count = 0;
    if (kind == kFull) {
        num[0] = sub(sub(v[0], state.prev1), 1);
        num[1] = sub(v[1], v[0]);
        num[2] = sub(v[2], v[0]);
        num[3] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sub(sub(v[1], v[0]), sub(v[3], v[2]))) + 1u);
        state.prev1 = v[1];
        // prev2 plays no part in the numbers of a full row but must still advance, since the next
        // row with only a second range is measured from it.
        state.prev2 = v[3];
        count = 4;
    } else if (kind == kFirst) {
        num[0] = sub(sub(v[0], state.prev1), 1);
        num[1] = sub(v[1], v[0]);
        state.prev1 = v[1];
        count = 2;
    } else {
        num[0] = sub(sub(v[2], state.prev2), 1);
        num[1] = sub(v[3], v[2]);
        state.prev2 = v[3];
        count = 2;
    }
    std::uint32_t word = 0;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t cls = NumLenClass(num[k]);
        // Classes index a histogram of 128 entries, so each fits its own byte and four share one
        // word.
        word |= cls << (8 * k);
        ++state.hist[cls];
    }
    m_classWords[r] = word;
}

void CdfRangeCompressor::CollectRows(ICdfDataAccessor* values, int n, RowState& state) {
    m_kinds.assign(static_cast<std::size_t>(n), kEmpty);
    m_numbers.assign(4 * static_cast<std::size_t>(n), 0);
    m_classWords.assign(static_cast<std::size_t>(n), 0);
    m_runLengths.clear();
    decore::blob_t* arr = nullptr;
    bool flags = false;
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::blob_t>*>(values)) {
        arr = typed->GetArray();
        flags = arr && typed->HasNullFlags();
    }
    if (arr) {
        // The null flags lie directly behind the n array elements, one byte per row.
        const auto* nullBytes = reinterpret_cast<const std::uint8_t*>(arr + n);
        for (int i = 0; i < n; ++i) TakeRow(state, i, flags && nullBytes[i] ? nullptr : &arr[i]);
    } else if (values) {
        values->Rewind();
        CdfValue rec;
        for (int i = 0; i < n; ++i) {
            rec.kind = CdfValueKind::None;
            // A failed read or a value of another kind is passed on as a missing blob and so
            // becomes an empty row.
            const bool got = values->GetValue(&rec) && rec.kind == CdfValueKind::Bytes;
            TakeRow(state, i, got ? &rec.bytes : nullptr);
            values->Next();
        }
    }
}

void CdfRangeCompressor::WriteNumberHeader(bool newFormat) {
    m_out->WriteBit(0);
    m_out->WriteBit(0);
    m_out->WriteBit(1);
    m_out->WriteVar5(0);
    m_out->WriteBit(0);
    if (!newFormat) m_out->WriteBit(1);
}

void CdfRangeCompressor::WriteRunCoderHeader(bool newFormat) {
    if (newFormat)
        m_runCoder.WriteNumLenHeader(true);
    else
        m_runCoder.WriteDictionaryHeader();
}

// Relies on Compress having analyzed m_runCoder with the single run length n. The run coder is
// used here without comparing costs, and the whole body is one empty marker followed by n.
void CdfRangeCompressor::WriteAllEmpty(int n, bool newFormat, std::int32_t emptyValue) {
    CdfBitStream* out = m_out;
    out->Reserve(128);
    out->WriteBit(1);
    if (!newFormat) out->WriteVar5(static_cast<std::uint32_t>(emptyValue));
    out->WriteBit(1);
    WriteRunCoderHeader(newFormat);
    WriteNumberHeader(newFormat);
    // These three fields stand where the class tree goes in the normal layout; no row here has
    // numbers to code.
    out->WriteVar5(1);
    out->WriteVar5(1);
    out->WriteBits(0, 1);
    std::uint16_t headerSum = 0;
    if (newFormat) headerSum = out->AlignAndSum();
    m_runCoder.ResetPrevious();
    out->WriteBits(2, 2);
    m_runCoder.WriteValue(n, 0);
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

// The loop header has no increment: an empty run advances i by its whole length and other rows by
// one. The run index must move in step with m_runLengths, which TakeRow filled in the same row
// order.
void CdfRangeCompressor::WriteRows(int n, bool useRunCoder) {
    CdfBitStream* out = m_out;
    const std::uint32_t* codes = m_tree.GetCodeTable();
    m_runCoder.ResetPrevious();
    int run = 0;
    for (int i = 0; i < n;) {
        const std::size_t r = static_cast<std::size_t>(i);
        const RowKind kind = static_cast<RowKind>(m_kinds[r]);
        if (kind == kEmpty) {
            const int len = m_runLengths[static_cast<std::size_t>(run)];
            if (useRunCoder) {
                // Bits go out lowest first, so the value 2 in two bits is the marker 0 1. Likewise
                // 4 in three bits below gives 0 0 1 for a second-only row.
                out->WriteBits(2, 2);
                m_runCoder.WriteValue(len, run);
            } else {
                for (int k = 0; k < len; ++k) out->WriteBits(2, 2);
            }
            ++run;
            i += len;
            continue;
        }
        int count = 4;
        if (kind == kFull)
            out->WriteBit(1);
        else {
            out->WriteBits(kind == kFirst ? 0u : 4u, 3);
            count = 2;
        }
        const std::uint32_t word = m_classWords[r];
        for (int k = 0; k < count; ++k)
            PutCodedNumber(out, codes, m_numbers[4 * r + static_cast<std::size_t>(k)], (word >> (8 * k)) & 0xFFu);
        ++i;
    }
}

void CdfRangeCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    m_out = out;
    const int n = values ? std::max(0, values->GetCount()) : 0;
    RowState state;
    state.hasEmpty = nullValue < 0;
    state.emptyValue = static_cast<std::int32_t>(nullValue);
    CollectRows(values, n, state);
    const int emptyRows = state.emptyRows;
    const bool hasEmpty = state.hasEmpty;
    const std::int32_t ev = state.emptyValue;
    // Without a negative nullValue the column has no way to express an empty row, so one missing
    // or short blob is enough to reject it, before anything is written.
    if (emptyRows && !hasEmpty) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Range: empty value is not specified");

    m_runCoder.SetStream(out);
    const int runs = static_cast<int>(m_runLengths.size());
    if (emptyRows) m_runCoder.AnalyzeArray(m_runLengths.data(), runs);
    if (n > 0 && emptyRows == n) {
        WriteAllEmpty(n, newFormat, ev);
        return;
    }
    const std::uint32_t* hist = state.hist;
    // Plain markers cost 2 bits per empty row, so with 100 empty rows the run coder must be
    // estimated below 200 bits to be chosen.
    const bool useRunCoder = emptyRows > 0 && m_runCoder.EstimatedBits(newFormat) < 2 * static_cast<std::uint64_t>(emptyRows);
    std::uint64_t payload = 0;
    for (std::uint32_t k = 8; k < 128; ++k) payload += std::uint64_t{hist[k]} * NumLenPayloadBits(k);
    // The 5 bits per row, and 3 more when empty rows exist, leave room for the row markers, which
    // take at most 3 bits. Ten rows with one empty add 50 + 30 bits.
    std::uint64_t estimate = m_tree.Build(hist, 128) + payload + 5 * static_cast<std::uint64_t>(n);
    estimate += m_tree.EstimateSize(newFormat);
    if (emptyRows) estimate += 3 * static_cast<std::uint64_t>(n);
    const std::uint64_t runEstimate = emptyRows ? m_runCoder.EstimatedBits(newFormat) : 0;
    out->Reserve(ReserveFor(estimate + runEstimate, 20));

    out->WriteBit(hasEmpty ? 1 : 0);
    if (hasEmpty && !newFormat) out->WriteVar5(static_cast<std::uint32_t>(ev));
    out->WriteBit(useRunCoder ? 1 : 0);
    if (useRunCoder) WriteRunCoderHeader(newFormat);
    WriteNumberHeader(newFormat);
    m_tree.WriteTree(out, newFormat);
    std::uint16_t headerSum = 0;
    if (newFormat) headerSum = out->AlignAndSum();
    WriteRows(n, useRunCoder);
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

}  // namespace kvodb_utils
