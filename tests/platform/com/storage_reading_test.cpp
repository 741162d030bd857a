// Compound files read where they lie: streams left in the open file until
// read or changed, streams whose sectors are not consecutive, and the file
// replaced or cut short behind an open root.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/storage.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED;
constexpr DWORD kOpenRw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED;
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_DENY_NONE;
constexpr DWORD kElement = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

struct Root {
    IStorage* p = nullptr;
    ~Root() {
        if (p) p->Release();
    }
    IStorage* operator->() const { return p; }
};

std::string Pattern(int seed, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t k = 0; k < size; ++k) s[k] = static_cast<char>((seed * 53 + k * 11 + (k >> 9)) & 0xFF);
    return s;
}

HRESULT Put(IStorage* storage, const char16_t* name, const std::string& data) {
    IStream* s = nullptr;
    HRESULT hr = storage->CreateStream(name, kElement, 0, 0, &s);
    if (FAILED(hr)) return hr;
    hr = com::WriteWholeStream(s, data.data(), data.size());
    s->Release();
    return hr;
}

HRESULT Get(IStorage* storage, const char16_t* name, std::string& data) {
    IStream* s = nullptr;
    HRESULT hr = storage->OpenStream(name, nullptr, kRead, 0, &s);
    if (FAILED(hr)) return hr;
    data.clear();
    hr = com::ReadWholeStream(s, data, 1u << 26);
    s->Release();
    return hr;
}

std::string Get(IStorage* storage, const char16_t* name) {
    std::string data;
    EXPECT_EQ(Get(storage, name, data), S_OK);
    return data;
}

void PatchU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(v >> (8 * b));
}

void Swap(std::string& bytes, std::size_t a, std::size_t b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) std::swap(bytes[a + k], bytes[b + k]);
}

// A file written here, then its streams read after the file was moved
// over by another root's commit: the open root reads what it opened.
TEST(StorageOnDemand, OpenRootReadsItsFileAfterAnotherCommitReplacesIt) {
    testsupport::TempDir dir;
    const std::u16string path = win32::FromHostPath(dir.File("a.cf"));
    const std::string big = Pattern(1, 300000), small = Pattern(2, 900);
    {
        Root w;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &w.p), S_OK);
        ASSERT_EQ(Put(w.p, u"big", big), S_OK);
        ASSERT_EQ(Put(w.p, u"small", small), S_OK);
        ASSERT_EQ(w->Commit(STGC_DEFAULT), S_OK);
    }
    Root reader;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &reader.p), S_OK);
    {
        Root w;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRw, nullptr, 0, &w.p), S_OK);
        ASSERT_EQ(Put(w.p, u"big", Pattern(3, 200000)), S_OK);
        ASSERT_EQ(Put(w.p, u"small", "changed"), S_OK);
        ASSERT_EQ(w->Commit(STGC_DEFAULT), S_OK);
        EXPECT_EQ(Get(w.p, u"big"), Pattern(3, 200000));
    }
    EXPECT_EQ(Get(reader.p, u"big"), big);
    EXPECT_EQ(Get(reader.p, u"small"), small);
}

// The file cut short in place behind an open root: the read fails, it does
// not answer other bytes.
TEST(StorageOnDemand, FileCutShortBehindAnOpenRootFailsTheRead) {
    testsupport::TempDir dir;
    const std::u16string path = win32::FromHostPath(dir.File("a.cf"));
    {
        Root w;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &w.p), S_OK);
        ASSERT_EQ(Put(w.p, u"big", Pattern(1, 100000)), S_OK);
        ASSERT_EQ(w->Commit(STGC_DEFAULT), S_OK);
    }
    Root reader;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &reader.p), S_OK);
    std::filesystem::resize_file(dir.File("a.cf"), 4096);
    std::string data;
    EXPECT_EQ(Get(reader.p, u"big", data), STG_E_READFAULT);
}

// A transacted root changes one stream of many and commits: the unchanged
// ones (left in the file it opened) are copied into the new file whole; a
// later change reverts to that commit, read back from the new file.
TEST(StorageOnDemand, CommitCopiesUnchangedStreamsAndRevertReadsTheNewFile) {
    testsupport::TempDir dir;
    const std::u16string path = win32::FromHostPath(dir.File("a.cf"));
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000, 2u << 20};
    const auto name = [](std::size_t i) { return u"s" + win32::Utf16FromUtf8(std::to_string(i)); };
    {
        Root w;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &w.p), S_OK);
        for (std::size_t i = 0; i < sizes.size(); ++i) ASSERT_EQ(Put(w.p, name(i).c_str(), Pattern(int(i), sizes[i])), S_OK);
        ASSERT_EQ(w->Commit(STGC_DEFAULT), S_OK);
    }
    {
        Root w;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRw, nullptr, 0, &w.p), S_OK);
        ASSERT_EQ(Put(w.p, u"s3", "new"), S_OK);
        ASSERT_EQ(w->Commit(STGC_DEFAULT), S_OK);
        ASSERT_EQ(Put(w.p, u"s8", "dropped"), S_OK);
        ASSERT_EQ(w->DestroyElement(u"s9"), S_OK);
        ASSERT_EQ(w->Revert(), S_OK);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(Get(w.p, name(i).c_str()), i == 3 ? "new" : Pattern(int(i), sizes[i])) << i;
    }
    Root r;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &r.p), S_OK);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(Get(r.p, name(i).c_str()), i == 3 ? "new" : Pattern(int(i), sizes[i])) << i;
}

// Streams whose sectors (or mini sectors) are not consecutive are gathered
// chain by chain. The files are ours with two chains interleaved by hand:
// regular streams a and b of 8 sectors each at sectors 2-9 and 10-17 (FAT
// at 0, directory at 1); mini streams x and y of 2 mini sectors each at
// mini sectors 0-1 and 2-3 (FAT 0, directory 1, mini-FAT 2, mini stream 3).
TEST(StorageOnDemand, ChainsNotConsecutiveAreGathered) {
    struct Case {
        std::size_t size;      // of each stream
        std::size_t unit;      // sector or mini sector
        std::size_t fatAt;     // file offset of the FAT in use
        std::size_t dataAt;    // file offset of unit 0
        std::uint32_t first;   // a's first unit; b's first is first + n
    } cases[] = {{4096, 512, 512, 512, 2}, {128, 64, 3 * 512, 4 * 512, 0}, {256, 64, 3 * 512, 4 * 512, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Root m;
        ASSERT_EQ(com::CreateStorageInMemory(kCreate, &m.p), S_OK);
        const std::string a = Pattern(5, c.size), b = Pattern(6, c.size);
        ASSERT_EQ(Put(m.p, u"a", a), S_OK);
        ASSERT_EQ(Put(m.p, u"b", b), S_OK);
        ASSERT_EQ(m->Commit(STGC_DEFAULT), S_OK);
        std::string bytes;
        ASSERT_EQ(com::StorageMemoryBytes(m.p, bytes), S_OK);
        // a: first, first+n, first+2, ...; b: first+1, first+n+1, ...
        const std::uint32_t n = static_cast<std::uint32_t>(c.size / c.unit), f = c.first;
        const auto unit = [&](std::uint32_t u) { return c.dataAt + u * c.unit; };
        Swap(bytes, unit(f + 1), unit(f + n), c.unit);
        PatchU32(bytes, c.fatAt + 4 * f, f + n);
        PatchU32(bytes, c.fatAt + 4 * (f + n), n > 2 ? f + 2 : 0xFFFFFFFEu);
        PatchU32(bytes, c.fatAt + 4 * (f + 1), f + n + 1);
        PatchU32(bytes, 512 + 512 + 2 * 128 + 116, f + 1);  // b's start (directory at sector 1)
        Root r;
        ASSERT_EQ(com::OpenStorageInMemory(bytes.data(), bytes.size(), kOpenRw, &r.p), S_OK);
        EXPECT_EQ(Get(r.p, u"a"), a);
        EXPECT_EQ(Get(r.p, u"b"), b);
    }
}

}  // namespace
