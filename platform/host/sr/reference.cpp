// Spatial references over PROJ.
//
// A reference keeps the bytes of the text it was made from and a summary
// (name, unit, kind). PROJ objects are per thread: each thread keeps its
// own context with the systems and transformations it has used, keyed by
// text, so references may move between threads.
#include <dlfcn.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "platform/com/ptr.h"
#include "platform/host/detail/proj_on_demand.h"
#include "platform/host/sr/detail.h"
#include "platform/win32/detail/host.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"

namespace {

// Marks the objects of this module. StateText asks for it to tell a Reference from another
// implementation of IHostSpatialReference; one that does not answer counts as having no text.
constexpr IID IID_ReferenceState = {0x5E0A51C2, 0x7B1D, 0x4C53, {0x9A, 0x61, 0x2F, 0x0D, 0x44, 0x93, 0xB8, 0x17}};

// The runtime's own view of a reference object.
struct IReferenceState : IUnknown {
    static constexpr const IID& iid = IID_ReferenceState;
    // The result points into the object and lasts no longer than it does.
    virtual const std::string& Text() const = 0;
};

// What a reference's text says, read from PROJ once per text and thread.
struct ReferenceFacts {
    bool valid = false;  // the empty text, or one PROJ reads as a system
    std::u16string name;
    // Metres per unit for a projected system, radians per unit for a geographic one (about 0.01745
    // for degrees). Stays 0 when PROJ gives no axis.
    double unit = 0;
    bool geographic = false;
    bool projected = false;
    // From here down the fields are filled for projected systems alone; ReadFacts returns before
    // them for other kinds, which keep these defaults.
    std::u16string projectedName;
    std::u16string projectionName;
    double semiMajor = 0, flattening = 0;
    // Counted in the system's own unit, which need not be the metre.
    double falseEasting = 0;
    bool hasFalseEasting = false;
    // WKT2 of the system underneath the projected one, the other end of the transformation that
    // Reference::Project runs.
    std::string geographicText;
};

ReferenceFacts ReadFacts(PJ_CONTEXT* ctx, PJ* crs, const std::string& text);

// PROJ state of the calling thread.
class ThreadProj {
public:
    // With logging off PROJ prints nothing; a failure shows up as a null object or a non-finite
    // coordinate, which the callers check.
    ThreadProj() : ctx_(proj_context_create()) { proj_log_level(ctx_, PJ_LOG_NONE); }
    // The cached objects were made with this context, so they have to go before it does.
    ~ThreadProj() {
        for (auto& [k, pj] : transforms_) proj_destroy(pj);
        for (auto& [k, pj] : systems_) proj_destroy(pj);
        proj_context_destroy(ctx_);
    }
    // The maps own raw PJ pointers, so a copy would destroy them a second time.
    ThreadProj(const ThreadProj&) = delete;
    ThreadProj& operator=(const ThreadProj&) = delete;

    PJ_CONTEXT* Context() const { return ctx_; }

    // The coordinate system of a text, null when it names none.
    PJ* System(const std::string& text) {
        // The cache owns what is returned here and callers do not destroy it. The key is the exact
        // text, so two spellings of one system take two entries.
        auto it = systems_.find(text);
        if (it != systems_.end()) return it->second;
        // There is no eviction by age: once more than 256 texts are held the whole cache goes,
        // transformations included.
        if (systems_.size() > 256) Flush();
        PJ* pj = proj_create(ctx_, text.c_str());
        // proj_create also reads things that are not systems, such as a pipeline or a bare
        // ellipsoid; those count as naming none.
        if (pj && !proj_is_crs(pj)) {
            proj_destroy(pj);
            pj = nullptr;
        }
        // A null is stored too, so a text that PROJ rejects is not parsed again at each call.
        systems_.emplace(text, pj);
        return pj;
    }

    // The facts of a text; a text naming no system has only its name
    // ("Unknown" for the empty text).
    std::shared_ptr<const ReferenceFacts> FactsOf(const std::string& text) {
        // Facts hold plain values and no PJ, so unlike the other two maps their results may be
        // kept by objects that move to other threads.
        auto it = facts_.find(text);
        if (it != facts_.end()) return it->second;
        ReferenceFacts f;
        if (text.empty()) {
            f.valid = true;
            f.name = u"Unknown";
        } else if (PJ* crs = System(text)) {
            f = ReadFacts(ctx_, crs, text);
        }
        // Clearing drops just the cache's share; references that already hold a facts pointer keep
        // their facts alive.
        if (facts_.size() > 256) facts_.clear();
        return facts_.emplace(text, std::make_shared<const ReferenceFacts>(std::move(f))).first->second;
    }

    // The x/y-ordered transformation between two texts, null when none.
    PJ* Transform(const std::string& from, const std::string& to) {
        // The key is ordered: from A to B and from B to A are separate entries.
        auto key = std::make_pair(from, to);
        auto it = transforms_.find(key);
        if (it != transforms_.end()) return it->second;
        PJ* a = System(from);
        PJ* b = System(to);
        PJ* t = nullptr;
        if (a && b) {
            if (PJ* raw = proj_create_crs_to_crs_from_pj(ctx_, a, b, nullptr, nullptr)) {
                // PROJ follows the axis order a system declares, so EPSG:4326 would take latitude
                // first. The normalized copy takes longitude or easting as x. It is a new object,
                // so raw is destroyed whether or not it could be made.
                t = proj_normalize_for_visualization(ctx_, raw);
                proj_destroy(raw);
            }
        }
        // A missing transformation is remembered as null as well.
        transforms_.emplace(std::move(key), t);
        return t;
    }

private:
    void Flush() {
        for (auto& [k, pj] : transforms_) proj_destroy(pj);
        transforms_.clear();
        for (auto& [k, pj] : systems_) proj_destroy(pj);
        systems_.clear();
    }

    PJ_CONTEXT* ctx_;
    std::map<std::string, PJ*> systems_;
    std::map<std::pair<std::string, std::string>, PJ*> transforms_;
    std::map<std::string, std::shared_ptr<const ReferenceFacts>> facts_;
};

// Built at a thread's first call and destroyed when that thread ends. A PJ obtained through it
// must not be handed to another thread.
ThreadProj& Proj() {
    thread_local ThreadProj p;
    return p;
}

// Passing the length keeps embedded nulls and gives an empty BSTR for an empty string. The
// receiver of the BSTR frees it.
BSTR NewBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// The quoted text behind the first `key[` of a WKT1 text (any case), or
// empty.
std::string Wkt1Name(const std::string& text, const std::string& key) {
    std::string upper(text);
    // Upper-casing works byte by byte and keeps the length, so a position found in upper is valid
    // in text. The unsigned char parameter matters because toupper is undefined for negative
    // values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The bracket must follow the key directly. For projcs["Zone 5",GEOGCS["G"... and the key
    // PROJCS, at is 0, the quotes enclose Zone 5, and that is returned in its original case.
    std::size_t at = upper.find(key + "[");
    if (at == std::string::npos) return {};
    std::size_t open = text.find('"', at);
    if (open == std::string::npos) return {};
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

// Needs a non-null crs that was made in ctx from this same text. The text is searched again
// because names written in WKT1 win over those PROJ reports.
ReferenceFacts ReadFacts(PJ_CONTEXT* ctx, PJ* crs, const std::string& text) {
    ReferenceFacts f;
    f.valid = true;
    if (const char* n = proj_get_name(crs)) f.name = win32::detail::Utf16FromUtf8(n);
    const PJ_TYPE type = proj_get_type(crs);
    f.geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    if (PJ* cs = proj_crs_get_coordinate_system(ctx, crs)) {
        double factor = 0;
        // The first axis speaks for the whole system; only its conversion factor to the SI unit is
        // asked for.
        if (proj_cs_get_axis_info(ctx, cs, 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr))
            f.unit = factor;
        proj_destroy(cs);
    }
    f.projected = type == PJ_TYPE_PROJECTED_CRS;
    if (!f.projected) return f;
    // The projected system's names, spheroid and false easting.
    f.projectedName = f.name;
    // Takes the name as the text spells it. A text without PROJCS, such as an EPSG code or WKT2,
    // keeps the name PROJ gave.
    std::string wktName = Wkt1Name(text, "PROJCS");
    if (!wktName.empty()) f.projectedName = win32::detail::Utf16FromUtf8(wktName);
    if (PJ* ellipsoid = proj_get_ellipsoid(ctx, crs)) {
        double a = 0, b = 0, inverseFlattening = 0;
        int computed = 0;
        if (proj_ellipsoid_get_parameters(ctx, ellipsoid, &a, &b, &computed, &inverseFlattening)) {
            f.semiMajor = a;
            // PROJ gives an inverse flattening of 0 for a sphere, where dividing would fail; a
            // equals b there, so the other branch yields 0. For 298.257223563 the result is about
            // 0.0033528.
            f.flattening = inverseFlattening != 0 ? 1.0 / inverseFlattening : (a - b) / a;
        }
        proj_destroy(ellipsoid);
    }
    if (PJ* op = proj_crs_get_coordoperation(ctx, crs)) {
        const char* method = nullptr;
        if (proj_coordoperation_get_method_info(ctx, op, &method, nullptr, nullptr) && method)
            f.projectionName = win32::detail::Utf16FromUtf8(method);
        int count = proj_coordoperation_get_param_count(ctx, op);
        for (int i = 0; i < count; ++i) {
            const char* pname = nullptr;
            const char* code = nullptr;
            double value = 0, unitFactor = 0;
            if (!proj_coordoperation_get_param(ctx, op, i, &pname, nullptr, &code, &value, nullptr, &unitFactor,
                                               nullptr, nullptr, nullptr, nullptr))
                continue;
            // False easting (8806) or easting at false origin (8826).
            if (code && (std::string(code) == "8806" || std::string(code) == "8826")) {
                // The parameter carries its own unit, which can differ from that of the axes, so
                // it goes through metres. With 500000 in metres and axes in feet of 0.3048 m, the
                // result is about 1640419.95. Without a known axis unit the value is kept as it
                // stands. f.unit must therefore be read before this loop.
                double metres = value * unitFactor;
                f.falseEasting = f.unit > 0 ? metres / f.unit : value;
                f.hasFalseEasting = true;
            }
        }
        proj_destroy(op);
    }
    // Runs after the operation was read so that the WKT1 spelling replaces PROJ's method name.
    std::string wktProjection = Wkt1Name(text, "PROJECTION");
    if (!wktProjection.empty()) f.projectionName = win32::detail::Utf16FromUtf8(wktProjection);
    if (PJ* geographic = proj_crs_get_geodetic_crs(ctx, crs)) {
        // The string belongs to the geographic object, so it is copied before that object is
        // destroyed.
        if (const char* g = proj_as_wkt(ctx, geographic, PJ_WKT2_2019, nullptr)) f.geographicText = g;
        proj_destroy(geographic);
    }
    return f;
}

// One immutable reference: no method changes the text, its UTF-16 form or the facts after
// construction. It holds no PJ; methods that need one look it up by text in the calling thread's
// ThreadProj, which is what lets the object be used from several threads. The projected interfaces
// are refused by QueryInterface unless the facts say projected.
class Reference final : public com::Object<IHostSpatialReference, IHostSpatialReferenceExport, IHostClone,
                                           IHostUnknownCoordinateSystem, IReferenceState,
                                           IHostProjectedCoordinateSystem, IHostProjectedSystemInfo> {
public:
    explicit Reference(std::string text)
        : text_(std::move(text)), wide_(win32::detail::Utf16FromUtf8(text_)), facts_(Proj().FactsOf(text_)) {}
    // The base is left out of the initializers and so default-constructed: the copy takes over no
    // base state from the source. The facts are shared, not read again.
    Reference(const Reference& from) : text_(from.text_), wide_(from.wide_), facts_(from.facts_) {}

    // Projects one point between the geographic system and this one.
    HRESULT Project(double* x, double* y, bool forward) {
        if (!x || !y) return E_POINTER;
        if (!facts_->projected || facts_->geographicText.empty()) return E_FAIL;
        // Looked up at each call because the cached object belongs to the calling thread, which
        // need not be the one that made this reference.
        PJ* t = Proj().Transform(facts_->geographicText, text_);
        if (!t) return E_FAIL;
        // Both directions use one cached transformation. Forward takes longitude and latitude and
        // gives easting and northing; inverse goes back.
        PJ_COORD c = proj_trans(t, forward ? PJ_FWD : PJ_INV, proj_coord(*x, *y, 0, 0));
        // PROJ answers a point it cannot convert with infinities. Returning here leaves the
        // caller's x and y as they were.
        if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return E_FAIL;
        *x = c.xy.x;
        *y = c.xy.y;
        return S_OK;
    }

    HRESULT GetSpheroid(double* a, double* f) override {
        if (!a || !f) return E_POINTER;
        // A real spheroid has a positive axis; 0 means PROJ supplied no ellipsoid.
        if (facts_->semiMajor <= 0) return E_FAIL;
        *a = facts_->semiMajor;
        *f = facts_->flattening;
        return S_OK;
    }
    HRESULT GetProjectionName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = NewBstr(facts_->projectionName);
        return S_OK;
    }
    HRESULT GetFalseEasting(double* value) override {
        if (!value) return E_POINTER;
        // Separates a projection without the parameter from one whose false easting is 0.
        if (!facts_->hasFalseEasting) return E_FAIL;
        *value = facts_->falseEasting;
        return S_OK;
    }
    HRESULT GetMetresPerUnit(double* metres) override {
        if (!metres) return E_POINTER;
        *metres = facts_->unit;
        return S_OK;
    }
    HRESULT Forward(double* x, double* y) override { return Project(x, y, true); }
    HRESULT Inverse(double* x, double* y) override { return Project(x, y, false); }
    HRESULT GetSystemName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = NewBstr(facts_->projectedName);
        return S_OK;
    }

    bool Valid() const { return facts_->valid; }

    // Narrows what the base would offer: the unknown-system interface goes with the empty text
    // alone, and the projected ones with a projected system. Neither condition can change during
    // the object's life, so the answers stay consistent as COM requires.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if ((riid == IID_IHostUnknownCoordinateSystem && !text_.empty()) ||
            ((riid == IID_IHostProjectedCoordinateSystem || riid == IID_IHostProjectedSystemInfo) && !facts_->projected)) {
            if (ppv) *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }

    HRESULT GetName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = NewBstr(facts_->name);
        return S_OK;
    }
    HRESULT GetUnitFactor(double* factor) override {
        if (!factor) return E_POINTER;
        *factor = facts_->unit;
        return S_OK;
    }
    HRESULT IsGeographic(VARIANT_BOOL* g) override {
        if (!g) return E_POINTER;
        *g = facts_->geographic ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // Counts UTF-16 units with the terminating null, so a three-letter text gives 4. The empty
    // text reports 0.
    HRESULT GetExportSize(LONG* size) override {
        if (!size) return E_POINTER;
        *size = text_.empty() ? 0 : static_cast<LONG>(wide_.size() + 1);
        return S_OK;
    }
    HRESULT ExportToText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = NewBstr(wide_);
        return S_OK;
    }
    // Works in two calls: with a null buffer it reports the size needed, then with a buffer of at
    // least that many units it copies. A buffer that is too small gets nothing and leaves size
    // unchanged.
    HRESULT ExportToBuffer(LONG* size, WCHAR* buffer) override {
        if (!size) return E_POINTER;
        const auto need = static_cast<LONG>(wide_.size() + 1);
        if (!buffer) {
            *size = need;
            return S_OK;
        }
        if (*size < need) return E_INVALIDARG;
        wide_.copy(buffer, wide_.size());
        // copy writes no terminator, hence this line and the extra unit in need.
        buffer[wide_.size()] = 0;
        *size = need;
        return S_OK;
    }

    // The new object's first reference passes to the caller, who releases it.
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new Reference(*this);
        return S_OK;
    }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        // Another object may be clonable without being a spatial reference; o is then null and the
        // answer is false, not an error.
        _com_ptr_t<IHostSpatialReference> o(other);
        *equal = o && host::detail::SameSystem(this, o) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // One object can have a different pointer for each interface, so the identity pointers are
    // compared and not the arguments. A clone is equal but not identical.
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = other && com::IdentityOf(other) == Identity() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    const std::string& Text() const override { return text_; }

private:
    // Must stay the first member: the constructor moves its argument into text_ and then builds
    // wide_ and facts_ from text_.
    std::string text_;
    std::u16string wide_;
    std::shared_ptr<const ReferenceFacts> facts_;
};

const std::string kEmpty;

// The whole of a file, false when it cannot be opened.
bool ReadWhole(const std::string& hostPath, std::string& text) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    // Read in binary, so line ends stay as they are. An empty file gives an empty text and still
    // counts as read.
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// The pointer returned refers into the object, so a caller must hold its own reference for as long
// as it reads the text.
const std::string* StateText(IUnknown* o) {
    if (!o) return nullptr;
    IReferenceState* s = nullptr;
    if (FAILED(o->QueryInterface(IID_ReferenceState, reinterpret_cast<void**>(&s)))) return nullptr;
    const std::string* t = &s->Text();
    s->Release();  // the caller holds the object
    return t;
}

class ReferenceFactory final : public com::Object<IHostSpatialReferenceFactory> {
public:
    HRESULT CreateFromText(BSTR text, IHostSpatialReference** reference, LONG* charsRead) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        if (charsRead) *charsRead = 0;
        std::string utf8;
        // A null text, one that does not convert to UTF-8 and an empty one are refused alike; an
        // unknown system is made through CreateUnknown instead.
        if (!text || !win32::detail::Utf8FromUtf16(std::u16string_view(text, SysStringLen(text)), utf8) ||
            utf8.empty())
            return E_INVALIDARG;
        auto r = host::detail::ReferenceFromText(utf8);
        if (!r) return E_INVALIDARG;
        *reference = r.Detach();
        // The text is taken whole or not at all, so this is its full length or, after a failure,
        // the 0 set above.
        if (charsRead) *charsRead = static_cast<LONG>(SysStringLen(text));
        return S_OK;
    }
    HRESULT CreateFromFile(BSTR path, IHostSpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        if (!path) return E_INVALIDARG;
        std::string text;
        // Any failure to open is reported as a file not found. A file that opens but names no
        // system gives E_INVALIDARG below.
        if (!ReadWhole(win32::HostPath(path), text)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        auto r = host::detail::ReferenceFromText(text);
        if (!r) return E_INVALIDARG;
        *reference = r.Detach();
        return S_OK;
    }
    HRESULT CreateUnknown(IHostSpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = host::detail::UnknownReference().Detach();
        return S_OK;
    }
};

}  // namespace

namespace host {

_com_ptr_t<IHostSpatialReference> ReferenceFromText(const std::string& text) {
    if (text.empty()) return nullptr;
    auto* r = new Reference(text);
    // Takes over the reference that new came with, without adding one. Wrapping before the check
    // lets the pointer free the object when the text is not valid.
    _com_ptr_t<IHostSpatialReference> p(static_cast<IHostSpatialReference*>(r), false);
    if (!r->Valid()) return nullptr;
    return p;
}

_com_ptr_t<IHostSpatialReference> ReferenceBeside(const std::string& dataPath) {
    if (dataPath.size() < 4) return nullptr;
    // Expects a three-letter extension with its dot: /d/roads.shp is cut to /d/roads and looked up
    // with .prj. The length check above keeps the subtraction from wrapping.
    const std::string prj = win32::FindWithExtension(dataPath.substr(0, dataPath.size() - 4), ".prj");
    std::string text;
    if (prj.empty() || !ReadWhole(prj, text)) return nullptr;
    return ReferenceFromText(text);
}

// Builds the calling thread's PROJ state ahead of its first use; other threads still build their
// own.
void PrepareReferences() { Proj(); }

void LimitDatabaseCache() {
    constexpr long long kLimit = 64 * 1024;
    static std::once_flag once;
    std::call_once(once, [] {
        // The library PROJ loads, loaded here first; it stays, with its limit.
        void* sqlite = dlopen("libsqlite3.so.0", RTLD_NOW);
        // Without the library nothing is limited and nothing fails.
        if (!sqlite) return;
        using Limit = long long (*)(long long);
        // A negative argument asks for the current limit without changing it, and 0 means none is
        // set. A limit already chosen elsewhere in the process is thus left alone.
        if (auto limit = reinterpret_cast<Limit>(dlsym(sqlite, "sqlite3_soft_heap_limit64")); limit && limit(-1) == 0)
            limit(kLimit);
    });
}

// Skips ReferenceFromText, which refuses the empty text that marks an unknown system.
_com_ptr_t<IHostSpatialReference> UnknownReference() {
    return _com_ptr_t<IHostSpatialReference>(static_cast<IHostSpatialReference*>(new Reference("")), false);
}

}  // namespace host

namespace host::detail {

// Null and references of another implementation both come out as the empty text, so the functions
// below treat them as unknown.
std::string TextOf(IHostSpatialReference* reference) {
    const std::string* t = StateText(reference);
    return t ? *t : kEmpty;
}

bool SameSystem(IHostSpatialReference* a, IHostSpatialReference* b) {
    const std::string ta = TextOf(a), tb = TextOf(b);
    // Two unknown systems count as the same; an unknown and a known one do not.
    if (ta.empty() || tb.empty()) return ta.empty() && tb.empty();
    if (ta == tb) return true;
    ThreadProj& p = Proj();
    PJ* x = p.System(ta);
    PJ* y = p.System(tb);
    // Latitude-first and longitude-first forms of one geographic system count as equal. That fits
    // Transform, which puts x first in either case.
    return x && y && proj_is_equivalent_to_with_ctx(p.Context(), x, y, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
}

HRESULT TransformPoints(IHostSpatialReference* from, IHostSpatialReference* to, double* xy, std::size_t n) {
    const std::string ta = TextOf(from), tb = TextOf(to);
    // S_FALSE tells the caller that the coordinates were left as they are, because a system is
    // unknown or both are the same. SUCCEEDED accepts it, so a caller who cares must compare.
    if (ta.empty() || tb.empty() || SameSystem(from, to)) return S_FALSE;
    ThreadProj& p = Proj();
    PJ* t = p.Transform(ta, tb);
    if (!t) return E_FAIL;
    // Results gather here first, so one point that fails leaves the whole input array unchanged.
    // Point i takes the places 2i and 2i + 1.
    std::unique_ptr<double[]> out(new double[2 * n]);
    for (std::size_t i = 0; i < n; ++i) {
        PJ_COORD c = proj_coord(xy[2 * i], xy[2 * i + 1], 0, 0);
        c = proj_trans(t, PJ_FWD, c);
        if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return E_FAIL;
        out[2 * i] = c.xy.x;
        out[2 * i + 1] = c.xy.y;
    }
    std::copy(out.get(), out.get() + 2 * n, xy);
    return S_OK;
}

HRESULT TransformBox(IHostSpatialReference* from, IHostSpatialReference* to, double box[4]) {
    const std::string ta = TextOf(from), tb = TextOf(to);
    if (ta.empty() || tb.empty() || SameSystem(from, to)) return S_FALSE;
    ThreadProj& p = Proj();
    PJ* t = p.Transform(ta, tb);
    if (!t) return E_FAIL;
    double r[4];
    // Transforming the four corners would miss edges that bend outward, so PROJ also samples 21
    // points along each edge. The result goes to r and reaches box only on success.
    if (!proj_trans_bounds(p.Context(), t, PJ_FWD, box[0], box[1], box[2], box[3], &r[0], &r[1], &r[2], &r[3], 21))
        return E_FAIL;
    std::copy(r, r + 4, box);
    return S_OK;
}

HRESULT CreateReferenceFactory(IUnknown** out) {
    *out = (new ReferenceFactory)->Identity();
    return S_OK;
}

}  // namespace host::detail
