/*
 * Builds the module's COM objects on one template that lets an object live alone or inside an
 * outer object. A class request goes from DovraneGetClassObject to the process's ComModule, whose
 * object map names the Create and Aggregate functions; both end in Make, which hands out the
 * object's identity with its first reference. Interface calls are counted by the outer object when
 * there is one, while the inner unknown uses the object's own count. The objects keep references
 * to what they were given and pass the work to RunLayerExport and RunCreateSubsets.
 */
#include "layer_export/dovrane/DovraneModule.h"

#include "layer_export/dovrane/LayerExport.h"

#include "platform/win32/codepage.h"
#include "platform/win32/module.h"

bool RegisterDovraneResources(HMODULE module);

namespace dovrane {

namespace {

// The companion of a module object: counted on its own, keeps its owner
// (the object's controlling unknown).
class Companion final : public IUnknown {
public:
    // This reference is given back in the destructor, so the owner outlives its companions. An
    // aggregated object passes its outer object here.
    explicit Companion(IUnknown* owner) : owner_(owner) { owner_->AddRef(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the companion itself, so a caller cannot get back to the owner
        // through it.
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
// Made inside an outer object, its interfaces' IUnknown calls go to that
// object and Identity() is its own (non-delegating) IUnknown, which the
// outer object holds; alone, the object is its own outer and its identity.
template <class I>
class ModuleObject : public I, public IModuleObjectInfo {
public:
    // The outer object is stored without a reference: it holds the inner one, and a reference back
    // would form a cycle that never ends.
    explicit ModuleObject(IUnknown* outer) : outer_(outer), inner_(*this) {}
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return outer_ ? outer_->QueryInterface(riid, ppv) : Answer(riid, ppv);
    }
    ULONG AddRef() override { return outer_ ? outer_->AddRef() : OwnAddRef(); }
    ULONG Release() override { return outer_ ? outer_->Release() : OwnRelease(); }

    // What the creator hands out, with the object's one reference.
    IUnknown* Identity() { return outer_ ? static_cast<IUnknown*>(&inner_) : static_cast<I*>(this); }

protected:
    virtual ~ModuleObject() = default;

private:
    // The outer object uses this unknown to query and release the object it holds. Through the
    // delegating methods those calls would come straight back to the outer object.
    class NonDelegating final : public IUnknown {
    public:
        explicit NonDelegating(ModuleObject& self) : self_(self) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return self_.Answer(riid, ppv); }
        ULONG AddRef() override { return self_.OwnAddRef(); }
        ULONG Release() override { return self_.OwnRelease(); }

    private:
        ModuleObject& self_;
    };

    IUnknown* Controlling() { return outer_ ? outer_ : static_cast<I*>(this); }
    // An increment needs no ordering, as the caller already holds a reference. The decrement is
    // acquire-release so that writes made by other threads before their last release are visible
    // to the delete.
    ULONG OwnAddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG OwnRelease() {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Answer(REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The identity is counted on the object's own count, not the outer one, because a later
        // Release on the inner unknown also lands there.
        if (riid == IID_IUnknown) {
            *ppv = Identity();
            OwnAddRef();
            return S_OK;
        }
        // Each query makes a new companion whose initial count of 1 is the caller's reference; two
        // queries give two different pointers.
        if (riid == IID_ModuleCompanion) {
            *ppv = static_cast<IUnknown*>(new Companion(Controlling()));
            return S_OK;
        }
        if (riid != I::iid) return E_NOINTERFACE;
        *ppv = static_cast<I*>(this);
        // A Release through this interface goes to the outer object when there is one, so the
        // matching AddRef has to go there as well.
        Controlling()->AddRef();
        return S_OK;
    }

    IUnknown* outer_;
    NonDelegating inner_;
    std::atomic<ULONG> refs_{1};
};

class DovraneUI final : public ModuleObject<ILayerExport> {
public:
    explicit DovraneUI(IUnknown* outer) : ModuleObject(outer) {}
    ~DovraneUI() override {
        if (layer_) layer_->Release();
        if (application_) application_->Release();
    }
    std::u16string ClassName() const override { return u"Dovrane"; }
    CLSID ClassId() const override { return CLSID_ExportEngine; }

    HRESULT SetLayer(IUnknown* layer) override {
        // Taking the new reference before dropping the old one keeps the layer alive when the same
        // layer is set again. Null is accepted and clears the layer, after which Export answers
        // E_PENDING.
        if (layer) layer->AddRef();
        if (layer_) layer_->Release();
        layer_ = layer;
        return S_OK;
    }

    HRESULT Export(std::int32_t kind, IUnknown* application) override {
        if (!layer_) return E_PENDING;
        // The application may be null here, unlike in CreateSubsets. Its reference is kept after
        // the run, until the next Export or the destructor.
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
    explicit ZvSubsetDivider(IUnknown* outer) : ModuleObject(outer) {}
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
        {CLSID_DovraneUI, u"DovraneUI", CreateDovraneUI, {}, false, AggregateDovraneUI},
        {CLSID_ZvSubsetDivider, u"ZvSubsetDivider", CreateZvSubsetDivider, {}, false, AggregateZvSubsetDivider},
    };
}

}  // namespace

namespace {

// No AddRef is needed: the count starts at 1, and that reference passes to the caller with the
// identity.
template <class T>
HRESULT Make(IUnknown* outer, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new T(outer))->Identity();
    return S_OK;
}

}  // namespace

HRESULT CreateDovraneUI(IUnknown** out) { return Make<DovraneUI>(nullptr, out); }
HRESULT CreateZvSubsetDivider(IUnknown** out) { return Make<ZvSubsetDivider>(nullptr, out); }
// A null outer object is refused, since Make would otherwise build a standalone object whose
// identity is its interface pointer.
HRESULT AggregateDovraneUI(IUnknown* outer, IUnknown** inner) {
    return outer ? Make<DovraneUI>(outer, inner) : E_INVALIDARG;
}
HRESULT AggregateZvSubsetDivider(IUnknown* outer, IUnknown** inner) {
    return outer ? Make<ZvSubsetDivider>(outer, inner) : E_INVALIDARG;
}

HINSTANCE DovraneOwnModule() {
    // The static initialiser runs once even with several threads calling, so the module and its
    // resources are registered a single time.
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
