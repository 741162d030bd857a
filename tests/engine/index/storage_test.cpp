/*
 * Runs the paged storage against real files in temporary folders and compares what its calls
 * report with the raw bytes on disk, which ReadAll and BE fetch. The byte checks share one layout:
 * a page starts with a 16-byte header (class at 0, data length at 4) and its data follows, so page
 * 0 keeps magic, version and registry page at 16, 20 and 24. Page 0 is written by the last close,
 * so checks of a finished file come after it. The damage tests change chosen fields of a file,
 * write it out and look at both the result of opening and whether the bytes stayed as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/index/b_tree.h"
#include "engine/index/storage.h"
#include "platform/win32/files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using testsupport::TempDir;
using testsupport::Wide;

// Gives an empty vector when the file can't be opened, so a missing file and an empty one look the
// same to callers.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Reads a 32-bit number stored high byte first: 0, 0, 0, 3 gives 3. The casts come before the
// shifts because a byte promotes to int, where a value of 128 or more shifted by 24 would reach
// the sign bit. The caller must make sure that at + 3 is inside the vector.
std::uint32_t BE(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

TEST(Storage, NewFileLayoutAndReopen) {
    TempDir dir("new");
    const std::u16string path = Wide(dir.File("a.btr"));
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(storage_page_count(s), 5u);
    EXPECT_EQ(section_first_page(storage_find_section(s, u"remap")), 1u);
    EXPECT_EQ(section_first_page(storage_find_section(s, u"freelist")), 2u);
    EXPECT_EQ(storage_find_section(s, nullptr), nullptr);  // only the two built-in sections
    section_t* user = storage_create_section(s, 0x02070101, u"hikey");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(section_first_page(user), 3u);
    EXPECT_EQ(storage_find_section(s, nullptr), user);
    const std::uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(section_write_page(user, 3, data, 3), 0);
    // One byte more than a page's data area holds is refused, and the three bytes written above
    // must survive, as the checks after the close show.
    EXPECT_EQ(section_write_page(user, 3, data, PAGE_BUFLEN + 1), -1);

    // A second open of the same path in this process returns the same object, so opens and closes
    // have to pair up. The close through the second pointer clears only that pointer; the storage
    // stays usable through s.
    storage* again = storage_open(path.c_str());
    EXPECT_EQ(again, s);
    EXPECT_EQ(storage_close(&again), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(ReadAll(dir.File("a.btr"))[16], 0);  // page 0 is written only by the last close
    EXPECT_EQ(storage_close(&s), 0);

    const auto bytes = ReadAll(dir.File("a.btr"));
    ASSERT_EQ(bytes.size() % PAGE_SIZE, 0u);
    EXPECT_EQ(BE(bytes, 0), 1u);  // main page class
    EXPECT_EQ(std::memcmp(bytes.data() + 16, "STRG", 4), 0);
    EXPECT_EQ(BE(bytes, 20), 1u);
    const std::uint32_t reg = BE(bytes, 24);
    // An ASSERT, since the number is used to index into the bytes just below.
    ASSERT_LT(reg, bytes.size() / PAGE_SIZE);
    EXPECT_EQ(BE(bytes, reg * PAGE_SIZE), 2u);  // registry chain class
    // The registry's data starts with its section count, right after the page header: remap,
    // freelist and hikey make three.
    EXPECT_EQ(BE(bytes, reg * PAGE_SIZE + 16), 3u);  // three sections
    EXPECT_EQ(BE(bytes, 3 * PAGE_SIZE), 0x02070101u);  // the user section page: its class, length 3
    EXPECT_EQ(BE(bytes, 3 * PAGE_SIZE + 4), 3u);
    // Once the last close has finished there is no journal left, so the next open has nothing to
    // roll back.
    std::ifstream journal(dir.File("a.btr-journal"));
    EXPECT_FALSE(journal.good());

    s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    user = storage_find_section(s, u"hikey");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->class_, 0x02070101u);
    // The read call takes no buffer size, so the buffer has to hold a full page's data even though
    // three bytes are expected.
    std::uint8_t back[PAGE_BUFLEN];
    std::uint32_t len = 0;
    ASSERT_EQ(section_read_page(user, 3, back, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(back[2], 3);
    // The close used the pages it freed (the first free list on page 2, the
    // zero page 4) for the registry and the new free list: the file grows.
    EXPECT_EQ(reg, 2u);
    // Pages 0 to 4 are all taken by now: header, remap, registry, the user page and the new free
    // list. The next page can only come from the end of the file.
    EXPECT_EQ(section_alloc_page(user), 5u);
    EXPECT_EQ(storage_close(&s), 0);
}

// Bad files end in one of two ways. A file with the right magic but an unusable version or
// registry makes the open return null and set the error text. A file without the magic gives an
// object in the failed state, which must still be closed.
TEST(Storage, ForeignAndDamagedFiles) {
    TempDir dir("foreign");
    {
        std::vector<std::uint8_t> page(PAGE_SIZE, 0);
        std::memcpy(page.data() + 16, "STRG", 4);
        // Byte 23 is the low byte of the version at 20 to 23, so this alone makes it 2.
        page[23] = 2;  // version 2
        std::ofstream(dir.File("v2.btr"), std::ios::binary).write(reinterpret_cast<char*>(page.data()), PAGE_SIZE);
        // The buffer is reused, so the previous change is undone before the next one and each file
        // has a single fault.
        page[23] = 1;
        std::memcpy(page.data() + 16, "ABCD", 4);
        std::ofstream(dir.File("magic.btr"), std::ios::binary).write(reinterpret_cast<char*>(page.data()), PAGE_SIZE);
        std::memcpy(page.data() + 16, "STRG", 4);
        // Low byte of the registry page number at 24 to 27. The file is one page long, so page 0
        // is the only one that exists and 9 can't be read.
        page[27] = 9;  // registry page past the end
        std::ofstream(dir.File("reg.btr"), std::ios::binary).write(reinterpret_cast<char*>(page.data()), PAGE_SIZE);
        std::ofstream(dir.File("short.btr"), std::ios::binary) << "not a storage file";
    }
    EXPECT_EQ(storage_open(Wide(dir.File("v2.btr")).c_str()), nullptr);
    EXPECT_STREQ(storage_last_error(), "storage::illegal file version");
    EXPECT_EQ(storage_open(Wide(dir.File("reg.btr")).c_str()), nullptr);
    EXPECT_STREQ(storage_last_error(), "storage::Can't load registry");
    for (const char* name : {"magic.btr", "short.btr"}) {
        const auto before = ReadAll(dir.File(name));
        storage* s = storage_open(Wide(dir.File(name)).c_str());
        ASSERT_NE(s, nullptr) << name;
        EXPECT_TRUE(storage_failed(s));
        EXPECT_EQ(storage_create_section(s, 7, u"x"), nullptr);
        EXPECT_EQ(storage_close(&s), 0);
        EXPECT_EQ(ReadAll(dir.File(name)), before) << name;  // left as it was
    }
}

TEST(Storage, LongRegistryAndWideNamesSurviveReopen) {
    TempDir dir("long");
    const std::u16string path = Wide(dir.File("many.btr"));
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    std::vector<std::u16string> names;
    // Makes the registry long: 600 names of 33 to 35 characters come to 20,890 bytes, before the
    // other fields of each entry.
    for (int i = 0; i < 600; ++i) {
        std::u16string n = u"section_with_a_rather_long_name_";
        // The digits are ASCII, so widening each char gives the right UTF-16 unit without a
        // conversion.
        for (char c : std::to_string(i)) n += static_cast<char16_t>(c);
        names.push_back(n);
        ASSERT_NE(storage_create_section(s, 7, n.c_str()), nullptr);
    }
    // A name outside ASCII takes a different number of units in UTF-16 and bytes in UTF-8, so it
    // is found again only if both conversions agree.
    names.push_back(u"\u4E2D\u6587");
    ASSERT_NE(storage_create_section(s, 7, names.back().c_str()), nullptr);
    EXPECT_EQ(storage_close(&s), 0);
    s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    for (const auto& n : names) EXPECT_NE(storage_find_section(s, n.c_str()), nullptr);
    EXPECT_EQ(storage_close(&s), 0);
    EXPECT_EQ(storage_utf16_to_utf8(u"\u4E2D"), "\xE4\xB8\xAD");
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the final a would become part of the escape.
    EXPECT_EQ(storage_utf16_to_utf8(u"\u00E9a"), "\xC3\xA9" "a");
}

TEST(Storage, Utf8NamesDecodeStrictly) {
    std::u16string out;
    const std::uint8_t ok[] = {'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD};
    ASSERT_TRUE(storage_utf8_to_utf16(ok, sizeof ok, &out));
    EXPECT_EQ(out, u"a\u00E9\u4E2D");
    // In order: a continuation byte with no lead, two bytes that can't occur in UTF-8, a lead byte
    // cut off at the end, a lead followed by a byte that is no continuation, and a three-byte
    // sequence missing its last byte.
    const std::vector<std::vector<std::uint8_t>> bad = {{0x80}, {0xFE}, {0xFF}, {0xC3}, {0xC3, 0x41}, {0xE4, 0xB8}};
    for (const auto& b : bad) EXPECT_FALSE(storage_utf8_to_utf16(b.data(), b.size(), &out));
}

TEST(Storage, FoldersAreCreatedWithoutChangingTheCurrentOne) {
    TempDir dir("folders");
    const auto cwd = std::filesystem::current_path();
    // Neither x nor y exists yet, so the open has to create both levels.
    const std::u16string path = Wide(dir.File("x/y/z.btr"));
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_EQ(storage_close(&s), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("x/y/z.btr")));
}

TEST(Storage, AnUnclosedSessionIsRolledBack) {
    TempDir dir("rollback");
    const std::u16string path = Wide(dir.File("r.btr"));
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    section_t* sec = storage_create_section(s, 7, u"old");
    const std::uint8_t v1[] = {1};
    ASSERT_EQ(section_write_page(sec, section_first_page(sec), v1, 1), 0);
    ASSERT_EQ(storage_close(&s), 0);
    // The state the rollback must bring back, taken after a normal close.
    const auto committed = ReadAll(dir.File("r.btr"));

    // A second session writes and then "crashes": the journal stays behind.
    s = storage_open(path.c_str());
    sec = storage_find_section(s, u"old");
    const std::uint8_t v2[] = {2};
    ASSERT_EQ(section_write_page(sec, section_first_page(sec), v2, 1), 0);
    ASSERT_NE(section_alloc_page(sec), 0u);
    ASSERT_NE(section_alloc_page(sec), 0u);
    // Journal and file are both read while the session is open, because the close further down
    // finishes the session and removes the journal. The check that follows also proves the journal
    // exists, as ReadAll returns nothing for a missing file.
    const auto journal = ReadAll(dir.File("r.btr-journal"));
    ASSERT_FALSE(journal.empty());
    const auto torn = ReadAll(dir.File("r.btr"));
    // Simulate the crash: copy the file and its journal aside, then let the
    // session end normally and put the crashed state back.
    ASSERT_EQ(storage_close(&s), 0);
    // Opening for output truncates, so nothing the normal close wrote remains past the end of the
    // copy. The temporary stream is closed at the end of the statement, before the storage opens
    // the file again.
    std::ofstream(dir.File("r.btr"), std::ios::binary).write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(torn.size()));
    std::ofstream(dir.File("r.btr-journal"), std::ios::binary).write(reinterpret_cast<const char*>(journal.data()), static_cast<std::streamsize>(journal.size()));

    s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(storage_close(&s), 0);
    // Compares size as well as content, so growth from the two allocations has to be undone too.
    // It also shows that opening and closing without changes leaves the bytes alone.
    EXPECT_EQ(ReadAll(dir.File("r.btr")), committed);
}

}  // namespace

namespace {

// The stream is a temporary, so the data is flushed and the file closed by the time this returns.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// The inverse of BE: i = 0 stores the top byte (shift 24), i = 3 the lowest (shift 0). It
// overwrites in place and never grows the vector.
void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Where the registry of a closed one-page-registry file keeps each section's
// first page.
std::map<std::string, std::size_t> FirstPageFields(const std::vector<std::uint8_t>& b) {
    // Page number to byte offset, plus 16 to pass the page header.
    const std::size_t reg = static_cast<std::size_t>(BE(b, 24)) * PAGE_SIZE + 16;
    std::map<std::string, std::size_t> at;
    std::size_t p = reg + 4;
    for (std::uint32_t i = 0, n = BE(b, reg); i < n; ++i) {
        const std::uint32_t len = BE(b, p);
        const std::string name(b.begin() + static_cast<std::ptrdiff_t>(p + 4),
                               b.begin() + static_cast<std::ptrdiff_t>(p + 4 + len));
        // Steps over the length and the name to the fixed fields. For "names" that is 4 + 5 = 9
        // bytes.
        p += 4 + len;
        at[name] = p + 4;  // after the class
        // The fixed part is 16 bytes and its last four give the size of extra data that follows,
        // which must be skipped to reach the next entry. Walking straight on like this works only
        // while the registry fits in one page.
        p += 16 + BE(b, p + 12);
    }
    return at;
}

// A registry whose chains share a page is refused when the file is opened,
// and the file is left as it was.
TEST(Storage, FreeListSharingTheTreesFirstPage) {
    struct Case {
        const char* section;
        const char* sharesWith;  // "" for the registry's own first page
    } const cases[] = {{"freelist", "names"}, {"names", "freelist"}, {"remap", "names"}, {"names", ""}};
    TempDir dir("overlap");
    const std::u16string path = Wide(dir.File("t.btr"));
    {
        kvodb_index::BTreeEntryString tree(path.c_str(), u"names");
        for (std::uint32_t i = 0; i < 300; ++i) {
            kvodb_index::key_string_t k;
            const std::string t = "key" + std::to_string(i * 13);
            k.text.assign(t.begin(), t.end());
            k.text.push_back(0);
            ASSERT_EQ(tree.Insert(k, i), 0);
        }
        ASSERT_EQ(tree.Close(), 0);
    }
    const auto good = ReadAll(dir.File("t.btr"));
    const auto fields = FirstPageFields(good);
    // The two built-in sections and the tree's own; this also guarantees that the lookups by name
    // below succeed.
    ASSERT_EQ(fields.size(), 3u);
    for (const Case& c : cases) {
        // Starts again from the good bytes, so that each case has exactly one wrong field.
        auto bad = good;
        // The registry's own page number comes from page 0 at offset 24, since the registry isn't
        // listed among its sections. The first case, for example, makes freelist start on the
        // first page of names.
        const std::uint32_t page = *c.sharesWith ? BE(good, fields.at(c.sharesWith)) : BE(good, 24);
        PutBE(bad, fields.at(c.section), page);
        WriteAll(dir.File("t.btr"), bad);
        EXPECT_EQ(storage_open(path.c_str()), nullptr) << c.section;
        EXPECT_STREQ(storage_last_error(), "storage::Can't load registry");
        // The tree reports the failed open through Failed() and through the result of each call
        // below, Close included.
        kvodb_index::BTreeEntryString tree(path.c_str(), u"names");
        EXPECT_TRUE(tree.Failed());
        kvodb_index::key_string_t k;
        std::uint32_t value = 0;
        kvodb_index::BTreeCursor* cursor = nullptr;
        EXPECT_FALSE(tree.First(&k, &value, &cursor));
        EXPECT_LT(tree.Insert(k, 1), 0);
        EXPECT_NE(tree.Close(), 0);
        EXPECT_EQ(ReadAll(dir.File("t.btr")), bad) << c.section;
    }
    // The sound file still opens.
    WriteAll(dir.File("t.btr"), good);
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(storage_close(&s), 0);
}

}  // namespace

namespace {

// Pages the file had when opened are read in place until written; written
// and new pages are read from the file, and all of them are in place again
// after the next open.
TEST(Storage, PagesAreReadInPlaceUntilWritten) {
    TempDir dir("view");
    const std::u16string path = Wide(dir.File("v.btr"));
    const std::uint8_t kept[] = {7, 7, 7}, before[] = {1, 2}, after[] = {9, 8, 7, 6};
    std::uint32_t keptPage = 0, changedPage = 0;
    storage* s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    section_t* sec = storage_create_section(s, 7, u"v");
    keptPage = section_first_page(sec);
    changedPage = section_alloc_page(sec);
    ASSERT_EQ(section_write_page(sec, keptPage, kept, sizeof kept), 0);
    ASSERT_EQ(section_write_page(sec, changedPage, before, sizeof before), 0);
    std::uint32_t length = 0;
    EXPECT_EQ(section_view_page(sec, keptPage, &length), nullptr);  // a new file has no mapping
    ASSERT_EQ(storage_close(&s), 0);

    s = storage_open(path.c_str());
    ASSERT_NE(s, nullptr);
    sec = storage_find_section(s, u"v");
    // Written after the reopen on purpose: the page was in the file when it was opened, but from
    // here on its in-place copy would be out of date.
    ASSERT_EQ(section_write_page(sec, changedPage, after, sizeof after), 0);
    const std::uint32_t newPage = section_alloc_page(sec);
    ASSERT_NE(newPage, 0u);
    ASSERT_EQ(section_write_page(sec, newPage, after, sizeof after), 0);
    struct Case {
        std::uint32_t page;
        bool inPlace;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {keptPage, true, {7, 7, 7}},
        {changedPage, false, {9, 8, 7, 6}},
        {newPage, false, {9, 8, 7, 6}},
    };
    for (const Case& c : cases) {
        length = 0;
        const std::uint8_t* view = section_view_page(sec, c.page, &length);
        // No view is an expected answer, not an error. A caller then falls back on
        // section_read_page, which must give the right data for all three pages.
        EXPECT_EQ(view != nullptr, c.inPlace) << c.page;
        if (view != nullptr) {
            EXPECT_EQ(std::vector<std::uint8_t>(view, view + length), c.data);
            EXPECT_EQ(view[length], 0);  // zeros past the length, as in the file
        }
        std::uint8_t page[PAGE_BUFLEN];
        ASSERT_EQ(section_read_page(sec, c.page, page, &length), 0);
        EXPECT_EQ(std::vector<std::uint8_t>(page, page + length), c.data) << c.page;
        std::uint8_t span[2];
        // Reads two bytes from offset 1, so every case needs at least three bytes of data.
        ASSERT_EQ(section_read_span(sec, c.page, 1, 2, span), 0);
        EXPECT_TRUE(span[0] == c.data[1] && span[1] == c.data[2]) << c.page;
    }
    // The limits of the range: page 0 belongs to no section, and the page count is the first
    // number past the end.
    EXPECT_EQ(section_view_page(sec, 0, &length), nullptr);
    EXPECT_EQ(section_view_page(sec, storage_page_count(s), &length), nullptr);
    ASSERT_EQ(storage_close(&s), 0);

    s = storage_open(path.c_str());
    sec = storage_find_section(s, u"v");
    // The same cases again, ignoring inPlace: the changed and new pages were in the file at this
    // open, so all three have views.
    for (const Case& c : cases) {
        const std::uint8_t* view = section_view_page(sec, c.page, &length);
        ASSERT_NE(view, nullptr) << c.page;
        EXPECT_EQ(std::vector<std::uint8_t>(view, view + length), c.data);
    }
    EXPECT_EQ(storage_close(&s), 0);
}

}  // namespace
