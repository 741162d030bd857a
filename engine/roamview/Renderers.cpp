// IRenderer and symbol conversion of the Roamview document writer.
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

// First argument of Report in this file.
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

// A value of ShapeType. The 4 that FieldType is compared with below belongs to a different
// numbering and marks a text field.
constexpr int kPolygon = 4;


// Widens byte by byte, which is right for the ASCII digits and signs passed here.
std::u16string Narrow16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
std::u16string Decimal(long long v) { return Narrow16(std::to_string(v).c_str()); }

// Whole-number fields lose the fraction, 12.9 gives 12; floating ones get four decimals, 2.5 gives
// 2.5000. Bounds that differ beyond the fourth decimal become equal texts.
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

// Counts by commas: "A, B" gives 2, a blank list 0. The callers distinguish exactly one field from
// several, and 0 is neither.
int FieldCount(const IRenderer& r) {
    const std::u16string fields = r.GetFields();
    if (Trimmed(fields).empty()) return 0;
    int n = 1;
    for (WCHAR c : fields) n += c == u',';
    return n;
}

std::u16string FirstField(const IRenderer& r) {
    const std::u16string fields = r.GetFields();
    // Without a comma find returns npos, and substr then takes the whole text.
    return Trimmed(fields.substr(0, fields.find(u',')));
}

// The unique-value and class-breaks renderers behind a layer's renderer.
struct RendererParts {
    Ref<IRenderer> uniqueValue;
    Ref<IRenderer> classBreaks;
};

// Sets at most one of the two parts, which the callers rely on. In a composite, class breaks in
// the second child take precedence over unique values in the first; further children are not
// looked at. A null or other renderer leaves both empty.
RendererParts Open(const Ref<IRenderer>& r) {
    RendererParts p;
    if (!r) return p;
    if (r->Kind() == RendererKind::Composite) {
        const std::vector<Ref<IRenderer>> children = r->GetChildren();
        if (children.size() > 1 && children[1] && children[1]->Kind() == RendererKind::ClassBreaks)
            p.classBreaks = children[1];
        else if (!children.empty() && children[0] && children[0]->Kind() == RendererKind::UniqueValue)
            p.uniqueValue = children[0];
        return p;
    }
    if (r->Kind() == RendererKind::UniqueValue) p.uniqueValue = r;
    if (r->Kind() == RendererKind::ClassBreaks) p.classBreaks = r;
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
    // The ranges meet when the larger lower bound lies below the smaller upper one. From 0 to 10
    // and from 10 to 20 touch at 10: they overlap if the second includes its minimum, and stay
    // apart if it does not.
    const int lowers = CompareBounds(a.min, b.min, text);
    const SClassInfo& high = lowers >= 0 ? a : b;  // the one with the larger lower bound
    const std::u16string& upper = CompareBounds(a.max, b.max, text) <= 0 ? a.max : b.max;
    const int c = CompareBounds(high.min, upper, text);
    if (c < 0) return true;
    if (c > 0) return false;
    // Equal lower bounds need both ranges to include the shared point.
    return lowers == 0 ? a.minInclusive && b.minInclusive : high.minInclusive;
}

}  // namespace

// The number must be the whole text: "12" and " 12 " are read, "12m" and an empty text are not.
std::optional<double> ReadNumber(const std::u16string& text) {
    std::string narrow;
    for (WCHAR c : text) {
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    double v = 0;
    char rest[2];
    // The %1s catches a first non-blank character after the number and raises the count to 2; rest
    // has room for that character and the terminator.
    return std::sscanf(narrow.c_str(), "%lf%1s", &v, rest) == 1 ? std::optional<double>(v) : std::nullopt;
}

long long RoundUp(double x) {
    const double t = std::trunc(x);
    return std::fabs(t - x) < 0.00001 ? static_cast<long long>(t) : static_cast<long long>(std::trunc(x + 1));
}

std::u16string ColorText(const hostcarto::Color& c) {
    return Decimal(c.Red()) + u"," + Decimal(c.Green()) + u"," + Decimal(c.Blue());
}

// Returns the first match from start on, or -1. It serves two purposes: CollectFrom uses it to
// keep duplicates out, and WriteClassRenderers steps through the matches by passing the last index
// plus one.
int FindClass(const ClassTable& table, const SClassInfo& c, int start) {
    for (int i = start < 0 ? 0 : start; i < static_cast<int>(table.size()); ++i) {
        const SClassInfo& t = table[static_cast<size_t>(i)];
        // Two single values match when their texts are identical, so "5" and "5.0" are different
        // classes.
        if (c.HasValue() && t.HasValue()) {
            if (c.value == t.value) return i;
            continue;
        }
        if (c.HasRange() && t.HasRange()) {
            // Ranges match as soon as they share a value; they need not be equal.
            if (RangesOverlap(t, c, c.textKind == 1)) return i;
            continue;
        }
        // Reached by classes of different kinds or by two without value and range. The latter
        // match, which keeps the default class single.
        if (c.min == t.min && c.max == t.max && c.value == t.value) return i;
    }
    return -1;
}

// Numbers repeated labels: with "1. Road" in the table, the next Road becomes "2. Road".
// WriteLabels finds a class by its name, so names must not repeat; that holds because entries are
// added and not removed while collecting.
std::u16string MakeClassName(const ClassTable& table, const std::u16string& label) {
    int n = 1;
    for (const SClassInfo& c : table) {
        // The number in front has no blank, so the first blank ends it and a label such as Main
        // Road stays whole.
        const size_t blank = c.name.find(u' ');
        if (blank != std::u16string::npos && c.name.substr(blank + 1) == label) ++n;
    }
    return Decimal(n) + u". " + label;
}

int RoamviewDocumentWriter::Transparency(const IFeatureLayer& layer) const {
    // Scales percent to one byte: 50 gives 127.5 and so 128, 100 gives 255.
    return static_cast<int>(RoundUp(layer.GetTransparency() * 255 * 0.01) & 0xFF);
}

// For a group, merges the classes of its direct feature layers into one table; groups inside the
// group are not entered.
bool RoamviewDocumentWriter::CollectClasses(const Ref<ILayer>& layer, ClassTable& table) {
    if (Ref<IGroupLayer> group = layer.As<IGroupLayer>()) {
        bool any = false;
        // CollectFrom stands to the left of || so that it runs for each child; the other way
        // round, collecting would stop after the first success.
        for (const Ref<ILayer>& child : group->GetChildren())
            if (Ref<IFeatureLayer> f = child.As<IFeatureLayer>()) any = CollectFrom(f, table) || any;
        return any;
    }
    Ref<IFeatureLayer> f = layer.As<IFeatureLayer>();
    return f && CollectFrom(f, table);
}

// Appends to a table that may already hold classes of sibling layers, and an entry already there
// keeps its label and symbol. The result is no count of additions: a simple renderer returns true
// and adds nothing, and the final tests look at the whole table.
bool RoamviewDocumentWriter::CollectFrom(const Ref<IFeatureLayer>& layer, ClassTable& table) {
    const Ref<IRenderer> r = layer->GetRenderer();
    if (!r) return false;
    if (r->Kind() == RendererKind::Simple) return true;
    const RendererParts parts = Open(r);
    if (const Ref<IRenderer>& uv = parts.uniqueValue) {
        // Values combined from several fields cannot be expressed by the one field of a
        // classification.
        if (FieldCount(*uv) != 1) return false;
        const std::u16string field = FirstField(*uv);
        const int textKind = layer->FieldType(field) == 4 ? 1 : 0;
        for (const hostcarto::RendererValue& v : uv->GetValues()) {
            SClassInfo c;
            // Blanks count in a text value and are trimmed from others, so that " 5" and "5"
            // become one class.
            c.value = textKind ? v.value : Trimmed(v.value);
            if (c.value.empty() || FindClass(table, c, 0) >= 0) continue;
            c.label = v.label;
            c.name = MakeClassName(table, v.label);
            c.field = field;
            c.symbol = v.symbol;
            c.textKind = textKind;
            table.push_back(c);
        }
        // The default symbol becomes a class with neither value nor range. When a sibling layer
        // has already supplied one, FindClass finds it and this one is skipped.
        if (uv->UsesDefault()) {
            SClassInfo c;
            if (FindClass(table, c, 0) < 0) {
                c.label = uv->GetDefaultLabel();
                c.name = MakeClassName(table, c.label);
                c.field = field;
                c.symbol = uv->GetDefaultSymbol();
                c.textKind = textKind;
                table.push_back(c);
            }
        }
        return !table.empty();
    }
    if (const Ref<IRenderer>& cb = parts.classBreaks) {
        const std::vector<hostcarto::RendererBreak> breaks = cb->GetBreaks();
        if (breaks.empty()) return false;
        // ChooseRenderer makes the same test and then draws the background symbol instead; the two
        // must stay in step.
        if (layer->ShapeType() == kPolygon && !(breaks[0].symbol && breaks[0].symbol->IsFill())) return false;
        const int type = layer->FieldType(cb->GetField());
        const bool floating = type == 2 || type == 3;
        double lower = cb->GetMinimum();
        // The first range includes the minimum, later ones exclude theirs. A minimum of 0 with
        // breaks 10 and 20 gives 0 to 10 and then above 10 to 20, so neighbours do not overlap and
        // both are kept.
        bool inclusive = true;
        for (const hostcarto::RendererBreak& b : breaks) {
            SClassInfo c;
            c.min = NumberText(lower, floating);
            c.max = NumberText(b.upper, floating);
            c.minInclusive = inclusive;
            c.textKind = type == 4 ? 1 : 0;
            if (FindClass(table, c, 0) < 0) {
                c.label = b.label;
                c.name = MakeClassName(table, b.label);
                c.field = cb->GetField();
                c.symbol = b.symbol;
                table.push_back(c);
            }
            // Moves on even when the class was skipped, since the next range starts at this break
            // in any case.
            lower = b.upper;
            inclusive = false;
        }
        return !table.empty();
    }
    return false;
}

// Fills m_classes, which WriteClassRenderers and WriteLabels read later, so it must run before
// them. A layer without classes is reported and leaves no CLASSIFICATION element.
void RoamviewDocumentWriter::WriteClassification(const Ref<ILayer>& layer) {
    const std::u16string& name = m_currentLayerName;
    Report(kCodeWritingClassification, 0, name.c_str());
    try {
        // Cleared before collecting, so that classes of an earlier layer cannot match this one's.
        m_classes.clear();
        CollectClasses(layer, m_classes);
        if (m_classes.empty()) {
            Report(kCodeNoClasses, 0);
            return;
        }
        CXmlAttributeList a;
        // The element has room for one field, so the first class supplies it for the whole table.
        a.Set(u"field", m_classes.front().field.c_str());
        ElementScope classification(m_writer, u"CLASSIFICATION", &a);
        for (const SClassInfo& c : m_classes) {
            CXmlAttributeList e;
            e.Set(u"name", c.name.c_str());
            if (c.HasValue()) {
                e.Set(u"value", c.value.c_str());
            } else {
                // An undefined bound is left out; a default class therefore carries just its name.
                if (c.min != kNotDefined) e.Set(u"min", c.min.c_str());
                if (c.max != kNotDefined) e.Set(u"max", c.max.c_str());
            }
            Empty(u"CLASS", e);
        }
        // Success must leave here, because both handlers below fall through to the failure report.
        return;
    } catch (StepFailure&) {
    } catch (CException* e) {
        // The MFC exception ends here; callers see the failure raised by Fail below instead.
        e->Delete();
    }
    Report(kCodeClassificationFailed, 2, name.c_str());
    Fail();
}

// Writes a CLASSRENDERER for each pairing of the layer's own classes with those of the
// classification. Needs m_classes filled by WriteClassification.
void RoamviewDocumentWriter::WriteClassRenderers(const Ref<IFeatureLayer>& layer) {
    Report(kCodeWritingClassRenderers, 0, m_currentLayerName.c_str());
    try {
        // Collected anew from this layer, because m_classes may come from a whole group and then
        // holds the symbol of whichever layer was first.
        ClassTable local;
        CollectFrom(layer, local);
        if (local.empty()) {
            Report(kCodeNoClasses, 2);
            // Lands in the StepFailure handler below, so the general failure is reported after
            // this specific one.
            Fail();
        }
        const int transparency = Transparency(*layer);
        for (const SClassInfo& c : local) {
            // One class may cover several of the table: a range from 0 to 20 matches both 0 to 10
            // and 10 to 20, and its symbol is written for each.
            for (int i = FindClass(m_classes, c, 0); i >= 0; i = FindClass(m_classes, c, i + 1)) {
                const std::u16string className = m_classes[static_cast<size_t>(i)].name;
                CXmlAttributeList a;
                a.Set(u"class", className.c_str());
                ElementScope renderer(m_writer, u"CLASSRENDERER", &a);
                // The labels come before the symbol, as in ChooseRenderer; the class name lets
                // WriteLabels evaluate label conditions against this class.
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

// Either hands over to WriteClassRenderers or settles on one symbol for the whole layer. The
// symbol is chosen completely before output starts, so a renderer without a usable one fails with
// nothing written here.
void RoamviewDocumentWriter::ChooseRenderer(const Ref<IFeatureLayer>& layer) {
    const Ref<IRenderer> r = layer->GetRenderer();
    if (!r) Fail();
    const RendererParts parts = Open(r);
    const int shape = layer->ShapeType();
    Ref<ISymbol> symbol;
    if (parts.uniqueValue && FieldCount(*parts.uniqueValue) == 1) {
        WriteClassRenderers(layer);
        return;
    }
    if (parts.classBreaks) {
        const std::vector<hostcarto::RendererBreak> breaks = parts.classBreaks->GetBreaks();
        const Ref<ISymbol> first = breaks.empty() ? nullptr : breaks[0].symbol;
        // Polygon classes whose first symbol is no fill cannot be drawn as polygons, so the
        // background symbol stands for them all.
        if (shape == kPolygon && !(first && first->IsFill())) {
            symbol = parts.classBreaks->GetBackgroundSymbol();
        } else {
            WriteClassRenderers(layer);
            return;
        }
    } else if (r->Kind() == RendererKind::Simple) {
        symbol = r->GetSymbol();
    } else if (r->Kind() == RendererKind::MarkerBackground) {
        symbol = shape == kPolygon ? r->GetBackgroundSymbol() : r->GetSymbol();
    } else if (r->Kind() == RendererKind::BaseSymbol) {
        if (const Ref<ISymbol> base = r->GetSymbol(); shape == kPolygon && base) {
            // Takes just the colour and outline of the base symbol into a new simple fill. For
            // other shapes symbol stays null and the step fails below.
            symbol = hostcarto::NewSymbol(SymbolKind::SimpleFill);
            symbol->SetColor(base->GetColor());
            symbol->SetOutline(base->GetOutline());
            symbol->SetStyle(0);
        }
    } else if (r->Kind() == RendererKind::PolygonSymbol) {
        // The renderer's symbol suits polygons; lines and points get a new simple symbol with its
        // initial properties, and other shapes fail below.
        if (shape == kPolygon) symbol = r->GetSymbol();
        else if (shape == 3 || shape == 13) symbol = hostcarto::NewSymbol(SymbolKind::SimpleLine);
        else if (shape == 1) symbol = hostcarto::NewSymbol(SymbolKind::SimpleMarker);
    }
    // Several fields cannot form classes, so the default symbol is drawn for the whole layer, in
    // place of anything chosen above.
    if (parts.uniqueValue && FieldCount(*parts.uniqueValue) > 1) symbol = parts.uniqueValue->GetDefaultSymbol();
    if (!symbol) Fail();
    WriteLabels(layer, nullptr);
    WriteSymbol(symbol, Transparency(*layer));
}

// Writes one element according to the symbol's family. A null symbol passes the three tests and
// ends as unsupported.
void RoamviewDocumentWriter::WriteSymbol(const Ref<ISymbol>& symbol, int transparency) {
    const std::u16string t = Decimal(transparency);
    if (symbol && symbol->IsFill()) {
        CXmlAttributeList a;
        // Without a colour the fillcolor attribute is left out altogether.
        if (symbol->GetColor().none) {
            a.Set(u"filled", u"false");
        } else {
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", ColorText(symbol->GetColor()).c_str());
        }
        const Ref<ISymbol> outline = symbol->GetOutline();
        // A missing, zero-width or colourless outline counts as none; otherwise the width is
        // rounded up, so 0.4 is still drawn as 1.
        if (!outline || outline->GetSize() == 0 || outline->GetColor().none) {
            a.Set(u"outlined", u"false");
        } else {
            a.Set(u"outlined", u"true");
            a.Set(u"outlinecolor", ColorText(outline->GetColor()).c_str());
            a.Set(u"width", Decimal(RoundUp(outline->GetSize())).c_str());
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
        // Layer 0 gives the line's colour and layer 1, when present, the outline's; further layers
        // are ignored.
        if (symbol->Kind() == SymbolKind::MultiLayerLine && symbol->LayerCount() > 0) {
            const int layers = symbol->LayerCount();
            if (layers >= 2) {
                a.Set(u"outlined", u"true");
                a.Set(u"outlinecolor", ColorText(symbol->LayerAt(1)->GetColor()).c_str());
            }
            a.Set(u"color", ColorText(symbol->LayerAt(0)->GetColor()).c_str());
            // With an outline the width is that of layer 1, otherwise that of layer 0 without its
            // sign.
            const long long width = layers >= 2 ? RoundUp(symbol->LayerAt(1)->GetSize())
                                                : std::llabs(RoundUp(symbol->LayerAt(0)->GetSize()));
            a.Set(u"width", Decimal(width).c_str());
        } else {
            a.Set(u"color", ColorText(symbol->GetColor()).c_str());
            a.Set(u"width", Decimal(RoundUp(symbol->GetSize())).c_str());
        }
        Empty(u"LINERENDERER", a);
        return;
    }
    Report(kCodeUnsupportedSymbol, 2);
    Fail();
}

// False means that nothing was written, so the caller can try the next form.
bool RoamviewDocumentWriter::WriteCatalogueSymbol(const ISymbol& marker, int transparency) {
    // The lookup uses the size cut to a whole number, whereas the size written is rounded up and
    // then reduced to two thirds: 10.5 is looked up as 10, becomes 11, then 7.33, and is written
    // as 8.
    const auto file = FindSymbol(marker.GetFont().name, marker.GetCharIndex(), static_cast<int>(std::trunc(marker.GetSize())));
    if (!file) return false;
    CXmlAttributeList a;
    a.Set(u"symbol", file->c_str());
    a.Set(u"size", Decimal(RoundUp(2.0 * static_cast<double>(RoundUp(marker.GetSize())) / 3)).c_str());
    a.Set(u"transparency", Decimal(transparency).c_str());
    Empty(u"SYMBOLRENDERER", a);
    Report(kCodeCatalogueSymbol, 0);
    return true;
}

// Like WriteCatalogueSymbol, returns false before anything is written. The size is kept in full
// here, not cut to two thirds.
bool RoamviewDocumentWriter::WriteCataloguePoint(const ISymbol& marker, const ISymbol* fillSource, int transparency) {
    const auto point = FindPoint(marker.GetFont().name, marker.GetCharIndex());
    if (!point) return false;
    const std::u16string color = ColorText(marker.GetColor());
    CXmlAttributeList a;
    a.Set(u"size", Decimal(RoundUp(marker.GetSize())).c_str());
    a.Set(u"transparency", Decimal(transparency).c_str());
    a.Set(u"color", color.c_str());
    a.Set(u"type", point->type.c_str());
    // A filled point is filled in its own colour; an open one takes the colour of fillSource, or
    // stays unfilled when that is null.
    if (point->filled) {
        a.Set(u"filled", u"true");
        a.Set(u"fillcolor", color.c_str());
    } else if (fillSource) {
        a.Set(u"filled", u"true");
        a.Set(u"fillcolor", ColorText(fillSource->GetColor()).c_str());
    } else {
        a.Set(u"filled", u"false");
    }
    Empty(u"POINTRENDERER", a);
    Report(kCodeCataloguePoint, 0);
    return true;
}

// A marker of several layers is reduced to its first layer; a marker of one layer becomes a symbol
// or point element.
void RoamviewDocumentWriter::WriteMarker(const Ref<ISymbol>& marker, int transparency) {
    if (marker->Kind() == SymbolKind::MultiLayerMarker && marker->LayerCount() > 0) {
        const Ref<ISymbol> first = marker->LayerAt(0);
        if (first && first->Kind() == SymbolKind::CharacterMarker) {
            // With two or more layers, the last one supplies the fill for an open catalogue point.
            const Ref<ISymbol> last = marker->LayerCount() >= 2 ? marker->LayerAt(marker->LayerCount() - 1) : nullptr;
            if (WriteCatalogueSymbol(*first, transparency) || WriteCataloguePoint(*first, last.get(), transparency))
                return;
        }
        if (!first) Fail();
        // A character marker arrives here after both lookups have missed, so the second call ends
        // with the white square below. Nested markers are unwrapped one level per call.
        WriteMarker(first, transparency);
        return;
    }
    const std::u16string t = Decimal(transparency);
    const std::u16string color = ColorText(marker->GetColor());
    const long long size = RoundUp(marker->GetSize());
    // The size is rounded up before and after the reduction: 10 gives 6.67 and so 7.
    const std::u16string twoThirds = Decimal(RoundUp(2.0 * static_cast<double>(size) / 3));
    CXmlAttributeList a;
    switch (marker->Kind()) {
        case SymbolKind::TwoColorMarker:
            // The first colour fills the square and the second one draws its edge.
            a.Set(u"size", twoThirds.c_str());
            a.Set(u"transparency", t.c_str());
            a.Set(u"type", u"square");
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", color.c_str());
            a.Set(u"color", ColorText(marker->GetSecondColor()).c_str());
            break;
        case SymbolKind::CharacterMarker:
            // The catalogue comes first, symbol before point; the white square in the marker's
            // colour is the last resort.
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
            // Style 0 is a circle; the other styles are all drawn as squares.
            a.Set(u"type", marker->GetStyle() == 0 ? u"circle" : u"square");
            a.Set(u"filled", u"true");
            a.Set(u"fillcolor", color.c_str());
            if (const Ref<ISymbol> outline = marker->GetOutline())
                a.Set(u"color", ColorText(outline->GetColor()).c_str());
            else
                a.Set(u"color", color.c_str());
            break;
        // Also takes a multi-layer marker without layers, which skips the branch at the top.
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
