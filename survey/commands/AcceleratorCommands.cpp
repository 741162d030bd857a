#include "survey/commands/AcceleratorCommands.h"

#include <new>

#include "platform/com/classes.h"
#include "platform/com/idispatch.h"
#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostCommand.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/explorer/ModelessDialogHook.h"

namespace survey {

namespace {

struct CommandTexts {
    const char16_t* name;
    unsigned caption, tooltip, message, helpFile;
    LONG helpContext;
};

// What both commands share: their texts, the enablement by the survey
// extension's state and finding the editing extension in the host.
template <class Target>
class AcceleratorCommand : public com::Object<IHostCommand> {
public:
    explicit AcceleratorCommand(const CommandTexts& texts) : texts_(texts) {}

    HRESULT IsEnabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        *enabled = VARIANT_FALSE;
        if (!state_ && FAILED(CoCreateInstance(CLSID_SurveyExtension, nullptr,
                                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                               IID_ISurveyExtensionState, reinterpret_cast<void**>(&state_))))
            return S_OK;
        LONG state = 0;
        if (state_ && SUCCEEDED(state_->GetState(&state)) && state == 1) *enabled = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT IsChecked(VARIANT_BOOL* checked) override {
        if (!checked) return E_POINTER;
        *checked = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override { return com::OutName(name, texts_.name); }
    HRESULT GetCaption(BSTR* text) override { return Text(text, texts_.caption); }
    HRESULT GetTooltip(BSTR* text) override { return Text(text, texts_.tooltip); }
    HRESULT GetMessageText(BSTR* text) override { return Text(text, texts_.message); }
    HRESULT GetHelpFile(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        return texts_.helpFile ? Text(text, texts_.helpFile) : S_OK;
    }
    HRESULT GetHelpContext(LONG* context) override {
        if (!context) return E_POINTER;
        *context = texts_.helpContext;
        return S_OK;
    }
    HRESULT GetBitmap(DWORD* bitmap) override {
        if (!bitmap) return E_POINTER;
        *bitmap = 0;
        return S_OK;
    }
    HRESULT GetCategory(BSTR* text) override { return Text(text, 11054); }

    // Finds the editing extension through the survey extension's lookup;
    // a failure before the last step keeps the target bound before.
    HRESULT Attach(IUnknown* hook) override {
        _com_ptr_t<IApplication> app(hook);
        if (!app) return E_FAIL;
        _com_ptr_t<IUID> id;
        HRESULT hr = id.CreateInstance(CLSID_UID);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = PutGuidIntoUID(id, CLSID_SurveyExtension))) return hr;
        _com_ptr_t<IUnknown> product;
        (void)app->FindExtension(id, &product);
        _com_ptr_t<ISurveyExtensionLookup> lookup(product);
        if (!lookup) return E_FAIL;
        if (FAILED(hr = PutGuidIntoUID(id, CLSID_Bramwick))) return hr;
        product = nullptr;
        _com_ptr_t<IDispatch> asDispatch(id);
        VARIANT v;
        VariantInit(&v);
        if (asDispatch) {
            v.vt = VT_DISPATCH;
            v.pdispVal = asDispatch.Detach();
        } else {
            v.vt = VT_UNKNOWN;
            v.punkVal = _com_ptr_t<IUnknown>(id).Detach();
        }
        _com_ptr_t<IUnknown> found;
        (void)lookup->FindSubExtension(v, &found);
        VariantClear(&v);
        target_ = found;
        return target_ ? S_OK : E_FAIL;
    }

protected:
    _com_ptr_t<Target> target_;

private:
    static HRESULT Text(BSTR* out, unsigned id) { return com::OutName(out, ModuleText(id)); }

    CommandTexts texts_;
    _com_ptr_t<ISurveyExtensionState> state_;
};

class EditorAccel final : public AcceleratorCommand<IBramwickToolHost> {
public:
    EditorAccel()
        : AcceleratorCommand({u"Bramwick_EditorAccelerator", 11025, 11026, 11027, 0, 0}) {}
    HRESULT Execute() override {
        if (!target_) return S_OK;
        DWORD key = 0, modifiers = 0;
        ModelessDialogHook::GetLastKey(key, modifiers);
        return target_->SendKey(static_cast<LONG>(key), static_cast<LONG>(modifiers));
    }
};

class ToolAccel final : public AcceleratorCommand<IBramwick> {
public:
    ToolAccel() : AcceleratorCommand({u"Bramwick_ToolAccelerator", 11022, 11023, 11024, 11129, 11145}) {}
    HRESULT Execute() override {
        if (!target_) return S_OK;
        _com_ptr_t<IUnknown> tool;
        if (FAILED(target_->GetCurrentTool(&tool)) || !tool) return S_OK;
        _com_ptr_t<ISurveyMapTool> map(tool);
        if (!map) return S_OK;
        DWORD key = 0, modifiers = 0;
        ModelessDialogHook::GetLastKey(key, modifiers);
        return map->HandleKey(static_cast<LONG>(key), static_cast<LONG>(modifiers));
    }
};

template <class C>
HRESULT Create(IUnknown** out) {
    if (!out) return E_POINTER;
    auto* c = new (std::nothrow) C();
    if (!c) return E_OUTOFMEMORY;
    *out = c->Identity();
    return S_OK;
}

}  // namespace

HRESULT CreateEditorAccel(IUnknown** out) { return Create<EditorAccel>(out); }
HRESULT CreateToolAccel(IUnknown** out) { return Create<ToolAccel>(out); }

}  // namespace survey
