/*
 * Tests the table writer by the bytes it produces, by what the table driver reads back and by the
 * files it leaves in the folder. WriteStandard drives a writer through a complete sequence, and
 * the layout tests compare the result with bytes built by hand. The sequence is open, then counts
 * ahead of the items they count: physical fields, mini-blocks with their blocks, logical fields,
 * extents, close. Until close, data goes to temporary files beside the target, so the tests also
 * look at the folder during a write, after an abort and after a failed commit. A call out of order
 * throws its message as text and aborts the write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "platform/win32/files.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;
using namespace tabletest;
namespace fs = std::filesystem;

// The interface is given back through Release, not delete. Releasing a writer in the middle of a
// write aborts it.
struct WriterReleaser {
    void operator()(IKVOFileWriter* w) const {
        if (w) w->Release();
    }
};
using WriterPtr = std::unique_ptr<IKVOFileWriter, WriterReleaser>;
struct DriverReleaser {
    void operator()(CTableDriver* d) const {
        if (d) d->Release();
    }
};
using DriverPtr = std::unique_ptr<CTableDriver, DriverReleaser>;

// The tests here do not decompress anything, so mini-blocks of one to three arbitrary bytes are
// enough.
const GUID kKind = {0xC682F4E4, 0x5B79, 0x421F, {0xA3, 0xCC, 0x1C, 0xA9, 0x63, 0x2D, 0x50, 0x44}};
const GUID kTypeI32 = {0x83C74306, 0xB871, 0x433E, {0xAF, 0xE0, 0x9F, 0x90, 0x4D, 0x44, 0xC5, 0x55}};

std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        // Temporary names carry a GUID: keep their shape only.
        const auto u = name.find('_');
        // Replaces the 36 characters after the first underscore. In ".roads.kvo_<GUID>.lock" the
        // underscore is at 10 and the suffix begins at 47, which is 10 + 37. As the result is a
        // set, files that differ in the GUID alone fold into one entry.
        if (u != std::string::npos && name.size() > u + 37) name = name.substr(0, u + 1) + "GUID" + name.substr(u + 37);
        out.insert(name);
    }
    return out;
}

// desc points into bytes, so the two travel together behind a shared pointer; a copied Spec would
// still point into the first one's vector.
struct Spec {
    std::vector<std::uint8_t> bytes;
    CLogFieldDescription desc;
};
// A logical description with a specInfo of {flags 0, physical GUID placeholder, maxLength 0}.
std::shared_ptr<Spec> LogDesc(const char* name) {
    auto s = std::make_shared<Spec>();
    // 18 bytes: 1 for the flags, 16 for the GUID and 1 for the maximum length.
    s->bytes = std::vector<std::uint8_t>(18, 0);
    s->desc.nameLength = static_cast<std::int32_t>(std::strlen(name));
    // The name is not copied, so the caller's string must outlive the description; the tests pass
    // literals.
    s->desc.name = reinterpret_cast<const BYTE*>(name);
    s->desc.logicalType = kTypeI32;
    s->desc.specLength = 18;
    s->desc.spec = s->bytes.data();
    return s;
}

struct KvoFixture : ::testing::Test {
    // The order of members matters: the path needs the folder, and the writer, declared last, is
    // destroyed first, so it is done with its files before the folder goes.
    testsupport::TempDir dir;
    std::string table = dir.File("roads.kvo");
    WriterPtr w{CreateKVOFileWriter()};

    // Two physical fields, three blocks (fields written 1 then 0), two
    // logical fields, one extent of three boxes.
    void WriteStandard(const std::string& path, bool extents = true, std::function<void()> afterFirstBlock = {}) {
        // The assertion leaves only this method, so a caller goes on even if the open failed.
        ASSERT_EQ(w->open(Wide(path).c_str(), false), 0);
        w->setTableGuid(Guid(0x7AB1E, 1));
        w->setIndexGuid(Guid(0x1D, 2));
        w->setCodePage(1252);
        w->setPhysFieldNumber(2);
        CPhysFieldDescriptor d{kKind, -1};
        w->addPhysField(Guid(0xF0, 0), d);
        d.parameter = 5;
        w->addPhysField(Guid(0xF1, 0), d);
        // A generous count to begin with, lowered to the real 3 once the blocks are written. It
        // can be lowered as long as it does not fall below the blocks already added.
        w->setBlocksNumber(100000);
        w->setLogFieldNumber(2);
        if (extents) w->setExtCount(1);
        for (int b = 0; b < 3; ++b) {
            // The two fields differ in length, and the second byte is the block number, so each
            // block takes 5 bytes and a mix-up of fields or blocks shows in the file.
            const BYTE one[3] = {1, static_cast<BYTE>(b), 1};
            const BYTE zero[2] = {0, static_cast<BYTE>(b)};
            w->writeMiniblock(b, 1, one, sizeof one);
            w->writeMiniblock(b, 0, zero, sizeof zero);
            // The blocks have 10, 11 and 12 rows, 33 in all.
            w->addBlock(Guid(0xB0 + static_cast<std::uint32_t>(b), 0), 10u + static_cast<std::uint32_t>(b));
            // Lets a test look at the folder while the write is under way, with one block
            // complete.
            if (b == 0 && afterFirstBlock) afterFirstBlock();
        }
        w->setBlocksNumber(3);
        auto a = LogDesc("ALPHA"), b = LogDesc("BETA");
        w->addLogField(Guid(0x10, 0), 0, a->desc);
        w->addLogField(Guid(0x11, 0), 1, b->desc);
        if (extents) {
            w->addExtent(1, 1000.0, 2000.0, 100.0);
            const std::int32_t box[3][4] = {{5, 10, 105, 210}, {0, 0, 1, 1}, {-1, -2, 3, 4}};
            // The boxes take three routes: kind 2 with 32-bit values, kind 0, which stores no
            // coordinates, and below doubles addressed by the field's GUID.
            w->addBlockExtentByLogIndex(1, 2, box[0]);
            w->addBlockExtentByLogIndex(1, 0, box[1]);
            // The doubles lose their fraction: 1.9, 2.0, 3.5 and 4.0 are stored as 1, 2, 3 and 4.
            w->addBlockExtent(Guid(0x11, 0), 2, 1.9, 2.0, 3.5, 4.0);
        }
        w->close();
    }
};

TEST_F(KvoFixture, TableFileLayout) {
    ASSERT_EQ(ThrownText([&] { WriteStandard(table); }), "");
    EXPECT_TRUE(w->isTableCommitted());
    EXPECT_TRUE(w->isIndexCommitted());
    const auto f = ReadFile(table);
    ASSERT_GE(f.size(), 36u);
    // The fixed head has 28 bytes: signature 4, version 4, GUID 16, code page 4.
    Bytes head;
    head.Text("2OVK").U32(0x200).Guid(Guid(0x7AB1E, 1)).U32(1252);
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 28), head.b);
    // The directory's position is little-endian in the 8 bytes from 28. Below 0x8000 it takes one
    // word, and the other 6 bytes stay zero.
    const std::size_t directory = f[28] | (f[29] << 8);
    ASSERT_LT(directory, 0x8000u);  // one word
    for (std::size_t i = 30; i < 36; ++i) EXPECT_EQ(f[i], 0) << i;
    // Directory: 0x15, 0x16, 0x14, 0x12.
    ASSERT_EQ(f[directory], 4);
    std::size_t p = directory + 1;
    std::vector<std::uint32_t> order;
    std::vector<std::size_t> offsets;
    // An entry is a GUID of 16 bytes and a position of one word, 18 bytes together.
    for (int i = 0; i < 4; ++i) {
        order.push_back(ReadGuidLE(f.data() + p).Data1);
        p += 16;
        offsets.push_back(f[p] | (f[p + 1] << 8));
        p += 2;
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x15, 0x16, 0x14, 0x12}));
    // Sections from 36 in the order written: physical fields, then mini-blocks.
    EXPECT_EQ(offsets[0], 36u);
    const std::size_t mini = offsets[3];
    // The physical section before it holds a count byte, 32 bytes of GUIDs for each of two fields,
    // 10 bytes for the parameter -1 and 1 for the parameter 5: 36 + 1 + 64 + 10 + 1 = 112.
    EXPECT_EQ(mini, 36u + 1 + 2 * 32 + 10 + 1);
    // Data lies in the order of the calls: field 1 of block 0 with 3 bytes, then field 0 with 2.
    EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + static_cast<long>(mini), f.begin() + static_cast<long>(mini) + 5)),
              (std::vector<std::uint8_t>{1, 0, 1, 0, 0}));
    // Block section: count, then per block id, rows, positions in field order.
    std::size_t b = offsets[2];
    EXPECT_EQ(f[b++], 3);
    EXPECT_EQ(ReadGuidLE(f.data() + b).Data1, 0xB0u);
    b += 16;
    EXPECT_EQ(f[b++], 10);
    // Two words per field, position and size. Field 0 was written second, so it lies at 112 + 3 =
    // 115 with size 2, and field 1 at 112 with size 3.
    const std::vector<std::uint8_t> positions(f.begin() + static_cast<long>(b), f.begin() + static_cast<long>(b) + 8);
    const auto m = static_cast<std::uint8_t>(mini);
    EXPECT_EQ(positions, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(m + 3), 0, 2, 0, m, 0, 3, 0}));
    // Physical section: the parameter -1 takes ten bytes.
    std::size_t ph = offsets[0];
    EXPECT_EQ(f[ph], 2);
    ph += 1 + 32;
    // Numbers are stored seven bits to a byte, the top bit meaning that more follows. The 64 one
    // bits of -1 fill nine bytes with 63 of them and leave one for the tenth, 0x01.
    EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + static_cast<long>(ph), f.begin() + static_cast<long>(ph) + 10)),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST_F(KvoFixture, SpatialIndexLayout) {
    WriteStandard(table);
    const auto k = ReadFile(dir.File("roads.kvi"));
    ASSERT_GT(k.size(), 84u);
    Bytes head;
    head.Text("2IVK").U32(0x200).Guid(Guid(0x1D, 2)).U32(1252);
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin(), k.begin() + 28), head.b);
    // These 34 bytes begin at 36 and open with the GUID of the table, which ties the index to it.
    Bytes info;
    info.Guid(Guid(0x7AB1E, 1));
    for (int i = 0; i < 16; ++i) info.U8(0xFF);
    info.V7(3).V7(1);
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin() + 36, k.begin() + 36 + static_cast<long>(info.Size())), info.b);
    Bytes data;
    data.Dbl(1000).Dbl(2000).Dbl(0.01);  // the scale 100 is stored as its grid size
    // A box is its kind and then its coordinates: 17 bytes for kind 2, 1 byte for kind 0 and 33
    // bytes for kind 6.
    data.V7(2).U32(5).U32(10).U32(105).U32(210);
    data.V7(0);
    data.V7(6).U64(1).U64(2).U64(3).U64(4);  // doubles become 64-bit grid values
    for (int b = 0; b < 3; ++b) data.Guid(Guid(0xB0 + static_cast<std::uint32_t>(b), 0));
    data.Guid(Guid(0x11, 0));
    // The position at which the extent's data begins, after the GUID of its field.
    data.V15(84);
    ASSERT_GE(k.size(), 84 + data.Size());
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin() + 84, k.begin() + 84 + static_cast<long>(data.Size())), data.b);
    const std::size_t dirAt = k[28] | (k[29] << 8);
    EXPECT_EQ(dirAt, 84 + data.Size());
    Bytes directory;
    directory.V7(5);
    // Origin and grid size take 24 bytes and the boxes 17, 1 and 33, so the block ids begin at
    // 159. Three GUIDs later, at 207, comes the field's GUID, and at 223 the position of its data.
    const std::size_t blockIds = 84 + 24 + 17 + 1 + 33;
    const std::pair<std::uint32_t, std::size_t> entries[] = {
        {0x31, 36}, {0x32, 84}, {0x34, blockIds}, {0x35, blockIds + 48}, {0x36, blockIds + 64}};
    for (auto& [n, off] : entries) directory.Guid(Id(n)).V15(off);
    // Compared up to the end of the file, so nothing may follow the directory.
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin() + static_cast<long>(dirAt), k.end()), directory.b);
}

TEST_F(KvoFixture, ReaderOpensWhatTheWriterWrote) {
    WriteStandard(table);
    DriverPtr d(CreateTableDriver());
    d->Open(Wide(table).c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    // The row count is the sum over the blocks: 10 + 11 + 12.
    EXPECT_EQ(info.rowCount, 33);
    EXPECT_EQ(info.logicalFieldCount, 2);
    EXPECT_TRUE(d->HasExtent(1));
    EXPECT_FALSE(d->HasExtent(0));
    CPhysicalFieldDescriptor pd;
    EXPECT_EQ(d->GetLogicalFieldPhysicalField(1, &pd), 1);
    EXPECT_EQ(pd.parameter, 5);
    EXPECT_EQ(d->GetMiniBlockSize(1, 2), 3);
    CBlockExtent be;
    d->GetBlockExtent(1, 2, &be);
    EXPECT_EQ(be.kind, 6);
    // The upper x was given as 3.5 and comes back as the grid value 3.
    EXPECT_EQ(be.xmax, 3);
    WCHAR name[16];
    // The size is passed in bytes, not in characters.
    d->GetLogicalFieldName(0, name, sizeof name);
    EXPECT_EQ(std::u16string(name), u"ALPHA");
}

TEST_F(KvoFixture, FileSetWhileWriting) {
    std::set<std::string> during;
    // The mbpos file is there because a block has been written; a writer that was merely opened
    // has the other three files, as the next test shows.
    WriteStandard(table, true, [&] { during = Files(dir.Path()); });
    // Nothing under a final name, nothing a table glob would pick up.
    EXPECT_EQ(during, (std::set<std::string>{".roads.kvo_GUID.kvo-tmp", ".roads.kvo_GUID.kvi-tmp", ".roads.kvo_GUID.mbpos-tmp",
                                             ".roads.kvo_GUID.lock"}));
    EXPECT_EQ(Files(dir.Path()), (std::set<std::string>{"roads.kvo", "roads.kvi"}));
}

// Temporaries of a write that died (no lock held, or the older visible form)
// go at the next open of the same target; a live write's and other targets'
// files stay.
TEST_F(KvoFixture, LeftoversOfDeadWritesAreRemoved) {
    const std::string g = "0123ABCD-0000-4000-8000-00000000CAFE";
    const std::string g2 = "0123ABCD-0000-4000-8000-00000000BEEF";
    const char* dead[] = {".kvo-tmp", ".kvi-tmp", ".mbpos-tmp", ".kvo-tmp.old", ".lock"};
    // The lock file among these exists but nobody holds it, which marks the write as dead.
    for (const char* suffix : dead) WriteFile(dir.File(".roads.kvo_" + g + suffix), {1});
    for (const char* suffix : {".kvo", ".kvi", ".mbpos"}) WriteFile(dir.File("roads.kvo_" + g2 + suffix), {1});
    WriteFile(dir.File(".other.kvo_" + g + ".kvo-tmp"), {1});
    WriteFile(dir.File(".roads.kvo_" + g + ".kvo-tmp.keep"), {1});  // not of the writer's names

    WriterPtr live(CreateKVOFileWriter());
    // The first open of the target, and it stays open: WriteStandard then opens the same target a
    // second time and must leave this writer's files alone.
    ASSERT_EQ(live->open(Wide(dir.File("roads.kvo")).c_str(), false), 0);
    WriteStandard(table);
    std::set<std::string> after = Files(dir.Path());
    EXPECT_EQ(after, (std::set<std::string>{"roads.kvo", "roads.kvi", ".other.kvo_GUID.kvo-tmp", ".roads.kvo_GUID.kvo-tmp.keep",
                                            ".roads.kvo_GUID.kvo-tmp", ".roads.kvo_GUID.kvi-tmp", ".roads.kvo_GUID.lock"}));
    // Removes the live writer's own files; the finished table, the other target's file and the
    // unknown name stay.
    live->abort();
    EXPECT_EQ(Files(dir.Path()), (std::set<std::string>{"roads.kvo", "roads.kvi", ".other.kvo_GUID.kvo-tmp", ".roads.kvo_GUID.kvo-tmp.keep"}));
}

// A formatter's binding offset plus the width it reads must lie inside the
// physical field's value.
TEST_F(KvoFixture, BindingsThatDoNotFitAreRefused) {
    const GUID nl32 = CompressionKindOf(CdfKind::NL32).guid, nl64 = CompressionKindOf(CdfKind::NL64).guid;
    const GUID word = CompressionKindOf(CdfKind::Word).guid;
    struct Case {
        GUID coding;
        std::uint8_t offset;
        bool fits;
    };
    // An INT32 reads 4 bytes. In NL32, offset 0 ends at 4 and fits, while offset 4 would end at 8.
    // In NL64, offset 4 ends exactly at 8, and offset 5 would end at 9.
    const Case cases[] = {{nl32, 0, true}, {nl32, 4, false}, {nl64, 4, true}, {nl64, 5, false}, {word, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.offset) << " fits " << c.fits);
        WriterPtr x(CreateKVOFileWriter());
        ASSERT_EQ(x->open(Wide(table).c_str(), true), 0);
        x->setPhysFieldNumber(1);
        x->addPhysField(CPhysFieldDescriptor{c.coding, 0});
        x->setBlocksNumber(1);
        x->writeMiniblock(0, 0, "\0", 1);
        x->addBlock(1);
        x->setLogFieldNumber(1);
        // flags 1 (offset stored), physical GUID, offset, maxLength 0
        std::vector<std::uint8_t> spec(17, 0);
        // The flag adds an offset byte to the layout: 1 + 16 + 1 + 1 = 19 bytes, against 18
        // without it.
        spec[0] = 1;
        spec.push_back(c.offset);
        spec.push_back(0);
        // Takes the vector's address only after the last push_back, since growth can move the
        // buffer.
        CLogFieldDescription d{1, reinterpret_cast<const BYTE*>("A"), kTypeI32, static_cast<std::int32_t>(spec.size()), spec.data()};
        const std::string error = ThrownText([&] { x->addLogField(0, d); });
        EXPECT_EQ(error.empty(), c.fits) << error;
        if (!c.fits) {
            // A refused binding aborts the write, so the temporaries are already gone.
            EXPECT_TRUE(Files(dir.Path()).empty());
        }
        // Ends the write for the bindings that fit, so that the next case finds an empty folder.
        x->abort();
    }
}

TEST_F(KvoFixture, CompanionTableAndNoIndex) {
    WriteStandard(dir.File("signposts.kvr"));
    EXPECT_EQ(Files(dir.Path()), (std::set<std::string>{"signposts.kvr", "signposts.kvi"}));
    const auto k = ReadFile(dir.File("signposts.kvi"));
    // For the .kvr target these 32 bytes are all 0xFF; a .kvo target has its table GUID in the
    // first 16.
    EXPECT_EQ(std::vector<std::uint8_t>(k.begin() + 36, k.begin() + 68), std::vector<std::uint8_t>(32, 0xFF));
    WriterPtr w2(CreateKVOFileWriter());
    // Releases the used writer and puts a new one in its place, because WriteStandard writes
    // through the member.
    w = std::move(w2);
    // Without extents the table is committed alone, and no index file appears.
    WriteStandard(table, false);
    EXPECT_FALSE(fs::exists(dir.File("roads.kvi")));
    EXPECT_TRUE(w->isTableCommitted());
    EXPECT_FALSE(w->isIndexCommitted());
}

TEST_F(KvoFixture, AbortLeavesNothingBehind) {
    ASSERT_EQ(w->open(Wide(table).c_str(), false), 0);
    w->setPhysFieldNumber(1);
    w->addPhysField(CPhysFieldDescriptor{kKind, 0});
    w->abort();
    EXPECT_TRUE(Files(dir.Path()).empty());
    WriteFile(table, {1, 2, 3});
    // The same writer can be opened again after an abort. An existing table is not touched by open
    // or abort, as its bytes below show.
    ASSERT_EQ(w->open(Wide(table).c_str(), false), 0);
    w->abort();
    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"roads.kvo"});
    EXPECT_EQ(ReadFile(table), (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(w->open(Wide(table).c_str(), false), 0);
    // A second open during a write is refused by its return code, not by an exception.
    EXPECT_EQ(w->open(Wide(table).c_str(), false), 4);
    w.reset();  // destroyed mid-write: aborted
    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"roads.kvo"});
}

// The message of a failing writer call, and that the writer aborted.
TEST_F(KvoFixture, ProtocolMessages) {
    // The steps run on a writer that is already open, and the first text they throw must equal the
    // message exactly.
    struct Case {
        const char* name;
        std::function<void(IKVOFileWriter&)> steps;
        std::string message;
    };
    const CPhysFieldDescriptor d{kKind, 0};
    const BYTE mb[1] = {0};
    // Two physical fields and three blocks, so six mini-blocks are due.
    auto twoByThree = [&](IKVOFileWriter& x) {
        x.setPhysFieldNumber(2);
        x.addPhysField(d);
        x.addPhysField(d);
        x.setBlocksNumber(3);
    };
    const Case cases[] = {
        {"forward declaration", [&](IKVOFileWriter& x) {
             // Three fields are declared and two added; the message gives both numbers.
             x.setPhysFieldNumber(3);
             x.addPhysField(d);
             x.addPhysField(d);
             x.setBlocksNumber(1);
             x.writeMiniblock(0, 0, mb, 1);
         }, "incorrect forward declaration of physFieldCount 3 (2)"},
        {"mode after begin", [&](IKVOFileWriter& x) {
             // How GUIDs are assigned is settled for a section once its first item has been added.
             x.setPhysFieldNumber(1);
             x.addPhysField(d);
             x.setRandomGuids();
         }, "can't change \"own guids\" mode for physFields section"},
        {"bad section", [&](IKVOFileWriter& x) { x.setOwnGuids(7); }, "bad section id 7"},
        {"own guid missing", [&](IKVOFileWriter& x) {
             // With own GUIDs demanded, the overload that takes none is refused.
             x.setOwnGuids();
             x.setPhysFieldNumber(1);
             x.addPhysField(d);
         }, "can't add physField: no guid"},
        {"blocks lowered below added", [&](IKVOFileWriter& x) {
             x.setBlocksNumber(100000);
             for (int i = 0; i < 37; ++i) x.addBlock(1);
             // Lowering the count to 36 with 37 blocks added is refused. The next case lowers it
             // to exactly 37, which completes the section, so one more block is too many.
             x.setBlocksNumber(36);
         }, "bad blocksNumber declaration"},
        {"block after the end", [&](IKVOFileWriter& x) {
             x.setBlocksNumber(100000);
             for (int i = 0; i < 37; ++i) x.addBlock(1);
             x.setBlocksNumber(37);
             x.addBlock(1);
         }, "blocks section is already processed"},
        {"block 2 before block 1 is complete", [&](IKVOFileWriter& x) {
             twoByThree(x);
             // Within a block the fields may come in either order, but a block must be complete
             // before the next begins. Here block 1 still lacks field 1 when block 2 starts.
             x.writeMiniblock(0, 1, mb, 1);
             x.writeMiniblock(0, 0, mb, 1);
             x.writeMiniblock(1, 0, mb, 1);
             x.writeMiniblock(2, 0, mb, 1);
         }, "bad miniblock sequence"},
        {"five of six", [&](IKVOFileWriter& x) {
             twoByThree(x);
             // Writes (0,0), (0,1), (1,0), (1,1) and (2,0); field 1 of block 2 is left out, hence
             // 5 of 6.
             for (int i = 0; i < 5; ++i) x.writeMiniblock(i / 2, i % 2, mb, 1);
             for (int i = 0; i < 3; ++i) x.addBlock(1);
             x.close();
         }, "some miniblocks not written 5(6)"},
        {"field out of range", [&](IKVOFileWriter& x) {
             twoByThree(x);
             // With two fields the valid indexes are 0 and 1.
             x.writeMiniblock(0, 2, mb, 1);
         }, "can't write miniblock: physFieldIdx is out of range 2(2)"},
        {"no count", [&](IKVOFileWriter& x) { x.addPhysField(d); }, "physFields number is not specified"},
        {"version no reader knows", [&](IKVOFileWriter& x) {
             x.setVersion(0x300);
             x.close();
         }, "Bad version"},
        {"table without blocks", [&](IKVOFileWriter& x) {
             // Even without a blocks count, closing a table that has physical fields is refused.
             x.setPhysFieldNumber(1);
             x.addPhysField(d);
             x.close();
         }, "some miniblocks not written"},
        {"no blocks count", [&](IKVOFileWriter& x) { x.addBlock(1); }, "blocks number is not specified"},
    };
    for (const Case& c : cases) {
        // A new writer for each case, so no state carries over from a failed one.
        WriterPtr x(CreateKVOFileWriter());
        ASSERT_EQ(x->open(Wide(table).c_str(), false), 0) << c.name;
        EXPECT_EQ(ThrownText([&] { c.steps(*x); }), c.message) << c.name;
        // Checked while the writer still exists, so its failing call must have removed the files,
        // not its destruction.
        EXPECT_TRUE(Files(dir.Path()).empty()) << c.name;  // aborted
    }
}

TEST_F(KvoFixture, TableWithoutLogicalFieldsStillOpens) {
    ASSERT_EQ(w->open(Wide(table).c_str(), true), 0);
    w->setPhysFieldNumber(1);
    w->addPhysField(CPhysFieldDescriptor{kKind, 0});
    w->setBlocksNumber(1);
    const BYTE mb[1] = {0};
    w->writeMiniblock(0, 0, mb, 1);
    w->addBlock(4);
    // No logical section was ever declared; closing accepts that, and the reader reports 0 logical
    // fields.
    w->close();
    DriverPtr d(CreateTableDriver());
    d->Open(Wide(table).c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    EXPECT_EQ(info.logicalFieldCount, 0);
    EXPECT_EQ(info.rowCount, 4);
}

TEST_F(KvoFixture, ExtentByIndexGetsTheFieldGuid) {
    ASSERT_EQ(w->open(Wide(table).c_str(), false), 0);
    w->setPhysFieldNumber(1);
    w->addPhysField(CPhysFieldDescriptor{kKind, 0});
    w->setBlocksNumber(1);
    w->setLogFieldNumber(1);
    w->setExtCount(1);
    // The extent is given by the field's index. The index file stores the field's GUID, which
    // becomes known only with addLogField further down.
    w->addExtent(0, 0.0, 0.0, 1.0);  // before the logical section: GUID unknown
    const std::int32_t box[4] = {1, 2, 3, 4};
    w->addBlockExtent(0, 2, box);
    const BYTE mb[1] = {0};
    w->writeMiniblock(0, 0, mb, 1);
    w->addBlock(4);
    auto a = LogDesc("A");
    w->addLogField(Guid(0x42, 0), 0, a->desc);
    w->close();
    DriverPtr d(CreateTableDriver());
    d->Open(Wide(table).c_str(), nullptr, nullptr);
    // Holds only if the GUID was filled in later, so that the reader can match the extent to its
    // field.
    EXPECT_TRUE(d->HasExtent(0));
}

TEST(ParseFieldType, Table) {
    struct Case {
        int version;
        const char *physical, *logical;
        int type;  // GetType; 0: null
    };
    const Case cases[] = {
        {0x200, "INT32", "DATETIME", 15}, {0x900, "INT32", "DATETIME", 0}, {0x900, "STRING", "FLOAT32", 5},
        {0x200, "STRING", "FLOAT32", 6},  {0x200, "SHAPE", "SHAPE", 8},    {0x200, "STRING", "GlobalID", 17},
        {0x200, "int32", "INT32", 0},     {0x900, "INTEGER", "INT16", 1},  {0x200, "INTEGER", "INT16", 2},
        {0x200, "BLOB", "BLOB", 0},       {0x900, "DOUBLE", "FLOAT32", 5},
    };
    for (const Case& c : cases) {
        ICdfFormatter9x0* f = ParseFieldType(c.version, c.physical, c.logical);
        // A null formatter is reported as 0, so unsupported pairs fit into the same table.
        EXPECT_EQ(f ? f->GetType() : 0, c.type) << c.physical << "/" << c.logical << " " << c.version;
        if (f) f->Release();
    }
}

// A commit whose second move fails restores both targets.
TEST_F(KvoFixture, FailedCommitKeepsTheOldTableAndIndex) {
    WriteStandard(table);
    // Read back before the faults are set, as the state that both failures must preserve.
    const auto oldTable = ReadFile(table);
    const auto oldIndex = ReadFile(dir.File("roads.kvi"));
    // Refuses the move of one temporary and then of the other, so whichever is moved second, one
    // of the rounds fails after a move has succeeded.
    for (const char* refused : {".kvi-tmp", ".kvo-tmp"}) {
        SCOPED_TRACE(refused);
        const std::u16string suffix = Wide(refused);
        // The hook returns an error code to make an operation fail, or 0 to let it pass. It
        // captures the suffix by reference and must be removed before the round ends.
        win32::testing::SetFileFault([&](win32::FileOp op, const std::u16string& path) -> DWORD {
            const bool temp = path.find(u".roads.kvo_") != std::u16string::npos;
            // The length is compared first because the subtraction is unsigned and would wrap for
            // a shorter path.
            const bool match = path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
            return op == win32::FileOp::Move && temp && match ? ERROR_ACCESS_DENIED : 0;
        });
        WriterPtr x(CreateKVOFileWriter());
        // WriteStandard works on the member, so each round puts its own writer there.
        w = std::move(x);
        std::string error;
        try {
            WriteStandard(table);
        } catch (const char* text) {
            error = text;
        }
        // Removed before the checks and the abort, so that the writer's cleanup meets no
        // artificial failure.
        win32::testing::SetFileFault(nullptr);
        EXPECT_EQ(error, "Can not rename temporary file(s)");
        EXPECT_FALSE(w->isTableCommitted());
        w->abort();
        EXPECT_EQ(ReadFile(table), oldTable);
        EXPECT_EQ(ReadFile(dir.File("roads.kvi")), oldIndex);
        // Besides the old contents, the folder must hold no temporaries or set-aside copies.
        EXPECT_EQ(Files(dir.Path()), (std::set<std::string>{"roads.kvo", "roads.kvi"}));
    }
}

}  // namespace
