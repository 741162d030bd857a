/*
 * Implements copying, comparison and lookup for the symbols, renderers and label classes of a
 * layer. Copies are deep: outlines, layers and the symbols of a renderer are duplicated
 * recursively, so editing a copy does not reach the original, and the comparisons recurse through
 * the same structure by content. The lookups and list getters, by contrast, hand out references to
 * the symbols held here, so a change made through them alters the original.
 */
#include "platform/host/carto/detail/Symbology.h"

#include "platform/host/carto/detail/SymbolObjects.h"

namespace hostcarto {

// Multi-layer markers count as markers, which lets one be used as a layer of another.
bool Symbol::IsMarker() const {
    return kind == SymbolKind::SimpleMarker || kind == SymbolKind::CharacterMarker ||
           kind == SymbolKind::MultiLayerMarker || kind == SymbolKind::TwoColorMarker;
}
bool Symbol::IsLine() const { return kind == SymbolKind::SimpleLine || kind == SymbolKind::MultiLayerLine; }
bool Symbol::IsFill() const { return kind == SymbolKind::SimpleFill || kind == SymbolKind::MultiLayerFill; }

// Fields are copied one by one, so a new field of Symbol must be added both here and in
// SameSymbol.
Ref<Symbol> Symbol::Copy() const {
    Ref<Symbol> c = Make<Symbol>(kind);
    c->color = color;
    c->secondColor = secondColor;
    c->size = size;
    c->style = style;
    c->font = font;
    c->charIndex = charIndex;
    c->visible = visible;
    c->locked = locked;
    c->angle = angle;
    c->xOffset = xOffset;
    c->yOffset = yOffset;
    c->outlined = outlined;
    c->outlineSize = outlineSize;
    c->outlineColor = outlineColor;
    if (outline) c->outline = outline->Copy();
    for (const auto& l : layers) c->layers.push_back(l->Copy());
    return c;
}

// Two nulls are equal, and a null differs from any symbol. Sizes and angles are compared exactly,
// without tolerance, and layers in order, so [A, B] differs from [B, A] unless A and B are equal
// in content.
bool SameSymbol(const Ref<Symbol>& a, const Ref<Symbol>& b) {
    if (!a || !b) return !a && !b;
    if (a->kind != b->kind || !(a->color == b->color) || !(a->secondColor == b->secondColor) || a->size != b->size ||
        a->style != b->style || !(a->font == b->font) || a->charIndex != b->charIndex ||
        a->visible != b->visible || a->locked != b->locked ||
        a->angle != b->angle || a->xOffset != b->xOffset || a->yOffset != b->yOffset || a->outlined != b->outlined ||
        a->outlineSize != b->outlineSize || !(a->outlineColor == b->outlineColor) ||
        !SameSymbol(a->outline, b->outline) || a->layers.size() != b->layers.size())
        return false;
    for (std::size_t i = 0; i < a->layers.size(); ++i)
        if (!SameSymbol(a->layers[i], b->layers[i])) return false;
    return true;
}

// The first matching value wins, even if its symbol is null; the default is used only when no
// value matches.
Ref<Symbol> Renderer::SymbolOfValue(const Text& value) const {
    for (const auto& v : values)
        if (v.value == value) return v.symbol;
    return useDefault ? defaultSymbol : nullptr;
}

// Upper bounds are inclusive, and the breaks must be in ascending order for the first hit to be
// the right class. With minimum 0 and uppers 10 and 20, 10 gives 0, 10.5 gives 1, and 25 gives -1.
int Renderer::BreakIndexOf(double number) const {
    if (number < minimum) return -1;
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (number <= breaks[i].upper) return static_cast<int>(i);
    return -1;
}

namespace {

Ref<Symbol> CopyOf(const Ref<Symbol>& s) { return s ? s->Copy() : nullptr; }

}  // namespace

Ref<Renderer> Renderer::Copy() const {
    // The copy constructor first shares the symbols and children with the original; the lines
    // below then replace each reference with a copy. A new Ref member needs the same step.
    Ref<Renderer> c = Make<Renderer>(*this);
    c->defaultSymbol = CopyOf(defaultSymbol);
    c->backgroundSymbol = CopyOf(backgroundSymbol);
    for (auto& v : c->values) v.symbol = CopyOf(v.symbol);
    for (auto& b : c->breaks) b.symbol = CopyOf(b.symbol);
    c->symbol = CopyOf(symbol);
    for (auto& r : c->children) r = r->Copy();
    return c;
}

Ref<LabelClass> LabelClass::Copy() const {
    Ref<LabelClass> c = Make<LabelClass>(*this);
    // The copy constructor has shared this symbol with the original, so it is replaced by a copy.
    c->textSymbol.backgroundSymbol = CopyOf(textSymbol.backgroundSymbol);
    return c;
}

bool SameRenderer(const Ref<Renderer>& a, const Ref<Renderer>& b) {
    if (!a || !b) return !a && !b;
    // The sizes are compared here so that the loops below can index both lists by one counter.
    if (a->kind != b->kind || a->fields != b->fields || a->useDefault != b->useDefault ||
        a->defaultLabel != b->defaultLabel || !SameSymbol(a->defaultSymbol, b->defaultSymbol) ||
        !SameSymbol(a->backgroundSymbol, b->backgroundSymbol) ||
        a->field != b->field || a->minimum != b->minimum || a->label != b->label || !SameSymbol(a->symbol, b->symbol) ||
        a->values.size() != b->values.size() || a->breaks.size() != b->breaks.size() ||
        a->children.size() != b->children.size())
        return false;
    for (std::size_t i = 0; i < a->values.size(); ++i)
        if (a->values[i].value != b->values[i].value || a->values[i].label != b->values[i].label ||
            !SameSymbol(a->values[i].symbol, b->values[i].symbol))
            return false;
    for (std::size_t i = 0; i < a->breaks.size(); ++i)
        if (a->breaks[i].upper != b->breaks[i].upper || a->breaks[i].label != b->breaks[i].label ||
            !SameSymbol(a->breaks[i].symbol, b->breaks[i].symbol))
            return false;
    for (std::size_t i = 0; i < a->children.size(); ++i)
        if (!SameRenderer(a->children[i], b->children[i])) return false;
    return true;
}

bool SameLabelClass(const LabelClass& a, const LabelClass& b) {
    const TextSymbol &x = a.textSymbol, &y = b.textSymbol;
    return a.shown == b.shown && a.expression == b.expression && a.where == b.where && x.font == y.font &&
           x.color == y.color && x.backgroundKind == y.backgroundKind &&
           SameSymbol(x.backgroundSymbol, y.backgroundSymbol);
}

Ref<ISymbol> Symbol::LayerAt(int i) const {
    if (i < 0 || i >= LayerCount()) return nullptr;
    return layers[static_cast<std::size_t>(i)];
}

std::vector<RendererValue> Renderer::GetValues() const {
    std::vector<RendererValue> out;
    for (const UniqueValue& v : values) out.push_back({v.value, v.label, v.symbol});
    return out;
}

std::vector<RendererBreak> Renderer::GetBreaks() const {
    std::vector<RendererBreak> out;
    for (const ClassBreak& b : breaks) out.push_back({b.upper, b.label, b.symbol});
    return out;
}

std::vector<Ref<IRenderer>> Renderer::GetChildren() const { return {children.begin(), children.end()}; }

Ref<ISymbol> NewSymbol(SymbolKind kind) { return Make<Symbol>(kind); }

Ref<ILabelClass> NewLabelClass() { return Make<LabelClass>(); }

// The conversion to Ref<Symbol> selects the other overload; without it this function would call
// itself.
_com_ptr_t<IHostSymbol> NewSymbolObject(const Ref<ISymbol>& symbol) { return NewSymbolObject(symbol.As<Symbol>()); }

}  // namespace hostcarto
