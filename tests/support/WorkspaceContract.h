// What every folder workspace of the host's data classes keeps, whatever its
// file format: a typed suite run once per implementation. Each test folder
// instantiates it with a traits type:
//
//   struct Traits {
//       static void Register();               // makes the factory creatable
//       static const CLSID& Factory();        // the workspace factory
//       static const char16_t* FactoryId();   // its class id text
//       static std::string Folder();          // a folder holding the class "roads",
//                                             // the Ontario roads in file order
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, WorkspaceContract, Traits);
#pragma once

#include <gtest/gtest.h>
#include <shapefil.h>

#include <string>

#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"

namespace testsupport {

// A BSTR of the text, freed with the object.
struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b; }
};

// The text of a returned BSTR, which is freed.
inline std::u16string Take(BSTR b) {
    std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return s;
}

// The shapefile the roads class is made from (no extension).
inline std::string OntarioRoads() { return std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads"; }

template <class Traits>
class WorkspaceContract : public ::testing::Test {
protected:
    void SetUp() override {
        Traits::Register();
        ASSERT_EQ(factory_.CreateInstance(Traits::Factory(), nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        ASSERT_EQ(factory_->OpenFromFile(Bstr(win32::FromHostPath(Traits::Folder())), 0, &ws), S_OK);
        fws_ = ws;
        ASSERT_TRUE(fws_);
    }

    _com_ptr_t<IHostWorkspaceFactory> factory_;
    _com_ptr_t<IHostFeatureWorkspace> fws_;
};

TYPED_TEST_SUITE_P(WorkspaceContract);

TYPED_TEST_P(WorkspaceContract, TheFactoryNamesItsClassAndRefusesWhatIsNotThere) {
    _com_ptr_t<IUID> id;
    ASSERT_EQ(this->factory_->GetClassID(&id), S_OK);
    VARIANT v;
    id->get_Value(&v);
    EXPECT_EQ(std::u16string(v.bstrVal), TypeParam::FactoryId());
    VariantClear(&v);

    _com_ptr_t<IHostWorkspace> none;
    EXPECT_EQ(this->factory_->Open(nullptr, 0, &none), E_NOTIMPL);
    EXPECT_EQ(this->factory_->OpenFromFile(Bstr(u"\\no\\such\\folder"), 0, &none), static_cast<HRESULT>(0x80070003));
    _com_ptr_t<IHostFeatureClass> fc;
    EXPECT_EQ(this->fws_->OpenFeatureClass(Bstr(u"nothing"), &fc), static_cast<HRESULT>(0x80070002));
    EXPECT_FALSE(fc);
}

// The roads read back feature by feature: object ids in file order and each
// shape's points and parts as the shapefile has them.
TYPED_TEST_P(WorkspaceContract, AClassReadsBackTheFeaturesInFileOrder) {
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(this->fws_->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    LONG type = 0;
    fc->GetShapeType(&type);
    EXPECT_EQ(type, host::kPolyline);

    SHPHandle shp = SHPOpen(OntarioRoads().c_str(), "rb");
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
        ASSERT_LT(n, records);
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
        _com_ptr_t<IHostGeometryCollection> parts(g);
        ASSERT_TRUE(parts) << n;
        LONG np = 0;
        parts->GetGeometryCount(&np);
        EXPECT_EQ(np, o->nParts) << n;
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    EXPECT_EQ(n, records);
    LONG counted = 0;
    fc->FeatureCount(nullptr, &counted);
    EXPECT_EQ(counted, records);
}

// Standing alone, a class has no feature dataset name; its workspace name is
// the folder and leads back to a factory.
TYPED_TEST_P(WorkspaceContract, AClassNameLeadsBackToTheFolder) {
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(this->fws_->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    _com_ptr_t<IHostName> full;
    ASSERT_EQ(_com_ptr_t<IHostDataset>(fc)->GetFullName(&full), S_OK);
    _com_ptr_t<IHostFeatureClassName> fcn(full);
    ASSERT_TRUE(fcn);
    _com_ptr_t<IHostDatasetName> container;
    fcn->GetFeatureDatasetName(&container);
    EXPECT_FALSE(container);
    _com_ptr_t<IHostDatasetName> dsn(full);
    BSTR name = nullptr;
    dsn->GetName(&name);
    EXPECT_EQ(Take(name), u"roads");
    _com_ptr_t<IHostWorkspaceName> wsn;
    dsn->GetWorkspaceName(&wsn);
    BSTR path = nullptr;
    wsn->GetPathName(&path);
    EXPECT_EQ(Take(path), win32::FromHostPath(TypeParam::Folder()));
    _com_ptr_t<IHostWorkspaceFactory> again;
    EXPECT_EQ(wsn->GetWorkspaceFactory(&again), S_OK);
    EXPECT_TRUE(again);
}

REGISTER_TYPED_TEST_SUITE_P(WorkspaceContract, TheFactoryNamesItsClassAndRefusesWhatIsNotThere,
                            AClassReadsBackTheFeaturesInFileOrder, AClassNameLeadsBackToTheFolder);

}  // namespace testsupport
