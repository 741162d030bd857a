// "WEI2" files made field by field here: attribute tables, the sector
// bearings, unit scales, pair-coded columns and damaged heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/weights/weightfiles/Wei2File.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

using namespace netweights;

namespace {

struct Attribute {
    Attribute(BYTE k, std::string n, std::uint32_t t = 1, std::uint32_t u = 0, std::string e = {})
        : kind(k), name(std::move(n)), type(t), unit(u), extra(std::move(e)) {}
    BYTE kind;
    std::string name;
    std::uint32_t type, unit;
    std::string extra;
};

std::string Word(std::uint32_t w) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(w >> (8 * i));
    return s;
}

std::string Le(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    return Word(static_cast<std::uint32_t>(b)) + Word(static_cast<std::uint32_t>(b >> 32));
}

std::string StreamBytes(CBitStream& s) {
    const std::uint32_t n = s.Finish();
    s.RewindForRead();
    s.Seek(0);
    std::string out;
    for (std::uint32_t i = 0; i < n; i += 4) out += Word(s.ReadUInt32());
    return out;
}

// Integer column of kind 1 over the values.
std::string IntColumn(const std::vector<std::int32_t>& values, const netcoders::CIntCoderParams& params = {}) {
    CBitStream out(0);
    out.OpenMemory(4096, 1024);
    packed::CPackedIntColumn c;
    c.Attach(params, &out);
    c.BeginScan();
    for (std::int32_t v : values) c.ScanInt(v);
    EXPECT_EQ(c.EndScan(), 1);
    c.BeginWrite();
    for (std::int32_t v : values) c.WriteInt(v);
    c.EndWrite();
    return StreamBytes(out);
}

// The row part: block ids, direction codes (of codeBytes bytes, the first
// one given) and a bit each.
std::string Rows(const std::vector<std::int32_t>& ids, const std::vector<BYTE>& codes, const std::vector<int>& bits,
                 std::uint32_t codeBytes = 1) {
    CBitStream out(0);
    out.OpenMemory(4096, 1024);
    packed::CPackedRunIntColumn v;
    v.Attach({}, &out);
    packed::SRunDictParams p;
    p.keyMaxBytes = codeBytes;
    packed::CPackedRunDictColumn c;
    c.Attach(p, &out);
    std::vector<std::vector<BYTE>> wide(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        wide[i].assign(codeBytes, 0x5A);
        wide[i][0] = codes[i];
    }
    v.BeginScan();
    for (std::int32_t x : ids) v.ScanInt(x);
    EXPECT_EQ(v.EndScan(), 1);
    c.BeginScan();
    for (auto& x : wide) c.Scan({8 * codeBytes, x.data()});
    EXPECT_EQ(c.EndScan(), 1);
    v.BeginWrite();
    c.BeginWrite();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        v.WriteInt(ids[i]);
        c.Write({8 * codeBytes, wide[i].data()});
        out.WriteBit(static_cast<std::uint32_t>(bits[i]));
    }
    v.EndWrite();
    c.EndWrite();
    return StreamBytes(out);
}

// A column-wise file of one block: the row part, then one integer column
// per decoded column.
std::string File(const std::vector<Attribute>& attributes, std::size_t records,
                 const std::vector<std::vector<std::int32_t>>& columns, std::uint32_t codeBytes = 1,
                 const netcoders::CIntCoderParams& params = {}) {
    std::string head;
    for (const Attribute& a : attributes) {
        head.push_back(static_cast<char>(a.kind));
        head.push_back(static_cast<char>(a.name.size()));
        head += a.name + Word(a.type);
        head.push_back(static_cast<char>(a.unit));
        head.push_back(static_cast<char>(a.extra.size()));
        head += a.extra;
    }
    while (head.size() % 4) head.push_back('\0');
    const std::uint32_t table = 24 + static_cast<std::uint32_t>(head.size());
    const std::uint32_t block = table + 8;
    std::vector<std::int32_t> ids(records);
    std::vector<BYTE> codes(records);
    std::vector<int> bits(records);
    for (std::size_t i = 0; i < records; ++i) ids[i] = static_cast<std::int32_t>(i * 10), codes[i] = i % 4, bits[i] = i % 2;
    std::string body = Rows(ids, codes, bits, codeBytes);
    std::string positions = Word(block + 4 * (1 + static_cast<std::uint32_t>(columns.size())));
    std::uint32_t at = block + 4 * (1 + static_cast<std::uint32_t>(columns.size())) + static_cast<std::uint32_t>(body.size());
    for (const auto& c : columns) {
        const std::string bytes = IntColumn(c, params);
        positions += Word(at);
        at += static_cast<std::uint32_t>(bytes.size());
        body += bytes;
    }
    return Word(kWei2Tag) + Word(kWei2Columns) + Word(static_cast<std::uint32_t>(records)) + Word(1000) + Word(table) +
           Word(static_cast<std::uint32_t>(attributes.size())) + head + Word(block) + Word(at) + positions + body;
}

// A damaged-file exception that names the file: the archive exception
// (cause 5) or the engine error of a read past the end.
bool NamesFile(CException* e, const std::u16string& name) {
    if (auto* a = dynamic_cast<CArchiveException*>(e))
        return a->m_cause == CArchiveException::badIndex && a->m_strFileName.find(name) != std::u16string::npos;
    if (auto* im = dynamic_cast<CIMExceptionEx*>(e)) return im->Text1() && std::u16string(im->Text1()).find(name) != std::u16string::npos;
    return false;
}

struct Opened {
    testsupport::TempDir dir{"wei2"};
    CMyUnkPtr<CWeightsFileI> file;
    CMyUnkPtr<CWeightsBlockI> block;
    explicit Opened(const std::string& bytes) {
        { std::ofstream(dir.File("f.wt2"), std::ios::binary) << bytes; }
        OpenWeightsFile(dir.Win("f.wt2"), file);
        file->OpenBlock(0, block);
    }
    std::uint32_t Index(const char16_t* name) const {
        std::uint32_t i = 999;
        EXPECT_TRUE(file->FindAttribute(name, &i));
        return i;
    }
};

TEST(Wei2File, SectorsReadAsBearingsAndSectorZeroAsNull) {
    // Sectors 1 and 4 are 90 and 0 degrees (-30 s + 120); 0 has no
    // direction and reads as null, never as 120.
    const Opened o(File({{99, "FromSector"}, {99, "ToSector"}}, 3, {{1, 4, 0}, {0, 11, 12}}));
    EXPECT_EQ(o.file->GetAttributeCount(), 4u);
    const std::uint32_t from = o.Index(u"fromazimuth"), to = o.Index(u"ToAzimuth");
    EXPECT_EQ(from, 2u);
    std::uint32_t none = 0;
    EXPECT_FALSE(o.file->FindAttribute(u"FromSector", &none));
    float scale = -1;
    EXPECT_TRUE(o.file->GetAttributeScale(from, &scale));
    EXPECT_EQ(scale, 0.0f);  // an offset: no plain factor
    struct Case {
        std::uint32_t slot, attribute;
        float value;
        int null;
    } const cases[] = {{0, from, 90, 0}, {1, from, 0, 0}, {2, from, 0, 1}, {0, to, 0, 1}, {1, to, -210, 0}, {2, to, -240, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot * 10 + c.attribute);
        float v = -1;
        int null = -1;
        EXPECT_TRUE(o.block->GetValueEx(c.slot, c.attribute, &v, &null));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(null, c.null);
        EXPECT_EQ(o.block->GetValue(c.slot, c.attribute, &v), c.null == 0);
    }
    // The row part: block ids, direction code | bit << 2.
    float v = 0;
    EXPECT_TRUE(o.block->GetValue(2, 0, &v));
    EXPECT_EQ(v, 20.0f);
    EXPECT_TRUE(o.block->GetValue(1, 1, &v));
    EXPECT_EQ(v, 5.0f);
    EXPECT_FALSE(o.block->GetValue(3, 0, &v));
    EXPECT_FALSE(o.block->GetValue(0, 4, &v));
}

TEST(Wei2File, AzimuthsPresentKeepTheSectors) {
    const Opened o(File({{99, "FromSector"}, {99, "ToSector"}, {99, "FromAzimuth"}}, 1, {{0}, {4}, {7}}));
    const std::uint32_t s = o.Index(u"FromSector");
    float v = -1;
    EXPECT_TRUE(o.block->GetValue(0, s, &v));
    EXPECT_EQ(v, 0.0f);
}

TEST(Wei2File, UnitScalesAreExactDoubles) {
    struct Case {
        std::uint32_t unit;
        std::uint64_t bits;
        double value;
    } const cases[] = {
        {11, 0x3EA4D99596BD925Aull, 6.213765977145769e-07}, {12, 0x3EDA0FFAFC6CF6F1ull, 6.2137659771457696e-06},
        {13, 0x3F1049FCDDC41A57ull, 6.21376597714577e-05},  {14, 0x3F445C7C153520ECull, 0.0006213765977145769},
        {15, 0x3FE3E2512CB5E226ull, 0.6213765977145769},    {20, 0x3F50624DD2F1A9FCull, 0.001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(UnitScale(c.unit)), c.bits) << c.unit;
        EXPECT_EQ(UnitScale(c.unit), c.value) << c.unit;
    }
    EXPECT_EQ(UnitScale(0), 0.0);
    EXPECT_EQ(UnitScale(1), 0.0);
    // A unit-14 attribute without a scale of its own; unit 1 with one.
    const Opened o(File({{0, "Len", 1, 14}, {0, "Time", 1, 1, Le(0.25)}}, 2, {{10, 20}, {8, 3}}));
    float scale = 0, v = 0;
    EXPECT_TRUE(o.file->GetAttributeScale(2, &scale));
    EXPECT_EQ(scale, static_cast<float>(0.0006213765977145769));
    EXPECT_TRUE(o.block->GetValue(1, 2, &v));
    EXPECT_EQ(v, static_cast<float>(20 * 0.0006213765977145769));
    EXPECT_TRUE(o.block->GetValue(0, 3, &v));
    EXPECT_EQ(v, 2.0f);
    EXPECT_FALSE(o.file->GetAttributeScale(4, &scale));
}

TEST(Wei2File, PairCodedColumnsSplitByTheirModulus) {
    // Modulus 7, stored 0: f = 3 * 8 + 0 = 24, g = 3 + 3 = 6: halves 6 and 3.
    // The attribute flag follows the modulus.
    const std::string extra = std::string("\x01", 1) + std::string("\x07\x00\x00\x00", 4);
    std::string pair = extra;
    pair[0] = static_cast<char>(0x01 | (0x07 << 1));
    pair[1] = 0;
    pair[4] = 0x02;  // bit 33: the flag
    const Opened o(File({{99, "Turn", 1, 0, pair}}, 2, {{0, -24}}));
    ASSERT_EQ(o.file->GetAttributeCount(), 4u);
    const std::uint32_t from = o.Index(u"FromTurn"), to = o.Index(u"ToTurn");
    int flag = -1;
    EXPECT_TRUE(o.file->GetAttributeFlag(from, &flag));
    EXPECT_EQ(flag, 1);
    float v = 0;
    EXPECT_TRUE(o.block->GetValue(0, from, &v));
    EXPECT_EQ(v, 6.0f);
    EXPECT_TRUE(o.block->GetValue(0, to, &v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_TRUE(o.block->GetValue(1, from, &v));  // f = 0: both halves 0
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(o.block->GetValue(1, to, &v));
    EXPECT_EQ(v, 0.0f);
}

// The block's values of an attribute at once equal GetValue slot by slot
// (nulls, scales, sector bearings, pair halves and the row part).
TEST(Wei2File, PlainValuesEqualTheValuesOneByOne) {
    const std::string pair = std::string(1, static_cast<char>(0x01 | (0x07 << 1))) + std::string("\0\0\0\x02", 4);
    const std::string files[] = {
        File({{99, "FromSector"}, {99, "ToSector"}}, 3, {{1, 4, 0}, {0, 11, 12}}),
        File({{0, "Len", 1, 14}, {0, "Time", 1, 1, Le(0.25)}}, 2, {{10, 20}, {8, 3}}),
        File({{99, "Turn", 1, 0, pair}}, 2, {{0, -24}}),
        File({{0, "Rise"}, {0, "Drop", 1, 1, Le(0.5)}}, 3, {{-5, 0, 7}, {-3, 9, -1}}),
    };
    for (std::size_t f = 0; f < std::size(files); ++f) {
        const Opened o(files[f]);
        for (std::uint32_t a = 0; a < o.file->GetAttributeCount(); ++a) {
            SCOPED_TRACE(f * 100 + a);
            const float* values = nullptr;
            const std::uint8_t* ok = nullptr;
            std::uint32_t count = 0;
            ASSERT_TRUE(o.block->GetPlainValues(a, &values, &ok, &count));
            ASSERT_EQ(count, o.file->GetRecordCount());
            bool every = true;
            for (std::uint32_t slot = 0; slot < count; ++slot) {
                float v = -7;
                const bool read = o.block->GetValue(slot, a, &v);
                every = every && read;
                EXPECT_EQ(!ok || ok[slot] != 0, read) << slot;
                if (read) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(values[slot]), std::bit_cast<std::uint32_t>(v)) << slot;
                }
            }
            // No flags when every slot reads.
            EXPECT_EQ(ok == nullptr, every);
        }
        const float* values = nullptr;
        const std::uint8_t* ok = nullptr;
        std::uint32_t count = 0;
        EXPECT_FALSE(o.block->GetPlainValues(o.file->GetAttributeCount(), &values, &ok, &count));
    }
}

// A value equal to its column's null parameter reads as null, slot by
// slot and in the block's values at once; the others read as stored.
TEST(Wei2File, NullParameterValuesReadAsNull) {
    netcoders::CIntCoderParams params;
    params.HasNull = true;
    params.Null = 20;
    const Opened o(File({{0, "Len"}}, 4, {{10, 20, 30, 20}}, 1, params));
    const std::uint32_t len = o.Index(u"Len");
    const float* values = nullptr;
    const std::uint8_t* ok = nullptr;
    std::uint32_t count = 0;
    ASSERT_TRUE(o.block->GetPlainValues(len, &values, &ok, &count));
    ASSERT_EQ(count, 4u);
    const float expected[] = {10, 0, 30, 0};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        float v = -1;
        int null = -1;
        EXPECT_TRUE(o.block->GetValueEx(slot, len, &v, &null));
        EXPECT_EQ(null, slot % 2);
        EXPECT_EQ(v, expected[slot]);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok[slot], slot % 2 ? 0 : 1);
        EXPECT_EQ(values[slot], expected[slot]);
    }
}

TEST(Wei2File, IntegerPairsSplitOnlyInColumnWiseFiles) {
    // An attribute Len of type 22: FromLen and ToLen column-wise, one Len
    // row-wise; type 71 gives name + X / Y with the stored offsets.
    const std::string points = Le(100.0) + Le(200.0) + Le(0.5);
    std::string bytes = File({{3, "Len", 22}, {3, "P", 71, 0, points}}, 1, {});
    testsupport::TempDir dir("wei2pairs");
    for (const std::uint32_t layout : {kWei2Columns, kWei2Rows}) {
        std::memcpy(bytes.data() + 4, Word(layout).data(), 4);
        { std::ofstream(dir.File("p.wt2"), std::ios::binary) << bytes; }
        CWei2File f;
        f.Open(dir.Win("p.wt2"));
        std::vector<std::u16string> names;
        for (std::uint32_t i = 0; i < f.GetAttributeCount(); ++i) names.push_back(f.Attributes().Get(i)->name);
        const std::vector<std::u16string> expected =
            layout == kWei2Columns ? std::vector<std::u16string>{u"BlockID", u"Direction", u"FromLen", u"ToLen", u"PX", u"PY"}
                                   : std::vector<std::u16string>{u"BlockID", u"Direction", u"Len", u"PX", u"PY"};
        EXPECT_EQ(names, expected);
        const SWeightAttribute& y = *f.Attributes().Get(static_cast<std::uint32_t>(names.size() - 1));
        EXPECT_EQ(y.offset, 200.0);
        EXPECT_EQ(y.scale, 0.5);
    }
}

TEST(Wei2File, DamagedHeadsAreRefusedNamingTheFile) {
    const std::string good = File({{99, "FromSector"}, {0, "Time", 1, 1, Le(0.25)}}, 2, {{1, 2}, {3, 4}});
    std::vector<std::string> bad;
    for (std::size_t n : {0, 8, 23, 30, 40}) bad.push_back(good.substr(0, n));
    std::string layout = good;
    layout[4] = 1;
    bad.push_back(layout);
    std::string zero = good;
    std::memset(zero.data() + 12, 0, 4);
    bad.push_back(zero);
    std::string shortScale = File({{0, "Time", 1, 1, "1234567"}}, 1, {{1}});
    bad.push_back(shortScale);
    std::string table = good;
    std::memcpy(table.data() + 16, "\xF0\xFF\xFF\x7F", 4);
    bad.push_back(table);
    testsupport::TempDir dir("wei2bad");
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        { std::ofstream(dir.File("b.wt2"), std::ios::binary) << bad[i]; }
        CWei2File f;
        bool refused = false;
        try {
            f.Open(dir.Win("b.wt2"));
        } catch (CException* e) {
            refused = NamesFile(e, u"b.wt2");
            e->Delete();
        }
        EXPECT_TRUE(refused);
    }
    const Opened o(good);
    CMyUnkPtr<CWeightsBlockI> block;
    bool raised = false;
    try {
        o.file->OpenBlock(1, block);
    } catch (CArchiveException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
}

// A file cut anywhere is refused when it opens: the engine error -11 with
// the path and what is wrong; the whole file opens.
TEST(Wei2File, EveryCutIsRefusedAtOpen) {
    const std::string good = File({{99, "FromSector"}, {0, "Time", 1, 1, Le(0.25)}}, 2, {{1, 2}, {3, 4}});
    testsupport::TempDir dir("wei2cut");
    for (std::size_t n = 0; n <= good.size(); ++n) {
        SCOPED_TRACE(n);
        { std::ofstream(dir.File("c.wt2"), std::ios::binary) << good.substr(0, n); }
        CMyUnkPtr<CWeightsFileI> file;
        CIMErrorInfo error;
        try {
            OpenWeightsFile(dir.Win("c.wt2"), file);
        } catch (CException* e) {
            CIMExceptionEx::ReportTo(e, &error);
            e->Delete();
        }
        if (n == good.size()) {
            EXPECT_TRUE(file);
            continue;
        }
        EXPECT_FALSE(file);
        EXPECT_EQ(error.Code(), -11);
        EXPECT_EQ(std::u16string(error.Text1()), dir.Win("c.wt2"));
        EXPECT_NE(std::u16string(error.Text2()), u"");
    }
}

// A block outside the file, or one with more records than its row part has
// direction bits, is refused when the file opens, naming the file and the
// cause.
TEST(Wei2File, BlocksOutsideTheFileOrShorterThanTheirRecordsAreRefused) {
    const std::string good = File({{0, "Time", 1, 1, Le(0.25)}}, 2, {{1, 2}});
    auto word = [](const std::string& b, std::size_t at) {
        std::uint32_t w = 0;
        std::memcpy(&w, b.data() + at, 4);
        return w;
    };
    const std::size_t table = word(good, 16);
    std::vector<std::string> bad;
    std::string huge = good;  // 2^30 records, one block of a few bytes
    std::memcpy(huge.data() + 8, Word(1u << 30).data(), 4);
    std::memcpy(huge.data() + 12, Word(1u << 30).data(), 4);
    bad.push_back(huge);
    std::string past = good;
    std::memcpy(past.data() + table + 4, Word(static_cast<std::uint32_t>(good.size()) + 4).data(), 4);
    bad.push_back(past);
    std::string backwards = good;
    std::memcpy(backwards.data() + table + 4, Word(word(good, table) - 4).data(), 4);
    bad.push_back(backwards);
    testsupport::TempDir dir("wei2block");
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        { std::ofstream(dir.File("b.wt2"), std::ios::binary) << bad[i]; }
        CMyUnkPtr<CWeightsFileI> file;
        bool refused = false;
        try {
            OpenWeightsFile(dir.Win("b.wt2"), file);
        } catch (CException* e) {
            const auto* im = dynamic_cast<CIMExceptionEx*>(e);
            refused = im && NamesFile(e, u"b.wt2") && im->Code() == -11 && im->Text2() && im->Text2()[0] != 0;
            e->Delete();
        }
        EXPECT_TRUE(refused);
    }
    const Opened o(good);
    float v = 0;
    EXPECT_TRUE(o.block->GetValue(1, o.Index(u"Time"), &v));
}

}  // namespace

// Direction codes longer than a value can be (here 16 and 24 bytes) are
// damage: the block's rows are refused, with nothing written past the
// value's buffer; 8-byte codes still read (their first byte).
TEST(Wei2File, OverlongRowCodesRefuseTheRows) {
    for (std::uint32_t bytes : {1u, 8u, 16u, 24u}) {
        SCOPED_TRACE(bytes);
        const Opened o(File({{0, "Len"}}, 3, {{10, 20, 30}}, bytes));
        const std::uint32_t len = o.Index(u"Len");
        float v = -1;
        EXPECT_EQ(o.block->GetValue(2, 1, &v), bytes <= 8);
        EXPECT_EQ(o.block->GetValue(1, len, &v), bytes <= 8);
        if (bytes <= 8) {
            EXPECT_EQ(v, 20.0f);
            EXPECT_TRUE(o.block->GetValue(2, 1, &v));
            EXPECT_EQ(v, 2.0f);  // code 2, bit 0
        }
    }
}

// A column-wise block decodes a column's own part without the row part:
// with damaged direction codes, Len reads until the rows are queried; from
// then on every query of the block is false. An intact block reads the
// same whichever part is queried first.
TEST(Wei2File, ColumnsReadWithoutTheRowPartUntilItFails) {
    for (std::uint32_t bytes : {1u, 16u}) {
        SCOPED_TRACE(bytes);
        const Opened o(File({{0, "Len"}}, 3, {{10, 20, 30}}, bytes));
        const std::uint32_t len = o.Index(u"Len");
        float v = -1;
        EXPECT_TRUE(o.block->GetValue(1, len, &v));
        EXPECT_EQ(v, 20.0f);
        EXPECT_EQ(o.block->GetValue(2, 1, &v), bytes == 1);
        if (bytes == 1) {
            EXPECT_EQ(v, 2.0f);
        }
        EXPECT_EQ(o.block->GetValue(0, 0, &v), bytes == 1);
        if (bytes == 1) {
            EXPECT_EQ(v, 0.0f);
        }
        EXPECT_EQ(o.block->GetValue(2, len, &v), bytes == 1);
        if (bytes == 1) {
            EXPECT_EQ(v, 30.0f);
        }
    }
}

namespace {

// A column-wise file of several blocks of `perBlock` records (the last
// may hold fewer): per block its columns, one integer column per
// attribute.
std::string BlocksFile(const std::vector<Attribute>& attributes, std::uint32_t perBlock,
                       const std::vector<std::vector<std::vector<std::int32_t>>>& blocks,
                       const netcoders::CIntCoderParams& params = {}) {
    std::string head;
    for (const Attribute& a : attributes) {
        head.push_back(static_cast<char>(a.kind));
        head.push_back(static_cast<char>(a.name.size()));
        head += a.name + Word(a.type);
        head.push_back(static_cast<char>(a.unit));
        head.push_back(static_cast<char>(a.extra.size()));
        head += a.extra;
    }
    while (head.size() % 4) head.push_back('\0');
    const std::uint32_t table = 24 + static_cast<std::uint32_t>(head.size());
    std::uint32_t at = table + 4 * static_cast<std::uint32_t>(blocks.size() + 1);
    std::uint32_t records = 0;
    std::string offsets, body;
    for (const auto& columns : blocks) {
        const std::size_t n = columns.at(0).size();
        std::vector<std::int32_t> ids(n);
        std::vector<BYTE> codes(n);
        std::vector<int> bits(n);
        for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::int32_t>(records + i), codes[i] = i % 4, bits[i] = i % 3 == 0;
        records += static_cast<std::uint32_t>(n);
        offsets += Word(at);
        const std::string rows = Rows(ids, codes, bits);
        std::vector<std::string> parts;
        for (const auto& c : columns) parts.push_back(IntColumn(c, params));
        std::uint32_t next = at + 4 * static_cast<std::uint32_t>(1 + columns.size());
        std::string positions = Word(next);
        next += static_cast<std::uint32_t>(rows.size());
        for (const std::string& p : parts) {
            positions += Word(next);
            next += static_cast<std::uint32_t>(p.size());
        }
        body += positions + rows;
        for (const std::string& p : parts) body += p;
        at = next;
    }
    offsets += Word(at);
    return Word(kWei2Tag) + Word(kWei2Columns) + Word(records) + Word(perBlock) + Word(table) +
           Word(static_cast<std::uint32_t>(attributes.size())) + head + offsets + body;
}

}  // namespace

// Blocks whose columns begin with the same heads (the same values in
// another order) and blocks whose heads differ, read in orders that go
// back and forth between them and between the columns: every value reads
// as stored.
TEST(Wei2File, BlocksReadInAnyOrderGiveTheirOwnValues) {
    constexpr std::uint32_t kPer = 300;
    std::vector<std::int32_t> a(kPer), b(kPer), c(kPer), d(kPer), last(120);
    for (std::uint32_t i = 0; i < kPer; ++i) {
        a[i] = static_cast<std::int32_t>((i * 37) % 251) - 40;
        c[i] = static_cast<std::int32_t>(i * i % 9000);
    }
    b.assign(a.rbegin(), a.rend());
    d = a;
    std::rotate(d.begin(), d.begin() + 77, d.end());
    for (std::size_t i = 0; i < last.size(); ++i) last[i] = a[i] + 3;
    // Per block: Len, Time.
    const std::vector<std::vector<std::vector<std::int32_t>>> blocks = {
        {a, c}, {b, c}, {c, a}, {d, b}, {last, std::vector<std::int32_t>(last.rbegin(), last.rend())}};
    const std::string bytes = BlocksFile({{0, "Len"}, {0, "Time", 1, 1, Le(0.5)}}, kPer, blocks);
    const std::vector<std::vector<std::uint32_t>> orders = {
        {0, 1, 2, 3, 4}, {0, 1, 0, 3, 1}, {2, 0, 2, 1, 4, 3, 0}, {4, 0, 4, 3, 3}};
    for (std::size_t o = 0; o < orders.size(); ++o) {
        for (int firstColumn = 0; firstColumn < 2; ++firstColumn) {
            SCOPED_TRACE(o * 10 + static_cast<std::size_t>(firstColumn));
            const Opened f(bytes);
            const std::uint32_t columns[2] = {f.Index(u"Len"), f.Index(u"Time")};
            const double scales[2] = {1.0, 0.5};
            for (std::uint32_t n : orders[o]) {
                CMyUnkPtr<CWeightsBlockI> block;
                f.file->OpenBlock(n, block);
                for (int k = 0; k < 2; ++k) {
                    const int column = (k + firstColumn) % 2;
                    const auto& want = blocks[n][static_cast<std::size_t>(column)];
                    const float* values = nullptr;
                    const std::uint8_t* ok = nullptr;
                    std::uint32_t count = 0;
                    ASSERT_TRUE(block->GetPlainValues(columns[column], &values, &ok, &count)) << n;
                    ASSERT_EQ(count, want.size());
                    EXPECT_EQ(ok, nullptr);
                    for (std::uint32_t i = 0; i < count; ++i)
                        ASSERT_EQ(values[i], static_cast<float>(want[i] * scales[column])) << n << " " << i;
                }
            }
        }
    }
}

// The column read whole last, stepped for another block: the steps write
// the values as stored, however many of them a caller takes (codes past
// the look-up table among them), the rest is read at the end, and the
// block opened next holds the whole column. A block alive under that
// number is not stepped.
TEST(Wei2File, StepsBesideAnotherLoopGiveTheColumnAsStored) {
    constexpr std::uint32_t kPer = 300;
    std::vector<std::int32_t> a(kPer), b(kPer), c(kPer), last(120);
    for (std::uint32_t i = 0; i < kPer; ++i) {
        a[i] = static_cast<std::int32_t>((i * 37) % 251) - 40;
        // Rare large values: codes the look-up table does not give.
        if (i % 41 == 5) a[i] = 1 << (12 + i % 7);
        c[i] = static_cast<std::int32_t>(i * i % 9000);
    }
    b.assign(a.rbegin(), a.rend());
    for (std::size_t i = 0; i < last.size(); ++i) last[i] = a[i] * 3;
    const std::vector<std::vector<std::vector<std::int32_t>>> blocks = {{a, c}, {b, c}, {c, a}, {last, last}};
    // Running differences, and differences from a base.
    netcoders::CIntCoderParams based;
    based.HasBase = true;
    based.Base = 100;
    struct SCase {
        bool based;
        std::uint32_t taken;  // steps a block at most
    };
    for (const SCase run : std::vector<SCase>{{false, 0}, {false, 1}, {false, 57}, {false, 299}, {false, 1000},
                                              {true, 0}, {true, 1}, {true, 57}, {true, 299}, {true, 1000}}) {
        const std::uint32_t taken = run.taken;
        SCOPED_TRACE(std::to_string(run.based) + " " + std::to_string(taken));
        const std::string bytes = BlocksFile({{0, "Len"}, {0, "Time", 1, 1, Le(0.5)}}, kPer, blocks,
                                             run.based ? based : netcoders::CIntCoderParams{});
        Opened f(bytes);
        const std::uint32_t len = f.Index(u"Len");
        const float* values = nullptr;
        const std::uint8_t* ok = nullptr;
        std::uint32_t count = 0;
        // Nothing read whole yet: nothing to step.
        netcoders::SValueSteps steps;
        EXPECT_FALSE(f.file->BeginSteps(kPer, steps));
        ASSERT_TRUE(f.block->GetPlainValues(len, &values, &ok, &count));
        // Block 0 is alive (held here).
        EXPECT_FALSE(f.file->BeginSteps(7, steps));
        for (std::uint32_t n = 1; n < blocks.size(); ++n) {
            SCOPED_TRACE(n);
            const std::vector<std::int32_t>& want = blocks[n][0];
            ASSERT_TRUE(f.file->BeginSteps(n * kPer + 3, steps));
            const std::uint32_t* const first = steps.out;
            std::uint32_t stepped = 0;
            for (; stepped < taken && steps.out != steps.end; ++stepped) steps.Step();
            ASSERT_EQ(steps.out - first, std::min<std::size_t>(taken, want.size()));
            for (std::uint32_t i = 0; i < steps.out - first; ++i)
                ASSERT_EQ(static_cast<std::int32_t>(first[i]), want[i]) << i;
            f.file->EndSteps(steps);
            CMyUnkPtr<CWeightsBlockI> block;
            f.file->OpenBlock(n, block);
            ASSERT_TRUE(block->GetPlainValues(len, &values, &ok, &count));
            ASSERT_EQ(count, want.size());
            for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(values[i], static_cast<float>(want[i])) << i;
        }
        // Stepped and let go: the block opens afresh with the same values.
        ASSERT_TRUE(f.file->BeginSteps(kPer, steps));
        f.file->EndSteps(steps);
        f.file->ReleaseSteps();
        CMyUnkPtr<CWeightsBlockI> again;
        f.file->OpenBlock(1, again);
        ASSERT_TRUE(again->GetPlainValues(len, &values, &ok, &count));
        for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(values[i], static_cast<float>(b[i]));
        // The other column, read whole, is the one stepped next.
        ASSERT_TRUE(again->GetPlainValues(f.Index(u"Time"), &values, &ok, &count));
        ASSERT_TRUE(f.file->BeginSteps(2 * kPer, steps));
        const std::uint32_t* const first = steps.out;
        while (steps.out != steps.end) steps.Step();
        for (std::uint32_t i = 0; i < kPer; ++i) ASSERT_EQ(static_cast<std::int32_t>(first[i]), a[i]) << i;
        f.file->EndSteps(steps);
    }
}
