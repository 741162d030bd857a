// Compound file writing and reading: 32-bit ids in streams "ids<n>" of the
// root, the measured side of bench/platform/com/storage-benchmark (libgsf's
// program does the same there).
//
//   storage_bench write FILE STREAMS IDS   a transacted create, the streams,
//                                          one commit
//   storage_bench read FILE                every stream of the root read
//
// Both print "ids <count> sum <sum> ms <milliseconds>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/storage.h"
#include "platform/win32/paths.h"

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The clock starts before the file is created and is read after the root is released, so creating,
// encoding, committing and closing all count.
int Write(const char* file, long streams, long ids) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::u16string path = win32::FromHostPath(file);
    IStorage* root = nullptr;
    // In transacted mode the streams stay pending until Commit on the root.
    HRESULT hr = StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                  0, &root);
    if (FAILED(hr)) return std::fprintf(stderr, "storage_bench: create %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    // One buffer serves all streams; each pass of the outer loop overwrites it completely.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(ids) * 4);
    unsigned long long sum = 0;
    for (long s = 0; s < streams && SUCCEEDED(hr); ++s) {
        for (long k = 0; k < ids; ++k) {
            // Ids run on from stream to stream: with 1000 ids a stream, entry 5 of stream 2 is
            // 2005. It is stored low byte first, as D5 07 00 00, which is the order Read puts
            // together again.
            const auto v = static_cast<std::uint32_t>(s * ids + k);
            for (int b = 0; b < 4; ++b) buffer[4 * k + b] = static_cast<unsigned char>(v >> (8 * b));
            sum += v;
        }
        const std::u16string name = u"ids" + win32::Utf16FromUtf8(std::to_string(s));
        IStream* stream = nullptr;
        hr = root->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (SUCCEEDED(hr)) {
            // The stream is released whether or not the write succeeded; a failed hr then ends the
            // loop through its condition.
            hr = com::WriteWholeStream(stream, buffer.data(), buffer.size());
            stream->Release();
        }
    }
    // After a failure the commit is skipped, and releasing the root drops the pending changes.
    if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
    root->Release();
    if (FAILED(hr)) return std::fprintf(stderr, "storage_bench: write %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    std::printf("ids %ld sum %llu ms %.3f\n", streams * ids, sum, Since(t0));
    return 0;
}

int Read(const char* file) {
    const auto t0 = std::chrono::steady_clock::now();
    IStorage* root = nullptr;
    HRESULT hr = StgOpenStorage(win32::FromHostPath(file).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                0, &root);
    if (FAILED(hr)) return std::fprintf(stderr, "storage_bench: open %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    std::vector<com::StorageElement> elements;
    hr = com::ListStorage(root, elements);
    unsigned long long sum = 0, count = 0;
    std::vector<unsigned char> buffer;
    for (const auto& e : elements) {
        // This also catches a failure of ListStorage itself, before any listed element is used.
        if (FAILED(hr)) break;
        // Storages nested in the root are passed over, so their contents do not enter the count.
        if (e.type != STGTY_STREAM) continue;
        IStream* stream = nullptr;
        hr = root->OpenStream(e.name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr)) break;
        buffer.resize(static_cast<std::size_t>(e.size));
        ULONG n = 0;
        hr = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &n);
        stream->Release();
        // The loop goes by the bytes really read, n, and leaves out an incomplete id at the end: n
        // = 10 yields the ids at 0 and 4.
        for (ULONG k = 0; k + 4 <= n; k += 4) {
            // The top byte is made unsigned before the shift. As a signed int, a byte of 0x80 or
            // more would make the value negative, and widening it to the 64-bit sum would add a
            // wrong amount.
            sum += buffer[k] | buffer[k + 1] << 8 | buffer[k + 2] << 16 | static_cast<std::uint32_t>(buffer[k + 3]) << 24;
            ++count;
        }
    }
    root->Release();
    if (FAILED(hr)) return std::fprintf(stderr, "storage_bench: read %s: %08X\n", file, static_cast<unsigned>(hr)), 1;
    std::printf("ids %llu sum %llu ms %.3f\n", count, sum, Since(t0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
    std::fprintf(stderr, "usage: storage_bench write FILE STREAMS IDS | read FILE\n");
    return 2;
}
