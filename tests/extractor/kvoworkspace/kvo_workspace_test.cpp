/*
 * Exercises the workspace factory and the feature workspace it opens against real tables in
 * temporary folders. One folder is written for the whole suite and shared, so tests that need
 * further files make a subfolder of it. The fixture opens a new workspace before each test; from
 * there control goes from workspace to class or dataset, and on to names, fields, extent and
 * cursor. At the end the shared contract suite is instantiated for the same factory, with a folder
 * of its own.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/com/ptr.h"
#include "platform/host/data/kvo_interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/RoadsTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkspaceContract.h"

namespace {

using namespace testsupport;  // Bstr, Take and the workspace contract suite

const std::string kRoads = testsupport::OntarioRoads();

std::u16string W(const std::string& s) { return win32::Utf16FromUtf8(s); }

// Works for any interface whose GetName fills a BSTR, so datasets and dataset names share it.
template <class I>
std::u16string NameOf(I* named) {
    BSTR b = nullptr;
    named->GetName(&b);
    return Take(b);
}

// A folder with roads.kvo (one shape field), city.kvo (the roads' shape
// twice: "Shape", then "Centre") and damaged.kvo.
class KvoWorkspaceTest : public ::testing::Test {
protected:
    // WriteRoadsTables returns the shape field's name in UTF-8; it is kept as UTF-16 because the
    // interfaces answer in UTF-16.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("kvows");
        folder_ = dir_->Path();
        shapeName_ = W(WriteRoadsTables(kRoads, folder_));
        // The 23 bytes cannot be a table: a written one starts with 2OVK and has a header of 36
        // bytes.
        std::ofstream(folder_ + "/damaged.kvo", std::ios::binary) << "KVO2 not a table at all";
    }
    // Destroys the folder's owner while the suite ends, not at static destruction.
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        // Registration comes first, since CreateInstance looks the class up by its CLSID.
        kvoworkspace::RegisterClasses();
        ASSERT_EQ(factory_.CreateInstance(CLSID_KvoWorkspaceFactory, nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(folder_)), 0, &ws), S_OK);
        // Assigning between pointer types queries for the other interface and leaves null if it is
        // not supported, which the next line checks.
        fws_ = ws;
        ASSERT_TRUE(fws_);
    }

    // Returns the classes of a dataset in enumeration order and hands the dataset itself back
    // through the second argument, so that a caller can also inspect the container. It uses EXPECT
    // because ASSERT needs a function that returns void; a failed open therefore yields an empty
    // list, and callers assert the size before indexing.
    std::vector<_com_ptr_t<IHostFeatureClass>> DatasetClasses(const std::u16string& name, _com_ptr_t<IUnknown>& dataset) {
        std::vector<_com_ptr_t<IHostFeatureClass>> out;
        EXPECT_EQ(fws_->OpenFeatureDataset(Bstr(name), &dataset), S_OK);
        _com_ptr_t<IHostFeatureDataset> fds(dataset);
        if (!fds) return out;
        _com_ptr_t<IHostEnumDataset> e;
        fds->GetClasses(&e);
        e->Reset();
        // The end of the enumeration is a null pointer. The pointer is declared inside the loop so
        // that it starts out null for each call.
        for (;;) {
            _com_ptr_t<IHostDataset> d;
            e->Next(&d);
            if (!d) break;
            out.emplace_back(d);
        }
        return out;
    }

    // Shared by all tests of the suite and filled once in SetUpTestSuite; the two pointers below
    // belong to a single test.
    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
    static inline std::u16string shapeName_;
    _com_ptr_t<IHostWorkspaceFactory> factory_;
    _com_ptr_t<IHostFeatureWorkspace> fws_;
};

// The class of a table is named after the file title, found in any case
// and with the extension; its shape field is the table's.
TEST_F(KvoWorkspaceTest, ATableOfOneShapeFieldIsTheClassOfItsFileTitle) {
    // The name expected is the same for all three spellings: it comes from the file, not from what
    // the caller typed.
    for (const char16_t* name : {u"roads", u"roads.kvo", u"ROADS"}) {
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(fws_->OpenFeatureClass(Bstr(name), &fc), S_OK);
        _com_ptr_t<IHostDataset> ds(fc);
        EXPECT_EQ(NameOf(ds.GetInterfacePtr()), u"roads");
    }
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(fws_->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    BSTR shapeField = nullptr;
    fc->GetShapeFieldName(&shapeField);
    EXPECT_EQ(Take(shapeField), shapeName_);

    // The path branch of the source lookup: the dataset of the file title
    // holds the class at position 0.
    _com_ptr_t<IUnknown> dataset;
    auto classes = DatasetClasses(u"roads.kvo", dataset);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(NameOf(_com_ptr_t<IHostDataset>(classes[0]).GetInterfacePtr()), u"roads");
}

TEST_F(KvoWorkspaceTest, ATableOfSeveralShapeFieldsIsADatasetOfThemInOrder) {
    _com_ptr_t<IHostFeatureClass> none;
    // With two shape fields the bare title does not say which class is meant, so the open fails
    // and the pointer stays null.
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"city"), &none), E_FAIL);
    EXPECT_FALSE(none);

    _com_ptr_t<IUnknown> dataset;
    auto classes = DatasetClasses(u"city.kvo", dataset);
    _com_ptr_t<IHostDataset> container(dataset);
    ASSERT_TRUE(container);
    EXPECT_EQ(NameOf(container.GetInterfacePtr()), u"city.kvo");
    ASSERT_EQ(classes.size(), 2u);
    const std::u16string expected[] = {shapeName_, u"Centre"};
    for (std::size_t i = 0; i < 2; ++i) {
        _com_ptr_t<IHostDataset> d(classes[i]);
        EXPECT_EQ(NameOf(d.GetInterfacePtr()), expected[i]);
        BSTR shapeField = nullptr;
        classes[i]->GetShapeFieldName(&shapeField);
        EXPECT_EQ(Take(shapeField), expected[i]);
        // Only the class's own shape field is among its fields.
        _com_ptr_t<IHostFields> fields;
        classes[i]->GetFields(&fields);
        // Starts at 0 so that the -1 expected below must have been written by FindField. The name
        // looked up is the other class's: for i = 0 it is "Centre", for i = 1 the roads' shape
        // field.
        LONG other = 0;
        fields->FindField(Bstr(expected[1 - i]), &other);
        EXPECT_EQ(other, -1);

        // Walks up by names alone: class, its full name, the dataset's name, the workspace's name
        // and at last the folder path.
        _com_ptr_t<IHostName> full;
        d->GetFullName(&full);
        _com_ptr_t<IHostFeatureClassName> fcn(full);
        ASSERT_TRUE(fcn);
        _com_ptr_t<IHostDatasetName> cn;
        fcn->GetFeatureDatasetName(&cn);
        ASSERT_TRUE(cn);
        EXPECT_EQ(NameOf(cn.GetInterfacePtr()), u"city.kvo");
        _com_ptr_t<IHostWorkspaceName> wsn;
        cn->GetWorkspaceName(&wsn);
        BSTR path = nullptr;
        wsn->GetPathName(&path);
        EXPECT_EQ(Take(path), win32::FromHostPath(folder_));

        // The container's subset names, in position order.
        _com_ptr_t<IHostDatasetSubsets> subsets(cn);
        ASSERT_TRUE(subsets);
        _com_ptr_t<IHostEnumDatasetName> names;
        subsets->GetSubsetNames(&names);
        std::vector<std::u16string> got;
        for (;;) {
            _com_ptr_t<IHostDatasetName> n;
            names->Next(&n);
            if (!n) break;
            got.push_back(NameOf(n.GetInterfacePtr()));
        }
        EXPECT_EQ(got, std::vector<std::u16string>(std::begin(expected), std::end(expected)));
    }
    // Both classes are views of the same rows, so the counts must agree. Requiring more than 0
    // keeps two untouched zeros from passing as equal.
    LONG a = 0, b = 0;
    classes[0]->FeatureCount(nullptr, &a);
    classes[1]->FeatureCount(nullptr, &b);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
}

TEST_F(KvoWorkspaceTest, MissingOrDamagedTablesAreRefused) {
    _com_ptr_t<IHostFeatureClass> fc;
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"damaged"), &fc), E_FAIL);
    // A name that leads out of the folder is an invalid argument, a different answer from the
    // E_FAIL of a table that is there but cannot be read.
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"..\\roads"), &fc), E_INVALIDARG);
    _com_ptr_t<IUnknown> ds;
    EXPECT_EQ(fws_->OpenFeatureDataset(Bstr(u"damaged.kvo"), &ds), E_FAIL);
}

// The projection beside a table is found with its extension in any case.
TEST_F(KvoWorkspaceTest, TheProjectionIsFoundInAnyCase) {
    // A precondition of the test: the roads table was written with a projection to copy.
    ASSERT_TRUE(std::filesystem::exists(folder_ + "/roads.prj"));
    const std::string other = folder_ + "/spelt";
    std::filesystem::create_directory(other);
    // Copies the table and its index alone, so that the title "ny" starts without a projection.
    for (const char* ext : {".kvo", ".kvi"}) std::filesystem::copy_file(folder_ + "/roads" + ext, other + "/ny" + ext);
    for (const char* prj : {".prj", ".PRJ", ".Prj"}) {
        SCOPED_TRACE(prj);
        // Clears the projection of the previous round. If "ny.prj" stayed, it would satisfy the
        // rounds for the other spellings too.
        for (const auto& e : std::filesystem::directory_iterator(other))
            if (e.path().stem() == "ny" && e.path().extension() != ".kvo" && e.path().extension() != ".kvi")
                std::filesystem::remove(e.path());
        std::filesystem::copy_file(folder_ + "/roads.prj", other + "/ny" + prj);
        _com_ptr_t<IHostWorkspace> ws;
        ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(other)), 0, &ws), S_OK);
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"ny"), &fc), S_OK);
        _com_ptr_t<IHostSpatialReference> sr;
        _com_ptr_t<IHostSpatialDataset>(fc)->GetSpatialReference(&sr);
        // Had the projection not been found, the class would report an unknown coordinate system.
        EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(sr));
    }
    std::filesystem::remove_all(other);
}

// A class holds its table's description, and a cursor one block of rows at
// a time: reading a table of 100,000 rows with a long text grows the heap
// by far less than the rows would take (about 40 MB held whole).
TEST_F(KvoWorkspaceTest, ACursorHoldsOneBlockAtATime) {
    const std::string folder = folder_ + "/large";
    std::filesystem::create_directory(folder);
    constexpr int kRows = 100000;
    {
        SHPHandle shp = SHPCreate((folder + "/points").c_str(), SHPT_POINT);
        DBFHandle dbf = DBFCreate((folder + "/points.dbf").c_str());
        ASSERT_TRUE(shp && dbf);
        DBFAddField(dbf, "name", FTString, 48, 0);
        for (int i = 0; i < kRows; ++i) {
            // Integer arithmetic lays the rows out on a lattice of 1000 by 100: row 12345 lies at
            // (345, 12). The extent must therefore reach 999 and 99.
            const double x = i % 1000, y = i / 1000;
            SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            // The fixed part has 39 characters and the row number at most 5, so the text fits the
            // field of 48.
            DBFWriteStringAttribute(dbf, i, 0, ("a name long enough to live on the heap " + std::to_string(i)).c_str());
        }
        // Both files must be closed before they are loaded, since closing writes out their
        // headers.
        SHPClose(shp);
        DBFClose(dbf);
    }
    shptable::Write(shptable::Load(folder + "/points", 0x900), folder + "/points", 0x900, 256);
    // Taken after the loaded source, a temporary of the statement above, has been freed; otherwise
    // its memory would hide the growth caused by reading.
    const std::size_t before = mallinfo2().uordblks;
    std::size_t most = 0;
    {
        _com_ptr_t<IHostWorkspace> ws;
        ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(folder)), 0, &ws), S_OK);
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"points"), &fc), S_OK);
        _com_ptr_t<IHostEnvelope> extent;
        ASSERT_EQ(_com_ptr_t<IHostSpatialDataset>(fc)->GetExtent(&extent), S_OK);
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        EXPECT_EQ(xmax, 999);
        EXPECT_EQ(ymax, 99);
        _com_ptr_t<IHostFeatureCursor> c;
        ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &c), S_OK);
        int n = 0;
        for (;; ++n) {
            _com_ptr_t<IHostFeature> f;
            // The end of the rows is not an error: the call succeeds and leaves the feature null.
            ASSERT_EQ(c->NextFeature(&f), S_OK);
            if (!f) break;
            LONG oid = -1;
            f->GetOID(&oid);
            ASSERT_EQ(oid, n);
            // Samples at rows 0, 5000 and so on up to 95000, while cursor and feature are alive,
            // as the peak matters and not what remains afterwards.
            if (n % 5000 == 0) most = std::max(most, mallinfo2().uordblks);
        }
        EXPECT_EQ(n, kRows);
    }
    // The sizes are unsigned, so a heap that shrank counts as 0 and does not wrap round. The limit
    // is 8 MiB.
    EXPECT_LT(most > before ? most - before : 0, std::size_t{8} << 20);
}

// The roads table in a folder of its own, made once.
struct KvoWorkspaceTraits {
    static void Register() { kvoworkspace::RegisterClasses(); }
    static const CLSID& Factory() { return CLSID_KvoWorkspaceFactory; }
    static const char16_t* FactoryId() { return u"{34DAE34F-DBE2-409C-8F85-DDBB46138011}"; }
    static std::string Folder() {
        // Function statics are initialised in order on the first call: the folder first, then the
        // tables in it. Later calls return the path without writing again.
        static const testsupport::TempDir dir("kvows-contract");
        static const std::string written = WriteRoadsTables(kRoads, dir.Path());
        (void)written;
        return dir.Path();
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Kvo, WorkspaceContract, KvoWorkspaceTraits);

}  // namespace
