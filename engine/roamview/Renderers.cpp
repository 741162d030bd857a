// Renderer and symbol conversion of the Roamview document writer.
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "engine/core/text/WideString.h"
#include "engine/roamview/DocumentWriter.h"
#include "engine/roamview/SymbolCatalogue.h"

namespace roamview {

namespace {

using hostcarto::RendererKind;
using hostcarto::SymbolKind;

enum Code : int {
    kCodeScaleFailed = 3010,
    kCodeClassificationFailed = 3012,
    kCodeUnsupportedSymbol = 3013,
    kCodeClassRenderersFailed = 3014,
    kCodeNoClasses = 3015,
    kCodeCatalogueSymbol = 3022,
    kCodeCataloguePoint = 3023,
    kCodeWritingClassification = 3024,
    kCodeWritingClassRenderers = 3025,
};

constexpr int kPolygon = 4;


std::u16string Narrow16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
std::u16string Decimal(long long v) { return Narrow16(std::to_string(v).c_str()); }

std::u16string NumberText(double v, bool floating) {
    if (!floating) return Decimal(static_cast<long long>(std::trunc(v)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return Narrow16(buffer);
}

std::u16string Trimmed(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::iswspace(static_cast<wint_t>(s[a]))) ++a;
    while (b > a && std::iswspace(static_cast<wint_t>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

int FieldCount(const Renderer& r) {
    if (Trimmed(r.fields).empty()) return 0;
    int n = 1;
    for (WCHAR c : r.fields) n += c == u',';
    return n;
}

std::u16string FirstField(const Renderer& r) { return Trimmed(r.fields.substr(0, r.fields.find(u','))); }

// The unique-value and class-breaks renderers behind a layer's renderer.
struct RendererParts {
    Ref<Renderer> uniqueValue;
    Ref<Renderer> classBreaks;
};

RendererParts Open(const Ref<Renderer>& r) {
    RendererParts p;
    if (!r) return p;
    if (r->kind == RendererKind::Composite) {
        if (r->children.size() > 1 && r->children[1] && r->children[1]->kind == RendererKind::ClassBreaks)
            p.classBreaks = r->children[1];
        else if (!r->children.empty() && r->children[0] && r->children[0]->kind == RendererKind::UniqueValue)
            p.uniqueValue = r->children[0];
        return p;
    }
    if (r->kind == RendererKind::UniqueValue) p.uniqueValue = r;
    if (r->kind == RendererKind::ClassBreaks) p.classBreaks = r;
    return p;
}

// -1, 0 or 1 of two bounds: as texts for a text class, else as numbers
// (texts when either is not one).
int CompareBounds(const std::u16string& a, const std::u16string& b, bool text) {
    if (!text) {
        const auto x = ReadNumber(a), y = ReadNumber(b);
        if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

// Whether the ranges of two classes share a value: each range runs from its
// min (excluded unless minInclusive) to its max (included).
bool RangesOverlap(const SClassInfo& a, const SClassInfo& b, bool text) {
    const int lowers = CompareBounds(a.min, b.min, text);
    const SClassInfo& high = lowers >= 0 ? a : b;  // the one with the larger lower bound
    const std::u16string& upper = CompareBounds(a.max, b.max, text) <= 0 ? a.max : b.max;
    const int c = CompareBounds(high.min, upper, text);
    if (c < 0) return true;
    if (c > 0) return false;
    return lowers == 0 ? a.minInclusive && b.minInclusive : high.minInclusive;
}

}  // namespace

std::optional<double> ReadNumber(const std::u16string& text) {
    std::string narrow;
    for (WCHAR c : text) {
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    double v = 0;
    char rest[2];
    return std::sscanf(narrow.c_str(), "%lf%1s", &v, rest) == 1 ? std::optional<double>(v) : std::nullopt;
}

long long RoundUp(double x) {
    const double t = std::trunc(x);
    return std::fabs(t - x) < 0.00001 ? static_cast<long long>(t) : static_cast<long long>(std::trunc(x + 1));
}

std::u16string ColorText(const hostcarto::Color& c) {
    return Decimal(c.Red()) + u"," + Decimal(c.Green()) + u"," + Decimal(c.Blue());
}

int FindClass(const ClassTable& table, const SClassInfo& c, int start) {
    for (int i = start < 0 ? 0 : start; i < static_cast<int>(table.size()); ++i) {
        const SClassInfo& t = table[static_cast<size_t>(i)];
        if (c.HasValue() && t.HasValue()) {
            if (c.value == t.value) return i;
            continue;
        }
        if (c.HasRange() && t.HasRange()) {
            if (RangesOverlap(t, c, c.textKind == 1)) return i;
            continue;
        }
        if (c.min == t.min && c.max == t.max && c.value == t.value) return i;
    }
    return -1;
}

std::u16string MakeClassName(const ClassTable& table, const std::u16string& label) {
    int n = 1;
    for (const SClassInfo& c : table) {
        const size_t blank = c.name.find(u' ');
        if (blank != std::u16string::npos && c.name.substr(blank + 1) == label) ++n;
    }
    return Decimal(n) + u". " + label;
}

int RoamviewDocumentWriter::Transparency(const FeatureLayer& layer) const {
    return static_cast<int>(RoundUp(layer.transparency * 255 * 0.01) & 0xFF);
}

bool RoamviewDocumentWriter::CollectClasses(const Ref<Layer>& layer, ClassTable& table) {
    if (Ref<GroupLayer> group = layer.As<GroupLayer>()) {
        bool any = false;
        for (const Ref<Layer>& child : group->children)
            if (Ref<FeatureLayer> f = child.As<FeatureLayer>()) any = CollectFrom(f, table) || any;
        return any;
    }
    Ref<FeatureLayer> f = layer.As<FeatureLayer>();
    return f && CollectFrom(f, table);
}

bool RoamviewDocumentWriter::CollectFrom(const Ref<FeatureLayer>& layer, ClassTable& table) {
    const Ref<Renderer>& r = layer->renderer;
    if (!r) return false;
    if (r->kind == RendererKind::Simple) return true;
    const RendererParts parts = Open(r);
    if (const Ref<Renderer>& uv = parts.uniqueValue) {
        if (FieldCount(*uv) != 1) return false;
        const std::u16string field = FirstField(*uv);
        const int textKind = layer->FieldType(field) == 4 ? 1 : 0;
        for (const Renderer::UniqueValue& v : uv->values) {
            SClassInfo c;
            c.value = textKind ? v.value : Trimmed(v.value);
            if (c.value.empty() || FindClass(table, c, 0) >= 0) continue;
            c.label = v.label;
            c.name = MakeClassName(table, v.label);
            c.field = field;
            c.symbol = v.symbol;
            c.textKind = textKind;
            table.push_back(c);
        }
        if (uv->useDefault) {
            SClassInfo c;
            if (FindClass(table, c, 0) < 0) {
                c.label = uv->defaultLabel;
                c.name = MakeClassName(table, uv->defaultLabel);
                c.field = field;
                c.symbol = uv->defaultSymbol;
                c.textKind = textKind;
                table.push_back(c);
            }
        }
        return !table.empty();
    }
    if (const Ref<Renderer>& cb = parts.classBreaks) {
        if (cb->breaks.empty()) return false;
        if (layer->ShapeType() == kPolygon && !(cb->breaks[0].symbol && cb->breaks[0].symbol->IsFill())) return false;
        const int type = layer->FieldType(cb->field);
        const bool floating = type == 2 || type == 3;
        double lower = cb->minimum;
        bool inclusive = true;
        for (const Renderer::ClassBreak& b : cb->breaks) {
            SClassInfo c;
            c.min = NumberText(lower, floating);
            c.max = NumberText(b.upper, floating);
            c.minInclusive = inclusive;
            c.textKind = type == 4 ? 1 : 0;
            if (FindClass(table, c, 0) < 0) {
                c.label = b.label;
                c.name = MakeClassName(table, b.label);
                c.field = cb->field;
                c.symbol = b.symbol;
                table.push_back(c);
            }
            lower = b.upper;
            inclusive = false;
        }
        return !table.empty();
    }
    return false;
}

void RoamviewDocumentWriter::WriteClassification(const Ref<Layer>& layer) {
    const std::u16string& name = m_currentLayerName;
    Report(kCodeWritingClassification, 0, name.c_str());
    try {
        m_classes.clear();
        CollectClasses(layer, m_classes);
        if (m_classes.empty()) {
            Report(kCodeNoClasses, 0);
            return;
        }
        CXmlAttributeList a;
        a.Set(u"field", m_classes.front().field.c_str());
        ElementScope classification(m_writer, u"CLASSIFICATION", &a);
        for (const SClassInfo& c : m_classes) {
            CXmlAttributeList e;
            e.Set(u"name", c.name.c_str());
            if (c.HasValue()) {
                e.Set(u"value", c.value.c_str());
            } else {
                if (c.min != kNotDefined) e.Set(u"min", c.min.c_str());
                if (c.max != kNotDefined) e.Set(u"max", c.max.c_str());
            }
            Empty(u"CLASS", e);
        }
        return;
    } catch (StepFailure&) {
    } catch (CException* e) {
        e->Delete();
    }
    Report(kCodeClassificationFailed, 2, name.c_str());
    Fail();
}

void RoamviewDocumentWriter::WriteClassRenderers(const Ref<FeatureLayer>& layer) {
    Report(kCodeWritingClassRenderers, 0, m_currentLayerName.c_str());
    try {
        ClassTable local;
        CollectFrom(layer, local);
        if (local.empty()) {
            Report(kCodeNoClasses, 2);
            Fail();
        }
        const int transparency = Transparency(*layer);
        for (const SClassInfo& c : local) {
            for (int i = FindClass(m_classes, c, 0); i >= 0; i = FindClass(m_classes, c, i + 1)) {
                const std::u16string className = m_classes[static_cast<size_t>(i)].name;
                CXmlAttributeList a;
                a.Set(u"class", className.c_str());
                ElementScope renderer(m_writer, u"CLASSRENDERER", &a);
                WriteLabels(layer, &className);
                WriteSymbol(c.symbol, transparency);
            }
        }
        return;
    } catch (StepFailure&) {
    } catch (CException* e) {
        e->Delete();
    }
    Report(kCodeClassRenderersFailed, 2);
    Fail();
}

void RoamviewDocumentWriter::ChooseRenderer(const Ref<FeatureLayer>& layer) {
    const Ref<Renderer>& r = layer->renderer;
    if (!r) Fail();
    const RendererParts parts = Open(r);
    const int shape = layer->ShapeType();
    Ref<Symbol> symbol;
    if (parts.uniqueValue && FieldCount(*parts.uniqueValue) == 1) {
        WriteClassRenderers(layer);
        return;
    }
    if (parts.classBreaks) {
        const Ref<Symbol> first = parts.classBreaks->breaks.empty() ? nullptr : parts.classBreaks->breaks[0].symbol;
        if (shape == kPolygon && !(first && first->IsFill())) {
            symbol = parts.classBreaks->backgroundSymbol;
        } else {
            WriteClassRenderers(layer);
            return;
        }
    } else if (r->kind == RendererKind::Simple) {
        symbol = r->symbol;
    } else if (r->kind == RendererKind::MarkerBackground) {
        symbol = shape == kPolygon ? r->backgroundSymbol : r->symbol;
    } else if (r->kind == RendererKind::BaseSymbol) {
        if (shape == kPolygon && r->symbol) {
            symbol = hostcarto::Make<Symbol>(SymbolKind::SimpleFill);
            symbol->color = r->symbol->color;
            symbol->outline = r->symbol->outline;
            symbol->style = 0;
        }
    } else if (r->kind == RendererKind::PolygonSymbol) {
        if (shape == kPolygon) symbol = r->symbol;
        else if (shape == 3 || shape == 13) symbol = hostcarto::Make<Symbol>(SymbolKind::SimpleLine);
        else if (shape == 1) symbol = hostcarto::Make<Symbol>(SymbolKind::SimpleMarker);
    }
    if (parts.uniqueValue && FieldCount(*parts.uniqueValue) > 1) symbol = parts.uniqueValue->defaultSymbol;
    if (!symbol) Fail();
    WriteLabels(layer, nullptr);
    WriteSymbol(symbol, Transparency(*layer));
}

void RoamviewDocumentWriter::WriteSymbol(const Ref<Symbol>& symbol, int transparency) {
    const std::u16string t = Decimal(transparency);
    if (symbol && symbol->IsFill()) {
        CXmlAttributeList a;
        if (symbol->color.none) {
            a.Set(u"filled", u"false");
        } else {
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", ColorText(symbol->color).c_str());
        }
        const Ref<Symbol>& outline = symbol->outline;
        if (!outline || outline->size == 0 || outline->color.none) {
            a.Set(u"outlined", u"false");
        } else {
            a.Set(u"outlined", u"true");
            a.Set(u"outlinecolor", ColorText(outline->color).c_str());
            a.Set(u"width", Decimal(RoundUp(outline->size)).c_str());
        }
        a.Set(u"transparency", t.c_str());
        Empty(u"POLYGONRENDERER", a);
        return;
    }
    if (symbol && symbol->IsMarker()) {
        WriteMarker(symbol, transparency);
        return;
    }
    if (symbol && symbol->IsLine()) {
        CXmlAttributeList a;
        a.Set(u"transparency", t.c_str());
        if (symbol->kind == SymbolKind::MultiLayerLine && !symbol->layers.empty()) {
            const auto& layers = symbol->layers;
            if (layers.size() >= 2) {
                a.Set(u"outlined", u"true");
                a.Set(u"outlinecolor", ColorText(layers[1]->color).c_str());
            }
            a.Set(u"color", ColorText(layers[0]->color).c_str());
            const long long width = layers.size() >= 2 ? RoundUp(layers[1]->size) : std::llabs(RoundUp(layers[0]->size));
            a.Set(u"width", Decimal(width).c_str());
        } else {
            a.Set(u"color", ColorText(symbol->color).c_str());
            a.Set(u"width", Decimal(RoundUp(symbol->size)).c_str());
        }
        Empty(u"LINERENDERER", a);
        return;
    }
    Report(kCodeUnsupportedSymbol, 2);
    Fail();
}

bool RoamviewDocumentWriter::WriteCatalogueSymbol(const Symbol& marker, int transparency) {
    const auto file = FindSymbol(marker.font.name, marker.charIndex, static_cast<int>(std::trunc(marker.size)));
    if (!file) return false;
    CXmlAttributeList a;
    a.Set(u"symbol", file->c_str());
    a.Set(u"size", Decimal(RoundUp(2.0 * static_cast<double>(RoundUp(marker.size)) / 3)).c_str());
    a.Set(u"transparency", Decimal(transparency).c_str());
    Empty(u"SYMBOLRENDERER", a);
    Report(kCodeCatalogueSymbol, 0);
    return true;
}

bool RoamviewDocumentWriter::WriteCataloguePoint(const Symbol& marker, const Symbol* fillSource, int transparency) {
    const auto point = FindPoint(marker.font.name, marker.charIndex);
    if (!point) return false;
    const std::u16string color = ColorText(marker.color);
    CXmlAttributeList a;
    a.Set(u"size", Decimal(RoundUp(marker.size)).c_str());
    a.Set(u"transparency", Decimal(transparency).c_str());
    a.Set(u"color", color.c_str());
    a.Set(u"type", point->type.c_str());
    if (point->filled) {
        a.Set(u"filled", u"true");
        a.Set(u"fillcolor", color.c_str());
    } else if (fillSource) {
        a.Set(u"filled", u"true");
        a.Set(u"fillcolor", ColorText(fillSource->color).c_str());
    } else {
        a.Set(u"filled", u"false");
    }
    Empty(u"POINTRENDERER", a);
    Report(kCodeCataloguePoint, 0);
    return true;
}

void RoamviewDocumentWriter::WriteMarker(const Ref<Symbol>& marker, int transparency) {
    if (marker->kind == SymbolKind::MultiLayerMarker && !marker->layers.empty()) {
        const Ref<Symbol>& first = marker->layers[0];
        if (first && first->kind == SymbolKind::CharacterMarker) {
            const Symbol* fill = marker->layers.size() >= 2 ? marker->layers.back().get() : nullptr;
            if (WriteCatalogueSymbol(*first, transparency) || WriteCataloguePoint(*first, fill, transparency)) return;
        }
        if (!first) Fail();
        WriteMarker(first, transparency);
        return;
    }
    const std::u16string t = Decimal(transparency);
    const std::u16string color = ColorText(marker->color);
    const long long size = RoundUp(marker->size);
    const std::u16string twoThirds = Decimal(RoundUp(2.0 * static_cast<double>(size) / 3));
    CXmlAttributeList a;
    switch (marker->kind) {
        case SymbolKind::TwoColorMarker:
            a.Set(u"size", twoThirds.c_str());
            a.Set(u"transparency", t.c_str());
            a.Set(u"type", u"square");
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", color.c_str());
            a.Set(u"color", ColorText(marker->secondColor).c_str());
            break;
        case SymbolKind::CharacterMarker:
            if (WriteCatalogueSymbol(*marker, transparency) || WriteCataloguePoint(*marker, nullptr, transparency)) return;
            a.Set(u"size", twoThirds.c_str());
            a.Set(u"transparency", t.c_str());
            a.Set(u"color", color.c_str());
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", u"255,255,255");
            a.Set(u"type", u"square");
            break;
        case SymbolKind::SimpleMarker:
            a.Set(u"size", Decimal(size).c_str());
            a.Set(u"transparency", t.c_str());
            a.Set(u"type", marker->style == 0 ? u"circle" : u"square");
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", color.c_str());
            a.Set(u"color", marker->outline ? ColorText(marker->outline->color).c_str() : color.c_str());
            break;
        default:
            a.Set(u"size", Decimal(size).c_str());
            a.Set(u"transparency", t.c_str());
            a.Set(u"color", color.c_str());
            a.Set(u"type", u"circle");
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", color.c_str());
            break;
    }
    Empty(u"POINTRENDERER", a);
}

}  // namespace roamview
