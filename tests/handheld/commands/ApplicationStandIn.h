// The host application for the command tests: a document and the
// extensions loaded (the editor and the handheld extension, either absent).
#pragma once

#include <string>

#include "handheld/commands/VzCommands.h"
#include "platform/com/classes.h"
#include "platform/com/uid.h"
#include "platform/host/HostApplication.h"

namespace commandtest {

// Has no behaviour of its own. Tests also use it where any live COM object will do.
class DocumentStandIn final : public com::Object<IHostDocument> {};

class ApplicationStandIn final : public com::Object<IApplication> {
public:
    // The smart pointers take their own references, so the caller keeps and releases its own. Null
    // stands for an extension that is not loaded.
    ApplicationStandIn(IUnknown* editor, IUnknown* fennic) : editor_(editor), fennic_(fennic) {}
    HRESULT get_Document(IHostDocument** document) override { return com::OutHeld(document, document_); }
    HRESULT get_hWnd(LONG* handle) override {
        *handle = 0;
        return S_OK;
    }
    HRESULT FindExtension(IUID* id, IUnknown** extension) override {
        VARIANT v;
        VariantInit(&v);
        id->get_Value(&v);
        // An id that holds no string becomes empty text, which matches neither class. The answer
        // is then S_OK with a null extension, so callers must test the pointer.
        const std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"";
        VariantClear(&v);
        *extension = nullptr;
        // The temporary pointer adds a reference and Detach passes it to the caller, who must
        // release it.
        if (text == GuidText(CLSID_HostEditor)) *extension = _com_ptr_t<IUnknown>(editor_).Detach();
        if (text == GuidText(handheld::CLSID_FennicExtension)) *extension = _com_ptr_t<IUnknown>(fennic_).Detach();
        return S_OK;
    }
    static std::u16string GuidText(const CLSID& c) {
        WCHAR text[64] = {};
        StringFromGUID2(c, text, 64);
        return text;
    }

private:
    _com_ptr_t<IHostDocument> document_{new DocumentStandIn, false};
    _com_ptr_t<IUnknown> editor_, fennic_;
};

}  // namespace commandtest
