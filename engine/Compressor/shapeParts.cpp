/*
 * Gathers the rows of a shape column as pointers and supplies the grid, flag-bit and section steps
 * that shape coders build on. Work goes in two passes: analysis first, which fixes the code
 * tables, then writing, which only reads them. AnalyzeZ therefore has to run before WriteZHeader
 * and WriteZValues. In CShapeSections the headers of the sections go out together before any of
 * their values, so WriteHeaders must precede Write on the same stream.
 */
#include "engine/Compressor/shapeParts.h"

#include <cmath>
#include <limits>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
// The shape of a value record; false for records of another kind.
bool RecordShape(const CdfValue& rec, decore::shp_t& s) {
    if (rec.kind != CdfValueKind::Shape) return false;
    s = rec.shape;
    return true;
}
}  // namespace

void CollectShapes(ICdfDataAccessor* values, std::vector<decore::shp_t>& store, std::vector<const decore::shp_t*>& rows) {
    rows.clear();
    store.clear();
    if (!values) return;
    const int n = values->GetCount() > 0 ? values->GetCount() : 0;
    rows.assign(static_cast<std::size_t>(n), nullptr);
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::shp_t>*>(values)) {
        if (const decore::shp_t* arr = typed->GetArray()) {
            // The null flags lie directly behind the n shapes, one byte per row, so the address
            // just past the array is the flag of row 0.
            const auto* flags = typed->HasNullFlags() ? reinterpret_cast<const std::uint8_t*>(arr + n) : nullptr;
            for (int i = 0; i < n; ++i)
                if (!(flags && flags[i]) && arr[i].GetType() != 0) rows[static_cast<std::size_t>(i)] = &arr[i];
            // On this path store stays empty and rows point into the accessor's own array, so they
            // hold only as long as that array does.
            return;
        }
    }
    // Sized once before the walk because rows keep addresses of its elements; growing it inside
    // the loop would leave them dangling.
    store.assign(static_cast<std::size_t>(n), decore::shp_t());
    values->Rewind();
    CdfValue rec;
    for (int i = 0; i < n; ++i) {
        // The record is reused for each row. Resetting its kind keeps the previous row's shape
        // from being taken again if GetValue leaves the record as it was.
        rec.kind = CdfValueKind::None;
        decore::shp_t& s = store[static_cast<std::size_t>(i)];
        if (values->GetValue(&rec) && RecordShape(rec, s) && s.GetType() != 0) rows[static_cast<std::size_t>(i)] = &s;
        values->Next();
    }
}

double GridScale(double step, const char* message, const char* sourceFile) {
    // The negated comparison also catches NaN, which fails every ordering test; infinity passes it
    // and is caught by isfinite.
    if (!(step > 0) || !std::isfinite(step)) decore::ThrowMessage(decore::SourcePosition(sourceFile, __LINE__), message);
    return 1.0 / step;
}

template <class Int>
Int QuantizeChecked(double v, double s, double o, const char* sourceFile) {
    // Quantize saturates: a grid position at or beyond the range is refused
    // here, so that no coordinate is silently moved. Operands below 2^30
    // cells put the position well inside either range.
    constexpr double kInside = 0x1p30;
    if (std::fabs(v * s) < kInside && std::fabs(o * s) < kInside) {
        if constexpr (sizeof(Int) == 8)
            return Quantize64(v, s, o);
        else
            return Quantize32(v, s, o);
    }
    // The difference is taken before scaling, so a large origin does not refuse a value near it.
    // With v = 3e9, o = 2.9e9 and s = 1 the quick test fails, yet the position is 1e8 and fits 32
    // bits. NaN operands also end up here.
    const long double pos = (static_cast<long double>(v) - o) * static_cast<long double>(s);
    constexpr long double lim = static_cast<long double>(std::numeric_limits<Int>::max());
    // Written as a negation so that a NaN position throws too. Both limits are exclusive.
    if (!(pos > -lim && pos < lim))
        decore::ThrowMessage(decore::SourcePosition(sourceFile, __LINE__), "coordinate outside the grid");
    if constexpr (sizeof(Int) == 8)
        return Quantize64(v, s, o);
    else
        return Quantize32(v, s, o);
}

// The template body is visible only in this source file, so a further Int type needs its own
// instantiation here to link.
template std::int32_t QuantizeChecked<std::int32_t>(double, double, double, const char*);
template std::int64_t QuantizeChecked<std::int64_t>(double, double, double, const char*);

void CZValueCoder::AnalyzeZ(const std::int64_t* values, const std::uint8_t* nan, int n) {
    Analyze(values, nan, n, true);
    // Taken after Analyze, when the tree has been chosen; WriteZValues looks up the null code in
    // it.
    m_codes = ChosenTree().GetCodeTable();
}

void CZValueCoder::WriteZHeader(CdfBitStream* out) {
    SetStream(out);
    if (m_allNull) {
        // One null leaf with a code of length 0: the values take no bits.
        WriteAllNull(true);
        return;
    }
    WriteNumLenHeader(true);
}

void CZValueCoder::WriteZValues(CdfBitStream* out, const std::int64_t* values, const std::uint8_t* nan, int n) {
    // Matches the all-null header, whose single leaf has a code of no bits, so nothing may follow
    // it.
    if (m_allNull) return;
    SetStream(out);
    ResetPrevious();
    // A code entry holds the bits in its low 24 bits and their count in the top 8: 0x02000001
    // writes the value 1 in 2 bits. A null row is this code alone and bypasses WriteValue.
    const std::uint32_t nullCode = m_codes[kNullClass];
    for (int i = 0; i < n; ++i) {
        if (nan && nan[i])
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
        else
            WriteValue(values[i], i);
    }
}

std::uint64_t AnalyzeFlagBits(const std::vector<std::uint8_t>& rowFlags, const bool* present, int kinds,
                              std::vector<std::uint8_t>& bitArray, BitCompressor& bits, int& flagBits) {
    // Holds the masks of the occurring kinds in ascending order; its size limits kinds to 8.
    std::uint8_t order[8];
    flagBits = 0;
    for (int k = 0; k < kinds; ++k)
        if (present[k]) order[flagBits++] = static_cast<std::uint8_t>(1u << k);
    // Leaves bitArray and bits as they were, so a caller must go by flagBits before using either.
    if (!flagBits) return 0;
    const std::uint64_t total = std::uint64_t(rowFlags.size()) * static_cast<std::uint64_t>(flagBits);
    bitArray.assign(static_cast<std::size_t>((total + 7) / 8), 0);
    std::uint64_t at = 0;
    // Bits are packed row by row, lowest bit first. With kinds 0 and 2 present, order is {1, 4};
    // rows with flags 4, 0 and 5 set bits 1, 4 and 5, which gives the single byte 0x32.
    for (std::uint8_t f : rowFlags)
        for (int k = 0; k < flagBits; ++k, ++at)
            if (f & order[k]) bitArray[at >> 3] |= static_cast<std::uint8_t>(1u << (at & 7));
    return bits.Analyze(bitArray.data(), static_cast<int>(total));
}

void WriteCoordHeader(CdfBitStream* out, bool v9, int nullLeaf) {
    out->WriteBit(0);  // first flag
    out->WriteBit(nullLeaf >= 0 ? 1 : 0);
    if (nullLeaf >= 0) out->WriteVar5(static_cast<std::uint32_t>(nullLeaf));
    out->WriteBit(1);  // baseFlag, base 0
    out->WriteVar5(0);
    out->WriteBit(0);  // multFlag
    if (!v9) out->WriteBit(1);  // directFlag
}

void CShapeSections::WriteHeaders(CdfBitStream* out, CdfNL32compressor* partTypes) const {
    if (hasZ) z.WriteZHeader(out);
    if (hasM) m.WriteDblHeader(out);
    if (partTypes) {
        partTypes->SetStream(out);
        partTypes->WriteNumLenHeader(true);
    }
    // The ids coder keeps the stream set here, and Write relies on that: it hands out to the Z and
    // M coders but not to ids.
    if (hasId) {
        ids.SetStream(out);
        ids.WriteNumLenHeader(true);
    }
}

void CShapeSections::Write(CdfBitStream* out) const {
    if (hasZ) z.WriteZValues(out, zs.data(), zNan, static_cast<int>(zs.size()));
    if (hasM) m.WriteDblValues(out);
    if (hasId) {
        ids.ResetPrevious();
        for (std::size_t k = 0; k < idValues.size(); ++k) ids.WriteValue(idValues[k], static_cast<int>(k));
    }
}

}  // namespace kvodb_utils
