// New shapefile classes written through the shapefile workspace and read
// back by its reader: shapes (rings in order), numbers, texts, dates and
// nulls; an existing class is never replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/data/write_interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// Writes new shapefile classes through an insert cursor, then checks them by two routes: the
// workspace's own reader, and the raw bytes of the .dbf. Each test opens a workspace on its own
// temporary folder, describes a class, creates it and gets back the cursor that fills it. Rows go
// in as an optional geometry plus one VARIANT per described field, in the order of the
// description. The cursor is flushed and released before anything is read back.
BSTR B(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Registration comes first because the factory is created by its CLSID. The path string stays with
// this function, which frees it after the call. The checks are non-fatal, so a failure here is
// reported and the test goes on.
_com_ptr_t<IHostWorkspace> Open(const std::string& folder) {
    host::RegisterDataClasses();
    _com_ptr_t<IHostWorkspaceFactory> f;
    EXPECT_EQ(f.CreateInstance(CLSID_ShapefileWorkspaceFactory, nullptr, 7), S_OK);
    _com_ptr_t<IHostWorkspace> ws;
    BSTR p = B(win32::FromHostPath(folder));
    EXPECT_EQ(f->OpenFromFile(p, 0, &ws), S_OK);
    SysFreeString(p);
    return ws;
}

TEST(HostShapefileWrite, PolygonsWithValuesReadBack) {
    testsupport::TempDir dir("host-write");
    _com_ptr_t<IHostWorkspace> ws = Open(dir.Path());
    host::NewClassDescription d;
    d.name = u"parcels";
    d.shapeType = host::kPolygon;
    // The last number is the scale and the one before it the precision, which sets the width of a
    // number column; the text field gives its size in the first number instead.
    d.fields = {{u"ID", host::kIntegerField, 9, 0, 0}, {u"AREA", host::kDoubleField, 0, 19, 5},
                {u"NAME", host::kStringField, 20, 0, 0}, {u"WHEN", host::kDateField, 8, 0, 0}};
    _com_ptr_t<IHostInsertCursor> cursor;
    ASSERT_EQ(host::CreateShapefileClass(ws, d, &cursor), S_OK);
    // Outer ring clockwise, then a hole counter-clockwise, kept as given.
    host::ShapeData square;
    square.type = host::kPolygon;
    // Parts count points, not coordinates: the hole starts at point 5, which is xy[10]. Each ring
    // repeats its first point to close.
    square.parts = {0, 5};
    square.xy = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 2, 2, 8, 2, 8, 8, 2, 8, 2, 2};
    _com_ptr_t<IHostGeometry> g = host::NewGeometry(square, nullptr);
    VARIANT v[4];
    for (VARIANT& x : v) VariantInit(&x);
    v[0].vt = VT_I4;
    v[0].lVal = 7;
    v[1].vt = VT_R8;
    v[1].dblVal = 12.5;
    v[2].vt = VT_BSTR;
    v[2].bstrVal = B(u"Pré vert");
    v[3].vt = VT_DATE;
    v[3].date = 46022;  // 2025-12-31
    LONG oid = -1;
    ASSERT_EQ(cursor->InsertFeature(g, 4, v, &oid), S_OK);
    // Row ids start at 0 here, unlike the GeoPackage's.
    EXPECT_EQ(oid, 0);
    // The inserted values still belong to the caller. The text is the one value that owns memory,
    // so it alone is cleared.
    VariantClear(&v[2]);
    VARIANT nulls[4];
    for (VARIANT& x : nulls) VariantInit(&x);
    // A null geometry and VT_EMPTY values make a valid row; its values are read back below as
    // VT_NULL.
    ASSERT_EQ(cursor->InsertFeature(nullptr, 4, nulls, &oid), S_OK);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = B(u"not a number");
    // The array copies the VARIANT struct, not the string, so bad[0] and text share one BSTR.
    // Clearing text alone frees it once.
    VARIANT bad[4] = {text, nulls[1], nulls[2], nulls[3]};
    EXPECT_EQ(cursor->InsertFeature(nullptr, 4, bad, &oid), DISP_E_TYPEMISMATCH);
    VariantClear(&text);
    ASSERT_EQ(cursor->Flush(), S_OK);
    EXPECT_EQ(cursor->CreateSpatialIndex(), S_OK);
    cursor = nullptr;

    _com_ptr_t<IHostFeatureClass> fc;
    BSTR n = B(u"parcels");
    ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(n, &fc), S_OK);
    SysFreeString(n);
    _com_ptr_t<IHostFeatureCursor> c;
    ASSERT_EQ(fc->Search(nullptr, VARIANT_FALSE, &c), S_OK);
    _com_ptr_t<IHostFeature> f;
    ASSERT_EQ(c->NextFeature(&f), S_OK);
    _com_ptr_t<IHostGeometry> shape;
    f->GetShape(&shape);
    const host::ShapeData* s = host::ShapeOf(shape);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->parts, square.parts);
    EXPECT_EQ(s->xy, square.xy);
    VARIANT r;
    VariantInit(&r);
    // Two fields come before the described ones, so v[0] is read at 2, the name (v[2]) at 4 and
    // the date (v[3]) at 5.
    f->GetValue(2, &r);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 7);
    VariantClear(&r);
    f->GetValue(4, &r);
    EXPECT_EQ(std::u16string(r.bstrVal, SysStringLen(r.bstrVal)), u"Pré vert");
    VariantClear(&r);
    f->GetValue(5, &r);
    EXPECT_EQ(r.vt, VT_DATE);
    EXPECT_EQ(r.date, 46022);
    VariantClear(&r);
    f = nullptr;
    ASSERT_EQ(c->NextFeature(&f), S_OK);
    for (LONG i = 2; i < 6; ++i) {
        f->GetValue(i, &r);
        EXPECT_EQ(r.vt, VT_NULL) << i;
        VariantClear(&r);
    }
    f = nullptr;
    ASSERT_EQ(c->NextFeature(&f), S_OK);
    // The end of the rows is S_OK with a null feature, so the pointer has to be tested, not the
    // result. Resetting f first keeps an old row from being taken for a new one.
    EXPECT_FALSE(f);  // the refused row wrote nothing

    // An existing class is never replaced.
    const auto size = std::filesystem::file_size(dir.File("parcels.dbf"));
    EXPECT_EQ(host::CreateShapefileClass(ws, d, &cursor), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    EXPECT_EQ(std::filesystem::file_size(dir.File("parcels.dbf")), size);
}

}  // namespace

// Whole-number columns (scale 0) hold each value as "%.0f" writes it (to
// nearest, ties to even), read back as the same numbers.
TEST(HostShapefileWrite, WholeNumberColumnsRoundAsTheDbaseFormatDoes) {
    testsupport::TempDir dir("host-write-whole");
    _com_ptr_t<IHostWorkspace> ws = Open(dir.Path());
    host::NewClassDescription d;
    d.name = u"counts";
    d.shapeType = host::kPoint;
    d.fields = {{u"N", host::kDoubleField, 0, 11, 0}, {u"WIDE", host::kDoubleField, 0, 18, 0}};
    _com_ptr_t<IHostInsertCursor> cursor;
    ASSERT_EQ(host::CreateShapefileClass(ws, d, &cursor), S_OK);
    // The ties show the rounding: 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2, while 0.6
    // becomes 1. With its sign, -1234567890 takes all 11 characters of N.
    const double values[] = {2.5, 3.5, -7.0, 0.6, -2.5, 123456789.0, 9999999999.0, -1234567890.0};
    for (double x : values) {
        VARIANT v[2];
        v[0].vt = v[1].vt = VT_R8;
        v[0].dblVal = v[1].dblVal = x;
        ASSERT_EQ(cursor->InsertFeature(nullptr, 2, v, nullptr), S_OK) << x;
    }
    VARIANT fromInteger[2];
    fromInteger[0].vt = fromInteger[1].vt = VT_I4;
    fromInteger[0].lVal = fromInteger[1].lVal = -42;
    ASSERT_EQ(cursor->InsertFeature(nullptr, 2, fromInteger, nullptr), S_OK);
    ASSERT_EQ(cursor->Flush(), S_OK);
    cursor = nullptr;

    std::ifstream in(dir.File("counts.dbf"), std::ios::binary);
    const std::string dbf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A dBASE header is 32 bytes, plus 32 for each field and one terminator, so the first record
    // is at 97. A record is a deletion flag and the two columns, 30 bytes.
    const std::size_t first = 32 + 2 * 32 + 1, record = 1 + 11 + 18;
    ASSERT_GE(dbf.size(), first + 9 * record);
    std::vector<double> want(std::begin(values), std::end(values));
    want.push_back(-42);
    for (std::size_t r = 0; r < want.size(); ++r) {
        char n[32], wide[32];
        std::snprintf(n, sizeof n, "%11.0f", want[r]);
        std::snprintf(wide, sizeof wide, "%18.0f", want[r]);
        // The 1 skips the deletion flag. For r = 1, N starts at 97 + 30 + 1 = 128 and WIDE 11
        // bytes later, at 139. The padding is compared too, so the numbers must be right-aligned.
        EXPECT_EQ(dbf.substr(first + r * record + 1, 11), n) << want[r];
        EXPECT_EQ(dbf.substr(first + r * record + 12, 18), wide) << want[r];
    }
}
