// Editing a GeoPackage: rows written in an edit operation reach the file
// when it stops and leave it as it was when it aborts or fails; the file as
// ogrinfo reads it is the expected one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform/com/ptr.h"
#include "platform/host/edit/interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Edits a GeoPackage through the host's editor and workspace interfaces, then has ogrinfo, a
// separate process, read the file and compares what it prints. The fixture makes a fresh roads
// table from a shapefile for each of its tests. The usual path is to open the workspace, start
// editing, start an operation, change rows with PutValue and Store or Delete, and then stop or
// abort the operation before stopping the session. Checks on the file come after the operation has
// ended, since that is when its outcome is settled.
const std::string kData = QUILLON_TEST_DATA_DIR;

std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Owns a BSTR for one scope. As a temporary in a call it lives until the full expression ends, so
// the callee can read it but must not free it. Copying is deleted because two owners would free
// the same string.
struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b; }
};

// Returned by value with no clean-up needed, as a VT_I4 owns nothing.
VARIANT Long(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// Clears its VARIANT on leaving the scope, which destroys a held array or releases a held
// interface. Use it where the VARIANT owns its content; one that merely borrows a pointer must
// stay a plain VARIANT, or the content would be released twice.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

class HostEditGeoPackage : public ::testing::Test {
protected:
    void SetUp() override {
        host::RegisterEditClasses();
        gpkg_ = dir_.File("roads.gpkg");
        // ogr2ogr must be on the path. Its output is discarded, so a failed conversion shows up
        // here as a non-zero status and ends the test before its body runs.
        ASSERT_EQ(std::system(("ogr2ogr -f GPKG '" + gpkg_ + "' '" + kData + "/ontario/roads.shp' -nln roads >/dev/null 2>&1").c_str()), 0);
    }

    // Makes a new factory on each call, yet the workspace it returns may be one that is already
    // open on the file.
    _com_ptr_t<IHostWorkspace> Open() {
        _com_ptr_t<IHostWorkspaceFactory> f;
        EXPECT_EQ(f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        EXPECT_EQ(f->OpenFromFile(Bstr(win32::FromHostPath(gpkg_)), 0, &ws), S_OK);
        return ws;
    }
    // Opens the table as a feature class and asks that object for its table interface, through
    // which rows are read and written.
    static _com_ptr_t<IHostTable> Roads(IHostWorkspace* ws) {
        _com_ptr_t<IHostFeatureClass> fc;
        EXPECT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
        return _com_ptr_t<IHostTable>(fc);
    }
    // Starting at -1 keeps a lookup that writes nothing from looking like field 0, the row id.
    static LONG Field(IHostTable* t, const std::u16string& name) {
        LONG i = -1;
        t->FindField(Bstr(name), &i);
        return i;
    }
    // The statement is put between double quotes for the shell, so it may hold single quotes but
    // no double ones. Error output is merged in, so a failed query appears in the text the test
    // compares.
    std::string Sql(const std::string& sql) const {
        return testsupport::CommandOutput("ogrinfo -q -ro '" + gpkg_ + "' -sql \"" + sql + "\" 2>&1");
    }
    // Prints the layers with their rows, which makes it a before-and-after picture of the content.
    // The heading names the file, so listings of two different files differ even when their rows
    // agree.
    std::string Listing() const { return testsupport::CommandOutput("ogrinfo -al -ro '" + gpkg_ + "' 2>&1"); }

    testsupport::TempDir dir_{"host-edit"};
    std::string gpkg_;
};

// One operation with an update, an insert and a deletion, committed by the
// editor's stop and named on its undo list.
TEST_F(HostEditGeoPackage, StoppedOperationReachesFile) {
    _com_ptr_t<IHostWorkspace> ws = Open();
    _com_ptr_t<IHostTable> roads = Roads(ws);
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    ASSERT_EQ(editor->StartEditing(ws), S_OK);
    ASSERT_EQ(editor->StartOperation(), S_OK);
    const LONG name = Field(roads, u"NAME"), cls = Field(roads, u"CLASS");
    // Field 0 is the row id and field 1 the shape, so an attribute found by name must come after
    // both.
    ASSERT_GT(name, 1);

    Var ids;
    ids.v.vt = VT_ARRAY | VT_I4;
    ids.v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG i0 = 0, i1 = 1, three = 3, seven = 7;
    SafeArrayPutElement(ids.v.parray, &i0, &three);
    SafeArrayPutElement(ids.v.parray, &i1, &seven);
    _com_ptr_t<IHostRowCursor> c;
    ASSERT_EQ(roads->GetRows(ids.v, VARIANT_FALSE, &c), S_OK);
    _com_ptr_t<IHostRow> r3, r7, none;
    c->NextRow(&r3);
    c->NextRow(&r7);
    c->NextRow(&none);
    ASSERT_TRUE(r3 && r7);
    // Two ids give two rows; the third call leaves the pointer null to mark the end.
    EXPECT_FALSE(none);
    LONG oid = 0;
    r3->GetOID(&oid);
    EXPECT_EQ(oid, 3);
    Bstr text(u"Edited Road");
    VARIANT t;
    VariantInit(&t);
    t.vt = VT_BSTR;
    // The VARIANT borrows the string that text owns, so it must not be cleared.
    t.bstrVal = text;
    ASSERT_EQ(r3->PutValue(name, t), S_OK);
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    ASSERT_EQ(r3->PutValue(cls, null), S_OK);
    // Text is refused for the integer column when it is put, before any Store. The refused value
    // does not displace the null set just before, which the query on fid 3 finds in the file.
    EXPECT_EQ(r3->PutValue(cls, t), DISP_E_TYPEMISMATCH);
    // The row id cannot be assigned.
    EXPECT_EQ(r3->PutValue(0, Long(9)), E_INVALIDARG);
    // PutValue changes the row object; Store is what writes it to the table.
    ASSERT_EQ(r3->Store(), S_OK);
    ASSERT_EQ(r7->Delete(), S_OK);

    _com_ptr_t<IHostRow> added;
    ASSERT_EQ(roads->CreateRow(&added), S_OK);
    host::ShapeData line;
    line.type = host::kPolyline;
    // The second part starts at point 2, so eight coordinates make two lines: (1 2, 3 4) and (5 6,
    // 7 8).
    line.parts = {0, 2};
    line.xy = {1, 2, 3, 4, 5, 6, 7, 8};
    _com_ptr_t<IHostGeometry> g = host::NewGeometry(line, nullptr);
    VARIANT shape;
    VariantInit(&shape);
    shape.vt = VT_UNKNOWN;
    // Lent without a reference of its own. The pointer g keeps the geometry alive, and clearing
    // this VARIANT would release it once too often.
    shape.punkVal = g;
    ASSERT_EQ(added->PutValue(1, shape), S_OK);
    ASSERT_EQ(added->PutValue(cls, Long(42)), S_OK);
    ASSERT_EQ(added->Store(), S_OK);
    // The new row's id is read after Store and picks out the row in the query below.
    added->GetOID(&oid);
    EXPECT_GT(oid, 0);
    ASSERT_EQ(editor->StopOperation(Bstr(u"three edits")), S_OK);
    LONG count = 0;
    editor->GetOperationCount(&count);
    // The update, the deletion and the insert make one entry, because the list counts operations
    // and not rows.
    EXPECT_EQ(count, 1);
    BSTR op = nullptr;
    editor->GetOperationText(0, &op);
    EXPECT_EQ(std::u16string(op), u"three edits");
    SysFreeString(op);

    EXPECT_NE(Sql("SELECT NAME, CLASS FROM roads WHERE fid = 3").find("NAME (String) = Edited Road"), std::string::npos);
    EXPECT_NE(Sql("SELECT CLASS FROM roads WHERE fid = 3").find("CLASS (Integer64) = (null)"), std::string::npos);
    // Counts instead of selecting, so that a deleted row gives a definite 0 to look for.
    EXPECT_NE(Sql("SELECT COUNT(*) AS n FROM roads WHERE fid = 7").find("n (Integer) = 0"), std::string::npos);
    const std::string row = Sql("SELECT CLASS, geom FROM roads WHERE fid = " + std::to_string(oid));
    EXPECT_NE(row.find("CLASS (Integer64) = 42"), std::string::npos) << row;
    EXPECT_NE(row.find("MULTILINESTRING ((1 2,3 4),(5 6,7 8))"), std::string::npos) << row;  // two parts
    editor->StopEditing(VARIANT_TRUE);
}

// Rows by id in the order given, missing ids passed over, while the rows
// handed out are deleted and stored.
TEST_F(HostEditGeoPackage, RowsByIdWhileWriting) {
    _com_ptr_t<IHostWorkspace> ws = Open();
    _com_ptr_t<IHostTable> roads = Roads(ws);
    struct Case {
        std::vector<LONG> ids, want;
    } cases[] = {
        {{9, 2, 99999, 4}, {9, 2, 4}},
        {{}, {}},
    };
    std::vector<LONG> many, manyWant;
    for (LONG i = 600; i >= 1; --i) many.push_back(i * 2);
    many.push_back(-5);
    for (LONG i = 600; i >= 1; --i) manyWant.push_back(i * 2);
    // Replaces the empty second case with 1201 ids: 1200, 1198 and so on down to 2, then -5, which
    // matches no row. The descending order shows that rows follow the request and not the table.
    cases[1] = {many, manyWant};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.size());
        Var ids;
        ids.v.vt = VT_ARRAY | VT_I4;
        ids.v.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(c.ids.size()));
        for (LONG i = 0; i < static_cast<LONG>(c.ids.size()); ++i) {
            LONG v = c.ids[static_cast<std::size_t>(i)];
            SafeArrayPutElement(ids.v.parray, &i, &v);
        }
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(ws), S_OK);
        ASSERT_EQ(editor->StartOperation(), S_OK);
        _com_ptr_t<IHostRowCursor> cursor;
        ASSERT_EQ(roads->GetRows(ids.v, VARIANT_FALSE, &cursor), S_OK);
        std::vector<LONG> got;
        for (;;) {
            _com_ptr_t<IHostRow> row;
            cursor->NextRow(&row);
            // The end is a null row. A missing id does not end the loop: after 99999 the first
            // case still has to give 4.
            if (!row) break;
            LONG oid = 0;
            row->GetOID(&oid);
            got.push_back(oid);
            // Ids divisible by 4 are deleted and the others stored unchanged. In the first case 9
            // and 2 are stored and 4 is deleted, all while the cursor is still handing out rows.
            ASSERT_EQ(oid % 4 ? row->Store() : row->Delete(), S_OK);
        }
        EXPECT_EQ(got, c.want);
        // The abort brings the deleted rows back for the next case: row 4, deleted in the first,
        // is asked for again in the second.
        editor->AbortOperation();
        editor->StopEditing(VARIANT_FALSE);
    }
}

// An aborted operation, a failed store and an editor that stops with an
// operation open all leave the file as it was.
TEST_F(HostEditGeoPackage, AbortedOrFailedOperationLeavesFileAsBefore) {
    // A trigger refuses any class 999, as a constraint of the data would.
    ASSERT_EQ(std::system(("ogrinfo -q '" + gpkg_ + "' -sql \"CREATE TRIGGER refuse BEFORE UPDATE ON roads WHEN NEW.CLASS = 999 "
                           "BEGIN SELECT RAISE(ABORT, 'class 999 refused'); END\" >/dev/null 2>&1").c_str()), 0);
    // Taken after the trigger is created, since that step itself writes to the file.
    const std::string before = Listing();
    // The three ways an operation can end without being committed; each runs on the same file and
    // must leave it fit for the next.
    enum class End { Abort, FailedStore, StopEditing };
    for (End end : {End::Abort, End::FailedStore, End::StopEditing}) {
        SCOPED_TRACE(static_cast<int>(end));
        _com_ptr_t<IHostWorkspace> ws = Open();
        _com_ptr_t<IHostTable> roads = Roads(ws);
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(ws), S_OK);
        ASSERT_EQ(editor->StartOperation(), S_OK);
        // Operations do not nest. The refused call leaves the first one open, and the edits below
        // run in it.
        EXPECT_EQ(editor->StartOperation(), E_UNEXPECTED);
        _com_ptr_t<IHostRowCursor> c;
        ASSERT_EQ(roads->Search(nullptr, VARIANT_FALSE, &c), S_OK);
        _com_ptr_t<IHostRow> first, second;
        c->NextRow(&first);
        c->NextRow(&second);
        // A deletion and an insert succeed first, so that each ending has real changes to undo.
        ASSERT_EQ(first->Delete(), S_OK);
        _com_ptr_t<IHostRow> added;
        roads->CreateRow(&added);
        ASSERT_EQ(added->Store(), S_OK);
        if (end == End::FailedStore) {
            ASSERT_EQ(second->PutValue(Field(roads, u"CLASS"), Long(999)), S_OK);
            // PutValue accepts 999 because it is a valid integer; the trigger sees it when Store
            // runs the update.
            EXPECT_EQ(second->Store(), E_FAIL);
            const std::u16string why = testsupport::TakeErrorText();
            // The error text leads from the file to the table to the row, and also carries the
            // trigger's own message, so a user can tell which rule refused the row.
            EXPECT_NE(why.find(u"roads.gpkg: roads: row 2 was not stored"), std::u16string::npos) << Utf8(why);
            EXPECT_NE(why.find(u"class 999 refused"), std::u16string::npos);
        }
        if (end == End::StopEditing) {
            // The operation is still open here; stopping the session has to roll it back.
            ASSERT_EQ(editor->StopEditing(VARIANT_FALSE), S_OK);
        } else {
            ASSERT_EQ(editor->AbortOperation(), S_OK);
            ASSERT_EQ(editor->StopEditing(VARIANT_FALSE), S_OK);
        }
        EXPECT_EQ(Listing(), before);
    }
}

// Every opening of one file is the one workspace while it lives, so that an
// operation started on it covers the tables any caller opens.
TEST_F(HostEditGeoPackage, OneWorkspacePerFileWhileItLives) {
    _com_ptr_t<IHostWorkspace> a = Open(), b = Open();
    EXPECT_TRUE(a == b);
    _com_ptr_t<IHostName> full;
    // Takes a second route to the workspace: from the table to its name, from the name to a newly
    // opened dataset, and from that to its workspace.
    _com_ptr_t<IHostDataset>(Roads(a))->GetFullName(&full);
    _com_ptr_t<IUnknown> opened;
    ASSERT_EQ(full->Open(&opened), S_OK);
    _com_ptr_t<IHostWorkspace> via;
    _com_ptr_t<IHostDataset>(opened)->GetWorkspace(&via);
    EXPECT_TRUE(via == a);
    _com_ptr_t<IHostWorkspaceEdit> edit(a);
    ASSERT_EQ(edit->StartEditing(VARIANT_TRUE), S_OK);
    ASSERT_EQ(edit->StartEditOperation(), S_OK);
    VARIANT_BOOL in = VARIANT_FALSE;
    // The operation was started through one pointer and is asked about through the other, which
    // shows that they share one editing state.
    _com_ptr_t<IHostWorkspaceEdit>(via)->IsInEditOperation(&in);
    EXPECT_EQ(in, VARIANT_TRUE);
    edit->StopEditing(VARIANT_FALSE);
    // Any pointer left here could keep the old workspace alive, including those to the name and to
    // the dataset opened from it.
    a = nullptr, b = nullptr, via = nullptr, opened = nullptr, full = nullptr, edit = nullptr;
    // Released: a new opening is a new object on the file.
    _com_ptr_t<IHostWorkspace> c = Open();
    EXPECT_TRUE(c);
}

// The class gives the file's spatial reference, the system the shapefile's
// .prj names; a table of no reference gives the unknown one.
TEST_F(HostEditGeoPackage, ClassGivesTheFilesSpatialReference) {
    const std::string lonlat = dir_.File("lonlat.gpkg");
    // Builds one file with two tables: roads reprojected to longitude and latitude, and bare with
    // no reference. The second command needs -update to add to the file the first one made, and &&
    // makes a failure of either fail the check.
    ASSERT_EQ(std::system(("ogr2ogr -f GPKG -t_srs EPSG:4326 '" + lonlat + "' '" + kData +
                           "/ontario/roads.shp' -nln roads >/dev/null 2>&1 && ogr2ogr -update -f GPKG -a_srs None '" + lonlat +
                           "' '" + kData + "/ontario/roads.shp' -nln bare >/dev/null 2>&1").c_str()), 0);
    std::ifstream prj(kData + "/ontario/roads.prj", std::ios::binary);
    const std::string prjText((std::istreambuf_iterator<char>(prj)), std::istreambuf_iterator<char>());
    const auto shapefiles = host::ReferenceFromText(prjText);
    ASSERT_TRUE(shapefiles);
    auto referenceOf = [](IHostWorkspace* ws, const char16_t* name) {
        _com_ptr_t<IHostFeatureClass> fc;
        EXPECT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(name), &fc), S_OK);
        _com_ptr_t<IHostSpatialReference> r;
        EXPECT_EQ(_com_ptr_t<IHostSpatialDataset>(fc)->GetSpatialReference(&r), S_OK);
        return r;
    };
    // The answer starts as false, so a comparison that fails without writing it does not count as
    // equal.
    auto equal = [](IHostSpatialReference* a, IHostSpatialReference* b) {
        VARIANT_BOOL same = VARIANT_FALSE;
        EXPECT_EQ(_com_ptr_t<IHostClone>(a)->IsEqual(_com_ptr_t<IHostClone>(b), &same), S_OK);
        return same == VARIANT_TRUE;
    };

    const auto lambert = referenceOf(Open(), u"roads");
    ASSERT_TRUE(lambert);
    // A known system does not offer the unknown-system interface, so the query gives a null
    // pointer.
    EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(lambert));
    EXPECT_TRUE(equal(lambert, shapefiles));

    _com_ptr_t<IHostWorkspaceFactory> f;
    ASSERT_EQ(f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
    _com_ptr_t<IHostWorkspace> other;
    ASSERT_EQ(f->OpenFromFile(Bstr(win32::FromHostPath(lonlat)), 0, &other), S_OK);
    const auto geographic = referenceOf(other, u"roads");
    ASSERT_TRUE(geographic);
    VARIANT_BOOL isGeographic = VARIANT_FALSE;
    geographic->IsGeographic(&isGeographic);
    EXPECT_EQ(isGeographic, VARIANT_TRUE);
    // Also shows that the comparison can tell two systems apart, which gives weight to the match
    // found for the first file.
    EXPECT_FALSE(equal(geographic, shapefiles));
    const auto bare = referenceOf(other, u"bare");
    // A table without a reference still gives an object, not null; callers recognise it by its
    // interface.
    ASSERT_TRUE(bare);
    EXPECT_TRUE(_com_ptr_t<IHostUnknownCoordinateSystem>(bare));
}

// Stores inside an operation keep the spatial index as its triggers would:
// an attribute edit leaves the row's box, a moved shape moves it, a shape
// cleared removes it; after the operation the triggers are the file's own
// again, and an aborted operation leaves them and the file as before.
TEST_F(HostEditGeoPackage, SpatialIndexFollowsStoresInAnOperation) {
    const std::string triggers = "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name";
    // Reads the index table itself, one row for each indexed shape with its id and box, ordered so
    // that two outputs can be compared as text.
    const std::string index = "SELECT * FROM rtree_roads_geom ORDER BY id";
    const std::string triggersBefore = Sql(triggers), indexBefore = Sql(index), listingBefore = Listing();
    // Without this trigger in the file the later comparisons could agree and prove nothing.
    ASSERT_NE(triggersBefore.find("rtree_roads_geom_update1"), std::string::npos) << triggersBefore;
    const std::string expected = dir_.File("expected.gpkg");
    // Copied before any edit. The same changes are then made in the copy by plain SQL with the
    // file's triggers at work, and its index becomes the answer to match.
    std::filesystem::copy_file(gpkg_, expected);
    auto sqlOn = [](const std::string& file, const std::string& sql) {
        // Opens the file without -ro, because the statements below update it.
        return testsupport::CommandOutput("ogrinfo -q '" + file + "' -sql \"" + sql + "\" 2>&1");
    };
    sqlOn(expected, "UPDATE roads SET NAME = 'Edited Road' WHERE fid = 5");
    sqlOn(expected, "UPDATE roads SET geom = (SELECT geom FROM roads WHERE fid = 7) WHERE fid = 6");
    sqlOn(expected, "UPDATE roads SET geom = NULL WHERE fid = 8");

    // The aborted round must come first: it leaves the file as it was, so the second round starts
    // from the state the expected copy started from. A stopped round would change the file the
    // aborted one is measured against.
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "aborted" : "stopped");
        _com_ptr_t<IHostWorkspace> ws = Open();
        _com_ptr_t<IHostTable> roads = Roads(ws);
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(ws), S_OK);
        ASSERT_EQ(editor->StartOperation(), S_OK);
        Var ids;
        ids.v.vt = VT_ARRAY | VT_I4;
        ids.v.parray = SafeArrayCreateVector(VT_I4, 0, 4);
        for (LONG i = 0; i < 4; ++i) {
            // Asks for rows 5 to 8: 5 gets a new name, 6 takes the shape of 7, 7 is just read, and
            // 8 loses its shape.
            LONG id = 5 + i;
            SafeArrayPutElement(ids.v.parray, &i, &id);
        }
        _com_ptr_t<IHostRowCursor> c;
        ASSERT_EQ(roads->GetRows(ids.v, VARIANT_FALSE, &c), S_OK);
        _com_ptr_t<IHostRow> r5, r6, r7, r8;
        c->NextRow(&r5), c->NextRow(&r6), c->NextRow(&r7), c->NextRow(&r8);
        ASSERT_TRUE(r5 && r6 && r7 && r8);
        Bstr text(u"Edited Road");
        VARIANT t;
        VariantInit(&t);
        t.vt = VT_BSTR;
        t.bstrVal = text;
        ASSERT_EQ(r5->PutValue(Field(roads, u"NAME"), t), S_OK);
        ASSERT_EQ(r5->Store(), S_OK);
        // GetValue hands over a reference to the geometry, which this wrapper releases at the end
        // of the round.
        Var shape;
        ASSERT_EQ(r7->GetValue(1, &shape.v), S_OK);
        ASSERT_EQ(shape.v.vt, VT_UNKNOWN);
        ASSERT_EQ(r6->PutValue(1, shape.v), S_OK);
        ASSERT_EQ(r6->Store(), S_OK);
        VARIANT null;
        VariantInit(&null);
        null.vt = VT_NULL;
        ASSERT_EQ(r8->PutValue(1, null), S_OK);
        ASSERT_EQ(r8->Store(), S_OK);
        if (abort) {
            ASSERT_EQ(editor->AbortOperation(), S_OK);
        } else {
            ASSERT_EQ(editor->StopOperation(Bstr(u"moves")), S_OK);
        }
        // Rows, cursor, table, editor and workspace are all let go before ogrinfo looks at the
        // file, and the next round opens it anew.
        r5 = r6 = r7 = r8 = nullptr;
        c = nullptr;
        roads = nullptr;
        editor->StopEditing(VARIANT_TRUE);
        editor = nullptr;
        ws = nullptr;
        EXPECT_EQ(Sql(triggers), triggersBefore);
        if (abort) {
            EXPECT_EQ(Sql(index), indexBefore);
            EXPECT_EQ(Listing(), listingBefore);
        } else {
            EXPECT_EQ(Sql(index), sqlOn(expected, index));
            // Makes sure the edits do change the index; otherwise an index nobody updated could
            // pass.
            EXPECT_NE(Sql(index), indexBefore);
            const std::string listing = Listing(), wanted = testsupport::CommandOutput("ogrinfo -al -ro '" + expected + "' 2>&1");
            // The heading names the file, and the two paths differ, so both listings are compared
            // from the first layer on.
            EXPECT_EQ(listing.substr(listing.find("Layer name")), wanted.substr(wanted.find("Layer name")));
        }
    }
}

// A file that cannot be written: not editable, no session. Root writes
// read-only files, so there the file is made immutable for the test.
TEST_F(HostEditGeoPackage, ReadOnlyFileRefusesEditing) {
    ASSERT_EQ(::chmod(gpkg_.c_str(), 0444), 0);
    // Sets the immutable flag for root and takes it off again when the test leaves, even after a
    // failed assertion. An immutable file cannot be deleted, so the flag must be gone before the
    // fixture's folder is cleared; as a local, this object is destroyed before the fixture's
    // members.
    struct Immutable {
        std::string file;
        bool on = false;
        explicit Immutable(std::string f) : file(std::move(f)) {
            // Stays false for other users, for whom the file mode is enough, and also when chattr
            // fails, so the destructor undoes nothing it did not do.
            if (::geteuid() == 0) on = std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) == 0;
        }
        ~Immutable() {
            if (on) std::system(("chattr -i '" + file + "'").c_str());
        }
        Immutable(const Immutable&) = delete;
        Immutable& operator=(const Immutable&) = delete;
    } immutable(gpkg_);
    if (::geteuid() == 0 && !immutable.on) GTEST_SKIP() << "root writes read-only files and chattr is refused";
    {
        // Opening and reading still succeed on such a file; writing is what gets refused.
        _com_ptr_t<IHostWorkspace> ws = Open();
        _com_ptr_t<IHostTable> roads = Roads(ws);
        // Starts as true, so a call that writes nothing cannot pass for a refusal.
        VARIANT_BOOL editable = VARIANT_TRUE;
        _com_ptr_t<IHostDatasetEdit>(roads)->IsEditable(&editable);
        EXPECT_EQ(editable, VARIANT_FALSE);
        EXPECT_EQ(host::NewEditor()->StartEditing(ws), E_ACCESSDENIED);
        EXPECT_NE(Utf8(testsupport::TakeErrorText()).find("roads.gpkg: the file cannot be written"), std::string::npos);
        _com_ptr_t<IHostRow> row;
        roads->CreateRow(&row);
        // A row can still be created, since that writes nothing yet; the refusal comes at Store.
        EXPECT_EQ(row->Store(), E_ACCESSDENIED);
    }
}

// Stands outside the fixture because it needs no converted roads file, and so registers the
// classes itself.
TEST(HostEditOpen, MissingOrForeignFileNamesIt) {
    host::RegisterEditClasses();
    testsupport::TempDir dir("host-edit");
    const std::string txt = dir.File("not.gpkg");
    FILE* f = std::fopen(txt.c_str(), "w");
    std::fputs("plain text", f);
    std::fclose(f);
    // A path with no file and a file that is no database give the same result code and no
    // workspace, so the path in the error text is what tells the user which file was meant.
    for (const std::string& path : {dir.File("missing.gpkg"), txt}) {
        _com_ptr_t<IHostWorkspaceFactory> fac;
        fac.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7);
        _com_ptr_t<IHostWorkspace> ws;
        EXPECT_EQ(fac->OpenFromFile(Bstr(win32::FromHostPath(path)), 0, &ws), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        EXPECT_FALSE(ws);
        EXPECT_NE(Utf8(testsupport::TakeErrorText()).find(path), std::string::npos);
    }
}

}  // namespace
