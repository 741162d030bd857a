// New shapefile classes of a shapefile workspace, written through
// GDAL/OGR's shapefile driver. Texts are stored in UTF-8 (with a .cpg);
// rings are written as the shapes hold them, in order and orientation.
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/host/data/write_interfaces.h"
#include "platform/host/gdal_on_demand.h"
#include "platform/host/sr/detail.h"
#include "platform/win32/detail/host.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"

// The writing calls, bound on first use like the reading ones.
#define QUILLON_GDAL_WRITE(name) QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, name)
// The code below reaches GDAL only through these _W names. Some stand for the plain name, the
// others bind through QUILLON_GDAL_WRITE, so a change in how one call is bound stays on its line
// here.
#define GDALDatasetCreateLayer_W GDALDatasetCreateLayer
#define GDALDatasetExecuteSQL_W GDALDatasetExecuteSQL
#define GDALDatasetReleaseResultSet_W GDALDatasetReleaseResultSet
#define GDALGetDriverByName_W GDALGetDriverByName
#define GDALCreate_W GDALCreate
#define GDALClose_W GDALClose
#define RegisterOGRShape_W RegisterOGRShape
#define OGR_F_Create_W OGR_F_Create
#define OGR_F_Destroy_W OGR_F_Destroy
#define OGR_F_GetFID_W OGR_F_GetFID
#define OGR_F_SetFieldInteger_W QUILLON_GDAL_WRITE(OGR_F_SetFieldInteger)
#define OGR_F_SetFieldDouble_W OGR_F_SetFieldDouble
#define OGR_F_SetFieldInteger64_W OGR_F_SetFieldInteger64
#define OGR_F_GetFieldDefnRef_W QUILLON_GDAL_WRITE(OGR_F_GetFieldDefnRef)
#define OGR_Fld_GetType_W OGR_Fld_GetType
#define OGR_F_SetFieldString_W OGR_F_SetFieldString
#define OGR_F_SetFieldDateTime_W QUILLON_GDAL_WRITE(OGR_F_SetFieldDateTime)
#define OGR_F_SetFieldNull_W OGR_F_SetFieldNull
#define OGR_F_SetGeometryDirectly_W OGR_F_SetGeometryDirectly
#define OGR_F_SetFID_W OGR_F_SetFID
#define OGR_Fld_Create_W OGR_Fld_Create
#define OGR_Fld_Destroy_W OGR_Fld_Destroy
#define OGR_Fld_SetWidth_W QUILLON_GDAL_WRITE(OGR_Fld_SetWidth)
#define OGR_Fld_SetPrecision_W QUILLON_GDAL_WRITE(OGR_Fld_SetPrecision)
#define OGR_G_AddGeometryDirectly_W OGR_G_AddGeometryDirectly
#define OGR_G_CreateGeometry_W OGR_G_CreateGeometry
#define OGR_G_DestroyGeometry_W OGR_G_DestroyGeometry
#define OGR_G_SetPointsZM_W QUILLON_GDAL_WRITE(OGR_G_SetPointsZM)
#define OGR_GT_SetModifier_W QUILLON_GDAL_WRITE(OGR_GT_SetModifier)
#define OGR_L_CreateFeature_W OGR_L_CreateFeature
#define OGR_L_CreateField_W OGR_L_CreateField
#define OGR_L_GetLayerDefn_W OGR_L_GetLayerDefn
#define OGR_L_SyncToDisk_W QUILLON_GDAL_WRITE(OGR_L_SyncToDisk)
#define OSRNewSpatialReference_W OSRNewSpatialReference
#define OSRRelease_W OSRRelease
#define OSRSetFromUserInput_W QUILLON_GDAL_WRITE(OSRSetFromUserInput)
#define OSRSetAxisMappingStrategy_W OSRSetAxisMappingStrategy
#define CPLGetThreadLocalConfigOption_W CPLGetThreadLocalConfigOption
#define CPLSetThreadLocalConfigOption_W CPLSetThreadLocalConfigOption
#define CPLPushErrorHandlerEx_W CPLPushErrorHandlerEx
#define CPLPopErrorHandler_W CPLPopErrorHandler
#define CPLGetErrorHandlerUserData_W CPLGetErrorHandlerUserData

namespace {

// The widest whole-number column written as a 64-bit integer column: every
// value it can hold is exact in a double.
constexpr int kWholeWidth = 15;

// The length comes from the BSTR itself, so embedded nulls survive, and a null BSTR reads as empty
// text.
std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

// Errors raised while creating a class are reported under the insert cursor's interface too,
// although no cursor exists at that point.
HRESULT Fail(HRESULT hr, const std::u16string& text) {
    return com::ReportError(hr, IID_IHostInsertCursor, u"Shapefile workspace", text);
}

// Quiets the driver on this thread and keeps its first failure text.
class DriverErrors {
public:
    // GDAL keeps its error handlers in a stack per thread, so an instance must end on the thread
    // that made it and in reverse order of creation. That is why it is used only as a local
    // variable.
    DriverErrors() { CPLPushErrorHandlerEx_W(&DriverErrors::Note, this); }
    ~DriverErrors() { CPLPopErrorHandler_W(); }
    DriverErrors(const DriverErrors&) = delete;
    DriverErrors& operator=(const DriverErrors&) = delete;
    std::u16string Text() const { return win32::detail::Utf16FromUtf8(text_.empty() ? "the driver refused" : text_); }

private:
    // GDAL calls this as a plain C function, so the object is found again through the user data
    // given at the push. Warnings rank below CE_Failure and are dropped. Once a text is held,
    // later failures don't replace it.
    static void CPL_STDCALL Note(CPLErr type, CPLErrorNum, const char* message) {
        auto* self = static_cast<DriverErrors*>(CPLGetErrorHandlerUserData_W());
        if (self && type >= CE_Failure && self->text_.empty() && message) self->text_ = message;
    }
    std::string text_;
};

// Rings are kept as written: the shapes hold shapefile order already.
class NoRewind {
public:
    // The old value is copied before the option is set, because setting it may invalidate the
    // pointer that was returned.
    NoRewind() {
        const char* was = CPLGetThreadLocalConfigOption_W("SHAPE_REWIND_ON_WRITE", nullptr);
        had_ = was != nullptr;
        if (had_) was_ = was;
        CPLSetThreadLocalConfigOption_W("SHAPE_REWIND_ON_WRITE", "NO");
    }
    // Passing null removes the option from this thread, so one that was unset before becomes unset
    // again rather than empty.
    ~NoRewind() { CPLSetThreadLocalConfigOption_W("SHAPE_REWIND_ON_WRITE", had_ ? was_.c_str() : nullptr); }
    NoRewind(const NoRewind&) = delete;
    NoRewind& operator=(const NoRewind&) = delete;

private:
    bool had_ = false;
    std::string was_;
};

// This is the layer's type, not that of each geometry: a shapefile's line type holds one or many
// parts, so a wkbLineString layer also takes the multi-line strings built by Geometry. wkbUnknown
// makes CreateShapefileClass refuse the class before any file is made.
OGRwkbGeometryType OgrType(LONG hostType) {
    switch (hostType) {
        case host::kPoint: return wkbPoint;
        case host::kMultipoint: return wkbMultiPoint;
        case host::kPolyline: return wkbLineString;
        case host::kPolygon: return wkbPolygon;
        default: return wkbUnknown;
    }
}

// Civil date of a variant date (days since 1899-12-30).
void CivilDate(double date, int& y, int& m, int& d) {
    // The era arithmetic starts years on 1 March, which puts the leap day last. Day 0 gives z =
    // 693899, era 4, doe 109511, yoe 299, doy 304 and mp 9, hence day 30, month 12, year 299 +
    // 1600 = 1899.
    long long z = static_cast<long long>(std::floor(date)) - 25569 + 719468;  // days from 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next civil
    // year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Owns the dataset and writes rows to its one layer. The order of d_.fields is the order in which
// the layer's fields were created, so one index serves the values, the descriptions and the OGR
// fields alike.
class InsertCursor final : public com::Object<IHostInsertCursor> {
public:
    InsertCursor(GDALDatasetH ds, OGRLayerH layer, std::u16string file, std::string title, host::NewClassDescription d)
        : ds_(ds), layer_(layer), file_(std::move(file)), title_(std::move(title)), d_(std::move(d)) {
        // The reference is used up when the layer is created, and nothing in the cursor reads it,
        // so the copied description doesn't hold on to it.
        d_.reference = nullptr;
    }
    // The feature is built on the layer's definition, which goes away with the dataset, so it has
    // to be destroyed first. Closing the dataset also writes out what the driver still holds and
    // frees the layer.
    ~InsertCursor() override {
        if (feature_) OGR_F_Destroy_W(feature_);
        if (ds_) GDALClose_W(ds_);
    }

    HRESULT InsertFeature(IUnknown* shape, LONG count, const VARIANT* values, LONG* oid) override {
        // Set before any check, so a refused or failed row leaves -1 with the caller.
        if (oid) *oid = -1;
        // A row must bring a value for each field, in field order. The shared feature depends on
        // this: a field left out would silently keep the value of the row before.
        if (count != static_cast<LONG>(d_.fields.size()) || (count > 0 && !values)) return E_INVALIDARG;
        OGRGeometryH g = nullptr;
        if (shape) {
            const host::ShapeData* s = host::ShapeOf(shape);
            // An empty shape passes whatever its type, and like a null shape it leaves g null, so
            // the row is written with no geometry.
            if (!s || (s->type != d_.shapeType && !s->Empty())) return E_INVALIDARG;
            if (!s->Empty()) g = Geometry(*s);
        }
        // One feature serves every row: each row sets all its fields.
        if (!feature_) feature_ = OGR_F_Create_W(OGR_L_GetLayerDefn_W(layer_));
        OGRFeatureH f = feature_;
        HRESULT hr = S_OK;
        // Stops at the first value that can't be stored. Values already put into the shared
        // feature do no harm, since the next accepted row overwrites all of them.
        for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) hr = Put(f, static_cast<int>(i), d_.fields[static_cast<std::size_t>(i)].type, values[i]);
        if (FAILED(hr)) {
            // Until the feature takes it over below, the geometry belongs to this method and must
            // be freed here.
            if (g) OGR_G_DestroyGeometry_W(g);
            return hr;
        }
        // Ownership of g passes to the feature, which frees the geometry of the previous row. A
        // null g clears it, so a row without a shape doesn't inherit the last one.
        OGR_F_SetGeometryDirectly_W(f, g);
        // Creating a feature stores its new id in the feature. Without this reset the next row
        // would reach the driver carrying the id of the row before.
        OGR_F_SetFID_W(f, OGRNullFID);
        // Only rings are rewound; the option is set around each write, as
        // the driver may read it then.
        std::optional<NoRewind> keep;
        if (d_.shapeType == host::kPolygon) keep.emplace();
        DriverErrors errors;
        const OGRErr e = OGR_L_CreateFeature_W(layer_, f);
        const GIntBig id = OGR_F_GetFID_W(f);
        if (e != OGRERR_NONE) return Fail(E_FAIL, file_ + u": " + errors.Text());
        if (oid) *oid = static_cast<LONG>(id);
        return S_OK;
    }

    // Brings the files up to date on disk while the cursor stays open for more rows.
    HRESULT Flush() override {
        if (!ds_) return S_OK;
        DriverErrors errors;
        if (OGR_L_SyncToDisk_W(layer_) != OGRERR_NONE) return Fail(E_FAIL, file_ + u": " + errors.Text());
        return S_OK;
    }

    HRESULT CreateSpatialIndex() override {
        if (ds_) {
            DriverErrors errors;
            // The quotes let a name with spaces pass as one identifier. The name can't contain a
            // quote itself, as CreateShapefileClass refuses that character.
            const std::string sql = "CREATE SPATIAL INDEX ON \"" + title_ + "\"";
            OGRLayerH r = GDALDatasetExecuteSQL_W(ds_, sql.c_str(), nullptr, nullptr);
            if (r) GDALDatasetReleaseResultSet_W(ds_, r);
            OGR_L_SyncToDisk_W(layer_);
        }
        // file_ ends in ".shp", so cutting four characters leaves the base name: C:\data\roads.shp
        // gives C:\data\roads.qix.
        std::u16string qix = file_.substr(0, file_.size() - 4) + u".qix";
        std::error_code ec;
        // Success is judged by the index file being there, not by the statement's result, which is
        // normally null for this kind of SQL. The error_code form keeps a failed lookup from
        // throwing.
        if (!ds_ || !std::filesystem::is_regular_file(win32::HostPath(qix), ec))
            return Fail(E_FAIL, u"No spatial index could be written: " + qix);
        return S_OK;
    }

private:
    // Builds one geometry from the points in the half-open range from..to. Its z and m follow the
    // class description, not the shape, so each geometry matches the layer's dimensions.
    OGRGeometryH Points(OGRwkbGeometryType type, const host::ShapeData& s, std::size_t from, std::size_t to) {
        OGRGeometryH g = OGR_G_CreateGeometry_W(OGR_GT_SetModifier_W(type, d_.z, d_.m));
        const int n = static_cast<int>(to - from);
        std::vector<double> z, m;
        if (d_.z) z.assign(s.z.size() == s.PointCount() ? s.z.begin() + static_cast<std::ptrdiff_t>(from) : z.begin(),
                           s.z.size() == s.PointCount() ? s.z.begin() + static_cast<std::ptrdiff_t>(to) : z.begin());
        // A shape whose z array doesn't cover all its points leaves z empty above, and the range
        // then gets 0.0 throughout. The same goes for m below.
        if (d_.z && z.size() != static_cast<std::size_t>(n)) z.assign(static_cast<std::size_t>(n), 0.0);
        if (d_.m) m.assign(s.m.size() == s.PointCount() ? s.m.begin() + static_cast<std::ptrdiff_t>(from) : m.begin(),
                           s.m.size() == s.PointCount() ? s.m.begin() + static_cast<std::ptrdiff_t>(to) : m.begin());
        if (d_.m && m.size() != static_cast<std::size_t>(n)) m.assign(static_cast<std::size_t>(n), 0.0);
        // x and y lie interleaved in xy, hence the stride of 16 bytes, two doubles, while z and m
        // are packed at 8. With from = 2, x starts at xy[4] and y at xy[5]. OGR copies the
        // numbers, so the local vectors may end with the method.
        OGR_G_SetPointsZM_W(g, n, const_cast<double*>(&s.xy[2 * from]), 16, const_cast<double*>(&s.xy[2 * from + 1]), 16,
                            d_.z ? z.data() : nullptr, 8, d_.m ? m.data() : nullptr, 8);
        return g;
    }

    // Expects a shape that isn't empty; InsertFeature sees to that. The caller owns the result.
    OGRGeometryH Geometry(const host::ShapeData& s) {
        const std::size_t n = s.PointCount();
        if (s.type == host::kPoint) return Points(wkbPoint, s, 0, 1);
        if (s.type == host::kMultipoint) {
            OGRGeometryH g = OGR_G_CreateGeometry_W(OGR_GT_SetModifier_W(wkbMultiPoint, d_.z, d_.m));
            // Each point is handed over to the collection, so only the outer geometry ever needs
            // freeing.
            for (std::size_t i = 0; i < n; ++i) OGR_G_AddGeometryDirectly_W(g, Points(wkbPoint, s, i, i + 1));
            return g;
        }
        // parts holds the index of the first point of each part. A shape without parts counts as
        // one part starting at 0.
        std::vector<std::size_t> starts(s.parts.begin(), s.parts.end());
        if (starts.empty()) starts.push_back(0);
        // A part ends where the next begins, and the last at the point count: starts {0, 5} with 9
        // points give 0..5 and 5..9.
        auto end = [&](std::size_t p) { return p + 1 < starts.size() ? starts[p + 1] : n; };
        if (s.type == host::kPolyline && starts.size() == 1) return Points(wkbLineString, s, 0, n);
        // All rings go into one polygon in the order held, without sorting outer rings from holes;
        // a shapefile polygon is itself just a list of rings.
        OGRGeometryH g = OGR_G_CreateGeometry_W(
            OGR_GT_SetModifier_W(s.type == host::kPolyline ? wkbMultiLineString : wkbPolygon, d_.z, d_.m));
        for (std::size_t p = 0; p < starts.size(); ++p)
            OGR_G_AddGeometryDirectly_W(g, Points(s.type == host::kPolyline ? wkbLineString : wkbLinearRing, s, starts[p], end(p)));
        return g;
    }

    static HRESULT Put(OGRFeatureH f, int i, LONG type, const VARIANT& v) {
        if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
            OGR_F_SetFieldNull_W(f, i);
            return S_OK;
        }
        const bool integer = type == host::kSmallIntegerField || type == host::kIntegerField;
        const bool real = type == host::kSingleField || type == host::kDoubleField;
        // The kinds the readers hand out go straight in.
        if (integer && v.vt == VT_I4) return OGR_F_SetFieldInteger_W(f, i, v.lVal), S_OK;
        if (real && v.vt == VT_R8) return SetReal(f, i, v.dblVal), S_OK;
        if (type == host::kStringField && v.vt == VT_BSTR) return SetText(f, i, v.bstrVal), S_OK;
        VARIANT c;
        VariantInit(&c);
        // Any other field kind would fall to text here, but CreateShapefileClass refuses such
        // fields, so only string fields do.
        const VARTYPE want = integer ? VT_I4 : real ? VT_R8 : type == host::kDateField ? VT_DATE : VT_BSTR;
        // Fixed conversions: a value's text never depends on the user's locale.
        if (FAILED(VariantChangeTypeEx(&c, &v, 0x0409, 0, want))) return DISP_E_TYPEMISMATCH;
        switch (want) {
            case VT_I4: OGR_F_SetFieldInteger_W(f, i, c.lVal); break;
            case VT_R8: SetReal(f, i, c.dblVal); break;
            case VT_DATE: {
                int y = 0, m = 0, d = 0;
                CivilDate(c.date, y, m, d);
                // Only the calendar day is stored; the time parts and the time zone flag are
                // passed as zero.
                OGR_F_SetFieldDateTime_W(f, i, y, m, d, 0, 0, 0, 0);
                break;
            }
            default: SetText(f, i, c.bstrVal); break;
        }
        // Releases the string a conversion may have allocated. That is possible only now, after
        // SetText has handed its characters to OGR.
        VariantClear(&c);
        return S_OK;
    }

    // A whole-number column takes the value rounded as "%.0f" rounds it
    // (to nearest, ties to even); it is exact below 10^kWholeWidth.
    static void SetReal(OGRFeatureH f, int i, double value) {
        // The column's type decides, as chosen when the class was created. There 2.5 is stored as
        // 2 and 3.5 as 4. NaN, infinities and values from 1e15 up go to the driver as doubles
        // instead.
        if (OGR_Fld_GetType_W(OGR_F_GetFieldDefnRef_W(f, i)) == OFTInteger64 && std::isfinite(value) &&
            std::fabs(value) < 1e15)
            OGR_F_SetFieldInteger64_W(f, i, static_cast<GIntBig>(std::nearbyint(value)));
        else
            OGR_F_SetFieldDouble_W(f, i, value);
    }

    static void SetText(OGRFeatureH f, int i, BSTR text) {
        // Kept per thread so that its storage is reused from value to value; it must be cleared
        // each time.
        thread_local std::string utf8;
        utf8.clear();
        const UINT n = text ? SysStringLen(text) : 0;
        // Below 0x80 UTF-16 units and UTF-8 bytes are the same, so plain ASCII is copied without a
        // conversion. A null or empty text also takes this branch, so the conversion never sees a
        // null pointer.
        if (std::all_of(text, text + n, [](char16_t c) { return c < 0x80; }))
            utf8.assign(text, text + n);
        else
            win32::detail::Utf8FromUtf16(std::u16string(text, n), utf8);
        // Handed over as a C string, so a text with an embedded null is stored only up to it.
        OGR_F_SetFieldString_W(f, i, utf8.c_str());
    }

    GDALDatasetH ds_;
    // Belongs to ds_ and is never freed on its own.
    OGRLayerH layer_;
    // Made by the first insert and then reused for all rows.
    OGRFeatureH feature_ = nullptr;
    std::u16string file_;
    std::string title_;
    host::NewClassDescription d_;
};

}  // namespace

namespace host {

// Checks everything it can before touching the disk, then creates the dataset, the layer and the
// fields in that order. Until the cursor is made the dataset belongs to this function, so each
// later failure has to close it. *cursor stays null unless all steps succeed.
HRESULT CreateShapefileClass(IHostWorkspace* workspace, const NewClassDescription& d, IHostInsertCursor** cursor) {
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    if (!workspace) return E_POINTER;
    _com_ptr_t<IHostWorkspaceFactory> factory;
    _com_ptr_t<IUID> id;
    VARIANT idText;
    VariantInit(&idText);
    // The workspace kind is told by its factory's class id, compared as text. A failure anywhere
    // in the chain counts as not being a shapefile workspace.
    bool shapefileKind = SUCCEEDED(workspace->GetWorkspaceFactory(&factory)) && factory &&
                         SUCCEEDED(factory->GetClassID(&id)) && id && SUCCEEDED(id->get_Value(&idText)) &&
                         idText.vt == VT_BSTR && TextOf(idText.bstrVal) == com::GuidText(CLSID_ShapefileWorkspaceFactory);
    VariantClear(&idText);
    BSTR folderText = nullptr;
    // The result needs no check: if no path comes back, folder is empty and the workspace is
    // refused below.
    workspace->GetPathName(&folderText);
    const std::u16string folder = TextOf(folderText);
    SysFreeString(folderText);
    if (!shapefileKind || folder.empty()) return Fail(E_INVALIDARG, u"Not a shapefile workspace: " + folder);
    const std::u16string file = folder + u"\\" + d.name + u".shp";
    std::string title;
    // Refusing separators keeps the name a single file name inside the folder. The conversion also
    // fills title, the UTF-8 name used for the files and the layer.
    if (d.name.empty() || d.name.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos ||
        !win32::detail::Utf8FromUtf16(d.name, title))
        return Fail(E_INVALIDARG, u"Not a feature class name: " + d.name);
    const OGRwkbGeometryType type = OgrType(d.shapeType);
    if (type == wkbUnknown) return Fail(E_INVALIDARG, u"No shape type for " + file);
    const std::string hostFolder = win32::HostPath(folder);
    std::error_code ec;
    // The side files count too: a .prj, .cpg or .qix left from another class would otherwise be
    // taken as part of the new one.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix"})
        if (std::filesystem::exists(hostFolder + "/" + title + ext, ec))
            return Fail(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), u"The feature class exists already: " + file);

    static std::once_flag once;
    std::call_once(once, [] {
        // Registers the driver only if it isn't there yet, and once per process even when several
        // threads create classes.
        if (!GDALGetDriverByName_W("ESRI Shapefile")) RegisterOGRShape_W();
    });
    GDALDriverH driver = GDALGetDriverByName_W("ESRI Shapefile");
    // Stays in place to the end of the function, so one text covers the dataset, the layer and the
    // fields.
    DriverErrors errors;
    // The zero sizes, no bands and GDT_Unknown are how GDAL is asked for a dataset that holds
    // vectors only.
    GDALDatasetH ds = driver ? GDALCreate_W(driver, (hostFolder + "/" + title + ".shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr)
                             : nullptr;
    if (!ds) return Fail(E_FAIL, file + u": " + errors.Text());
    OGRSpatialReferenceH srs = nullptr;
    if (d.reference) {
        const std::string text = host::detail::TextOf(d.reference);
        if (!text.empty()) {
            srs = OSRNewSpatialReference_W(nullptr);
            // A reference text that OSR can't read doesn't stop the creation; the layer is then
            // made without a spatial reference.
            if (OSRSetFromUserInput_W(srs, text.c_str()) != OGRERR_NONE) {
                OSRRelease_W(srs);
                srs = nullptr;
            } else {
                // Coordinates are passed as x, y, so the axes must stay in that order even where
                // the reference's authority puts latitude first.
                OSRSetAxisMappingStrategy_W(srs, OAMS_TRADITIONAL_GIS_ORDER);
            }
        }
    }
    const char* options[] = {"ENCODING=UTF-8", nullptr};
    OGRLayerH layer = nullptr;
    {
        NoRewind keep;
        layer = GDALDatasetCreateLayer_W(ds, title.c_str(), srs, OGR_GT_SetModifier_W(type, d.z, d.m),
                                         const_cast<char**>(options));
    }
    // The layer keeps what it needs of the reference, so this one is released whether or not the
    // creation worked.
    if (srs) OSRRelease_W(srs);
    if (!layer) {
        GDALClose_W(ds);
        return Fail(E_FAIL, file + u": " + errors.Text());
    }
    for (const FieldDescription& f : d.fields) {
        std::string name;
        win32::detail::Utf8FromUtf16(f.name, name);
        OGRFieldType t = OFTString;
        int width = f.length, precision = 0;
        switch (f.type) {
            case kSmallIntegerField:
            case kIntegerField:
                t = OFTInteger;
                // 11 characters are what the longest 32-bit value, -2147483648, takes up. A width
                // outside 1 to 11 becomes 9.
                if (width <= 0 || width > 11) width = 9;
                break;
            case kSingleField:
            case kDoubleField:
                t = OFTReal;
                // Precision is the total width and scale the decimals. Precision 12 and scale 3
                // give a real column of 12 with 3 decimals; no precision gives 19 with 11.
                width = f.precision > 0 ? f.precision : 19;
                precision = f.precision > 0 ? f.scale : 11;
                // A whole-number column (readers take it for a 64-bit
                // integer) is written as one: the same dBASE field, no
                // floating-point formatting per value.
                if (precision == 0 && width >= 1 && width <= kWholeWidth) t = OFTInteger64;
                break;
            case kDateField:
                t = OFTDate;
                // A dBASE date is eight characters, YYYYMMDD.
                width = 8;
                break;
            case kStringField:
                // 254 characters is the most a dBASE text column takes here; a missing or larger
                // length gets that width.
                if (width <= 0 || width > 254) width = 254;
                break;
            default:
                GDALClose_W(ds);
                return Fail(E_INVALIDARG, u"A field of no attribute kind: " + f.name + u" in " + file);
        }
        OGRFieldDefnH fd = OGR_Fld_Create_W(name.c_str(), t);
        OGR_Fld_SetWidth_W(fd, width);
        OGR_Fld_SetPrecision_W(fd, precision);
        // TRUE lets the driver adapt the definition, such as shortening a name to the ten
        // characters dBASE allows. The stored name may thus differ from f.name, which is why
        // values are set by index.
        const OGRErr e = OGR_L_CreateField_W(layer, fd, TRUE);
        // The layer has its own copy of the definition, so this one is freed before the result is
        // looked at.
        OGR_Fld_Destroy_W(fd);
        if (e != OGRERR_NONE) {
            GDALClose_W(ds);
            return Fail(E_FAIL, file + u": field " + f.name + u": " + errors.Text());
        }
    }
    *cursor = new InsertCursor(ds, layer, file, title, d);
    return S_OK;
}

}  // namespace host
