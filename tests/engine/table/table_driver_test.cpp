#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/table/TableDriver.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;
using namespace tabletest;

struct DriverReleaser {
    void operator()(CTableDriver* d) const {
        if (d) d->Release();
    }
};
using DriverPtr = std::unique_ptr<CTableDriver, DriverReleaser>;

const GUID kTableGuid = Guid(0x7AB1E000, 0x40);
const GUID kKindNL32 = {0xC682F4E4, 0x5B79, 0x421F, {0xA3, 0xCC, 0x1C, 0xA9, 0x63, 0x2D, 0x50, 0x44}};
const GUID kTypeI32 = {0x83C74306, 0xB871, 0x433E, {0xAF, 0xE0, 0x9F, 0x90, 0x4D, 0x44, 0xC5, 0x55}};

GUID PhysId(int i) { return Guid(0x50000000u + static_cast<std::uint32_t>(i), 0x10); }
GUID LogId(int i) { return Guid(0x40000000u + static_cast<std::uint32_t>(i), 0x20); }
GUID BlockId(int i) { return Guid(0xB0000000u - static_cast<std::uint32_t>(i), 0x30); }

// A hand-made table: P physical fields, L logical fields (field i reads
// physical i % P), B blocks of rows 10 + b, each mini-block 3 bytes.
struct TableSpec {
    std::uint32_t magic = 0x4B564F32;
    std::uint32_t version = 0x200;
    int P = 2, L = 8, B = 3;
    bool blocks = true, physical = true, logical = true;
    std::function<void(Bytes&)> beforeDirectory;  // unknown directory entries
    bool reverseDirectory = false;
    bool duplicateLogicalId = false;  // fields 1 and 2 share one id
    int offsetOfField0 = -1;          // >= 0: field 0 binds at this offset
    std::size_t padding = 0;          // bytes between the mini-blocks and the descriptors
};

std::vector<std::uint8_t> MakeTable(const TableSpec& t) {
    Bytes f;
    f.U32(t.magic).U32(t.version).Guid(kTableGuid).U32(1252);
    while (f.Size() < 36) f.U8(0);
    std::vector<std::uint64_t> mini;
    for (int b = 0; b < t.B; ++b)
        for (int p = 0; p < t.P; ++p) {
            mini.push_back(f.Size());
            f.U8(static_cast<std::uint8_t>(b)).U8(static_cast<std::uint8_t>(p)).U8(0xEE);
        }
    f.b.resize(f.b.size() + t.padding, 0x5A);
    const std::uint64_t phys = f.Size();
    f.V7(static_cast<std::uint64_t>(t.P));
    for (int p = 0; p < t.P; ++p) f.Guid(PhysId(p)).Guid(kKindNL32).V7(static_cast<std::uint64_t>(p == 1 ? -1ll : p));
    const std::uint64_t log = f.Size();
    f.V7(static_cast<std::uint64_t>(t.L));
    for (int l = 0; l < t.L; ++l) {
        const std::string name = "Field" + std::to_string(l) + (l % 2 ? "\xE9" : "");
        f.Guid(LogId(t.duplicateLogicalId && l == 2 ? 1 : l)).V7(name.size()).Text(name).Guid(kTypeI32);
        Bytes spec;
        if (l == 0 && t.offsetOfField0 >= 0)
            spec.V7(1).Guid(PhysId(0)).V7(static_cast<std::uint64_t>(t.offsetOfField0)).V7(0);
        else
            spec.V7(0).Guid(PhysId(l % t.P)).V7(static_cast<std::uint64_t>(l));
        f.V7(spec.Size()).Raw(spec.b);
    }
    const std::uint64_t blocks = f.Size();
    f.V7(static_cast<std::uint64_t>(t.B));
    for (int b = 0; b < t.B; ++b) {
        f.Guid(BlockId(b)).V7(10 + static_cast<std::uint64_t>(b));
        for (int p = 0; p < t.P; ++p) f.V15(mini[static_cast<std::size_t>(b * t.P + p)]).V15(3);
    }
    const std::uint64_t directory = f.Size();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;
    if (t.blocks) entries.emplace_back(0x14, blocks);
    entries.emplace_back(0x12, 36);
    if (t.physical) entries.emplace_back(0x15, phys);
    if (t.logical) entries.emplace_back(0x16, log);
    if (t.reverseDirectory) std::reverse(entries.begin(), entries.end());
    Bytes extra;
    if (t.beforeDirectory) t.beforeDirectory(extra);
    f.V7(entries.size() + extra.Size() / 18);
    f.Raw(extra.b);
    for (auto& [n, off] : entries) f.Guid(Id(n)).V15(off);
    std::vector<std::uint8_t> bytes = f.b;
    std::uint8_t d[10];
    const int n = EncodeVluint15(directory, d);
    std::copy(d, d + n, bytes.begin() + 28);
    return bytes;
}

// The extent companion: one entry per listed logical field.
struct KviSpec {
    std::uint32_t magic = 0x4B564932, version = 0x200;
    GUID table = kTableGuid;
    std::uint64_t blocks = 3;
    std::vector<int> fields = {1};
    int kind = 2;
};

std::vector<std::uint8_t> MakeKvi(const KviSpec& k) {
    Bytes f;
    f.U32(k.magic).U32(k.version).Guid(Guid(0x1D, 1)).U32(1252);
    while (f.Size() < 36) f.U8(0);
    f.Guid(k.table);
    for (int i = 0; i < 16; ++i) f.U8(0xFF);
    f.V7(k.blocks).V7(k.fields.size());
    while (f.Size() < 84) f.U8(0);
    std::vector<std::uint64_t> offsets;
    for (std::size_t e = 0; e < k.fields.size(); ++e) {
        offsets.push_back(f.Size());
        f.Dbl(1000).Dbl(2000).Dbl(0.01);
        for (std::uint64_t b = 0; b < k.blocks; ++b) {
            f.V7(static_cast<std::uint64_t>(k.kind));
            const std::int64_t v[4] = {5 + static_cast<std::int64_t>(b), 10, 105, 210};
            if (k.kind == 2)
                for (auto x : v) f.U32(static_cast<std::uint32_t>(x));
            else if (k.kind == 6)
                for (auto x : v) f.U64(static_cast<std::uint64_t>(x));
        }
    }
    const std::uint64_t blockIds = f.Size();
    for (std::uint64_t b = 0; b < k.blocks; ++b) f.Guid(BlockId(static_cast<int>(b)));
    const std::uint64_t ids = f.Size();
    for (int l : k.fields) f.Guid(LogId(l));
    const std::uint64_t offs = f.Size();
    for (auto o : offsets) f.V15(o);
    const std::uint64_t directory = f.Size();
    f.V7(5);
    const std::pair<std::uint32_t, std::uint64_t> entries[] = {{0x31, 36}, {0x32, 84}, {0x34, blockIds}, {0x35, ids}, {0x36, offs}};
    for (auto& [n, off] : entries) f.Guid(Id(n)).V15(off);
    std::vector<std::uint8_t> bytes = f.b;
    std::uint8_t d[10];
    const int n = EncodeVluint15(directory, d);
    std::copy(d, d + n, bytes.begin() + 28);
    return bytes;
}

struct DriverFixture : ::testing::Test {
    testsupport::TempDir dir;
    DriverPtr driver{CreateTableDriver()};
    std::string table = dir.File("roads.kvo");

    void Write(const TableSpec& t) { WriteFile(table, MakeTable(t)); }
    std::string Open() {
        return ThrownText([&] { driver->Open(Wide(table).c_str(), nullptr, nullptr); });
    }
};

TEST_F(DriverFixture, HeaderVariantsOpen) {
    struct Case {
        std::uint32_t magic, version;
        const char* error;
    };
    const Case cases[] = {
        {0x43444632, 0x200, ""},   {0x4B564F32, 0x2FF, ""}, {0x4B564F32, 0x9AB, ""},
        {0x4B564F33, 0x200, "Bad magic"}, {0x4B564F32, 0x300, "Bad version"},
    };
    for (const Case& c : cases) {
        TableSpec t;
        t.magic = c.magic;
        t.version = c.version;
        Write(t);
        EXPECT_EQ(Open(), c.error) << std::hex << c.magic << " " << c.version;
        if (!*c.error) {
            CIndexParamSet info;
            driver->GetTableInfo(&info);
            EXPECT_EQ(info.version, c.version);
            EXPECT_EQ(info.rowCount, 10 + 11 + 12);
            EXPECT_EQ(info.blockCount, 3);
            EXPECT_EQ(info.physicalFieldCount, 2);
            EXPECT_EQ(info.logicalFieldCount, 8);
            EXPECT_EQ(std::u16string(info.tableName.w_str()), u"roads");
            EXPECT_EQ(std::u16string(info.extentPath.w_str()), Wide(dir.File("roads.kvi")));
            EXPECT_EQ(std::u16string(info.projectionPath.w_str()), Wide(dir.File("roads.proj")));
        }
        driver->Close();
    }
}

TEST_F(DriverFixture, DirectoryChecks) {
    struct Case {
        bool blocks, physical, logical, reverse;
        const char* error;
    };
    const Case cases[] = {
        {true, true, true, true, ""},
        {false, false, false, false, "Block section not found"},
        {true, false, false, false, "Physical fields descriptor section not found"},
        {true, true, false, false, "Logical fields descriptor section not found"},
    };
    for (const Case& c : cases) {
        TableSpec t;
        t.blocks = c.blocks;
        t.physical = c.physical;
        t.logical = c.logical;
        t.reverseDirectory = c.reverse;
        t.beforeDirectory = [](Bytes& b) { b.Guid(Id(0x99)).V15(5); };
        Write(t);
        EXPECT_EQ(Open(), c.error);
        driver->Close();
    }
    EXPECT_EQ(ThrownText([&] { driver->Open(Wide(dir.File("none.kvo")).c_str(), nullptr, nullptr); }), "Can't open file");
    Write(TableSpec{});
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(Open(), "Can not open file (driver is busy)");
}

TEST_F(DriverFixture, ZeroBlocks) {
    TableSpec t;
    t.B = 0;
    Write(t);
    ASSERT_EQ(Open(), "");
    CIndexParamSet info;
    driver->GetTableInfo(&info);
    EXPECT_EQ(info.rowCount, 0);
    EXPECT_EQ(ThrownText([&] { driver->GetBlock(0, nullptr); }), "bad block number");
}

TEST_F(DriverFixture, CorruptFixtures) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> flaw;
        const char* error;
    };
    const Case cases[] = {
        {"truncated header", [](auto& b) { b.resize(6); }, "readDword: end of file"},
        {"directory past the end", [](auto& b) { b[28] = 0xFF; b[29] = 0x7F; }, "seek: end of file"},
        {"ten-byte vluint7 count", [](auto& b) {
             const std::size_t d = b[28] | (b[29] << 8);
             b.resize(d);
             b.insert(b.end(), 10, 0x80);
         }, "readVluint7: corrupted value"},
        {"huge directory count", [](auto& b) {
             const std::size_t d = b[28] | (b[29] << 8);
             b[d] = 0x7F;
         }, "Bad section directory"},
    };
    for (const Case& c : cases) {
        auto bytes = MakeTable(TableSpec{});
        c.flaw(bytes);
        WriteFile(table, bytes);
        EXPECT_EQ(Open(), c.error) << c.name;
    }
}

TEST_F(DriverFixture, BindingsPastTheDecodedRowAreRefused) {
    TableSpec t;
    t.offsetOfField0 = 0;
    Write(t);
    EXPECT_EQ(Open(), "");
    driver->Close();
    t.offsetOfField0 = 4;  // a 32-bit integer read at 4 of a 4-byte row
    Write(t);
    EXPECT_EQ(Open(), "Bad field binding");
}

TEST_F(DriverFixture, PhysicalFields) {
    Write(TableSpec{});
    ASSERT_EQ(Open(), "");
    CPhysicalFieldDescriptor d;
    driver->GetPhysicalField(1, &d);
    EXPECT_EQ(d.id.Data1, PhysId(1).Data1);
    EXPECT_EQ(d.parameter, -1);  // sign-extended ten-byte form
    EXPECT_EQ(ThrownText([&] { driver->GetPhysicalField(2, &d); }), "bad physical field number");
    for (bool cached : {false, true}) {
        if (cached) driver->LoadPhysicalFields();
        EXPECT_EQ(driver->FindPhysicalField(PhysId(1)), 1);
        EXPECT_EQ(driver->FindPhysicalField(PhysId(0)), 0);
        EXPECT_LT(driver->FindPhysicalField(Guid(1, 1)), 0);
    }
    EXPECT_EQ(driver->GetLogicalFieldPhysicalField(3, &d), 1);
    EXPECT_EQ(driver->GetLogicalFieldPhysicalField(8, &d), -1);
}

TEST_F(DriverFixture, LogicalFieldsInAnyOrder) {
    Write(TableSpec{});
    ASSERT_EQ(Open(), "");
    auto names = [&](std::vector<int> order) {
        std::vector<std::u16string> out;
        for (int i : order) {
            BYTE spec[64];
            CLogicalFieldDescription desc;
            desc.specInfo = spec;
            desc.specInfoCapacity = sizeof spec;
            EXPECT_EQ(driver->GetLogicalField(i, &desc), 2);
            out.push_back(desc.name.w_str());
            EXPECT_EQ(desc.id.Data1, LogId(i).Data1);
            EXPECT_EQ(driver->GetLogicalFieldSpecInfoSize(i), desc.specInfoSize);
        }
        return out;
    };
    const auto plain = names({5, 6, 2});
    driver->LoadLogicalFields();
    EXPECT_EQ(names({5, 6, 2}), plain);
    EXPECT_EQ(plain[0], u"Field5\u00E9");
    EXPECT_EQ(driver->FindLogicalField(LogId(6)), 6);
    EXPECT_EQ(driver->FindLogicalField(Guid(9, 9)), -1);
    EXPECT_EQ(driver->GetLogicalFieldType(7), 2);
    WCHAR buf[16];
    EXPECT_EQ(driver->GetLogicalFieldName(8, buf, sizeof buf), -1);
    buf[0] = u'#';
    EXPECT_EQ(driver->GetLogicalFieldName(0, buf, 13), 14);  // one byte too small
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(driver->GetLogicalFieldName(0, buf, 14), 14);
    EXPECT_EQ(std::u16string(buf), u"Field0");
    BYTE small[4];
    CLogicalFieldDescription desc;
    desc.specInfo = small;
    desc.specInfoCapacity = sizeof small;
    EXPECT_EQ(ThrownText([&] { driver->GetLogicalField(0, &desc); }), "insufficient space for logical field specInfo");
    EXPECT_EQ(ThrownText([&] { driver->GetLogicalField(0, nullptr); }), "NULL != pInfo");
    const int size = driver->GetLogicalFieldRecordSize(0);
    std::vector<BYTE> record(static_cast<std::size_t>(size));
    driver->ReadLogicalFieldRecord(0, record.data(), size);
    EXPECT_EQ(ReadGuidLE(record.data()).Data1, LogId(0).Data1);
    EXPECT_EQ(ThrownText([&] { driver->ReadLogicalFieldRecord(0, record.data(), size - 1); }), "insufficient space for full logInfo");
}

TEST_F(DriverFixture, BlocksAndMiniBlocks) {
    Write(TableSpec{});
    ASSERT_EQ(Open(), "");
    for (bool cached : {false, true}) {
        if (cached) driver->LoadBlocks();
        CBlockDescriptor b;
        driver->GetBlock(2, &b);
        EXPECT_EQ(b.rowCount, 12);
        EXPECT_EQ(driver->FindBlock(BlockId(1)), 1);
        EXPECT_LT(driver->FindBlock(Guid(5, 5)), 0);
        for (int blk = 2; blk >= 0; --blk)
            for (int p = 0; p < 2; ++p) {
                EXPECT_EQ(driver->GetMiniBlockSize(p, blk), 3);
                BYTE data[8] = {};
                CMiniBlockBuffer buf{sizeof data, data};
                driver->ReadMiniBlock(p, blk, &buf);
                EXPECT_EQ(data[0], blk);
                EXPECT_EQ(data[1], p);
                EXPECT_EQ(data[2], 0xEE);
            }
    }
    EXPECT_EQ(ThrownText([&] { driver->GetMiniBlockSize(0, 3); }), "bad block number");
    EXPECT_EQ(ThrownText([&] { driver->GetMiniBlockSize(2, 0); }), "bad fisical field number");
    BYTE data[4];
    CMiniBlockBuffer buf{sizeof data, data};
    driver->GetMiniBlockSize(0, 0);
    EXPECT_EQ(ThrownText([&] { driver->ReadMiniBlock(1, 2, &buf); }), "MiniBlockPhysData not found");
}

// Tables above the size held in memory are read through the reader's
// window: every answer is the same as for the held table.
TEST_F(DriverFixture, LargeAndSmallTablesReadAlike) {
    auto answers = [&](std::size_t padding) {
        TableSpec t;
        t.padding = padding;
        Write(t);
        DriverPtr d{CreateTableDriver()};
        EXPECT_EQ(ThrownText([&] { d->Open(Wide(table).c_str(), nullptr, nullptr); }), "");
        std::vector<std::int64_t> seen;
        CIndexParamSet info;
        d->GetTableInfo(&info);
        seen.insert(seen.end(), {info.physicalFieldCount, info.logicalFieldCount, info.rowCount, info.blockCount});
        seen.push_back(d->FindPhysicalField(PhysId(1)));
        seen.push_back(d->FindPhysicalField(Guid(9, 9)));
        for (int l : {5, 6, 2, 7, 0}) {
            WCHAR name[64];
            seen.push_back(d->GetLogicalFieldName(l, name, sizeof name));
            seen.push_back(name[0]);
            CPhysicalFieldDescriptor pd;
            seen.push_back(d->GetLogicalFieldPhysicalField(l, &pd));
            seen.push_back(pd.parameter);
        }
        for (int blk = 2; blk >= 0; --blk)
            for (int p = 0; p < 2; ++p) {
                seen.push_back(d->GetMiniBlockSize(p, blk));
                BYTE data[3] = {};
                CMiniBlockBuffer buf{sizeof data, data};
                d->ReadMiniBlock(p, blk, &buf);
                seen.insert(seen.end(), {data[0], data[1], data[2]});
            }
        d->Close();
        return seen;
    };
    const std::vector<std::int64_t> held = answers(0);
    EXPECT_EQ(answers((std::size_t{1} << 20) + 1), held);
    EXPECT_EQ(held[4], 1);
    EXPECT_LT(held[5], 0);
}

TEST_F(DriverFixture, Companion) {
    struct Case {
        const char* name;
        KviSpec k;
        bool accepted;
        bool duplicate = false;
    };
    KviSpec base;
    KviSpec otherBlocks = base;
    otherBlocks.blocks = 2;
    KviSpec otherTable = base;
    otherTable.table = Guid(3, 3);
    KviSpec wildcard = base;
    std::memset(&wildcard.table, 0xFF, sizeof(GUID));
    KviSpec unknownField = base;
    unknownField.fields = {1, 42};
    KviSpec v9 = base;
    v9.magic = 0x4B564939;
    v9.version = 0x900;
    v9.kind = 6;
    KviSpec badVersion = base;
    badVersion.version = 0x201;
    const Case cases[] = {{"plain", base, true},          {"other block count", otherBlocks, false},
                          {"other table", otherTable, false}, {"wildcard table", wildcard, true},
                          {"one id, two fields", base, false, true},    {"unknown field", unknownField, false},
                          {"V9 with 64-bit boxes", v9, true}, {"bad version", badVersion, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableSpec t;
        t.duplicateLogicalId = c.duplicate;
        Write(t);
        WriteFile(dir.File("roads.kvi"), MakeKvi(c.k));
        ASSERT_EQ(Open(), "");
        EXPECT_EQ(driver->HasExtent(1), c.accepted);
        EXPECT_FALSE(driver->HasExtent(0));
        if (c.accepted) {
            CFieldExtent e;
            driver->GetFieldExtent(1, &e);
            EXPECT_EQ(e.originX, 1000);
            EXPECT_EQ(e.originY, 2000);
            EXPECT_EQ(e.gridSize, 0.01);
            CBlockExtent be;
            driver->GetBlockExtent(1, 0, &be);
            EXPECT_EQ(be.kind, c.k.kind);
            // (5, 10, 105, 210) stands for x 1000.05 .. 1001.05, y 2000.1 .. 2002.1.
            EXPECT_NEAR(e.originX + static_cast<double>(be.xmin) * e.gridSize, 1000.05, 1e-9);
            EXPECT_NEAR(e.originX + static_cast<double>(be.xmax) * e.gridSize, 1001.05, 1e-9);
            EXPECT_NEAR(e.originY + static_cast<double>(be.ymin) * e.gridSize, 2000.1, 1e-9);
            EXPECT_NEAR(e.originY + static_cast<double>(be.ymax) * e.gridSize, 2002.1, 1e-9);
            driver->GetBlockExtent(1, 2, &be);
            EXPECT_EQ(be.xmin, 7);
            driver->GetBlockExtent(1, 1, &be);
            EXPECT_EQ(be.xmin, 6);
        } else {
            CFieldExtent e;
            EXPECT_EQ(ThrownText([&] { driver->GetFieldExtent(1, &e); }), "Field has no extent");
        }
        driver->Close();
    }
    std::filesystem::remove(dir.File("roads.kvi"));
    ASSERT_EQ(Open(), "");
    EXPECT_FALSE(driver->HasExtent(1));
    CBlockExtent be;
    EXPECT_EQ(ThrownText([&] { driver->GetBlockExtent(1, 0, &be); }), "Field has no extent");
}

}  // namespace
