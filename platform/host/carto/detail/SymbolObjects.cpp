/*
 * Exposes the symbols of the data model as COM objects and registers the classes that create
 * multi-layer symbols and a unit converter. One class implements the interfaces of all symbol
 * kinds, and QueryInterface narrows them to those that fit the viewed kind. An object shares a
 * reference-counted Symbol, so an edit through one object shows in the others that view the same
 * symbol. Incoming objects are turned back into their Symbol, and lookups compare Symbols, not COM
 * pointers.
 */
#include "platform/host/carto/detail/SymbolObjects.h"

#include <mutex>
#include <utility>

#include "platform/com/classes.h"
#include "platform/host/gp/LinearUnits.h"

namespace hostcarto {

namespace {

class ColorObject final : public com::Object<IHostColor> {
public:
    explicit ColorObject(Color color) : m_color(color) {}
    HRESULT GetRGB(LONG* rgb) override {
        if (!rgb) return E_POINTER;
        *rgb = static_cast<LONG>(m_color.rgb);
        return S_OK;
    }

private:
    Color m_color;
};

// The interfaces a kind answers besides IHostSymbol: the kind's own and,
// where it has one, that of its form (simple or multi-layer).
struct KindInterfaces {
    SymbolKind kind;
    const IID* own;
    const IID* form;
};

constexpr KindInterfaces kKindInterfaces[] = {
    {SymbolKind::SimpleMarker, &IID_IHostMarkerSymbol, &IID_IHostSimpleMarkerSymbol},
    {SymbolKind::CharacterMarker, &IID_IHostMarkerSymbol, nullptr},
    {SymbolKind::TwoColorMarker, &IID_IHostMarkerSymbol, nullptr},
    {SymbolKind::MultiLayerMarker, &IID_IHostMarkerSymbol, &IID_IHostMultiLayerMarkerSymbol},
    {SymbolKind::SimpleLine, &IID_IHostLineSymbol, &IID_IHostSimpleLineSymbol},
    {SymbolKind::MultiLayerLine, &IID_IHostLineSymbol, &IID_IHostMultiLayerLineSymbol},
    {SymbolKind::SimpleFill, &IID_IHostFillSymbol, &IID_IHostSimpleFillSymbol},
    {SymbolKind::MultiLayerFill, &IID_IHostFillSymbol, &IID_IHostMultiLayerFillSymbol},
};

// Decides which interfaces an object may hand out, since the C++ class inherits all of them. A
// SimpleLine, for example, passes for IHostLineSymbol and IHostSimpleLineSymbol but fails for
// IHostFillSymbol and IHostLayerVisible.
bool Answers(SymbolKind kind, REFIID riid) {
    if (riid == IID_IUnknown || riid == IID_IHostSymbol || riid == IID_IHostClone) return true;
    if (riid == IID_IHostLayerVisible || riid == IID_IHostLayerLock)
        return kind == SymbolKind::MultiLayerMarker || kind == SymbolKind::MultiLayerLine ||
               kind == SymbolKind::MultiLayerFill;
    for (const KindInterfaces& row : kKindInterfaces)
        if (row.kind == kind) return riid == *row.own || (row.form && riid == *row.form);
    return false;
}

class SymbolObject final
    : public com::Object<IHostSymbol, IHostMarkerSymbol, IHostSimpleMarkerSymbol, IHostMultiLayerMarkerSymbol,
                         IHostLineSymbol, IHostSimpleLineSymbol, IHostMultiLayerLineSymbol, IHostFillSymbol,
                         IHostSimpleFillSymbol, IHostMultiLayerFillSymbol, IHostClone,
                         IHostLayerVisible, IHostLayerLock> {
public:
    explicit SymbolObject(Ref<Symbol> symbol) : m_symbol(std::move(symbol)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The filter runs before the base call, because the base is not told the kind. A null ppv
        // skips the filter, which would otherwise write through it.
        if (ppv && !Answers(m_symbol->kind, riid)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }

    HRESULT GetColor(IHostColor** color) override {
        if (!color) return E_POINTER;
        *color = new ColorObject(m_symbol->color);
        return S_OK;
    }
    HRESULT GetSize(double* size) override { return Read(m_symbol->size, size); }
    HRESULT GetWidth(double* width) override { return Read(m_symbol->size, width); }
    HRESULT GetStyle(LONG* style) override { return Read(static_cast<LONG>(m_symbol->style), style); }

    // Succeeds with a null result when the symbol has no outline or the outline is not a line, so
    // callers must test the pointer as well as the HRESULT.
    HRESULT GetOutline(IHostLineSymbol** outline) override {
        if (!outline) return E_POINTER;
        *outline = nullptr;
        const Ref<Symbol>& o = m_symbol->outline;
        if (!o || !o->IsLine()) return S_OK;
        return Query(o, outline);
    }

    HRESULT PutColor(IHostColor* color) override { return Take(color, m_symbol->color); }
    HRESULT PutWidth(double width) override { return Write(width, m_symbol->size); }
    HRESULT PutSize(double size) override { return Write(size, m_symbol->size); }
    HRESULT PutStyle(LONG style) override { return Write(static_cast<int>(style), m_symbol->style); }
    HRESULT get_Angle(double* degrees) override { return Read(m_symbol->angle, degrees); }
    HRESULT put_Angle(double degrees) override { return Write(degrees, m_symbol->angle); }
    HRESULT get_XOffset(double* points) override { return Read(m_symbol->xOffset, points); }
    HRESULT put_XOffset(double points) override { return Write(points, m_symbol->xOffset); }
    HRESULT get_YOffset(double* points) override { return Read(m_symbol->yOffset, points); }
    HRESULT put_YOffset(double points) override { return Write(points, m_symbol->yOffset); }
    // This pair works on the outlined flag, whereas GetOutline and PutOutline work on the outline
    // symbol.
    HRESULT get_Outline(VARIANT_BOOL* outlined) override {
        return Read(static_cast<VARIANT_BOOL>(m_symbol->outlined ? VARIANT_TRUE : VARIANT_FALSE), outlined);
    }
    // Any value other than VARIANT_FALSE counts as true, so 1 is accepted as well as VARIANT_TRUE,
    // which is -1.
    HRESULT put_Outline(VARIANT_BOOL outlined) override { return Write(outlined != VARIANT_FALSE, m_symbol->outlined); }
    HRESULT get_OutlineSize(double* points) override { return Read(m_symbol->outlineSize, points); }
    HRESULT put_OutlineSize(double points) override { return Write(points, m_symbol->outlineSize); }
    HRESULT GetOutlineColor(IHostColor** color) override {
        if (!color) return E_POINTER;
        *color = new ColorObject(m_symbol->outlineColor);
        return S_OK;
    }
    HRESULT PutOutlineColor(IHostColor* color) override { return Take(color, m_symbol->outlineColor); }
    // Null removes the outline. Otherwise the line's Symbol is shared, not copied, so later edits
    // through the passed object also change this outline.
    HRESULT PutOutline(IHostLineSymbol* outline) override {
        if (!outline) {
            m_symbol->outline = nullptr;
            return S_OK;
        }
        // The cast yields null for another implementation of the interface. IsLine is still
        // needed, because in C++ each SymbolObject is an IHostLineSymbol whatever its kind.
        auto* line = dynamic_cast<SymbolObject*>(outline);
        if (!line || !line->m_symbol->IsLine()) return E_INVALIDARG;
        m_symbol->outline = line->m_symbol;
        return S_OK;
    }

    HRESULT GetLayerCount(LONG* count) override { return Read(static_cast<LONG>(m_symbol->layers.size()), count); }
    HRESULT GetLayer(LONG index, IHostMarkerSymbol** layer) override { return Layer(index, layer); }
    HRESULT GetLayer(LONG index, IHostLineSymbol** layer) override { return Layer(index, layer); }
    HRESULT GetLayer(LONG index, IHostFillSymbol** layer) override { return Layer(index, layer); }

    // Layer editing and copies.
    HRESULT AddLayer(IHostMarkerSymbol* layer) override { return Add(layer); }
    HRESULT AddLayer(IHostLineSymbol* layer) override { return Add(layer); }
    HRESULT AddLayer(IHostFillSymbol* layer) override { return Add(layer); }
    HRESULT DeleteLayer(IHostMarkerSymbol* layer) override { return Delete(layer); }
    HRESULT DeleteLayer(IHostLineSymbol* layer) override { return Delete(layer); }
    HRESULT DeleteLayer(IHostFillSymbol* layer) override { return Delete(layer); }
    HRESULT MoveLayer(IHostMarkerSymbol* layer, LONG index) override { return Move(layer, index); }
    HRESULT MoveLayer(IHostLineSymbol* layer, LONG index) override { return Move(layer, index); }
    HRESULT MoveLayer(IHostFillSymbol* layer, LONG index) override { return Move(layer, index); }

    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new SymbolObject(m_symbol->Copy());
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const Ref<Symbol> from = Viewed(other);
        // The kinds must match because the interfaces an object answers depend on its kind, which
        // Assign leaves as it is.
        if (!from || from->kind != m_symbol->kind) return E_INVALIDARG;
        if (from == m_symbol) return S_OK;
        // Copying first keeps the outline and layers unshared with the source, and finishes
        // reading before any field here is overwritten, which matters if the source is one of this
        // symbol's own layers.
        const Ref<Symbol> copy = from->Copy();
        // The fields are written into the existing Symbol rather than swapping m_symbol, so other
        // objects viewing it see the change.
        Symbol& to = *m_symbol;
        to.color = copy->color;
        to.secondColor = copy->secondColor;
        to.size = copy->size;
        to.style = copy->style;
        to.font = copy->font;
        to.charIndex = copy->charIndex;
        to.outline = copy->outline;
        to.layers = copy->layers;
        return S_OK;
    }
    // Compares contents through SameSymbol. A null or foreign object is reported as unequal with
    // S_OK, not as an error.
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const Ref<Symbol> b = Viewed(other);
        *equal = b && SameSymbol(m_symbol, b) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Two different COM objects are identical here when they view the same Symbol; a fresh clone
    // is equal to its source but not identical.
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Viewed(other) == m_symbol ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT get_LayerVisible(LONG index, VARIANT_BOOL* v) override { return GetFlag(index, &Symbol::visible, v); }
    HRESULT put_LayerVisible(LONG index, VARIANT_BOOL v) override { return PutFlag(index, &Symbol::visible, v); }
    HRESULT get_LayerLock(LONG index, VARIANT_BOOL* v) override { return GetFlag(index, &Symbol::locked, v); }
    HRESULT put_LayerLock(LONG index, VARIANT_BOOL v) override { return PutFlag(index, &Symbol::locked, v); }

    // Gets from a COM object to the Symbol behind it, or null if the object is null, does not
    // answer IHostSymbol or is not a SymbolObject. The result shares ownership of the Symbol.
    static Ref<Symbol> Viewed(IUnknown* object) {
        if (!object) return nullptr;
        IHostSymbol* symbol = nullptr;
        if (FAILED(object->QueryInterface(IID_IHostSymbol, reinterpret_cast<void**>(&symbol)))) return nullptr;
        auto* view = dynamic_cast<SymbolObject*>(symbol);
        Ref<Symbol> out = view ? view->m_symbol : nullptr;
        symbol->Release();
        return out;
    }

private:
    bool IsMultiLayer() const {
        return m_symbol->kind == SymbolKind::MultiLayerMarker || m_symbol->kind == SymbolKind::MultiLayerLine ||
               m_symbol->kind == SymbolKind::MultiLayerFill;
    }
    // Layers must belong to the same family but may be multi-layer themselves: a MultiLayerLine
    // takes a SimpleLine or another MultiLayerLine. Single-layer kinds take none.
    bool OfMyKind(const Symbol& layer) const {
        switch (m_symbol->kind) {
        case SymbolKind::MultiLayerMarker: return layer.IsMarker();
        case SymbolKind::MultiLayerLine: return layer.IsLine();
        case SymbolKind::MultiLayerFill: return layer.IsFill();
        default: return false;
        }
    }
    // The index of the layer the object views; -1 when it is none of them.
    long Find(IUnknown* layer) const {
        const Ref<Symbol> s = Viewed(layer);
        // An object that yields no Symbol skips the loop. If a symbol was added twice, the first
        // position wins.
        for (std::size_t i = 0; s && i < m_symbol->layers.size(); ++i)
            if (m_symbol->layers[i] == s) return static_cast<long>(i);
        return -1;
    }
    Symbol* LayerAtIndex(LONG index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_symbol->layers.size()) return nullptr;
        return m_symbol->layers[static_cast<std::size_t>(index)].get();
    }
    HRESULT GetFlag(LONG index, bool Symbol::*flag, VARIANT_BOOL* out) const {
        if (!out) return E_POINTER;
        Symbol* layer = LayerAtIndex(index);
        if (!layer) return E_INVALIDARG;
        *out = layer->*flag ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The flag is stored in the layer's own Symbol, so a layer shared by two multi-layer symbols
    // changes in both.
    HRESULT PutFlag(LONG index, bool Symbol::*flag, VARIANT_BOOL value) {
        Symbol* layer = LayerAtIndex(index);
        if (!layer) return E_INVALIDARG;
        layer->*flag = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Add(IUnknown* layer) {
        if (!layer) return E_POINTER;
        const Ref<Symbol> s = Viewed(layer);
        // Adding the symbol directly to itself is refused, because Copy walks the layers
        // recursively and would never end.
        if (!IsMultiLayer() || !s || !OfMyKind(*s) || s == m_symbol) return E_INVALIDARG;
        // New layers go to the front and push the others up: adding C to [A, B] gives [C, A, B].
        // The Symbol is shared, not copied.
        m_symbol->layers.insert(m_symbol->layers.begin(), s);
        return S_OK;
    }
    HRESULT Delete(IUnknown* layer) {
        if (!layer) return E_POINTER;
        const long at = Find(layer);
        if (at < 0) return E_INVALIDARG;
        m_symbol->layers.erase(m_symbol->layers.begin() + at);
        return S_OK;
    }
    // The index is the layer's final position, counted after its removal. Moving A to 2 in [A, B,
    // C, D] first leaves [B, C, D], then gives [B, C, A, D].
    HRESULT Move(IUnknown* layer, LONG index) {
        if (!layer) return E_POINTER;
        const long at = Find(layer);
        if (at < 0 || index < 0 || static_cast<std::size_t>(index) >= m_symbol->layers.size()) return E_INVALIDARG;
        const Ref<Symbol> s = m_symbol->layers[static_cast<std::size_t>(at)];
        m_symbol->layers.erase(m_symbol->layers.begin() + at);
        m_symbol->layers.insert(m_symbol->layers.begin() + index, s);
        return S_OK;
    }

    template <class T>
    static HRESULT Write(T value, T& field) {
        field = value;
        return S_OK;
    }
    static HRESULT Take(IHostColor* color, Color& field) {
        if (!color) return E_POINTER;
        LONG rgb = 0;
        const HRESULT hr = color->GetRGB(&rgb);
        if (FAILED(hr)) return hr;
        field = Color{static_cast<std::uint32_t>(rgb), false};
        return S_OK;
    }
    template <class T>
    static HRESULT Read(T value, T* out) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    template <class I>
    static HRESULT Query(const Ref<Symbol>& symbol, I** out) {
        // The temporary pointer releases its reference on return, so the caller is left with just
        // the one from QueryInterface. If the symbol's kind does not answer I, that error is
        // returned.
        _com_ptr_t<IHostSymbol> object = NewSymbolObject(symbol);
        return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    }
    template <class I>
    HRESULT Layer(LONG index, I** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= m_symbol->layers.size()) return E_INVALIDARG;
        const Ref<Symbol>& layer = m_symbol->layers[static_cast<size_t>(index)];
        return layer ? Query(layer, out) : S_OK;
    }

    // Never null: NewSymbolObject turns a null symbol away and Clone passes a fresh copy, so the
    // methods use it unchecked.
    Ref<Symbol> m_symbol;
};

class UnitConverter final : public com::Object<IHostUnitConverter> {
public:
    // Converts by way of metres. With from at 1000 metres per unit and to at 1, a value of 2 gives
    // 2 * 1000 / 1 = 2000. Equal codes return the value itself, which avoids rounding, but the
    // code must still be a known one.
    HRESULT ConvertUnits(double value, LONG from, LONG to, double* out) override {
        if (!out) return E_POINTER;
        const hostgp::LinearUnit* a = hostgp::FindLinearUnit(from);
        const hostgp::LinearUnit* b = hostgp::FindLinearUnit(to);
        if (!a || !b) return E_INVALIDARG;
        *out = from == to ? value : value * a->metres / b->metres;
        return S_OK;
    }
};

}  // namespace

_com_ptr_t<IHostSymbol> NewSymbolObject(const Ref<Symbol>& symbol) {
    if (!symbol) return nullptr;
    // False makes the pointer take over the reference the object is created with; adding another
    // would keep the object alive for good.
    return _com_ptr_t<IHostSymbol>(static_cast<IHostSymbol*>(new SymbolObject(symbol)), false);
}

Ref<ISymbol> SymbolOfObject(IUnknown* object) { return SymbolObject::Viewed(object); }

void RegisterSymbolEditingClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        const struct {
            const CLSID* clsid;
            SymbolKind kind;
        } rows[] = {{&CLSID_HostMultiLayerMarkerSymbol, SymbolKind::MultiLayerMarker},
                    {&CLSID_HostMultiLayerLineSymbol, SymbolKind::MultiLayerLine},
                    {&CLSID_HostMultiLayerFillSymbol, SymbolKind::MultiLayerFill}};
        for (const auto& row : rows) {
            // The factory can run after rows and row are gone, so it captures the kind by value.
            const SymbolKind kind = row.kind;
            com::RegisterClass(*row.clsid, u"", [kind](IUnknown** out) {
                *out = NewSymbolObject(NewSymbol(kind).As<Symbol>()).Detach();
                return S_OK;
            });
        }
    });
}

void RegisterSymbolClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_UnitConverter, u"", [](IUnknown** out) {
            *out = (new UnitConverter)->Identity();
            return S_OK;
        });
    });
}

}  // namespace hostcarto
