// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gptools/GpUtils/GpComInterfaces.h"
#include "platform/com/ptr.h"
#include "platform/com/server.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using Entry = HRESULT (*)();

// The library, loaded once for the process (as a host keeps it).
struct Library {
    // The load runs as the object is constructed. A failed load leaves the handle null, which is
    // why the tests assert it first and print dlerror. RTLD_NOW resolves the library's references
    // here rather than at a later call, and RTLD_LOCAL keeps its symbols out of the global scope,
    // so they are reached through this handle.
    void* handle = dlopen(VANTORQ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F Get(const char* name) const {
        // Gives null for a name that is not exported. Callers invoke the result at once, so ask
        // only for the four names checked in the first test.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

const Library& Vantorq() {
    // Made on the first call and never closed, so the module's own state, such as its count of
    // outstanding references, carries over from one test to the next.
    static const Library library;
    return library;
}

_com_ptr_t<IClassFactory> ClassObject(REFCLSID clsid) {
    IClassFactory* f = nullptr;
    // A failure is recorded but does not stop the test. The pointer is then empty, so callers must
    // assert it before use.
    EXPECT_EQ(Vantorq().Get<GetClassObject>("DllGetClassObject")(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)),
              S_OK);
    // The false adopts the reference that DllGetClassObject returned. Adding another would leave
    // the class object held after the smart pointer is gone, and the unload checks would see it.
    return _com_ptr_t<IClassFactory>(f, false);
}

std::string Utf8(const OLECHAR* s) {
    std::string out;
    // A null string is converted as an empty one, so a getter that yields null shows up as a text
    // mismatch instead of a crash.
    win32::Utf8FromUtf16(std::u16string(s ? s : u""), out);
    return out;
}

// Copies the text and then frees the BSTR, so the argument is dead afterwards. The tests rely on
// this to reuse one variable for getter after getter without leaking.
std::string Taken(BSTR b) {
    std::string s = Utf8(b);
    SysFreeString(b);
    return s;
}

TEST(VantorqExports, OnlyTheFourEntryPoints) {
    ASSERT_NE(Vantorq().handle, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(Vantorq().handle, name), nullptr) << name;
    // Neither an internal function nor a mangled C++ name may be found. dlsym on a handle also
    // searches the library's dependencies, so null means that none of those exports the name
    // either.
    for (const char* name : {"VantorqGetClassObject", "_ZN7gputils17GpFunctionFactory8InstanceEv"})
        EXPECT_EQ(dlsym(Vantorq().handle, name), nullptr) << name;
}

// The factory is one object for the process; it refuses an outer object
// and holds the module while a reference to it is out.
TEST(VantorqExports, TheFactoryIsASingletonThatHoldsTheModule) {
    ASSERT_NE(Vantorq().handle, nullptr) << dlerror();
    const auto canUnload = Vantorq().Get<Entry>("DllCanUnloadNow");
    auto classObject = ClassObject(gputils::CLSID_VantorqFactory);
    ASSERT_TRUE(classObject);
    // The class object serves as the outer object merely because it is a live non-null pointer;
    // the request must be refused whatever the outer is.
    IUnknown* outer = reinterpret_cast<IUnknown*>(classObject.GetInterfacePtr());
    // Starts as a non-null marker, so the null seen after the call proves that the refusal cleared
    // the output and did not just leave it alone.
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(classObject->CreateInstance(outer, IID_IUnknown, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);

    gputils::IGPFunctionFactory *first = nullptr, *second = nullptr;
    ASSERT_EQ(classObject->CreateInstance(nullptr, IID_IGPFunctionFactory, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(classObject->CreateInstance(nullptr, IID_IGPFunctionFactory, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(first, second) << "a second creation returns the same object";
    // The class object and one of the two factory references are dropped first. Only the reference
    // in first is left, so the S_FALSE below must come from the factory itself and not from its
    // class object.
    classObject = nullptr;
    second->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "a factory reference is held";

    BSTR text = nullptr;
    ASSERT_EQ(first->GetCLSID(&text), S_OK);
    // The factory gives its id in upper case (44CA), while the registry rows in the last test
    // spell the same id with 44ca. Both comparisons are exact, so the two spellings must not be
    // unified.
    EXPECT_EQ(Taken(text), "{57D06290-905A-44CA-A982-D0501C215997}");
    ASSERT_EQ(first->GetName(&text), S_OK);
    EXPECT_EQ(Taken(text), "Mobile Tools");
    ASSERT_EQ(first->GetSecondName(&text), S_OK);
    EXPECT_EQ(Taken(text), "Mobile Tools");
    EXPECT_EQ(first->GetCLSID(nullptr), E_POINTER);

    hostgp::Ref<gputils::FunctionNameList> names;
    ASSERT_EQ(first->GetFunctionNames(&names), S_OK);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->names.size(), 2u);
    EXPECT_EQ(Utf8(names->names[0]->name.w_str()), "CreateMobileBasemap");
    EXPECT_EQ(Utf8(names->names[0]->displayName.w_str()), "Create Mobile Basemap");
    EXPECT_EQ(names->names[0]->helpContext, 20000001);
    EXPECT_EQ(Utf8(names->names[1]->name.w_str()), "GenerateMobileServiceCache");
    EXPECT_EQ(Utf8(names->names[1]->helpFile.w_str()), "MarventMain.chm");
    // The list, the tool and the error interface are each let go before the final unload check, so
    // that its result depends on the last Release of first alone.
    names.reset();

    gputils::IGPFunction* tool = nullptr;
    ASSERT_EQ(first->GetFunction(u"GenerateMobileServiceCache", &tool), S_OK);
    ASSERT_EQ(tool->GetDisplayName(&text), S_OK);
    EXPECT_EQ(Taken(text), "Generate Mobile Service Cache");
    tool->Release();
    // Names compare exactly; an unknown one gives E_FAIL, never an object.
    for (const char16_t* name : {u"createmobilebasemap", u"NoSuchTool", u""}) {
        // Refilled with a marker on each pass, since the previous failure has set it to null.
        // Without this, only the first name would prove that the output is cleared.
        tool = reinterpret_cast<gputils::IGPFunction*>(1);
        EXPECT_EQ(first->GetFunction(name, &tool), E_FAIL);
        EXPECT_EQ(tool, nullptr);
    }
    // The two null arguments have different codes: a null name is E_INVALIDARG and a null output
    // is E_POINTER, even when the name is a known one.
    EXPECT_EQ(first->GetFunction(nullptr, &tool), E_INVALIDARG);
    EXPECT_EQ(first->GetFunction(u"CreateMobileBasemap", nullptr), E_POINTER);

    _com_ptr_t<ISupportErrorInfo> errors;
    ASSERT_EQ(first->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IGPFunctionFactory), S_OK);
    // An interface without error information is answered with S_FALSE, which is a success code, so
    // callers must compare with S_OK and not use SUCCEEDED.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    // QueryInterface added a reference to the factory. Kept past this point, it would make the
    // last canUnload return S_FALSE.
    errors = nullptr;

    first->Release();
    EXPECT_EQ(canUnload(), S_OK) << "the last factory reference is gone";
}

// Each tool's own class makes a tool behind the function interface;
// aggregation is refused.
TEST(VantorqExports, TheToolClassesMakeTheirTools) {
    ASSERT_NE(Vantorq().handle, nullptr) << dlerror();
    struct Case {
        CLSID clsid;
        const char* name;
    } cases[] = {{gputils::CLSID_GPMobileCMBTool, "CreateMobileBasemap"},
                 {gputils::CLSID_GPMobileGMSCTool, "GenerateMobileServiceCache"}};
    // The class id picks the tool, and the name read back shows that the two ids are not swapped.
    // An ASSERT that fails here leaves the whole test, so the second class is then not tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto classObject = ClassObject(c.clsid);
        ASSERT_TRUE(classObject);
        void* refused = nullptr;
        EXPECT_EQ(classObject->CreateInstance(reinterpret_cast<IUnknown*>(classObject.GetInterfacePtr()), IID_IUnknown,
                                              &refused),
                  CLASS_E_NOAGGREGATION);
        gputils::IGPFunction* tool = nullptr;
        ASSERT_EQ(classObject->CreateInstance(nullptr, IID_IGPFunction, reinterpret_cast<void**>(&tool)), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(tool->GetName(&text), S_OK);
        EXPECT_EQ(Taken(text), c.name);
        hostgp::Ref<hostgp::Array> parameters;
        EXPECT_EQ(tool->GetParameterInfo(&parameters), S_OK);
        // The pointer is tested before Count, so a call that returns no array fails the
        // expectation instead of dereferencing null.
        EXPECT_TRUE(parameters && parameters->Count() > 0);
        tool->Release();
    }
    void* none = nullptr;
    EXPECT_EQ(Vantorq().Get<GetClassObject>("DllGetClassObject")(gputils::CATID_GPFunctionFactories, IID_IClassFactory,
                                                                   &none),
              CLASS_E_CLASSNOTAVAILABLE)
        << "a category names no class";
    EXPECT_EQ(none, nullptr);
}

// Registration writes the three classes, the AppID and the type library
// into the registry store; unregistration removes exactly what it wrote.
TEST(VantorqExports, RegistrationRowsAndTheirRemoval) {
    ASSERT_NE(Vantorq().handle, nullptr) << dlerror();
    // Declared before the first registry call and alive until the test ends. The expected text
    // lists the whole of HKCR, so it can match only if the store starts out empty.
    const testsupport::ScratchRegistry registry;
    // A key of another writer under CLSID stays.
    HKEY other = nullptr;
    // This key makes CLSID a parent shared with someone else. Unregistration may remove its own
    // class keys there but not CLSID itself, and the key also shows up in the expected dump.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000042}", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    // Taken after the foreign key is added and before registration, so it is the exact state that
    // unregistration has to bring back.
    const std::string before = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");

    ASSERT_EQ(Vantorq().Get<Entry>("DllRegisterServer")(), S_OK);
    // Symbolic links and relative parts are resolved, because the path has to equal the one the
    // module writes about itself for the replacement to find it.
    const std::string module = std::filesystem::canonical(VANTORQ_LIBRARY_PATH).string();
    const std::string folder = std::filesystem::path(module).parent_path().string();
    // The folder is a prefix of the module path, so the module pair is listed first. With the
    // folder replaced first, the InprocServer32 rows would read %FOLDER% plus a file name. The
    // placeholders keep the expected text independent of the build directory.
    const std::string dump =
        testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", {{module, "%MODULE%"}, {folder, "%FOLDER%"}});
    // Keys are ordered by their full path as text: a dot sorts before a backslash, so
    // GpMobileCMBTool.1\CLSID precedes GpMobileCMBTool\CLSID. Only the factory class has a
    // category. Its two program ids do not share a stem (VantorqFac.1 and VantorqFacto), and
    // CurVer links them, so both must stay as spelled.
    EXPECT_EQ(dump, R"([HKCR\AppID]
[HKCR\AppID\Vantorq.DLL]
"AppID" = "{679B5302-B787-4011-923B-ED6BDFB68B33}"
[HKCR\AppID\{679B5302-B787-4011-923B-ED6BDFB68B33}]
@ = "Vantorq"
[HKCR\CLSID]
[HKCR\CLSID\{00000000-0000-0000-0000-000000000042}]
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}]
@ = "VantorqFactory Class"
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\Implemented Categories]
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\Implemented Categories\{FD939A4A-955D-4094-B440-77083E410F41}]
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\InprocServer32]
@ = "%MODULE%"
"ThreadingModel" = "Apartment"
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\ProgID]
@ = "Vantorq.VantorqFac.1"
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\TypeLib]
@ = "{679B5302-B787-4011-923B-ED6BDFB68B33}"
[HKCR\CLSID\{57D06290-905A-44ca-A982-D0501C215997}\VersionIndependentProgID]
@ = "Vantorq.VantorqFacto"
[HKCR\CLSID\{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}]
@ = "GpMobileCMBTool Class"
[HKCR\CLSID\{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}\InprocServer32]
@ = "%MODULE%"
"ThreadingModel" = "Apartment"
[HKCR\CLSID\{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}\ProgID]
@ = "Vantorq.GpMobileCMBTool.1"
[HKCR\CLSID\{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}\TypeLib]
@ = "{679B5302-B787-4011-923B-ED6BDFB68B33}"
[HKCR\CLSID\{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}\VersionIndependentProgID]
@ = "Vantorq.GpMobileCMBTool"
[HKCR\CLSID\{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}]
@ = "GpMobileGMSCTool Class"
[HKCR\CLSID\{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}\InprocServer32]
@ = "%MODULE%"
"ThreadingModel" = "Apartment"
[HKCR\CLSID\{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}\ProgID]
@ = "Vantorq.GpMobileGMSCTool.1"
[HKCR\CLSID\{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}\TypeLib]
@ = "{679B5302-B787-4011-923B-ED6BDFB68B33}"
[HKCR\CLSID\{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}\VersionIndependentProgID]
@ = "Vantorq.GpMobileGMSCTool"
[HKCR\TypeLib]
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}]
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}\1.0]
@ = "Vantorq 1.0 Type Library"
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}\1.0\0]
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}\1.0\0\win32]
@ = "%MODULE%"
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}\1.0\FLAGS]
@ = "0"
[HKCR\TypeLib\{679B5302-B787-4011-923B-ED6BDFB68B33}\1.0\HELPDIR]
@ = "%FOLDER%"
[HKCR\Vantorq.GpMobileCMBTool]
@ = "GpMobileCMBTool Class"
[HKCR\Vantorq.GpMobileCMBTool.1]
@ = "GpMobileCMBTool Class"
[HKCR\Vantorq.GpMobileCMBTool.1\CLSID]
@ = "{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}"
[HKCR\Vantorq.GpMobileCMBTool\CLSID]
@ = "{70083C89-9F3F-42e7-ACE4-AE3D0F8C827C}"
[HKCR\Vantorq.GpMobileCMBTool\CurVer]
@ = "Vantorq.GpMobileCMBTool.1"
[HKCR\Vantorq.GpMobileGMSCTool]
@ = "GpMobileGMSCTool Class"
[HKCR\Vantorq.GpMobileGMSCTool.1]
@ = "GpMobileGMSCTool Class"
[HKCR\Vantorq.GpMobileGMSCTool.1\CLSID]
@ = "{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}"
[HKCR\Vantorq.GpMobileGMSCTool\CLSID]
@ = "{AA611DAA-6A83-4f0d-A13A-C84BB6E26365}"
[HKCR\Vantorq.GpMobileGMSCTool\CurVer]
@ = "Vantorq.GpMobileGMSCTool.1"
[HKCR\Vantorq.VantorqFac.1]
@ = "VantorqFactory Class"
[HKCR\Vantorq.VantorqFac.1\CLSID]
@ = "{57D06290-905A-44ca-A982-D0501C215997}"
[HKCR\Vantorq.VantorqFacto]
@ = "VantorqFactory Class"
[HKCR\Vantorq.VantorqFacto\CLSID]
@ = "{57D06290-905A-44ca-A982-D0501C215997}"
[HKCR\Vantorq.VantorqFacto\CurVer]
@ = "Vantorq.VantorqFac.1"
)");
    ASSERT_EQ(Vantorq().Get<Entry>("DllUnregisterServer")(), S_OK);
    // AppID and TypeLib did not exist before registration, so even an empty one left behind would
    // fail this comparison.
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), before);
}

}  // namespace
