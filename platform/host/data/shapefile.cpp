// Shapefile workspaces over GDAL/OGR's shapefile driver.
//
// A class reads its schema once when it is opened; every cursor opens the
// file anew, so cursors are independent of each other and of the class.
// The driver decodes the .cpg or LDID code page of the .dbf into UTF-8 and
// uses the .qix spatial index when there is one.
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/data/field_objects.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/gdal_on_demand.h"
#include "platform/host/geometry/detail.h"
#include "platform/host/geometry/shape_record.h"
#include "platform/host/sr/detail.h"
#include "platform/win32/detail/host.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

namespace {

using host::detail::ShapeData;

std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }
BSTR NewBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }
HRESULT OutText(BSTR* out, const std::u16string& s) {
    if (!out) return E_POINTER;
    *out = NewBstr(s);
    return S_OK;
}
std::u16string Wide(const char* utf8) { return win32::detail::Utf16FromUtf8(utf8 ? utf8 : ""); }

// A BSTR of UTF-8 text; ASCII text (most attribute values) is widened in
// place without the intermediate string.
BSTR NewBstrFromUtf8(const char* utf8) {
    const std::size_t n = std::strlen(utf8);
    if (std::all_of(utf8, utf8 + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (b) std::copy(utf8, utf8 + n, b);
        return b;
    }
    return NewBstr(Wide(utf8));
}

// The absolute, normalised host path of a path text in either form.
std::string AbsoluteHostPath(const std::u16string& path) {
    std::string host = win32::HostPath(path);
    if (host.empty()) return host;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(host, ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

struct QuietErrors {
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

// Keeps the driver quiet on this thread while the object lives and notes
// the first failure it reports (the driver may clear its own error state
// before the call returns).
class DriverFailure {
public:
    DriverFailure() { CPLPushErrorHandlerEx(&DriverFailure::Note, this); }
    ~DriverFailure() { CPLPopErrorHandler(); }
    DriverFailure(const DriverFailure&) = delete;
    DriverFailure& operator=(const DriverFailure&) = delete;

    const std::string& Text() const { return text_; }

private:
    static void CPL_STDCALL Note(CPLErr type, CPLErrorNum, const char* message) {
        auto* self = static_cast<DriverFailure*>(CPLGetErrorHandlerUserData());
        if (self && type >= CE_Failure && self->text_.empty()) self->text_ = message && *message ? message : "read error";
    }
    std::string text_;
};

// Loads GDAL (on first use) and registers its shapefile driver, once.
void EnsureDriver() {
    static std::once_flag once;
    // Only the driver that is opened with: registering every driver costs
    // start-up time and several MiB of resident memory.
    std::call_once(once, [] {
        if (!GDALGetDriverByName("ESRI Shapefile")) RegisterOGRShape();
    });
}

// Loading GDAL takes tens of milliseconds: the first class opened starts it
// on a thread of its own while the caller reads the class's .prj. The
// coordinate system library is set up on the caller first, so that its
// loading does not wait for GDAL's behind the loader's lock.
void StartLoadingDriver() {
    static std::once_flag once;
    static std::future<void> loading;  // waited for at exit, long done
    std::call_once(once, [] {
        host::detail::PrepareReferences();
        try {
            loading = std::async(std::launch::async, [] {
                try {
                    EnsureDriver();
                } catch (...) {
                    // The opening itself tries again and reports.
                }
            });
        } catch (const std::system_error&) {
            // No thread: the opening loads it.
        }
    });
}

GDALDatasetH OpenShapefile(const std::string& hostPath) {
    EnsureDriver();
    static const char* const drivers[] = {"ESRI Shapefile", nullptr};
    QuietErrors quiet;
    return GDALOpenEx(hostPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
}

HRESULT Fail(HRESULT hr, REFIID iid, const std::u16string& text) {
    return com::ReportError(hr, iid, u"Shapefile workspace", text);
}

// ---- damage found before anything is read
//
// .shx: a 100-byte header, then per record 8 bytes: the record's offset in
//       the .shp and its content length, big-endian counts of 16-bit words.
// .shp: a 100-byte header, then per record an 8-byte header and the content.
// .dbf: at 4 the record count (32 bits), at 8 the header length and at 10
//       the record length (16 bits each, little-endian), then the records.
// The driver would stop at the first record it cannot read and call that
// the end of the layer; a damaged file is refused instead.

std::uint32_t Big32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}
std::uint32_t Little32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Little16(const unsigned char* p) { return p[0] | p[1] << 8; }

std::u16string Damage(const std::string& file, const std::string& cause) { return Wide((file + ": " + cause).c_str()); }

// The number of records of the .shx, each lying inside the .shp; or the
// damage found.
std::u16string CheckIndex(const std::string& shp, const std::string& shx, std::uint64_t& records) {
    std::error_code ec;
    const std::uint64_t shpSize = std::filesystem::file_size(shp, ec);
    if (ec) return Damage(shp, ec.message());
    const std::uint64_t shxSize = std::filesystem::file_size(shx, ec);
    if (ec) return Damage(shx, ec.message());
    if (shpSize < 100) return Damage(shp, "shorter than a shapefile header");
    if (shxSize < 100) return Damage(shx, "shorter than a shape index header");
    if ((shxSize - 100) % 8 != 0) return Damage(shx, "not a whole number of records (truncated?)");
    records = (shxSize - 100) / 8;
    std::ifstream in(shx, std::ios::binary);
    in.seekg(100);
    std::vector<unsigned char> block(8 * 4096);
    for (std::uint64_t i = 0; i < records;) {
        const std::uint64_t n = std::min<std::uint64_t>(records - i, block.size() / 8);
        if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(8 * n)))
            return Damage(shx, "cannot be read");
        for (std::uint64_t k = 0; k < n; ++k, ++i) {
            const std::uint64_t offset = 2ull * Big32(&block[8 * k]), length = 2ull * Big32(&block[8 * k + 4]);
            if (offset < 100 || offset + 8 + length > shpSize)
                return Damage(shp, "record " + std::to_string(i) + " lies past the end of the file (truncated?)");
        }
    }
    return {};
}

// The record count of the .dbf when its records fit the file; or the damage.
std::u16string CheckTable(const std::string& dbf, std::uint64_t& records) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(dbf, ec);
    if (ec) return Damage(dbf, ec.message());
    unsigned char head[32];
    std::ifstream in(dbf, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return Damage(dbf, "shorter than a dBASE header");
    records = Little32(head + 4);
    const std::uint64_t headerLength = Little16(head + 8), recordLength = Little16(head + 10);
    if (headerLength < 33 || headerLength > size) return Damage(dbf, "bad header length " + std::to_string(headerLength));
    if (recordLength == 0) return Damage(dbf, "bad record length 0");
    const std::uint64_t room = (size - headerLength) / recordLength;
    if (records > room)
        return Damage(dbf, "header claims " + std::to_string(records) + " records, the file holds " + std::to_string(room) +
                               " (truncated?)");
    return {};
}

// Empty when the shapefile's .shx and .dbf agree with it and with each
// other; else "<file>: <cause>". A shapefile without a .dbf has no
// attributes; one without a .shx cannot be read.
std::u16string CheckShapefile(const std::string& shp) {
    const std::string stem = shp.substr(0, shp.size() - 4);
    const std::string shx = win32::FindWithExtension(stem, ".shx");
    if (shx.empty()) return Damage(stem + ".shx", std::strerror(ENOENT));
    std::uint64_t shapes = 0, rows = 0;
    std::u16string damage = CheckIndex(shp, shx, shapes);
    if (!damage.empty()) return damage;
    const std::string dbf = win32::FindWithExtension(stem, ".dbf");
    if (dbf.empty()) return {};
    damage = CheckTable(dbf, rows);
    if (!damage.empty()) return damage;
    if (rows != shapes)
        return Damage(dbf, "has " + std::to_string(rows) + " records beside " + std::to_string(shapes) + " shapes in " +
                               std::filesystem::path(shp).filename().string());
    return {};
}

// The features an unfiltered search reads from a sound shapefile: its
// records less those the .dbf marks deleted ('*' in a record's first byte),
// which the driver skips. False when the files do not agree with that
// reading (the caller counts by searching).
bool CountLiveRecords(const std::string& shp, std::uint64_t& live) {
    const std::string stem = shp.substr(0, shp.size() - 4);
    const std::string shx = win32::FindWithExtension(stem, ".shx");
    std::error_code ec;
    const std::uint64_t shxSize = shx.empty() ? 0 : std::filesystem::file_size(shx, ec);
    if (ec || shxSize < 100 || (shxSize - 100) % 8 != 0) return false;
    const std::uint64_t shapes = (shxSize - 100) / 8;
    const std::string dbf = win32::FindWithExtension(stem, ".dbf");
    if (dbf.empty()) {
        live = shapes;
        return true;
    }
    std::ifstream in(dbf, std::ios::binary);
    unsigned char head[32];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    const std::uint64_t records = Little32(head + 4), headerLength = Little16(head + 8), recordLength = Little16(head + 10);
    if (records != shapes || recordLength == 0 || !in.seekg(static_cast<std::streamoff>(headerLength))) return false;
    const std::uint64_t perRead = std::max<std::uint64_t>(1, (1u << 20) / recordLength);
    std::vector<char> block(static_cast<std::size_t>(perRead * recordLength));
    std::uint64_t deleted = 0;
    for (std::uint64_t i = 0; i < records;) {
        const std::uint64_t n = std::min(records - i, perRead);
        if (!in.read(block.data(), static_cast<std::streamsize>(n * recordLength))) return false;
        for (std::uint64_t k = 0; k < n; ++k) deleted += block[static_cast<std::size_t>(k * recordLength)] == '*';
        i += n;
    }
    live = records - deleted;
    return true;
}

HRESULT NewShapefileFactory(IUnknown** out);
HRESULT NewShapefileFactory(IHostWorkspaceFactory** factory);

// The programmatic identifier of the shapefile workspace factory.
const std::u16string kShapefileProgId = u"VoskDataSourcesFile.ShapefileWorkspaceFactory";

// Hands out a held pointer with one more reference.
template <class I, class P>
HRESULT OutRef(I** out, const P& held) {
    if (!out) return E_POINTER;
    *out = _com_ptr_t<I>(held).Detach();
    return S_OK;
}

// ---- names

class WorkspaceName final : public com::Object<IHostWorkspaceName, IHostName> {
public:
    explicit WorkspaceName(std::u16string path = {}) : path_(std::move(path)) {}
    HRESULT GetPathName(BSTR* path) override { return OutText(path, path_); }
    HRESULT PutPathName(BSTR path) override {
        const std::string abs = AbsoluteHostPath(TextOf(path));
        path_ = abs.empty() ? std::u16string() : win32::FromHostPath(abs);
        return S_OK;
    }
    HRESULT GetWorkspaceFactoryProgID(BSTR* id) override { return OutText(id, progId_); }
    // A programmatic identifier or a GUID text; the class need not be
    // registered until the factory is asked for.
    HRESULT PutWorkspaceFactoryProgID(BSTR id) override {
        const std::u16string text = TextOf(id);
        GUID g;
        const bool progIdSyntax = !text.empty() && text.find_first_of(u" \t{}") == std::u16string::npos;
        if (!com::ParseGuid(text, &g) && !progIdSyntax) return E_INVALIDARG;
        progId_ = text;
        return S_OK;
    }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) override;
    HRESULT GetConnectionProperties(IUnknown** properties) override {
        if (!properties) return E_POINTER;
        *properties = nullptr;
        return S_OK;
    }
    HRESULT GetBrowseName(BSTR* name) override { return OutText(name, u""); }
    HRESULT Open(IUnknown** object) override;

private:
    std::u16string path_;
    std::u16string progId_ = kShapefileProgId;
};

// Persisted (IPersistStream) as three strings in the stream form of
// platform/com/stream.h: the name, the workspace path and the workspace
// factory's ProgID (all empty without a workspace).
class DatasetName final : public com::Object<IHostDatasetName, IHostFeatureClassName, IHostName, IPersistStream> {
public:
    DatasetName() = default;
    DatasetName(std::u16string name, IHostWorkspaceName* workspace) : name_(std::move(name)), workspace_(workspace) {}
    HRESULT GetName(BSTR* name) override { return OutText(name, name_); }
    HRESULT PutName(BSTR name) override {
        name_ = TextOf(name);
        return S_OK;
    }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override { return OutRef(name, workspace_); }
    HRESULT PutWorkspaceName(IHostWorkspaceName* name) override {
        workspace_ = name;
        return S_OK;
    }
    HRESULT GetFeatureDatasetName(IHostDatasetName** name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        return S_OK;
    }
    HRESULT Open(IUnknown** object) override;

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_FeatureClassName;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        BSTR texts[3] = {nullptr, nullptr, nullptr};
        HRESULT hr = S_OK;
        for (BSTR& t : texts)
            if (SUCCEEDED(hr)) hr = com::ReadStringFromStream(stream, &t);
        if (SUCCEEDED(hr)) {
            name_ = TextOf(texts[0]);
            workspace_ = nullptr;
            if (SysStringLen(texts[1]) || SysStringLen(texts[2])) {
                auto* ws = new WorkspaceName;
                if (SysStringLen(texts[1])) ws->PutPathName(texts[1]);
                if (SysStringLen(texts[2]) && FAILED(ws->PutWorkspaceFactoryProgID(texts[2]))) hr = E_FAIL;
                workspace_ = _com_ptr_t<IHostWorkspaceName>(static_cast<IHostWorkspaceName*>(ws), false);
            }
        }
        for (BSTR t : texts) SysFreeString(t);
        return hr;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_POINTER;
        BSTR path = nullptr, factory = nullptr;
        if (workspace_) {
            workspace_->GetPathName(&path);
            workspace_->GetWorkspaceFactoryProgID(&factory);
        }
        BSTR name = NewBstr(name_);
        HRESULT hr = com::WriteStringToStream(stream, name);
        if (SUCCEEDED(hr)) hr = com::WriteStringToStream(stream, path);
        if (SUCCEEDED(hr)) hr = com::WriteStringToStream(stream, factory);
        SysFreeString(name);
        SysFreeString(path);
        SysFreeString(factory);
        return hr;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    std::u16string name_;
    _com_ptr_t<IHostWorkspaceName> workspace_;
};

// ---- fields

using host::fields::GeometryDef;

// How a dBASE field is read.
enum class Source { kOid, kShape, kInteger, kDouble, kString, kLogical, kDate };

struct FieldInfo : host::fields::FieldDescription {
    Source source = Source::kString;
    int ogrIndex = -1;
    OGRFieldType ogrType = OFTString;
};

using Fields = host::fields::Fields<FieldInfo>;

// ---- geometry from OGR

void AddOgrPoints(OGRGeometryH g, ShapeData& s, bool z, bool m, bool newPart) {
    const int n = OGR_G_GetPointCount(g);
    if (newPart) s.parts.push_back(static_cast<std::int32_t>(s.PointCount()));
    const std::size_t base = s.PointCount();
    s.xy.resize(2 * (base + static_cast<std::size_t>(n)));
    if (z) s.z.resize(base + static_cast<std::size_t>(n));
    if (m) s.m.resize(base + static_cast<std::size_t>(n));
    OGR_G_GetPointsZM(g, &s.xy[2 * base], 16, &s.xy[2 * base + 1], 16, z ? &s.z[base] : nullptr, 8,
                      m ? &s.m[base] : nullptr, 8);
}

void CollectOgr(OGRGeometryH g, ShapeData& s, bool z, bool m) {
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
        case wkbPoint:
            if (!OGR_G_IsEmpty(g)) AddOgrPoints(g, s, z, m, false);
            break;
        case wkbLineString:
        case wkbLinearRing:
            AddOgrPoints(g, s, z, m, s.type != host::kMultipoint);
            break;
        default:
            for (int i = 0, n = OGR_G_GetGeometryCount(g); i < n; ++i) CollectOgr(OGR_G_GetGeometryRef(g, i), s, z, m);
    }
}

LONG HostTypeOfOgr(OGRwkbGeometryType t) {
    switch (wkbFlatten(t)) {
        case wkbPoint: return host::kPoint;
        case wkbMultiPoint: return host::kMultipoint;
        case wkbLineString:
        case wkbMultiLineString: return host::kPolyline;
        case wkbPolygon:
        case wkbMultiPolygon: return host::kPolygon;
        default: return host::kNoGeometry;
    }
}

// The envelope of the points of a shape that has one or more.
void PointsBox(const ShapeData& s, double box[4]) {
    box[0] = box[2] = s.xy[0];
    box[1] = box[3] = s.xy[1];
    for (std::size_t i = 1, n = s.PointCount(); i < n; ++i) {
        box[0] = std::min(box[0], s.xy[2 * i]);
        box[1] = std::min(box[1], s.xy[2 * i + 1]);
        box[2] = std::max(box[2], s.xy[2 * i]);
        box[3] = std::max(box[3], s.xy[2 * i + 1]);
    }
}

// Whether a polygon is one ring along the sides of its envelope going once
// round it; box gets the envelope.
bool IsBoxPolygon(const ShapeData& s, double box[4]) {
    const std::size_t n = s.PointCount();
    if (s.type != host::kPolygon || s.parts.size() != 1 || n < 5) return false;
    PointsBox(s, box);
    if (!(box[0] < box[2] && box[1] < box[3])) return false;
    double area = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double px = s.xy[2 * i - 2], py = s.xy[2 * i - 1], x = s.xy[2 * i], y = s.xy[2 * i + 1];
        const bool side = (x == px && (x == box[0] || x == box[2])) || (y == py && (y == box[1] || y == box[3]));
        if (!side) return false;
        area += px * y - x * py;
    }
    if (s.xy[0] != s.xy[2 * n - 2] || s.xy[1] != s.xy[2 * n - 1]) return false;
    const double full = (box[2] - box[0]) * (box[3] - box[1]);
    return std::fabs(std::fabs(area / 2) - full) <= 1e-9 * full;
}

// ---- features and cursors

class Feature;
struct FeatureDeleter {
    void operator()(Feature* f) const;
};

// The feature objects of one cursor whose last reference went, kept to
// serve its later features: a row then costs no feature object. Any thread may give one back (a
// lock-free push); the cursor takes all of them at once. There are never
// more than the cursor's features once live at the same time.
class FeatureRecycler {
public:
    FeatureRecycler() = default;
    ~FeatureRecycler();
    FeatureRecycler(const FeatureRecycler&) = delete;
    FeatureRecycler& operator=(const FeatureRecycler&) = delete;

    // Keeps f, whose last reference went, for a later feature.
    void Give(Feature* f);
    // Every idle object, linked through NextIdle (null for none).
    Feature* TakeAll() { return idle_.exchange(nullptr, std::memory_order_acquire); }
    // Deletes a list TakeAll gave.
    static void Delete(Feature* list);

private:
    std::atomic<Feature*> idle_{nullptr};
};

// A feature read from the file: its values are converted when asked for,
// its geometry object made at the first request. Counted by hand: when its
// last reference goes it returns to the cursor's recycler, letting go of
// everything a caller may still hold (the geometry object).
class Feature final : public IHostFeature, public IHostFeatureValues {
public:
    // The most points (and parts) a recycled object keeps room for.
    static constexpr std::size_t kKeptPoints = 64;

    Feature(Fields* fields, std::shared_ptr<FeatureRecycler> recycler)
        : fields_(fields), fieldsRef_(fields), recycler_(std::move(recycler)) {}

    // Takes the driver's feature f and the shape read from it.
    void Reset(OGRFeatureH f, bool hasShape, IHostSpatialReference* sr) {
        OGR_F_Destroy(f_);  // the last row's, left by Recycle
        f_ = f;
        oid_ = static_cast<LONG>(OGR_F_GetFID(f));
        hasShape_ = hasShape;
        if (sr_.GetInterfacePtr() != sr) sr_ = sr;
        refs_.store(1, std::memory_order_relaxed);
    }
    ShapeData& Shape() { return shape_; }
    Feature* NextIdle() const { return nextIdle_; }
    void Attach(std::shared_ptr<FeatureRecycler> recycler) { recycler_ = std::move(recycler); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IHostFeature) *ppv = static_cast<IHostFeature*>(this);
        else if (riid == IID_IHostFeatureValues) *ppv = static_cast<IHostFeatureValues*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) Recycle();
        return left;
    }

    HRESULT GetFields(IHostFields** fields) override { return OutRef(fields, fieldsRef_); }
    HRESULT GetValue(LONG i, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (i < 0 || static_cast<std::size_t>(i) >= fields_->info.size()) return E_INVALIDARG;
        const FieldInfo& fi = fields_->info[static_cast<std::size_t>(i)];
        VARIANT& v = *value;
        if (fi.source == Source::kOid) {
            v.vt = VT_I4;
            v.lVal = oid_;
            return S_OK;
        }
        if (fi.source == Source::kShape) {
            IHostGeometry* g = Geometry();
            if (!g) {
                v.vt = VT_NULL;
                return S_OK;
            }
            v.vt = VT_UNKNOWN;
            v.punkVal = _com_ptr_t<IUnknown>(g).Detach();
            return S_OK;
        }
        v.vt = VT_NULL;
        const OGRField* raw = Raw(fi);
        if (!raw) return S_OK;
        switch (fi.source) {
            case Source::kInteger:
                v.vt = VT_I4;
                v.lVal = raw->Integer;
                break;
            case Source::kDouble:
                v.vt = VT_R8;
                v.dblVal = fi.ogrType == OFTReal        ? raw->Real
                           : fi.ogrType == OFTInteger64 ? static_cast<double>(raw->Integer64)
                                                        : static_cast<double>(raw->Integer);
                break;
            case Source::kString:
                v.bstrVal = NewBstrFromUtf8(raw->String ? raw->String : "");
                if (!v.bstrVal) return E_OUTOFMEMORY;
                v.vt = VT_BSTR;
                break;
            case Source::kLogical:
                v.bstrVal = NewBstr(raw->Integer ? u"T" : u"F");
                if (!v.bstrVal) return E_OUTOFMEMORY;
                v.vt = VT_BSTR;
                break;
            case Source::kDate: {
                SYSTEMTIME st{};
                st.wYear = static_cast<WORD>(raw->Date.Year);
                st.wMonth = raw->Date.Month;
                st.wDay = raw->Date.Day;
                DATE date = 0;
                // A date outside the calendar's range reads as null.
                if (raw->Date.Year > 0 && SystemTimeToVariantTime(&st, &date)) {
                    v.vt = VT_DATE;
                    v.date = date;
                }
                break;
            }
            default:
                break;
        }
        return S_OK;
    }
    HRESULT GetOID(LONG* oid) override { return oid ? (*oid = oid_, S_OK) : E_POINTER; }
    HRESULT GetShape(IHostGeometry** shape) override {
        if (!shape) return E_POINTER;
        *shape = _com_ptr_t<IHostGeometry>(Geometry()).Detach();
        return S_OK;
    }

    HRESULT CopyText(LONG i, char16_t* buffer, LONG room, LONG* length) override {
        if (!length) return E_POINTER;
        *length = 0;
        if (i < 0 || static_cast<std::size_t>(i) >= fields_->info.size()) return E_INVALIDARG;
        const FieldInfo& fi = fields_->info[static_cast<std::size_t>(i)];
        if (fi.source != Source::kString && fi.source != Source::kLogical) return DISP_E_TYPEMISMATCH;
        const OGRField* raw = Raw(fi);
        if (!raw) return S_FALSE;
        if (fi.source == Source::kLogical) {
            *length = 1;
            if (buffer && room >= 1) buffer[0] = raw->Integer ? u'T' : u'F';
            return S_OK;
        }
        const char* utf8 = raw->String ? raw->String : "";
        const std::size_t n = std::strlen(utf8);
        // ASCII text (most attribute values) is widened as it is copied.
        std::u16string wide;
        const char16_t* from = nullptr;
        std::size_t units = n;
        if (!std::all_of(utf8, utf8 + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            wide = Wide(utf8);
            from = wide.data();
            units = wide.size();
        }
        if (units > 0x7FFFFFFF) return E_OUTOFMEMORY;
        *length = static_cast<LONG>(units);
        if (!buffer || room < 0 || static_cast<std::size_t>(room) < units) return S_OK;
        if (from) std::copy(from, from + units, buffer);
        else std::copy(utf8, utf8 + n, buffer);
        return S_OK;
    }
    HRESULT QueryShapeBox(double box[4]) override {
        if (!box) return E_POINTER;
        if (!hasShape_ || shape_.PointCount() == 0) return S_FALSE;
        PointsBox(shape_, box);
        return S_OK;
    }
    HRESULT GetShapeSize(LONG* bytes) override {
        if (!bytes) return E_POINTER;
        *bytes = hasShape_ ? static_cast<LONG>(host::detail::RecordSize(shape_)) : 4;
        return S_OK;
    }
    HRESULT ExportShape(LONG* bytes, BYTE* buffer) override {
        if (!bytes || !buffer) return E_POINTER;
        const std::size_t need = hasShape_ ? host::detail::RecordSize(shape_) : 4;
        if (*bytes < 0 || static_cast<std::size_t>(*bytes) < need) return E_INVALIDARG;
        if (hasShape_) host::detail::WriteRecord(shape_, buffer);
        else std::fill(buffer, buffer + 4, BYTE{0});
        *bytes = static_cast<LONG>(need);
        return S_OK;
    }

private:
    ~Feature() {
        OGR_F_Destroy(f_);
        if (IHostGeometry* g = geometry_.load(std::memory_order_acquire)) g->Release();
    }
    friend class FeatureRecycler;
    friend struct FeatureDeleter;

    // The driver's parsed value of a dBASE field, read as it is stored;
    // null for a null.
    const OGRField* Raw(const FieldInfo& fi) const {
        const OGRField* raw = OGR_F_GetRawFieldRef(f_, fi.ogrIndex);
        return !raw || OGR_RawField_IsUnset(raw) || OGR_RawField_IsNull(raw) ? nullptr : raw;
    }

    // The geometry object of the shape, made once (by whichever caller asks
    // first); null without a shape.
    IHostGeometry* Geometry() {
        if (!hasShape_) return nullptr;
        IHostGeometry* g = geometry_.load(std::memory_order_acquire);
        if (g) return g;
        IHostGeometry* made = host::detail::NewGeometry(shape_, sr_).Detach();
        if (geometry_.compare_exchange_strong(g, made, std::memory_order_acq_rel)) return made;
        made->Release();
        return g;
    }

    // Lets go of the row (a geometry object still held elsewhere stays
    // with its holder) and goes back to the recycler, or is deleted.
    void Recycle() {
        // The driver's feature goes when the object serves its next row,
        // on the thread reading that row, not on the one letting go.
        if (IHostGeometry* g = geometry_.exchange(nullptr, std::memory_order_acq_rel)) g->Release();
        // Its shape storage stays for the next row when small; a large one
        // goes, or an idle object would hold the largest shape it ever read.
        if (shape_.xy.capacity() > 2 * kKeptPoints || shape_.parts.capacity() > kKeptPoints ||
            shape_.z.capacity() > kKeptPoints || shape_.m.capacity() > kKeptPoints) {
            shape_ = ShapeData();
        } else {
            shape_.parts.clear();
            shape_.xy.clear();
            shape_.z.clear();
            shape_.m.clear();
            const ShapeData empty;  // holds no storage
            shape_.type = empty.type;
            std::copy(std::begin(empty.box), std::end(empty.box), shape_.box);
        }
        std::shared_ptr<FeatureRecycler> recycler = std::move(recycler_);
        if (recycler) recycler->Give(this);
        else delete this;
        // The recycler (and this object with it) may go with the last
        // reference to it, here.
    }

    Fields* fields_;
    _com_ptr_t<IHostFields> fieldsRef_;
    std::shared_ptr<FeatureRecycler> recycler_;  // held while the feature is live
    std::atomic<ULONG> refs_{1};
    OGRFeatureH f_ = nullptr;
    LONG oid_ = -1;
    bool hasShape_ = false;
    ShapeData shape_;
    _com_ptr_t<IHostSpatialReference> sr_;
    std::atomic<IHostGeometry*> geometry_{nullptr};
    Feature* nextIdle_ = nullptr;  // the recycler's list
};

FeatureRecycler::~FeatureRecycler() { Delete(TakeAll()); }

void FeatureRecycler::Give(Feature* f) {
    Feature* head = idle_.load(std::memory_order_relaxed);
    do {
        f->nextIdle_ = head;
    } while (!idle_.compare_exchange_weak(head, f, std::memory_order_release, std::memory_order_relaxed));
}

void FeatureRecycler::Delete(Feature* list) {
    while (list) {
        Feature* next = list->nextIdle_;
        delete list;
        list = next;
    }
}

void FeatureDeleter::operator()(Feature* f) const { delete f; }

struct GeosPrepared {
    GEOSGeometry* geometry = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    ~GeosPrepared() {
        if (prepared) GEOSPreparedGeom_destroy_r(host::detail::Geos(), prepared);
        if (geometry) GEOSGeom_destroy_r(host::detail::Geos(), geometry);
    }
};

// Open handles of one shapefile that no cursor uses: opening the file
// again (its .prj read into a spatial reference by the driver) costs more
// than a search of a small class.
class DatasetPool {
public:
    explicit DatasetPool(std::string path) : path_(std::move(path)) {}
    ~DatasetPool() {
        for (GDALDatasetH ds : idle_) GDALClose(ds);
    }
    DatasetPool(const DatasetPool&) = delete;
    DatasetPool& operator=(const DatasetPool&) = delete;

    const std::string& Path() const { return path_; }
    // An idle handle or a new one; null when the file no longer opens.
    GDALDatasetH Take() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!idle_.empty()) {
                GDALDatasetH ds = idle_.back();
                idle_.pop_back();
                return ds;
            }
        }
        return OpenShapefile(path_);
    }
    // Takes a handle back, its reading reset.
    void Give(GDALDatasetH ds) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGR_L_SetSpatialFilter(layer, nullptr);
        OGR_L_ResetReading(layer);
        std::lock_guard<std::mutex> hold(lock_);
        if (idle_.size() < 4) {
            idle_.push_back(ds);
            return;
        }
        GDALClose(ds);
    }

private:
    std::string path_;
    std::mutex lock_;
    std::vector<GDALDatasetH> idle_;
};

// Threads a cursor reads on: as set, else two where the process may run on
// four processors or more and one otherwise. Measured on the extraction of
// a large layer: a second reader pays once the rows are also converted on
// several threads; a third costs another handle's record index for little,
// and on two processors the hand-overs cost what they save.
std::atomic<int> g_readers{0};

int ReaderCount() {
    if (const int set = g_readers.load(std::memory_order_relaxed); set > 0) return set;
    return win32::UsableProcessors() >= 4 ? 2 : 1;
}

// Records of one range read by record ranges.
constexpr long kRangeRecords = 128;

// The driver touches the layer's coordinate system at its first use (see
// Cursor); done on the thread that opens the handle.
void TouchReference(OGRLayerH layer) {
    const char* was = CPLGetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", nullptr);
    const std::string before = was ? was : "";
    CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", "NO");
    OGR_L_GetSpatialRef(layer);
    CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", was ? before.c_str() : nullptr);
}

class Cursor final : public com::Object<IHostFeatureCursor> {
public:
    Cursor(std::shared_ptr<DatasetPool> pool, GDALDatasetH ds, Fields* fields, LONG shapeType, IHostSpatialReference* sr)
        : pool_(std::move(pool)), ds_(ds), layer_(GDALDatasetGetLayer(ds, 0)), fields_(fields), type_(shapeType), sr_(sr) {
        fieldsRef_ = fields;
        OGR_L_ResetReading(layer_);
        // The driver reads and identifies the layer's coordinate system at
        // its first use, through the calling thread's own projection
        // database. Done here, on the thread that opens the cursor, a reader
        // thread that takes it over opens no database of its own. The class
        // keeps the .prj text itself, so the driver's search of that database
        // for a registered match (and the cache it fills) is left out.
        TouchReference(layer_);
    }
    ~Cursor() override {
        StopRanges();
        FeatureRecycler::Delete(own_.spare);
        own_.next.reset();
        pool_->Give(ds_);
    }

    // Chooses, on the thread that opens the cursor, whether it reads by
    // record ranges: a layer of several ranges, without a spatial index
    // (whose order the driver keeps), when more than one thread reads.
    // The readers' handles are opened here; they start at the first read.
    void PrepareRanges() {
        const int readers = ReaderCount();
        if (none_ || readers < 2) return;
        const std::string base = pool_->Path().substr(0, pool_->Path().size() - 4);
        if (!win32::FindWithExtension(base, ".qix").empty() || !win32::FindWithExtension(base, ".sbn").empty()) return;
        // The first reader reads on the cursor's own handle, the others on
        // handles of their own (each holds the layer's record index).
        GIntBig records = 0;
        for (int r = 1; r < readers; ++r) {
            GDALDatasetH ds = pool_->Take();
            if (!ds) break;
            OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
            TouchReference(layer);
            if (r == 1) records = OGR_L_GetFeatureCount(layer, FALSE);  // no filter: the record count
            readerSets_.push_back(ds);
        }
        if (readerSets_.empty() || records < 2 * kRangeRecords) {
            for (GDALDatasetH ds : readerSets_) pool_->Give(ds);
            readerSets_.clear();
            return;
        }
        // Records are found by number, which the driver's own filter would
        // change: the readers test the filter themselves.
        OGR_L_SetSpatialFilter(layer_, nullptr);
        rangeCount_ = static_cast<long>((records + kRangeRecords - 1) / kRangeRecords);
    }

    // The layer reader r reads on.
    OGRLayerH ReaderLayer(std::size_t r) const { return r == 0 ? layer_ : GDALDatasetGetLayer(readerSets_[r - 1], 0); }

    // Limits the cursor to features that intersect shape (in the class's
    // reference); an empty shape leaves none.
    void SetFilter(const ShapeData& shape) {
        filtered_ = true;
        if (shape.Empty()) {
            none_ = true;
            return;
        }
        geos_.geometry = host::detail::ToGeos(shape);
        if (!geos_.geometry) {
            none_ = true;
            return;
        }
        geos_.prepared = GEOSPrepare_r(host::detail::Geos(), geos_.geometry);
        filterShape_ = shape;
        boxFilter_ = IsBoxPolygon(shape, box_);
        double minx, miny, maxx, maxy;
        GEOSGeom_getXMin_r(host::detail::Geos(), geos_.geometry, &minx);
        GEOSGeom_getYMin_r(host::detail::Geos(), geos_.geometry, &miny);
        GEOSGeom_getXMax_r(host::detail::Geos(), geos_.geometry, &maxx);
        GEOSGeom_getYMax_r(host::detail::Geos(), geos_.geometry, &maxy);
        OGR_L_SetSpatialFilterRect(layer_, minx, miny, maxx, maxy);
    }

    HRESULT NextFeature(IHostFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        if (none_) return S_OK;
        if (rangeCount_ > 0) return NextOfRanges(feature);
        // A record the driver cannot read is an error of the cursor, never
        // a feature without a shape or the end of the layer; the driver's
        // own report goes into it.
        DriverFailure failure;
        for (;;) {
            OGRFeatureH f = OGR_L_GetNextFeature(layer_);
            if (!failure.Text().empty()) {
                OGR_F_Destroy(f);
                return Fail(E_FAIL, IID_IHostFeatureCursor, Damage(pool_->Path(), failure.Text()));
            }
            if (!f) break;
            if (Feature* out = Admit(f, own_, geos_.prepared)) {
                *feature = out;
                return S_OK;
            }
        }
        return S_OK;
    }

private:
    // The object the next feature is read into (held, and deleted, until
    // it is handed out) and idle objects taken from the recycler, linked:
    // one of each per reading thread.
    struct Slot {
        std::unique_ptr<Feature, FeatureDeleter> next;
        Feature* spare = nullptr;
    };

    // The feature of the driver's f, read into the slot's object; null (f
    // let go) when it does not meet the filter, tested with prepared, the
    // filter prepared on the calling thread.
    Feature* Admit(OGRFeatureH f, Slot& slot, const GEOSPreparedGeometry* prepared) {
        if (!slot.next) {
            if (!slot.spare) slot.spare = recycler_->TakeAll();
            if (slot.spare) {
                slot.next.reset(slot.spare);
                slot.spare = slot.spare->NextIdle();
            } else {
                slot.next.reset(new Feature(fields_, nullptr));
            }
        }
        ShapeData& shape = slot.next->Shape();
        shape.type = type_;
        shape.parts.clear();
        shape.xy.clear();
        shape.z.clear();
        shape.m.clear();
        bool hasShape = false;
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            CollectOgr(g, shape, OGR_G_Is3D(g), OGR_G_IsMeasured(g));
            if (shape.type == host::kPoint && shape.PointCount() > 1) shape.xy.resize(2);
            hasShape = true;
        }
        // A shape with a vertex in a box filter meets it without the full test.
        if (filtered_ && !(hasShape && boxFilter_ && host::detail::HasVertexIn(shape, box_))) {
            GEOSGeometry* fg = hasShape ? host::detail::ToGeos(shape) : nullptr;
            const bool meets = fg && GEOSPreparedIntersects_r(host::detail::Geos(), prepared, fg) == 1;
            if (fg) GEOSGeom_destroy_r(host::detail::Geos(), fg);
            if (!meets) {
                OGR_F_Destroy(f);
                return nullptr;
            }
        }
        Feature* out = slot.next.release();
        out->Reset(f, hasShape, sr_);  // takes f
        out->Attach(recycler_);
        return out;
    }

    // Reading by record ranges: reader r, on a thread and a handle of its
    // own, reads ranges r, r + readers, ...; the features go out range
    // after range, so in the order of one reading. The readers are at
    // most one range each ahead of the caller's.
    struct Range {
        std::vector<Feature*> features;
        std::u16string failure;
        bool done = false;
    };

    void StartRanges() {
        const std::size_t readers = readerSets_.size() + 1;
        ranges_.resize(std::min<std::size_t>(readers + 1, static_cast<std::size_t>(rangeCount_)));
        for (std::size_t r = 0; r < readers; ++r) {
            try {
                readerThreads_.emplace_back([this, r] { ReadRanges(r); });
            } catch (const std::system_error&) {
                // The ranges of a reader that cannot start are read by none:
                // the cursor reads in one line, from the start.
                StopRanges();
                rangeCount_ = 0;
                OGR_L_ResetReading(layer_);
                return;
            }
        }
    }

    void ReadRanges(std::size_t reader) {
        const long step = static_cast<long>(readerSets_.size() + 1);
        OGRLayerH layer = ReaderLayer(reader);
        GeosPrepared filter;  // prepared geometries serve the thread that made them
        if (filtered_) {
            filter.geometry = host::detail::ToGeos(filterShape_);
            if (filter.geometry) filter.prepared = GEOSPrepare_r(host::detail::Geos(), filter.geometry);
        }
        Slot slot;
        for (long k = static_cast<long>(reader); k < rangeCount_; k += step) {
            {
                std::unique_lock<std::mutex> hold(rangeLock_);
                rangeRoom_.wait(hold, [&] { return stopRanges_ || k < taken_ + static_cast<long>(ranges_.size()); });
                if (stopRanges_) break;
            }
            Range range;
            try {
                ReadRange(layer, k * kRangeRecords, k + 1 == rangeCount_ ? -1 : (k + 1) * kRangeRecords, slot, filter, range);
            } catch (const std::bad_alloc&) {
                range.failure = Damage(pool_->Path(), "out of memory");
            }
            const bool failed = !range.failure.empty();
            {
                std::lock_guard<std::mutex> hold(rangeLock_);
                range.done = true;
                ranges_[static_cast<std::size_t>(k - taken_)] = std::move(range);
            }
            rangeReady_.notify_all();
            if (failed) break;
        }
        slot.next.reset();
        FeatureRecycler::Delete(slot.spare);
    }

    // The features of records [first, end) (end -1: to the last).
    void ReadRange(OGRLayerH layer, long first, long end, Slot& slot, const GeosPrepared& filter, Range& out) {
        DriverFailure failure;
        if (OGR_L_SetNextByIndex(layer, first) != OGRERR_NONE) {
            out.failure = Damage(pool_->Path(), failure.Text().empty() ? "a record cannot be found" : failure.Text());
            return;
        }
        for (;;) {
            OGRFeatureH f = OGR_L_GetNextFeature(layer);
            if (!failure.Text().empty()) {
                OGR_F_Destroy(f);
                out.failure = Damage(pool_->Path(), failure.Text());
                return;
            }
            if (!f) return;
            if (end >= 0 && OGR_F_GetFID(f) >= end) {
                OGR_F_Destroy(f);
                return;
            }
            if (filtered_ && !filter.prepared) {
                OGR_F_Destroy(f);
                continue;
            }
            if (Feature* kept = Admit(f, slot, filter.prepared)) out.features.push_back(kept);
        }
    }

    HRESULT NextOfRanges(IHostFeature** feature) {
        if (!rangeFailure_.empty()) return Fail(E_FAIL, IID_IHostFeatureCursor, rangeFailure_);
        if (readerThreads_.empty()) {
            StartRanges();
            if (rangeCount_ == 0) return NextFeature(feature);
        }
        while (taken_ < rangeCount_) {
            Range* front = nullptr;
            {
                std::unique_lock<std::mutex> hold(rangeLock_);
                rangeReady_.wait(hold, [&] { return ranges_.front().done; });
                front = &ranges_.front();
            }
            // A range read is the caller's alone.
            if (at_ < front->features.size()) {
                *feature = std::exchange(front->features[at_++], nullptr);
                return S_OK;
            }
            if (!front->failure.empty()) {
                rangeFailure_ = front->failure;
                return Fail(E_FAIL, IID_IHostFeatureCursor, rangeFailure_);
            }
            {
                std::lock_guard<std::mutex> hold(rangeLock_);
                ranges_.pop_front();
                ++taken_;
                at_ = 0;
                if (taken_ + static_cast<long>(ranges_.size()) < rangeCount_) ranges_.emplace_back();
            }
            rangeRoom_.notify_all();
        }
        return S_OK;
    }

    // Stops the readers; the features they read and no one took go.
    void StopRanges() {
        {
            std::lock_guard<std::mutex> hold(rangeLock_);
            stopRanges_ = true;
        }
        rangeRoom_.notify_all();
        for (std::thread& t : readerThreads_) t.join();
        readerThreads_.clear();
        for (Range& range : ranges_)
            for (Feature* f : range.features)
                if (f) f->Release();
        ranges_.clear();
        for (GDALDatasetH ds : readerSets_) pool_->Give(ds);
        readerSets_.clear();
    }

    std::shared_ptr<DatasetPool> pool_;
    GDALDatasetH ds_;
    OGRLayerH layer_;
    Fields* fields_;
    _com_ptr_t<IHostFields> fieldsRef_;
    LONG type_;
    _com_ptr_t<IHostSpatialReference> sr_;
    GeosPrepared geos_;
    std::shared_ptr<FeatureRecycler> recycler_ = std::make_shared<FeatureRecycler>();
    Slot own_;  // the caller's, reading in one line
    bool filtered_ = false, none_ = false;
    bool boxFilter_ = false;  // the filter is the box box_
    double box_[4] = {};
    ShapeData filterShape_;
    // Reading by record ranges (rangeCount_ > 0).
    long rangeCount_ = 0;
    std::vector<GDALDatasetH> readerSets_;
    std::vector<std::thread> readerThreads_;
    std::mutex rangeLock_;
    std::condition_variable rangeReady_;  // a range is read
    std::condition_variable rangeRoom_;   // the caller moved on, or stop
    // Guarded by rangeLock_: the ranges from taken_ on that readers may
    // read now; a range once done is the caller's.
    std::deque<Range> ranges_;
    long taken_ = 0;
    bool stopRanges_ = false;
    std::size_t at_ = 0;  // the caller's next feature of ranges_.front()
    std::u16string rangeFailure_;
};

// ---- filters

class SpatialFilter final : public com::Object<IHostSpatialFilter> {
public:
    HRESULT GetSubFields(BSTR* f) override { return OutText(f, subFields_); }
    HRESULT PutSubFields(BSTR f) override {
        subFields_ = TextOf(f);
        return S_OK;
    }
    HRESULT GetGeometryField(BSTR* n) override { return OutText(n, field_); }
    HRESULT PutGeometryField(BSTR n) override {
        field_ = TextOf(n);
        return S_OK;
    }
    HRESULT GetGeometry(IHostGeometry** g) override { return OutRef(g, geometry_); }
    HRESULT PutGeometry(IHostGeometry* g) override {
        if (!g) {
            geometry_ = nullptr;
            return S_OK;
        }
        _com_ptr_t<IHostClone> c(g);
        if (!c) return E_INVALIDARG;
        _com_ptr_t<IHostClone> copy;
        HRESULT hr = c->Clone(&copy);
        if (FAILED(hr)) return hr;
        geometry_ = copy;
        return S_OK;
    }
    HRESULT GetSpatialRel(LONG* r) override { return r ? (*r = relation_, S_OK) : E_POINTER; }
    HRESULT PutSpatialRel(LONG r) override {
        if (r != host::kRelationIntersects) return E_INVALIDARG;
        relation_ = r;
        return S_OK;
    }

private:
    std::u16string subFields_ = u"*", field_;
    _com_ptr_t<IHostGeometry> geometry_;
    LONG relation_ = host::kRelationIntersects;
};

// ---- classes and workspaces

class FeatureClass final : public com::Object<IHostFeatureClass, IHostDataset, IHostSpatialDataset> {
public:
    // Reads the schema of the open file; false when it holds no layer of
    // a shape type the host knows. A damage found in the files fails every
    // search.
    bool Load(GDALDatasetH ds, std::string path, std::u16string name, IHostWorkspace* workspace, std::u16string damage,
              _com_ptr_t<IHostSpatialReference> reference) {
        path_ = std::move(path);
        damage_ = std::move(damage);
        pool_ = std::make_shared<DatasetPool>(path_);
        name_ = std::move(name);
        workspace_ = workspace;
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        if (!layer) return false;
        const OGRwkbGeometryType gt = OGR_L_GetGeomType(layer);
        type_ = HostTypeOfOgr(gt);
        if (type_ == host::kNoGeometry) return false;
        sr_ = std::move(reference);
        if (!sr_) sr_ = host::detail::UnknownReference();
        OGREnvelope env;
        if (OGR_L_GetExtent(layer, &env, TRUE) == OGRERR_NONE) {
            box_[0] = env.MinX;
            box_[1] = env.MinY;
            box_[2] = env.MaxX;
            box_[3] = env.MaxY;
        }
        auto* fields = new Fields;
        fields_.Attach(fields);
        _com_ptr_t<IHostGeometryDef> def(new GeometryDef(type_, sr_, OGR_GT_HasZ(gt), OGR_GT_HasM(gt)), false);
        auto add = [&](FieldInfo fi, IHostGeometryDef* d) { fields->Add(std::move(fi), d); };
        add({{u"FID", host::kOidField, 4, 0, 0}, Source::kOid, -1}, nullptr);
        add({{u"Shape", host::kGeometryField, 0, 0, 0}, Source::kShape, -1}, def);
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        for (int i = 0, n = OGR_FD_GetFieldCount(defn); i < n; ++i) {
            OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
            FieldInfo fi{{Wide(OGR_Fld_GetNameRef(fd)), host::kStringField, OGR_Fld_GetWidth(fd), 0, 0}, Source::kString, i,
                         OGR_Fld_GetType(fd)};
            switch (OGR_Fld_GetType(fd)) {
                case OFTInteger:
                    if (OGR_Fld_GetSubType(fd) == OFSTBoolean) {
                        fi.source = Source::kLogical;
                        break;
                    }
                    fi.type = fi.length <= 9 ? host::kIntegerField : host::kDoubleField;
                    fi.source = fi.length <= 9 ? Source::kInteger : Source::kDouble;
                    fi.precision = fi.length;
                    break;
                case OFTInteger64:
                case OFTReal:
                    fi.type = host::kDoubleField;
                    fi.source = Source::kDouble;
                    fi.precision = fi.length;
                    fi.scale = OGR_Fld_GetPrecision(fd);
                    break;
                case OFTDate:
                    fi.type = host::kDateField;
                    fi.source = Source::kDate;
                    break;
                default:
                    break;
            }
            add(std::move(fi), nullptr);
        }
        return true;
    }

    // Keeps an open handle of the file for later searches.
    void Adopt(GDALDatasetH ds) { pool_->Give(ds); }

    HRESULT GetFields(IHostFields** fields) override { return OutRef(fields, fields_); }
    HRESULT FindField(BSTR name, LONG* index) override { return fields_->FindField(name, index); }
    HRESULT GetOIDFieldName(BSTR* name) override { return OutText(name, u"FID"); }
    HRESULT GetShapeFieldName(BSTR* name) override { return OutText(name, u"Shape"); }
    HRESULT GetShapeType(LONG* type) override { return type ? (*type = type_, S_OK) : E_POINTER; }
    HRESULT FeatureCount(IHostQueryFilter* filter, LONG* count) override {
        if (!count) return E_POINTER;
        // Without a filter the records are counted without reading them.
        std::uint64_t live = 0;
        if (!filter && damage_.empty() && CountLiveRecords(path_, live) && live <= 0x7FFFFFFF) {
            *count = static_cast<LONG>(live);
            return S_OK;
        }
        _com_ptr_t<IHostFeatureCursor> cursor;
        HRESULT hr = Search(filter, VARIANT_TRUE, &cursor);
        if (FAILED(hr)) return hr;
        LONG n = 0;
        for (_com_ptr_t<IHostFeature> f; SUCCEEDED(cursor->NextFeature(&f)) && f;) ++n;
        *count = n;
        return S_OK;
    }
    HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL, IHostFeatureCursor** cursor) override {
        if (!cursor) return E_POINTER;
        *cursor = nullptr;
        if (!damage_.empty()) return Fail(E_FAIL, IID_IHostFeatureClass, damage_);
        GDALDatasetH ds = pool_->Take();
        if (!ds) return Fail(E_FAIL, IID_IHostFeatureClass, u"The shapefile can no longer be opened: " + win32::FromHostPath(path_));
        auto* fields = static_cast<Fields*>(fields_.GetInterfacePtr());
        _com_ptr_t<IHostFeatureCursor> c(new Cursor(pool_, ds, fields, type_, sr_), false);
        _com_ptr_t<IHostSpatialFilter> spatial(filter);
        if (spatial) {
            _com_ptr_t<IHostGeometry> g;
            HRESULT hr = spatial->GetGeometry(&g);
            if (FAILED(hr)) return hr;
            if (g) {
                // A filter geometry in another known system is moved into
                // the class's first.
                _com_ptr_t<IHostClone> copy;
                _com_ptr_t<IHostClone>(g)->Clone(&copy);
                _com_ptr_t<IHostGeometry> moved(copy);
                moved->Project(sr_);
                const ShapeData* shape = host::detail::ShapeOf(moved);
                if (!shape) return E_INVALIDARG;
                static_cast<Cursor*>(c.GetInterfacePtr())->SetFilter(*shape);
            }
        }
        static_cast<Cursor*>(c.GetInterfacePtr())->PrepareRanges();
        *cursor = c.Detach();
        return S_OK;
    }

    HRESULT GetName(BSTR* name) override { return OutText(name, name_); }
    HRESULT GetFullName(IHostName** name) override {
        if (!name) return E_POINTER;
        _com_ptr_t<IHostWorkspaceName> ws;
        HRESULT hr = workspace_->GetWorkspaceName(&ws);
        if (FAILED(hr)) return hr;
        *name = _com_ptr_t<IHostName>(static_cast<IHostDatasetName*>(new DatasetName(name_, ws)), false).Detach();
        return S_OK;
    }
    HRESULT GetWorkspace(IHostWorkspace** ws) override { return OutRef(ws, workspace_); }

    HRESULT GetSpatialReference(IHostSpatialReference** r) override { return OutRef(r, sr_); }
    HRESULT GetExtent(IHostEnvelope** extent) override {
        if (!extent) return E_POINTER;
        ShapeData e;
        e.type = host::kEnvelope;
        std::copy(box_, box_ + 4, e.box);
        *extent = _com_ptr_t<IHostEnvelope>(host::detail::NewGeometry(std::move(e), sr_)).Detach();
        return S_OK;
    }

private:
    std::string path_;
    std::u16string damage_;  // why every search fails; empty for a sound file
    std::shared_ptr<DatasetPool> pool_;
    std::u16string name_;
    _com_ptr_t<IHostWorkspace> workspace_;
    _com_ptr_t<IHostSpatialReference> sr_;
    _com_ptr_t<IHostFields> fields_;
    LONG type_ = host::kNoGeometry;
    double box_[4] = {0, 0, -1, -1};
};

class Workspace final : public com::Object<IHostWorkspace, IHostFeatureWorkspace> {
public:
    explicit Workspace(std::string folder) : folder_(std::move(folder)) {}
    HRESULT GetPathName(BSTR* path) override { return OutText(path, win32::FromHostPath(folder_)); }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) override { return NewShapefileFactory(factory); }
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override {
        if (!name) return E_POINTER;
        *name = new WorkspaceName(win32::FromHostPath(folder_));
        return S_OK;
    }
    HRESULT OpenFeatureClass(BSTR name, IHostFeatureClass** featureClass) override {
        if (!featureClass) return E_POINTER;
        *featureClass = nullptr;
        std::string file;
        std::u16string title = TextOf(name);
        if (title.size() > 4 && EqualNoCase(win32::HostPath(title.substr(title.size() - 4)), ".shp"))
            title.resize(title.size() - 4);
        std::string wanted;
        if (title.empty() || title.find_first_of(u"\\/") != std::u16string::npos ||
            !win32::detail::Utf8FromUtf16(title, wanted))
            return Fail(E_INVALIDARG, IID_IHostFeatureWorkspace, u"Not a feature class name: " + title);
        wanted += ".shp";
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder_ + "/" + wanted, ec)) {
            file = folder_ + "/" + wanted;
        } else {
            for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
                if (EqualNoCase(e.path().filename().string(), wanted)) {
                    file = e.path().string();
                    break;
                }
        }
        if (file.empty())
            return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IID_IHostFeatureWorkspace,
                        u"No shapefile " + title + u" in " + win32::FromHostPath(folder_));
        StartLoadingDriver();
        // A damaged class whose schema the driver reads still opens (a map
        // layer over it stays valid); its searches fail with the damage.
        const std::u16string damage = CheckShapefile(file);
        // The reference keeps the .prj text as it is in the file.
        _com_ptr_t<IHostSpatialReference> reference = host::ReferenceBeside(file);
        GDALDatasetH ds = OpenShapefile(file);
        if (!ds && !damage.empty()) return Fail(E_FAIL, IID_IHostFeatureWorkspace, damage);
        if (!ds) return Fail(E_FAIL, IID_IHostFeatureWorkspace, u"Not a readable shapefile: " + win32::FromHostPath(file));
        auto* fc = new FeatureClass;
        _com_ptr_t<IHostFeatureClass> keep(static_cast<IHostFeatureClass*>(fc), false);
        const bool ok = fc->Load(ds, file, title, this, damage, std::move(reference));
        if (ok)
            fc->Adopt(ds);  // the first search reads through it
        else
            GDALClose(ds);
        if (!ok) return Fail(E_FAIL, IID_IHostFeatureWorkspace, u"Shapefile of an unsupported shape type: " + win32::FromHostPath(file));
        *featureClass = keep.Detach();
        return S_OK;
    }
    HRESULT OpenFeatureDataset(BSTR, IUnknown** dataset) override {
        if (dataset) *dataset = nullptr;
        return Fail(E_FAIL, IID_IHostFeatureWorkspace, u"Shapefile workspaces hold no feature datasets");
    }

private:
    std::string folder_;
};

class ShapefileFactory final : public com::Object<IHostWorkspaceFactory> {
public:
    HRESULT Open(IUnknown*, LONG, IHostWorkspace** workspace) override {
        if (workspace) *workspace = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OpenFromFile(BSTR path, LONG, IHostWorkspace** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = nullptr;
        const std::string folder = AbsoluteHostPath(TextOf(path));
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), IID_IHostWorkspaceFactory,
                        u"Not a folder: " + TextOf(path));
        *workspace = new Workspace(folder);
        return S_OK;
    }
    HRESULT GetClassID(IUID** id) override {
        if (!id) return E_POINTER;
        _com_ptr_t<IUID> uid;
        HRESULT hr = uid.CreateInstance(CLSID_UID);
        if (FAILED(hr)) return hr;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = NewBstr(com::GuidText(CLSID_ShapefileWorkspaceFactory));
        hr = uid->put_Value(v);
        VariantClear(&v);
        if (FAILED(hr)) return hr;
        *id = uid.Detach();
        return S_OK;
    }
};

HRESULT NewShapefileFactory(IUnknown** out) {
    *out = (new ShapefileFactory)->Identity();
    return S_OK;
}

HRESULT NewShapefileFactory(IHostWorkspaceFactory** factory) {
    if (!factory) return E_POINTER;
    *factory = new ShapefileFactory;
    return S_OK;
}

HRESULT WorkspaceName::GetWorkspaceFactory(IHostWorkspaceFactory** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromString(progId_.c_str(), &clsid);
    if (FAILED(hr)) hr = com::ParseGuid(progId_, &clsid) ? S_OK : REGDB_E_CLASSNOTREG;
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                            IID_IHostWorkspaceFactory, reinterpret_cast<void**>(factory));
}

HRESULT WorkspaceName::Open(IUnknown** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    _com_ptr_t<IHostWorkspaceFactory> f;
    HRESULT hr = GetWorkspaceFactory(&f);
    if (FAILED(hr)) return hr;
    BSTR p = NewBstr(path_);
    _com_ptr_t<IHostWorkspace> ws;
    hr = f->OpenFromFile(p, 0, &ws);
    SysFreeString(p);
    if (FAILED(hr)) return hr;
    *object = _com_ptr_t<IUnknown>(ws).Detach();
    return S_OK;
}

HRESULT DatasetName::Open(IUnknown** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!workspace_) return E_FAIL;
    _com_ptr_t<IHostName> wsName(workspace_);
    _com_ptr_t<IUnknown> ws;
    HRESULT hr = wsName->Open(&ws);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IHostFeatureWorkspace> fws(ws);
    if (!fws) return E_NOINTERFACE;
    BSTR n = NewBstr(name_);
    _com_ptr_t<IHostFeatureClass> fc;
    hr = fws->OpenFeatureClass(n, &fc);
    SysFreeString(n);
    if (FAILED(hr)) return hr;
    *object = _com_ptr_t<IUnknown>(fc).Detach();
    return S_OK;
}

}  // namespace

namespace host {

_com_ptr_t<IHostWorkspaceName> NewWorkspaceName(const std::u16string& path, const std::u16string& factory) {
    _com_ptr_t<IHostWorkspaceName> n(new WorkspaceName, false);
    BSTR p = NewBstr(path);
    n->PutPathName(p);
    SysFreeString(p);
    if (!factory.empty()) {
        BSTR f = NewBstr(factory);
        const HRESULT hr = n->PutWorkspaceFactoryProgID(f);
        SysFreeString(f);
        if (FAILED(hr)) return nullptr;
    }
    return n;
}

_com_ptr_t<IHostDatasetName> NewDatasetName(const std::u16string& name, IHostWorkspaceName* workspace) {
    return _com_ptr_t<IHostDatasetName>(new DatasetName(name, workspace), false);
}

void SetShapefileReaders(int readers) { g_readers.store(std::max(readers, 0), std::memory_order_relaxed); }

void RegisterDataClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterGeometryClasses();
        com::RegisterClass(CLSID_ShapefileWorkspaceFactory, kShapefileProgId, static_cast<HRESULT (*)(IUnknown**)>(&NewShapefileFactory));
        com::RegisterClass(CLSID_SpatialFilter, u"", [](IUnknown** out) {
            *out = (new SpatialFilter)->Identity();
            return S_OK;
        });
        com::RegisterClass(CLSID_WorkspaceName, u"", [](IUnknown** out) {
            *out = (new WorkspaceName)->Identity();
            return S_OK;
        });
        com::RegisterClass(CLSID_FeatureClassName, u"", [](IUnknown** out) {
            *out = (new DatasetName)->Identity();
            return S_OK;
        });
    });
}

}  // namespace host
