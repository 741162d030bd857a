// The whole lookup-index build beside SQLite FTS5 (LookupBuildFts.h); then
// the external sort of 5 M composite keys (the folded GeoNames names, each
// joined by code 13 to one of 19 two-letter codes) at the writer's budget
// of 128 MiB, beside GNU sort (LC_ALL=C sort --parallel=1 -S 128M) on the
// same keys in UTF-8, one per line. Each side runs in a child process of
// its own and reads the keys from that file (this process holds none of
// them then); both must deliver all keys in the same order. Medians of 5
// rounds: keys per second and peak memory.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/engine/geocode/LookupBuildFts.h"
#include "bench/support/InChild.h"
#include "engine/geocode/writer/ExternalSorter.h"
#include "tests/engine/geocode/keytree/GeoNamesKeys.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr std::uint32_t kKeys = 5000000;

std::vector<std::u16string> Names() {
    geocode::CCharMap latin;
    geocode::testing::LatinPairs(latin);
    std::vector<std::u16string> out;
    for (const auto& n : geocode::testing::GeoNames()) out.push_back(geocode::testing::Fold(latin, n));
    return out;
}

std::u16string Key(const std::vector<std::u16string>& names, std::uint32_t i) {
    const std::uint32_t n = static_cast<std::uint32_t>(names.size());
    std::u16string k = names[i % n];
    k.push_back(13);
    k.push_back(static_cast<char16_t>(u'A' + (i / n) % 19));
    k.push_back(static_cast<char16_t>(u'A' + (i * 7 + 3) % 26));
    return k;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string g_in;  // the keys, one per line in UTF-8

// The keys of the file, valued by their line numbers.
class CFileKeys final : public geocode::CLookupSourceI<geocode::CKeyRecord> {
public:
    bool Begin() override {
        m_in.open(g_in, std::ios::binary);
        m_next = 0;
        m_more = static_cast<bool>(std::getline(m_in, m_line));
        return static_cast<bool>(m_in);
    }
    bool Next(geocode::CKeyRecord& r) override {
        if (!m_more) return false;
        r.text = geocode::testing::FromUtf8(m_line).c_str();
        r.value = m_next++;
        m_more = static_cast<bool>(std::getline(m_in, m_line));
        return true;
    }
    bool AtEnd() override { return !m_more; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CFileKeys> m_member{this, TRUE};
    std::ifstream m_in;
    std::string m_line;
    bool m_more = false;
    std::uint32_t m_next = 0;
};

struct Result {
    double seconds = 0;
    std::uint64_t keys = 0;
    std::uint64_t digest = 0;  // of the first, middle and last key
};

std::uint64_t Digest(const std::string& utf8, std::uint64_t h) {
    for (unsigned char c : utf8) h = h * 1099511628211ull ^ c;
    return h;
}

Result Ours() {
    geocode::CCharMap map;
    geocode::CExternalSorter sorter(map, true);
    CFileKeys source;
    CMyUnkPtr<geocode::CTextValueCodec> codec = geocode::CreateTextValueCodec();
    CMyUnkPtr<geocode::CByteStreamI> sink = geocode::CreateTempStream(geocode::kRunStoreBuffer);
    const auto a = Clock::now();
    sorter.Sort(source, geocode::kSortBudget, *codec, sink);
    Result r;
    r.seconds = std::chrono::duration<double>(Clock::now() - a).count();
    const std::uint64_t end = sink->Seek(0, geocode::CByteStreamI::kEnd);
    sink->Seek(0, geocode::CByteStreamI::kBegin);
    std::u16string previous;
    bool ordered = true;
    geocode::CKeyRecord k;
    while (sink->Seek(0, geocode::CByteStreamI::kCurrent) < end) {
        codec->Read(k, sink);
        const std::u16string text = k.text.GetString();
        if (text < previous) ordered = false;
        if (r.keys == 0 || r.keys == kKeys / 2 || r.keys == kKeys - 1) r.digest = Digest(Utf8(text), r.digest + 1);
        previous = text;
        ++r.keys;
    }
    if (!ordered) r.keys = 0;
    return r;
}

std::string Folder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

struct SortRun {
    Result result;
    double peakMiB = 0;
    bool ran = false;
};

SortRun GnuSort(const std::string& in, const std::string& out) {
    SortRun s;
    const auto a = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("LC_ALL", "C", 1);
        ::execlp("sort", "sort", "--parallel=1", "-S", "128M", "-o", out.c_str(), in.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return s;
    s.result.seconds = std::chrono::duration<double>(Clock::now() - a).count();
    s.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::ifstream f(out, std::ios::binary);
    std::string line, previous;
    bool ordered = true;
    while (std::getline(f, line)) {
        if (line < previous) ordered = false;
        if (s.result.keys == 0 || s.result.keys == kKeys / 2 || s.result.keys == kKeys - 1)
            s.result.digest = Digest(line, s.result.digest + 1);
        previous = line;
        ++s.result.keys;
    }
    if (!ordered) s.result.keys = 0;
    s.ran = true;
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // The whole build beside FTS5 first (LookupBuildFts.h).
    if (!lookup_build_fts::Run(Folder())) return 1;
    const std::string in = Folder() + "/lookup_build_bench." + std::to_string(::getpid()) + ".in";
    const std::string out = in + ".out";
    {
        const std::vector<std::u16string> names = Names();
        if (names.empty()) {
            std::fprintf(stderr, "lookup_build_bench: no GeoNames names under tests/data/geonames\n");
            return 1;
        }
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        for (std::uint32_t i = 0; i < kKeys; ++i) f << Utf8(Key(names, i)) << '\n';
    }
    ::malloc_trim(0);  // the children inherit no pages of the names
    g_in = in;
    std::vector<double> ourRate, sortRate, ourPeak, sortPeak;
    bool whole = true;
    for (int round = 0; round < kRounds && whole; ++round) {
        const auto ours = quillon_bench::InChild(&Ours);
        const SortRun theirs = GnuSort(in, out);
        whole = ours.ran && theirs.ran && ours.result.keys == kKeys && theirs.result.keys == kKeys &&
                ours.result.digest == theirs.result.digest;
        if (!whole) break;
        ourRate.push_back(kKeys / ours.result.seconds);
        sortRate.push_back(kKeys / theirs.result.seconds);
        ourPeak.push_back(ours.peakMiB);
        sortPeak.push_back(theirs.peakMiB);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (!whole) {
        std::fprintf(stderr, "lookup_build_bench: a side did not sort all %u keys in the same order\n", kKeys);
        return 1;
    }
    const double a = Median(ourRate), b = Median(sortRate);
    const double pa = Median(ourPeak), pb = Median(sortPeak);
    std::printf("external sort of %u composite keys, budget 128 MiB, %d rounds (medians)\n", kKeys, kRounds);
    std::printf("  ours %.0f keys/s, GNU sort %.0f keys/s: ratio %.3f (target >= 0.5)\n", a, b, a / b);
    std::printf("  peak ours %.1f MiB, GNU sort %.1f MiB: ratio %.3f (target <= 1.2)\n", pa, pb, pa / pb);
    return 0;
}
