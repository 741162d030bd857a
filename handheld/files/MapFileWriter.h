// The handheld map file ("Fennic.vzm" in the output folder): the map's
// extent and coordinate system and the exported layers in order.
#pragma once

#include <string>

#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"

namespace handheld {

struct MapFileMap {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // the view's extent
    bool hasReference = false;                      // a reference with a text export
    std::u16string referenceText;                   // its projection text
};

struct MapFileLayer {
    std::u16string name;
    double minScale = 0, maxScale = 0;  // 0: no limit
    bool feature = false, raster = false;
    // The data set's name (a database name may be qualified), else the
    // layer data set's browse name.
    std::u16string datasetName, browseName;
};

// The table part of a qualified name: what follows its last '.'.
std::u16string TablePart(const std::u16string& name);

class MapFileWriter {
public:
    MapFileWriter() = default;
    ~MapFileWriter();
    MapFileWriter(const MapFileWriter&) = delete;
    MapFileWriter& operator=(const MapFileWriter&) = delete;

    // Starts the map file of folder (saving one begun before), from the
    // existing file when one loads; map null writes no PROPERTIES.
    HRESULT BeginMapFile(const MapFileMap* map, const std::u16string& folder);
    HRESULT AddMapLayer(const MapFileLayer& layer);
    // Saves the file begun; a failure (read-only folder, full disk) is the
    // answer, with error info naming the file, and an existing file stays
    // as it was. The destructor saves what has not been saved.
    HRESULT Save();
    const std::u16string& FileName() const { return fileName_; }
    const std::u16string& Path() const { return path_; }

private:
    std::u16string fileName_, path_;
    _com_ptr_t<IXMLDOMDocument> document_;
    _com_ptr_t<IXMLDOMElement> map_;
};

}  // namespace handheld
