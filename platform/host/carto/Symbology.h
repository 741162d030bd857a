// Symbols, renderers and label classes of a layer.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/host/gp/Object.h"
#include "platform/host/gp/Text.h"

namespace hostcarto {

using hostgp::Make;
using hostgp::Object;
using hostgp::Ref;
using hostgp::Text;

// RGB with red in the low byte, green next, blue in the third; the no-colour
// flag marks a colour that draws nothing.
struct Color {
    std::uint32_t rgb = 0;
    bool none = false;

    static Color FromRgb(int r, int g, int b) {
        return Color{static_cast<std::uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)), false};
    }
    int Red() const { return static_cast<int>(rgb & 0xFF); }
    int Green() const { return static_cast<int>((rgb >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((rgb >> 16) & 0xFF); }
    bool operator==(const Color&) const = default;
};

// Size in points; the host's font object keeps 1/10000 pt.
struct Font {
    Text name;
    double size = 0;
    bool bold = false, italic = false, underline = false;
    bool operator==(const Font&) const = default;
};

enum class SymbolKind {
    SimpleMarker,
    CharacterMarker,
    MultiLayerMarker,
    TwoColorMarker,
    SimpleLine,
    MultiLayerLine,
    SimpleFill,
    MultiLayerFill,
};

class Symbol : public Object {
public:
    explicit Symbol(SymbolKind k) : kind(k) {}
    SymbolKind kind;
    Color color;
    Color secondColor;   // two-colour marker
    double size = 0;     // marker size or line width
    int style = 0;       // marker, line or fill style
    Font font;           // character marker
    int charIndex = 0;   // character marker
    Ref<Symbol> outline; // simple fill
    std::vector<Ref<Symbol>> layers;  // multi-layer kinds

    bool IsMarker() const;
    bool IsLine() const;
    bool IsFill() const;
    Ref<Symbol> Copy() const;
};

bool SameSymbol(const Ref<Symbol>& a, const Ref<Symbol>& b);

enum class RendererKind {
    UniqueValue,
    ClassBreaks,
    Simple,
    MarkerBackground,
    PolygonSymbol,
    BaseSymbol,
    Composite,
};

class Renderer : public Object {
public:
    struct UniqueValue {
        Text value;
        Text label;
        Ref<Symbol> symbol;
    };
    struct ClassBreak {
        double upper = 0;
        Text label;
        Ref<Symbol> symbol;
    };

    explicit Renderer(RendererKind k) : kind(k) {}
    RendererKind kind;
    Text fields;          // unique value: comma-separated field names
    bool useDefault = false;
    Text defaultLabel;
    Ref<Symbol> defaultSymbol;
    // Class breaks and marker background: the background (polygon) symbol.
    Ref<Symbol> backgroundSymbol;
    std::vector<UniqueValue> values;
    Text field;           // class breaks
    double minimum = 0;
    std::vector<ClassBreak> breaks;
    Ref<Symbol> symbol;   // simple and the single-symbol kinds
    Text label;
    std::vector<Ref<Renderer>> children;  // composite

    Ref<Renderer> Copy() const;
    // The unique value's symbol of a value text (the default when none).
    Ref<Symbol> SymbolOfValue(const Text& value) const;
    // The class whose range holds a number: the first break not below it.
    int BreakIndexOf(double number) const;
};

struct TextSymbol {
    Font font;
    Color color;
    // "callout" or "markertext"; empty: none.
    Text backgroundKind;
    Ref<Symbol> backgroundSymbol;
};

class LabelClass : public Object {
public:
    Ref<LabelClass> Copy() const;
    bool shown = true;
    Text expression;  // "[FIELD]"
    Text where;       // SQL condition; empty for every feature
    TextSymbol textSymbol;
};

bool SameRenderer(const Ref<Renderer>& a, const Ref<Renderer>& b);
bool SameLabelClass(const LabelClass& a, const LabelClass& b);

}  // namespace hostcarto

#pragma GCC visibility pop
