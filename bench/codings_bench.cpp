// Encode and decode speed (values per second) and size (bits per value) of
// the integer column codings, beside zstd over the raw column bytes.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "Compressor/CdfCompressor.h"
#include "Compressor/CompressionKinds.h"
#include "Decompressor/Decompressor.h"

namespace {

using namespace kvodb_utils;

constexpr int kRows = 16384;

// Offers a vector to the compressors as one contiguous array. Row-by-row reading yields nothing,
// so a coding has to take its values through GetArray and GetCount.
template <class T>
class Column final : public CTypeAccessor<T> {
public:
    explicit Column(const std::vector<T>& v) : m_values(v) {}
    // The counts are fixed and Release deletes nothing; the column lives until the Prepared that
    // holds it is destroyed.
    long AddRef() override { return 2; }
    long Release() override { return 1; }
    int GetCount() override { return static_cast<int>(m_values.size()); }
    void Rewind() override {}
    bool Next() override { return false; }
    bool GetValue(CdfValue*) override { return false; }
    T* GetArray() override { return m_values.data(); }
    bool HasNullFlags() override { return false; }

private:
    std::vector<T> m_values;
};

// The enumerators index kShapeNames, so both lists must keep the same order.
enum Shape { kSmall, kSorted, kRuns, kWide };
const char* const kShapeNames[] = {"small", "sorted", "runs", "random"};

// The seed is fixed, so every benchmark of a shape works on identical values, whichever runs
// first. All four shapes fit in 32 bits.
std::vector<std::int64_t> Values(Shape shape) {
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> v(kRows);
    std::int64_t x = 0;
    for (int i = 0; i < kRows; ++i) {
        switch (shape) {
            case kSmall: v[i] = static_cast<std::int64_t>(rng() % 1000); break;
            // Steps of 0 to 63 allow repeats; the last value is at most 16,384 * 63 = 1,032,192.
            case kSorted: v[i] = x += static_cast<std::int64_t>(rng() % 64); break;
            case kRuns:
                // A new value is drawn every 12 rows: 1,365 full runs and a last one of 4 rows.
                if (i % 12 == 0) x = static_cast<std::int64_t>(rng() % 100000);
                v[i] = x;
                break;
            // The cast keeps the low 32 bits, so about half the values are negative.
            case kWide: v[i] = static_cast<std::int32_t>(rng()); break;
        }
    }
    return v;
}

// The column of a kind and its raw bytes (what zstd compresses).
struct Prepared {
    // Points at whichever one of the three columns was made and owns nothing itself. The
    // destructor deletes the columns, so a Prepared is handed on by reference; a copy would delete
    // them again.
    ICdfDataAccessor* accessor = nullptr;
    std::vector<std::uint8_t> raw;
    Column<int>* i32 = nullptr;
    Column<std::int64_t>* i64 = nullptr;
    Column<decore::blob_t>* blobs = nullptr;
    ~Prepared() {
        delete i32;
        delete i64;
        delete blobs;
    }
};

// Expects a fresh Prepared, since it overwrites the column pointers without deleting what they
// held.
void Prepare(CdfKind kind, Shape shape, Prepared& p) {
    const auto v = Values(shape);
    if (kind == CdfKind::NL64 || kind == CdfKind::RleNL64) {
        std::vector<std::int64_t> w(v);
        // Scaling by a constant keeps order and runs while spreading the values: a sorted value of
        // 1,000,000 becomes 1,000,003,000,000, past 32 bits. The widest products, near 2.1e15,
        // still fit in 64.
        for (auto& x : w) x *= 1000003;
        p.raw.resize(w.size() * 8);
        std::memcpy(p.raw.data(), w.data(), p.raw.size());
        p.accessor = p.i64 = new Column<std::int64_t>(w);
    } else if (kind == CdfKind::Zip || kind == CdfKind::Range) {
        // Width counts ints per record: 8 bytes for Zip, 16 for Range.
        const int width = kind == CdfKind::Zip ? 2 : 4;
        std::vector<decore::blob_t> b(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Zip uses the first two ints, Range all four; v = 10 gives 10, 15, 110, 117. The sums
            // are formed in 64 bits before the cast, so a value near the top of the int range does
            // not overflow a signed int.
            std::int32_t ints[4] = {static_cast<std::int32_t>(v[i]), static_cast<std::int32_t>(v[i] + 5),
                                    static_cast<std::int32_t>(v[i] + 100), static_cast<std::int32_t>(v[i] + 107)};
            b[i] = decore::blob_t(ints, 4 * width);
            p.raw.insert(p.raw.end(), reinterpret_cast<std::uint8_t*>(ints), reinterpret_cast<std::uint8_t*>(ints) + 4 * width);
        }
        p.accessor = p.blobs = new Column<decore::blob_t>(b);
    } else {
        std::vector<int> w(v.begin(), v.end());
        p.raw.resize(w.size() * 4);
        std::memcpy(p.raw.data(), w.data(), p.raw.size());
        p.accessor = p.i32 = new Column<int>(w);
    }
}

// Copies the bytes out, so the decoder's input does not depend on the stream, which stays the
// caller's to release.
std::vector<std::uint8_t> EncodeOnce(ICdfDataAccessor* a, CdfBufStream* s, ICdfCompressor* c) {
    c->Compress(a, true, s);
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

void SetCounters(benchmark::State& state, std::size_t bytes) {
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    // A row counts as one value even when it is a record, so uncompressed Zip is 64 bits and Range
    // 128. For example, 20,480 bytes over 16,384 rows make 10 bits.
    state.counters["bits/value"] = static_cast<double>(bytes) * 8.0 / kRows;
}

void BM_Encode(benchmark::State& state, CdfKind kind, Shape shape) {
    Prepared p;
    Prepare(kind, shape, p);
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    if (kind == CdfKind::Range) c->GetParams()->nullValue = -1;
    CdfBufStream* s = CdfBufStream::Create(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        c->Compress(p.accessor, true, s);
        bytes = static_cast<std::size_t>(s->GetLength());
        benchmark::DoNotOptimize(s->GetData());
    }
    SetCounters(state, bytes);
    s->Release();
    c->Release();
}

// Encodes once before the loop, so only decoding is timed. The decompressor is created from the
// same guid as the compressor.
void BM_Decode(benchmark::State& state, CdfKind kind, Shape shape) {
    Prepared p;
    Prepare(kind, shape, p);
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    if (kind == CdfKind::Range) c->GetParams()->nullValue = -1;
    CdfBufStream* s = CdfBufStream::Create(true);
    const auto bytes = EncodeOnce(p.accessor, s, c);
    CDecompressor* d = CreateDecompressor(&CompressionKindOf(kind).guid, true);
    CDecodedBlock out;
    for (auto _ : state) {
        // Set on every pass because the same block is handed to each decode.
        out.rowCount = kRows;
        d->SetSourceAndDecode(bytes.data(), static_cast<int>(bytes.size()), &out);
        benchmark::DoNotOptimize(out.values.GetData());
    }
    SetCounters(state, bytes.size());
    d->Release();
    s->Release();
    c->Release();
}

void BM_ZstdCompress(benchmark::State& state, CdfKind kind, Shape shape, int level) {
    Prepared p;
    Prepare(kind, shape, p);
    // The bound covers data that does not compress, such as the random shape, so the output always
    // has room.
    std::vector<std::uint8_t> dst(ZSTD_compressBound(p.raw.size()));
    std::size_t n = 0;
    for (auto _ : state) {
        // The one-shot call sets up its own context each time, and that cost is part of the
        // timing.
        n = ZSTD_compress(dst.data(), dst.size(), p.raw.data(), p.raw.size(), level);
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, n);
}

void BM_ZstdDecompress(benchmark::State& state, CdfKind kind, Shape shape, int level) {
    Prepared p;
    Prepare(kind, shape, p);
    std::vector<std::uint8_t> dst(ZSTD_compressBound(p.raw.size()));
    const std::size_t n = ZSTD_compress(dst.data(), dst.size(), p.raw.data(), p.raw.size(), level);
    std::vector<std::uint8_t> back(p.raw.size());
    for (auto _ : state) {
        ZSTD_decompress(back.data(), back.size(), dst.data(), n);
        benchmark::DoNotOptimize(back.data());
    }
    SetCounters(state, n);
}

// The initializer runs before main and so registers the benchmarks in time: 6 kinds x 4 shapes x 6
// (encode, decode, and zstd both ways at two levels) = 144.
const int registered = [] {
    const CdfKind kinds[] = {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Zip, CdfKind::Range};
    for (CdfKind k : kinds) {
        for (Shape s : {kSmall, kSorted, kRuns, kWide}) {
            const std::string tag = std::string(CompressionKindOf(k).name) + "/" + kShapeNames[s];
            benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), BM_Encode, k, s);
            benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), BM_Decode, k, s);
            for (int level : {3, 19}) {
                const std::string z = "zstd" + std::to_string(level) + "/" + tag;
                benchmark::RegisterBenchmark(("Compress/" + z).c_str(), BM_ZstdCompress, k, s, level);
                benchmark::RegisterBenchmark(("Decompress/" + z).c_str(), BM_ZstdDecompress, k, s, level);
            }
        }
    }
    return 0;
}();

}  // namespace
