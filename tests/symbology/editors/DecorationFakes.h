// Host objects for the chart and line decoration editors' tests: a
// decoration that puts an added element first, simple elements of two
// classes, a line carrying a decoration and a chart symbol. Each can be
// cloned and saves its fields into a stream, so a test can compare what a
// caller holds before and after an edit.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/host/carto/SymbolObjects.h"

namespace symbology_test {

// The persisted bytes of an object that answers IPersistStream ("" when it
// does not).
inline std::string Persisted(IUnknown* object) {
    IPersistStream* persist = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return "";
    IStream* stream = nullptr;
    com::CreateMemoryStream(nullptr, 0, &stream);
    persist->Save(stream, FALSE);
    std::string bytes;
    com::MemoryStreamBytes(stream, bytes);
    stream->Release();
    persist->Release();
    return bytes;
}

inline void Put(IStream* s, const std::string& text) { s->Write(text.data(), static_cast<ULONG>(text.size()), nullptr); }

// What the fakes share: a class identifier and a text form saved.
template <class... Is>
class Persisting : public com::Object<Is..., IHostClone, IPersistStream> {
public:
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = clsid_;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream* s, BOOL) override {
        Put(s, Text());
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        *equal = Persisted(other) == Text() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* same) override {
        IUnknown* a = nullptr;
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        *same = a == this->Identity() ? VARIANT_TRUE : VARIANT_FALSE;
        if (a) a->Release();
        return S_OK;
    }
    virtual std::string Text() const = 0;

protected:
    CLSID clsid_{};
};

class FakeElement final
    : public Persisting<IHostLineDecorationElement, IHostSimpleLineDecorationElement> {
public:
    explicit FakeElement(const CLSID& clsid, std::vector<double> positions = {1})
        : positions_(std::move(positions)) {
        clsid_ = clsid;
    }
    HRESULT AddPosition(double p) override {
        positions_.push_back(p);
        return S_OK;
    }
    HRESULT ClearPositions() override {
        positions_.clear();
        return S_OK;
    }
    HRESULT get_FractionalPositions(VARIANT_BOOL* v) override {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_Position(LONG i, double* p) override {
        if (i < 0 || static_cast<std::size_t>(i) >= positions_.size()) return E_INVALIDARG;
        *p = positions_[static_cast<std::size_t>(i)];
        return S_OK;
    }
    HRESULT get_PositionCount(LONG* n) override {
        *n = static_cast<LONG>(positions_.size());
        return S_OK;
    }
    HRESULT get_MarkerSymbol(IHostMarkerSymbol** m) override {
        *m = marker_;
        if (*m) (*m)->AddRef();
        return S_OK;
    }
    HRESULT put_MarkerSymbol(IHostMarkerSymbol* m) override {
        marker_ = m;
        return S_OK;
    }
    HRESULT get_Rotate(VARIANT_BOOL* v) override { return Get(rotate_, v); }
    HRESULT put_Rotate(VARIANT_BOOL v) override { return Set(rotate_, v); }
    HRESULT get_FlipFirst(VARIANT_BOOL* v) override { return Get(flipFirst_, v); }
    HRESULT put_FlipFirst(VARIANT_BOOL v) override { return Set(flipFirst_, v); }
    HRESULT get_FlipAll(VARIANT_BOOL* v) override { return Get(flipAll_, v); }
    HRESULT put_FlipAll(VARIANT_BOOL v) override { return Set(flipAll_, v); }
    HRESULT Clone(IHostClone** copy) override {
        auto* c = new FakeElement(clsid_, positions_);
        c->marker_ = marker_;
        c->rotate_ = rotate_;
        c->flipFirst_ = flipFirst_;
        c->flipAll_ = flipAll_;
        *copy = c;
        return S_OK;
    }
    std::string Text() const override {
        std::string t = "element " + std::to_string(clsid_.Data1 & 0xFF) + " at";
        for (double p : positions_) t += " " + std::to_string(p).substr(0, 4);
        if (flipFirst_) t += " flip-first";
        if (flipAll_) t += " flip-all";
        return t + ";";
    }

private:
    static HRESULT Get(VARIANT_BOOL v, VARIANT_BOOL* out) {
        *out = v;
        return S_OK;
    }
    static HRESULT Set(VARIANT_BOOL& v, VARIANT_BOOL in) {
        v = in;
        return S_OK;
    }
    std::vector<double> positions_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    VARIANT_BOOL rotate_ = VARIANT_TRUE, flipFirst_ = VARIANT_FALSE, flipAll_ = VARIANT_FALSE;
};

// The host puts a new element first.
class FakeDecoration final : public Persisting<IHostLineDecoration> {
public:
    HRESULT AddElement(IHostLineDecorationElement* e) override {
        if (!e) return E_POINTER;
        elements_.insert(elements_.begin(), _com_ptr_t<IHostLineDecorationElement>(e));
        return S_OK;
    }
    HRESULT DeleteElement(LONG i) override {
        if (i < 0 || static_cast<std::size_t>(i) >= elements_.size()) return E_INVALIDARG;
        elements_.erase(elements_.begin() + i);
        return S_OK;
    }
    HRESULT MoveElement(IHostLineDecorationElement* e, LONG to) override {
        if (to < 0 || static_cast<std::size_t>(to) >= elements_.size()) return E_INVALIDARG;
        for (std::size_t i = 0; i < elements_.size(); ++i)
            if (elements_[i].GetInterfacePtr() == e) {
                _com_ptr_t<IHostLineDecorationElement> keep = elements_[i];
                elements_.erase(elements_.begin() + static_cast<long>(i));
                elements_.insert(elements_.begin() + to, keep);
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT ClearElements() override {
        elements_.clear();
        return S_OK;
    }
    HRESULT get_Element(LONG i, IHostLineDecorationElement** e) override {
        *e = nullptr;
        if (i < 0 || static_cast<std::size_t>(i) >= elements_.size()) return E_INVALIDARG;
        *e = elements_[static_cast<std::size_t>(i)];
        (*e)->AddRef();
        return S_OK;
    }
    HRESULT get_ElementCount(LONG* n) override {
        *n = static_cast<LONG>(elements_.size());
        return S_OK;
    }
    HRESULT Clone(IHostClone** copy) override {
        auto* c = new FakeDecoration;
        for (const auto& e : elements_) {
            _com_ptr_t<IHostClone> from, to;
            e->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&from));
            from->Clone(&to);
            _com_ptr_t<IHostLineDecorationElement> element;
            to->QueryInterface(IID_IHostLineDecorationElement, reinterpret_cast<void**>(&element));
            c->elements_.push_back(element);
        }
        *copy = c;
        return S_OK;
    }
    std::string Text() const override {
        std::string t = "decoration:";
        for (const auto& e : elements_) t += " " + Persisted(e);
        return t;
    }

private:
    std::vector<_com_ptr_t<IHostLineDecorationElement>> elements_;
};

// A line of a colour and width that carries a decoration.
class FakeDecoratedLine final : public Persisting<IHostLineSymbol, IHostLineProperties> {
public:
    explicit FakeDecoratedLine(LONG rgb = 0, double width = 1) : rgb_(rgb), width_(width) {}
    HRESULT GetColor(IHostColor** c) override;
    HRESULT GetWidth(double* w) override {
        *w = width_;
        return S_OK;
    }
    HRESULT PutColor(IHostColor*) override { return S_OK; }
    HRESULT PutWidth(double w) override {
        width_ = w;
        return S_OK;
    }
    HRESULT get_LineDecoration(IHostLineDecoration** d) override {
        *d = decoration_;
        if (*d) (*d)->AddRef();
        return S_OK;
    }
    HRESULT put_LineDecoration(IHostLineDecoration* d) override {
        decoration_ = d;
        ++decorationWrites;
        return S_OK;
    }
    HRESULT get_Flip(VARIANT_BOOL* v) override {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Flip(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Offset(double* v) override {
        *v = 0;
        return S_OK;
    }
    HRESULT put_Offset(double) override { return S_OK; }
    HRESULT Clone(IHostClone** copy) override {
        *copy = new FakeDecoratedLine(rgb_, width_);
        return S_OK;
    }
    std::string Text() const override { return "line " + std::to_string(rgb_) + " " + std::to_string(width_); }

    int decorationWrites = 0;
    LONG Rgb() const { return rgb_; }

private:
    LONG rgb_;
    double width_;
    _com_ptr_t<IHostLineDecoration> decoration_;
};

class FakeColour final : public com::Object<IHostColor> {
public:
    explicit FakeColour(LONG rgb) : rgb_(rgb) {}
    HRESULT GetRGB(LONG* rgb) override {
        *rgb = rgb_;
        return S_OK;
    }

private:
    LONG rgb_;
};

inline HRESULT FakeDecoratedLine::GetColor(IHostColor** c) {
    *c = new FakeColour(rgb_);
    return S_OK;
}

// A chart symbol with one value the tests change through a page.
class FakeChart final : public Persisting<IHostChartSymbol> {
public:
    explicit FakeChart(int value = 1) : value(value) {}
    HRESULT Clone(IHostClone** copy) override {
        *copy = new FakeChart(value);
        return S_OK;
    }
    std::string Text() const override { return "chart " + std::to_string(value); }
    int value;
};

}  // namespace symbology_test
