/*
 * Turns a path or loopback address into an opened map service and answers requests on it.
 * ServiceUtilities builds a ServiceName from a parameter value, and its Open picks the
 * implementation: a shared in-process service for a folder, or a proxy that forwards requests over
 * HTTP. Both implementations offer the same binary entry and the same map queries, so a caller
 * need not know which one it holds. Errors travel as HRESULTs; the exceptions of opening a folder
 * are caught in Open and kept as text.
 */
#include "platform/host/mapservice/ServiceObjects.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/host/gp/LinearUnits.h"
#include "platform/host/mapservice/Http.h"
#include "platform/win32/paths.h"

namespace mapservice {

HRESULT LayerInfoList::Element(int i, Ref<LayerInfo>& out) const {
    if (i < 0 || i >= Count()) return E_INVALIDARG;
    out = items[static_cast<std::size_t>(i)];
    return S_OK;
}

HRESULT MapServiceObject::HandleBinaryRequest(const Ref<BlobStream>& request, Ref<BlobStream>& response) {
    if (!request) return E_POINTER;
    // Export lends a pointer into the request's own vector, so the request has to stay alive and
    // unchanged until Handle returns.
    const std::uint8_t* data;
    std::size_t count;
    request->Export(&data, &count);
    std::vector<std::uint8_t> answer = m_service->Handle(data, count);
    response = hostgp::Make<BlobStream>();
    response->Import(answer.data(), answer.size());
    return S_OK;
}

HRESULT MapServiceObject::GetDefaultMapName(Text& out) {
    if (m_service->MapName().empty()) return E_FAIL;
    out = m_service->MapName();
    return S_OK;
}

HRESULT MapServiceObject::GetMapInfo(const Text& mapName, Ref<MapInfo>& out) {
    // A service has one map, and its name must match exactly; on a mismatch the caller's reference
    // is left untouched.
    if (mapName != m_service->MapName()) return E_INVALIDARG;
    out = hostgp::Make<MapInfo>();
    wire::Rect e = m_service->FullExtent();
    out->extent = {e.xmin, e.ymin, e.xmax, e.ymax};
    out->layers = hostgp::Make<LayerInfoList>();
    for (const auto& l : m_service->Layers()) {
        Ref<LayerInfo> info = hostgp::Make<LayerInfo>();
        info->id = l.id;
        info->name = l.name;
        info->type = l.typeText;
        info->subLayers = l.subLayers;
        out->layers->items.push_back(info);
    }
    return S_OK;
}

// The map holds weak references, so a service lives as long as some opened object uses it, and a
// later opening builds it anew. The lock is held through construction, which keeps two threads
// from building the same folder twice. If the constructor throws, an expired entry stays behind
// and the next call simply tries again.
std::shared_ptr<MapService> OpenServiceFolder(const std::string& folder) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<MapService>> open;
    // Different spellings of a folder share one key: "maps/../town" and "town" both become the
    // absolute path of "town". The normalisation is purely textual and does not resolve symbolic
    // links.
    const std::string key = std::filesystem::absolute(folder).lexically_normal().string();
    std::lock_guard<std::mutex> guard(lock);
    if (auto s = open[key].lock()) return s;
    auto s = std::make_shared<MapService>(key);
    open[key] = s;
    return s;
}

HRESULT ServiceName::Open(Ref<Object>& out) {
    m_error.clear();
    if (type != u"MapServer" && type != u"MobileServer") {
        m_error = "a service name of an unknown type";
        return E_FAIL;
    }
    if (connection.rfind(u"http://", 0) == 0) {
        std::string address(connection.begin(), connection.end()), host, path;
        int port = 0;
        // The parsed parts are dropped; the call serves as a check. No request is sent here, so a
        // server that does not answer shows up at the first call on the opened object.
        if (!ParseLoopbackUrl(address, host, port, path)) {
            m_error = "the service address is not http:// on the loopback interface";
            return E_FAIL;
        }
        out = hostgp::Make<RemoteMapService>(connection);
        return S_OK;
    }
    try {
        out = hostgp::Make<MapServiceObject>(OpenServiceFolder(win32::HostPath(connection)));
        return S_OK;
    } catch (const std::exception& e) {
        m_error = e.what();
        return E_FAIL;
    }
}

HRESULT RemoteMapService::HandleBinaryRequest(const Ref<BlobStream>& request, Ref<BlobStream>& response) {
    if (!request) return E_POINTER;
    Ref<PropertySet> properties = hostgp::Make<PropertySet>();
    properties->SetProperty(u"HTTPTIMEOUT", 100000);
    Ref<ServiceRequestHandler> handler = hostgp::Make<ServiceRequestHandler>();
    handler->SetProperties(properties);
    Ref<RequestMessage> message = handler->CreateRequestMessage();
    message->name = u"ExecuteRequest";
    message->Parameters()->AddByteArray(u"requestData", request->Bytes());
    Ref<RequestMessage> answer;
    HRESULT hr = handler->Send(message, m_url, answer);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> bytes;
    // The caller's response is replaced only once the result bytes have been extracted, so a
    // failed exchange leaves it as it was.
    if (FAILED(answer->Parameters()->GetByteArray(answer->Parameters()->Find(u"ExecuteRequestResult"), bytes)))
        return E_FAIL;
    response = hostgp::Make<BlobStream>();
    response->Import(bytes.data(), bytes.size());
    return S_OK;
}

// Sends a one-byte request holding 0 through the normal binary entry and parses the reply as the
// description. Nothing is cached: each map query costs one round trip and sees the service's
// current state.
HRESULT RemoteMapService::Describe(Described& out) {
    Ref<BlobStream> request = hostgp::Make<BlobStream>(), response;
    const std::uint8_t zero = 0;
    request->Import(&zero, 1);
    HRESULT hr = HandleBinaryRequest(request, response);
    if (FAILED(hr)) return hr;
    return ReadDescription(response->Bytes().data(), response->Bytes().size(), out) ? S_OK : E_FAIL;
}

HRESULT RemoteMapService::GetDefaultMapName(Text& out) {
    Described d;
    HRESULT hr = Describe(d);
    if (FAILED(hr)) return hr;
    if (d.mapName.empty()) return E_FAIL;
    out = d.mapName;
    return S_OK;
}

HRESULT RemoteMapService::GetMapInfo(const Text& mapName, Ref<MapInfo>& out) {
    Described d;
    HRESULT hr = Describe(d);
    if (FAILED(hr)) return hr;
    if (mapName != d.mapName) return E_INVALIDARG;
    out = hostgp::Make<MapInfo>();
    out->extent = {d.extent.xmin, d.extent.ymin, d.extent.xmax, d.extent.ymax};
    out->layers = hostgp::Make<LayerInfoList>();
    for (const auto& l : d.layers) {
        Ref<LayerInfo> info = hostgp::Make<LayerInfo>();
        info->id = static_cast<std::int32_t>(l.id);
        info->name = l.name;
        // Any kind other than raster or annotation is reported as a feature layer. The sub-layer
        // list stays empty here, unlike for a service folder.
        info->type = l.kind == LayerKind::kRaster     ? u"Raster Layer"
                     : l.kind == LayerKind::kAnnotation ? u"Annotation Layer"
                                                        : u"Feature Layer";
        out->layers->items.push_back(info);
    }
    return S_OK;
}

HRESULT ServiceUtilities::ServiceNameFromPath(const Ref<hostgp::PathValue>& value, Ref<ServiceName>& out) const {
    if (!value || value->IsEmpty()) return E_INVALIDARG;
    out = hostgp::Make<ServiceName>();
    out->connection = value->GetPath();
    if (out->connection.rfind(u"http://", 0) == 0) {
        out->name = out->connection;
    } else {
        // The last component becomes the name: "/data/maps/../town" normalises to "/data/town" and
        // gives "town". An address is kept whole as its own name.
        std::filesystem::path p(win32::HostPath(value->GetPath()));
        out->name = hostgp::FromUtf8(p.lexically_normal().filename().string());
    }
    out->type = u"MapServer";
    return S_OK;
}

Ref<hostgp::Value> MapServiceValue::Clone() const {
    Ref<MapServiceValue> v = hostgp::Make<MapServiceValue>();
    // The copy is rebuilt from the path text and has this same class, so MapServiceType accepts it
    // too.
    v->SetAsText(GetPath());
    return v;
}

Ref<hostgp::Value> MapServiceType::NewValue(const Text&) const { return hostgp::Make<MapServiceValue>(); }
bool MapServiceType::Accepts(const hostgp::Value& v) const { return dynamic_cast<const MapServiceValue*>(&v); }

HRESULT UnitConverter::Convert(double value, int fromUnit, int toUnit, double& out) const {
    const hostgp::LinearUnit* from = hostgp::FindLinearUnit(fromUnit);
    const hostgp::LinearUnit* to = hostgp::FindLinearUnit(toUnit);
    // A unit that the table knows but does not mark for map services is refused like an unknown
    // code.
    if (!from || !from->mapService || !to || !to->mapService) return E_INVALIDARG;
    const double a = from->metres, b = to->metres;
    // Goes through metres: 2 from code 10 (kilometres) to code 9 (metres) is 2 * 1000 / 1 = 2000.
    out = value * a / b;
    return S_OK;
}

}  // namespace mapservice
