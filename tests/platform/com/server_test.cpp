// A test server with ordinary, aggregatable, singleton and scripted
// classes, a category and a type library: its factories, its class-table
// entries, and its registration against a golden dump.
#include "platform/com/server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/atl/registrar.h"
#include "platform/com/ptr.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "tests/support/RegistryDump.h"

namespace {

// Builds one in-process COM server from a table of classes and drives it as a client would:
// through class factories, the class table and the registry. Map describes the classes, and
// TestServer constructs the server from it on first use and returns that same instance to every
// test. Objects with a Counted member report their birth and death to it, and CanUnloadNow answers
// from these counts, from live factories and from locks. As the tests share this state, each must
// release what it created, or a later unload check fails.
constexpr IID IID_IWidget = {0x5E1F0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
constexpr IID IID_IPart = {0x5E1F0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
constexpr CLSID kWidget = {0x5E1F1001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x11}};
constexpr CLSID kPart = {0x5E1F1002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x12}};
constexpr CLSID kHub = {0x5E1F1003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x13}};
constexpr CLSID kBroken = {0x5E1F1004, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x14}};
constexpr CLSID kScripted = {0x5E1F1005, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x15}};
constexpr CATID kTools = {0x5E1F2001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x21}};
constexpr GUID kLibrary = {0x5E1F3001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x31}};

// Carries its own interface id as a static member, because Query reads I::iid to know what to ask
// for.
struct IWidget : IUnknown {
    static constexpr const IID& iid = IID_IWidget;
    virtual LONG Value() = 0;
};
struct IPart : IUnknown {
    static constexpr const IID& iid = IID_IPart;
    virtual LONG Size() = 0;
};

// Declared ahead of its definition because of a circle: Counted calls the server, the server is
// built from Map, and Map's creators make objects that contain a Counted.
com::Server& TestServer();

// Ties the server's object count to the lifetime of whatever object holds it as a member. Map only
// stores creators and makes no object itself, so no Counted is built while TestServer's static is
// still being constructed.
struct Counted {
    Counted() { TestServer().ObjectMade(); }
    ~Counted() { TestServer().ObjectGone(); }
};

class Widget final : public com::Object<IWidget> {
public:
    LONG Value() override { return 7; }

private:
    Counted counted_;
};

// The singleton's object, which the server holds for its lifetime: not
// counted, so that it does not keep the module loaded.
class Plain final : public com::Object<IWidget> {
public:
    LONG Value() override { return 9; }
};

// Lives inside an outer object or on its own.
class Part final : public com::Aggregable<IPart> {
public:
    // A null outer makes the part stand on its own. With an outer object, the IPart it hands out
    // answers that object's IUnknown, so the two look like one object to clients.
    explicit Part(IUnknown* outer) : Aggregable(outer) {}
    LONG Size() override { return 3; }

private:
    Counted counted_;
};

// Counts runs of kBroken's creator. The server keeps the first failure, so no other test may ask
// for a kBroken object before the singleton test resets and checks this.
int g_brokenTries = 0;

// The registrar script of the scripted class. NoRemove keeps the shared CLSID key when the class
// is unregistered, while ForceRemove clears the class's own key before writing it anew. The names
// between percent signs are filled in at registration.
const char kScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'Scripted Thing'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
            val Flags = d '8'
            val Mark = b '0102FF'
        }
    }
    %PROGID% = s 'Scripted Thing'
    {
        CLSID = s '%CLSID%'
    }
}
)";

// Registers a module that exists only for the test and gives it a resource table built in memory.
// The lambda initialises a static, so this happens once however often the module is asked for.
HMODULE ScriptModule() {
    static HMODULE m = [] {
        HMODULE module = win32::RegisterModule(u"ServerTestScripts");
        win32::ResourceEntry e;
        // Type and ordinal form the lookup key: Map asks for script 101 of this module, so the two
        // places must change together.
        e.type = win32::ResourceId::Text(u"REGISTRY");
        e.name = win32::ResourceId::Ordinal(101);
        e.language = 0x409;
        // The subtraction leaves out the literal's terminating null, which is not part of the
        // script.
        e.data.assign(kScript, kScript + sizeof kScript - 1);
        const std::vector<std::uint8_t> table = win32::WriteResourceFile({e});
        win32::RegisterResources(module, table.data(), table.size());
        return module;
    }();
    return m;
}

// One entry for each behaviour under test. A creator stores a reference in its out parameter and
// returns S_OK, or returns a failure code and leaves the parameter alone.
std::vector<com::ServerClass> Map() {
    std::vector<com::ServerClass> map;
    map.push_back({kWidget, u"Widget", [](IUnknown** out) {
                       *out = (new Widget)->Identity();
                       return S_OK;
                   }});
    // Refers to the widget entry just added, so it must stay directly after that push_back.
    map.back().categories = {kTools};
    com::ServerClass part{kPart, u"Part", [](IUnknown** out) {
                              *out = (new Part(nullptr))->Inner();
                              return S_OK;
                          }};
    // Having an aggregator is what lets a class accept an outer object. The widget has none, and
    // its factory answers CLASS_E_NOAGGREGATION.
    part.aggregator = [](IUnknown* outer, IUnknown** inner) {
        *inner = (new Part(outer))->Inner();
        return S_OK;
    };
    map.push_back(std::move(part));
    com::ServerClass hub{kHub, u"Hub", [](IUnknown** out) {
                             *out = (new Plain)->Identity();
                             return S_OK;
                         }};
    // The creator would make a new Plain on each call; the singleton kind is what makes all
    // callers receive the same one.
    hub.kind = com::FactoryKind::kSingleton;
    map.push_back(std::move(hub));
    // Fails on purpose and counts the attempt, so that a test can tell a remembered failure from a
    // repeated one.
    com::ServerClass broken{kBroken, u"Broken", [](IUnknown**) {
                                ++g_brokenTries;
                                return E_ACCESSDENIED;
                            }};
    broken.kind = com::FactoryKind::kSingleton;
    map.push_back(std::move(broken));
    com::ServerClass scripted{kScripted, u"Scripted", [](IUnknown** out) {
                                  *out = (new Widget)->Identity();
                                  return S_OK;
                              }};
    // Makes the same kind of object as the widget class but brings its own registry script.
    scripted.script = atl::ResourceScript(ScriptModule(), 101);
    map.push_back(std::move(scripted));
    return map;
}

// The first option is the fixed flag. It is false here so that CanUnloadNow can answer S_OK; the
// unloading test builds a second server with true. The address of this function also serves to
// find the module's path.
com::Server& TestServer() {
    static com::Server server(u"TestSrv", kLibrary, Map(),
                              com::ServerOptions{false, {{kTools, u"Test Tools"}}, {{kLibrary, 1, 0, u"Test Library"}}});
    return server;
}

template <class I>
_com_ptr_t<I> Query(IUnknown* p) {
    // QueryInterface has already added a reference for the caller, so the smart pointer takes it
    // over without another AddRef (the false argument). A null object or a refused interface gives
    // an empty pointer.
    I* out = nullptr;
    if (p == nullptr || FAILED(p->QueryInterface(I::iid, reinterpret_cast<void**>(&out)))) return nullptr;
    return _com_ptr_t<I>(out, false);
}

// Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a value.
// The returned factory keeps the module loaded while it lives.
_com_ptr_t<IClassFactory> Factory(REFCLSID clsid) {
    IClassFactory* f = nullptr;
    EXPECT_EQ(TestServer().GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    return _com_ptr_t<IClassFactory>(f, false);
}

// An outer object that hands queries for IPart to its inner part.
class Outer final : public com::Object<IWidget> {
public:
    LONG Value() override { return 1; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The inner pointer must be the part's own IUnknown. An IPart pointer passes its queries
        // back to the outer object, which would send them here again without end.
        if (riid == IID_IPart && inner_) return inner_->QueryInterface(riid, ppv);
        return Object::QueryInterface(riid, ppv);
    }
    ~Outer() override {
        if (inner_) inner_->Release();
    }
    // Owns one reference once a test has stored the result of an aggregated creation here; the
    // destructor gives it back. While it is null, queries for IPart go to the base class.
    IUnknown* inner_ = nullptr;
};

TEST(ComServer, QueryInterfaceIdentityAndAggregation) {
    // Alone: every interface answers the same IUnknown.
    void* raw = nullptr;
    ASSERT_EQ(Factory(kPart)->CreateInstance(nullptr, IID_IPart, &raw), S_OK);
    _com_ptr_t<IPart> alone(static_cast<IPart*>(raw), false);
    EXPECT_EQ(alone->Size(), 3);
    // COM's identity rule: asking for IUnknown must give the same pointer whichever interface of
    // the object is asked, so pointer equality is the check.
    EXPECT_EQ(Query<IUnknown>(alone).GetInterfacePtr(), Query<IUnknown>(Query<IPart>(alone)).GetInterfacePtr());
    EXPECT_FALSE(Query<IWidget>(alone));
    alone = nullptr;

    // Inside an outer object: the part's interfaces answer the outer's
    // identity and interfaces, and the outer's count keeps both alive.
    Outer* outer = new Outer;
    IUnknown* inner = nullptr;
    struct Case {
        const char* what;
        IUnknown* outer;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"outer, asking for another interface than IUnknown", outer->Identity(), &IID_IPart, CLASS_E_NOAGGREGATION},
        {"outer, asking for IUnknown", outer->Identity(), &IID_IUnknown, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = nullptr;
        // During aggregation only IUnknown may be requested, since that is how the outer object
        // obtains the inner one's own IUnknown. Any other interface is refused and the out pointer
        // stays null.
        EXPECT_EQ(Factory(kPart)->CreateInstance(c.outer, *c.iid, &out), c.expected);
        if (c.expected == S_OK) inner = static_cast<IUnknown*>(out);
        else EXPECT_EQ(out, nullptr);
    }
    ASSERT_NE(inner, nullptr);
    // Hands the reference from the factory to the outer object, which from now on can answer
    // IPart.
    outer->inner_ = inner;
    _com_ptr_t<IPart> part = Query<IPart>(outer->Identity());
    ASSERT_TRUE(part);
    EXPECT_EQ(Query<IUnknown>(part).GetInterfacePtr(), outer->Identity());
    EXPECT_EQ(Query<IWidget>(part)->Value(), 1);
    outer->Release();  // the part's reference keeps the outer object
    EXPECT_EQ(part->Size(), 3);
    part = nullptr;  // the last reference: both go

    // A class without an aggregator refuses an outer object.
    void* out = nullptr;
    Outer* other = new Outer;
    EXPECT_EQ(Factory(kWidget)->CreateInstance(other->Identity(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    other->Release();
    // Holds only if the lone part and the aggregated one were both destroyed, since each carried a
    // count.
    EXPECT_EQ(TestServer().CanUnloadNow(), S_OK);
}

TEST(ComServer, SingletonsShareOneObjectAndRememberAFailure) {
    // Two separately obtained factories show that the shared object belongs to the class in the
    // server and not to one factory.
    _com_ptr_t<IClassFactory> a = Factory(kHub), b = Factory(kHub);
    void *x = nullptr, *y = nullptr, *z = nullptr;
    ASSERT_EQ(a->CreateInstance(nullptr, IID_IWidget, &x), S_OK);
    ASSERT_EQ(b->CreateInstance(nullptr, IID_IWidget, &y), S_OK);
    EXPECT_EQ(x, y);
    Outer* outer = new Outer;
    // A shared object cannot belong to one caller's outer object, so aggregation is refused even
    // when IUnknown is requested.
    EXPECT_EQ(a->CreateInstance(outer->Identity(), IID_IUnknown, &z), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(z, nullptr);
    outer->Release();
    static_cast<IWidget*>(x)->Release();
    static_cast<IWidget*>(y)->Release();

    g_brokenTries = 0;
    for (int i = 0; i < 3; ++i) {
        // Starts from a non-null value so that the check below proves the failing call cleared it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(Factory(kBroken)->CreateInstance(nullptr, IID_IUnknown, &out), E_ACCESSDENIED);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(g_brokenTries, 1);  // tried once, the answer kept
}

TEST(ComServer, ClassObjectsOfUnknownClassesAndCategories) {
    // An empty id, a category id and a library id: the last two are known to the server, but not
    // as classes.
    for (const GUID& id : {GUID{}, kTools, kLibrary}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(TestServer().GetClassObject(id, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(TestServer().GetClassObject(kWidget, IID_IClassFactory, nullptr), E_POINTER);
    void* out = nullptr;
    EXPECT_EQ(TestServer().GetClassObject(kWidget, IID_IWidget, &out), E_NOINTERFACE);
}

TEST(ComServer, UnloadingFollowsObjectsAndLocksUnlessFixed) {
    ASSERT_EQ(TestServer().CanUnloadNow(), S_OK);
    void* w = nullptr;
    {
        // The inner scope releases the factory, which leaves the widget and the lock as the only
        // things that keep the module loaded.
        _com_ptr_t<IClassFactory> f = Factory(kWidget);
        EXPECT_EQ(TestServer().CanUnloadNow(), S_FALSE);  // the factory itself
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IWidget, &w), S_OK);
        f->LockServer(TRUE);
    }
    static_cast<IWidget*>(w)->Release();
    EXPECT_EQ(TestServer().CanUnloadNow(), S_FALSE);  // the lock
    // Unlocks through a different factory than the one that locked: the lock count is the server's
    // and outlives the factory.
    Factory(kWidget)->LockServer(FALSE);
    EXPECT_EQ(TestServer().CanUnloadNow(), S_OK);

    // Has no classes, objects or locks, so the fixed flag alone gives S_FALSE.
    com::Server fixed(u"Fixed", kLibrary, {}, com::ServerOptions{true, {}, {}});
    EXPECT_EQ(fixed.CanUnloadNow(), S_FALSE);
}

TEST(ComServer, ProgIdsIgnoreCaseAndVersions) {
    // Name lookup and CoCreateInstance below go through the class table, so the classes must be
    // entered first.
    TestServer().AddToClassTable();
    for (const char16_t* name : {u"TestSrv.Widget", u"testsrv.WIDGET", u"TestSrv.Widget.1", u"TESTSRV.widget.12"}) {
        CLSID c{};
        EXPECT_EQ(CLSIDFromProgID(name, &c), S_OK) << testsupport::detail::Utf8(name);
        EXPECT_TRUE(c == kWidget);
    }
    // A version must be a dot followed by digits, so an empty or lettered one fails, as do a
    // shortened name and a version with no class name before it.
    for (const char16_t* name : {u"TestSrv.Widget.", u"TestSrv.Widget.x", u"TestSrv.Widge", u"TestSrv.1"}) {
        CLSID c{};
        EXPECT_EQ(CLSIDFromProgID(name, &c), CO_E_CLASSSTRING) << testsupport::detail::Utf8(name);
    }
    // A second class whose name differs only in case is refused.
    constexpr CLSID kFresh = {0x5E1F1009, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x19}};
    EXPECT_FALSE(com::RegisterClass(kFresh, u"TESTSRV.WIDGET", [](IUnknown**) { return E_FAIL; }));
    CLSID c{};
    EXPECT_EQ(CLSIDFromProgID(u"TestSrv.Widget", &c), S_OK);
    EXPECT_TRUE(c == kWidget);
    // The class table keeps each class's factory kind.
    IUnknown *a = nullptr, *b = nullptr;
    // The first reference is still held while the second is created, so equal pointers mean one
    // object and not a reused address.
    ASSERT_EQ(CoCreateInstance(kHub, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(CoCreateInstance(kHub, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    // Aggregation through the class table.
    Outer* outer = new Outer;
    IUnknown* inner = nullptr;
    EXPECT_EQ(CoCreateInstance(kPart, outer->Identity(), CLSCTX_INPROC_SERVER, IID_IPart, reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CoCreateInstance(kPart, outer->Identity(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    outer->inner_ = inner;
    EXPECT_EQ(Query<IPart>(outer->Identity())->Size(), 3);
    outer->Release();
}

// Reads in binary mode so that line ends are compared as stored. If the file cannot be opened the
// result is empty and the comparison with the dump fails.
std::string Golden() {
    std::ifstream in(QUILLON_TEST_DATA_DIR "/com/registration.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A null name sets the key's default value.
void SetValue(const char16_t* key, const char16_t* name, const char16_t* text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::u16string t(text);
    // The size is in bytes and includes the terminating null: "kept" takes (4 + 1) * 2 = 10.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                   static_cast<DWORD>((t.size() + 1) * 2));
    RegCloseKey(k);
}

// Registration writes the golden's keys; unregistration gives back the
// registry as it was, with another writer's key and value where they were.
TEST(ComServer, RegistrationMatchesTheGoldenAndUnregistrationRemovesIt) {
    const testsupport::ScratchRegistry registry;
    SetValue(u"CLSID\\{00000000-0000-0000-0000-0000000000AA}", nullptr, u"Someone Else");
    // Puts a foreign value inside the widget's own CLSID key. Unregistering must therefore remove
    // the server's values there without deleting the whole key.
    SetValue(u"CLSID\\{5E1F1001-1111-4222-8333-444455556611}", u"Foreign", u"kept");
    SetValue(u"Component Categories\\{00000000-0000-0000-0000-0000000000BB}", u"409", u"Other Category");
    const std::string before = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");

    const std::u16string module = com::ModulePathOf(reinterpret_cast<const void*>(&TestServer));
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module.front(), u'/');  // native form
    ASSERT_EQ(TestServer().Register(module), S_OK);
    // The folder is everything before the last slash. Both paths depend on where the test was
    // built, so the dump replaces them with placeholders that the golden file can hold.
    const std::string folder = testsupport::detail::Utf8(module.substr(0, module.rfind(u'/')));
    const std::string dump = testsupport::DumpRegistry(
        HKEY_CLASSES_ROOT, "HKCR", {{testsupport::detail::Utf8(module), "%MODULE%"}, {folder, "%FOLDER%"}});
    EXPECT_EQ(dump, Golden());
    // Registering again changes nothing.
    ASSERT_EQ(TestServer().Register(module), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR",
                                        {{testsupport::detail::Utf8(module), "%MODULE%"}, {folder, "%FOLDER%"}}),
              dump);

    ASSERT_EQ(TestServer().Unregister(), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), before);
}

}  // namespace
