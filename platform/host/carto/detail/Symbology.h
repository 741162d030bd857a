// Symbols, renderers and label classes of a layer: the data model behind
// the symbology interfaces.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/carto/interfaces.h"

namespace hostcarto {

class Symbol : public ISymbol {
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
    double angle = 0;    // marker, degrees
    double xOffset = 0, yOffset = 0;  // marker, points
    bool outlined = false;            // simple marker
    double outlineSize = 0;           // simple marker, points
    Color outlineColor;               // simple marker
    std::vector<Ref<Symbol>> layers;  // multi-layer kinds
    bool visible = true;  // as a layer: drawn
    bool locked = false;  // as a layer: kept from editing

    bool IsMarker() const override;
    bool IsLine() const override;
    bool IsFill() const override;
    Ref<Symbol> Copy() const;

    SymbolKind Kind() const override { return kind; }
    Color GetColor() const override { return color; }
    Color GetSecondColor() const override { return secondColor; }
    double GetSize() const override { return size; }
    int GetStyle() const override { return style; }
    const Font& GetFont() const override { return font; }
    int GetCharIndex() const override { return charIndex; }
    Ref<ISymbol> GetOutline() const override { return outline; }
    int LayerCount() const override { return static_cast<int>(layers.size()); }
    Ref<ISymbol> LayerAt(int i) const override;
    void SetColor(const Color& c) override { color = c; }
    void SetSize(double s) override { size = s; }
    void SetStyle(int s) override { style = s; }
    void SetOutline(const Ref<ISymbol>& o) override { outline = o.As<Symbol>(); }
    void AddLayer(const Ref<ISymbol>& layer) override { layers.push_back(layer.As<Symbol>()); }
};

bool SameSymbol(const Ref<Symbol>& a, const Ref<Symbol>& b);

class Renderer : public IRenderer {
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

    RendererKind Kind() const override { return kind; }
    Text GetFields() const override { return fields; }
    std::vector<RendererValue> GetValues() const override;
    bool UsesDefault() const override { return useDefault; }
    Text GetDefaultLabel() const override { return defaultLabel; }
    Ref<ISymbol> GetDefaultSymbol() const override { return defaultSymbol; }
    Text GetField() const override { return field; }
    double GetMinimum() const override { return minimum; }
    std::vector<RendererBreak> GetBreaks() const override;
    Ref<ISymbol> GetBackgroundSymbol() const override { return backgroundSymbol; }
    Ref<ISymbol> GetSymbol() const override { return symbol; }
    std::vector<Ref<IRenderer>> GetChildren() const override;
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

class LabelClass : public ILabelClass {
public:
    Ref<LabelClass> Copy() const;
    bool IsShown() const override { return shown; }
    Text GetExpression() const override { return expression; }
    Text GetWhere() const override { return where; }
    const Font& GetFont() const override { return textSymbol.font; }
    Color GetTextColor() const override { return textSymbol.color; }
    Text GetBackgroundKind() const override { return textSymbol.backgroundKind; }
    Ref<ISymbol> GetBackgroundSymbol() const override { return textSymbol.backgroundSymbol; }
    void SetExpression(const Text& e) override { expression = e; }
    void SetWhere(const Text& w) override { where = w; }
    bool shown = true;
    Text expression;  // "[FIELD]"
    Text where;       // SQL condition; empty for every feature
    TextSymbol textSymbol;
};

bool SameRenderer(const Ref<Renderer>& a, const Ref<Renderer>& b);
bool SameLabelClass(const LabelClass& a, const LabelClass& b);

}  // namespace hostcarto

#pragma GCC visibility pop
