// The geostatistical layer and its export engine as COM objects: the layer
// over a layer document (its analysis, data, extent and exportable items),
// and the engine that writes a layer's raster or vector output. They are
// what the layer export object drives; the engine answers as the class
// CLSID_GeostatExportEngine once RegisterGeostatEngine has run.
#pragma once

#include <cstdint>
#include <string>

#include "layer_export/GeostatLayer.h"
#include "platform/com/unknown.h"

namespace layer_export {

inline constexpr CLSID CLSID_GeostatExportEngine = {
    0xC07D474D, 0xF113, 0x4DAB, {0x9F, 0x69, 0x19, 0x91, 0xE7, 0x79, 0x47, 0x4D}};

inline constexpr IID IID_IGeostatExtent = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x01}};
inline constexpr IID IID_IGeostatGridForm = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x02}};
inline constexpr IID IID_IGeostatBlockForm = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x03}};
inline constexpr IID IID_IGeostatData = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x04}};
inline constexpr IID IID_IGeostatAnalysis = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x05}};
inline constexpr IID IID_IGeostatExportItem = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x06}};
inline constexpr IID IID_IGeostatVectorExportable = {
    0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x07}};
inline constexpr IID IID_IGeostatExportItems = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x08}};
inline constexpr IID IID_IGeostatLayer = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x09}};
inline constexpr IID IID_IGeostatDataset = {0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x0A}};
inline constexpr IID IID_IGeostatExportEngine = {
    0x5B0E51A1, 0x2C7D, 0x4E0B, {0x9A, 0x31, 0x6E, 0x20, 0x11, 0x4C, 0x70, 0x0B}};

// The engine's failures carry facility 4000; their low 16 bits name the
// engine's message (EngineMessage).
inline constexpr unsigned kEngineFacility = 4000;
enum EngineError : unsigned {
    kEngineNoPoints = 1,      // the layer's points could not be read
    kEngineWriteFailed = 2,   // the output could not be written
    kEngineBadForm = 3,       // the grid form was not set up whole
    kEngineCancelled = 4,     // the user stopped the export
};
constexpr HRESULT EngineFailure(unsigned code) {
    return static_cast<HRESULT>(0x80000000u | (kEngineFacility << 16) | (code & 0xFFFFu));
}
// The engine's text of a message number; a generic text naming an unknown one.
std::u16string EngineMessage(unsigned code);

// The area of the layer's data, in the reference it was given.
struct IGeostatExtent : IUnknown {
    static constexpr const IID& iid = IID_IGeostatExtent;
    virtual HRESULT SetSpatialReference(const std::string& wkt) = 0;
    virtual HRESULT GetSpatialReference(std::string& wkt) = 0;
    virtual HRESULT GetCoordinates(double& xmin, double& ymin, double& xmax, double& ymax) = 0;
};

// The grid form of the data: set up field by field, then closed (0 when
// the form is whole).
struct IGeostatGridForm : IUnknown {
    static constexpr const IID& iid = IID_IGeostatGridForm;
    virtual HRESULT SetCellSize(double x, double y) = 0;
    // The reference of the grid and the object its corner comes from (the
    // extent).
    virtual HRESULT SetPlacement(const std::string& wkt, IUnknown* corner) = 0;
    virtual HRESULT SetWindow(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t columns,
                              std::int32_t rows) = 0;
    virtual std::int32_t Close() = 0;
};

// The block form: interpolation over several points per cell.
struct IGeostatBlockForm : IUnknown {
    static constexpr const IID& iid = IID_IGeostatBlockForm;
};

struct IGeostatData : IUnknown {
    static constexpr const IID& iid = IID_IGeostatData;
    virtual HRESULT GetSpatialReference(std::string& wkt) = 0;
    // Either may be null when the data does not offer it.
    virtual HRESULT GetExportForms(IUnknown** blockForm, IUnknown** gridForm) = 0;
    virtual HRESULT GetBlockApplies(bool& applies) = 0;
};

struct IGeostatAnalysis : IUnknown {
    static constexpr const IID& iid = IID_IGeostatAnalysis;
    virtual HRESULT GetData(IGeostatData** data) = 0;
};

// An item the layer offers for export. Exportable to vectors when it also
// answers IGeostatVectorExportable.
struct IGeostatExportItem : IUnknown {
    static constexpr const IID& iid = IID_IGeostatExportItem;
    virtual std::u16string Name() = 0;
    virtual HRESULT IsPrepared(bool& prepared) = 0;
    virtual HRESULT Prepare() = 0;
    // True for an item drawn from the surface (contours), false for the
    // measured points.
    virtual HRESULT GetSurface(bool& surface) = 0;
    // The item's value: the contour interval, 0 for the points.
    virtual HRESULT GetValue(double& value) = 0;
};

struct IGeostatVectorExportable : IUnknown {
    static constexpr const IID& iid = IID_IGeostatVectorExportable;
};

struct IGeostatExportItems : IUnknown {
    static constexpr const IID& iid = IID_IGeostatExportItems;
    virtual std::int32_t Count() = 0;
    virtual HRESULT Item(std::int32_t i, IUnknown** item) = 0;
};

struct IGeostatLayer : IUnknown {
    static constexpr const IID& iid = IID_IGeostatLayer;
    // The analysis behind the layer (IGeostatAnalysis).
    virtual HRESULT GetAnalysis(IUnknown** analysis) = 0;
    virtual HRESULT GetExtent(IGeostatExtent** extent) = 0;
    virtual HRESULT GetExportItems(IGeostatExportItems** items) = 0;
    // The layer document behind the objects.
    virtual const GeostatLayer& Document() = 0;
};

// A dataset the engine wrote: its name and its file (a raster's GeoTIFF, a
// shapefile, or a Terrastore's feature class path).
struct IGeostatDataset : IUnknown {
    static constexpr const IID& iid = IID_IGeostatDataset;
    virtual std::u16string Name() = 0;
    virtual std::string Path() = 0;
    virtual bool FeatureClass() = 0;
};

// Where the engine writes a vector output.
struct VectorTarget {
    std::string path;     // PATH.shp, or STORE.trs/NAME
    std::u16string name;  // the dataset's name
    bool featureClass = false;
};

// Failures are EngineFailure codes (the cause also in the thread's error
// information); an existing output is replaced only once the new one is
// whole.
struct IGeostatExportEngine : IUnknown {
    static constexpr const IID& iid = IID_IGeostatExportEngine;
    virtual HRESULT ExportVector(IUnknown* layer, IGeostatExtent* extent, bool points, double value,
                                 const VectorTarget& target, std::int32_t reserved, IGeostatDataset** dataset) = 0;
    // `folder` is the raster workspace's folder; `file` the raster's name in it.
    virtual HRESULT ExportBlockRaster(IUnknown* blockForm, IGeostatExtent* extent, double cellSize, bool blocks,
                                      std::int32_t pointsX, std::int32_t pointsY, const std::string& folder,
                                      const std::u16string& file, IGeostatDataset** dataset) = 0;
    virtual HRESULT ExportGridRaster(IUnknown* gridForm, const std::string& folder, const std::u16string& file,
                                     IGeostatDataset** dataset) = 0;
};

// A layer object over a parsed layer document, one reference.
HRESULT CreateGeostatLayerObject(const GeostatLayer& document, IUnknown** out);
// Adds the engine's class to the process's class table (once).
void RegisterGeostatEngine();

// The file a raster of that name in the folder is: NAME as it is when it has
// an extension, else NAME.tif.
std::string RasterFileIn(const std::string& folder, const std::u16string& name);

}  // namespace layer_export
