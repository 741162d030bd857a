// The host objects through which a tool reaches a map service: the
// map-service data type and value, service names and the service
// utilities, the opened service (map server and mobile binary entry), byte
// streams and the unit converter.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/gp/DataTypes.h"
#include "platform/host/mapservice/MapService.h"

namespace mapservice {

using hostgp::Object;
using hostgp::Ref;
using hostgp::Text;

class BlobStream : public Object {
public:
    void Import(const std::uint8_t* data, std::size_t count) { m_bytes.assign(data, data + count); }
    void Export(const std::uint8_t** data, std::size_t* count) const {
        *data = m_bytes.data();
        *count = m_bytes.size();
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// The binary request entry of a service.
class MobileService : public Object {
public:
    // S_OK and a new response stream, or a failure code.
    virtual HRESULT HandleBinaryRequest(const Ref<BlobStream>& request, Ref<BlobStream>& response) = 0;
};

class LayerInfo : public Object {
public:
    std::int32_t id = 0;
    Text name, type;
    std::vector<std::int32_t> subLayers;
};

class LayerInfoList : public Object {
public:
    int Count() const { return static_cast<int>(items.size()); }
    // E_INVALIDARG for an index outside the list.
    HRESULT Element(int i, Ref<LayerInfo>& out) const;
    std::vector<Ref<LayerInfo>> items;
};

class MapInfo : public Object {
public:
    hostgp::Envelope extent;
    Ref<LayerInfoList> layers;
};

// The map-server side of an opened service.
class MapServer {
public:
    virtual ~MapServer() = default;
    virtual HRESULT GetDefaultMapName(Text& out) = 0;
    virtual HRESULT GetMapInfo(const Text& mapName, Ref<MapInfo>& out) = 0;
};

// An opened service folder: both the map server and the mobile entry.
class MapServiceObject : public MobileService, public MapServer {
public:
    explicit MapServiceObject(std::shared_ptr<MapService> service) : m_service(std::move(service)) {}
    HRESULT HandleBinaryRequest(const Ref<BlobStream>& request, Ref<BlobStream>& response) override;
    HRESULT GetDefaultMapName(Text& out) override;
    HRESULT GetMapInfo(const Text& mapName, Ref<MapInfo>& out) override;
    const std::shared_ptr<MapService>& Service() const { return m_service; }

private:
    std::shared_ptr<MapService> m_service;
};

// The service of a folder, shared by every opening in the process; throws
// ServiceError.
std::shared_ptr<MapService> OpenServiceFolder(const std::string& folder);

// A service at an http:// address on the loopback interface: the binary
// entry sends each request as "ExecuteRequest"; the map-server side reads
// the service description (its layers without groups).
class RemoteMapService : public MobileService, public MapServer {
public:
    explicit RemoteMapService(Text url) : m_url(std::move(url)) {}
    HRESULT HandleBinaryRequest(const Ref<BlobStream>& request, Ref<BlobStream>& response) override;
    HRESULT GetDefaultMapName(Text& out) override;
    HRESULT GetMapInfo(const Text& mapName, Ref<MapInfo>& out) override;

private:
    HRESULT Describe(Described& out);
    Text m_url;
};

class ServiceName : public Object {
public:
    Text name, type, originatingType;
    Text connection;  // the service folder, or an http:// loopback address
    // A new opened object for a "MapServer" or "MobileServer" name: a
    // MapServiceObject over a service folder, a RemoteMapService for an
    // http:// address. E_FAIL when the folder does not hold a service or the
    // address is not on the loopback interface (LastError() says why).
    HRESULT Open(Ref<Object>& out);
    const std::string& LastError() const { return m_error; }

private:
    std::string m_error;
};

// Makes service names from the values of map-service parameters.
class ServiceUtilities : public Object {
public:
    // The value's path names the service folder; E_INVALIDARG for none.
    HRESULT ServiceNameFromPath(const Ref<hostgp::PathValue>& value, Ref<ServiceName>& out) const;
};

class MapServiceValue : public hostgp::PathValue {
public:
    Ref<hostgp::Value> Clone() const override;
};

class MapServiceType : public hostgp::DataType {
public:
    Text Name() const override { return u"GPMapServer"; }
    Text DisplayName() const override { return u"Map Server"; }

protected:
    Ref<hostgp::Value> NewValue(const Text& text) const override;
    bool Accepts(const hostgp::Value& v) const override;
};

// Distances between unit codes: 1 inches, 3 feet, 7 millimetres,
// 8 centimetres, 9 metres, 10 kilometres, 5 statute miles.
class UnitConverter : public Object {
public:
    // E_INVALIDARG for an unknown code.
    HRESULT Convert(double value, int fromUnit, int toUnit, double& out) const;
};

}  // namespace mapservice

#pragma GCC visibility pop
