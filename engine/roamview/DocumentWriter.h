// RoamviewDocumentWriter: one conversion's parameters into the Roamview XML
// map document:
//
//   MAPDOCUMENT / SERVICES / SERVICE (router, locators, map "VectorMap")
//     LAYERS / BACKGROUNDRENDERER, LAYER (DATASOURCE, CLASSIFICATION,
//       MAPRENDERER / SCALE (CLASSRENDERER ... | labels, shields, symbol))
//
// The map document is read through the host; the layers kept are those
// whose Kvo table lies in the output folder. A failed run leaves no file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/coordsys/text/XmlTextWriter.h"
#include "engine/roamview/Converter.h"
#include "platform/host/carto/interfaces.h"

namespace roamview {

using hostcarto::IFeatureLayer;
using hostcarto::IGroupLayer;
using hostcarto::ILayer;
using hostcarto::ILabelClass;
using hostcarto::Ref;
using hostcarto::IRenderer;
using hostcarto::ISymbol;

extern const WCHAR* const kNotDefined;

// A step that cannot go on; the level above reports it and fails in turn.
struct StepFailure {};
[[noreturn]] inline void Fail() { throw StepFailure{}; }  // "not defined": no value or bound

// One class of a layer's renderer.
struct SClassInfo {
    std::u16string label;
    std::u16string name;  // "n. label", unique in its table
    std::u16string min = kNotDefined;
    std::u16string max = kNotDefined;
    std::u16string value = kNotDefined;
    std::u16string field;
    Ref<ISymbol> symbol;
    int textKind = 1;  // 1 for a text field
    // A class break's range is (min, max], the first one's [min, max].
    bool minInclusive = true;

    bool HasValue() const { return value != kNotDefined; }
    bool HasRange() const { return min != kNotDefined && max != kNotDefined; }
};
using ClassTable = std::vector<SClassInfo>;

// Index of the first class from start that matches c, else -1.
int FindClass(const ClassTable& table, const SClassInfo& c, int start);
// "n. label": n counts the classes already labelled so.
std::u16string MakeClassName(const ClassTable& table, const std::u16string& label);
// t truncated toward zero when within 0.00001 of x, else x + 1 truncated.
long long RoundUp(double x);
// Without layers information, the data set a class name means: its whole
// trailing number (the first character never counts) plus 1; 1 without one.
int DataSetNumberOfName(const std::u16string& name);
// Colour text "r,g,b".
std::u16string ColorText(const hostcarto::Color& c);
// A text read as a whole number ("%lf%1s" finds nothing after it).
std::optional<double> ReadNumber(const std::u16string& text);

class RoamviewDocumentWriter {
public:
    RoamviewDocumentWriter() = default;
    ~RoamviewDocumentWriter();

    HRESULT WriteDocument(const CMyUnkPtr<CConverterParams>& params);
    HRESULT Validate(const CMyUnkPtr<CConverterParams>& params);

    // The format of one label class (public for tests): empty when the
    // class gives none; LIKE prefixes go to prefixes.
    std::u16string MakeLabelFormat(const ILabelClass& label, const SClassInfo* current,
                                   std::vector<std::u16string>& prefixes);
    ClassTable& Classes() { return m_classes; }
    // Class table of a layer (public for tests).
    bool CollectClasses(const Ref<ILayer>& layer, ClassTable& table);

private:
    friend class ElementScope;
    struct ShieldEntry {
        std::u16string prefix;
        const hostcarto::ILabelClass* textSymbol;
    };

    void Report(int code, int level, const WCHAR* a1 = nullptr, const WCHAR* a2 = nullptr);
    void WriteRouter();
    void WriteLocators();
    void WriteMapService();
    std::vector<Ref<ILayer>> SelectLayers(const hostcarto::IMap& map);
    bool GetLayerDataSourcePath(const Ref<ILayer>& layer, std::u16string& out);
    bool WriteLayer(const Ref<ILayer>& layer);
    std::u16string GetDataSetName(const Ref<ILayer>& layer, const std::u16string& kvoFile, const SLayerInfo* entry);
    bool HasDataSet(const Ref<ILayer>& layer, const std::u16string& relativeName, const std::u16string& dataSource);
    void WriteScale(const Ref<IFeatureLayer>& layer, const std::u16string& dataSetName);

    // Renderers and symbols.
    void ChooseRenderer(const Ref<IFeatureLayer>& layer);
    bool CollectFrom(const Ref<IFeatureLayer>& layer, ClassTable& table);
    void WriteClassification(const Ref<ILayer>& layer);
    void WriteClassRenderers(const Ref<IFeatureLayer>& layer);
    void WriteSymbol(const Ref<ISymbol>& symbol, int transparency);
    void WriteMarker(const Ref<ISymbol>& marker, int transparency);
    bool WriteCatalogueSymbol(const ISymbol& marker, int transparency);
    bool WriteCataloguePoint(const ISymbol& marker, const ISymbol* fillSource, int transparency);
    int Transparency(const IFeatureLayer& layer) const;

    // Labels, shields, fonts.
    void WriteLabels(const Ref<IFeatureLayer>& layer, const std::u16string* className);
    void WriteShieldRenderer(const std::u16string& layerName, const std::u16string& format,
                             const std::vector<ShieldEntry>& entries);
    void WriteFont(const hostcarto::ILabelClass& symbol);
    std::u16string ShieldSymbolName(const std::u16string& layerName, const hostcarto::ILabelClass& symbol);
    std::u16string CatalogueSymbolName(const std::u16string& layerName, const ISymbol& marker);

    void Empty(const WCHAR* name, const CXmlAttributeList& attributes);

    CMyUnkPtr<CConverterLogI> m_log;
    CMyUnkPtr<CConverterParams> m_params;
    CXmlTextWriter m_writer;
    CMyUnkPtr<ext::CGetCodeI> m_codes;
    ClassTable m_classes;
    CMyUnkPtr<CLayersInfoI> m_layers;
    std::u16string m_outputFile;
    std::u16string m_outputFolder;  // canonical
    std::u16string m_currentLayerName;
};

// Starts an element at construction and ends it at destruction; both do
// nothing while the writer is closed.
class ElementScope {
public:
    ElementScope(CXmlTextWriter& writer, const WCHAR* name, const CXmlAttributeList* attributes = nullptr);
    ~ElementScope();
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;

private:
    CXmlTextWriter& m_writer;
    std::u16string m_name;
    bool m_started = false;
};

}  // namespace roamview
