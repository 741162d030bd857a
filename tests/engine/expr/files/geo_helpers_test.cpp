/*
 * Checks the small helpers around geographic files: bounding extents, dispatch on dBASE field
 * types, lookup of projection parameters and opening a file stream with or without a buffer. The
 * tests are independent of each other, and each concentrates on boundary cases such as empty
 * extents, unknown codes and a buffer smaller than the data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/expr/files/GeoHelpers.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

using namespace expr;

TEST(DoubleExtent, GrowsOverPointsAndExtents) {
    CDoubleExtent e;
    EXPECT_TRUE(e.IsEmpty());
    const double p1[2] = {2, 3}, p2[2] = {-1, 5};
    // The first point sets both corners; the extent does not stretch from the origin to it.
    e.AddPoint(p1);
    EXPECT_EQ(e.xmin, 2);
    EXPECT_EQ(e.ymin, 3);
    EXPECT_EQ(e.xmax, 2);
    EXPECT_EQ(e.ymax, 3);
    e.AddPoint(p2);
    EXPECT_EQ(e.xmin, -1);
    EXPECT_EQ(e.ymin, 3);
    EXPECT_EQ(e.xmax, 2);
    EXPECT_EQ(e.ymax, 5);

    CDoubleExtent cleared, empty;
    // A minimum above its maximum makes the extent empty, although its fields were set explicitly.
    empty.xmin = 5;
    empty.xmax = 1;
    cleared.Union(empty);
    EXPECT_EQ(cleared.xmin, 5);  // becomes the empty extent
    EXPECT_TRUE(cleared.IsEmpty());
    CDoubleExtent copy = e, none;
    // Joining an empty extent changes nothing, so its field values do not leak into the result.
    copy.Union(none);
    EXPECT_EQ(copy.xmin, e.xmin);
    EXPECT_EQ(copy.ymax, e.ymax);
    // Coordinates are stored as x, y pairs and the count is in points: three here, not six. They
    // widen x from -1..2 to -3..10 and y from 3..5 to 0..20.
    const double points[6] = {10, 10, -3, 0, 0, 20};
    copy.AddPoints(points, 3);
    EXPECT_EQ(copy.xmin, -3);
    EXPECT_EQ(copy.ymin, 0);
    EXPECT_EQ(copy.xmax, 10);
    EXPECT_EQ(copy.ymax, 20);
}

namespace {

// Adds one letter per callback, so the string shows which handlers ran, how often and in what
// order.
struct Recorder : CDbfFieldTypeVisitorI {
    std::string seen;
    void OnCharacter() override { seen += 'C'; }
    void OnNumeric() override { seen += 'N'; }
    void OnLogical() override { seen += 'L'; }
    void OnMemo() override { seen += 'M'; }
    void OnGeneral() override { seen += 'G'; }
    void OnDate() override { seen += 'D'; }
    void OnFloat() override { seen += 'F'; }
    void OnPicture() override { seen += 'P'; }
};

}  // namespace

TEST(DbfFieldType, DispatchesUpperCaseLetters) {
    Recorder r;
    for (char c : std::string("CNLMGDFP")) EXPECT_TRUE(DispatchDbfFieldType(c, r));
    EXPECT_EQ(r.seen, "CNLMGDFP");
    EXPECT_FALSE(DispatchDbfFieldType('c', r));
    EXPECT_FALSE(DispatchDbfFieldType('X', r));
    // The two refused letters called no handler.
    EXPECT_EQ(r.seen, "CNLMGDFP");
}

TEST(ProjParameters, KindsByCode) {
    const char* name = nullptr;
    ASSERT_TRUE(ProjParameterName(32000, name));
    EXPECT_STREQ(name, "Prime_Meridian");
    // Codes 39 and 31999 lie just outside what is known: 0 to 38 without a gap, as the loop below
    // confirms, and 32000 on its own.
    EXPECT_FALSE(ProjParameterName(39, name));
    EXPECT_FALSE(ProjParameterName(31999, name));
    const ProjParameterKind* k = FindProjParameterKind(14);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->name, "Standard_Parallel_1_EPSG");
    EXPECT_STREQ(k->epsgName, "Latitude of 1st standard parallel");
    EXPECT_EQ(k->epsgCode, 8823);
    EXPECT_EQ(k->descriptionGroup, FindProjParameterKind(12)->descriptionGroup);
    EXPECT_EQ(FindProjParameterKind(5)->descriptionGroup, FindProjParameterKind(6)->descriptionGroup);
    EXPECT_NE(FindProjParameterKind(0)->descriptionGroup, FindProjParameterKind(1)->descriptionGroup);
    for (std::int32_t code = 0; code <= 38; ++code) EXPECT_NE(FindProjParameterKind(code), nullptr) << code;
    EXPECT_THROW(ThrowUnsupportedOperation(), CNotSupportedException*);
}

TEST(OpenFileStreamEx, PlainAndBuffered) {
    const testsupport::TempDir scratch("streamex");
    const std::string path = scratch.File("stream");
    std::ofstream(path, std::ios::binary) << "0123456789";
    const std::u16string wpath(path.begin(), path.end());
    // A size of 0 tests the plain stream. With 4, the ten bytes exceed the buffer, yet a single
    // Read must still deliver them all and report 10 rather than the 16 asked for.
    for (DWORD buffer : {0u, 4u}) {
        CMyUnkPtr<IFileStream> s;
        OpenFileStreamEx(s, wpath.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, buffer, 0);
        char bytes[16] = {};
        EXPECT_EQ(s->Read(bytes, 16), 10) << buffer;
        EXPECT_EQ(std::string(bytes, 10), "0123456789");
    }
}
