// The lookup index's LZ byte blocks on the distinct folded GeoNames names
// (upper case, marks dropped after canonical decomposition) in blocks of 300
// beside zlib 1, 6, 9, zstd 1, 19 and lz4 HC 9 per block: compress and
// decompress rates (MB/s of raw bytes over the thread's CPU time, medians of 7 interleaved rounds), sizes as shares of
// raw, and the peak memory of one compress pass beside zlib 9's. Every side
// is checked to give back every block.
#include <lz4.h>
#include <lz4hc.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/ThreadCpu.h"
#include "engine/geocode/blocks/ByteBlocks.h"
#include "engine/network/model/BitStream.h"

namespace {

using Block = std::vector<BYTE>;

std::vector<Block> g_blocks;
std::size_t g_raw = 0;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::u16string> FoldedNames() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::set<std::u16string> distinct;
    auto add = [&](const std::string& utf8) {
        const icu::UnicodeString d = nfd->normalize(icu::UnicodeString::fromUTF8(utf8), status);
        std::u16string out;
        for (int32_t i = 0; i < d.length();) {
            const UChar32 c = d.char32At(i);
            i += U16_LENGTH(c);
            if (u_charType(c) == U_NON_SPACING_MARK) continue;
            icu::UnicodeString one(u_toupper(c));
            out.append(reinterpret_cast<const char16_t*>(one.getBuffer()), static_cast<std::size_t>(one.length()));
        }
        distinct.insert(out);
    };
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/geonames/";
    std::ifstream names(dir + "names.txt");
    for (std::string line; std::getline(names, line);) add(line);
    std::ifstream dbf(dir + "cities.dbf", std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(dbf)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) { return std::uint32_t(BYTE(data[at])) | std::uint32_t(BYTE(data[at + 1])) << 8; };
    const std::uint32_t records = u16(4) | u16(6) << 16, header = u16(8), length = u16(10), width = BYTE(data[48]);
    for (std::uint32_t r = 0; r < records; ++r) {
        std::string name(&data[header + r * length + 1], width);
        name.erase(name.find_last_not_of(' ') + 1);
        add(name);
    }
    return {distinct.begin(), distinct.end()};
}

struct Side {
    const char* name;
    double compressMBs = 0, decompressMBs = 0, share = 0;
    bool ok = true;
};

// Streams over the coded blocks, made before the decode is timed (a reader
// reads from its file's stream).
std::vector<std::unique_ptr<CBitStream>> g_streams;

void NoPrepare(const std::vector<std::string>&) {}

// One coder's round: compress every block, prepare, decompress every block.
struct Coder {
    const char* name;
    std::function<std::string(const Block&)> compress;
    std::function<bool(const std::string&, std::size_t)> decompress;
    std::function<void(const std::vector<std::string>&)> prepare = &NoPrepare;
};

// Rounds interleave the coders, so that a change of the machine's load
// falls on all of them alike.
std::vector<Side> Measure(const std::vector<Coder>& coders) {
    std::vector<Side> sides;
    std::vector<std::vector<std::string>> packed(coders.size(), std::vector<std::string>(g_blocks.size()));
    std::vector<std::vector<double>> tc(coders.size()), td(coders.size());
    for (const Coder& c : coders) sides.push_back(Side{c.name});
    for (int rep = 0; rep < 7; ++rep)
        for (std::size_t k = 0; k < coders.size(); ++k) {
            const Coder& c = coders[k];
            const double a = quillon_bench::ThreadCpuSeconds();
            for (std::size_t i = 0; i < g_blocks.size(); ++i) packed[k][i] = c.compress(g_blocks[i]);
            tc[k].push_back(quillon_bench::ThreadCpuSeconds() - a);
            c.prepare(packed[k]);
            const double b = quillon_bench::ThreadCpuSeconds();
            for (std::size_t i = 0; i < g_blocks.size(); ++i) sides[k].ok = c.decompress(packed[k][i], i) && sides[k].ok;
            td[k].push_back(quillon_bench::ThreadCpuSeconds() - b);
        }
    for (std::size_t k = 0; k < coders.size(); ++k) {
        std::size_t size = 0;
        for (const auto& p : packed[k]) size += p.size();
        sides[k].compressMBs = double(g_raw) / Median(tc[k]) / 1e6;
        sides[k].decompressMBs = double(g_raw) / Median(td[k]) / 1e6;
        sides[k].share = double(size) / double(g_raw);
    }
    return sides;
}

std::string OursCompress(const Block& b) {
    CBitStream w(0);
    w.OpenMemory(static_cast<UINT>(b.size() + 256), 4096);
    geocode::CLzBlockCompressor c;
    geocode::WriteByteBlock(b.data(), static_cast<std::uint32_t>(b.size()), c, w);
    const std::uint32_t n = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::string out(n, '\0');
    for (std::uint32_t i = 0; i < n / 4; ++i) {
        const std::uint32_t word = w.ReadUInt32();
        std::memcpy(&out[4 * i], &word, 4);
    }
    return out;
}

void OursPrepare(const std::vector<std::string>& packedBlocks) {
    g_streams.clear();
    for (const std::string& packed : packedBlocks) {
        auto s = std::make_unique<CBitStream>(0);
        s->OpenMemory(static_cast<UINT>(packed.size() + 64), 4096);
        for (std::size_t i = 0; i < packed.size() / 4; ++i) {
            std::uint32_t word;
            std::memcpy(&word, &packed[4 * i], 4);
            s->WriteUInt32(word);
        }
        s->Finish();
        s->RewindForRead();
        g_streams.push_back(std::move(s));
    }
}

bool OursDecompress(const std::string&, std::size_t index) {
    const Block& expect = g_blocks[index];
    CBitStream& s = *g_streams[index];
    s.Seek(0);
    geocode::CLzBlockDecompressor d;
    static std::vector<char16_t> buffer;
    const std::uint32_t n = geocode::ReadByteBlock(s, d, buffer);
    return n == expect.size() && std::memcmp(buffer.data(), expect.data(), n) == 0;
}

auto Zlib(int level) {
    return [level](const Block& b) {
        uLongf n = compressBound(static_cast<uLong>(b.size()));
        std::string out(n, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &n, b.data(), static_cast<uLong>(b.size()), level);
        out.resize(n);
        return out;
    };
}
bool ZlibDecompress(const std::string& p, std::size_t index) {
    const Block& expect = g_blocks[index];
    Block out(expect.size());
    uLongf n = static_cast<uLongf>(out.size());
    return uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(p.data()), static_cast<uLong>(p.size())) == Z_OK &&
           out == expect;
}
auto Zstd(int level) {
    return [level](const Block& b) {
        std::string out(ZSTD_compressBound(b.size()), '\0');
        out.resize(ZSTD_compress(out.data(), out.size(), b.data(), b.size(), level));
        return out;
    };
}
bool ZstdDecompress(const std::string& p, std::size_t index) {
    const Block& expect = g_blocks[index];
    Block out(expect.size());
    return ZSTD_decompress(out.data(), out.size(), p.data(), p.size()) == expect.size() && out == expect;
}
std::string Lz4Compress(const Block& b) {
    std::string out(LZ4_compressBound(static_cast<int>(b.size())), '\0');
    out.resize(LZ4_compress_HC(reinterpret_cast<const char*>(b.data()), out.data(), static_cast<int>(b.size()),
                               static_cast<int>(out.size()), 9));
    return out;
}
bool Lz4Decompress(const std::string& p, std::size_t index) {
    const Block& expect = g_blocks[index];
    Block out(expect.size());
    return LZ4_decompress_safe(p.data(), reinterpret_cast<char*>(out.data()), static_cast<int>(p.size()),
                               static_cast<int>(out.size())) == static_cast<int>(expect.size()) &&
           out == expect;
}

int OnePassOurs() {
    for (const Block& b : g_blocks) OursCompress(b);
    return 1;
}
int OnePassZlib9() {
    for (const Block& b : g_blocks) Zlib(9)(b);
    return 1;
}

}  // namespace

int main() {
    const std::vector<std::u16string> names = FoldedNames();
    for (std::size_t i = 0; i < names.size(); i += 300) {
        std::u16string text;
        for (std::size_t j = i; j < std::min(names.size(), i + 300); ++j) text += names[j] + u'\n';
        text += u'\0';
        const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
        g_blocks.emplace_back(p, p + 2 * text.size());
        g_raw += g_blocks.back().size();
    }
    std::printf("%zu distinct folded names, %zu blocks of 300, %.2f MB raw (UTF-16)\n", names.size(), g_blocks.size(),
                double(g_raw) / 1e6);
    const std::vector<Side> sides = Measure({{"ours", OursCompress, OursDecompress, OursPrepare},
                                             {"zlib-1", Zlib(1), ZlibDecompress},
                                             {"zlib-6", Zlib(6), ZlibDecompress},
                                             {"zlib-9", Zlib(9), ZlibDecompress},
                                             {"zstd-1", Zstd(1), ZstdDecompress},
                                             {"zstd-19", Zstd(19), ZstdDecompress},
                                             {"lz4hc-9", Lz4Compress, Lz4Decompress}});
    bool ok = true;
    std::printf("%-8s %12s %14s %8s\n", "coder", "compress MB/s", "decompress MB/s", "share");
    for (const Side& s : sides) {
        std::printf("%-8s %12.1f %14.1f %8.3f%s\n", s.name, s.compressMBs, s.decompressMBs, s.share, s.ok ? "" : "  MISMATCH");
        ok = ok && s.ok;
    }
    const double zlibDecompress = sides[1].decompressMBs;
    std::printf("compress ours / zlib-9: %.2f (target >= 1.0); decompress ours / zlib-1: %.2f (target >= 0.5)\n",
                sides[0].compressMBs / sides[3].compressMBs, sides[0].decompressMBs / zlibDecompress);
    const auto peakOurs = quillon_bench::InChild(+[] { return OnePassOurs(); });
    const auto peakZlib = quillon_bench::InChild(+[] { return OnePassZlib9(); });
    std::printf("peak of one compress pass: ours %.1f MiB, zlib-9 %.1f MiB, ratio %.2f\n", peakOurs.peakMiB,
                peakZlib.peakMiB, peakOurs.peakMiB / peakZlib.peakMiB);
    return ok && peakOurs.ran && peakZlib.ran ? 0 : 1;
}
