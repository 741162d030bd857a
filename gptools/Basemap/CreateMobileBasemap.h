// The tool "Create Mobile Basemap": its parameters, validation hooks and
// run, which drives the extraction application over one data frame of a
// map document.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "gptools/Basemap/BasemapParameters.h"
#include "gptools/GpUtils/GpFunctionBase.h"
#include "gptools/GpUtils/GpFunctionClasses.h"
#include "gptools/GpUtils/GpKinds.h"

namespace vantorq {

using gputils::str_t;

// Message number the tool raises for outputs that exist already.
constexpr int kMsgOutputsExist = 233;
// Message number of an output that cannot be prepared (one that would
// replace an input of the run).
constexpr int kMsgOutputNotPrepared = 240;

// Address locators (".loc") and lookup-index locators (".ls") for the next
// runs, set by a command line: each run sets ADDRESS_LOCATOR0, 1, ... to
// them in order and adds the geocoding extension, which rebuilds the
// locators' indexes for the extracted street tables. Empty (the default):
// the run sets no locator key.
void SetAddressLocators(std::vector<str_t> paths);
const std::vector<str_t>& AddressLocators();

// A routing service (".rs") for the next runs, set by a command line: each
// run sets ROUTING_SERVICE to it and adds the routing extension, which
// rebuilds the service's network over its extracted streets. A run whose
// project then has no rebuild task fails naming the service. Empty (the
// default): the run is unchanged.
void SetRoutingService(str_t path);
const str_t& RoutingService();

class CGpMobileDEFunction : public gputils::GpFunction<CGpMobileDEFunction>, public BasemapParameters {
public:
    static const gputils::GpToolRecord& Record();

    CGpMobileDEFunction();
    ~CGpMobileDEFunction() override;

    str_t GetMetadataSuffix() override { return str_t(u"_mobile"); }
    void PostValidate(gputils::GpValidationContext& context) override;
    void PreValidate(gputils::GpValidationContext& context) override;
    void Run(gputils::GpValueContext& context, gputils::CancelChecker& checker, gputils::Messages& messages) override;
    int GetErrorCode(int messageNumber) override;

private:
    bool Remove(const hostgp::Ref<hostcarto::ILayer>& layer);

    std::set<std::u16string> m_layerNames;
};

// The tool's COM class (CLSID_GPMobileCMBTool): a new tool behind the
// host's function interface.
using CGpMobileDEFunctionCLASS = gputils::GpFunctionClass<CGpMobileDEFunction>;

// Adds the tool to the function factory's registry (repeating is harmless).
void RegisterCreateMobileBasemap();

}  // namespace vantorq
