// The tool "Generate Mobile Service Cache": makes a folder a mobile service
// cache filled from a map service.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gptools/GpUtils/GpFunctionBase.h"
#include "gptools/GpUtils/GpFunctionClasses.h"
#include "gptools/GpUtils/GpKinds.h"
#include "gptools/ServiceCache/GpString.h"
#include "gptools/ServiceCache/MobileMapCache.h"

namespace gmsc {

// One offered layer of the service map (the root has id -1).
struct ServiceLayerNode {
    std::int32_t id = -1;
    std::vector<std::unique_ptr<ServiceLayerNode>> children;
    Ref<mapservice::LayerInfo> information;
    str_t label;
    bool selected = false;
};

class CGpGenerateMobileMapCacheFunction
    : public gputils::GpFunction<CGpGenerateMobileMapCacheFunction, gputils::GpFunctionBase> {
public:
    static const gputils::GpToolRecord& Record();
    CGpGenerateMobileMapCacheFunction();

    str_t GetMetadataSuffix() override { return str_t(u"_mobile"); }
    void ValidateParameters(gputils::GpValidationContext& context) override;
    void Run(gputils::GpValueContext& context, gputils::CancelChecker& checker, gputils::Messages& messages) override;
    int GetErrorCode(int messageNumber) override;

    Ref<mapservice::ServiceName> GetServiceName(gputils::GpValueContext& context);
    Ref<mapservice::MobileService> ConnectMobileService(const Ref<mapservice::ServiceName>& name);

    // Tree operations (names compared without regard to case). Building
    // refuses a group that contains itself, directly or through others.
    std::unique_ptr<ServiceLayerNode> BuildServiceLayerTree(const mapservice::LayerInfoList& list);
    static str_t GetLayerName(const ServiceLayerNode& node);
    static void ClearSelection(ServiceLayerNode& node);
    static void Select(ServiceLayerNode& node, const str_t& name);
    static bool IsSelected(const ServiceLayerNode& node, const str_t& name);
    const ServiceLayerNode* LayerTree() const { return m_tree.get(); }

    gputils::GpCustomParameterDef mapService;
    gputils::GpFolder outFolder;
    gputils::GpExtent extent;
    gputils::GpStringList layers;
    gputils::GpString version;
    gputils::GpBoolean erase;
    gputils::GpFolder outData;

private:
    // The service's default map description; null when the name opens no map
    // server, or (failed set, the error posted) when it names no default map.
    Ref<mapservice::MapInfo> DefaultMapInfo(gputils::GpValidationContext& context, const Ref<mapservice::ServiceName>& name,
                                            bool& failed);
    void ProposeServiceExtent(gputils::GpValidationContext& context, const Ref<mapservice::ServiceName>& name);
    void RefreshLayerChoices(gputils::GpValidationContext& context, const mapservice::LayerInfoList& list);
    void AddServiceLayer(ServiceLayerNode& parent, const mapservice::LayerInfoList& list,
                         const Ref<mapservice::LayerInfo>& info, const str_t& prefix,
                         std::vector<std::int32_t>& ancestors);
    void AddLayerChoices(const ServiceLayerNode& node);
    // Removes from folder only the files a cache makes, never following a
    // symbolic link; each is named in a message before it goes.
    void EraseCacheFiles(const str_t& folder, gputils::Messages& messages);

    std::unique_ptr<ServiceLayerNode> m_tree;
    Ref<mapservice::ServiceUtilities> m_utilities;
};

// Puts the tool into the process's tool registry (also done when the
// module loads); a second call changes nothing.
void RegisterGenerateMobileServiceCache();

// Called on the tool's thread each time a run asks whether to go on (the
// bridge's cancel tracker and the check between layers), before the host is
// asked, and after each message naming a file the erase step removes,
// before it goes: a front end turns its own interrupt into the host's
// cancel there and shows the run's messages as they come. Null removes it.
void SetRunActivityHook(std::function<void()> hook);

// The tool's COM class (CLSID_GPMobileGMSCTool).
using CGpGenerateMobileMapCacheFunctionCLASS = gputils::GpFunctionClass<CGpGenerateMobileMapCacheFunction>;

}  // namespace gmsc
