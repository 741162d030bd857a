// The SYMBOLOGY element of a handheld layer file: the layer's renderer,
// its first label class and their symbols in the handheld's vocabulary.
#pragma once

#include <string>
#include <vector>

#include "handheld/files/HandheldXml.h"
#include "platform/host/carto/interfaces.h"

namespace handheld {

struct SymbologyInput {
    hostcarto::Ref<hostcarto::IRenderer> renderer;
    bool labelsShown = false;
    std::vector<hostcarto::Ref<hostcarto::ILabelClass>> labelClasses;
    std::u16string layerName;
    long shapeType = 0;  // host geometry type, for random symbols
    bool scaleSymbols = false;
    double referenceScale = 0;  // the focus map's
    // Source -> exported field names; null or empty: fields keep their names.
    xml::FieldNameMap* fieldNames = nullptr;
};

struct HandheldFonts {
    std::vector<std::u16string> label, symbol;
};

// The handheld's own symbol font and the character drawn of it.
inline constexpr char16_t kHandheldFont[] = u"Vosk Fennic";
inline constexpr long kHandheldCharacter = 117;

// Replaces the first SYMBOLOGY of layer and writes the new one. False when
// no rule fits the renderer (SYMBOLOGY keeps only the label renderer; the
// caller tells the user).
bool WriteSymbology(IXMLDOMElement* layer, const SymbologyInput& input, HandheldFonts& fonts);
// The element of one symbol appended to parent, or nothing.
void WriteSymbol(IXMLDOMElement* parent, const hostcarto::Ref<hostcarto::ISymbol>& symbol, HandheldFonts& fonts);
// The field of a label expression: "[NAME]" gives NAME; an expression
// without brackets is kept whole.
std::u16string LabelField(const std::u16string& expression);

}  // namespace handheld
