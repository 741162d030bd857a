// Compound files: what we write is listed and read back byte for byte by
// libgsf's `gsf list` / `gsf cat` and by python3-olefile, what libgsf writes
// is read by us, damaged files are refused with their codes, and the
// transactions keep the older file whole.
#include "platform/com/storage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/detail/storage_format.h"
#include "platform/com/error.h"
#include "platform/win32/bytes.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using com::detail::CompareNames;

// Writes compound files through the storage interfaces and checks them from several sides. Layout
// makes a list of items, WriteLayout turns it into storages and streams, and Expected states the
// same list as sorted lines, with which the listings by our reader, gsf and olefile are compared.
// RawFile walks the raw bytes on its own; the format tests inspect files with it, and the damage
// tests use it to find what to overwrite. In a transacted root changes stay pending until Commit,
// so a test commits before it looks at the file or the memory bytes.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED;
constexpr DWORD kOpenRw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED;
// The same flags create a new element and replace an existing one of that name; without
// STGM_CREATE an existing name is refused.
constexpr DWORD kElement = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Releases a COM pointer at the end of scope.
template <class I>
struct Ref {
    I* p = nullptr;
    Ref() = default;
    // Two copies would both release the one reference they share.
    Ref(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    // Lets a Ref stand where an out parameter is expected. It does not release a pointer already
    // held, so the Ref must be empty when it is passed this way.
    I** operator&() { return &p; }
    I* operator->() const { return p; }
    // Lends the raw pointer for a call without adding a reference, so the Ref must outlive its
    // use.
    operator I*() const { return p; }
};

std::u16string U16(const std::string& s) { return win32::Utf16FromUtf8(s); }

// Always eight hex digits, with leading zeros, so that sums can be compared as text with those the
// olefile script prints.
std::string Crc(const std::string& data) {
    char out[16];
    std::snprintf(out, sizeof out, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return out;
}

// ---- The test layout: n streams with 31-unit names in the root, mini and
// regular, and storages three deep. --------------------------------------------

struct Item {
    // A storage must come before the items inside it in the list, because WriteLayout looks up the
    // parent by this path.
    std::string path;  // '/' between levels
    bool storage = false;
    std::string data;
};

// Content that depends on both seed and position. The shifted term changes from one block of 256
// bytes to the next, so a misplaced sector shows: with seed 1, byte 0 is 131 and byte 256 is 132.
std::string Bytes(std::size_t seed, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t k = 0; k < size; ++k) s[k] = static_cast<char>((seed * 131 + k * 7 + (k >> 8)) & 0xFF);
    return s;
}

// Up to `group` streams in the root, more in storages of `group` each
// (libgsf's reader takes time quadratic in a storage's children).
std::vector<Item> Layout(std::size_t n, std::size_t group = 1000) {
    std::vector<Item> items;
    std::string folder;
    for (std::size_t i = 0; i < n; ++i) {
        // Grouping starts only when the streams outnumber one group: 100 streams stay in the root,
        // while 100000 go into group-0 to group-99 with 1000 each.
        if (n > group && i % group == 0) {
            folder = "group-" + std::to_string(i / group);
            items.push_back({folder, true, {}});
            folder += "/";
        }
        char head[32];
        // Seven characters here and 24 of padding make 31, the longest name the format allows. The
        // number keeps names unique.
        std::snprintf(head, sizeof head, "s%06zu", i);
        // Odd numbers are padded with capitals and even ones with small letters, so the order has
        // to ignore case: stream 1 gets 'B', stream 2 gets 'c'.
        const char pad = static_cast<char>((i % 2 ? 'A' : 'a') + i % 26);
        // Every 997th stream is at or above the 4096-byte cutoff and lies in regular sectors:
        // numbers 0, 997 and 1994 have 4096, 5596 and 7096 bytes. The others stay below 300 bytes
        // and go to the mini stream; number 300 is empty.
        const std::size_t size = i % 997 == 0 ? 4096 + (i % 3) * 1500 : (i * 37) % 300;
        items.push_back({folder + std::string(head) + std::string(31 - 7, pad), false, Bytes(i, size)});
    }
    items.push_back({"level-one", true, {}});
    // 4095 bytes is the largest size that still belongs in the mini stream.
    items.push_back({"level-one/data", false, Bytes(1, 4095)});
    items.push_back({"level-one/level-two", true, {}});
    items.push_back({"level-one/level-two/data", false, Bytes(2, 4095)});
    items.push_back({"level-one/level-two/level-three", true, {}});
    items.push_back({"level-one/level-two/level-three/big", false, Bytes(3, 10000)});
    items.push_back({"level-one/level-two/level-three/empty", false, {}});
    items.push_back({"level-one/level-two/level-three/" + std::string(31, 'z'), false, Bytes(4, 64)});
    return items;
}

HRESULT WriteLayout(IStorage* root, const std::vector<Item>& items) {
    // Keeps each storage open under its path so that later items can be created inside it; the
    // empty path stands for the root.
    std::map<std::string, IStorage*> storages{{"", root}};
    // The loop at the end releases every storage in the map. The extra reference makes that right
    // for the root too, which belongs to the caller.
    root->AddRef();
    HRESULT hr = S_OK;
    for (const Item& item : items) {
        // Splits at the last slash: "level-one/data" gives parent "level-one" and name "data", and
        // a path without a slash belongs to the root.
        const std::size_t slash = item.path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : item.path.substr(0, slash);
        const std::u16string name = U16(slash == std::string::npos ? item.path : item.path.substr(slash + 1));
        if (item.storage) {
            IStorage* s = nullptr;
            // Opened without STGM_TRANSACTED, so the storage needs no commit of its own; the
            // caller's commit on the root covers it.
            hr = storages[parent]->CreateStorage(name.c_str(), kElement, 0, 0, &s);
            if (FAILED(hr)) break;
            storages[item.path] = s;
        } else {
            Ref<IStream> s;
            hr = storages[parent]->CreateStream(name.c_str(), kElement, 0, 0, &s);
            if (FAILED(hr)) break;
            hr = com::WriteWholeStream(s, item.data.data(), item.data.size());
            if (FAILED(hr)) break;
        }
    }
    // Also reached when a step failed, so nothing opened so far is left behind.
    for (auto& [path, s] : storages) s->Release();
    return hr;
}

// Sorted, because each reader lists elements in an order of its own. The checksum is left out for
// gsf list, which shows only sizes.
std::vector<std::string> Expected(const std::vector<Item>& items, bool withData) {
    std::vector<std::string> lines;
    for (const Item& item : items) {
        if (item.storage)
            lines.push_back("d " + item.path);
        else
            lines.push_back("f " + item.path + " " + std::to_string(item.data.size()) +
                            (withData ? " " + Crc(item.data) : ""));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads from the stream's current position, not from its start. Anything over 1 GiB counts as a
// failure.
std::string ReadAll(IStream* s) {
    std::string bytes;
    EXPECT_EQ(com::ReadWholeStream(s, bytes, 1u << 30), S_OK);
    return bytes;
}

// Our own listing in the form of Expected(..., true).
void OurListing(IStorage* storage, const std::string& prefix, std::vector<std::string>& lines) {
    std::vector<com::StorageElement> elements;
    ASSERT_EQ(com::ListStorage(storage, elements), S_OK);
    for (const auto& e : elements) {
        std::string name;
        ASSERT_TRUE(win32::Utf8FromUtf16(e.name, name));
        const std::string path = prefix + name;
        if (e.type == STGTY_STORAGE) {
            lines.push_back("d " + path);
            Ref<IStorage> sub;
            ASSERT_EQ(storage->OpenStorage(e.name.c_str(), nullptr, kRead, nullptr, 0, &sub), S_OK);
            // Each level passes its full path down. A fatal assertion in a nested call leaves only
            // that call, so the listing may end up incomplete, but the test is already marked as
            // failed.
            OurListing(sub, path + "/", lines);
        } else {
            Ref<IStream> s;
            ASSERT_EQ(storage->OpenStream(e.name.c_str(), nullptr, kRead, 0, &s), S_OK);
            const std::string data = ReadAll(s);
            // Compares the size noted in the directory with the number of bytes that really come
            // out of the stream.
            EXPECT_EQ(data.size(), e.size);
            lines.push_back("f " + path + " " + std::to_string(data.size()) + " " + Crc(data));
        }
    }
}

std::vector<std::string> OurListing(IStorage* root) {
    std::vector<std::string> lines;
    OurListing(root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// `gsf list` as "d path" / "f path size", the root left out.
std::vector<std::string> GsfListing(const std::string& file) {
    std::istringstream in(testsupport::CommandOutput("gsf list '" + file + "' 2>&1"));
    std::vector<std::string> lines;
    std::string line;
    std::getline(in, line);  // "<file>:"
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // Skips short lines and the root's own entry, which Expected does not contain.
        if (w.size() < 3 || w.back() == "*root*") continue;
        // Takes the path as the last word and the size as the word before it. This works only for
        // names without spaces, such as those Layout makes.
        lines.push_back(w[0] == "d" ? "d " + w.back() : "f " + w.back() + " " + w[w.size() - 2]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both commands must succeed. Their output is discarded, since only the exit codes count.
bool HaveTools() {
    return std::system("command -v gsf >/dev/null 2>&1") == 0 &&
           std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
}

const std::string kOlefileDump = std::string(QUILLON_TEST_DATA_DIR) + "/../platform/com/olefile_dump.py";

// ---- Round trips with the independent readers --------------------------------------

class StorageTools : public ::testing::TestWithParam<std::size_t> {};

// The writing root is released before any other reader opens the file.
TEST_P(StorageTools, WrittenFilesReadByGsfAndOlefile) {
    if (!HaveTools()) GTEST_SKIP() << "gsf (libgsf-bin) or python3-olefile is missing";
    const std::size_t n = GetParam();
    const auto items = Layout(n);
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("out.cf");
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(WriteLayout(root, items), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const std::string file = dir.File("out.cf");

    EXPECT_EQ(GsfListing(file), Expected(items, false));
    // gsf cat of every stream (a sample of the 10^5), concatenated.
    std::string names, want;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Keeps the command line short for the largest layout: of some 100000 items it takes every
        // 4999th plus the nested ones, and passes over storages, which have no content.
        if (items[i].storage || (n > 1000 && i % 4999 != 0 && !items[i].path.starts_with("level"))) continue;
        names += " '" + items[i].path + "'";
        want += items[i].data;
    }
    // Compared as a plain truth value, so a mismatch does not print the whole content.
    EXPECT_TRUE(testsupport::CommandOutput("gsf cat '" + file + "'" + names) == want);
    // Lines keeps the order it reads, so the script has to print its lines already sorted.
    EXPECT_EQ(Lines(testsupport::CommandOutput("/usr/bin/python3 " + kOlefileDump + " '" + file + "'")),
              Expected(items, true));
    Ref<IStorage> back;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &back), S_OK);
    EXPECT_EQ(OurListing(back), Expected(items, true));
}

// A single stream, a count that fits in the root, and one large enough for Layout to split into
// storages.
INSTANTIATE_TEST_SUITE_P(Streams, StorageTools, ::testing::Values(1, 100, 100000));


// A folder tree written by libgsf (the test's own program) and read by us.
TEST(StorageGsf, FilesWrittenByLibgsfRead) {
#ifndef QUILLON_GSF_COMPOUND
    GTEST_SKIP() << "libgsf-1-dev is missing";
#else
    testsupport::TempDir dir;
    std::vector<Item> items;
    for (std::size_t i = 0; i < 300; ++i) {
        char name[40];
        // Four characters and 27 of padding again give names of 31 units.
        std::snprintf(name, sizeof name, "g%03zu%s", i, std::string(27, 'k').c_str());
        // Every 50th file is past the cutoff (number 50 has 5096 bytes); the others are below it
        // (number 1 has 53).
        items.push_back({name, false, Bytes(i + 7, i % 50 == 0 ? 4096 + i * 20 : (i * 53) % 4096)});
    }
    // Parents come first here too, since the folders are created in this order.
    items.push_back({"one", true, {}});
    items.push_back({"one/two", true, {}});
    items.push_back({"one/two/three", true, {}});
    items.push_back({"one/two/three/deep", false, Bytes(9, 70000)});
    items.push_back({"one/two/tiny", false, Bytes(10, 1)});
    items.push_back({"one/empty", false, {}});
    fs::create_directory(dir.File("tree"));
    for (const Item& item : items) {
        if (item.storage)
            fs::create_directory(dir.File("tree/" + item.path));
        else
            dir.Write("tree/" + item.path, item.data);
    }
    const std::string out = dir.File("gsf.cf");
    ASSERT_EQ(std::system((std::string(QUILLON_GSF_COMPOUND) + " from-folder '" + out + "' '" + dir.File("tree") + "'")
                              .c_str()),
              0);
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(win32::FromHostPath(out).c_str(), nullptr, kOpenRw, nullptr, 0, &root), S_OK);
    EXPECT_EQ(OurListing(root), Expected(items, true));
    // Changed and committed by us, read by libgsf again.
    ASSERT_EQ(root->DestroyElement(u"one"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    items.erase(std::remove_if(items.begin(), items.end(), [](const Item& i) { return i.path.starts_with("one"); }),
                items.end());
    // Our root is still open at this point, so gsf sees what the commit wrote and not something
    // written at release.
    EXPECT_EQ(GsfListing(out), Expected(items, false));
#endif
}

// ---- The layout itself -----------------------------------------------------------

TEST(StorageFormat, NamesOrderByLengthThenUpperCase) {
    const struct {
        std::u16string a, b;
        int order;
    } cases[] = {
        {u"b", u"aa", -1},      {u"ABC", u"abc", 0},     {u"abc", u"abd", -1}, {u"Z", u"a", 1},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0}, {u"a_", u"aZ", 1},  // '_' (0x5F) after 'Z' (0x5A)
        {u"", u"a", -1},
    };
    for (const auto& c : cases) {
        const int got = CompareNames(c.a, c.b);
        // Only the sign of a comparison is defined here, so the result is reduced to -1, 0 or 1
        // before it is compared.
        EXPECT_EQ((got > 0) - (got < 0), c.order) << std::string(c.a.begin(), c.a.end());
        // Swapping the arguments must turn the sign round, or a tree sorted by this order would be
        // inconsistent.
        EXPECT_EQ(-((got > 0) - (got < 0)), (CompareNames(c.b, c.a) > 0) - (CompareNames(c.b, c.a) < 0));
    }
}

// An independent view of a version 3 file's directory: its entries by
// index, read through the FAT named in the header.
struct RawFile {
    std::string bytes;
    // For each sector the number of the next one in its chain, or a marker such as 0xFFFFFFFE for
    // the end.
    std::vector<std::uint32_t> fat;
    std::vector<std::size_t> entryAt;  // byte offset of each directory entry

    // The header fills the first 512 bytes, so sector s begins at 512 * (s + 1); sector 0 is at
    // 512 and sector 1 at 1024. Only the FAT sectors listed in the header are read, at most 109,
    // which is enough for files of about 7 MB.
    explicit RawFile(std::string b) : bytes(std::move(b)) {
        const std::uint32_t fatSectors = U32(44), firstDir = U32(48);
        for (std::uint32_t i = 0; i < fatSectors && i < 109; ++i) {
            const std::uint32_t s = U32(76 + 4 * i);
            for (std::size_t k = 0; k < 128; ++k) fat.push_back(U32(512 * (s + 1) + 4 * k));
        }
        // Follows the directory's chain, four entries of 128 bytes to a sector. The end marker is
        // larger than any FAT index and ends the loop; the step count ends it when a chain runs in
        // a circle.
        for (std::uint32_t s = firstDir, steps = 0; s < fat.size() && steps < fat.size(); s = fat[s], ++steps)
            for (std::size_t k = 0; k < 4; ++k) entryAt.push_back(512 * (s + 1) + 128 * k);
    }
    // Reads the four bytes low byte first. The caller must make sure that all four lie inside the
    // file.
    std::uint32_t U32(std::size_t at) const {
        win32::ByteReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, 4);
        return r.U32();
    }
    void Put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    }
    // Byte 64 of an entry holds the name's length in bytes with its terminating null, which is
    // dropped here: "Root Entry" is stored as 22, which gives 11 units and 10 characters.
    std::u16string Name(std::size_t e) const {
        std::u16string n;
        const std::size_t len = bytes[entryAt[e] + 64] / 2;
        for (std::size_t i = 0; i + 1 < len; ++i)
            n += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[entryAt[e] + 2 * i]) |
                                       static_cast<std::uint8_t>(bytes[entryAt[e] + 2 * i + 1]) << 8);
        return n;
    }
    // Passes over unused entries, whose type byte is 0. A name that is not there gives the number
    // of entries, which is not a valid index.
    std::size_t Find(std::u16string_view name) const {
        for (std::size_t e = 0; e < entryAt.size(); ++e)
            if (bytes[entryAt[e] + 66] != 0 && Name(e) == name) return e;
        return entryAt.size();
    }
    // 0 is red and 1 is black.
    int Colour(std::size_t e) const { return bytes[entryAt[e] + 67]; }
    // This and the next two return entry indices, with 0xFFFFFFFF for no entry. Siblings hang on
    // left and right; a storage's child is the top of the tree of its elements.
    std::uint32_t Left(std::size_t e) const { return U32(entryAt[e] + 68); }
    std::uint32_t Right(std::size_t e) const { return U32(entryAt[e] + 72); }
    std::uint32_t Child(std::size_t e) const { return U32(entryAt[e] + 76); }
    // A sector number for streams from 4096 bytes up, a mini sector number for smaller ones. For
    // the root entry it is the start of the mini stream itself.
    std::uint32_t Start(std::size_t e) const { return U32(entryAt[e] + 116); }
};

// The root is transacted, so the bytes are fetched only after the commit. Fatal assertions inside
// fill leave only fill, and the commit still runs.
std::string InMemory(const std::function<void(IStorage*)>& fill) {
    Ref<IStorage> root;
    EXPECT_EQ(com::CreateStorageInMemory(STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, &root), S_OK);
    fill(root);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    std::string bytes;
    EXPECT_EQ(com::StorageMemoryBytes(root, bytes), S_OK);
    return bytes;
}

// Black nodes on every path to a leaf; -1 when a rule is broken.
int BlackHeight(const RawFile& f, std::uint32_t e, bool parentRed, std::vector<std::u16string>& inOrder) {
    // A missing child counts as one black node, so a single black entry has height 2 and any valid
    // tree a positive one.
    if (e == 0xFFFFFFFFu) return 1;
    const bool red = f.Colour(e) == 0;
    if (red && parentRed) return -1;
    const int l = BlackHeight(f, f.Left(e), red, inOrder);
    // Recorded between the two subtrees, so the names come out in tree order for the caller to
    // check.
    inOrder.push_back(f.Name(e));
    const int r = BlackHeight(f, f.Right(e), red, inOrder);
    if (l < 0 || r < 0 || l != r) return -1;
    // Both sides have the same height here, and a red entry does not add to it.
    return l + (red ? 0 : 1);
}

TEST(StorageFormat, SiblingsFormARedBlackTreeInNameOrder) {
    // Tries every count from 0 to 140, so that full, nearly full and just started tree levels all
    // occur.
    for (std::size_t n = 0; n <= 140; ++n) {
        const std::string bytes = InMemory([n](IStorage* root) {
            for (std::size_t i = 0; i < n; ++i) {
                Ref<IStream> s;
                // Lengths and cases mixed, so that the order is the format's.
                const std::u16string name = U16(std::string(1 + (i * 7) % 5, static_cast<char>(i % 2 ? 'a' : 'B')) +
                                                std::to_string(i));
                ASSERT_EQ(root->CreateStream(name.c_str(), kElement, 0, 0, &s), S_OK);
            }
        });
        const RawFile f(bytes);
        // Entry 0 is always the root storage, and its child is the top of the tree.
        const std::uint32_t top = f.Child(0);
        if (n == 0) {
            EXPECT_EQ(top, 0xFFFFFFFFu);
            continue;
        }
        ASSERT_EQ(f.Colour(top), 1) << n;
        std::vector<std::u16string> names;
        EXPECT_GT(BlackHeight(f, top, false, names), 0) << n << " children";
        ASSERT_EQ(names.size(), n);
        // Strictly ascending, so this catches duplicates as well as entries out of order.
        for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(CompareNames(names[i - 1], names[i]), 0) << n;
    }
}

// The empty compound file, from the layout drawn in storage_format.h.
TEST(StorageFormat, EmptyFileBytes) {
    const std::string bytes = InMemory([](IStorage*) {});
    // Three blocks of 512 bytes: the header, the FAT and the directory. What is not set below must
    // be zero.
    std::string want(3 * 512, '\0');
    // Writes the low byte first, as the format stores its numbers: 0xFFFE becomes the bytes FE FF.
    auto put = [&](std::size_t at, std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) want[at + i] = static_cast<char>(v >> (8 * i));
    };
    const unsigned char sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) want[i] = static_cast<char>(sig[i]);
    // In order: minor and major version, byte order mark, and the sector and mini sector sizes as
    // powers of two, 9 for 512 bytes and 6 for 64.
    put(24, 0x3E, 2), put(26, 3, 2), put(28, 0xFFFE, 2), put(30, 9, 2), put(32, 6, 2);
    put(44, 1, 4);               // one FAT sector
    put(48, 1, 4);               // the directory in sector 1
    put(56, 4096, 4);            // cutoff
    put(60, 0xFFFFFFFE, 4);      // no mini-FAT
    put(68, 0xFFFFFFFE, 4);      // no DIFAT
    put(76, 0, 4);               // FAT in sector 0
    // The header has 109 places for FAT sector numbers; one is used and the other 108 are marked
    // free.
    for (int i = 1; i < 109; ++i) put(76 + 4 * i, 0xFFFFFFFF, 4);
    // The FAT has an entry for its own sector too, with a marker of its own.
    put(512, 0xFFFFFFFD, 4);     // sector 0: FAT
    put(516, 0xFFFFFFFE, 4);     // sector 1: the directory's only sector
    for (int i = 2; i < 128; ++i) put(512 + 4 * i, 0xFFFFFFFF, 4);
    const std::u16string root = u"Root Entry";
    for (std::size_t i = 0; i < root.size(); ++i) put(1024 + 2 * i, root[i], 2);
    // The name's length is (10 + 1) * 2 = 22 bytes, type 5 is the root storage, and colour 1 is
    // black.
    put(1024 + 64, 22, 2), put(1024 + 66, 5, 1), put(1024 + 67, 1, 1);
    put(1024 + 68, 0xFFFFFFFF, 4), put(1024 + 72, 0xFFFFFFFF, 4), put(1024 + 76, 0xFFFFFFFF, 4);
    put(1024 + 116, 0xFFFFFFFE, 4);
    // The three unused entries of the directory sector are zero except for their left, right and
    // child links, which must say "none".
    for (int e = 1; e < 4; ++e)
        for (int f = 68; f < 80; f += 4) put(1024 + 128 * e + f, 0xFFFFFFFF, 4);
    ASSERT_EQ(bytes.size(), want.size());
    // Stops at the first wrong byte, whose offset tells which field is off.
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(bytes[i], want[i]) << "byte " << i;
}

// ---- Damaged files ---------------------------------------------------------------

// A small file: a regular stream, a mini stream and a storage with a stream.
std::string SmallFile() {
    // The big stream takes 20 regular sectors. The small one takes five mini sectors and the inner
    // one takes one, so the mini stream holds 384 bytes. The damage cases count on these sizes.
    return InMemory([](IStorage* root) {
        Ref<IStream> big, small, inner;
        Ref<IStorage> sub;
        ASSERT_EQ(root->CreateStream(u"big", kElement, 0, 0, &big), S_OK);
        ASSERT_EQ(com::WriteWholeStream(big, Bytes(1, 10000).data(), 10000), S_OK);
        ASSERT_EQ(root->CreateStream(u"small", kElement, 0, 0, &small), S_OK);
        ASSERT_EQ(com::WriteWholeStream(small, Bytes(2, 300).data(), 300), S_OK);
        ASSERT_EQ(root->CreateStorage(u"sub", kElement, 0, 0, &sub), S_OK);
        ASSERT_EQ(sub->CreateStream(u"inner", kElement, 0, 0, &inner), S_OK);
        ASSERT_EQ(com::WriteWholeStream(inner, "abc", 3), S_OK);
    });
}

// Fetches the error text directly after opening, since GetErrorInfo hands over the thread's
// current error object and clears it. Without an error object the caller's string stays as it was.
HRESULT OpenBytes(const std::string& bytes, std::u16string* why = nullptr) {
    Ref<IStorage> root;
    const HRESULT hr = com::OpenStorageInMemory(bytes.data(), bytes.size(), kOpenRw, &root);
    if (why) {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK) {
            BSTR d = nullptr;
            info->GetDescription(&d);
            *why = d ? std::u16string(d) : u"";
            SysFreeString(d);
            info->Release();
        }
    }
    return hr;
}

TEST(StorageDamage, RefusedWithTheirCodes) {
    const std::string good = SmallFile();
    // The undamaged file must open, or the refusals below would prove nothing.
    ASSERT_EQ(OpenBytes(good), S_OK);
    const RawFile base(good);
    const std::size_t big = base.Find(u"big"), small = base.Find(u"small"), sub = base.Find(u"sub");
    ASSERT_LT(sub, base.entryAt.size());
    const std::uint32_t bigStart = base.Start(big);
    // The FAT is in sector 0, so the entry for sector s is at 512 + 4 * s. Most numbers are just
    // past a limit: 10512 bytes need 21 sectors where the chain has 20, and mini sector 60 starts
    // at byte 3840 of a 384-byte mini stream. Bad header fields give STG_E_INVALIDHEADER, a
    // missing signature or header STG_E_FILEALREADYEXISTS, and damage behind the header
    // STG_E_DOCFILECORRUPT.
    const struct {
        const char* name;
        std::function<void(RawFile&)> damage;
        HRESULT hr;
        // A fragment of the expected description. Many cases share one code, so the text shows
        // that the intended check refused the file.
        const char16_t* why;
    } cases[] = {
        {"FAT chain cycle", [&](RawFile& f) { f.Put32(512 + 4 * (bigStart + 5), bigStart + 1); },
         STG_E_DOCFILECORRUPT, u"used twice"},
        {"FAT chain on itself", [&](RawFile& f) { f.Put32(512 + 4 * bigStart, bigStart); }, STG_E_DOCFILECORRUPT,
         u"used twice"},
        {"FAT chain past the end", [&](RawFile& f) { f.Put32(512 + 4 * bigStart, 0x00FFFFF0); },
         STG_E_DOCFILECORRUPT, u"past the end"},
        {"start sector past the end", [&](RawFile& f) { f.Put32(f.entryAt[big] + 116, 0x7FFFFFF0); },
         STG_E_DOCFILECORRUPT, u"past the end"},
        {"sibling loop", [&](RawFile& f) { f.Put32(f.entryAt[small] + 68, f.Child(0)); }, STG_E_DOCFILECORRUPT,
         u"sibling loop"},
        {"sibling to itself", [&](RawFile& f) { f.Put32(f.entryAt[small] + 72, static_cast<std::uint32_t>(small)); },
         STG_E_DOCFILECORRUPT, u"sibling loop"},
        {"child loop to the root", [&](RawFile& f) { f.Put32(f.entryAt[sub] + 76, 0); }, STG_E_DOCFILECORRUPT,
         u"reached twice"},
        {"sibling past the directory", [&](RawFile& f) { f.Put32(f.entryAt[small] + 68, 4000); },
         STG_E_DOCFILECORRUPT, u"past the directory"},
        {"mini stream beyond its container", [&](RawFile& f) { f.Put32(f.entryAt[small] + 116, 60); },
         STG_E_DOCFILECORRUPT, u"beyond the mini stream"},
        {"mini stream larger than the file", [&](RawFile& f) { f.Put32(f.entryAt[0] + 120, 0x10000000); },
         STG_E_DOCFILECORRUPT, u"mini stream claims"},
        {"stream larger than the file", [&](RawFile& f) { f.Put32(f.entryAt[big] + 120, 0x7FFFFFFF); },
         STG_E_DOCFILECORRUPT, u"claims"},
        {"chain shorter than the size", [&](RawFile& f) { f.Put32(f.entryAt[big] + 120, 10000 + 512); },
         STG_E_DOCFILECORRUPT, u"shorter"},
        {"mini size beyond its container", [&](RawFile& f) { f.Put32(f.entryAt[small] + 120, 4000); },
         STG_E_DOCFILECORRUPT, u"in a mini stream of"},
        {"name of 33 units", [&](RawFile& f) { f.bytes[f.entryAt[small] + 64] = 66; }, STG_E_DOCFILECORRUPT,
         u"a name of 66 bytes"},
        {"name length FFFF", [&](RawFile& f) { f.Put32(f.entryAt[small] + 64, 0x0201FFFF); },
         STG_E_DOCFILECORRUPT, u"a name of 65535 bytes"},
        {"unused entry in a tree", [&](RawFile& f) { f.bytes[f.entryAt[small] + 66] = 0; }, STG_E_DOCFILECORRUPT,
         u"neither a storage nor a stream"},
        {"no root entry", [&](RawFile& f) { f.bytes[f.entryAt[0] + 66] = 1; }, STG_E_DOCFILECORRUPT,
         u"not the root"},
        {"FAT sectors beyond the file", [&](RawFile& f) { f.Put32(44, 0xFFFFFFFF); }, STG_E_DOCFILECORRUPT,
         u"FAT sectors"},
        {"cut short", [&](RawFile& f) { f.bytes.resize(1024 + 100); }, STG_E_DOCFILECORRUPT, u"sector"},
        {"no signature", [&](RawFile& f) { f.bytes[0] = 'P'; }, STG_E_FILEALREADYEXISTS, u"signature"},
        {"shorter than a header", [&](RawFile& f) { f.bytes.resize(100); }, STG_E_FILEALREADYEXISTS, u"header"},
        {"byte order", [&](RawFile& f) { f.bytes[28] = 0; }, STG_E_INVALIDHEADER, u"byte order"},
        {"sector shift", [&](RawFile& f) { f.bytes[30] = 10; }, STG_E_INVALIDHEADER, u"sector shift"},
        {"mini cutoff", [&](RawFile& f) { f.Put32(56, 2048); }, STG_E_INVALIDHEADER, u"cutoff"},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so the entry positions found in the good file stay valid
        // for it.
        RawFile f(good);
        c.damage(f);
        std::u16string why;
        EXPECT_EQ(OpenBytes(f.bytes, &why), c.hr) << c.name;
        EXPECT_NE(why.find(c.why), std::u16string::npos) << c.name << ": " << std::string(why.begin(), why.end());
    }
}

// Every prefix of a file is refused, or (cutting only the last sector's
// padding) read whole.
TEST(StorageDamage, EveryTruncatedPrefixFails) {
    const std::string good = SmallFile();
    std::size_t refused = 0;
    // Steps of 7 save time and still meet offsets of every alignment.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        const std::string cut = good.substr(0, n);
        Ref<IStorage> root;
        const HRESULT hr = com::OpenStorageInMemory(cut.data(), cut.size(), kOpenRw, &root);
        if (FAILED(hr)) {
            ++refused;
            continue;
        }
        EXPECT_GT(n, good.size() - 512) << n;
        // The four elements of the small file: big, small, sub and sub/inner.
        EXPECT_EQ(OurListing(root).size(), 4u);
    }
    // At most 74 of the prefixes tried end within the last 512 bytes, so the allowance of 80
    // covers all that may open.
    EXPECT_GT(refused, good.size() / 7 - 80);
}

// Random damage to the small file's bytes (header, FAT, directory and
// data) opens, or is refused, without reading outside the buffer; what
// opens can be walked, changed and committed.
TEST(StorageDamage, RandomDamageRefusedOrRead) {
    const std::string good = SmallFile();
    // A fixed start value makes every run try the same damage, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // Drops the low eight bits, which vary least in this kind of generator.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int opened = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        // Overwrites one to four bytes in each round.
        for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next());
        Ref<IStorage> root;
        if (FAILED(com::OpenStorageInMemory(bytes.data(), bytes.size(), kOpenRw, &root))) continue;
        ++opened;
        std::vector<std::string> lines;
        // Asserts while it walks, so a file that was accepted must also be readable in all its
        // streams.
        OurListing(root, "", lines);
        Ref<IStream> st;
        ASSERT_EQ(root->CreateStream(u"Details", kElement, 0, 0, &st), S_OK);
        ASSERT_EQ(st->Write("x", 1, nullptr), S_OK);
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // Makes sure that the walk and commit above ran at least once.
    EXPECT_GT(opened, 0);
}

// The damage is reported with the file's name.
TEST(StorageDamage, ErrorNamesTheFile) {
    testsupport::TempDir dir;
    RawFile f(SmallFile());
    // Points the first FAT entry of the big stream's chain at itself, which the reader reports as
    // a sector used twice.
    f.Put32(512 + 4 * f.Start(f.Find(u"big")), f.Start(f.Find(u"big")));
    dir.Write("bad.cf", f.bytes);
    Ref<IStorage> root;
    EXPECT_EQ(StgOpenStorage(dir.Win("bad.cf").c_str(), nullptr, kOpenRw, nullptr, 0, &root), STG_E_DOCFILECORRUPT);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR d = nullptr;
    info->GetDescription(&d);
    const std::u16string why = d;
    SysFreeString(d);
    info->Release();
    EXPECT_NE(why.find(dir.Win("bad.cf")), std::u16string::npos);
    EXPECT_NE(why.find(u"used twice"), std::u16string::npos);
    // The file was opened for writing, yet a refused open must not change it.
    EXPECT_TRUE(dir.Read("bad.cf") == f.bytes);

    dir.Write("text.cf", "not a compound file, just text that is long enough to pass for nothing");
    EXPECT_EQ(StgOpenStorage(dir.Win("text.cf").c_str(), nullptr, kOpenRw, nullptr, 0, &root),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorage(dir.Win("missing.cf").c_str(), nullptr, kOpenRw, nullptr, 0, &root),
              STG_E_FILENOTFOUND);
}

// ---- Transactions, commits and the older file --------------------------------------

std::string StreamText(IStorage* s, const char16_t* name) {
    // Any failure to open gives "(none)", also when the stream is open elsewhere. Test content
    // must therefore never be that text.
    Ref<IStream> st;
    if (FAILED(s->OpenStream(name, nullptr, kRead, 0, &st))) return "(none)";
    return ReadAll(st);
}

void PutText(IStorage* s, const char16_t* name, const std::string& text) {
    Ref<IStream> st;
    ASSERT_EQ(s->CreateStream(name, kElement, 0, 0, &st), S_OK);
    ASSERT_EQ(com::WriteWholeStream(st, text.data(), text.size()), S_OK);
}

TEST(StorageTransactions, CommitRevertAndRelease) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("log.cf");
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
        EXPECT_FALSE(dir.Exists("log.cf"));  // written by the first commit
        PutText(root, u"Details", "one");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        PutText(root, u"FIDs0", "pending");
        // Pending changes are visible through the root that made them, before any commit.
        EXPECT_EQ(StreamText(root, u"FIDs0"), "pending");
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(StreamText(root, u"FIDs0"), "(none)");
        EXPECT_EQ(StreamText(root, u"Details"), "one");
        PutText(root, u"FIDs1", "dropped");  // released without a commit
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRw, nullptr, 0, &root), S_OK);
    EXPECT_EQ(StreamText(root, u"details"), "one");  // names ignore case
    EXPECT_EQ(StreamText(root, u"FIDs1"), "(none)");

    // A transacted storage inside: its commit reaches the root's, a release
    // without one drops its changes.
    {
        Ref<IStorage> sub;
        // Two levels of transaction: the inner commit only passes the changes to the root, and the
        // root's own commit is needed to bring them into the file.
        ASSERT_EQ(root->CreateStorage(u"sub", kElement | STGM_TRANSACTED, 0, 0, &sub), S_OK);
        PutText(sub, u"kept", "k");
        ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
        PutText(sub, u"lost", "l");
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // Releases by hand so that the file can be opened again, then clears the pointer; otherwise
    // the Ref would release it a second time.
    root.p->Release();
    root.p = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRw, nullptr, 0, &root), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(root->OpenStorage(u"sub", nullptr, kRead, nullptr, 0, &sub), S_OK);
    EXPECT_EQ(StreamText(sub, u"kept"), "k");
    EXPECT_EQ(StreamText(sub, u"lost"), "(none)");
}

TEST(StorageTransactions, TransactedCreateKeepsTheOldFileUntilCommit) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("log.cf");
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
        PutText(root, u"Details", "old");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const std::string old = dir.Read("log.cf");
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
        PutText(root, u"Details", "new");
        // Checked once while the new root is open with changes and once after its release, as
        // neither may touch the old file.
        EXPECT_TRUE(dir.Read("log.cf") == old);
    }
    EXPECT_TRUE(dir.Read("log.cf") == old);
    Ref<IStorage> root;
    // Without STGM_CREATE an existing file is refused and not replaced.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), STG_E_FILEALREADYEXISTS);
}

TEST(StorageTransactions, DirectModeWritesAtRelease) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("direct.cf");
    {
        Ref<IStorage> root;
        // Leaves out STGM_TRANSACTED, which selects direct mode; no commit is called, and the
        // content must be there after the release.
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        PutText(root, u"a", "direct");
        EXPECT_EQ(root->Revert(), S_OK);  // nothing to revert in direct mode
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    EXPECT_EQ(StreamText(root, u"a"), "direct");
    Ref<IStream> s;
    EXPECT_EQ(root->CreateStream(u"b", kElement, 0, 0, &s), STG_E_ACCESSDENIED);  // a read-only root
}

// A commit that cannot write (a full disk, a rename refused) leaves the file
// as it was, reports the file, leaves no temporary file and stays pending.
TEST(StorageTransactions, FailedCommitKeepsTheOlderFile) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("log.cf");
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
    PutText(root, u"Details", "first");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    const std::string old = dir.Read("log.cf");
    // Stays pending through all the failed commits below and is written by the last one.
    PutText(root, u"Details", std::string(20000, 'x'));
    // Each row names the file operation that fails, the system error it reports and the storage
    // code the commit must return for it.
    const struct {
        win32::FileOp op;
        DWORD code;
        HRESULT hr;
    } faults[] = {{win32::FileOp::Write, ERROR_DISK_FULL, STG_E_MEDIUMFULL},
                  {win32::FileOp::Move, ERROR_ACCESS_DENIED, STG_E_ACCESSDENIED},
                  {win32::FileOp::TempFile, ERROR_WRITE_PROTECT, STG_E_DISKISWRITEPROTECTED}};
    for (const auto& f : faults) {
        // Only the named operation fails; 0 lets the others go through.
        win32::testing::SetFileFault([&](win32::FileOp op, const std::u16string&) { return op == f.op ? f.code : 0; });
        EXPECT_EQ(root->Commit(STGC_DEFAULT), f.hr);
        // Removed before the directory is examined, so that the checks and the next round are not
        // affected.
        win32::testing::SetFileFault(nullptr);
        IErrorInfo* info = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR d = nullptr;
        info->GetDescription(&d);
        EXPECT_NE(std::u16string(d).find(path), std::u16string::npos);
        SysFreeString(d);
        info->Release();
        EXPECT_TRUE(dir.Read("log.cf") == old);
        // The listing must hold the file alone, which shows that the temporary file is gone.
        EXPECT_EQ(testsupport::SortedListing(dir.Path()), std::vector<std::string>{"log.cf"});
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);  // the changes were kept
    Ref<IStorage> back;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &back), S_OK);
    EXPECT_EQ(StreamText(back, u"Details"), std::string(20000, 'x'));
}

// ---- Elements ----------------------------------------------------------------------

TEST(StorageElements, OpenCreateDestroyRules) {
    Ref<IStorage> root;
    ASSERT_EQ(com::CreateStorageInMemory(kOpenRw, &root), S_OK);
    PutText(root, u"FIDs0", "ids");
    Ref<IStream> open;
    // Stays open on purpose: the next calls depend on the element being in use.
    ASSERT_EQ(root->OpenStream(u"FIDs0", nullptr, kRead, 0, &open), S_OK);
    IStream* again = nullptr;
    EXPECT_EQ(root->OpenStream(u"fids0", nullptr, kRead, 0, &again), STG_E_ACCESSDENIED);  // open already
    EXPECT_EQ(root->CreateStream(u"FIDs0", kElement, 0, 0, &again), STG_E_ACCESSDENIED);
    // The existing name is reported here although the stream is also open.
    EXPECT_EQ(root->CreateStream(u"FIDs0", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &again),
              STG_E_FILEALREADYEXISTS);
    // Elements can only be opened with exclusive sharing.
    EXPECT_EQ(root->OpenStream(u"x", nullptr, STGM_READ | STGM_SHARE_DENY_NONE, 0, &again), STG_E_INVALIDFLAG);
    EXPECT_EQ(root->OpenStream(u"nothing", nullptr, kRead, 0, &again), STG_E_FILENOTFOUND);
    // One unit more than the 31 a name may have.
    EXPECT_EQ(root->CreateStream(std::u16string(32, u'n').c_str(), kElement, 0, 0, &again), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStream(u"a/b", kElement, 0, 0, &again), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStream(u"", kElement, 0, 0, &again), STG_E_INVALIDNAME);
    EXPECT_EQ(again, nullptr);
    // Read-only stream, then destroyed while open: reverted.
    char c;
    EXPECT_EQ(open->Write("z", 1, nullptr), STG_E_ACCESSDENIED);
    // Destroying works while the stream is open; the open object is cut off and answers
    // STG_E_REVERTED from then on.
    EXPECT_EQ(root->DestroyElement(u"FIDS0"), S_OK);
    EXPECT_EQ(open->Read(&c, 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(root->DestroyElement(u"FIDs0"), STG_E_FILENOTFOUND);
    // A stream is not a storage.
    PutText(root, u"s", "x");
    IStorage* sub = nullptr;
    EXPECT_EQ(root->OpenStorage(u"s", nullptr, kRead, nullptr, 0, &sub), STG_E_FILENOTFOUND);
    // Rename, class and state bits survive a commit.
    EXPECT_EQ(root->RenameElement(u"s", u"renamed"), S_OK);
    const CLSID clsid = {0x08304944, 0xE9C2, 0x4D87, {0xBA, 0xDA, 0xC2, 0xF4, 0x88, 0x1A, 0x1D, 0xAF}};
    EXPECT_EQ(root->SetClass(clsid), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    std::string bytes;
    ASSERT_EQ(com::StorageMemoryBytes(root, bytes), S_OK);
    const RawFile f(bytes);
    EXPECT_LT(f.Find(u"renamed"), f.entryAt.size());
    // The class id starts at byte 80 of the root entry, and its first field is stored low byte
    // first.
    EXPECT_EQ(f.U32(f.entryAt[0] + 80), clsid.Data1);
}

// Seek, SetSize, Clone and CopyTo on a stream inside a storage.
TEST(StorageElements, StreamOperations) {
    Ref<IStorage> root;
    ASSERT_EQ(com::CreateStorageInMemory(kOpenRw, &root), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(root->CreateStream(u"s", kElement, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("hello world", 11, nullptr), S_OK);
    LARGE_INTEGER to{};
    to.QuadPart = 6;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    Ref<IStream> clone;
    // The clone starts at the position of the original, 6, and so reads "world".
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(ReadAll(clone), "world");
    ULARGE_INTEGER size{};
    size.QuadPart = 5;
    ASSERT_EQ(s->SetSize(size), S_OK);
    // The position was 6 and the stream now ends at 5, so without this seek the copy would start
    // past the end.
    to.QuadPart = 0;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    Ref<IStream> copy;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &copy), S_OK);
    ULARGE_INTEGER all{}, read{}, written{};
    // The largest possible count means everything up to the end; the count written shows that only
    // 5 bytes were there.
    all.QuadPart = ~0ull;
    ASSERT_EQ(s->CopyTo(copy, all, &read, &written), S_OK);
    EXPECT_EQ(written.QuadPart, 5u);
    std::string bytes;
    ASSERT_EQ(com::MemoryStreamBytes(copy, bytes), S_OK);
    EXPECT_EQ(bytes, "hello");
    to.QuadPart = -1;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    STATSTG st{};
    // STATFLAG_NONAME asks for no name, so there is no string to free afterwards.
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 5u);
}

// A stream grown past the cutoff moves out of the mini stream and back.
TEST(StorageElements, StreamsCrossTheMiniCutoff) {
    // Sizes on both sides of each limit: 64 fills one mini sector and 65 needs two; 4095 lies in
    // the mini stream and 4096 in regular sectors. 70000 bytes take 137 sectors, more than the 128
    // that one FAT sector can describe.
    for (std::size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000}) {
        const std::string data = Bytes(size, size);
        const std::string bytes = InMemory([&](IStorage* root) { PutText(root, u"x", data); });
        Ref<IStorage> back;
        ASSERT_EQ(com::OpenStorageInMemory(bytes.data(), bytes.size(), kOpenRw, &back), S_OK);
        EXPECT_TRUE(StreamText(back, u"x") == data) << size;
    }
}

// 10^5 streams in one storage, through our own reader.
TEST(StorageFormat, HundredThousandStreamsInOneStorage) {
    // With the group as large as the count, all streams stay in the root. The directory alone
    // takes about 12.8 MB, beyond the roughly 7 MB that the 109 FAT sectors named in the header
    // can describe, so further FAT sectors must be found through the DIFAT.
    const auto items = Layout(100000, 100000);
    const std::string bytes = InMemory([&](IStorage* root) { ASSERT_EQ(WriteLayout(root, items), S_OK); });
    Ref<IStorage> back;
    ASSERT_EQ(com::OpenStorageInMemory(bytes.data(), bytes.size(), kOpenRw, &back), S_OK);
    EXPECT_EQ(OurListing(back), Expected(items, true));
}

}  // namespace
