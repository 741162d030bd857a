// The application's side of the extension, apart from the editing
// interfaces (the application header declares its own view of the editor).
#include "handheld/extension/FennicExtension.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/host/HostApplication.h"

namespace handheld {

bool IsApplication(IUnknown* object) { return static_cast<bool>(_com_ptr_t<IApplication>(object)); }

IUnknown* FindApplicationEditor(IUnknown* application) {
    _com_ptr_t<IApplication> app(application);
    _com_ptr_t<IUID> id;
    if (!app) return nullptr;
    com::RegisterComClasses();
    if (FAILED(id.CreateInstance(CLSID_UID))) return nullptr;
    transfer::Bstr text(com::GuidText(CLSID_HostEditor));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.b;
    IUnknown* found = nullptr;
    if (FAILED(id->put_Value(v)) || FAILED(app->FindExtension(id, &found))) return nullptr;
    return found;
}

}  // namespace handheld
