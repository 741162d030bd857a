// New shapefile classes written through the shapefile workspace and read
// back by its reader: shapes (rings in order), numbers, texts, dates and
// nulls; an existing class is never replaced.
#include <gtest/gtest.h>

#include <filesystem>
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

BSTR B(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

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
    d.fields = {{u"ID", host::kIntegerField, 9, 0, 0}, {u"AREA", host::kDoubleField, 0, 19, 5},
                {u"NAME", host::kStringField, 20, 0, 0}, {u"WHEN", host::kDateField, 8, 0, 0}};
    _com_ptr_t<IHostInsertCursor> cursor;
    ASSERT_EQ(host::CreateShapefileClass(ws, d, &cursor), S_OK);
    // Outer ring clockwise, then a hole counter-clockwise, kept as given.
    host::ShapeData square;
    square.type = host::kPolygon;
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
    EXPECT_EQ(oid, 0);
    VariantClear(&v[2]);
    VARIANT nulls[4];
    for (VARIANT& x : nulls) VariantInit(&x);
    ASSERT_EQ(cursor->InsertFeature(nullptr, 4, nulls, &oid), S_OK);
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = B(u"not a number");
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
    EXPECT_FALSE(f);  // the refused row wrote nothing

    // An existing class is never replaced.
    const auto size = std::filesystem::file_size(dir.File("parcels.dbf"));
    EXPECT_EQ(host::CreateShapefileClass(ws, d, &cursor), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    EXPECT_EQ(std::filesystem::file_size(dir.File("parcels.dbf")), size);
}

}  // namespace
