// Sample columns of the text, blob, time and fixed-point kinds for the
// damaged-column tests: three coded columns per kind and version.
#pragma once

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/timeCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace codingtest {

// Makes repeatable coded columns for the text, blob, time and fixed-point kinds.
// ValueSampleColumns fills 200 records per variant from a fixed seed and hands them to
// EncodeRecords, which compresses them and returns the bytes. IsValueKind decides which kinds come
// here. Its list and the switch that fills the records must stay in step: a kind without a case of
// its own there is filled with text.
inline bool IsValueKind(CdfKind k) {
    switch (k) {
        case CdfKind::Word:
        case CdfKind::RleWord:
        case CdfKind::Symbol:
        case CdfKind::RleSymbol:
        case CdfKind::SepSymbol:
        case CdfKind::FreqWord:
        case CdfKind::RleFreqWord:
        case CdfKind::Blob:
        case CdfKind::Time:
        case CdfKind::Fix: return true;
        default: return false;
    }
}

// The result is a copy, since the stream ends with this call. Throws when the kind has no
// compressor.
inline std::vector<std::uint8_t> EncodeRecords(CdfKind kind, bool v9, const std::vector<CdfValue>& recs, bool keepMs = false) {
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
    if (!c) throw std::runtime_error("no compressor");
    c->GetParams()->keepMilliseconds = keepMs;
    // Parameters must be set before Compress. Two decimals match the fixed-point samples, which
    // are whole hundredths.
    c->GetParams()->precision = 2;
    Ref<RecordAccessor> a(new RecordAccessor(recs));
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(a.get(), v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// Variant 0: many distinct values; 1: few values in runs; 2: with nulls
// (none for SepSymbol in V9, which refuses them).
inline std::vector<std::vector<std::uint8_t>> ValueSampleColumns(CdfKind kind, bool v9, int& rows) {
    std::mt19937 rng(21);
    rows = 200;
    std::vector<std::vector<std::uint8_t>> cols;
    static const char16_t* kWords[] = {u"alpha", u"beta", u"gamma delta", u"", u"epsilon", u"ζήτα"};
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<CdfValue> recs(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            CdfValue& r = recs[static_cast<std::size_t>(i)];
            const bool null = variant == 2 && i % 7 == 2 && !(kind == CdfKind::SepSymbol && v9);
            if (null) continue;
            // Variant 1 draws nothing: rows 0 to 29 pick 0, the next 30 pick 1, and rows 180 to
            // 199 come back to 0.
            const unsigned pick = variant == 1 ? static_cast<unsigned>(i / 30) % 6 : static_cast<unsigned>(rng());
            switch (kind) {
                case CdfKind::Time:
                    r.kind = kCdfDateTimeKind;
                    // Variant 1 steps by whole days in milliseconds. The others have arbitrary
                    // last three digits, but only variant 0 is encoded with milliseconds kept.
                    r.i64 = variant == 1 ? 86400000LL * pick : static_cast<std::int64_t>(rng()) * 1000 + pick % 1000;
                    break;
                case CdfKind::Fix:
                    r.kind = kCdfDoubleKind;
                    // Gives 0.00 to 999.99, stored as the double's bit pattern.
                    r.i64 = std::bit_cast<std::int64_t>(static_cast<double>(pick % 100000) / 100.0);
                    break;
                case CdfKind::Blob: {
                    // Lengths run from 0 to 39. In variant 1, pick 0 gives no bytes, 1 gives "b",
                    // 2 gives "cc" and 3 gives "aaa".
                    std::string s(pick % 40, static_cast<char>('a' + pick % 3));
                    if (variant == 0)
                        for (char& ch : s) ch = static_cast<char>(rng());
                    r.kind = CdfValueKind::Bytes;
                    r.bytes = decore::blob_t(s.data(), static_cast<std::uint32_t>(s.size()));
                    break;
                }
                default: {
                    std::u16string s = kWords[pick % 6];
                    // Word and letter come from the same number, so their parities agree and at
                    // most 6 * 26 / 2 = 78 different texts arise.
                    if (variant == 0) s += static_cast<char16_t>(u'A' + pick % 26);
                    r.kind = CdfValueKind::WideString;
                    r.text = decore::str_t(s.c_str());
                    break;
                }
            }
        }
        cols.push_back(EncodeRecords(kind, v9, recs, variant == 0));
    }
    return cols;
}

}  // namespace codingtest
