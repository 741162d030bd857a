/*
 * Writes packed record sets, then reads the saved files back through SFile, which parses the
 * layout itself, so a fault shared by the set's own writing and reading would still show. Sets are
 * created or opened, given fields and values, saved, and sometimes reopened and saved again. Other
 * tests feed in hand-built files, whole or damaged, and make a save fail. Directory listings at
 * the end of several tests confirm that no scratch or temporary file remains.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "platform/win32/files.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using decore::LoadUInt32;
using buildtest::SFile;
using buildtest::I2;
using buildtest::I4;
using buildtest::U32;

namespace {

// Sorted because directory iteration has no fixed order; the callers compare the result with an
// exact list.
std::vector<std::string> Listing(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PackedRecordSet, CreateWritesBlocksOfBaseColumns) {
    struct Case {
        std::uint32_t n, b;
        std::vector<std::uint32_t> records;  // per block
    };
    // The cases cover an exact fit, a last block with a single record, no records at all, and
    // blocks of one record.
    const Case cases[] = {{1000, 500, {500, 500}}, {1001, 500, {500, 500, 1}}, {0, 7, {}}, {5, 1, {1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        testsupport::TempDir dir("prs");
        CPackedRecordSet set;
        ASSERT_TRUE(set.Create(dir.Win("a.wt2"), c.n, c.b)) << set.LastError().size();
        EXPECT_EQ(set.GetRecordCount(), c.n);
        EXPECT_TRUE(set.Close());
        const SFile f(dir.Read("a.wt2"));
        // The explicit length 8 is needed, as the literal contains zero bytes that would otherwise
        // end the string.
        EXPECT_EQ(f.bytes.substr(0, 8), std::string("WEI2\0\0\0\1", 8));
        EXPECT_EQ(f.n, c.n);
        EXPECT_EQ(f.b, c.b);
        // Without fields there are no descriptors, so the block table directly follows the 24-byte
        // header.
        EXPECT_EQ(f.t, 24u);
        EXPECT_EQ(U32(f.bytes, 20), 0u);
        ASSERT_EQ(f.table.size(), c.records.size() + 1);
        EXPECT_EQ(f.table.back(), f.bytes.size());
        if (c.records.empty()) {
            // With no blocks the table is a single entry, the file's end at 24 + 4 = 28.
            EXPECT_EQ(f.table[0], 28u);
        }
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(f.Records(i), c.records[i]);
            // A block head has one offset per column; with just the base column that is one word,
            // so the data starts 4 bytes further on.
            EXPECT_EQ(U32(f.bytes, f.table[i]), f.table[i] + 4) << "block " << i;
            // The base column: a run of 32-bit zeros, a run of 8-bit zeros
            // and a bit 1 per record, read in the order they were written.
            const auto [from, to] = f.Column(i, 0);
            CBitStream s(0);
            s.OpenMemory(4096, 1024);
            for (std::uint64_t at = from; at < to; at += 4) s.WriteUInt32(U32(f.bytes, at));
            s.Finish();
            s.RewindForRead();
            s.Seek(0);
            // Both coders read from the same stream, so the calls must follow the writing order:
            // both Begin calls first, then value, code and bit for one record after another.
            auto values = netcoders::CreateFieldCoderByCode(11, nullptr);
            auto codes = netcoders::CreateFieldCoderByCode(13, nullptr);
            values->SetStream(&s);
            codes->SetStream(&s);
            values->Begin();
            codes->Begin();
            for (std::uint32_t r = 0; r < c.records[i]; ++r) {
                // The buffers start with ones, so the zeros expected below prove that the coders
                // wrote them.
                BYTE v[16] = {1, 1, 1, 1}, k[16] = {1};
                netcoders::CCodedValue a, b;
                a.dest = v;
                b.dest = k;
                values->Read(a);
                codes->Read(b);
                ASSERT_EQ(LoadUInt32(v), 0u);
                ASSERT_EQ(k[0], 0);
                ASSERT_EQ(s.ReadBitValue(), 1u);
            }
        }
    }
}

TEST(PackedRecordSet, ValuesOfEveryCodeSurviveSaveReopenAndSaveAgain) {
    testsupport::TempDir dir("prs");
    const std::u16string path = dir.Win("e.wt2");
    CPackedRecordSet set;
    ASSERT_TRUE(set.Create(path, 1000, 128));
    int zone = -1, plain = -1, dict = -1, scaled = -1;
    ASSERT_TRUE(set.AddField(99, u"TimeZoneID", 11, 0, false, false, I4(0), &zone));
    ASSERT_TRUE(set.AddField(2, u"plain", 1, 0, true, false, I4(-5), &plain));
    ASSERT_TRUE(set.AddField(3, u"dict", 13, 0, false, false, I2(7), &dict));
    // The scaled field uses data type 1, and its name has a letter outside ASCII to test the
    // stored encoding.
    ASSERT_TRUE(set.AddScaledField(0, u"Länge", 11, 1, false, false, I4(0), 0.25, &scaled));
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(scaled, 3);
    std::vector<std::vector<std::int32_t>> want;
    // Unset records must read as the field's default, so the expected columns start filled with 0,
    // -5, 7 and 0.
    for (std::int32_t d : {0, -5, 7, 0}) want.emplace_back(1000, d);
    // Updates the set and the expected column together. If the ASSERT fails it leaves just this
    // lambda, and the expectation stays as it was.
    auto set1 = [&](int field, std::uint32_t r, std::int32_t v) {
        ASSERT_TRUE(set.SetValue(field, r, I4(v)));
        want[static_cast<std::size_t>(field)][r] = v;
    };
    // Touches every third record with values 300 to 304, which do not fit in one byte.
    for (std::uint32_t r = 0; r < 1000; r += 3) set1(zone, r, static_cast<std::int32_t>(300 + r % 5));
    // The extreme 32-bit values go to the first and the last record. The last lies in block 7,
    // which holds 1000 - 7 * 128 = 104 records.
    set1(plain, 0, INT32_MIN);
    set1(plain, 999, INT32_MAX);
    set1(dict, 500, -1);
    ASSERT_TRUE(set.SetValue(dict, 501, I2(-2)));  // sign-extended
    want[2][501] = -2;
    // Record 640 is 5 * 128, the first of block 5.
    set1(scaled, 640, 123456789);
    ASSERT_TRUE(set.Save()) << std::string(set.LastError().begin(), set.LastError().end());

    SFile f(dir.Read("e.wt2"));
    ASSERT_EQ(f.fields.size(), 4u);
    EXPECT_EQ(f.fields[0].kind, 99);
    EXPECT_EQ(f.fields[0].name, "TimeZoneID");
    EXPECT_EQ(f.fields[0].code, 11u);
    EXPECT_EQ(f.fields[0].extra, "");
    // The extra bytes depend on how the field was added: none for a plain field, one byte of value
    // 2 with the flag, and the eight bytes of the double for a scaled one.
    EXPECT_EQ(f.fields[1].extra, std::string("\2", 1));
    EXPECT_EQ(f.fields[3].name, "Länge");
    double scale = 0;
    std::memcpy(&scale, f.fields[3].extra.data(), 8);
    EXPECT_EQ(f.fields[3].extra.size(), 8u);
    EXPECT_EQ(scale, 0.25);
    // Descriptors can have odd lengths, so padding has to bring the table to a multiple of 4.
    EXPECT_EQ(f.t % 4, 0u);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(f.Values(j), want[j]) << "field " << j;

    // Reopened: stored columns decode, take new values and encode again.
    ASSERT_TRUE(set.Reopen());
    EXPECT_EQ(set.GetFieldCount(), 4);
    // Record 1 was left at its default by the steps of three above, so this changes a column that
    // has already been saved and reopened.
    set1(zone, 1, 65534);
    set1(dict, 2, 9);
    // Saving under the set's own path has to replace the file; the listing below finds a single
    // file.
    ASSERT_TRUE(set.SaveAs(path));
    EXPECT_TRUE(set.Close());
    f = SFile(dir.Read("e.wt2"));
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(f.Values(j), want[j]) << "field " << j;
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"e.wt2"});
}

TEST(PackedRecordSet, TheHundredAndFirstBlockParksTheFirstAndALateFieldReachesEveryBlock) {
    testsupport::TempDir dir("prs");
    CPackedRecordSet set;
    // 202 records in blocks of 2 give 101 blocks, one more than the set keeps in memory.
    ASSERT_TRUE(set.Create(dir.Win("p.wt2"), 202, 2));
    int a = -1;
    ASSERT_TRUE(set.AddField(0, u"a", 11, 0, false, false, I4(-1), &a));
    // Sets the first record of every block, so that all 101 blocks are in use, and the last one
    // pushes out the first.
    for (std::uint32_t block = 0; block < 101; ++block) ASSERT_TRUE(set.SetValue(a, 2 * block, I4(block)));
    EXPECT_EQ(set.ParkedBlocks(), 1u);
    ASSERT_TRUE(set.SetValue(a, 1, I4(77)));  // block 0 again, from the scratch file
    // Bringing block 0 back makes room by parking another; the count is then 2, not 1 again.
    EXPECT_EQ(set.ParkedBlocks(), 2u);
    int late = -1;
    // Added while some blocks are parked: the default 4 has to reach those as well, or their
    // records would lack the column.
    ASSERT_TRUE(set.AddField(0, u"late", 1, 0, false, false, I4(4), &late));
    ASSERT_TRUE(set.SetValue(late, 201, I4(8)));
    ASSERT_TRUE(set.Save());
    ASSERT_TRUE(set.Close());
    const SFile f(dir.Read("p.wt2"));
    std::vector<std::int32_t> wantA(202, -1), wantLate(202, 4);
    for (std::int32_t block = 0; block < 101; ++block) wantA[2 * block] = block;
    wantA[1] = 77;
    wantLate[201] = 8;
    EXPECT_EQ(f.Values(0), wantA);
    EXPECT_EQ(f.Values(1), wantLate);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"p.wt2"});
}

// A file with one field of code 2 (carried, never decoded): N records, one
// a block, each block's code-2 column `words` words long.
std::string CarriedFile(std::uint32_t n, std::uint32_t words) {
    // With n = 3 and words = 2 the table has 4 entries from byte 40, so the blocks start at 56, 76
    // and 96 and the file ends at 116. The damage tests below rely on these positions.
    std::string b;
    auto word = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    word(0x32494557);
    // Stored with the low byte first, this gives the version bytes 00 00 00 01.
    word(0x01000000);
    word(n);
    word(1);
    // The table starts at 40: 24 bytes of header, 15 of descriptor and 1 of padding.
    word(40);
    word(1);
    b += std::string("\0\7carried", 9);
    word(2);
    b += std::string("\0\0\0", 3);  // data type, E, padding to 40
    // A block is two column offsets, one base word and the carried words, which makes 12 + 4 *
    // words bytes.
    const std::uint32_t first = 40 + 4 * (n + 1), block = 12 + 4 * words;
    for (std::uint32_t i = 0; i <= n; ++i) word(first + i * block);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = first + i * block;
        word(at + 8);
        word(at + 12);
        word(0xA5A5A5A5);
        // The words tell their block and place: block 2 holds 2000 and 2001, so a swapped or
        // shifted column would show.
        for (std::uint32_t k = 0; k < words; ++k) word(i * 1000 + k);
    }
    return b;
}

TEST(PackedRecordSet, RefusalsChangeNothing) {
    testsupport::TempDir dir("prs");
    dir.Write("c.wt2", CarriedFile(3, 2));
    CPackedRecordSet set;
    ASSERT_TRUE(set.Open(dir.Win("c.wt2")));
    EXPECT_FALSE(set.Open(dir.Win("c.wt2")));  // open already
    int zone = -1;
    // The carried field already has place 0, so this one gets place 1.
    ASSERT_TRUE(set.AddField(99, u"TimeZoneID", 11, 0, false, false, I4(0), &zone));
    VARIANT r8{};
    r8.vt = VT_R8;
    r8.dblVal = 1;
    struct Refused {
        const char* what;
        bool done;
    };
    // The calls run while the array is being filled, in the order written, so the checks after it
    // see the set with all ten refusals behind it.
    const Refused refused[] = {
        {"same name in other letters", set.AddField(99, u"timezoneid", 11, 0, false, false, I4(0), nullptr)},
        {"code 2", set.AddField(0, u"x", 2, 0, false, false, I4(0), nullptr)},
        {"default VT_R8", set.AddField(0, u"y", 11, 0, false, false, r8, nullptr)},
        {"flag with data type 1", set.AddField(0, u"z", 11, 1, true, false, I4(0), nullptr)},
        {"scale with the flag", set.AddScaledField(0, u"s", 11, 1, true, false, I4(0), 2.0, nullptr)},
        {"scale without data type 1", set.AddScaledField(0, u"s", 11, 0, false, false, I4(0), 2.0, nullptr)},
        {"record N", set.SetValue(zone, 3, I4(1))},
        {"value VT_R8", set.SetValue(zone, 0, r8)},
        {"value in the code-2 field", set.SetValue(0, 0, I4(1))},
        {"field out of range", set.SetValue(5, 0, I4(1))},
    };
    for (const Refused& r : refused) EXPECT_FALSE(r.done) << r.what;
    // None of the refused additions left a field: there are still the carried one and TimeZoneID.
    EXPECT_EQ(set.GetFieldCount(), 2);
    ASSERT_TRUE(set.SetValue(zone, 2, I4(300)));
    ASSERT_TRUE(set.Save());
    ASSERT_TRUE(set.Close());
    // The carried column is copied word for word.
    const SFile f(dir.Read("c.wt2"));
    ASSERT_EQ(f.fields.size(), 2u);
    EXPECT_EQ(f.fields[0].name, "carried");
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [from, to] = f.Column(i, 1);
        // Eight bytes are the two carried words of a block; the column has neither grown nor been
        // coded anew.
        ASSERT_EQ(to - from, 8u);
        EXPECT_EQ(U32(f.bytes, from), i * 1000);
        EXPECT_EQ(U32(f.bytes, from + 4), i * 1000 + 1);
        // The base word was supplied as a pattern and must also come through the save unchanged.
        EXPECT_EQ(U32(f.bytes, f.Column(i, 0).first), 0xA5A5A5A5u);
    }
    EXPECT_EQ(f.Values(1), (std::vector<std::int32_t>{0, 0, 300}));
    EXPECT_FALSE(set.SetValue(zone, 0, I4(1)));  // closed
}

TEST(PackedRecordSet, DamagedFilesDoNotOpen) {
    testsupport::TempDir dir("prs");
    const std::string good = CarriedFile(3, 2);
    std::vector<std::pair<std::string, std::string>> bad;
    // Cuts the 116-byte file at 0, 3, 6 and so on up to 114, through header, descriptor, table and
    // blocks.
    for (std::size_t n = 0; n < good.size(); n += 3) bad.emplace_back("prefix " + std::to_string(n), good.substr(0, n));
    std::string version = good;
    version[7] = 2;
    bad.emplace_back("version 00 00 00 02", version);
    std::string zero = good;
    // A block size of zero would make the block count a division by zero.
    std::memset(zero.data() + 12, 0, 4);
    bad.emplace_back("B = 0", zero);
    std::string past = good;
    // Byte 55 is the high byte of the table's fourth entry, at 52, so the end changes from 116 to
    // more than 2 billion.
    past[55] = static_cast<char>(0x7F);  // the end offset past the file
    bad.emplace_back("end offset", past);
    std::string unordered = good;
    std::memcpy(unordered.data() + 60, unordered.data() + 64, 4);  // a block head inside the next
    bad.emplace_back("column offsets", unordered);
    std::string huge = good;  // one block of 2^30 records, each with no direction bit
    // Only the lowest and highest bytes change: 3 records and block size 1 both become 0x40000000,
    // which makes one block. Its base column is a single word, far too short for a bit per record.
    for (int at : {8, 12}) huge[at + 3] = 0x40, huge[at] = 0;
    bad.emplace_back("records past the base column", huge);
    for (const auto& [what, bytes] : bad) {
        dir.Write("d.wt2", bytes);
        CPackedRecordSet set;
        EXPECT_FALSE(set.Open(dir.Win("d.wt2"))) << what;
        // A refused open still leaves an error text that names the file.
        EXPECT_NE(set.LastError().find(u"d.wt2"), std::u16string::npos) << what;
    }
    // The undamaged file opens, so the refusals above come from the damage and not from the
    // hand-built layout.
    dir.Write("d.wt2", good);
    CPackedRecordSet set;
    EXPECT_TRUE(set.Open(dir.Win("d.wt2")));
}

TEST(PackedRecordSet, SaveReplacesTheFileInOneStepAndAFailedRenameKeepsIt) {
    testsupport::TempDir dir("prs");
    const std::u16string path = dir.Win("r.wt2");
    CPackedRecordSet set;
    ASSERT_TRUE(set.Create(path, 10, 4));
    int a = -1;
    ASSERT_TRUE(set.AddField(0, u"a", 11, 0, false, false, I4(0), &a));
    ASSERT_TRUE(set.SetValue(a, 3, I4(33)));
    // Create has already written a file; the value set above is not in it until Save.
    const std::string before = dir.Read("r.wt2");
    // A reader holding the old file keeps reading the old bytes: the new
    // file took the name, the old one was not rewritten or cut.
    std::ifstream old(dir.File("r.wt2"), std::ios::binary);
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), before);
    EXPECT_EQ(SFile(dir.Read("r.wt2")).Values(0), (std::vector<std::int32_t>{0, 0, 0, 33, 0, 0, 0, 0, 0, 0}));

    const std::string saved = dir.Read("r.wt2");
    ASSERT_TRUE(set.SetValue(a, 4, I4(44)));
    // Makes moves fail with access denied while other file operations go on, so the new file gets
    // written but cannot take the name.
    win32::testing::SetFileFault([](win32::FileOp op, const std::u16string&) -> DWORD {
        return op == win32::FileOp::Move ? ERROR_ACCESS_DENIED : 0;
    });
    // The result is kept and the fault removed before anything is checked, so that a failing check
    // cannot leave the fault set for later tests.
    const bool done = set.Save();
    win32::testing::SetFileFault(nullptr);
    EXPECT_FALSE(done);
    EXPECT_NE(set.LastError().find(path), std::u16string::npos);
    EXPECT_EQ(dir.Read("r.wt2"), saved);
    EXPECT_TRUE(set.IsOpen());  // on its own file again
    ASSERT_TRUE(set.Close());
    // The file that could not be moved into place is gone too.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"r.wt2"});
}

TEST(PackedRecordSet, AFileThatWouldPassFourGiBIsRefusedNamingItBeforeAnythingIsWritten) {
    testsupport::TempDir dir("prs");
    // Two blocks; the second one's carried column runs (sparse) to 16 bytes
    // before the 4 GiB the offsets can hold.
    const std::uint32_t end = 0xFFFFFFF0u;
    std::string head = CarriedFile(2, 1);
    // Byte 44 is the table's second entry, the start of the second block: 52 + 16 = 68. The end
    // offset after it, at 48, is then overwritten.
    const std::uint32_t second = U32(head, 44);
    std::memcpy(head.data() + 48, &end, 4);
    head.resize(second + 12);
    // The second block's head is rebuilt: base column at 76, carried column at 80, then the base
    // word. The carried column runs from 80 to the end offset.
    const std::uint32_t words[] = {second + 8, second + 12, 0xA5A5A5A5};
    std::memcpy(head.data() + second, words, 12);
    dir.Write("big.wt2", head);
    // Extends the file by its size alone; the gap reads as zeros, and on a file system with sparse
    // files takes hardly any space.
    std::filesystem::resize_file(dir.File("big.wt2"), end);

    CPackedRecordSet set;
    ASSERT_TRUE(set.Open(dir.Win("big.wt2")));
    int zone = -1;
    // The descriptor alone needs 8 + 10 = 18 bytes, more than the 16 left below 4 GiB, so the save
    // cannot fit.
    ASSERT_TRUE(set.AddField(99, u"TimeZoneID", 11, 0, false, false, I4(0), &zone));
    ASSERT_TRUE(set.SetValue(zone, 1, I4(300)));
    EXPECT_FALSE(set.Save());
    const std::u16string& error = set.LastError();
    EXPECT_NE(error.find(u"big.wt2"), std::u16string::npos);
    EXPECT_NE(error.find(u"4 GiB"), std::u16string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir.File("big.wt2")), end);
    std::ifstream in(dir.File("big.wt2"), std::ios::binary);
    // Just the start of the file is compared; reading back the whole of nearly 4 GiB would be slow
    // and show little more.
    std::string prefix(head.size(), '\0');
    in.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    EXPECT_EQ(prefix, head);
    EXPECT_TRUE(set.SetValue(zone, 0, I4(1)));  // still open with its values
    ASSERT_TRUE(set.Close());
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"big.wt2"});
}

}  // namespace

// A step run again over its own output: the same field is reset to its
// default and keeps its place; one of that name and another definition is
// refused.
TEST(PackedRecordSet, AddOrResetClearsAFieldOfTheSameDefinition) {
    testsupport::TempDir dir("prs");
    dir.Write("c.wt2", CarriedFile(3, 2));
    {
        // The inner scope ends this set before the file is opened again, so the second run knows
        // the fields from the file alone.
        CPackedRecordSet set;
        ASSERT_TRUE(set.Open(dir.Win("c.wt2")));
        int flag = -1, scaled = -1;
        ASSERT_TRUE(set.AddOrResetField(99, u"Flag", 11, 0, false, false, I4(0), &flag));
        ASSERT_TRUE(set.AddOrResetScaledField(5, u"Speed", 1, 1, false, true, I4(-1), 0.1, &scaled));
        ASSERT_TRUE(set.SetValue(flag, 1, I4(1)));
        ASSERT_TRUE(set.SetValue(scaled, 2, I4(70)));
        ASSERT_TRUE(set.Save());
        ASSERT_TRUE(set.Close());
    }
    CPackedRecordSet set;
    ASSERT_TRUE(set.Open(dir.Win("c.wt2")));
    // A definition that differs in kind, code, flag or scale is refused although the name matches,
    // and plain AddField refuses the name even with an equal definition.
    const struct {
        const char* what;
        bool done;
    } refused[] = {
        {"other kind", set.AddOrResetField(98, u"Flag", 11, 0, false, false, I4(0), nullptr)},
        {"other code", set.AddOrResetField(99, u"Flag", 1, 0, false, false, I4(0), nullptr)},
        {"with the flag byte", set.AddOrResetField(99, u"Flag", 11, 0, true, false, I4(0), nullptr)},
        {"other scale", set.AddOrResetScaledField(5, u"Speed", 1, 1, false, true, I4(-1), 0.01, nullptr)},
        {"plain add", set.AddField(99, u"Flag", 11, 0, false, false, I4(0), nullptr)},
    };
    for (const auto& r : refused) EXPECT_FALSE(r.done) << r.what;
    int flag = -1, scaled = -1;
    // The name is matched without regard to case, and the field keeps place 1 behind the carried
    // one.
    ASSERT_TRUE(set.AddOrResetField(99, u"flag", 11, 0, false, false, I4(0), &flag));
    ASSERT_TRUE(set.AddOrResetScaledField(5, u"Speed", 1, 1, false, true, I4(-1), 0.1, &scaled));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(scaled, 2);
    EXPECT_EQ(set.GetFieldCount(), 3);
    ASSERT_TRUE(set.SetValue(flag, 0, I4(1)));
    ASSERT_TRUE(set.Save());
    ASSERT_TRUE(set.Close());
    const SFile f(dir.Read("c.wt2"));
    ASSERT_EQ(f.fields.size(), 3u);
    // The 1 that the first run put in record 1 is gone; just the new one in record 0 remains.
    EXPECT_EQ(f.Values(1), (std::vector<std::int32_t>{1, 0, 0}));
    // The 70 stored in record 2 has gone back to the default -1.
    EXPECT_EQ(f.Values(2), (std::vector<std::int32_t>{-1, -1, -1}));
}
