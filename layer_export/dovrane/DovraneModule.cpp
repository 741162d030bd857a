#include "layer_export/dovrane/DovraneModule.h"

#include "layer_export/dovrane/LayerExport.h"

#include "platform/win32/codepage.h"
#include "platform/win32/module.h"

bool RegisterDovraneResources(HMODULE module);

namespace dovrane {

namespace {

// The companion of a module object: counted on its own, keeps its owner.
class Companion final : public IUnknown {
public:
    explicit Companion(IUnknown* owner) : owner_(owner) { owner_->AddRef(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_ModuleCompanion) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ~Companion() { owner_->Release(); }
    IUnknown* owner_;
    std::atomic<ULONG> refs_{1};
};

// The module's object base: IUnknown and the class's interface; the
// companion identifier; ISupportErrorInfo and anything else E_NOINTERFACE.
template <class I>
class ModuleObject : public com::Object<I>, public IModuleObjectInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_ModuleCompanion) {
            *ppv = static_cast<IUnknown*>(new Companion(this->Identity()));
            return S_OK;
        }
        return com::Object<I>::QueryInterface(riid, ppv);
    }
};

class DovraneUI final : public ModuleObject<ILayerExport> {
public:
    ~DovraneUI() override {
        if (layer_) layer_->Release();
        if (application_) application_->Release();
    }
    std::u16string ClassName() const override { return u"Dovrane"; }
    CLSID ClassId() const override { return CLSID_ExportEngine; }

    HRESULT SetLayer(IUnknown* layer) override {
        if (layer) layer->AddRef();
        if (layer_) layer_->Release();
        layer_ = layer;
        return S_OK;
    }

    HRESULT Export(std::int32_t kind, IUnknown* application) override {
        if (!layer_) return E_PENDING;
        if (application) application->AddRef();
        if (application_) application_->Release();
        application_ = application;
        return RunLayerExport(layer_, kind, application_, outputName_);
    }

private:
    IUnknown* layer_ = nullptr;
    IUnknown* application_ = nullptr;
    std::u16string outputName_;
};

class ZvSubsetDivider final : public ModuleObject<ISubsetDivider> {
public:
    ~ZvSubsetDivider() override {
        if (application_) application_->Release();
    }
    std::u16string ClassName() const override { return u"ZvSubsetDivider"; }
    CLSID ClassId() const override { return CLSID_ZvSubsetDivider; }
    HRESULT CreateSubsets(IUnknown* application) override {
        if (!application) return E_POINTER;
        application->AddRef();
        if (application_) application_->Release();
        application_ = application;
        return RunCreateSubsets(application_);
    }

private:
    IUnknown* application_ = nullptr;
};

std::vector<comsupport::ObjectMapEntry> ObjectMap() {
    return {
        {CLSID_DovraneUI, u"DovraneUI", CreateDovraneUI, {}},
        {CLSID_ZvSubsetDivider, u"ZvSubsetDivider", CreateZvSubsetDivider, {}},
    };
}

}  // namespace

HRESULT CreateDovraneUI(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new DovraneUI)->Identity();
    return S_OK;
}

HRESULT CreateZvSubsetDivider(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new ZvSubsetDivider)->Identity();
    return S_OK;
}

HINSTANCE DovraneOwnModule() {
    static const HINSTANCE own = [] {
        HMODULE m = win32::RegisterModule(kDovraneModuleName);
        RegisterDovraneResources(m);
        return m;
    }();
    return own;
}

comsupport::ComModule& DovraneModule() {
    static comsupport::ComModule module(kDovraneLibraryName, kDovraneTypeLibrary, ObjectMap(), {},
                                        comsupport::UnloadNotification::kEveryFactory, GetUserDefaultLangID());
    return module;
}

HRESULT DovraneGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return DovraneModule().GetClassObject(clsid, riid, ppv);
}
HRESULT DovraneCanUnloadNow() { return DovraneModule().CanUnloadNow(); }
HRESULT DovraneRegisterServer(const std::u16string& modulePath) { return DovraneModule().Register(modulePath); }
HRESULT DovraneUnregisterServer() { return DovraneModule().Unregister(); }

}  // namespace dovrane
