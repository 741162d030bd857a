// The handheld layer file (".vzl" in the output folder, named after the
// exported data set): the layer's name, scales, hyperlink, symbology and,
// for layers that get forms, the edit form, event hooks and form script.
#pragma once

#include <string>

#include "handheld/files/EditForm.h"
#include "handheld/files/HandheldXml.h"
#include "handheld/files/Symbology.h"

namespace handheld {

struct LayerFileInput {
    std::u16string outputFolder, outputName;  // the exported data set
    std::u16string layerName;
    double minScale = 0, maxScale = 0;  // host scales; 0: no limit
    std::u16string hyperlinkField;
    int hyperlinkKind = -1;  // 0 document, 1 URL, 2 macro
    // The layer's data in a folder workspace: its folder and data set name
    // (a layer file and script there are the starting point).
    bool sourceInFolder = false;
    std::u16string sourceFolder, sourceName;
    SymbologyInput symbology;
    FormInput form;  // fields and subtypes; size, order and names are the writer's
    std::u16string changeCodeField = u"__ChgCode";  // as the export named it
};

inline constexpr unsigned kUnsupportedSymbologyText = 2032;  // "Unsupported symbology style"
inline constexpr unsigned kUnsupportedSymbologyCaption = 2022;  // "Get Data For Fennic"

class LayerFileWriter {
public:
    void SetFieldNameMap(std::u16string text) { fieldNames_.SetText(std::move(text)); }
    void SetFieldOrder(std::u16string text) { fieldOrder_ = std::move(text); }
    void SetFormSize(long width, long height) {
        width_ = width;
        height_ = height;
    }

    // Writes the layer file (and the script); a failed save is the answer,
    // with error info naming the file, and leaves an existing file as it
    // was.
    HRESULT WriteLayerFile(LayerFileInput& input, bool visibleFieldsOnly, bool checkedOut, bool forms);

    const HandheldFonts& Fonts() const { return fonts_; }
    // No rule fitted the layer's renderer, or it has none. A renderer of a
    // style without a rule has been reported in a message box (2032,
    // caption 2022); the file is written all the same.
    bool UnsupportedSymbology() const { return unsupported_; }
    const std::u16string& LayerFilePath() const { return layerPath_; }
    const std::u16string& ScriptPath() const { return scriptPath_; }

private:
    xml::FieldNameMap fieldNames_;
    std::u16string fieldOrder_, layerPath_, scriptPath_;
    long width_ = 0, height_ = 0;
    HandheldFonts fonts_;
    bool unsupported_ = false;
};

}  // namespace handheld
