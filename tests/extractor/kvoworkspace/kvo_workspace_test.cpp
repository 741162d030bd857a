#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/com/ptr.h"
#include "platform/host/data/kvo_interfaces.h"
#include "platform/win32/paths.h"

namespace {

const std::string kRoads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";

std::u16string W(const std::string& s) { return win32::Utf16FromUtf8(s); }

struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    operator BSTR() const { return b; }
};

std::u16string Take(BSTR b) {
    std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return s;
}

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
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kvows-XXXXXX";
        folder_ = mkdtemp(tmpl);
        shptable::Source s = shptable::Load(kRoads, 0x900);
        shptable::Write(s, folder_ + "/roads", 0x900, 100);
        for (std::size_t i = 0; i < s.columns.size(); ++i)
            if (s.columns[i].form == shptable::ValueForm::Shape) {
                shptable::Column copy = s.columns[i];
                copy.name = "Centre";
                s.columns.push_back(copy);
                shapeName_ = W(s.columns[i].name);
                break;
            }
        shptable::Write(s, folder_ + "/city", 0x900, 100);
        std::ofstream(folder_ + "/damaged.kvo", std::ios::binary) << "KVO2 not a table at all";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override {
        kvoworkspace::RegisterClasses();
        ASSERT_EQ(factory_.CreateInstance(CLSID_KvoWorkspaceFactory, nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(folder_)), 0, &ws), S_OK);
        fws_ = ws;
        ASSERT_TRUE(fws_);
    }

    std::vector<_com_ptr_t<IHostFeatureClass>> DatasetClasses(const std::u16string& name, _com_ptr_t<IUnknown>& dataset) {
        std::vector<_com_ptr_t<IHostFeatureClass>> out;
        EXPECT_EQ(fws_->OpenFeatureDataset(Bstr(name), &dataset), S_OK);
        _com_ptr_t<IHostFeatureDataset> fds(dataset);
        if (!fds) return out;
        _com_ptr_t<IHostEnumDataset> e;
        fds->GetClasses(&e);
        e->Reset();
        for (;;) {
            _com_ptr_t<IHostDataset> d;
            e->Next(&d);
            if (!d) break;
            out.emplace_back(d);
        }
        return out;
    }

    static inline std::string folder_;
    static inline std::u16string shapeName_;
    _com_ptr_t<IHostWorkspaceFactory> factory_;
    _com_ptr_t<IHostFeatureWorkspace> fws_;
};

// The roads read back feature by feature: object ids in file order and
// each shape's points as the shapefile has them.
TEST_F(KvoWorkspaceTest, ATableOfOneShapeFieldIsTheClassOfItsFileTitle) {
    _com_ptr_t<IUID> id;
    ASSERT_EQ(factory_->GetClassID(&id), S_OK);
    VARIANT v;
    id->get_Value(&v);
    EXPECT_EQ(std::u16string(v.bstrVal), u"{34DAE34F-DBE2-409C-8F85-DDBB46138011}");
    VariantClear(&v);

    for (const char16_t* name : {u"roads", u"roads.kvo", u"ROADS"}) {
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(fws_->OpenFeatureClass(Bstr(name), &fc), S_OK);
        _com_ptr_t<IHostDataset> ds(fc);
        EXPECT_EQ(NameOf(ds.GetInterfacePtr()), u"roads");
    }
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(fws_->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    LONG type = 0;
    fc->GetShapeType(&type);
    EXPECT_EQ(type, host::kPolyline);
    BSTR shapeField = nullptr;
    fc->GetShapeFieldName(&shapeField);
    EXPECT_EQ(Take(shapeField), shapeName_);

    // Standing alone: no feature dataset name; the workspace name is the folder.
    _com_ptr_t<IHostDataset> ds(fc);
    _com_ptr_t<IHostName> full;
    ds->GetFullName(&full);
    _com_ptr_t<IHostFeatureClassName> fcn(full);
    ASSERT_TRUE(fcn);
    _com_ptr_t<IHostDatasetName> container;
    fcn->GetFeatureDatasetName(&container);
    EXPECT_FALSE(container);
    _com_ptr_t<IHostDatasetName> dsn(full);
    _com_ptr_t<IHostWorkspaceName> wsn;
    dsn->GetWorkspaceName(&wsn);
    BSTR path = nullptr;
    wsn->GetPathName(&path);
    EXPECT_EQ(Take(path), win32::FromHostPath(folder_));
    _com_ptr_t<IHostWorkspaceFactory> again;
    ASSERT_EQ(wsn->GetWorkspaceFactory(&again), S_OK);

    SHPHandle shp = SHPOpen(kRoads.c_str(), "rb");
    ASSERT_TRUE(shp);
    int records = 0;
    SHPGetInfo(shp, &records, nullptr, nullptr, nullptr);
    _com_ptr_t<IHostFeatureCursor> c;
    ASSERT_EQ(fc->Search(nullptr, VARIANT_TRUE, &c), S_OK);
    int n = 0;
    for (;; ++n) {
        _com_ptr_t<IHostFeature> f;
        ASSERT_EQ(c->NextFeature(&f), S_OK);
        if (!f) break;
        LONG oid = -1;
        f->GetOID(&oid);
        ASSERT_EQ(oid, n);
        _com_ptr_t<IHostGeometry> g;
        f->GetShape(&g);
        _com_ptr_t<IHostPointCollection> points(g);
        ASSERT_TRUE(points) << n;
        LONG count = 0;
        points->GetPointCount(&count);
        SHPObject* o = SHPReadObject(shp, n);
        EXPECT_EQ(count, o->nVertices) << n;
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    EXPECT_EQ(n, records);
    LONG counted = 0;
    fc->FeatureCount(nullptr, &counted);
    EXPECT_EQ(counted, records);

    // The path branch of the source lookup: the dataset of the file title
    // holds the class at position 0.
    _com_ptr_t<IUnknown> dataset;
    auto classes = DatasetClasses(u"roads.kvo", dataset);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(NameOf(_com_ptr_t<IHostDataset>(classes[0]).GetInterfacePtr()), u"roads");
}

TEST_F(KvoWorkspaceTest, ATableOfSeveralShapeFieldsIsADatasetOfThemInOrder) {
    _com_ptr_t<IHostFeatureClass> none;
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
        LONG other = 0;
        fields->FindField(Bstr(expected[1 - i]), &other);
        EXPECT_EQ(other, -1);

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
    LONG a = 0, b = 0;
    classes[0]->FeatureCount(nullptr, &a);
    classes[1]->FeatureCount(nullptr, &b);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
}

TEST_F(KvoWorkspaceTest, MissingOrDamagedTablesAreRefused) {
    _com_ptr_t<IHostFeatureClass> fc;
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"damaged"), &fc), E_FAIL);
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"nothing"), &fc), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(fws_->OpenFeatureClass(Bstr(u"..\\roads"), &fc), E_INVALIDARG);
    _com_ptr_t<IUnknown> ds;
    EXPECT_EQ(fws_->OpenFeatureDataset(Bstr(u"damaged.kvo"), &ds), E_FAIL);
    _com_ptr_t<IHostWorkspace> ws;
    EXPECT_EQ(factory_->OpenFromFile(Bstr(u"\\no\\such\\folder"), 0, &ws), static_cast<HRESULT>(0x80070003));
    EXPECT_EQ(factory_->Open(nullptr, 0, &ws), E_NOTIMPL);
}

// The projection beside a table is found with its extension in any case.
TEST_F(KvoWorkspaceTest, TheProjectionIsFoundInAnyCase) {
    ASSERT_TRUE(std::filesystem::exists(folder_ + "/roads.prj"));
    const std::string other = folder_ + "/spelt";
    std::filesystem::create_directory(other);
    for (const char* ext : {".kvo", ".kvi"}) std::filesystem::copy_file(folder_ + "/roads" + ext, other + "/ny" + ext);
    for (const char* prj : {".prj", ".PRJ", ".Prj"}) {
        SCOPED_TRACE(prj);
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
        EXPECT_FALSE(_com_ptr_t<IHostUnknownCoordinateSystem>(sr));
    }
    std::filesystem::remove_all(other);
}

}  // namespace
