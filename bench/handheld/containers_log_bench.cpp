// HeapArray beside std::vector, and the check-out log's save and load: the
// measured side of bench/handheld/containers-log-benchmark (libgsf's
// program writes and reads the same streams there).
//
//   containers_log_bench heaparray [rounds]   10^6 appends of each, in
//                                             interleaved rounds; medians,
//                                             the ratio and the elements copied
//   containers_log_bench log-write FILE ENTRIES IDS   a log of ENTRIES entries
//                                             of IDS ids each, saved; its
//                                             "Details" bytes also in FILE.details
//   containers_log_bench log-write-existing FILE ENTRIES IDS   the same into
//                                             an empty log saved beforehand
//                                             (untimed) and loaded first, as
//                                             a log in use is
//   containers_log_bench log-read FILE        the log loaded, every entry's ids read
//
// The log commands print "ids <count> sum <sum> ms <milliseconds>".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "handheld/containers/HeapArray.h"
#include "handheld/log/VzTransLog.h"
#include "platform/com/ptr.h"
#include "platform/com/storage.h"
#include "platform/win32/paths.h"
#include "tests/support/DatasetNameStandIn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times two unrelated things on a steady clock: appending integers to HeapArray against
// std::vector, and saving or loading a check-out log filled with generated ids. main picks one run
// from the first argument and returns its exit code. The log runs work through several COM
// interfaces of one log object. Place k of entry e holds the id e * IDS + k, so a reader can be
// checked against the writer by comparing the printed count and sum. A log has to be written
// before log-read can load it.
double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes v by value, so the sort leaves the caller's times in run order. v must hold at least one
// time. For an even count the upper of the two middle values is returned: {1, 2, 4, 9} gives v[2],
// which is 4.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Elements copied by 10^6 appends when a full array grows by 256 beyond 256
// (the growth the fix replaced), counted without allocating.
std::uint64_t CopiedBy256Growth(std::size_t n) {
    std::uint64_t copied = 0;
    std::size_t capacity = 16;
    for (std::size_t count = 0; count < n; ++count) {
        // A full array copies all it holds before the next append, so a growth at count adds
        // count: the first one, at 16, adds 16. HeapArrayBytes yields bytes, hence the division by
        // 4 to get back to 32-bit elements.
        if (count == capacity) {
            copied += count;
            capacity = handheld::HeapArrayBytes(capacity + 1) / 4;
        }
    }
    return copied;
}

int HeapArrayRounds(int rounds) {
    constexpr int kN = 1000000;
    std::vector<double> ours, theirs;
    std::uint64_t copied = 0, sum = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        {
            // The inner scope puts the array's destruction inside the timed span; the vector below
            // is measured the same way.
            handheld::HeapArray<std::int32_t> a;
            for (int i = 0; i < kN; ++i) a.Insert(i);
            copied = a.ElementsCopied();
            // Reading the last element back gives the appends a result that is printed, so the
            // optimizer cannot drop them. Each side adds 999,999 per round, so 9 rounds print a
            // check of 17,999,982.
            sum += static_cast<std::uint64_t>(a[kN - 1]);
        }
        ours.push_back(Since(t0));
        t0 = Clock::now();
        {
            std::vector<std::int32_t> v;
            for (int i = 0; i < kN; ++i) v.push_back(i);
            sum += static_cast<std::uint64_t>(v[kN - 1]);
        }
        theirs.push_back(Since(t0));
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("heaparray %d appends, %d rounds: HeapArray %.3f ms, std::vector %.3f ms, ratio %.2f (limit 2.00)\n",
                kN, rounds, a, b, a / b);
    std::printf("bytes copied by growth: %llu (growth by 256 beyond 256: %llu) [check %llu]\n",
                static_cast<unsigned long long>(copied * 4),
                static_cast<unsigned long long>(CopiedBy256Growth(kN) * 4), static_cast<unsigned long long>(sum));
    // Only the ratio of the medians decides the exit code, so a single disturbed round does not
    // fail the run; the copied bytes are just reported.
    return a / b <= 2.0 ? 0 : 1;
}

// Prepares its input before the clock starts and reads the file back after it stops, so ms covers
// creating the log, loading it if it exists, adding the entries, saving and releasing.
int LogWrite(const char* file, long entries, long ids, bool existing) {
    testsupport::RegisterDatasetNameStandIn();
    // Removed in both modes, so that a log left by an earlier run cannot add to this one.
    std::remove(file);
    const std::u16string path = win32::FromHostPath(file);
    if (existing) {
        IUnknown* empty = nullptr;
        HRESULT hr = handheld::CreateCheckoutLog(path, &empty);
        // The temporary pointer drops its own reference at the end of the statement. The raw
        // reference from CreateCheckoutLog is separate and needs the Release below.
        if (SUCCEEDED(hr)) hr = _com_ptr_t<IVzTransLog>(empty)->Save();
        if (empty) empty->Release();
        // The comma operator prints the message and then yields 1 as the return value; the other
        // error returns here use the same form.
        if (FAILED(hr)) return std::fprintf(stderr, "containers_log_bench: empty log %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    }
    std::vector<VARIANT> arrays(static_cast<std::size_t>(entries));
    std::uint64_t sum = 0;
    for (long e = 0; e < entries; ++e) {
        VariantInit(&arrays[e]);
        SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids));
        void* data = nullptr;
        SafeArrayAccessData(sa, &data);
        auto* p = static_cast<std::int32_t*>(data);
        for (long k = 0; k < ids; ++k) {
            // Ids run on from entry to entry without repeats: 2 entries of 3 ids hold 0 1 2 and 3
            // 4 5, with a sum of 15.
            p[k] = static_cast<std::int32_t>(e * ids + k);
            sum += static_cast<std::uint64_t>(e * ids + k);
        }
        // The lock has to be given back here, because VariantClear cannot destroy an array that is
        // still locked.
        SafeArrayUnaccessData(sa);
        // From here the VARIANT owns the array, and the VariantClear loop after the timing frees
        // it.
        arrays[e].vt = VT_ARRAY | VT_I4;
        arrays[e].parray = sa;
    }
    auto source = testsupport::DatasetName(u"roads", u"C:\\data");
    auto output = testsupport::DatasetName(u"roads", u"C:\\out");
    BSTR text = SysAllocString(u"trip");
    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = 45000;
    const auto t0 = Clock::now();
    IUnknown* object = nullptr;
    HRESULT hr = handheld::CreateCheckoutLog(path, &object);
    // Loading is inside the clock on purpose: adding to a log in use includes reading what is
    // already there.
    if (SUCCEEDED(hr) && existing) hr = _com_ptr_t<IVzTransLogFile>(object)->LoadFromFile();
    {
        // The scope ends the smart pointer's reference before object->Release() gives up the raw
        // one, so the log's teardown falls within the measured time.
        _com_ptr_t<IVzTransLog> log(object);
        for (long e = 0; e < entries && SUCCEEDED(hr); ++e)
            hr = log->AddEntry(text, source, text, output, arrays[e], text, text, text, date);
        if (SUCCEEDED(hr)) hr = log->Save();
    }
    object->Release();
    const double ms = Since(t0);
    SysFreeString(text);
    for (auto& v : arrays) VariantClear(&v);
    if (FAILED(hr)) return std::fprintf(stderr, "containers_log_bench: write %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    // The Details bytes, for the libgsf side.
    _com_ptr_t<IStorage> root;
    _com_ptr_t<IStream> details;
    std::string bytes;
    // The chain stops at the first call that fails, so a later call does not see a null root or
    // details. Compound files require STGM_SHARE_EXCLUSIVE for opening a stream inside a storage.
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)) ||
        FAILED(root->OpenStream(u"Details", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &details)) ||
        FAILED(com::ReadWholeStream(details, bytes, 1u << 30)))
        return std::fprintf(stderr, "containers_log_bench: %s has no Details\n", file), 1;
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before the result line is printed.
    std::ofstream(std::string(file) + ".details", std::ios::binary) << bytes;
    std::printf("ids %ld sum %llu ms %.3f\n", entries * ids, static_cast<unsigned long long>(sum), ms);
    return 0;
}

// The clock covers creating the log object, loading the file, fetching each entry's ids and
// releasing the object. A failure leaves the loop through hr and is reported only after the
// release.
int LogRead(const char* file) {
    testsupport::RegisterDatasetNameStandIn();
    const auto t0 = Clock::now();
    IUnknown* object = nullptr;
    handheld::CreateCheckoutLog(win32::FromHostPath(file), &object);
    std::uint64_t sum = 0, count = 0;
    HRESULT hr = S_OK;
    {
        _com_ptr_t<IVzTransLogFile> log(object);
        _com_ptr_t<IVzTransLogEntries> entries(object);
        hr = log->LoadFromFile();
        LONG n = 0;
        if (SUCCEEDED(hr)) hr = entries->GetEntryCount(&n);
        for (LONG i = 0; i < n && SUCCEEDED(hr); ++i) {
            VARIANT ids;
            VariantInit(&ids);
            hr = entries->GetEntryObjectIds(i, &ids);
            if (FAILED(hr)) break;
            // The lower bound is taken as 0, so hi + 1 is the number of ids: hi = 2 means 3. An
            // empty array has hi = -1 and adds nothing.
            LONG hi = -1;
            SafeArrayGetUBound(ids.parray, 1, &hi);
            void* data = nullptr;
            SafeArrayAccessData(ids.parray, &data);
            const auto* p = static_cast<const std::int32_t*>(data);
            // The cast to unsigned stops a negative id from being sign-extended into the 64-bit
            // sum: -1 adds 4,294,967,295, the value its four stored bytes have as an unsigned
            // number.
            for (LONG k = 0; k <= hi; ++k) sum += static_cast<std::uint32_t>(p[k]);
            count += static_cast<std::uint64_t>(hi + 1);
            SafeArrayUnaccessData(ids.parray);
            // Frees this entry's array before the next is fetched, so the loop holds one array at
            // a time.
            VariantClear(&ids);
        }
    }
    object->Release();
    const double ms = Since(t0);
    if (FAILED(hr)) return std::fprintf(stderr, "containers_log_bench: read %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    std::printf("ids %llu sum %llu ms %.3f\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(sum), ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The round count is optional and defaults to 9, while the log commands need their exact
    // number of arguments. Anything else reaches the usage text and exit code 2, which keeps
    // misuse apart from a failed run's 1.
    if (argc >= 2 && std::strcmp(argv[1], "heaparray") == 0) return HeapArrayRounds(argc > 2 ? std::atoi(argv[2]) : 9);
    if (argc == 5 && std::strcmp(argv[1], "log-write") == 0) return LogWrite(argv[2], std::atol(argv[3]), std::atol(argv[4]), false);
    if (argc == 5 && std::strcmp(argv[1], "log-write-existing") == 0)
        return LogWrite(argv[2], std::atol(argv[3]), std::atol(argv[4]), true);
    if (argc == 3 && std::strcmp(argv[1], "log-read") == 0) return LogRead(argv[2]);
    std::fprintf(stderr, "usage: containers_log_bench heaparray [rounds] | log-write[-existing] FILE ENTRIES IDS | log-read FILE\n");
    return 2;
}
