#include "forms/engine/Server.h"

#include <new>

#include "platform/com/unknown.h"

namespace forms {

namespace {

class XFDefObject final : public com::Object<IXFDefEngine> {
public:
    XFDefObject() { PtqServer().ObjectMade(); }
    XFDef& Engine() override { return engine_; }

private:
    ~XFDefObject() override { PtqServer().ObjectGone(); }
    XFDef engine_;
};

HRESULT CreateXFDef(IUnknown** out) {
    *out = static_cast<IXFDefEngine*>(new (std::nothrow) XFDefObject);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

com::Server& PtqServer() {
    static com::Server server(u"Ptq", LIBID_Ptq, {com::ServerClass{CLSID_XFDef, u"XFDef", CreateXFDef}},
                              com::ServerOptions{false, {}, {com::TypeLibRow{LIBID_Ptq, 2, 2, u"Ptq"}}});
    static const bool inTable = (server.AddToClassTable(), true);
    (void)inTable;
    return server;
}

}  // namespace forms

extern "C" {
HRESULT PtqGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return forms::PtqServer().GetClassObject(clsid, riid, ppv);
}
HRESULT PtqCanUnloadNow() { return forms::PtqServer().CanUnloadNow(); }
HRESULT PtqRegisterServer() {
    const std::u16string path = com::ModulePathOf(reinterpret_cast<const void*>(&PtqRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return forms::PtqServer().Register(path);
}
HRESULT PtqUnregisterServer() { return forms::PtqServer().Unregister(); }
}
