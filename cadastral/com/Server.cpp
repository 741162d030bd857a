/*
 * Sets up the COM server of the engine and answers its four exported entry points, which forward
 * to one server object built on first use by CadrixServer. Its class table pairs a CLSID with a
 * name and a creator function, and a class request reaches that table through GetClassObject. The
 * Extension object defined here keeps a main and an edit packet, made together on first demand,
 * and also makes separate packets on request. The ServerObjectCount member of an object reports to
 * that same server, which CadrixCanUnloadNow asks.
 */
#include "cadastral/com/Server.h"

#include <new>

#include "cadastral/com/Functions.h"
#include "cadastral/com/Interfaces.h"
#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/com/Packet.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/MessageText.h"
#include "platform/com/ptr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/module.h"
#include "platform/win32/resource.h"

namespace cadastral {

namespace {

// Spreads d over the last eight GUID bytes, highest byte first, so the literal reads in the order
// of a written CLSID. For 0xBBD0B38B4724AEA3 the first of the eight is 0xBB and the last is 0xA3.
constexpr GUID Guid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
    return GUID{a, b, c,
                {static_cast<uint8_t>(d >> 56), static_cast<uint8_t>(d >> 48), static_cast<uint8_t>(d >> 40),
                 static_cast<uint8_t>(d >> 32), static_cast<uint8_t>(d >> 24), static_cast<uint8_t>(d >> 16),
                 static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)}};
}

constexpr CLSID CLSID_CadastralExtension = Guid(0x25939F1B, 0x9375, 0x486B, 0xBBD0B38B4724AEA3ull);
constexpr CLSID CLSID_CadastralPacket = Guid(0x3CC0EB81, 0x5AA4, 0x4AFC, 0xB1BFB59F772DE90Dull);

// The two kept packets belong to one Extension object; a second Extension makes a pair of its own.
class Extension final : public com::Object<ICadastralExtension> {
public:
    HRESULT Reserved(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT GetMainPacket(ICadastralPacket** packet) override {
        const EngineGuard guard;
        return Shared(packet, main_);
    }
    HRESULT GetEditPacket(ICadastralPacket** packet) override {
        const EngineGuard guard;
        return Shared(packet, edit_);
    }
    HRESULT GetNameAndVersion(double* version, BSTR* name) override {
        const EngineGuard guard;
        if (version == nullptr || name == nullptr) return E_POINTER;
        *version = 9.3;
        *name = SysAllocString(u"Parcelon Extension");
        return S_OK;
    }
    HRESULT CreatePacket(ICadastralPacket** packet) override {
        const EngineGuard guard;
        if (packet == nullptr) return E_POINTER;
        *packet = nullptr;
        IUnknown* made = nullptr;
        HRESULT hr = CreatePacketObject(&made);
        if (FAILED(hr)) return hr;
        // The creator hands over one reference and QueryInterface adds another. Releasing the
        // first leaves the caller with the only one, or destroys the packet when the interface was
        // refused.
        hr = made->QueryInterface(IID_ICadastralPacket, reinterpret_cast<void**>(packet));
        made->Release();
        return hr;
    }
    // The free function has to be named with its namespace, since this method hides it.
    HRESULT GetQuadrantBearings(LONG* on) override {
        const EngineGuard guard;
        if (on == nullptr) return E_POINTER;
        *on = cadastral::GetQuadrantBearings();
        return S_OK;
    }
    HRESULT SetQuadrantBearings(LONG value) override {
        const EngineGuard guard;
        // Without the namespace this would call the method itself again.
        cadastral::SetQuadrantBearings(value);
        return S_OK;
    }

private:
    // Makes both shared packets when one is missing: the first as the main
    // job, the second as the edit session's.
    HRESULT Shared(ICadastralPacket** out, _com_ptr_t<ICadastralPacket>& which) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // A packet that exists is not made again. If the second one fails, the first is kept and
        // the next call retries just the second. The caller gets an added reference and must
        // release it.
        if (!main_ && !(main_ = MakeShared(1))) return E_FAIL;
        if (!edit_ && !(edit_ = MakeShared(2))) return E_FAIL;
        *out = which.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }

    // CreatePacket takes the engine guard while the calling getter already holds it, so
    // EngineGuard has to allow nesting on one thread.
    _com_ptr_t<ICadastralPacket> MakeShared(LONG mode) {
        ICadastralPacket* p = nullptr;
        if (FAILED(CreatePacket(&p))) return nullptr;
        // False takes over the reference from CreatePacket without adding one, so a failure below
        // releases the packet on return.
        _com_ptr_t<ICadastralPacket> packet(p, false);
        _com_ptr_t<ICadastralEditMode> editMode(packet);
        if (!editMode || FAILED(editMode->PutEditMode(mode))) return nullptr;
        return packet;
    }

    // Declared before the packets and therefore destroyed after them: the server's count drops
    // only once both have been released.
    ServerObjectCount count_;
    _com_ptr_t<ICadastralPacket> main_, edit_;
};

// A failed allocation gives null, which the cast keeps null, so the test below sees it.
HRESULT CreateExtension(IUnknown** out) {
    *out = static_cast<ICadastralExtension*>(new (std::nothrow) Extension);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Clients ask for classes by these CLSIDs, so an id must not change once it has been registered.
// The names are literals that live as long as the module.
std::vector<com::ServerClass> ObjectMap() {
    struct Entry {
        CLSID clsid;
        const char16_t* name;
        com::Creator creator;
    };
    std::vector<com::ServerClass> map;
    for (const Entry& e : std::initializer_list<Entry>{
             {Guid(0xB372A4C1, 0xDD96, 0x4CBE, 0x98F1AB6E5A3F4525ull), u"TvPoint", CreateTvPoint},
             {Guid(0xA33D81E1, 0xEC38, 0x4242, 0x89489C53865E03EAull), u"EnumTvPoints", CreateEnumTvPoints},
             {CLSID_CadastralExtension, u"CadastralExtension", CreateExtension},
             {CLSID_CadastralPacket, u"CadastralPacket", CreatePacketObject},
             {Guid(0xBB584EFE, 0x7F19, 0x47FD, 0xAC4090EFC986DD8Eull), u"TvAttributeNames", CreateTvAttributeNames},
             {Guid(0xA2A32E07, 0x2F22, 0x480B, 0x9D80F73B00F09727ull), u"TvPlan", CreateTvPlan},
             {Guid(0x318521EB, 0xCA01, 0x4C4E, 0xAFAAF4D6C8817FF9ull), u"TvParcel", CreateTvParcel},
             {Guid(0xD9785496, 0x0269, 0x4DFE, 0x8548BEDF8EBB62A5ull), u"TvLine", CreateTvLine},
             {Guid(0x69646B2A, 0xEEF5, 0x4075, 0x94388803D130EE88ull), u"EnumTvPlans", CreateEnumTvPlans},
             {Guid(0x9775E91C, 0x685F, 0x4097, 0x854E6554FC800DCAull), u"EnumTvParcels", CreateEnumTvParcels},
             {Guid(0x5D956D3F, 0x6151, 0x4609, 0xA25C9BA94F1486A0ull), u"EnumTvLines", CreateEnumTvLines},
             {Guid(0xDEC50593, 0x1CF8, 0x4EB7, 0x8A48A797A77A0742ull), u"TvControlPoint", CreateTvControlPoint},
             {Guid(0xD150E5BF, 0x961A, 0x45D7, 0x88E63D95A905442Cull), u"TvAccuracy", CreateTvAccuracy},
             {Guid(0x82F293A7, 0xA452, 0x4CF7, 0x82E0EC364387ACF4ull), u"EnumTvControlPoint", CreateEnumTvControlPoint},
             {Guid(0x22EDEBB7, 0x4B84, 0x4644, 0xBECCD269D718F7EFull), u"TvLinePoint", CreateTvLinePoint},
             {Guid(0xB822C7E4, 0x8A71, 0x41EF, 0xB7DFBCDFA3E9C00Bull), u"EnumTvLinePointLines", CreateEnumTvLinePointLines},
             {Guid(0xAD8515FE, 0xE1DD, 0x4000, 0x8AE060B183AAB62Eull), u"TovelFunctions", CreateFunctionsObject},
         })
        map.push_back(com::ServerClass{e.clsid, e.name, e.creator});
    return map;
}

HINSTANCE g_resources = nullptr;

}  // namespace

com::Server& CadrixServer() {
    static com::Server server(u"VoskTovel", kTypeLibrary, ObjectMap());
    // Initialised once and after server, so AddToClassTable runs a single time on a finished
    // object; the comma expression just supplies a value to store.
    static const bool inTable = (server.AddToClassTable(), true);
    (void)inTable;
    return server;
}

HINSTANCE ServerResourceInstance() {
    // A null result is not kept as an answer, so the next call looks again.
    if (g_resources == nullptr) {
        // The module's own texts are the language module's here, registered
        // in-process: an English user gets the same table.
        g_resources = win32::LanguageResources(ResourceModule(), kResourceModuleName);
    }
    return g_resources;
}

}  // namespace cadastral

extern "C" {
HRESULT CadrixGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return cadastral::CadrixServer().GetClassObject(clsid, riid, ppv);
}
HRESULT CadrixCanUnloadNow() { return cadastral::CadrixServer().CanUnloadNow(); }
HRESULT CadrixRegisterServer() {
    // The file that holds this code, not the program that loaded it.
    const std::u16string path = com::ModulePathOf(reinterpret_cast<const void*>(&CadrixRegisterServer));
    // Without a module path there is nothing to register, so the error is returned before Register
    // is called.
    if (path.empty()) return SELFREG_E_CLASS;
    return cadastral::CadrixServer().Register(path);
}
HRESULT CadrixUnregisterServer() { return cadastral::CadrixServer().Unregister(); }
}
