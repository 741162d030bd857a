// Kind-1 packed columns on lists of int32 (uniform, Zipf, sorted with small
// gaps, runs) beside zstd level 19 and xz preset 9 of the raw dump and of its
// delta dump: bits per value, and the decode rate beside zstd's
// decompression of the raw dump. Medians of 5 decode runs; both sides are
// checked to give back every value.
//
//   packed_column_bench [values]     (default 10,000,000)
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "engine/codecs/packed/PackedColumn.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/FieldCoders.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds four kinds of integer list and, for each, compares the packed column with zstd and xz in
// size and with zstd in decode speed and peak memory. The globals carry one list at a time from
// the encoders to the decoders: main fills g_values and g_rawBytes, Encode leaves the column in
// g_stream, and ZstdSize leaves the compressed dump in g_zstdRaw. The decoders take no arguments,
// so TimeIt and InChild can run them as they are, but only after those steps. Both compare their
// output with g_values.
std::vector<std::int32_t> g_values;
std::unique_ptr<CBitStream> g_stream;  // the column, readable
std::string g_zstdRaw;
std::size_t g_rawBytes = 0;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes a copy, so the caller's order survives the sort. The list must not be empty; of five times
// it returns the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::int32_t> MakeList(const std::string& kind, std::size_t n) {
    // The seed is fixed and the generator is new on each call, so a kind and length give the same
    // list in every run.
    std::mt19937_64 rng(2024);
    std::vector<std::int32_t> v(n);
    if (kind == "uniform") {
        for (auto& x : v) x = static_cast<std::int32_t>(rng());
    } else if (kind == "zipf") {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // Inverts a power law: a draw of 0.5 gives 1.88, floored to 1 and stored as 0, while 0.01
        // gives 65.8 and is stored as 64. A draw near 0 can grow without bound, even to infinity,
        // so the cap at 2e9 keeps the cast within int32.
        for (auto& x : v) x = static_cast<std::int32_t>(std::min(2e9, std::floor(std::pow(u(rng), -1.0 / 1.1)))) - 1;
    } else if (kind == "sorted") {
        std::int32_t at = 0;
        // Gaps run from 0 to 15, so values may repeat but never fall. At about 7.5 a step, ten
        // million values end near 75 million.
        for (auto& x : v) x = at += static_cast<std::int32_t>(rng() % 16);
    } else {  // runs
        std::int32_t value = 0;
        for (std::size_t i = 0; i < n;) {
            const std::size_t len = 1 + rng() % 64;
            value = static_cast<std::int32_t>(rng() % 1000);
            // The inner loop advances i, and its second test cuts the last run off at n. Runs are
            // 1 to 64 values long.
            for (std::size_t j = 0; j < len && i < n; ++j) v[i++] = value;
        }
    }
    return v;
}

std::size_t ZstdSize(const void* data, std::size_t n, std::string* keep) {
    // The bound is the largest size zstd can need, so the buffer cannot be too small.
    std::string out(ZSTD_compressBound(n), '\0');
    const std::size_t r = ZSTD_compress(out.data(), out.size(), data, n, 19);
    if (ZSTD_isError(r)) std::abort();
    out.resize(r);
    if (keep) *keep = out;
    return r;
}

std::size_t XzSize(const void* data, std::size_t n) {
    std::vector<std::uint8_t> out(lzma_stream_buffer_bound(n));
    std::size_t pos = 0;
    // LZMA_CHECK_NONE leaves an integrity check out of the counted size. pos starts at 0 and ends
    // as the number of bytes written.
    if (lzma_easy_buffer_encode(9, LZMA_CHECK_NONE, nullptr, static_cast<const std::uint8_t*>(data), n, out.data(),
                                &pos, out.size()) != LZMA_OK)
        std::abort();
    return pos;
}

std::size_t Encode() {
    CBitStream w(0);
    w.OpenMemory(1 << 24, 1 << 16);
    packed::CPackedIntColumn c;
    c.Attach(packed::CIntParams(), &w);
    c.BeginScan();
    // The column sees the values twice, in the same order: a full scan must end before writing
    // begins.
    for (std::int32_t v : g_values) c.ScanInt(v);
    c.EndScan();
    c.BeginWrite();
    for (std::int32_t v : g_values) c.WriteInt(v);
    c.EndWrite();
    const std::uint32_t bytes = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    // w ends with this function, so the column is copied word by word into a stream that outlives
    // it, opened with the column's own size plus 64 instead of 1 << 24.
    g_stream = std::make_unique<CBitStream>(0);
    g_stream->OpenMemory(bytes + 64, 1 << 16);
    for (std::uint32_t i = 0; i < bytes / 4; ++i) g_stream->WriteUInt32(w.ReadUInt32());
    g_stream->Finish();
    g_stream->RewindForRead();
    return bytes;
}

// One decode pass; 1 when every value came back.
int DecodeOurs() {
    CBitStream& s = *g_stream;
    // The stream is shared by all passes, so each one has to return to the start.
    s.Seek(0);
    netcoders::CDeltaFieldCoder coder;
    coder.SetStream(&s);
    coder.Begin();
    std::vector<std::uint32_t> chunk(4096);
    bool same = true;
    for (std::size_t i = 0; i < g_values.size(); i += chunk.size()) {
        // The last chunk is usually short: ten million values make 2,441 full chunks and one of
        // 1,664.
        const std::size_t n = std::min(chunk.size(), g_values.size() - i);
        coder.ReadUInt32s(chunk.data(), n);
        // After a mismatch the comparison is skipped but reading goes on.
        same = same && std::memcmp(chunk.data(), g_values.data() + i, 4 * n) == 0;
    }
    return same ? 1 : 0;
}

int DecodeZstd() {
    // The whole output is allocated here, within the timed pass, while DecodeOurs holds one chunk
    // of 4,096 values at a time.
    std::vector<std::int32_t> out(g_values.size());
    const std::size_t r = ZSTD_decompress(out.data(), g_rawBytes, g_zstdRaw.data(), g_zstdRaw.size());
    return !ZSTD_isError(r) && r == g_rawBytes && out == g_values ? 1 : 0;
}

template <class F>
double TimeIt(F f, bool* ok) {
    std::vector<double> t;
    for (int rep = 0; rep < 5; ++rep) {
        const auto a = Clock::now();
        *ok = f() == 1 && *ok;
        t.push_back(Seconds(a, Clock::now()));
    }
    return Median(t);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    std::printf("kind-1 packed column, %zu int32 values; decode medians of 5\n", n);
    std::printf("%-8s %9s %9s %9s %9s %9s %7s | %10s %10s %6s | %8s %8s\n", "list", "ours b/v", "zstd raw",
                "zstd dlt", "xz raw", "xz dlt", "ratio", "ours Mv/s", "zstd Mv/s", "ratio", "peak us", "peak zs");
    bool all = true;
    for (const std::string kind : {"uniform", "zipf", "sorted", "runs"}) {
        g_values = MakeList(kind, n);
        g_rawBytes = 4 * n;
        std::vector<std::int32_t> delta(n);
        // Unsigned subtraction wraps where a signed one could overflow. The first value is kept as
        // it is: 3, 10, 5 becomes 3, 7, -5.
        for (std::size_t i = 0; i < n; ++i) delta[i] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(g_values[i]) - (i ? static_cast<std::uint32_t>(g_values[i - 1]) : 0u));
        // Bytes to bits per value: 5,000,000 bytes for ten million values is 4.000.
        const double ours = 8.0 * static_cast<double>(Encode()) / static_cast<double>(n);
        const double zr = 8.0 * static_cast<double>(ZstdSize(g_values.data(), g_rawBytes, &g_zstdRaw)) / double(n);
        const double zd = 8.0 * static_cast<double>(ZstdSize(delta.data(), g_rawBytes, nullptr)) / double(n);
        const double xr = 8.0 * static_cast<double>(XzSize(g_values.data(), g_rawBytes)) / double(n);
        const double xd = 8.0 * static_cast<double>(XzSize(delta.data(), g_rawBytes)) / double(n);
        bool ok = true;
        const double tOurs = TimeIt(DecodeOurs, &ok);
        const double tZstd = TimeIt(DecodeZstd, &ok);
        // The plus turns the lambda into a plain function pointer.
        const auto peakOurs = quillon_bench::InChild(+[] { return DecodeOurs(); });
        const auto peakZstd = quillon_bench::InChild(+[] { return DecodeZstd(); });
        ok = ok && peakOurs.ran && peakOurs.result == 1 && peakZstd.ran && peakZstd.result == 1;
        all = all && ok;
        std::printf("%-8s %9.3f %9.3f %9.3f %9.3f %9.3f %7.2f | %10.1f %10.1f %6.2f | %7.1fM %7.1fM%s\n", kind.c_str(),
                    ours, zr, zd, xr, xd, ours / zd, double(n) / tOurs / 1e6, double(n) / tZstd / 1e6, tZstd / tOurs,
                    peakOurs.peakMiB, peakZstd.peakMiB, ok ? "" : "  MISMATCH");
    }
    std::printf("ratio: ours / zstd-19 of the delta dump (target <= 1.1 for zipf and sorted); decode: ours / zstd "
                "raw (target >= 0.5)\n");
    // Only a failed decode or child sets the status; missing a printed target does not.
    return all ? 0 : 1;
}
