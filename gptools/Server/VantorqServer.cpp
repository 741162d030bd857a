#include "gptools/Server/VantorqServer.h"

#include <new>

#include "gptools/Basemap/BasemapOutputs.h"
#include "gptools/Basemap/CreateMobileBasemap.h"
#include "gptools/Basemap/GpCancelTracker.h"
#include "gptools/GpUtils/GpFunctionClasses.h"
#include "gptools/GpUtils/GpMessages.h"
#include "gptools/GpUtils/MobileCorePath.h"
#include "gptools/Server/CommandLine.h"
#include "gptools/ServiceCache/GpGenerateMobileMapCacheFunction.h"
#include "platform/atl/registrar.h"
#include "platform/win32/module.h"

bool RegisterVantorqResources(HMODULE module);

namespace vantorq {

namespace {

using gputils::str_t;

// The registration scripts ("REGISTRY" resources): the module's AppID, the
// factory's and each tool's class.
constexpr UINT kModuleScript = 100;
constexpr UINT kFactoryScript = 101, kBasemapScript = 102, kServiceCacheScript = 103;

HMODULE ResourceModule() {
    static HMODULE module = [] {
        HMODULE m = win32::RegisterModule(u"Vantorq");
        RegisterVantorqResources(m);
        return m;
    }();
    return module;
}

std::u16string Wide(const str_t& s) { return std::u16string(s.w_str()); }

// The command line's channel: each call goes to the tools' own settings.
class CommandLine final : public IVantorqCommandLine {
public:
    explicit CommandLine(IUnknown& owner) : m_owner(owner) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_owner.QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_owner.AddRef(); }
    ULONG Release() override { return m_owner.Release(); }

    void SetAddressLocators(const std::vector<std::u16string>& paths) override {
        std::vector<str_t> texts;
        for (const auto& p : paths) texts.emplace_back(p.c_str());
        vantorq::SetAddressLocators(std::move(texts));
    }
    void SetRoutingService(const std::u16string& path) override { vantorq::SetRoutingService(str_t(path.c_str())); }
    void SetMobileCoreLibrary(const std::string& path) override { gputils::SetMobileCoreLibraryPath(path); }
    void RequestCancel() override { gputils::RequestCancel(); }
    void ClearCancelRequest() override { gputils::ClearCancelRequest(); }
    void SetActivityHooks(std::function<void()> activity,
                          std::function<void(const std::string&)> failures) override {
        vantorq::SetHostFailureHook(std::move(failures));
        gmsc::SetRunActivityHook(activity);
        vantorq::SetHostActivityHook(std::move(activity));
    }
    void ClearLastRun() override {
        SetLastRunOutputs({});
        SetLastRunLayers({});
    }
    std::vector<RunLayer> LastRunLayers() override {
        std::vector<RunLayer> out;
        for (const LayerResult& r : vantorq::LastRunLayers()) {
            RunLayer l;
            l.layers = r.layers;
            l.state = static_cast<RunLayer::State>(r.state);
            l.read = r.read;
            l.written = r.written;
            l.reason = r.reason;
            for (const str_t& f : r.files) l.files.push_back(Wide(f));
            out.push_back(std::move(l));
        }
        return out;
    }
    std::vector<RunOutput> LastRunOutputs() override {
        std::vector<RunOutput> out;
        for (const BasemapOutput& o : vantorq::LastRunOutputs())
            out.push_back(RunOutput{o.kind == BasemapOutput::kTable ? RunOutput::kTable : RunOutput::kMapDocument,
                                    Wide(o.path)});
        return out;
    }

private:
    IUnknown& m_owner;
};

using FactoryClass = gputils::CGpFunctionFactory<gputils::CLSID_VantorqFactory, kFactoryScript, 100, 100>;

// The module's factory: the factory class, and the command line's channel.
class VantorqFactory final : public FactoryClass {
public:
    VantorqFactory() : FactoryClass([](bool on) { VantorqServer().Lock(on); }), m_commandLine(*Identity()) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IVantorqCommandLine) {
            AddRef();
            *ppv = static_cast<IVantorqCommandLine*>(&m_commandLine);
            return S_OK;
        }
        return FactoryClass::QueryInterface(riid, ppv);
    }

private:
    CommandLine m_commandLine;
};

HRESULT CreateFactory(IUnknown** out) {
    auto* f = new (std::nothrow) VantorqFactory;
    *out = f ? f->Identity() : nullptr;
    return f ? S_OK : E_OUTOFMEMORY;
}

std::vector<com::ServerClass> ObjectMap() {
    std::vector<com::ServerClass> map;
    com::ServerClass factory{gputils::CLSID_VantorqFactory, u"VantorqFacto", CreateFactory};
    factory.kind = com::FactoryKind::kSingleton;
    factory.script = atl::ResourceScript(ResourceModule(), kFactoryScript);
    map.push_back(std::move(factory));
    map.push_back(com::ServerClass{gputils::CLSID_GPMobileCMBTool, u"GpMobileCMBTool", CGpMobileDEFunctionCLASS::Create,
                                   com::FactoryKind::kOrdinary, nullptr, {},
                                   atl::ResourceScript(ResourceModule(), kBasemapScript)});
    map.push_back(com::ServerClass{gputils::CLSID_GPMobileGMSCTool, u"GpMobileGMSCTool",
                                   gmsc::CGpGenerateMobileMapCacheFunctionCLASS::Create, com::FactoryKind::kOrdinary,
                                   nullptr, {}, atl::ResourceScript(ResourceModule(), kServiceCacheScript)});
    return map;
}

}  // namespace

com::Server& VantorqServer() {
    static com::Server server(u"Vantorq", gputils::LIBID_VantorqLib, ObjectMap(),
                              com::ServerOptions{false, {}, {{gputils::LIBID_VantorqLib, 1, 0, u"Vantorq 1.0 Type Library"}}});
    return server;
}

}  // namespace vantorq

extern "C" {
HRESULT VantorqGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return vantorq::VantorqServer().GetClassObject(clsid, riid, ppv);
}
HRESULT VantorqCanUnloadNow() { return vantorq::VantorqServer().CanUnloadNow(); }
HRESULT VantorqRegisterServer() {
    // The file that holds this code, not the program that loaded it.
    const std::u16string path = com::ModulePathOf(reinterpret_cast<const void*>(&VantorqRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    const HRESULT hr = atl::ResourceScript(vantorq::ResourceModule(), vantorq::kModuleScript)(true, {{u"MODULE", path}});
    if (FAILED(hr)) return hr;
    return vantorq::VantorqServer().Register(path);
}
HRESULT VantorqUnregisterServer() {
    const HRESULT hr = vantorq::VantorqServer().Unregister();
    const HRESULT module = atl::ResourceScript(vantorq::ResourceModule(), vantorq::kModuleScript)(false, {});
    return FAILED(hr) ? hr : module;
}
}
