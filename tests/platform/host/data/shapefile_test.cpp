/*
 * Opens shapefile workspaces through the host's COM interfaces and checks the results against
 * independent readers: shapelib for records and attributes, GEOS for spatial filters. The fixture
 * registers the classes and creates a factory, from which the tests go to a workspace, a feature
 * class, a cursor and its features. Later tests write, damage or respell files in scratch folders
 * and expect exact values or error texts. Some tests also set how many readers a cursor uses, a
 * setting that outlives the cursor and is put back to 0 at their end.
 */
#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <geos_c.h>
#include <shapefil.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/detail/host.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkspaceContract.h"

namespace {

// The folder is kept as a host path with forward slashes for shapelib, GEOS checks and file
// copies. Open turns it into the Windows form before it reaches the factory.
const std::string kData = std::string(QUILLON_TEST_DATA_DIR) + "/ontario";
const char* const kLayers[] = {"roads", "popplaces", "boundaries", "boundaries_l", "ontdrainage", "qcdrainage"};

using namespace testsupport;  // Bstr, Take and the workspace contract suite

class ShapefileTest : public ::testing::Test {
protected:
    // Registration has to come before CreateInstance, which finds the factory by its class id. The
    // fatal assertion here keeps a test body from running with an empty factory_.
    void SetUp() override {
        host::RegisterDataClasses();
        ASSERT_EQ(factory_.CreateInstance(CLSID_ShapefileWorkspaceFactory, nullptr, 7), S_OK);
    }

    // The return converts the workspace to its feature interface by asking the object for it.
    // Fatal assertions need a void function, so a failed opening is only recorded here and the
    // caller gets an empty pointer.
    _com_ptr_t<IHostFeatureWorkspace> Open(const std::string& folder) {
        _com_ptr_t<IHostWorkspace> ws;
        EXPECT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(folder)), 0, &ws), S_OK);
        return ws;
    }

    // The workspace pointer is a temporary that is gone when the statement ends. Tests that use
    // the returned class therefore also rely on it working without the caller holding its
    // workspace.
    _com_ptr_t<IHostFeatureClass> Class(const char* name) {
        _com_ptr_t<IHostFeatureClass> fc;
        EXPECT_EQ(Open(kData)->OpenFeatureClass(Bstr(win32::detail::Utf16FromUtf8(name)), &fc), S_OK) << name;
        return fc;
    }

    _com_ptr_t<IHostWorkspaceFactory> factory_;
};

TEST_F(ShapefileTest, WorkspaceFactoryPathsAndRefusals) {
    // Either separator in, absolute backslash form out.
    const std::string relative = std::filesystem::relative(kData).string();
    _com_ptr_t<IHostWorkspace> ws;
    ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::detail::Utf16FromUtf8(relative + "/")), 0, &ws), S_OK);
    BSTR path = nullptr;
    ws->GetPathName(&path);
    EXPECT_EQ(Take(path), win32::FromHostPath(std::filesystem::absolute(kData).lexically_normal().string()));

    _com_ptr_t<IHostFeatureWorkspace> fws(ws);
    _com_ptr_t<IHostFeatureClass> fc;
    // The refusal names the class.
    EXPECT_EQ(fws->OpenFeatureClass(Bstr(u"nothing"), &fc), static_cast<HRESULT>(0x80070002));
    // GetErrorInfo hands over the thread's error object and clears it, so it is fetched straight
    // after the refused call. The reference belongs to the test, hence the Release below.
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR d = nullptr;
    info->GetDescription(&d);
    EXPECT_NE(Take(d).find(u"nothing"), std::u16string::npos);
    info->Release();
    // The file on disk is roads.shp, so this shows that the stem matches without regard to case
    // and that an extension in the request is accepted.
    EXPECT_EQ(fws->OpenFeatureClass(Bstr(u"ROADS.shp"), &fc), S_OK);
    _com_ptr_t<IUnknown> dataset;
    EXPECT_EQ(fws->OpenFeatureDataset(Bstr(u"roads"), &dataset), E_FAIL);

    // The class's name objects lead back to it.
    _com_ptr_t<IHostName> name;
    ASSERT_EQ(_com_ptr_t<IHostDataset>(fc)->GetFullName(&name), S_OK);
    _com_ptr_t<IHostDatasetName> dsn(name);
    BSTR n = nullptr;
    dsn->GetName(&n);
    // The name keeps the spelling that was asked for, less its extension: "ROADS.shp" gives
    // "ROADS", not the "roads" of the disk.
    EXPECT_EQ(Take(n), u"ROADS");
    _com_ptr_t<IHostDatasetName> container;
    // The class lies directly in the workspace, so the call must leave the container empty.
    _com_ptr_t<IHostFeatureClassName>(name)->GetFeatureDatasetName(&container);
    EXPECT_FALSE(container);
    _com_ptr_t<IHostWorkspaceName> wsn;
    dsn->GetWorkspaceName(&wsn);
    BSTR progId = nullptr;
    wsn->GetWorkspaceFactoryProgID(&progId);
    EXPECT_EQ(Take(progId), u"VoskDataSourcesFile.ShapefileWorkspaceFactory");
    // The ProgID stored in the name must be enough by itself to create a factory, since a name
    // that is read back has only this text to go by.
    _com_ptr_t<IHostWorkspaceFactory> byProgId;
    ASSERT_EQ(byProgId.CreateInstance(u"VoskDataSourcesFile.ShapefileWorkspaceFactory"), S_OK);
    _com_ptr_t<IUnknown> again;
    ASSERT_EQ(name->Open(&again), S_OK);
    EXPECT_TRUE(_com_ptr_t<IHostFeatureClass>(again));
}

// A cursor changes the driver's settings of its thread only while it
// opens: a setting of the caller's, or none, is there again afterwards,
// and the cursor still reads every feature.
TEST_F(ShapefileTest, OpeningACursorLeavesTheThreadsDriverSettingsAsTheyWere) {
    const char* key = "USE_OSR_FIND_MATCHES";
    // The null entry stands for a thread with no setting of its own. It needs its own branch
    // below, because the option must then be absent afterwards, not merely empty.
    for (const char* before : {static_cast<const char*>(nullptr), "YES", "NO"}) {
        CPLSetThreadLocalConfigOption(key, before);
        auto fc = Class("popplaces");
        ASSERT_TRUE(fc);
        _com_ptr_t<IHostFeatureCursor> cursor;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        // Read right after Search and before the first feature, so a setting put back only when
        // reading ends would be caught.
        const char* after = CPLGetThreadLocalConfigOption(key, nullptr);
        if (before) {
            ASSERT_NE(after, nullptr);
            EXPECT_STREQ(after, before);
        } else {
            EXPECT_EQ(after, nullptr);
        }
        int seen = 0;
        // The end of a cursor is S_OK with an empty pointer, not an error, so the loop has to test
        // both the code and the feature.
        for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f; f = nullptr) ++seen;
        EXPECT_EQ(seen, 192);
    }
    // The last round leaves "NO" on this thread; clearing it keeps the option from reaching tests
    // that run later in the same process.
    CPLSetThreadLocalConfigOption(key, nullptr);
}

TEST_F(ShapefileTest, FieldTypesFollowTheDbaseTypes) {
    for (const char* layer : kLayers) {
        auto fc = Class(layer);
        DBFHandle dbf = DBFOpen((kData + "/" + layer + ".dbf").c_str(), "rb");
        ASSERT_NE(dbf, nullptr);
        _com_ptr_t<IHostFields> fields;
        fc->GetFields(&fields);
        LONG count = 0;
        fields->GetFieldCount(&count);
        // The class puts two fields of its own, the object id at 0 and the shape at 1, before the
        // .dbf columns. Column i of the .dbf is therefore field i + 2 throughout these tests.
        ASSERT_EQ(count, DBFGetFieldCount(dbf) + 2) << layer;
        LONG type = -1;
        _com_ptr_t<IHostField> f;
        fields->GetField(0, &f);
        f->GetType(&type);
        EXPECT_EQ(type, 6);
        fields->GetField(1, &f);
        f->GetType(&type);
        EXPECT_EQ(type, 7);
        for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
            // DBFGetFieldInfo writes up to eleven characters of name and a terminator, so twelve
            // is the least this buffer may hold.
            char name[12];
            int width = 0, decimals = 0;
            DBFGetFieldInfo(dbf, i, name, &width, &decimals);
            const char native = DBFGetNativeFieldType(dbf, i);
            // Type 4, text, is what remains for the native types not handled below. That includes
            // logical columns, whose values come back as text such as "T".
            LONG expected = 4;
            // Nine digits fit a 32-bit integer (at most 999999999), ten may not. So a numeric
            // column of width 9 without decimals is type 1, while width 10 without decimals, or
            // width 5 with 2 decimals, is type 3.
            if (native == 'N') expected = decimals == 0 && width <= 9 ? 1 : 3;
            if (native == 'F') expected = 3;
            if (native == 'D') expected = 5;
            fields->GetField(i + 2, &f);
            f->GetType(&type);
            EXPECT_EQ(type, expected) << layer << "." << name;
            BSTR fname = nullptr;
            f->GetName(&fname);
            EXPECT_EQ(Take(fname), win32::detail::Utf16FromUtf8(name));
            LONG index = -1;
            // Looking the column up by name must lead back to the position it was read from, with
            // the two leading fields counted.
            fields->FindField(Bstr(win32::detail::Utf16FromUtf8(name)), &index);
            EXPECT_EQ(index, i + 2);
        }
        // The handle is shapelib's and is opened anew for each layer, so it is closed inside the
        // loop.
        DBFClose(dbf);
    }
}

TEST_F(ShapefileTest, EveryFeatureEqualsWhatShapelibReads) {
    for (const char* layer : kLayers) {
        auto fc = Class(layer);
        SHPHandle shp = SHPOpen((kData + "/" + layer + ".shp").c_str(), "rb");
        DBFHandle dbf = DBFOpen((kData + "/" + layer + ".dbf").c_str(), "rb");
        ASSERT_TRUE(shp && dbf);
        int records = 0, shapeType = 0;
        // The record count and shape type come from the file itself and serve as the expected
        // values for the whole layer.
        SHPGetInfo(shp, &records, &shapeType, nullptr, nullptr);
        _com_ptr_t<IHostFeatureCursor> cursor;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        int seen = 0;
        for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f; ++seen) {
            ASSERT_LT(seen, records);
            LONG oid = -1;
            f->GetOID(&oid);
            // Object ids are the zero-based record numbers, so the running count also addresses
            // the same record in the .shp and the .dbf.
            ASSERT_EQ(oid, seen);
            SHPObject* o = SHPReadObject(shp, seen);
            _com_ptr_t<IHostGeometry> g;
            f->GetShape(&g);
            ASSERT_TRUE(g);
            _com_ptr_t<IHostPointCollection> pts(g);
            // A single point does not offer the point collection interface, so pts is then empty
            // and this 1 stands as its vertex count. For other shapes the collection overwrites
            // it.
            LONG n = 1;
            if (pts) pts->GetPointCount(&n);
            ASSERT_EQ(n, o->nVertices) << layer << " " << seen;
            _com_ptr_t<IHostGeometryCollection> parts(g);
            // Shapes without a geometry collection, such as single points, have no part count to
            // compare.
            if (parts) {
                LONG np = 0;
                parts->GetGeometryCount(&np);
                ASSERT_EQ(np, o->nParts) << layer << " " << seen;
            }
            // Shapes of more than 50 vertices are sampled at every seventh to keep the test quick:
            // 100 vertices are checked at 0, 7, 14 and so on to 98, which is 15 of them.
            for (int i = 0; i < o->nVertices; i += (o->nVertices > 50 ? 7 : 1)) {
                double x, y;
                if (pts) {
                    _com_ptr_t<IHostPoint> p;
                    pts->GetPoint(i, &p);
                    p->QueryCoords(&x, &y);
                } else {
                    _com_ptr_t<IHostPoint>(g)->QueryCoords(&x, &y);
                }
                // Coordinates are compared exactly, not within a tolerance: they must pass from
                // the file to the geometry without any arithmetic that rounds.
                ASSERT_EQ(x, o->padfX[i]) << layer << " " << seen << " " << i;
                ASSERT_EQ(y, o->padfY[i]) << layer << " " << seen << " " << i;
            }
            // The shape exports as a record of the file's shape type.
            LONG bytes = 0;
            _com_ptr_t<IHostShapeBuffer> buf(g);
            buf->GetShapeBufferSize(&bytes);
            std::vector<BYTE> rec(bytes);
            ASSERT_EQ(buf->ExportToShape(0x409, &bytes, rec.data()), S_OK);
            // A shape record starts with its type as a little-endian 32-bit number. The types are
            // small, so the first byte holds the whole value.
            EXPECT_EQ(rec[0], shapeType) << layer;
            for (int a = 0; a < DBFGetFieldCount(dbf); ++a) {
                VARIANT v;
                ASSERT_EQ(f->GetValue(a + 2, &v), S_OK);
                // Whether the column is null is asked first, because shapelib's typed readers
                // return an ordinary value such as 0 for a null and could not tell the two apart.
                if (DBFIsAttributeNULL(dbf, seen, a)) {
                    EXPECT_EQ(v.vt, VT_NULL) << layer << " " << seen << " " << a;
                } else if (v.vt == VT_BSTR) {
                    // Text columns are padded to their width with blanks. The host's value must
                    // come without the trailing ones, so they are taken off the expected text too.
                    std::string text = DBFReadStringAttribute(dbf, seen, a);
                    while (!text.empty() && text.back() == ' ') text.pop_back();
                    EXPECT_EQ(std::u16string(v.bstrVal), win32::detail::Utf16FromUtf8(text)) << layer << " " << seen;
                } else if (v.vt == VT_I4) {
                    EXPECT_EQ(v.lVal, DBFReadIntegerAttribute(dbf, seen, a)) << layer << " " << seen;
                } else {
                    ASSERT_EQ(v.vt, VT_R8) << layer << " " << seen << " " << a;
                    EXPECT_DOUBLE_EQ(v.dblVal, DBFReadDoubleAttribute(dbf, seen, a)) << layer << " " << seen;
                }
                // A text value owns its BSTR, so each value is cleared before v goes out of scope.
                VariantClear(&v);
            }
            SHPDestroyObject(o);
        }
        // The loop ends at the first empty feature, so only this count shows that the cursor did
        // not stop before the last record.
        EXPECT_EQ(seen, records) << layer;
        SHPClose(shp);
        DBFClose(dbf);
    }
}

TEST_F(ShapefileTest, FrenchNamesDecodeAndNoPrjMeansUnknown) {
    auto fc = Class("popplaces");
    LONG index = -1;
    fc->FindField(Bstr(u"REGIONNAME"), &index);
    // Fields 0 and 1 are the id and the shape, so a column lies above 1. The check also stops the
    // test if the lookup failed and left -1.
    ASSERT_GT(index, 1);
    _com_ptr_t<IHostFeatureCursor> cursor;
    fc->Search(nullptr, VARIANT_TRUE, &cursor);
    _com_ptr_t<IHostFeature> f;
    cursor->NextFeature(&f);
    VARIANT v;
    f->GetValue(index, &v);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Quebec/Québec");
    VariantClear(&v);
    _com_ptr_t<IHostSpatialReference> sr;
    _com_ptr_t<IHostSpatialDataset>(fc)->GetSpatialReference(&sr);
    // The conversion asks the object for the interface and gives an empty pointer if it is not
    // offered. Empty here means that popplaces, which has a .prj, got a known coordinate system.
    EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(sr));
    // The extent is the file header's box.
    SHPHandle shp = SHPOpen((kData + "/popplaces.shp").c_str(), "rb");
    // SHPGetInfo fills four bounds in each array, for X, Y, Z and M, so both need room for four
    // although only the first two are compared.
    double lo[4], hi[4];
    SHPGetInfo(shp, nullptr, nullptr, lo, hi);
    SHPClose(shp);
    _com_ptr_t<IHostEnvelope> extent;
    _com_ptr_t<IHostSpatialDataset>(fc)->GetExtent(&extent);
    double box[4];
    // The envelope gives its numbers as least x, least y, greatest x, greatest y, so box[2] pairs
    // with hi[0] and box[3] with hi[1].
    extent->QueryCoords(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], lo[0]);
    EXPECT_EQ(box[1], lo[1]);
    EXPECT_EQ(box[2], hi[0]);
    EXPECT_EQ(box[3], hi[1]);

    // A copy under another stem and without the .prj leaves the coordinate system as the only
    // thing missing; the class must still open and know its shape type.
    const testsupport::TempDir scratch("host1_noprj");
    const std::filesystem::path dir = scratch.Path();
    for (const char* ext : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(kData + "/popplaces" + ext, dir / (std::string("places") + ext));
    _com_ptr_t<IHostFeatureClass> bare;
    ASSERT_EQ(Open(dir.string())->OpenFeatureClass(Bstr(u"places"), &bare), S_OK);
    _com_ptr_t<IHostSpatialDataset>(bare)->GetSpatialReference(&sr);
    EXPECT_TRUE(_com_ptr_t<IHostUnknownCoordinateSystem>(sr));
    LONG shapeType = 0;
    bare->GetShapeType(&shapeType);
    EXPECT_EQ(shapeType, 1);
}

// The record a geometry exports.
std::vector<BYTE> RecordOf(IHostGeometry* g) {
    _com_ptr_t<IHostShapeBuffer> buffer(g);
    LONG bytes = 0;
    // The size is asked first and the buffer made to fit. ExportToShape then gets that size
    // through the same variable.
    buffer->GetShapeBufferSize(&bytes);
    std::vector<BYTE> record(static_cast<std::size_t>(bytes));
    EXPECT_EQ(buffer->ExportToShape(0, &bytes, record.data()), S_OK);
    return record;
}

// The record a feature copies out.
std::vector<BYTE> CopiedRecordOf(IHostFeatureValues* values) {
    // Copies the record into a buffer of exactly the size reported, after checking that a buffer
    // one byte shorter is refused. Callers compare the result with RecordOf, so the two ways to a
    // record have to agree byte for byte.
    LONG bytes = 0;
    EXPECT_EQ(values->GetShapeSize(&bytes), S_OK);
    std::vector<BYTE> record(static_cast<std::size_t>(bytes));
    if (bytes > 4) {
        // The short length goes in a variable of its own, so whatever the refused call writes to
        // it cannot spoil the size used by the real copy.
        LONG shorter = bytes - 1;
        EXPECT_EQ(values->ExportShape(&shorter, record.data()), E_INVALIDARG);
    }
    EXPECT_EQ(values->ExportShape(&bytes, record.data()), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(bytes), record.size());
    return record;
}

// The text CopyText gives field i, or "<null>".
std::u16string CopiedText(IHostFeatureValues* values, LONG i) {
    // Works in two calls: the first offers no room and learns the length, the second offers
    // exactly that many characters. A text of 6 characters is copied into a buffer of 6, so no
    // space for a terminator may be demanded.
    LONG n = -1;
    char16_t probe[1] = {u'#'};
    const HRESULT hr = values->CopyText(i, probe, 0, &n);
    // S_FALSE marks a null value, whose length must be 0. Any other length gives a text that
    // matches no expected value, so the caller's comparison fails.
    if (hr == S_FALSE) return n == 0 ? u"<null>" : u"<bad length>";
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(probe[0], u'#');  // no room: nothing written
    std::u16string text(static_cast<std::size_t>(n), u'#');
    EXPECT_EQ(values->CopyText(i, text.data(), n, &n), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(n), text.size());
    return text;
}

// Texts and shapes copied out agree with the feature's own values.
TEST_F(ShapefileTest, CopiedTextsAndShapesEqualTheFeaturesValues) {
    for (const char* layer : kLayers) {
        SCOPED_TRACE(layer);
        auto fc = Class(layer);
        _com_ptr_t<IHostFields> fields;
        fc->GetFields(&fields);
        LONG count = 0;
        fields->GetFieldCount(&count);
        _com_ptr_t<IHostFeatureCursor> cursor;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        int seen = 0, texts = 0;
        for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f; ++seen) {
            _com_ptr_t<IHostFeatureValues> values(f);
            ASSERT_TRUE(values);
            // Runs over every field, including the id and the shape. Those hold no text, so for
            // them CopyText must answer with a type mismatch.
            for (LONG i = 0; i < count; ++i) {
                VARIANT v;
                ASSERT_EQ(f->GetValue(i, &v), S_OK);
                LONG n = -1;
                if (v.vt == VT_BSTR || v.vt == VT_NULL) {
                    // The BSTR is taken by its stored length, so a zero character inside the text
                    // would not cut the expected value short.
                    const std::u16string expected = v.vt == VT_NULL ? u"<null>" : std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
                    ASSERT_EQ(CopiedText(values, i), expected) << seen << " " << i;
                    // Counts the real texts, so that the check after the loop can fail a layer
                    // where only nulls were compared.
                    texts += v.vt == VT_BSTR;
                } else {
                    EXPECT_EQ(values->CopyText(i, nullptr, 0, &n), DISP_E_TYPEMISMATCH) << seen << " " << i;
                }
                VariantClear(&v);
            }
            LONG n = 0;
            // With fields 0 to count - 1, count and -1 are the nearest indexes outside the range
            // on either side.
            EXPECT_EQ(values->CopyText(count, nullptr, 0, &n), E_INVALIDARG);
            EXPECT_EQ(values->CopyText(-1, nullptr, 0, &n), E_INVALIDARG);
            _com_ptr_t<IHostGeometry> g;
            f->GetShape(&g);
            ASSERT_TRUE(g);
            double box[4], expected[4];
            _com_ptr_t<IHostEnvelope> e;
            g->GetEnvelope(&e);
            e->QueryCoords(&expected[0], &expected[1], &expected[2], &expected[3]);
            // The box must come straight from the feature with the same four numbers, in the same
            // order, as the envelope of its geometry.
            ASSERT_EQ(values->QueryShapeBox(box), S_OK);
            for (int k = 0; k < 4; ++k) ASSERT_EQ(box[k], expected[k]) << seen << " " << k;
            ASSERT_EQ(CopiedRecordOf(values), RecordOf(g)) << seen;
        }
        EXPECT_GT(seen, 0);
        EXPECT_GT(texts, 0);
    }
}

// A feature object whose last reference went serves a later feature of
// its cursor; one still held never does, and neither a geometry taken
// from a served object nor a held feature changes.
// Read in one line, an object let go serves the next feature; read by
// record ranges, objects are read into ahead of the caller, and still never
// one that is held.
TEST_F(ShapefileTest, AFeatureObjectServesAgainOnlyOnceLetGo) {
    for (int readers : {1, 3}) {
        SCOPED_TRACE(readers);
        // The reader count is set before the search so that the cursor made below is read in the
        // mode under test.
        host::SetShapefileReaders(readers);
        auto fc = Class("roads");
        LONG name = -1;
        fc->FindField(Bstr(u"NAME"), &name);
        ASSERT_GT(name, 1);
        // Kept behind a unique_ptr so that the cursor can be destroyed in mid-test, while the
        // feature in held lives on.
        auto cursor = std::make_unique<_com_ptr_t<IHostFeatureCursor>>();
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &*cursor), S_OK);
        auto next = [&] {
            _com_ptr_t<IHostFeature> f;
            EXPECT_EQ((*cursor)->NextFeature(&f), S_OK);
            EXPECT_TRUE(f);
            return f;
        };
        auto text = [&](IHostFeature* f) { return CopiedText(_com_ptr_t<IHostFeatureValues>(f), name); };
        // The two initialisers run from left to right, so first is record 0 and held is record 1.
        // The object ids checked below depend on this order.
        _com_ptr_t<IHostFeature> first = next(), held = next();
        // A plain address without a reference. It is only compared later, never followed, so it
        // does not keep the object from being served again.
        IHostFeature* const firstObject = first.GetInterfacePtr();
        _com_ptr_t<IHostGeometry> firstShape;
        first->GetShape(&firstShape);
        const std::vector<BYTE> firstRecord = RecordOf(firstShape);
        const std::vector<BYTE> heldRecord = CopiedRecordOf(_com_ptr_t<IHostFeatureValues>(held));
        const std::u16string heldText = text(held);
        // Drops the last reference to the first feature. Its geometry is still held in firstShape
        // and must survive whatever happens to the feature object.
        first = nullptr;
        _com_ptr_t<IHostFeature> third = next();
        // With several readers, objects are filled ahead of the caller, so which of them carries
        // the third feature is not fixed. Only reading in one line makes the reuse certain here.
        if (readers == 1) {
            EXPECT_EQ(third.GetInterfacePtr(), firstObject);  // served again
        }
        LONG oid = -1;
        third->GetOID(&oid);
        EXPECT_EQ(oid, 2);
        _com_ptr_t<IHostGeometry> thirdShape;
        third->GetShape(&thirdShape);
        // Even if the feature object is the same one, it must carry a new geometry, because the
        // caller still holds the old.
        EXPECT_NE(thirdShape.GetInterfacePtr(), firstShape.GetInterfacePtr());
        EXPECT_NE(RecordOf(thirdShape), firstRecord);
        EXPECT_EQ(RecordOf(firstShape), firstRecord);  // the taken geometry is its holder's
        third = nullptr;
        // Enough further features for any reuse to come round many times. Each is let go at once,
        // so held is the only object that must keep out of the rotation.
        for (int i = 0; i < 300; ++i) {
            _com_ptr_t<IHostFeature> f = next();
            ASSERT_NE(f.GetInterfacePtr(), held.GetInterfacePtr()) << i;
        }
        // The held feature outlives its cursor unchanged.
        cursor.reset();
        held->GetOID(&oid);
        EXPECT_EQ(oid, 1);
        EXPECT_EQ(text(held), heldText);
        EXPECT_EQ(CopiedRecordOf(_com_ptr_t<IHostFeatureValues>(held)), heldRecord);
        _com_ptr_t<IHostGeometry> heldShape;
        held->GetShape(&heldShape);
        EXPECT_EQ(RecordOf(heldShape), heldRecord);
    }
    // The setting belongs to neither the class nor the cursor, so without this call later tests
    // would run with the 3 readers of the last round.
    host::SetShapefileReaders(0);
}

// Features let go on another thread while the cursor reads on: every
// feature the other thread sees holds its own row, as a reading with each
// feature held to the end gives it.
TEST_F(ShapefileTest, FeaturesLetGoOnAnotherThreadServeAgainIntact) {
    auto fc = Class("roads");
    LONG name = -1;
    fc->FindField(Bstr(u"NAME"), &name);
    ASSERT_GT(name, 1);
    // Holds copies, not references into the feature, so a row stays as it was read after its
    // object has gone on to another record.
    struct Row {
        LONG oid;
        std::u16string text;
        std::vector<BYTE> record;
        bool operator==(const Row&) const = default;
    };
    auto rowOf = [&](IHostFeature* f) {
        _com_ptr_t<IHostFeatureValues> values(f);
        Row row{-1, CopiedText(values, name), CopiedRecordOf(values)};
        f->GetOID(&row.oid);
        return row;
    };
    std::vector<Row> expected;
    {
        std::vector<_com_ptr_t<IHostFeature>> all;  // every object held: none is reused
        _com_ptr_t<IHostFeatureCursor> cursor;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        // push_back takes a reference of its own, so when the next call releases the one in f the
        // feature stays held by the vector.
        for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f;) all.push_back(f);
        for (auto& f : all) expected.push_back(rowOf(f));
    }
    // The later comparison proves reuse only if there are many more features than objects in
    // flight at a time, so a small layer would make the test say little.
    ASSERT_GT(expected.size(), 1000u);

    // Guards handed, done and end. The count given is used by the reading thread alone, and seen
    // is written by the other thread and read only after the join.
    std::mutex lock;
    std::condition_variable ready;
    std::deque<_com_ptr_t<IHostFeature>> handed;
    std::condition_variable released;
    std::size_t done = 0, given = 0;
    bool end = false;
    std::vector<Row> seen;
    std::thread user([&] {
        for (;;) {
            _com_ptr_t<IHostFeature> f;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return end || !handed.empty(); });
                // The wait ends when there is work or when the end is announced. An empty queue at
                // this point means the latter, so the thread leaves only after every feature
                // handed over has been taken.
                if (handed.empty()) return;
                f = handed.front();
                handed.pop_front();
            }
            // Read outside the lock, so that the cursor can go on filling other objects at the
            // same moment. That overlap is what the test is after.
            seen.push_back(rowOf(f));
            f = nullptr;  // let go here, on this thread
            {
                // Counted only after the reference is gone. Were done raised earlier, the reader
                // could stop waiting while the object was still held.
                std::lock_guard<std::mutex> hold(lock);
                ++done;
            }
            released.notify_one();
        }
    });
    std::set<IHostFeature*> objects;
    {
        _com_ptr_t<IHostFeatureCursor> cursor;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f;) {
            objects.insert(f.GetInterfacePtr());
            std::unique_lock<std::mutex> hold(lock);
            handed.push_back(f);
            // The reader gives up its own reference while it still has the lock, so the other
            // thread cannot see the feature before then and the last release happens over there.
            f = nullptr;
            ++given;
            ready.notify_one();
            // Now and then the reader waits until the user has let go of
            // everything, so that a let-go object can be served again
            // however the threads are scheduled.
            if (given % 16 == 0) released.wait(hold, [&] { return done == given; });
        }
        {
            // The flag is set under the lock so that the other thread cannot miss it between
            // testing its condition and going to sleep.
            std::lock_guard<std::mutex> hold(lock);
            end = true;
        }
        ready.notify_one();
        // Joined while the cursor is still alive. From here on seen can be read without the lock.
        user.join();
    }
    EXPECT_LT(objects.size(), expected.size());  // objects served again
    ASSERT_EQ(seen.size(), expected.size());
    // One thread takes features from the front of a queue filled in cursor order, so rows must
    // match the expected ones position by position.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(seen[i] == expected[i]) << i;
}

// Features of a class (lines or points) as GEOS geometries built straight
// from shapelib's objects.
std::vector<GEOSGeometry*> Oracle(GEOSContextHandle_t h, const std::string& layer) {
    std::vector<GEOSGeometry*> out;
    SHPHandle shp = SHPOpen((kData + "/" + layer + ".shp").c_str(), "rb");
    int records = 0;
    SHPGetInfo(shp, &records, nullptr, nullptr, nullptr);
    for (int r = 0; r < records; ++r) {
        // Each record gives exactly one geometry, so the position in the result equals the record
        // number. The filter test uses that position as the object id.
        SHPObject* o = SHPReadObject(shp, r);
        std::vector<GEOSGeometry*> parts;
        if (o->nSHPType == SHPT_POINT) {
            out.push_back(GEOSGeom_createPointFromXY_r(h, o->padfX[0], o->padfY[0]));
        } else {
            for (int p = 0; p < o->nParts; ++p) {
                // A part ends where the next begins, the last one at the vertex count. With starts
                // 0 and 5 and 9 vertices the parts are 0 to 4 and 5 to 8.
                const int a = o->panPartStart[p], b = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
                GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(b - a), 2);
                for (int i = a; i < b; ++i) GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i - a), o->padfX[i], o->padfY[i]);
                // The line takes over the coordinate sequence, and the collection below takes over
                // the lines, so only the finished geometries have to be destroyed by the caller.
                parts.push_back(GEOSGeom_createLineString_r(h, seq));
            }
            out.push_back(GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned>(parts.size())));
        }
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    return out;
}

TEST_F(ShapefileTest, SpatialFilterReturnsWhatBruteForceIntersectsReturns) {
    GEOSContextHandle_t h = GEOS_init_r();
    // One place's location, for a box that only touches it.
    SHPHandle shp = SHPOpen((kData + "/popplaces.shp").c_str(), "rb");
    // Record 5 is picked as the touched place. The "touching" ring starts at exactly its
    // coordinates, and the check for id 5 further down refers to the same record.
    SHPObject* o = SHPReadObject(shp, 5);
    const double px = o->padfX[0], py = o->padfY[0];
    SHPDestroyObject(o);
    SHPClose(shp);
    struct Case {
        const char* name;
        std::vector<double> ring;  // x, y pairs; empty: an empty polygon
    } cases[] = {
        {"inside", {1500000, -200000, 1500000, -150000, 1550000, -150000, 1550000, -200000, 1500000, -200000}},
        {"crossing", {1400000, -400000, 1400000, 0, 1450000, 0, 1450000, -400000, 1400000, -400000}},
        {"touching", {px, py, px, py + 1000, px + 1000, py + 1000, px + 1000, py, px, py}},
        {"disjoint", {0, 0, 0, 10, 10, 10, 10, 0, 0, 0}},
        {"triangle", {1300000, -500000, 1600000, -100000, 1700000, -500000, 1300000, -500000}},
        {"empty", {}},
    };
    for (const char* layer : {"roads", "popplaces"}) {
        auto fc = Class(layer);
        std::vector<GEOSGeometry*> all = Oracle(h, layer);
        for (const Case& c : cases) {
            _com_ptr_t<IHostPointCollection> ring;
            ring.CreateInstance(CLSID_Ring);
            // The bound is written as i + 1 < size so that an empty ring does no round at all;
            // size - 1 would wrap round to a huge number.
            for (std::size_t i = 0; i + 1 < c.ring.size(); i += 2) {
                _com_ptr_t<IHostPoint> p;
                p.CreateInstance(CLSID_Point);
                p->PutCoords(c.ring[i], c.ring[i + 1]);
                ring->AddPoint(p, nullptr, nullptr);
            }
            _com_ptr_t<IHostGeometryCollection> polygon;
            polygon.CreateInstance(CLSID_Polygon);
            // The empty case gets a polygon with no ring in it, instead of a ring with no points.
            if (!c.ring.empty()) polygon->AddGeometry(_com_ptr_t<IHostGeometry>(ring), nullptr, nullptr);
            _com_ptr_t<IHostSpatialFilter> filter;
            ASSERT_EQ(filter.CreateInstance(CLSID_SpatialFilter, nullptr, 7), S_OK);
            filter->PutGeometryField(Bstr(u"Shape"));
            ASSERT_EQ(filter->PutGeometry(_com_ptr_t<IHostGeometry>(polygon)), S_OK);
            ASSERT_EQ(filter->PutSpatialRel(host::kRelationIntersects), S_OK);
            // The refused value must also leave the earlier relation in force, since the search
            // below is still compared with an intersects test.
            EXPECT_EQ(filter->PutSpatialRel(7), E_INVALIDARG);

            std::set<LONG> got;
            _com_ptr_t<IHostFeatureCursor> cursor;
            ASSERT_EQ(fc->Search(_com_ptr_t<IHostQueryFilter>(filter), VARIANT_TRUE, &cursor), S_OK);
            for (_com_ptr_t<IHostFeature> f; cursor->NextFeature(&f) == S_OK && f;) {
                LONG oid;
                f->GetOID(&oid);
                got.insert(oid);
            }
            std::set<LONG> expected;
            // An empty polygon intersects nothing, so its expected set stays empty and the filter
            // must not be taken for a missing one, which would return the whole class.
            if (!c.ring.empty()) {
                GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(c.ring.size() / 2), 2);
                for (std::size_t i = 0; i < c.ring.size() / 2; ++i)
                    GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), c.ring[2 * i], c.ring[2 * i + 1]);
                GEOSGeometry* box = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
                // GEOSIntersects_r gives 1 for yes, 0 for no and 2 for an error, so only an exact
                // 1 counts as a hit. The index i is the record number and so the object id.
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (GEOSIntersects_r(h, box, all[i]) == 1) expected.insert(static_cast<LONG>(i));
                GEOSGeom_destroy_r(h, box);
            }
            EXPECT_EQ(got, expected) << layer << " " << c.name;
            // The place lies on a corner of this box and not inside it. The check makes sure that
            // GEOS itself counts the contact, so that agreement on an empty set cannot pass for
            // success.
            if (std::string(c.name) == "touching" && std::string(layer) == "popplaces") {
                EXPECT_EQ(expected.count(5), 1u);
            }
            if (std::string(c.name) == "crossing") {
                EXPECT_FALSE(expected.empty()) << layer;
            }
        }
        // Geometries made with a context have to be destroyed through it, so this comes before
        // GEOS_finish_r.
        for (GEOSGeometry* g : all) GEOSGeom_destroy_r(h, g);
    }
    GEOS_finish_r(h);
}

}  // namespace

namespace {

TEST_F(ShapefileTest, ZAndMShapesKeepTheirValuesAndLdidDecodes) {
    testsupport::TempDir dir("host1_zm");
    const std::string base = dir.File("tracks");
    // Two polylines: one with Z (and M), one with M only; a code page given
    // by the LDID byte alone (87: Windows-1252), no .cpg.
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARCZ);
    const double x[] = {0, 1, 2}, y[] = {0, 1, 0}, z[] = {10, 20, 30}, m[] = {1, 2, 3};
    SHPObject* o = SHPCreateSimpleObject(SHPT_ARCZ, 3, x, y, z);
    // SHPCreateSimpleObject takes no M values, so they are filled in by hand. The flag set next
    // tells shapelib that they are in use.
    for (int i = 0; i < 3; ++i) o->padfM[i] = m[i];
    o->bMeasureIsUsed = TRUE;
    // The index -1 appends the object as a new record.
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    SHPClose(shp);
    DBFHandle dbf = DBFCreateEx(base.c_str(), "LDID/87");
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "WHEN", FTDate, 8, 0);
    DBFAddField(dbf, "OK", FTLogical, 1, 0);
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, b, e and c would be read as part of the number.
    DBFWriteStringAttribute(dbf, 0, 0, "Qu\xE9" "bec");
    char when[] = "20030714";
    DBFWriteAttributeDirectly(dbf, 0, 1, when);
    DBFWriteLogicalAttribute(dbf, 0, 2, 'T');
    DBFClose(dbf);
    // Makes sure that the LDID byte is the only hint at the encoding. If there is no such file,
    // remove just returns false.
    std::filesystem::remove(base + ".cpg");

    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(Open(dir.Path())->OpenFeatureClass(Bstr(u"tracks"), &fc), S_OK);
    LONG type = 0;
    fc->GetShapeType(&type);
    EXPECT_EQ(type, host::kPolyline);  // never type 0
    _com_ptr_t<IHostFields> fields;
    fc->GetFields(&fields);
    // The id and the shape come first, then the three columns: text, date, and a logical that is
    // reported as text.
    const LONG expected[] = {6, 7, 4, 5, 4};
    for (LONG i = 0; i < 5; ++i) {
        _com_ptr_t<IHostField> f;
        fields->GetField(i, &f);
        f->GetType(&type);
        EXPECT_EQ(type, expected[i]) << i;
    }
    _com_ptr_t<IHostFeatureCursor> cursor;
    fc->Search(nullptr, VARIANT_TRUE, &cursor);
    _com_ptr_t<IHostFeature> feature;
    ASSERT_EQ(cursor->NextFeature(&feature), S_OK);
    ASSERT_TRUE(feature);
    VARIANT v;
    feature->GetValue(2, &v);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Québec");
    VariantClear(&v);
    feature->GetValue(3, &v);
    ASSERT_EQ(v.vt, VT_DATE);
    SYSTEMTIME st{};
    VariantTimeToSystemTime(v.date, &st);
    EXPECT_EQ(st.wYear, 2003);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 14);
    // The date before it owns no memory, so v can be filled again without being cleared.
    feature->GetValue(4, &v);
    EXPECT_EQ(std::u16string(v.bstrVal), u"T");
    VariantClear(&v);
    _com_ptr_t<IHostFeatureValues> values(feature);
    EXPECT_EQ(CopiedText(values, 2), u"Québec");
    EXPECT_EQ(CopiedText(values, 4), u"T");
    LONG n = 0;
    EXPECT_EQ(values->CopyText(3, nullptr, 0, &n), DISP_E_TYPEMISMATCH);  // a date
    // 13 is shapelib's SHPT_ARCZ, the type the file was created with. The copied record must keep
    // it and not fall back to a plain line.
    EXPECT_EQ(CopiedRecordOf(values)[0], 13);

    _com_ptr_t<IHostGeometry> shape;
    feature->GetShape(&shape);
    _com_ptr_t<IHostPoint> p;
    // Vertex 1 was written with Z 20 and M 2. Both differ from those of its neighbours, so a
    // shifted index would show.
    _com_ptr_t<IHostPointCollection>(shape)->GetPoint(1, &p);
    double zv = 0, mv = 0;
    p->GetZ(&zv);
    p->GetM(&mv);
    EXPECT_EQ(zv, 20);
    EXPECT_EQ(mv, 2);
    LONG shapeType = 0;
    _com_ptr_t<IHostShapeBuffer>(shape)->GetShapeType(&shapeType, nullptr);
    EXPECT_EQ(shapeType, 13);
    // Simplify keeps Z and M of a valid shape.
    _com_ptr_t<IHostTopologicalOperator>(shape)->Simplify();
    _com_ptr_t<IHostPointCollection>(shape)->GetPoint(2, &p);
    p->GetZ(&zv);
    p->GetM(&mv);
    EXPECT_EQ(zv, 30);
    EXPECT_EQ(mv, 3);
    // The file holds one record, so this call is already past the end: it must succeed and empty
    // the pointer that still held the first feature.
    ASSERT_EQ(cursor->NextFeature(&feature), S_OK);
    EXPECT_FALSE(feature);
    ASSERT_EQ(cursor->NextFeature(&feature), S_OK);  // and stays at the end
    EXPECT_FALSE(feature);
}

// ---- damaged and differently spelt files

namespace fs = std::filesystem;

std::u16string Native(const fs::path& p) { return win32::detail::Utf16FromUtf8(p.string()); }

// The description of the calling thread's error info.
std::u16string LastErrorText() {
    // Fetching the error info also clears it, so a second call right after this one gives an empty
    // text. Call it straight after the failure, before another call can replace the error.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    return Take(d);
}

// The roads layer copied into dir as `stem` + each extension spelt as given.
void CopyRoads(const fs::path& dir, const std::string& stem, const std::vector<std::string>& extensions) {
    for (const std::string& ext : extensions) {
        // The source files are spelt in lower case, so only the copy gets the given spelling:
        // ".Prj" copies roads.prj to stem.Prj. Overwriting is allowed so that a damaged copy can
        // be replaced in the same folder.
        std::string lower = ext;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::copy_file(kData + "/roads" + lower, dir / (stem + ext), fs::copy_options::overwrite_existing);
    }
}

void PatchU32(const fs::path& file, std::streamoff at, std::uint32_t value, bool bigEndian) {
    unsigned char b[4];
    // Writes the value byte by byte, whatever the machine's own order. 0x01020304 becomes 04 03 02
    // 01, or 01 02 03 04 when bigEndian is set.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (8 * (bigEndian ? 3 - i : i)));
    // Opening for both reading and writing keeps the rest of the file; for writing alone it would
    // be emptied. The file has to exist already.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(b), 4);
}

std::uint32_t DbfRecords(const fs::path& dbf) {
    unsigned char b[8] = {};
    std::ifstream(dbf, std::ios::binary).read(reinterpret_cast<char*>(b), 8);
    // Bytes 4 to 7 of a .dbf header hold the record count, lowest byte first: E8 03 00 00 is 1000.
    // The last byte is widened before the shift because a value of 0x80 or more would overflow an
    // int.
    return b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
}

// Each damage is refused with one message naming the damaged file and the
// cause, and nothing from the driver on stderr: by every search of a class
// whose schema can be read (a layer over it stays valid and its extraction
// fails), else by the opening.
TEST_F(ShapefileTest, DamagedFilesAreRefusedNamingTheFileAndCause) {
    testsupport::TempDir dir("host1_damaged");
    const fs::path shp = dir.File("roads.shp"), shx = dir.File("roads.shx"), dbf = dir.File("roads.dbf");
    CopyRoads(dir.Path(), "roads", {".shp", ".shx", ".dbf"});
    const std::uint32_t rows = DbfRecords(dbf);
    // Bytes 10 and 11 of the header give the length of one record. It is read from the intact
    // copy, before a case changes the files.
    const std::uint64_t recordLength = [&] {
        unsigned char b[12] = {};
        std::ifstream(dbf, std::ios::binary).read(reinterpret_cast<char*>(b), 12);
        return static_cast<std::uint64_t>(b[10] | b[11] << 8);
    }();
    // The actions refer to the paths above and run later, one per round, while the cause texts are
    // built here from the intact row count. Where opens is false the failure is due already from
    // OpenFeatureClass.
    struct Case {
        const char* name;
        std::function<void()> damage;
        fs::path file;
        // Looked for anywhere in the message after the file name. The blank that ends one of the
        // texts keeps a count such as 12 from matching the start of 123.
        std::string cause;
        bool opens = true;
    } cases[] = {
        {"truncated shp", [&] { fs::resize_file(shp, fs::file_size(shp) / 2); }, shp, "lies past the end of the file"},
        {"truncated dbf", [&] { fs::resize_file(dbf, fs::file_size(dbf) / 2); }, dbf,
         "header claims " + std::to_string(rows) + " records, the file holds"},
        {"dbf header claims ten more", [&] { PatchU32(dbf, 4, rows + 10, false); }, dbf,
         "header claims " + std::to_string(rows + 10) + " records, the file holds " + std::to_string(rows) + " "},
        {"dbf one record short",
         [&] {
             // The count in the header and the length of the file shrink together, so the .dbf
             // agrees with itself and only a comparison with the .shp reveals the missing record.
             PatchU32(dbf, 4, rows - 1, false);
             fs::resize_file(dbf, fs::file_size(dbf) - recordLength);
         },
         dbf, "has " + std::to_string(rows - 1) + " records beside " + std::to_string(rows) + " shapes in roads.shp"},
        {"ragged shx", [&] { fs::resize_file(shx, fs::file_size(shx) - 3); }, shx, "not a whole number of records", false},
        {"no shx", [&] { fs::remove(shx); }, shx, "No such file or directory", false},
        {"shp without its header", [&] { fs::resize_file(shp, 60); }, shp, "shorter than a shapefile header", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from whole files. This also brings back a .shx removed by the round
        // before, so no damage carries over.
        CopyRoads(dir.Path(), "roads", {".shp", ".shx", ".dbf"});
        c.damage();
        ::testing::internal::CaptureStderr();
        _com_ptr_t<IHostFeatureClass> fc;
        HRESULT hr = Open(dir.Path())->OpenFeatureClass(Bstr(u"roads"), &fc);
        if (c.opens) {
            EXPECT_EQ(hr, S_OK);
            _com_ptr_t<IHostFeatureCursor> cursor;
            // The search replaces the code of the successful opening, so hr below is the code of
            // whichever call was due to fail.
            if (fc) hr = fc->Search(nullptr, VARIANT_TRUE, &cursor);
            EXPECT_FALSE(cursor);
        } else {
            EXPECT_FALSE(fc);
        }
        // Taken before anything else runs, because a later call could replace or clear the
        // thread's error info.
        const std::u16string text = LastErrorText();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, E_FAIL);
        const std::u16string prefix = Native(c.file) + u": ";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << err;
        EXPECT_NE(text.find(win32::detail::Utf16FromUtf8(c.cause)), std::u16string::npos) << win32::HostPath(text);
        EXPECT_EQ(err, "");
    }
}

// A record the driver cannot read fails the cursor with the file named,
// instead of ending the layer early.
// A filter of the features that intersect the box (x0, y0)-(x1, y1).
_com_ptr_t<IHostSpatialFilter> BoxFilter(double x0, double y0, double x1, double y1) {
    _com_ptr_t<IHostPointCollection> ring;
    ring.CreateInstance(CLSID_Ring);
    // The first corner is repeated at the end because a ring has to be closed, so four corners
    // take five points.
    for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}) {
        _com_ptr_t<IHostPoint> p;
        p.CreateInstance(CLSID_Point);
        p->PutCoords(x, y);
        ring->AddPoint(p, nullptr, nullptr);
    }
    _com_ptr_t<IHostGeometryCollection> polygon;
    polygon.CreateInstance(CLSID_Polygon);
    polygon->AddGeometry(_com_ptr_t<IHostGeometry>(ring), nullptr, nullptr);
    _com_ptr_t<IHostSpatialFilter> filter;
    // A null result tells the caller that there is no filter. It needs a check, since a search
    // without one is a valid request for all features.
    if (filter.CreateInstance(CLSID_SpatialFilter, nullptr, 7) != S_OK) return nullptr;
    filter->PutGeometryField(Bstr(u"Shape"));
    EXPECT_EQ(filter->PutGeometry(_com_ptr_t<IHostGeometry>(polygon)), S_OK);
    return filter;
}

TEST_F(ShapefileTest, AnUnreadableRecordFailsTheCursor) {
    testsupport::TempDir dir("host1_badrecord");
    // The patch that follows goes to byte 148: 100 of file header, 8 of record header, then 4 for
    // the type, 32 for the box and 4 for the part count.
    CopyRoads(dir.Path(), "roads", {".shp", ".shx", ".dbf"});
    // The point count of the first polyline (record header 8 bytes, then
    // type, box and part count) far beyond its record.
    PatchU32(dir.File("roads.shp"), 100 + 8 + 40, 0x7FFFFFF0u, false);
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(Open(dir.Path())->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    // All features, and those of a box around the layer.
    _com_ptr_t<IHostSpatialFilter> filter = BoxFilter(1.0e6, -1.0e6, 2.0e6, 1.0e6);
    ASSERT_TRUE(filter);
    // The smart pointer made here is a temporary and is gone before the loop body runs. The plain
    // pointer stays good because filter still holds the object.
    for (IHostQueryFilter* given : {static_cast<IHostQueryFilter*>(nullptr), _com_ptr_t<IHostQueryFilter>(filter).GetInterfacePtr()}) {
        SCOPED_TRACE(given ? "box" : "all");
        _com_ptr_t<IHostFeatureCursor> cursor;
        // The search itself succeeds, since the damage lies inside a record and shows only when
        // that record is read.
        ASSERT_EQ(fc->Search(given, VARIANT_TRUE, &cursor), S_OK);
        ::testing::internal::CaptureStderr();
        HRESULT hr = S_OK;
        int read = 0;
        // The code is kept in hr as the loop tests it, which tells a failed read from the regular
        // end, where the call succeeds with an empty feature.
        for (_com_ptr_t<IHostFeature> f; SUCCEEDED(hr = cursor->NextFeature(&f)) && f;) ++read;
        const std::u16string text = LastErrorText();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(hr, E_FAIL);
        // The damaged record is the first in the file, so no feature may come out before the
        // failure.
        EXPECT_EQ(read, 0);
        const std::u16string prefix = Native(dir.File("roads.shp")) + u": ";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << win32::HostPath(text);
    }
}

// Records the .dbf marks deleted are neither read nor counted; without a
// .dbf every shape counts.
TEST_F(ShapefileTest, DeletedRecordsAreNeitherReadNorCounted) {
    testsupport::TempDir dir("host1_deleted");
    const fs::path dbf = dir.File("roads.dbf");
    // Opens the class anew at each call, so the changes made to the files in between are seen. It
    // returns the count the class reports beside the number of features actually read; the two
    // must agree.
    auto counts = [&] {
        _com_ptr_t<IHostFeatureClass> fc;
        EXPECT_EQ(Open(dir.Path())->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
        LONG counted = -1;
        EXPECT_EQ(fc->FeatureCount(nullptr, &counted), S_OK);
        _com_ptr_t<IHostFeatureCursor> cursor;
        EXPECT_EQ(fc->Search(nullptr, VARIANT_TRUE, &cursor), S_OK);
        LONG read = 0;
        for (_com_ptr_t<IHostFeature> f; SUCCEEDED(cursor->NextFeature(&f)) && f;) ++read;
        return std::pair{counted, read};
    };
    CopyRoads(dir.Path(), "roads", {".shp", ".shx", ".dbf"});
    const LONG rows = static_cast<LONG>(DbfRecords(dbf));
    unsigned char b[12] = {};
    std::ifstream(dbf, std::ios::binary).read(reinterpret_cast<char*>(b), 12);
    // The header gives its own length in bytes 8 and 9 and that of a record in bytes 10 and 11,
    // lowest byte first. Record r starts at header + r * length.
    const std::streamoff header = b[8] | b[9] << 8, length = b[10] | b[11] << 8;
    for (std::streamoff record : {std::streamoff{0}, std::streamoff{7}, std::streamoff{rows - 1}}) {
        std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(header + record * length);
        // The first byte of a .dbf record is its deletion mark, and an asterisk there means
        // deleted. With a header of 161 and records of 50 bytes, that of record 7 is at 511.
        f.put('*');
    }
    EXPECT_EQ(counts(), std::pair(rows - 3, rows - 3));
    // The marks go with the file, so the three records count again and both numbers return to the
    // full row count.
    fs::remove(dbf);
    EXPECT_EQ(counts(), std::pair(rows, rows));
}

// Read by record ranges on several threads, a cursor gives what one
// reading gives: the same features in the same order with the same values,
// with and without a filter, with deleted records at and beside the
// ranges' bounds; a cursor let go halfway stops its readers.
TEST_F(ShapefileTest, RangeReadersGiveTheFeaturesOfOneReading) {
    testsupport::TempDir dir("host1_ranges");
    CopyRoads(dir.Path(), "roads", {".shp", ".shx", ".dbf", ".prj"});
    const fs::path dbf = dir.File("roads.dbf");
    const std::uint32_t rows = DbfRecords(dbf);
    // Record 1000 is marked below. In a shorter table the write would land past the last record.
    ASSERT_GT(rows, 1000u);
    unsigned char b[12] = {};
    std::ifstream(dbf, std::ios::binary).read(reinterpret_cast<char*>(b), 12);
    const std::streamoff header = b[8] | b[9] << 8, length = b[10] | b[11] << 8;
    for (std::streamoff record : {0, 127, 128, 129, 255, 1000, static_cast<int>(rows) - 1}) {
        std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(header + record * length);
        f.put('*');
    }
    // Every feature as text: its object id, each value and its shape record.
    auto read = [&](const std::string& folder, const char* layer, IHostSpatialFilter* filter, std::size_t upTo) {
        _com_ptr_t<IHostFeatureClass> fc;
        EXPECT_EQ(Open(folder)->OpenFeatureClass(Bstr(win32::detail::Utf16FromUtf8(layer)), &fc), S_OK);
        _com_ptr_t<IHostFields> fields;
        fc->GetFields(&fields);
        LONG count = 0;
        fields->GetFieldCount(&count);
        std::vector<std::string> features;
        _com_ptr_t<IHostFeatureCursor> cursor;
        EXPECT_EQ(fc->Search(filter ? _com_ptr_t<IHostQueryFilter>(filter) : nullptr, VARIANT_TRUE, &cursor), S_OK);
        // The limit is tested before the next read, so a partial reading asks for exactly upTo
        // features and leaves the rest unread in the cursor.
        for (_com_ptr_t<IHostFeature> f; features.size() < upTo && cursor->NextFeature(&f) == S_OK && f;) {
            LONG oid = -1;
            f->GetOID(&oid);
            std::string text = std::to_string(oid);
            for (LONG i = 0; i < count; ++i) {
                VARIANT v;
                VariantInit(&v);
                EXPECT_EQ(f->GetValue(i, &v), S_OK);
                // The type goes in beside the value, so a null and an empty text stay apart.
                // Doubles are written with the six decimals of std::to_string, so smaller
                // differences would not show.
                text += "|" + std::to_string(v.vt) + ":";
                if (v.vt == VT_I4) text += std::to_string(v.lVal);
                else if (v.vt == VT_R8) text += std::to_string(v.dblVal);
                else if (v.vt == VT_BSTR) {
                    // Characters are written as numbers, which keeps non-ASCII text exact without
                    // converting its encoding.
                    for (UINT k = 0; k < SysStringLen(v.bstrVal); ++k) text += std::to_string(v.bstrVal[k]) + ",";
                } else if (v.vt == VT_UNKNOWN) {
                    // The shape is compared through its exported record, byte for byte, because
                    // the object's address differs from one reading to the next.
                    const std::vector<BYTE> record = RecordOf(_com_ptr_t<IHostGeometry>(v.punkVal));
                    text.append(record.begin(), record.end());
                }
                VariantClear(&v);
            }
            features.push_back(std::move(text));
        }
        return features;
    };
    struct Case {
        std::string folder;
        const char* layer;
        _com_ptr_t<IHostSpatialFilter> filter;
    } cases[] = {
        {dir.Path(), "roads", nullptr},
        {dir.Path(), "roads", BoxFilter(1400000, -400000, 1450000, 0)},  // crossing
        {kData, "ontdrainage", BoxFilter(1390000, -260000, 1720000, -10000)},  // cuts some off
        {kData, "qcdrainage", nullptr},
        {kData, "popplaces", nullptr},  // one range: read in one line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + (c.filter ? " filtered" : ""));
        // The reading in one line is the reference that every other reader count is measured
        // against. It must not be empty, or the comparisons would prove nothing.
        host::SetShapefileReaders(1);
        const std::vector<std::string> one = read(c.folder, c.layer, c.filter, SIZE_MAX);
        ASSERT_FALSE(one.empty());
        for (int readers : {2, 3, 7}) {
            SCOPED_TRACE(readers);
            host::SetShapefileReaders(readers);
            EXPECT_EQ(read(c.folder, c.layer, c.filter, SIZE_MAX), one);
            // The cursor goes out of scope inside read with features still to come, while its
            // readers may be at work. The features given up to then must be the first 300 of the
            // reference.
            const std::vector<std::string> part = read(c.folder, c.layer, c.filter, 300);
            // The lesser of the two lengths is used because a layer may have fewer than 300
            // features: popplaces has 192, and its partial reading is then the whole.
            EXPECT_EQ(part, std::vector<std::string>(one.begin(), one.begin() + std::min<std::size_t>(300, one.size())));
        }
    }
    host::SetShapefileReaders(0);
}

// Extensions match without regard to case: the class opens with its
// projection and every feature.
TEST_F(ShapefileTest, ExtensionsInAnyCaseOpenTheSameClass) {
    const std::vector<std::vector<std::string>> spellings = {
        {".SHP", ".SHX", ".DBF", ".PRJ"},
        {".SHP", ".SHX", ".DBF", ".prj"},
        {".shp", ".shx", ".dbf", ".Prj"},
    };
    // The count starts at -1, so a failed call gives a number that no layer can have.
    auto count = [](IHostFeatureClass* fc) {
        LONG n = -1;
        fc->FeatureCount(nullptr, &n);
        return n;
    };
    const LONG all = count(Class("roads"));
    for (const auto& extensions : spellings) {
        SCOPED_TRACE(extensions[0] + extensions[3]);
        // Each spelling gets a folder of its own. In a shared one, files that differ only in case
        // would lie side by side and the match would no longer be clear.
        testsupport::TempDir dir("host1_case");
        CopyRoads(dir.Path(), "ny", extensions);
        for (const char16_t* name : {u"ny", u"ny.shp", u"ny.SHP"}) {
            _com_ptr_t<IHostFeatureClass> fc;
            ASSERT_EQ(Open(dir.Path())->OpenFeatureClass(Bstr(name), &fc), S_OK);
            BSTR n = nullptr;
            _com_ptr_t<IHostDataset>(fc)->GetName(&n);
            // Whichever way the class is asked for, its name comes back without the extension.
            EXPECT_EQ(Take(n), u"ny");
            _com_ptr_t<IHostSpatialReference> sr;
            _com_ptr_t<IHostSpatialDataset>(fc)->GetSpatialReference(&sr);
            // The .prj is matched in any case too: had it been missed, the coordinate system would
            // be the unknown one.
            EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(sr));
            EXPECT_EQ(count(fc), all);
        }
    }
}

// The Ontario folder itself.
struct ShapefileWorkspaceTraits {
    // The members are static because the suite is given this type and not an object of it. They
    // supply what differs between kinds of workspace: registration, factory and folder.
    static void Register() { host::RegisterDataClasses(); }
    static const CLSID& Factory() { return CLSID_ShapefileWorkspaceFactory; }
    static const char16_t* FactoryId() { return u"{A06ADB96-D95C-11D1-AA81-00C04FA33A15}"; }
    static std::string Folder() { return kData; }
};

// Runs every test of the shared workspace suite once more with the traits above, under the prefix
// Shapefile.
INSTANTIATE_TYPED_TEST_SUITE_P(Shapefile, WorkspaceContract, ShapefileWorkspaceTraits);

}  // namespace
