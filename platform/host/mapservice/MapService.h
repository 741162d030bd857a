// A map service of the stand-in: a service folder whose descriptor
// "service.xml" names the map, its unit and layers over shapefiles (feature
// and annotation layers) and GDAL rasters:
//
//   <mapservice name="Ontario" units="9">
//     <extent xmin="..." ymin="..." xmax="..." ymax="..."/>   (optional)
//     <layer id="0" name="Base" type="group"><sublayer id="1"/></layer>
//     <layer id="1" name="Roads" type="feature" source="roads.shp"/>
//     <layer id="2" name="Relief" type="raster" source="relief.tif"
//            minScale="0" maxScale="0"/>
//   </mapservice>
//
// Sources are relative to the folder. The service answers the map-server
// queries (map name, layer information) and the binary requests of the
// mobile protocol (Description.h, Wire.h). It is safe to call from several
// threads (the loopback server's); calls are serialised.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/mapservice/Description.h"
#include "platform/host/mapservice/Wire.h"

namespace mapservice {

struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ServiceLayer {
    std::int32_t id = 0;
    std::u16string name;
    // "Feature Layer", "Raster Layer", "Annotation Layer" or "Group Layer".
    std::u16string typeText;
    std::vector<std::int32_t> subLayers;
    std::string source;  // absolute path; empty for a group
    double minScale = 0, maxScale = 0;
};

class MapService {
public:
    // Loads folder/service.xml and opens every source; throws ServiceError
    // with what and where.
    explicit MapService(const std::string& folder);
    ~MapService();
    MapService(const MapService&) = delete;
    MapService& operator=(const MapService&) = delete;

    const std::string& Folder() const { return m_folder; }
    const std::u16string& MapName() const { return m_mapName; }
    wire::Rect FullExtent() const { return m_extent; }
    const std::vector<ServiceLayer>& Layers() const { return m_layers; }
    // The description bytes (the answer to request 0) and their checksum.
    const std::vector<std::uint8_t>& Description() const { return m_description; }
    std::uint32_t Checksum() const { return m_checksum; }

    // One request, one answer. A request that does not parse gets status 3
    // (feature, count, edits), a stale checksum status 2; a tile request
    // that does not parse gets an empty answer.
    std::vector<std::uint8_t> Handle(const std::uint8_t* request, std::size_t size);

    // Operation codes of the requests handled so far, with their boxes (for
    // tests and the benchmark).
    struct Logged {
        std::uint8_t operation;
        std::uint16_t layerIndex;
        wire::Rect box;
    };
    std::vector<Logged> Log() const;
    void ClearLog();

private:
    struct Source;
    std::vector<std::uint8_t> HandleLocked(wire::Reader& in);
    // The handlers of the request kinds, after the operation code and the
    // checksum (0 for the description, which has none).
    std::vector<std::uint8_t> HandleDescription(wire::Reader& in, std::uint8_t op, std::uint32_t checksum);
    std::vector<std::uint8_t> HandleFeatures(wire::Reader& in, std::uint8_t op, std::uint32_t checksum);
    std::vector<std::uint8_t> HandleTile(wire::Reader& in, std::uint8_t op, std::uint32_t checksum);
    std::vector<std::uint8_t> HandleEdits(wire::Reader& in, std::uint8_t op, std::uint32_t checksum);
    void BuildDescription();
    Source* CachedSource(std::uint16_t index);

    std::string m_folder;
    std::u16string m_mapName;
    std::uint32_t m_units = 9;
    wire::Rect m_extent;
    std::vector<ServiceLayer> m_layers;
    std::vector<std::unique_ptr<Source>> m_cached;  // the description's layers
    std::vector<std::uint8_t> m_description;
    std::uint32_t m_checksum = 0;
    mutable std::mutex m_lock;
    std::vector<Logged> m_log;
};

}  // namespace mapservice

#pragma GCC visibility pop
