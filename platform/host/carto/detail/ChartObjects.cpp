/*
 * Implements the bar, pie and stacked chart symbols as COM objects over one shared record of
 * fields. A class template holds that record and answers copying, comparison, callout, 3-D
 * settings and streaming for every kind; the three final classes add the properties of their own
 * interfaces on top. Saving turns the record into a versioned byte sequence, and loading rebuilds
 * a complete record before it replaces the object's own. Objects come either from the New
 * functions or from the class table once the classes are registered there.
 */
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

// First byte of every saved chart. Decode refuses any other value, so a change to the byte layout
// needs a new number here and a decision about streams already saved.
constexpr std::uint8_t kStreamVersion = 1;

enum class ChartKind { Bar, Pie, Stacked };

// Every chart's fields; each kind persists and compares its own.
struct ChartFields {
    // Selects which fields are compared and streamed. ChartObject sets it from its template
    // argument, and Decode sets it from the kind the caller passes, since the stream itself does
    // not record it.
    ChartKind kind = ChartKind::Bar;
    bool vertical = false;        // bar, stacked
    double width = 6, spacing = 0;  // width: bar, stacked; spacing: bar
    bool geographic = true;       // pie
    double angle = 90, tilt = 0;  // pie
    _com_ptr_t<IHostLineSymbol> line;  // the bar's axes, the others' outline
    // Kept apart from the line pointer: a new chart has this flag set while line is still null,
    // and the stream stores the two separately.
    bool showLine = true;
    _com_ptr_t<IUnknown> callout;
    bool display3D = false;
    double thickness = 0;

    ChartFields Copy() const {
        // The memberwise copy only shares the line and callout pointers, so both are replaced
        // below with copies of their own. A new pointer field needs the same step, or a clone and
        // its source would hold one object between them.
        ChartFields c = *this;
        c.line = CopyOf<IHostLineSymbol>(line);
        c.callout = CopyOf<IUnknown>(callout);
        return c;
    }
    bool operator==(const ChartFields& o) const {
        // Fields that every kind uses are settled first; doubles are compared exactly, without
        // tolerance.
        if (kind != o.kind || showLine != o.showLine || display3D != o.display3D || thickness != o.thickness ||
            !SameObject(line, o.line) || !SameObject(callout, o.callout))
            return false;
        // Only the fields that mean something for the kind count. Two pies with different widths
        // are still equal, while two bars with widths 6 and 7 are not.
        switch (kind) {
            case ChartKind::Bar:
                return vertical == o.vertical && width == o.width && spacing == o.spacing;
            case ChartKind::Pie:
                return geographic == o.geographic && angle == o.angle && tilt == o.tilt;
            case ChartKind::Stacked:
                return vertical == o.vertical && width == o.width;
        }
        return false;
    }
};

// Writes 16 bytes (4 + 2 + 2 + 8) field by field; GetGuid must read them in the same order.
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
    // Bytes gives null when the data runs short; Data4 then stays zero, and the caller must check
    // the reader before using the result.
    if (const std::uint8_t* b = r.Bytes(sizeof g.Data4)) std::memcpy(g.Data4, b, sizeof g.Data4);
    return g;
}

// Empty for a chart whose line is no symbol of this model.
std::vector<std::uint8_t> Encode(const ChartFields& f) {
    // An absent line and a line that cannot be encoded both end up as an empty vector here; the
    // next check tells them apart, since only the second has f.line set.
    const std::vector<std::uint8_t> line = f.line ? EncodeSymbol(SymbolOfObject(f.line)) : std::vector<std::uint8_t>{};
    if (f.line && line.empty()) return {};
    win32::ByteWriter w;
    // The order of writes from here on is the format, and Decode mirrors it step by step. With
    // eight bytes per double, a pie without line or callout takes 1 + 1 + 8 + 1 + 1 + 1 + 8 + 8 +
    // 1 = 30 bytes, and a stacked chart, which has neither spacing nor tilt, takes 22.
    w.U8(kStreamVersion);
    if (f.kind == ChartKind::Pie) {
        w.U8(f.geographic ? 1 : 0);
        PutF64(w, f.angle);
    } else {
        w.U8(f.vertical ? 1 : 0);
        PutF64(w, f.width);
        if (f.kind == ChartKind::Bar) PutF64(w, f.spacing);
    }
    w.U8(f.showLine ? 1 : 0);
    // Presence flag, then length and bytes. The length lets Decode hand exactly the symbol's part
    // to DecodeSymbol.
    w.U8(line.empty() ? 0 : 1);
    if (!line.empty()) {
        w.U32(static_cast<std::uint32_t>(line.size()));
        w.Bytes(line.data(), line.size());
    }
    w.U8(f.display3D ? 1 : 0);
    PutF64(w, f.thickness);
    if (f.kind == ChartKind::Pie) PutF64(w, f.tilt);
    CLSID callout{};
    _com_ptr_t<IPersist> persist = Ask<IPersist>(f.callout);
    // Of the callout only the class identifier goes into the stream, so a loaded chart gets a new
    // callout of that class with its initial settings. A callout that cannot name its class is
    // written as absent.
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

// Fills a local record and hands it to out only at the very end, so out is untouched on every
// false return. Fields the kind does not stream keep their defaults.
bool Decode(const std::uint8_t* data, std::size_t size, ChartKind kind, ChartFields& out) {
    win32::ByteReader r(data, size);
    ChartFields f;
    f.kind = kind;
    if (r.U8() != kStreamVersion) return false;
    if (kind == ChartKind::Pie) {
        f.geographic = GetFlag(r);
        f.angle = GetF64(r);
    } else {
        f.vertical = GetFlag(r);
        f.width = GetF64(r);
        if (kind == ChartKind::Bar) f.spacing = GetF64(r);
    }
    f.showLine = GetFlag(r);
    if (GetFlag(r)) {
        const std::uint32_t length = r.U32();
        // Checked before the bytes are taken: a length of 500 with 40 bytes left ends the decoding
        // here.
        if (length > r.Left()) return false;
        const std::uint8_t* bytes = r.Bytes(length);
        std::string why;
        Ref<ISymbol> line = bytes ? DecodeSymbol(bytes, length, why) : nullptr;
        if (!line) return false;
        // The decoded symbol may be of another sort, such as a marker; asking for the line
        // interface rejects it.
        f.line = Ask<IHostLineSymbol>(NewSymbolObject(line));
        if (!f.line) return false;
    }
    f.display3D = GetFlag(r);
    f.thickness = GetF64(r);
    if (kind == ChartKind::Pie) f.tilt = GetF64(r);
    if (GetFlag(r)) {
        const CLSID clsid = GetGuid(r);
        // A half-read identifier must not be used to create an object, so the reader is checked
        // before the final test.
        if (!r.Ok()) return false;
        f.callout = Ask<IUnknown>(NewTextBackground(clsid));
        if (!f.callout) return false;
    }
    // Catches bad flags and short reads from the earlier steps, and also refuses leftover bytes:
    // the data must hold one chart and nothing more.
    if (!r.Ok() || r.Left() != 0) return false;
    out = std::move(f);
    return true;
}

// What every chart answers: the callout, the 3-D settings, copies and the
// stream. Derived is the final class, Kind its fields' kind.
template <class Derived, ChartKind Kind, class... Members>
class ChartObject : public com::Object<IHostSymbol, IHostChartSymbol, Members..., IHostChartCalloutHolder,
                                       IHostChart3D, IHostClone, IPersistStream> {
public:
    ChartObject() { f_.kind = Kind; }
    explicit ChartObject(ChartFields f) : f_(std::move(f)) {}

    // IHostChartCalloutHolder
    HRESULT get_Callout(IUnknown** callout) override { return Hand(f_.callout, callout); }
    HRESULT put_Callout(IUnknown* callout) override { return Keep(f_.callout, callout); }

    // IHostChart3D
    HRESULT get_Display3D(VARIANT_BOOL* v) override { return Get(Bool(f_.display3D), v); }
    HRESULT put_Display3D(VARIANT_BOOL v) override { return Put(f_.display3D, v != VARIANT_FALSE); }
    HRESULT get_Thickness(double* v) override { return Get(f_.thickness, v); }
    HRESULT put_Thickness(double v) override { return Put(f_.thickness, v); }
    // Kind is fixed at compile time, so bar and stacked charts answer E_NOTIMPL and leave *v
    // unwritten, although they answer the interface itself.
    HRESULT get_Tilt(double* v) override { return Kind == ChartKind::Pie ? Get(f_.tilt, v) : E_NOTIMPL; }
    HRESULT put_Tilt(double v) override { return Kind == ChartKind::Pie ? Put(f_.tilt, v) : E_NOTIMPL; }

    // IHostClone
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new Derived(f_.Copy());
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const ChartObject* from = Of(other);
        if (!from) return E_INVALIDARG;
        // Skips the deep copy when an object is assigned to itself.
        if (from != this) f_ = from->f_.Copy();
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const ChartObject* b = Of(other);
        *equal = Bool(b && (b == this || f_ == b->f_));
        return S_OK;
    }
    // Identity means the very same object, where IsEqual also accepts another object with equal
    // fields.
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(Of(other) == this);
        return S_OK;
    }

    // IPersistStream
    HRESULT GetClassID(CLSID* clsid) override { return Get(Derived::kClass, clsid); }
    // S_OK is COM's answer for "changed since the last save". Changes are not tracked, so a
    // container that asks will save each time.
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        // Reads to the end of the stream, because Decode wants the whole chart at once. The chart
        // must therefore be the last thing in the stream.
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        // Decoding into a local record keeps the object as it was when the data is refused.
        ChartFields f;
        if (!Decode(bytes.data(), bytes.size(), Kind, f)) return E_FAIL;
        f_ = std::move(f);
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_POINTER;
        const std::vector<std::uint8_t> bytes = Encode(f_);
        // A successful encoding has at least the version byte, so empty can only mean failure.
        if (bytes.empty()) return E_FAIL;
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        // A short write counts as failure even when the stream reports success.
        return SUCCEEDED(hr) && written == bytes.size() ? S_OK : E_FAIL;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Exact rather than an upper bound, at the cost of a full encoding on each call.
        size->QuadPart = Encode(f_).size();
        return S_OK;
    }

protected:
    // The same final class only: a bar chart is never equal to a pie.
    static const ChartObject* Of(IUnknown* object) {
        // Any chart kind passes this query; the cast below does the telling apart. The returned
        // pointer holds no reference of its own, so it is valid only while the caller keeps the
        // object alive.
        _com_ptr_t<IHostChart3D> chart = Ask<IHostChart3D>(object);
        return dynamic_cast<const Derived*>(chart.GetInterfacePtr());
    }

    ChartFields f_;
};

class BarChartObject final : public ChartObject<BarChartObject, ChartKind::Bar, IHostBarChartSymbol> {
public:
    // Read by GetClassID in the base and by Register, so the saved identity and the registered one
    // cannot differ.
    static constexpr const CLSID& kClass = CLSID_HostBarChartSymbol;
    using ChartObject::ChartObject;

    HRESULT get_VerticalBars(VARIANT_BOOL* v) override { return Get(Bool(f_.vertical), v); }
    // Any nonzero value counts as true, not just VARIANT_TRUE, which is -1.
    HRESULT put_VerticalBars(VARIANT_BOOL v) override { return Put(f_.vertical, v != VARIANT_FALSE); }
    HRESULT get_Width(double* v) override { return Get(f_.width, v); }
    HRESULT put_Width(double v) override { return Put(f_.width, v); }
    HRESULT get_Spacing(double* v) override { return Get(f_.spacing, v); }
    HRESULT put_Spacing(double v) override { return Put(f_.spacing, v); }
    // The axes live in the same line field as the other charts' outline, which lets the base copy,
    // compare and stream them without knowing the kind.
    HRESULT get_Axes(IHostLineSymbol** axes) override { return Hand(f_.line, axes); }
    HRESULT put_Axes(IHostLineSymbol* axes) override { return Keep(f_.line, axes); }
    HRESULT get_ShowAxes(VARIANT_BOOL* v) override { return Get(Bool(f_.showLine), v); }
    HRESULT put_ShowAxes(VARIANT_BOOL v) override { return Put(f_.showLine, v != VARIANT_FALSE); }
};

class PieChartObject final
    : public ChartObject<PieChartObject, ChartKind::Pie, IHostPieChartSymbol, IHostMarkerSymbol> {
public:
    static constexpr const CLSID& kClass = CLSID_HostPieChartSymbol;
    using ChartObject::ChartObject;

    HRESULT get_Geographic(VARIANT_BOOL* v) override { return Get(Bool(f_.geographic), v); }
    HRESULT put_Geographic(VARIANT_BOOL v) override { return Put(f_.geographic, v != VARIANT_FALSE); }
    HRESULT get_Outline(IHostLineSymbol** outline) override { return Hand(f_.line, outline); }
    HRESULT put_Outline(IHostLineSymbol* outline) override { return Keep(f_.line, outline); }
    HRESULT get_UseOutline(VARIANT_BOOL* v) override { return Get(Bool(f_.showLine), v); }
    HRESULT put_UseOutline(VARIANT_BOOL v) override { return Put(f_.showLine, v != VARIANT_FALSE); }

    // IHostMarkerSymbol: the start angle only.
    HRESULT GetColor(IHostColor**) override { return E_NOTIMPL; }
    HRESULT GetSize(double*) override { return E_NOTIMPL; }
    HRESULT PutColor(IHostColor*) override { return E_NOTIMPL; }
    HRESULT PutSize(double) override { return E_NOTIMPL; }
    // The same field that is streamed and compared for a pie, so a change made through the marker
    // interface survives cloning and saving.
    HRESULT get_Angle(double* v) override { return Get(f_.angle, v); }
    HRESULT put_Angle(double v) override { return Put(f_.angle, v); }
    HRESULT get_XOffset(double*) override { return E_NOTIMPL; }
    HRESULT put_XOffset(double) override { return E_NOTIMPL; }
    HRESULT get_YOffset(double*) override { return E_NOTIMPL; }
    HRESULT put_YOffset(double) override { return E_NOTIMPL; }
};

// Offers no spacing property; the field stays at 0 here, and neither the comparison nor the stream
// looks at it for this kind.
class StackedChartObject final
    : public ChartObject<StackedChartObject, ChartKind::Stacked, IHostStackedChartSymbol> {
public:
    static constexpr const CLSID& kClass = CLSID_HostStackedChartSymbol;
    using ChartObject::ChartObject;

    HRESULT get_VerticalBars(VARIANT_BOOL* v) override { return Get(Bool(f_.vertical), v); }
    HRESULT put_VerticalBars(VARIANT_BOOL v) override { return Put(f_.vertical, v != VARIANT_FALSE); }
    HRESULT get_Width(double* v) override { return Get(f_.width, v); }
    HRESULT put_Width(double v) override { return Put(f_.width, v); }
    HRESULT get_Outline(IHostLineSymbol** outline) override { return Hand(f_.line, outline); }
    HRESULT put_Outline(IHostLineSymbol* outline) override { return Keep(f_.line, outline); }
    HRESULT get_UseOutline(VARIANT_BOOL* v) override { return Get(Bool(f_.showLine), v); }
    HRESULT put_UseOutline(VARIANT_BOOL v) override { return Put(f_.showLine, v != VARIANT_FALSE); }
};

template <class Object, class I>
_com_ptr_t<I> New() {
    // A new object already carries one reference for its creator; false makes the pointer take
    // that one over instead of adding a second, which would leak the object.
    return _com_ptr_t<I>(static_cast<I*>(new Object), false);
}

template <class Object, class I>
void Register() {
    com::RegisterClass(Object::kClass, u"", [](IUnknown** out) {
        *out = static_cast<I*>(new Object);
        return S_OK;
    });
}

}  // namespace

_com_ptr_t<IHostBarChartSymbol> NewBarChartSymbol() { return New<BarChartObject, IHostBarChartSymbol>(); }
_com_ptr_t<IHostPieChartSymbol> NewPieChartSymbol() { return New<PieChartObject, IHostPieChartSymbol>(); }
_com_ptr_t<IHostStackedChartSymbol> NewStackedChartSymbol() {
    return New<StackedChartObject, IHostStackedChartSymbol>();
}

void RegisterChartClasses() {
    Register<BarChartObject, IHostBarChartSymbol>();
    Register<PieChartObject, IHostPieChartSymbol>();
    Register<StackedChartObject, IHostStackedChartSymbol>();
}

void UnregisterChartClasses() {
    // Must name the same classes as RegisterChartClasses; one added there but not here would stay
    // in the table.
    for (const CLSID& clsid : {CLSID_HostBarChartSymbol, CLSID_HostPieChartSymbol, CLSID_HostStackedChartSymbol})
        com::UnregisterClass(clsid);
}

}  // namespace hostcarto
