#include "gptools/ServiceCache/GpGenerateMobileMapCacheFunction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gptools/GpUtils/FileIdentity.h"
#include "gptools/GpUtils/GpFunctionFactory.h"
#include "platform/win32/paths.h"

namespace gmsc {

using namespace gputils;

namespace {

constexpr int kMsgLayerNotOffered = 254;
constexpr int kMsgCannotConnect = 316;
constexpr int kMsgExtracting = 317;
constexpr int kMsgNoLibrary = 320;
constexpr int kMsgNotAnswering = 332;

// The files a cache makes in its folder: the library's database and the
// companions SQLite leaves beside it.
constexpr const char* kCacheFiles[] = {HALVANE_CACHE_FILE, HALVANE_CACHE_FILE "-journal", HALVANE_CACHE_FILE "-wal",
                                       HALVANE_CACHE_FILE "-shm"};

std::function<void()>& ActivityHook() {
    static std::function<void()> hook;
    return hook;
}

void NotifyActivity() {
    if (ActivityHook()) ActivityHook()();
}

// The run's question to its checker, after the front end's hook.
bool Cancelled(CancelChecker& checker) {
    NotifyActivity();
    return checker.IsCancelled();
}

// The tool's cancel tracker over the run's checker.
class GpCancelTracker : public IMobileTrackCancel {
public:
    explicit GpCancelTracker(CancelChecker& checker) : m_checker(checker) {}
    bool Continue() override { return !Cancelled(m_checker); }

private:
    CancelChecker& m_checker;
};

bool SameText(const str_t& a, const str_t& b) {
    std::u16string x(a.w_str()), y(b.w_str());
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        char16_t p = x[i] < 0x80 ? static_cast<char16_t>(std::tolower(x[i])) : x[i];
        char16_t q = y[i] < 0x80 ? static_cast<char16_t>(std::tolower(y[i])) : y[i];
        if (p != q) return false;
    }
    return true;
}

bool HoldsId(const ServiceLayerNode& node, std::int32_t id) {
    if (node.id == id) return true;
    for (const auto& c : node.children)
        if (HoldsId(*c, id)) return true;
    return false;
}

struct CycleError {
    str_t layer;
};

}  // namespace

const GpToolRecord& CGpGenerateMobileMapCacheFunction::Record() {
    static const GpToolRecord r{u"GenerateMobileServiceCache", 303, 305, 304, 20000002, u"MarventMain.chm"};
    return r;
}

CGpGenerateMobileMapCacheFunction::CGpGenerateMobileMapCacheFunction()
    : mapService(LoadMessage(330), LoadMessage(331), hostgp::kRequired, hostgp::kInput),
      outFolder(LoadMessage(210), LoadMessage(211), hostgp::kRequired, hostgp::kInput),
      extent(LoadMessage(310), LoadMessage(311), hostgp::kOptional),
      layers(LoadMessage(228), LoadMessage(229), hostgp::kOptional),
      version(LoadMessage(324), LoadMessage(325), hostgp::kOptional),
      erase(LoadMessage(326), LoadMessage(327), hostgp::kOptional, LoadMessage(328), LoadMessage(329)),
      outData(LoadMessage(313), LoadMessage(314), hostgp::kDerived, hostgp::kOutput),
      m_utilities(Make<mapservice::ServiceUtilities>()) {
    GpParameterDef* all[] = {&mapService, &outFolder, &extent, &layers, &version, &erase, &outData};
    for (auto* p : all) AddParameter(*p);
    layers.SetFailure(LoadMessage(kMsgLayerNotOffered), 70002);
    mapService.dataType = Make<mapservice::MapServiceType>();
}

int CGpGenerateMobileMapCacheFunction::GetErrorCode(int n) {
    switch (n) {
        case kMsgLayerNotOffered: return 70002;
        case kMsgCannotConnect: return 70005;
        case kMsgNoLibrary: return 70006;
        case kMsgNotAnswering: return 70077;
        case kRequestFailed: return 70007;
        default: return 0;
    }
}

Ref<mapservice::ServiceName> CGpGenerateMobileMapCacheFunction::GetServiceName(GpValueContext& context) {
    auto path = mapService.GetValue(context).As<hostgp::PathValue>();
    if (!m_utilities) throw com_error(E_POINTER);
    Ref<mapservice::ServiceName> name;
    if (!path || FAILED(m_utilities->ServiceNameFromPath(path, name))) return nullptr;
    return name;
}

Ref<mapservice::MobileService> CGpGenerateMobileMapCacheFunction::ConnectMobileService(
    const Ref<mapservice::ServiceName>& name) {
    if (!name) return nullptr;
    Ref<mapservice::ServiceName> mobile = Make<mapservice::ServiceName>();
    mobile->connection = name->connection;
    mobile->type = u"MobileServer";
    mobile->name = name->name;
    mobile->originatingType = name->type;
    Ref<hostgp::Object> opened;
    if (FAILED(mobile->Open(opened))) {
        SetRequestFailure(mobile->LastError());
        return nullptr;
    }
    Ref<mapservice::MobileService> service = opened.As<mapservice::MobileService>();
    if (!service) return nullptr;
    try {
        SendRequest(DescriptionRequest(), service, str_t());
    } catch (int) {
        return nullptr;
    }
    return service;
}

void CGpGenerateMobileMapCacheFunction::ValidateParameters(GpValidationContext& context) {
    outFolder.ValidateParameter(context);
    extent.ValidateParameter(context);
    layers.ValidateParameter(context);
    bool connected = false;
    const bool hasService = mapService.HasValue(context);
    if (hasService && mapService.IsAltered(context)) {
        Ref<mapservice::ServiceName> name = GetServiceName(context);
        if (name && ConnectMobileService(name)) {
            connected = true;
            ProposeServiceExtent(context, name);
        } else {
            mapService.SetError(context, str_t(), 70077);
        }
    }
    if (hasService && mapService.IsAltered(context) && !connected) {
        layers.ClearCodes();
        layers.UpdateDomain(context);
    }
    if (hasService) {
        Ref<mapservice::ServiceName> name = GetServiceName(context);
        if (name && ConnectMobileService(name)) {
            bool failed = false;
            if (Ref<mapservice::MapInfo> info = DefaultMapInfo(context, name, failed)) {
                if (!info->layers) throw com_error(E_POINTER);
                try {
                    RefreshLayerChoices(context, *info->layers);
                } catch (const CycleError& e) {
                    layers.ClearCodes();
                    layers.UpdateDomain(context);
                    m_tree.reset();
                    str_t text(u"The layer groups of the map service contain themselves (at layer \"");
                    text += e.layer;
                    text += u"\")";
                    mapService.SetError(context, text, 70005);
                    return;
                }
            } else if (failed) {
                return;
            }
        }
    }
    mapService.ValidateParameter(context);
    str_t path = outFolder.GetPath(context);
    std::error_code ec;
    // A missing folder below an existing one is made by the run.
    const std::string host = win32::HostPath(path.w_str());
    if (!std::filesystem::is_directory(host, ec) && !gputils::FolderCanBeMade(host))
        outFolder.SetError(context, FormatText(LoadMessage(kMsgPathMissing), {path}), 110);
}

Ref<mapservice::MapInfo> CGpGenerateMobileMapCacheFunction::DefaultMapInfo(GpValidationContext& context,
                                                                           const Ref<mapservice::ServiceName>& name,
                                                                           bool& failed) {
    failed = false;
    Ref<hostgp::Object> opened;
    GP_CHECK(name->Open(opened), "GMSCTool/GpGenerateMobileMapCacheFunction");
    auto* server = dynamic_cast<mapservice::MapServer*>(opened.get());
    if (!server) return nullptr;
    hostgp::Text mapName;
    if (FAILED(server->GetDefaultMapName(mapName))) {
        mapService.SetError(context, LoadMessage(kMsgCannotConnect), 70005);
        failed = true;
        return nullptr;
    }
    Ref<mapservice::MapInfo> info;
    GP_CHECK(server->GetMapInfo(mapName, info), "GMSCTool/GpGenerateMobileMapCacheFunction");
    return info;
}

void CGpGenerateMobileMapCacheFunction::ProposeServiceExtent(GpValidationContext& context,
                                                             const Ref<mapservice::ServiceName>& name) {
    bool failed = false;
    Ref<mapservice::MapInfo> info = DefaultMapInfo(context, name, failed);
    if (!info) return;
    if (!extent.IsAltered(context) && context.updating) extent.SetEnvelope(context, info->extent);
    extent.SetAltered(context, false);
}

void CGpGenerateMobileMapCacheFunction::RefreshLayerChoices(GpValidationContext& context,
                                                            const mapservice::LayerInfoList& list) {
    std::vector<str_t> picked;
    if (layers.HasValue(context)) layers.GetItems(context, picked);
    layers.ClearCodes();
    m_tree = BuildServiceLayerTree(list);
    AddLayerChoices(*m_tree);
    layers.UpdateDomain(context);
    // A picked text is a code (a layer's name); the display names differ
    // from it for groups and their members, so both are matched: a picked
    // group beside a plain layer stays picked.
    auto offered = [&](const str_t& t) {
        for (int k = 0; k < layers.CodeCount(); ++k)
            if (layers.CodeAt(k).first == t) return true;
        return layers.HasName(t);
    };
    std::vector<str_t> kept;
    for (const auto& t : picked)
        if (offered(t)) kept.push_back(t);
    if (!kept.empty()) layers.SetItems(context, kept);
}

std::unique_ptr<ServiceLayerNode> CGpGenerateMobileMapCacheFunction::BuildServiceLayerTree(
    const mapservice::LayerInfoList& list) {
    auto root = std::make_unique<ServiceLayerNode>();
    for (int i = 0; i < list.Count(); ++i) {
        Ref<mapservice::LayerInfo> info;
        GP_CHECK(list.Element(i, info), "GMSCTool/GpGenerateMobileMapCacheFunction");
        if (HoldsId(*root, info->id)) continue;
        std::vector<std::int32_t> ancestors;
        AddServiceLayer(*root, list, info, str_t(), ancestors);
    }
    return root;
}

void CGpGenerateMobileMapCacheFunction::AddServiceLayer(ServiceLayerNode& parent, const mapservice::LayerInfoList& list,
                                                        const Ref<mapservice::LayerInfo>& info, const str_t& prefix,
                                                        std::vector<std::int32_t>& ancestors) {
    const str_t name(info->name.c_str());
    const std::u16string& type = info->type;
    if (type != u"Feature Layer" && type != u"Annotation Layer" && type != u"Raster Layer" && type != u"Group Layer")
        return;
    for (std::int32_t a : ancestors)
        if (a == info->id) throw CycleError{name};
    const bool group = type == u"Group Layer";
    auto node = std::make_unique<ServiceLayerNode>();
    node->id = info->id;
    node->information = info;
    node->label = name;
    if (group) node->label += u" [* Group Layer *]";
    if (!prefix.empty()) {
        node->label += u" (";
        node->label += prefix;
        node->label += u")";
    }
    ServiceLayerNode& added = *node;
    parent.children.push_back(std::move(node));
    if (!group) return;
    str_t childPrefix = prefix;
    childPrefix += name;
    childPrefix += u" /";
    ancestors.push_back(info->id);
    for (std::int32_t id : info->subLayers) {
        Ref<mapservice::LayerInfo> sub;
        if (FAILED(list.Element(id, sub)) || !sub) continue;
        if (HoldsId(added, sub->id) && sub->id != info->id) continue;
        AddServiceLayer(added, list, sub, childPrefix, ancestors);
    }
    ancestors.pop_back();
}

void CGpGenerateMobileMapCacheFunction::AddLayerChoices(const ServiceLayerNode& node) {
    if (node.information) layers.AddCode(str_t(node.information->name.c_str()), node.label);
    for (const auto& c : node.children) AddLayerChoices(*c);
}

str_t CGpGenerateMobileMapCacheFunction::GetLayerName(const ServiceLayerNode& node) {
    return node.information ? str_t(node.information->name.c_str()) : str_t();
}

void CGpGenerateMobileMapCacheFunction::ClearSelection(ServiceLayerNode& node) {
    node.selected = false;
    for (auto& c : node.children) ClearSelection(*c);
}

namespace {
void SelectAll(ServiceLayerNode& node) {
    node.selected = true;
    for (auto& c : node.children) SelectAll(*c);
}
}  // namespace

void CGpGenerateMobileMapCacheFunction::Select(ServiceLayerNode& node, const str_t& name) {
    if (SameText(GetLayerName(node), name)) SelectAll(node);
    for (auto& c : node.children) Select(*c, name);
}

bool CGpGenerateMobileMapCacheFunction::IsSelected(const ServiceLayerNode& node, const str_t& name) {
    if (node.selected && SameText(GetLayerName(node), name)) return true;
    for (const auto& c : node.children)
        if (IsSelected(*c, name)) return true;
    return false;
}

void CGpGenerateMobileMapCacheFunction::EraseCacheFiles(const str_t& folder, Messages& messages) {
    const std::string host = win32::HostPath(folder.w_str());
    for (const char* name : kCacheFiles) {
        const std::string path = host + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // absent, a link or no file
        if (std::strcmp(name, HALVANE_CACHE_FILE) == 0) {
            char magic[16] = {};
            std::ifstream in(path, std::ios::binary);
            if (!in.read(magic, sizeof magic) || std::memcmp(magic, "SQLite format 3", 16) != 0) continue;
        }
        str_t text(u"Removing ");
        text += str_t(win32::FromHostPath(path).c_str());
        messages.AddMessage(text);
        NotifyActivity();  // the file is named before it goes
        unlink(path.c_str());
    }
}

void CGpGenerateMobileMapCacheFunction::Run(GpValueContext& context, CancelChecker& checker, Messages& messages) {
    std::unique_ptr<IMobileMapCache> cache = CreateMobileMapCache();
    if (!cache) throw kMsgNoLibrary;
    const str_t folder = outFolder.GetPath(context);
    CDoubleBox8 box;
    hostgp::Envelope e;
    if (extent.GetEnvelope(context, e)) {
        box.kind = CDoubleBox8::kBox;
        box.xmin = e.xmin, box.ymin = e.ymin, box.xmax = e.xmax, box.ymax = e.ymax;
    }
    if (m_tree) {
        ClearSelection(*m_tree);
        const int n = layers.GetCount(context);
        for (int i = 0; i < n; ++i) Select(*m_tree, layers.GetItem(context, i));
        if (n == 0) Select(*m_tree, GetLayerName(*m_tree));
    }
    auto explain = [&] {
        const std::string& why = LastRequestFailure();
        if (!why.empty()) messages.AddMessage(str_t(why.c_str()));
    };
    try {
        // The service is reached before anything in the folder is touched.
        Ref<mapservice::MobileService> service = ConnectMobileService(GetServiceName(context));
        if (!service) {
            explain();
            throw kMsgCannotConnect;
        }
        std::error_code made;
        std::filesystem::create_directories(win32::HostPath(folder.w_str()), made);
        if (erase.GetBoolValue(context)) EraseCacheFiles(folder, messages);
        const str_t cacheFolder(win32::FromHostPath(win32::HostPath(folder.w_str())).c_str());
        if (!cache->CreateCache(cacheFolder, str_t(), service)) throw kMsgCannotConnect;
        if (box.BaseKind() == CDoubleBox8::kEmpty) box = cache->GetFullExtent();
        GpCancelTracker tracker(checker);
        const str_t v = version.HasValue(context) ? version.GetString(context) : str_t();
        for (int i = 0; i < cache->GetLayerCount(); ++i) {
            if (Cancelled(checker)) break;
            const str_t name = cache->GetLayerName(i);
            // Without a layer tree (the service was never validated) every
            // layer is extracted.
            if (m_tree && !IsSelected(*m_tree, name)) continue;
            const str_t text = FormatText(LoadMessage(kMsgExtracting), {name});
            if (!text.empty()) messages.AddMessage(text);
            cache->ExtractLayer(i, box, tracker, v);
        }
    } catch (int n) {
        if (n == kRequestFailed) explain();
        throw;
    }
}

void SetRunActivityHook(std::function<void()> hook) { ActivityHook() = std::move(hook); }

void RegisterGenerateMobileServiceCache() {
    GpFunctionRegistry::Register(CGpGenerateMobileMapCacheFunction::Record(), [](const Ref<GpFunctionFactory>&) {
        return Ref<GpFunctionBase>(new CGpGenerateMobileMapCacheFunction());
    });
}

namespace {
const bool kRegistered = [] {
    RegisterGenerateMobileServiceCache();
    return true;
}();
}  // namespace

}  // namespace gmsc
