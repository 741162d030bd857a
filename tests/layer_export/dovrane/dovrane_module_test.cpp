// The export library's module: the objects' interface answers, class names
// and identifiers, the class objects and the registration of both classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "layer_export/dovrane/DovraneModule.h"
#include "platform/com/error.h"
#include "platform/com/server.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"

namespace {

const std::string kGolden = std::string(QUILLON_TEST_DATA_DIR) + "/../layer_export/dovrane/dovrane_registration.txt";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr IID kOther = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};

struct ClassCase {
    const char* name;
    HRESULT (*create)(IUnknown**);
    const IID& own;
    const char16_t* className;
    CLSID classId;
};

TEST(LayerExportModule, InterfaceAnswers) {
    const ClassCase classes[] = {
        {"DovraneUI", dovrane::CreateDovraneUI, dovrane::IID_ILayerExport, u"Dovrane", dovrane::CLSID_ExportEngine},
        {"ZvSubsetDivider", dovrane::CreateZvSubsetDivider, dovrane::IID_ISubsetDivider, u"ZvSubsetDivider",
         dovrane::CLSID_ZvSubsetDivider},
    };
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.name);
        IUnknown* object = nullptr;
        ASSERT_EQ(c.create(&object), S_OK);
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        struct Answer {
            const IID& iid;
            HRESULT hr;
            bool self;  // the object itself (else a companion)
        };
        const Answer answers[] = {{IID_IUnknown, S_OK, true},
                                  {c.own, S_OK, true},
                                  {dovrane::IID_ModuleCompanion, S_OK, false},
                                  {IID_ISupportErrorInfo, E_NOINTERFACE, false},
                                  {kOther, E_NOINTERFACE, false}};
        for (const Answer& a : answers) {
            void* p = reinterpret_cast<void*>(1);
            EXPECT_EQ(object->QueryInterface(a.iid, &p), a.hr);
            if (FAILED(a.hr)) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            IUnknown* unknown = static_cast<IUnknown*>(p);
            IUnknown* identity = nullptr;
            ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
            EXPECT_EQ(identity == object, a.self);
            identity->Release();
            unknown->Release();
        }
        const auto* info = dynamic_cast<const dovrane::IModuleObjectInfo*>(object);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ClassName(), c.className);
        EXPECT_TRUE(info->ClassId() == c.classId);
        EXPECT_EQ(object->Release(), 0u);
    }
}

TEST(LayerExportModule, ExportBeforeSetLayerIsPending) {
    IUnknown* object = nullptr;
    ASSERT_EQ(dovrane::CreateDovraneUI(&object), S_OK);
    dovrane::ILayerExport* exporter = nullptr;
    ASSERT_EQ(object->QueryInterface(dovrane::IID_ILayerExport, reinterpret_cast<void**>(&exporter)), S_OK);
    for (std::int32_t kind : {dovrane::kExportVector, dovrane::kExportRaster})
        EXPECT_EQ(exporter->Export(kind, nullptr), E_PENDING);
    // The layer is held with one reference and released when replaced.
    IUnknown* layer = nullptr;
    ASSERT_EQ(dovrane::CreateZvSubsetDivider(&layer), S_OK);
    EXPECT_EQ(exporter->SetLayer(layer), S_OK);
    EXPECT_EQ(layer->AddRef(), 3u);
    layer->Release();
    EXPECT_EQ(exporter->SetLayer(nullptr), S_OK);
    EXPECT_EQ(exporter->Export(dovrane::kExportRaster, nullptr), E_PENDING);
    EXPECT_EQ(layer->Release(), 0u);
    exporter->Release();
    EXPECT_EQ(object->Release(), 0u);
}

TEST(LayerExportModule, ClassObjects) {
    for (const CLSID& clsid : {dovrane::CLSID_DovraneUI, dovrane::CLSID_ZvSubsetDivider}) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(dovrane::DovraneGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IUnknown* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(nullptr, kOther, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        object->Release();
        factory->Release();
    }
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(dovrane::DovraneGetClassObject(kOther, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(dovrane::DovraneCanUnloadNow(), S_FALSE);
}

// An outer object that aggregates one inner object: it answers IUnknown
// itself and hands every other question to the inner object.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        if (!inner) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

// Both classes can be aggregated through their class objects: the outer
// object may ask for IUnknown only and gets the inner object's own
// IUnknown; the inner interfaces then answer through the outer object
// (identity, counts, other interfaces), the companion keeps the outer
// object, and releasing the inner IUnknown ends the object.
TEST(LayerExportModule, AggregatedThroughTheClassObjects) {
    const ClassCase classes[] = {
        {"DovraneUI", dovrane::CreateDovraneUI, dovrane::IID_ILayerExport, u"Dovrane", dovrane::CLSID_ExportEngine},
        {"ZvSubsetDivider", dovrane::CreateZvSubsetDivider, dovrane::IID_ISubsetDivider, u"ZvSubsetDivider",
         dovrane::CLSID_ZvSubsetDivider},
    };
    const CLSID clsids[] = {dovrane::CLSID_DovraneUI, dovrane::CLSID_ZvSubsetDivider};
    for (std::size_t i = 0; i < 2; ++i) {
        const ClassCase& c = classes[i];
        SCOPED_TRACE(c.name);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(dovrane::DovraneGetClassObject(clsids[i], IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        Outer outer;
        for (const IID* asked : {&c.own, &dovrane::IID_ModuleCompanion, &kOther}) {
            void* p = reinterpret_cast<void*>(1);
            EXPECT_EQ(factory->CreateInstance(&outer, *asked, &p), CLASS_E_NOAGGREGATION);
            EXPECT_EQ(p, nullptr);
        }
        ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
        ASSERT_NE(outer.inner, nullptr);
        EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
        EXPECT_EQ(outer.refs, 1u);  // the inner object holds no reference on its outer object

        // The inner IUnknown answers itself, with its own count.
        IUnknown* same = nullptr;
        ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
        EXPECT_EQ(same, outer.inner);
        EXPECT_EQ(same->Release(), 1u);
        EXPECT_EQ(outer.refs, 1u);

        // The interface, reached through the outer object, counts on it.
        IUnknown* own = nullptr;
        ASSERT_EQ(outer.QueryInterface(c.own, reinterpret_cast<void**>(&own)), S_OK);
        EXPECT_EQ(outer.refs, 2u);
        IUnknown* identity = nullptr;
        ASSERT_EQ(own->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
        identity->Release();
        EXPECT_EQ(own->AddRef(), 3u);
        EXPECT_EQ(own->Release(), 2u);
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(own->QueryInterface(kOther, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(own->QueryInterface(IID_ISupportErrorInfo, &p), E_NOINTERFACE);
        const auto* info = dynamic_cast<const dovrane::IModuleObjectInfo*>(own);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ClassName(), c.className);
        EXPECT_TRUE(info->ClassId() == c.classId);
        if (i == 0) {
            auto* exporter = static_cast<dovrane::ILayerExport*>(own);
            EXPECT_EQ(exporter->Export(dovrane::kExportRaster, nullptr), E_PENDING);
        }

        // The companion keeps the outer object while it lives.
        IUnknown* companion = nullptr;
        ASSERT_EQ(own->QueryInterface(dovrane::IID_ModuleCompanion, reinterpret_cast<void**>(&companion)), S_OK);
        EXPECT_EQ(outer.refs, 3u);
        EXPECT_EQ(companion->Release(), 0u);
        EXPECT_EQ(outer.refs, 2u);

        own->Release();
        EXPECT_EQ(outer.refs, 1u);
        EXPECT_EQ(outer.inner->Release(), 0u);  // the object is gone (checked under the leak checker)
        factory->Release();
    }
}

// Both classes with ProgIDs on "voskVarigramUI" as a sorted dump;
// unregistration takes them away again.
TEST(LayerExportModule, RegistrationOfBothClasses) {
    const testsupport::ScratchRegistry registry;
    const std::string before = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");
    const std::u16string module = u"C:\\Program Files\\Vosk\\bin\\Dovrane.dll";
    ASSERT_EQ(dovrane::DovraneRegisterServer(module), S_OK);
    ASSERT_EQ(dovrane::DovraneRegisterServer(module), S_OK);  // twice: the same keys
    const std::string dump =
        testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", {{"C:\\Program Files\\Vosk\\bin\\Dovrane.dll", "%MODULE%"}});
    if (::getenv("QUILLON_UPDATE_GOLDENS")) std::ofstream(kGolden, std::ios::binary) << dump;
    EXPECT_EQ(dump, ReadFile(kGolden));
    EXPECT_NE(dump.find("voskVarigramUI.DovraneUI"), std::string::npos);
    EXPECT_NE(dump.find("voskVarigramUI.ZvSubsetDivider"), std::string::npos);
    ASSERT_EQ(dovrane::DovraneUnregisterServer(), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), before + "[HKCR\\CLSID]\n");
}

}  // namespace
