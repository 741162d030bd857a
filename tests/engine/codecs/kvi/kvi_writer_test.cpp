#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/codecs/sections/Sections.h"
#include "extractor/kvowriter/TableReadBack.h"

using namespace kvcodec;
using coordsys::CShapeRecord;

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char t[] = "/tmp/kviwriterXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

SKviFieldDesc Field(const char16_t* name, int type, std::uint32_t width = 0) {
    SKviFieldDesc d;
    d.name = name;
    d.type = type;
    d.width = width;
    return d;
}

}  // namespace

TEST(KviWriter, TextIntegerAndNumberFieldsReadBack) {
    TempDir dir;
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(3));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"CODE", 4)));
    ASSERT_TRUE(w.RegisterItem(1, Field(u"NAME", 3, 12)));
    SKviFieldDesc len = Field(u"LEN", 5);
    len.parameter = 2;
    ASSERT_TRUE(w.RegisterItem(2, len));
    const std::vector<std::u16string> names = {u"Qu\u00e9bec", u"*", u"", u"Ontario"};
    for (int b = 0; b < 2; ++b) {
        ASSERT_TRUE(w.BeginRecord(4));
        for (int r = 0; r < 4; ++r) {
            ASSERT_TRUE(w.AddToIndex(0, r, std::int32_t{b * 10 + r - 3}));
            ASSERT_TRUE(w.AddToIndex(1, r, names[static_cast<std::size_t>(r)]));
            ASSERT_TRUE(w.AddToIndex(2, r, -1.25 * r + b));
        }
        ASSERT_TRUE(w.EndRecord());
    }
    const fs::path table = dir.path / "codes.kvo";
    ASSERT_TRUE(w.Write(table.string())) << w.Error();
    EXPECT_FALSE(fs::exists(dir.path / "codes.kvi"));  // no shape field
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    const shptable::ReadTableData t = shptable::ReadTable(table.string());
    ASSERT_EQ(t.rows, 8);
    ASSERT_EQ(t.blocks, 2);
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.fields[0].name, "CODE");
    EXPECT_EQ(t.fields[1].name, "NAME");
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 4; ++r) {
            const std::size_t i = static_cast<std::size_t>(4 * b + r);
            EXPECT_EQ(t.fields[0].integers[i], b * 10 + r - 3);
            EXPECT_EQ(t.fields[1].texts[i], names[static_cast<std::size_t>(r)]);
            EXPECT_DOUBLE_EQ(t.fields[2].doubles[i], std::floor((-1.25 * r + b) * 100 + 0.5) / 100);
        }
}

TEST(KviWriter, RefusalsLeaveNothing) {
    TempDir dir;
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    EXPECT_FALSE(w.RegisterItem(0, Field(u"X", 9)));

    CKviWriter v;
    ASSERT_TRUE(v.AddItem(1));
    ASSERT_TRUE(v.RegisterItem(0, Field(u"NAME", 3, 3)));
    ASSERT_TRUE(v.BeginRecord(1));
    EXPECT_FALSE(v.AddToIndex(1, 0, std::u16string(u"abc")));  // i = n touches no column
    CKviWriter u;
    ASSERT_TRUE(u.AddItem(1));
    ASSERT_TRUE(u.RegisterItem(0, Field(u"NAME", 3, 3)));
    ASSERT_TRUE(u.BeginRecord(1));
    EXPECT_FALSE(u.AddToIndex(0, 0, std::u16string(u"abcd")));
    EXPECT_NE(u.Error().find("field NAME, row 0"), std::string::npos) << u.Error();
    EXPECT_FALSE(u.Write((dir.path / "t.kvo").string()));
    EXPECT_TRUE(fs::is_empty(dir.path));

    {
        // Blocks streamed to the temporary: a failure leaves nothing.
        CKviWriter big;
        ASSERT_TRUE(big.AddItem(1));
        SKviFieldDesc d = Field(u"V", 5);
        ASSERT_TRUE(big.RegisterItem(0, d));
        ASSERT_TRUE(big.SetTarget((dir.path / "t.kvo").string()));
        ASSERT_TRUE(big.BeginRecord(1));
        ASSERT_TRUE(big.AddToIndex(0, 0, 1.0));
        ASSERT_TRUE(big.EndRecord());
        ASSERT_TRUE(big.BeginRecord(2));
        ASSERT_TRUE(big.AddToIndex(0, 0, 1.0));
        ASSERT_TRUE(big.AddToIndex(0, 1, -3e9));
        EXPECT_FALSE(big.EndRecord());
        EXPECT_NE(big.Error().find("field V, block 1"), std::string::npos) << big.Error();
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(KviWriter, StreamedBlocksReadBack) {
    TempDir dir;
    const std::string table = (dir.path / "s.kvo").string();
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"N", 4)));
    ASSERT_TRUE(w.SetTarget(table));
    for (int b = 0; b < 3; ++b) {
        ASSERT_TRUE(w.BeginRecord(2));
        ASSERT_TRUE(w.AddToIndex(0, 0, std::int32_t{b}));
        ASSERT_TRUE(w.AddToIndex(0, 1, std::int32_t{-b}));
        ASSERT_TRUE(w.EndRecord());
    }
    EXPECT_FALSE(w.Write((dir.path / "other.kvo").string()));  // not the streamed target
    CKviWriter v;
    ASSERT_TRUE(v.AddItem(1));
    ASSERT_TRUE(v.RegisterItem(0, Field(u"N", 4)));
    ASSERT_TRUE(v.SetTarget(table));
    ASSERT_TRUE(v.BeginRecord(1));
    ASSERT_TRUE(v.AddToIndex(0, 0, std::int32_t{7}));
    ASSERT_TRUE(v.EndRecord());
    ASSERT_TRUE(v.Write(table)) << v.Error();
    const shptable::ReadTableData t = shptable::ReadTable(table);
    ASSERT_EQ(t.rows, 1);
    EXPECT_EQ(t.fields[0].integers[0], 7);
}
