#include "platform/host/carto/ChartObjects.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/host/carto/detail/ObjectFields.h"

namespace hostcarto {

namespace {

using namespace objectfields;

constexpr std::uint8_t kStreamVersion = 1;

struct BarChartFields {
    bool vertical = false;
    double width = 6, spacing = 0;
    _com_ptr_t<IHostLineSymbol> axes;
    bool showAxes = true;
    _com_ptr_t<IUnknown> callout;
    bool display3D = false;
    double thickness = 0;

    BarChartFields Copy() const {
        BarChartFields c = *this;
        c.axes = CopyOf<IHostLineSymbol>(axes);
        c.callout = CopyOf<IUnknown>(callout);
        return c;
    }
    bool operator==(const BarChartFields& o) const {
        return vertical == o.vertical && width == o.width && spacing == o.spacing && showAxes == o.showAxes &&
               display3D == o.display3D && thickness == o.thickness && SameObject(axes, o.axes) &&
               SameObject(callout, o.callout);
    }
};

void PutGuid(win32::ByteWriter& w, const GUID& g) {
    w.U32(g.Data1);
    w.U16(g.Data2);
    w.U16(g.Data3);
    w.Bytes(g.Data4, sizeof g.Data4);
}

GUID GetGuid(win32::ByteReader& r) {
    GUID g{};
    g.Data1 = r.U32();
    g.Data2 = r.U16();
    g.Data3 = r.U16();
    if (const std::uint8_t* b = r.Bytes(sizeof g.Data4)) std::memcpy(g.Data4, b, sizeof g.Data4);
    return g;
}

// Empty for a chart whose axes are no symbol of this model.
std::vector<std::uint8_t> Encode(const BarChartFields& f) {
    const std::vector<std::uint8_t> axes = f.axes ? EncodeSymbol(SymbolOfObject(f.axes)) : std::vector<std::uint8_t>{};
    if (f.axes && axes.empty()) return {};
    win32::ByteWriter w;
    w.U8(kStreamVersion);
    w.U8(f.vertical ? 1 : 0);
    PutF64(w, f.width);
    PutF64(w, f.spacing);
    w.U8(f.showAxes ? 1 : 0);
    w.U8(axes.empty() ? 0 : 1);
    if (!axes.empty()) {
        w.U32(static_cast<std::uint32_t>(axes.size()));
        w.Bytes(axes.data(), axes.size());
    }
    w.U8(f.display3D ? 1 : 0);
    PutF64(w, f.thickness);
    CLSID callout{};
    _com_ptr_t<IPersist> persist = Ask<IPersist>(f.callout);
    const bool hasCallout = persist && SUCCEEDED(persist->GetClassID(&callout));
    w.U8(hasCallout ? 1 : 0);
    if (hasCallout) PutGuid(w, callout);
    return w.Take();
}

// A flag byte: 0 or 1; any other value fails the reader.
bool GetFlag(win32::ByteReader& r) {
    const std::uint8_t v = r.U8();
    if (v > 1) r.Fail();
    return v == 1;
}

bool Decode(const std::uint8_t* data, std::size_t size, BarChartFields& out) {
    win32::ByteReader r(data, size);
    BarChartFields f;
    if (r.U8() != kStreamVersion) return false;
    f.vertical = GetFlag(r);
    f.width = GetF64(r);
    f.spacing = GetF64(r);
    f.showAxes = GetFlag(r);
    if (GetFlag(r)) {
        const std::uint32_t length = r.U32();
        if (length > r.Left()) return false;
        const std::uint8_t* bytes = r.Bytes(length);
        std::string why;
        Ref<ISymbol> axes = bytes ? DecodeSymbol(bytes, length, why) : nullptr;
        if (!axes) return false;
        f.axes = Ask<IHostLineSymbol>(NewSymbolObject(axes));
        if (!f.axes) return false;
    }
    f.display3D = GetFlag(r);
    f.thickness = GetF64(r);
    if (GetFlag(r)) {
        const CLSID clsid = GetGuid(r);
        if (!r.Ok()) return false;
        f.callout = Ask<IUnknown>(NewTextBackground(clsid));
        if (!f.callout) return false;
    }
    if (!r.Ok() || r.Left() != 0) return false;
    out = std::move(f);
    return true;
}

class BarChartObject final : public com::Object<IHostSymbol, IHostChartSymbol, IHostBarChartSymbol,
                                                IHostChartCalloutHolder, IHostChart3D, IHostClone, IPersistStream> {
public:
    BarChartObject() = default;
    explicit BarChartObject(BarChartFields f) : f_(std::move(f)) {}

    // IHostBarChartSymbol
    HRESULT get_VerticalBars(VARIANT_BOOL* v) override { return Get(Bool(f_.vertical), v); }
    HRESULT put_VerticalBars(VARIANT_BOOL v) override { return Put(f_.vertical, v != VARIANT_FALSE); }
    HRESULT get_Width(double* v) override { return Get(f_.width, v); }
    HRESULT put_Width(double v) override { return Put(f_.width, v); }
    HRESULT get_Spacing(double* v) override { return Get(f_.spacing, v); }
    HRESULT put_Spacing(double v) override { return Put(f_.spacing, v); }
    HRESULT get_Axes(IHostLineSymbol** axes) override { return Hand(f_.axes, axes); }
    HRESULT put_Axes(IHostLineSymbol* axes) override { return Keep(f_.axes, axes); }
    HRESULT get_ShowAxes(VARIANT_BOOL* v) override { return Get(Bool(f_.showAxes), v); }
    HRESULT put_ShowAxes(VARIANT_BOOL v) override { return Put(f_.showAxes, v != VARIANT_FALSE); }

    // IHostChartCalloutHolder
    HRESULT get_Callout(IUnknown** callout) override { return Hand(f_.callout, callout); }
    HRESULT put_Callout(IUnknown* callout) override { return Keep(f_.callout, callout); }

    // IHostChart3D
    HRESULT get_Display3D(VARIANT_BOOL* v) override { return Get(Bool(f_.display3D), v); }
    HRESULT put_Display3D(VARIANT_BOOL v) override { return Put(f_.display3D, v != VARIANT_FALSE); }
    HRESULT get_Thickness(double* v) override { return Get(f_.thickness, v); }
    HRESULT put_Thickness(double v) override { return Put(f_.thickness, v); }

    // IHostClone
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new BarChartObject(f_.Copy());
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const BarChartObject* from = Of(other);
        if (!from) return E_INVALIDARG;
        if (from != this) f_ = from->f_.Copy();
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const BarChartObject* b = Of(other);
        *equal = Bool(b && (b == this || f_ == b->f_));
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(Of(other) == this);
        return S_OK;
    }

    // IPersistStream
    HRESULT GetClassID(CLSID* clsid) override { return Get(CLSID_HostBarChartSymbol, clsid); }
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        BarChartFields f;
        if (!Decode(bytes.data(), bytes.size(), f)) return E_FAIL;
        f_ = std::move(f);
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_POINTER;
        const std::vector<std::uint8_t> bytes = Encode(f_);
        if (bytes.empty()) return E_FAIL;
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        return SUCCEEDED(hr) && written == bytes.size() ? S_OK : E_FAIL;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        size->QuadPart = Encode(f_).size();
        return S_OK;
    }

private:
    static const BarChartObject* Of(IUnknown* object) {
        _com_ptr_t<IHostBarChartSymbol> chart = Ask<IHostBarChartSymbol>(object);
        return dynamic_cast<const BarChartObject*>(chart.GetInterfacePtr());
    }

    BarChartFields f_;
};

}  // namespace

_com_ptr_t<IHostBarChartSymbol> NewBarChartSymbol() {
    return _com_ptr_t<IHostBarChartSymbol>(static_cast<IHostBarChartSymbol*>(new BarChartObject), false);
}

void RegisterChartClasses() {
    com::RegisterClass(CLSID_HostBarChartSymbol, u"", [](IUnknown** out) {
        *out = static_cast<IHostBarChartSymbol*>(new BarChartObject);
        return S_OK;
    });
}

void UnregisterChartClasses() { com::UnregisterClass(CLSID_HostBarChartSymbol); }

}  // namespace hostcarto
