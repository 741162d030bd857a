// The GeoPackage workspace: tables of a GeoPackage file read and written
// through GDAL, its edit sessions and operations, and the editor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/error.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/host/gdal_on_demand.h"
#include "platform/host/edit/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"

namespace {

constexpr char16_t kSource[] = u"GeoPackage workspace";

// The length comes from the BSTR itself, so zeros inside the text are kept; a null BSTR counts as
// empty text.
std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }
std::u16string Wide(const std::string& s) { return win32::Utf16FromUtf8(s); }
std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}
// The caller owns the BSTR returned. Empty text still gives a BSTR, so a null result means only
// that memory ran out.
HRESULT OutText(BSTR* out, const std::u16string& s) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}
// Messages are put together in UTF-8, as GDAL's own are, and widened once here.
HRESULT Fail(HRESULT hr, REFIID iid, const std::string& text) { return com::ReportError(hr, iid, kSource, Wide(text)); }
// Reads the thread's last error, so it has to be called before another GDAL call can replace it.
// The fixed text keeps a message from ending in nothing after its colon.
std::string LastGdalError() {
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? std::string(m) : std::string("refused by GDAL");
}

// GDAL's messages go to the error info of the call, not to stderr.
struct QuietErrors {
    // The reset keeps LastGdalError from giving the cause of some earlier call. The quiet handler
    // only stops the printing; GDAL still records the message.
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    // A copy would pop the handler a second time and take away one that someone else pushed.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

// SQL text of a name ("...", quotes doubled) and of a string ('...').
std::string SqlName(const std::string& name) {
    // Doubling the quotes keeps a quote in the name from ending it: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
std::string SqlString(const std::string& text) {
    // In the same way, it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Runs a statement that gives no rows; false when GDAL reports an error.
bool RunSql(GDALDatasetH ds, const std::string& sql) {
    // A null result set is normal for a statement without rows, so success is judged by the error
    // class alone. The reset makes that class belong to this statement; warnings lie below
    // CE_Failure and pass.
    CPLErrorReset();
    if (OGRLayerH r = GDALDatasetExecuteSQL(ds, sql.c_str(), nullptr, nullptr)) GDALDatasetReleaseResultSet(ds, r);
    return CPLGetLastErrorType() < CE_Failure;
}

class Workspace;
class Table;

// ---- workspaces: one object per file while it lives, so that the tables
// of every opening share the file's connection and its edit operation.

std::mutex g_openMutex;
// Keyed by host path. The pointers hold no reference, so the cache does not keep a workspace
// alive; the destructor takes its entry out. Callers hold g_openMutex.
std::map<std::string, Workspace*>& OpenWorkspaces() {
    static std::map<std::string, Workspace*> open;
    return open;
}

using WorkspaceBase = com::Object<IHostWorkspace, IHostFeatureWorkspace, IHostWorkspaceEdit, IHostVersion>;

// Owns one GDAL dataset and moves through three states: idle, editing, and in an operation. Only
// the last has a database transaction open. Tables, rows and cursors keep the workspace alive
// through their references, so the dataset is closed after the last of them is gone.
class Workspace final : public WorkspaceBase {
public:
    // Takes over ds, which the destructor closes.
    Workspace(std::string file, GDALDatasetH ds, bool writable) : file_(std::move(file)), ds_(ds), writable_(writable) {}

    const std::string& File() const { return file_; }
    GDALDatasetH Dataset() const { return ds_; }
    bool Writable() const { return writable_; }
    // The last release takes the object out of the cache under its lock,
    // so that no opening finds it half destroyed.
    ULONG Release() override {
        // The mutex is not recursive, so no code may release a workspace while it holds
        // g_openMutex. It is a global, so the guard can still unlock it after the object is gone.
        std::lock_guard<std::mutex> lock(g_openMutex);
        return WorkspaceBase::Release();
    }

    HRESULT GetPathName(BSTR* path) override { return OutText(path, win32::FromHostPath(file_)); }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** factory) override;
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override;

    HRESULT OpenFeatureClass(BSTR name, IHostFeatureClass** featureClass) override;
    HRESULT OpenFeatureDataset(BSTR, IUnknown** dataset) override {
        if (dataset) *dataset = nullptr;
        return Fail(E_FAIL, IID_IHostFeatureWorkspace, file_ + ": a GeoPackage holds no feature datasets");
    }

    // Sets only the session flag; no transaction starts until StartEditOperation. A second start
    // without a stop gives E_UNEXPECTED.
    HRESULT StartEditing(VARIANT_BOOL) override {
        if (editing_) return E_UNEXPECTED;
        if (!writable_) return Fail(E_ACCESSDENIED, IID_IHostWorkspaceEdit, file_ + ": the file cannot be written");
        editing_ = true;
        return S_OK;
    }
    HRESULT StopEditing(VARIANT_BOOL) override {
        if (!editing_) return E_UNEXPECTED;
        // An operation still open is rolled back; those that StopEditOperation finished are
        // already committed.
        if (inOperation_) AbortEditOperation();
        editing_ = false;
        return S_OK;
    }
    HRESULT IsBeingEdited(VARIANT_BOOL* editing) override {
        if (!editing) return E_POINTER;
        *editing = editing_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT StartEditOperation() override {
        // Operations do not nest, and one outside an edit session is refused.
        if (!editing_ || inOperation_) return E_UNEXPECTED;
        QuietErrors quiet;
        // FALSE accepts only a transaction that the driver supports natively, not an emulated one.
        if (GDALDatasetStartTransaction(ds_, FALSE) != OGRERR_NONE)
            return Fail(E_FAIL, IID_IHostWorkspaceEdit, file_ + ": cannot start an edit operation: " + LastGdalError());
        inOperation_ = true;
        return S_OK;
    }
    HRESULT StopEditOperation() override {
        if (!inOperation_) return E_UNEXPECTED;
        QuietErrors quiet;
        // Cleared before the outcome is known: each failure below rolls back, so the operation is
        // over either way and a new one can start.
        inOperation_ = false;
        // The triggers are made again inside the same transaction, before the commit, so that the
        // file never holds a committed state without them.
        if (!RestoreIndexTriggers()) {
            // The cause is copied first because the rollback makes GDAL calls of its own.
            const std::string why = LastGdalError();
            GDALDatasetRollbackTransaction(ds_);
            return Fail(E_FAIL, IID_IHostWorkspaceEdit,
                        file_ + ": the edit operation was not saved: the spatial index's triggers were refused: " + why);
        }
        if (GDALDatasetCommitTransaction(ds_) != OGRERR_NONE) {
            GDALDatasetRollbackTransaction(ds_);
            return Fail(E_FAIL, IID_IHostWorkspaceEdit, file_ + ": the edit operation was not saved: " + LastGdalError());
        }
        return S_OK;
    }
    HRESULT AbortEditOperation() override {
        if (!inOperation_) return E_UNEXPECTED;
        QuietErrors quiet;
        inOperation_ = false;
        suspended_.clear();  // the rollback makes the triggers again
        if (GDALDatasetRollbackTransaction(ds_) != OGRERR_NONE)
            return Fail(E_FAIL, IID_IHostWorkspaceEdit, file_ + ": the edit operation was not undone: " + LastGdalError());
        return S_OK;
    }
    HRESULT IsInEditOperation(VARIANT_BOOL* inOperation) override {
        if (!inOperation) return E_POINTER;
        *inOperation = inOperation_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetVersionName(BSTR* name) override { return OutText(name, u""); }

    // Storing a row whose shape is unchanged rewrites the shape all the
    // same, and the spatial index's update triggers then replace its box
    // with the same box, which costs most of the store. Inside an edit
    // operation those triggers are dropped on the table's first store and
    // made again from their own SQL before the operation commits; stores in
    // between keep the index's boxes themselves (SetIndexBox). An aborted
    // operation, or a process that dies, rolls the drop back with the rest.
    // The index's name, or "" when the triggers stay (no operation, no
    // index, or not every trigger found).
    std::string SuspendIndexTriggers(const std::string& table, const std::string& geometry) {
        // Outside a transaction nothing would bring the triggers back after a failure, so they are
        // left alone.
        if (!inOperation_) return {};
        // A later store in the same operation finds the table here and does not query or drop
        // again.
        if (auto it = suspended_.find(table); it != suspended_.end()) return it->second.index;
        // The name follows the GeoPackage rule: table roads with column geom gives
        // rtree_roads_geom, and its update triggers are rtree_roads_geom_update1 to
        // rtree_roads_geom_update4.
        const std::string index = "rtree_" + table + "_" + geometry;
        std::vector<std::pair<std::string, std::string>> triggers;
        OGRLayerH r = GDALDatasetExecuteSQL(
            ds_, ("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = " + SqlString(table)).c_str(),
            nullptr, nullptr);
        if (!r) return {};
        while (OGRFeatureH f = OGR_L_GetNextFeature(r)) {
            // Fields 0 and 1 are the name and sql of the SELECT, in that order. Both are copied
            // because the text goes with the feature.
            const std::string name = OGR_F_GetFieldAsString(f, 0);
            // Only these four names match. The index's insert and delete triggers stay in place
            // and go on serving new and deleted rows.
            for (int n = 1; n <= 4; ++n)
                if (name == index + "_update" + std::to_string(n)) triggers.emplace_back(name, OGR_F_GetFieldAsString(f, 1));
            OGR_F_Destroy(f);
        }
        // The query must be finished before the drops, since SQLite refuses to change the schema
        // while a statement is still reading it.
        GDALDatasetReleaseResultSet(ds_, r);
        if (triggers.size() != 4) return {};
        for (const auto& [name, sql] : triggers)
            if (sql.empty() || !RunSql(ds_, "DROP TRIGGER " + SqlName(name))) return {};  // the abort restores any dropped
        // Recorded only once all four are dropped, so an entry always stands for a fully suspended
        // index whose boxes Store must keep.
        Suspended& kept = suspended_[table];
        kept.index = index;
        for (auto& t : triggers) kept.triggers.push_back(std::move(t.second));
        return index;
    }
    // The box of row fid in a suspended index: the shape's envelope, or no
    // box for a null or empty shape, as the update triggers would leave it.
    bool SetIndexBox(const std::string& index, GIntBig fid, OGRGeometryH shape) {
        // Such a shape has no extent to index, so an earlier box is removed; deleting a row that
        // has none is no error.
        if (!shape || OGR_G_IsEmpty(shape)) return RunSql(ds_, "DELETE FROM " + SqlName(index) + " WHERE id = " + std::to_string(fid));
        OGREnvelope e;
        OGR_G_GetEnvelope(shape, &e);
        // At most 24 characters for each number and three separators of two make 102, which fits.
        char box[160];
        // The order is that of the index's columns, x range and then y range: a shape from (1, 2)
        // to (3, 4) gives 1, 3, 2, 4. Seventeen digits are enough to restore a double exactly.
        std::snprintf(box, sizeof box, "%.17g, %.17g, %.17g, %.17g", e.MinX, e.MaxX, e.MinY, e.MaxY);
        // The replace covers both cases: a row that already has a box, and one whose shape was
        // null until now.
        return RunSql(ds_, "INSERT OR REPLACE INTO " + SqlName(index) + " VALUES (" + std::to_string(fid) + ", " + box + ")");
    }

protected:
    ~Workspace() override {
        // Called under g_openMutex (from Release).
        auto& open = OpenWorkspaces();
        auto it = open.find(file_);
        // Removes the entry only if it is this object's own.
        if (it != open.end() && it->second == this) open.erase(it);
        // Work that was not finished is undone before the dataset is closed.
        if (inOperation_) GDALDatasetRollbackTransaction(ds_);
        GDALClose(ds_);
    }

private:
    std::string file_;
    GDALDatasetH ds_;
    bool writable_;
    // inOperation_ implies editing_: an operation starts only in a session, and StopEditing ends
    // the operation before the session.
    bool editing_ = false, inOperation_ = false;
    // What is needed to undo the drop for one table: the index's name, which later stores use, and
    // the SQL that makes its triggers again.
    struct Suspended {
        std::string index;
        std::vector<std::string> triggers;  // their CREATE statements
    };
    std::map<std::string, Suspended> suspended_;  // by table, in this operation
    // Makes the suspended triggers again; false when one is refused.
    bool RestoreIndexTriggers() {
        bool restored = true;
        // RunSql stands left of the &&, so every statement is tried even after one was refused.
        for (const auto& [table, kept] : suspended_)
            for (const std::string& sql : kept.triggers) restored = RunSql(ds_, sql) && restored;
        // Emptied on failure too: the caller then rolls back, which brings back the dropped
        // triggers.
        suspended_.clear();
        return restored;
    }
};

// Gives out workspaces by path: the one already open for a file, or a new one. It has no state of
// its own, so any number of factories share the same cache.
class Factory final : public com::Object<IHostWorkspaceFactory> {
public:
    HRESULT Open(IUnknown*, LONG, IHostWorkspace** workspace) override {
        if (workspace) *workspace = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OpenFromFile(BSTR path, LONG, IHostWorkspace** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = nullptr;
        const std::string file = win32::HostPath(TextOf(path));
        // Held from the lookup to the insertion, so two threads that open the same file at once
        // end up with one workspace and one connection.
        std::lock_guard<std::mutex> lock(g_openMutex);
        auto& open = OpenWorkspaces();
        if (auto it = open.find(file); it != open.end()) {
            // The entry cannot be destroyed before this reference is taken, because Release needs
            // the same lock.
            it->second->AddRef();
            *workspace = it->second;
            return S_OK;
        }
        // Only the GeoPackage driver is tried, so a file of another vector format fails here.
        static const char* const drivers[] = {"GPKG", nullptr};
        QuietErrors quiet;
        // Update access is tried first, then read-only. The result decides later whether
        // StartEditing, Store and Delete are allowed.
        bool writable = true;
        GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr);
        if (!ds) {
            writable = false;
            ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        }
        if (!ds)
            return Fail(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), IID_IHostWorkspaceFactory,
                        file + ": not a GeoPackage that opens: " + LastGdalError());
        // Statement journals in memory: each store inside an operation fires
        // the spatial index's triggers, whose statement journal would
        // otherwise be a temporary file written page by page. The file's own
        // journal, which makes an operation all or nothing, stays on disk.
        if (writable)
            if (OGRLayerH r = GDALDatasetExecuteSQL(ds, "PRAGMA temp_store = MEMORY", nullptr, nullptr))
                GDALDatasetReleaseResultSet(ds, r);
        auto* ws = new Workspace(file, ds, writable);
        // The cache gets the bare pointer; the object's first reference goes to the caller.
        open[file] = ws;
        *workspace = ws;
        return S_OK;
    }
    HRESULT GetClassID(IUID** id) override {
        if (!id) return E_POINTER;
        *id = nullptr;
        return E_NOTIMPL;
    }
};

HRESULT Workspace::GetWorkspaceFactory(IHostWorkspaceFactory** factory) {
    if (!factory) return E_POINTER;
    *factory = new Factory;
    return S_OK;
}

std::u16string FactoryText() {
    // A GUID in braces takes 38 characters and its closing zero one more, so 40 are enough.
    OLECHAR text[40];
    StringFromGUID2(CLSID_GeoPackageWorkspaceFactory, text, 40);
    return std::u16string(text);
}

// The factory id written here is the same text that RegisterEditClasses registers the factory
// under.
HRESULT Workspace::GetWorkspaceName(IHostWorkspaceName** name) {
    if (!name) return E_POINTER;
    *name = host::NewWorkspaceName(win32::FromHostPath(file_), FactoryText()).Detach();
    return *name ? S_OK : E_FAIL;
}

// ---- values

// How the host index of a field reads the layer: the object id, the
// shape, or the layer's field ogr.
struct Column {
    host::FieldDescription d;
    // From 0 up this is the index of a field in the layer; -1 marks the object id and -2 the
    // shape, which OGR keeps outside its fields.
    int ogr = -1;
};

HRESULT DateOf(DATE date, int& y, int& mo, int& d, int& h, int& mi, float& s) {
    SYSTEMTIME t{};
    // A DATE outside the range that the calendar conversion supports is refused before any output
    // is set.
    if (!VariantTimeToSystemTime(date, &t)) return DISP_E_OVERFLOW;
    y = t.wYear, mo = t.wMonth, d = t.wDay, h = t.wHour, mi = t.wMinute, s = t.wSecond;
    return S_OK;
}

void AddRing(OGRGeometryH ring, const host::ShapeData& s, std::size_t from, std::size_t to) {
    // z and m are each either empty or one value per point, in step with xy, which holds x and y
    // in turn: point 3 is xy[6] and xy[7]. Points from up to, but not including, to are added.
    const bool z = !s.z.empty(), m = !s.m.empty();
    for (std::size_t i = from; i < to; ++i) {
        const double x = s.xy[2 * i], y = s.xy[2 * i + 1];
        if (z && m)
            OGR_G_AddPointZM(ring, x, y, s.z[i], s.m[i]);
        else if (z)
            OGR_G_AddPoint(ring, x, y, s.z[i]);
        else if (m)
            OGR_G_AddPointM(ring, x, y, s.m[i]);
        else
            OGR_G_AddPoint_2D(ring, x, y);
    }
}

// The one part of a collection g alone, when single and g has one part.
OGRGeometryH Single(OGRGeometryH g, bool single) {
    // Takes over g: it is either returned as it is or destroyed in favour of its part.
    if (!single || OGR_G_GetGeometryCount(g) != 1) return g;
    // The part belongs to g and would go with it, so it is cloned first.
    OGRGeometryH part = OGR_G_Clone(OGR_G_GetGeometryRef(g, 0));
    OGR_G_DestroyGeometry(g);
    return part;
}

// Twice the signed area of the ring's points: negative for the clockwise
// rings that start a polygon in shapefile order.
double SignedArea(const host::ShapeData& s, std::size_t from, std::size_t to) {
    double a = 0;
    // Adds one term per edge and relies on the ring's last point repeating its first. The
    // clockwise square (0,0), (0,1), (1,1), (1,0), (0,0) gives 0 - 1 - 1 + 0 = -2.
    for (std::size_t i = from; i + 1 < to; ++i) a += s.xy[2 * i] * s.xy[2 * i + 3] - s.xy[2 * i + 2] * s.xy[2 * i + 1];
    return a;
}

// The OGR geometry of a shape (null for an empty one); a line or polygon of
// one part is a single one unless the layer holds multi-part geometries.
OGRGeometryH OgrOf(const host::ShapeData& s, OGRwkbGeometryType layerType) {
    // Z and M are stripped from the layer's type so that it can be compared with the plain types
    // below. The geometry returned belongs to the caller.
    const OGRwkbGeometryType flat = wkbFlatten(layerType);
    if (s.Empty()) return nullptr;
    const std::size_t n = s.PointCount();
    std::vector<std::size_t> starts(s.parts.begin(), s.parts.end());
    // A shape without a part list is one part. With the point count added at the end, part k runs
    // from starts[k] to starts[k + 1]: parts 0 and 5 of 9 points give 0, 5, 9.
    if (starts.empty()) starts.push_back(0);
    starts.push_back(n);
    switch (s.type) {
    case host::kPoint: {
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        AddRing(g, s, 0, 1);
        return g;
    }
    case host::kMultipoint: {
        OGRGeometryH g = OGR_G_CreateGeometry(wkbMultiPoint);
        for (std::size_t i = 0; i < n; ++i) {
            OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
            AddRing(p, s, i, i + 1);
            // The collection takes over the part, so it is not destroyed here.
            OGR_G_AddGeometryDirectly(g, p);
        }
        return g;
    }
    case host::kPolyline: {
        OGRGeometryH g = OGR_G_CreateGeometry(wkbMultiLineString);
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            OGRGeometryH l = OGR_G_CreateGeometry(wkbLineString);
            AddRing(l, s, starts[k], starts[k + 1]);
            OGR_G_AddGeometryDirectly(g, l);
        }
        // A layer of multi-part lines keeps the collection even for one part; for other layers a
        // single part is unwrapped.
        return Single(g, flat != wkbMultiLineString);
    }
    case host::kPolygon: {
        OGRGeometryH g = OGR_G_CreateGeometry(wkbMultiPolygon);
        OGRGeometryH poly = nullptr;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            OGRGeometryH r = OGR_G_CreateGeometry(wkbLinearRing);
            AddRing(r, s, starts[k], starts[k + 1]);
            // A clockwise ring starts a new polygon, and the rings of other direction after it are
            // its holes. The first ring starts one whatever its direction, so that poly is never
            // null below.
            if (!poly || SignedArea(s, starts[k], starts[k + 1]) < 0) {
                poly = OGR_G_CreateGeometry(wkbPolygon);
                // g owns the polygon from here on, but poly stays valid for adding the rings that
                // follow.
                OGR_G_AddGeometryDirectly(g, poly);
            }
            OGR_G_AddGeometryDirectly(poly, r);
        }
        return Single(g, flat != wkbMultiPolygon);
    }
    default:
        return nullptr;
    }
}

void AddOgrPoints(OGRGeometryH g, host::ShapeData& s, bool z, bool m) {
    // A part is recorded by the index of its first point, so this must come before the points:
    // after a first part of 5 points the next one starts at 5.
    s.parts.push_back(static_cast<std::int32_t>(s.PointCount()));
    for (int i = 0; i < OGR_G_GetPointCount(g); ++i) {
        s.xy.push_back(OGR_G_GetX(g, i));
        s.xy.push_back(OGR_G_GetY(g, i));
        if (z) s.z.push_back(OGR_G_GetZ(g, i));
        if (m) s.m.push_back(OGR_G_GetM(g, i));
    }
}

// The parts of g in order: points, line strings, rings.
void CollectOgr(OGRGeometryH g, host::ShapeData& s, bool z, bool m) {
    const OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
    if (t == wkbPoint || t == wkbLineString || t == wkbLinearRing) {
        // An empty part would leave a start index with no points, so it is passed over.
        if (!OGR_G_IsEmpty(g)) AddOgrPoints(g, s, z, m);
        return;
    }
    // Other types are walked child by child to any depth, so a polygon's rings come out together
    // before those of the next polygon.
    for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) CollectOgr(OGR_G_GetGeometryRef(g, i), s, z, m);
}

// The shape of an OGR geometry, of the table's kind.
host::ShapeData ShapeOfOgr(OGRGeometryH g, LONG kind) {
    host::ShapeData s;
    s.type = kind;
    // A missing or empty geometry still gives a shape of the table's kind, just without points.
    if (!g || OGR_G_IsEmpty(g)) return s;
    // Decided once for the whole geometry, so that z and m end up either empty or as long as the
    // point list.
    const bool z = OGR_G_Is3D(g), m = OGR_G_IsMeasured(g);
    CollectOgr(g, s, z, m);
    // These kinds carry no part list, but AddOgrPoints made an entry for every point.
    if (kind == host::kPoint || kind == host::kMultipoint) s.parts.clear();
    return s;
}

// ---- tables and rows

class Row;

// One layer seen as a feature class and as a table. Its host columns are the object id, the shape
// if there is one, and then the layer's fields in order; rows and cursors translate host indexes
// through that list. It holds no row data: every read and write goes to the layer.
class Table final
    : public com::Object<IHostFeatureClass, IHostTable, IHostDataset, IHostSpatialDataset, IHostDatasetEdit> {
public:
    Table(_com_ptr_t<IHostWorkspace> ws, Workspace* raw, OGRLayerH layer) : ws_(std::move(ws)), raw_(raw), layer_(layer) {
        OGRFeatureDefnH def = OGR_L_GetLayerDefn(layer);
        const char* fid = OGR_L_GetFIDColumn(layer);
        // Index 0 is always the object id, under a default name when the layer reports none.
        columns_.push_back({{Wide(fid && *fid ? fid : "fid"), host::kOidField, 0, 0, 0}, -1});
        // A table without geometry has no shape column, so its first attribute is at index 1
        // instead of 2.
        if (OGR_L_GetGeomType(layer) != wkbNone) {
            const char* g = OGR_L_GetGeometryColumn(layer);
            columns_.push_back({{Wide(g && *g ? g : "geom"), host::kGeometryField, 0, 0, 0}, -2});
            shapeIndex_ = 1;
        }
        for (int i = 0; i < OGR_FD_GetFieldCount(def); ++i) {
            OGRFieldDefnH f = OGR_FD_GetFieldDefn(def, i);
            LONG type = host::kStringField;
            switch (OGR_Fld_GetType(f)) {
            case OFTInteger:
                type = OGR_Fld_GetSubType(f) == OFSTInt16 ? host::kSmallIntegerField : host::kIntegerField;
                break;
            // Reported as a plain integer; Row::GetValue deals with values that do not fit in 32
            // bits.
            case OFTInteger64: type = host::kIntegerField; break;
            case OFTReal: type = OGR_Fld_GetSubType(f) == OFSTFloat32 ? host::kSingleField : host::kDoubleField; break;
            case OFTDate:
            case OFTDateTime: type = host::kDateField; break;
            default: break;
            }
            columns_.push_back({{Wide(OGR_Fld_GetNameRef(f)), type, OGR_Fld_GetWidth(f), OGR_Fld_GetWidth(f),
                                 OGR_Fld_GetPrecision(f)},
                                i});
        }
        std::vector<host::FieldDescription> d;
        for (const Column& c : columns_) d.push_back(c.d);
        LONG kind = 0;
        // Reads only layer_, which the initializer list has already set.
        GetShapeType(&kind);
        kind_ = kind;
        // The file's tables of srs_id 0 and -1 name no system: GDAL gives
        // them placeholder references under these names.
        OGRSpatialReferenceH sr = OGR_L_GetSpatialRef(layer);
        const char* srName = sr ? OSRGetName(sr) : nullptr;
        if (sr && !(srName && (std::string_view(srName) == "Undefined geographic SRS" ||
                               std::string_view(srName) == "Undefined Cartesian SRS"))) {
            char* wkt = nullptr;
            if (OSRExportToWkt(sr, &wkt) == OGRERR_NONE && wkt) referenceText_ = wkt;
            // GDAL allocated the text, so GDAL's allocator frees it; a null pointer is accepted.
            CPLFree(wkt);
        }
        // When GetShapeType finds no kind, the geometry definition is made as a polyline.
        fields_ = host::NewFields(d, host::NewGeometryDef(kind == host::kNoGeometry ? host::kPolyline : kind, nullptr));
    }

    const std::vector<Column>& Columns() const { return columns_; }
    OGRLayerH Layer() const { return layer_; }
    // The spatial index whose update triggers are suspended for this
    // table's stores ("" when they stay).
    std::string SuspendIndexTriggers() const {
        // The column name, with its fallback, must be formed as in the constructor, because the
        // index's name is built from it.
        if (shapeIndex_ < 0) return {};
        const char* g = OGR_L_GetGeometryColumn(layer_);
        return raw_->SuspendIndexTriggers(Name(), g && *g ? g : "geom");
    }
    Workspace* Ws() const { return raw_; }
    std::string Name() const { return OGR_L_GetName(layer_); }

    // The temporary pointer adds a reference and Detach hands it to the caller, while the table
    // keeps its own. GetWorkspace does the same.
    HRESULT GetFields(IHostFields** fields) override {
        if (!fields) return E_POINTER;
        *fields = _com_ptr_t<IHostFields>(fields_).Detach();
        return S_OK;
    }
    HRESULT FindField(BSTR name, LONG* index) override { return fields_->FindField(name, index); }
    HRESULT GetOIDFieldName(BSTR* name) override { return OutText(name, columns_[0].d.name); }
    HRESULT GetShapeFieldName(BSTR* name) override {
        // Without a shape, index 1 would be the first attribute, so the column list is not
        // consulted.
        return OutText(name, shapeIndex_ < 0 ? std::u16string() : columns_[1].d.name);
    }
    HRESULT GetShapeType(LONG* type) override {
        if (!type) return E_POINTER;
        // Single and multi-part types share one host kind, with or without Z and M. Geometry
        // collections and layers of no fixed type have none and give kNoGeometry.
        switch (wkbFlatten(OGR_L_GetGeomType(layer_))) {
        case wkbPoint: *type = host::kPoint; break;
        case wkbMultiPoint: *type = host::kMultipoint; break;
        case wkbLineString:
        case wkbMultiLineString: *type = host::kPolyline; break;
        case wkbPolygon:
        case wkbMultiPolygon: *type = host::kPolygon; break;
        default: *type = host::kNoGeometry; break;
        }
        return S_OK;
    }
    // Counts the whole layer, whatever the filter. TRUE makes GDAL scan the rows if it has no
    // quick answer.
    HRESULT FeatureCount(IHostQueryFilter*, LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(OGR_L_GetFeatureCount(layer_, TRUE));
        return S_OK;
    }
    // Every feature: a filter's geometry is not read here.
    HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL recycling, IHostFeatureCursor** cursor) override;
    HRESULT Search(IHostQueryFilter*, VARIANT_BOOL, IHostRowCursor** cursor) override;
    LONG Kind() const { return kind_; }
    // The file's reference; the unknown reference when it has none (or
    // one the reference factory cannot read).
    HRESULT GetSpatialReference(IHostSpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        // The reference is built from the text on each call; text that cannot be read falls
        // through to the unknown reference.
        if (!referenceText_.empty()) {
            if (_com_ptr_t<IHostSpatialReference> r = host::ReferenceFromText(referenceText_)) {
                *reference = r.Detach();
                return S_OK;
            }
        }
        *reference = host::UnknownReference().Detach();
        return S_OK;
    }
    HRESULT GetExtent(IHostEnvelope** extent) override {
        if (extent) *extent = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetRows(VARIANT ids, VARIANT_BOOL, IHostRowCursor** cursor) override;
    HRESULT CreateRow(IHostRow** row) override;

    HRESULT GetName(BSTR* name) override { return OutText(name, Wide(Name())); }
    HRESULT GetFullName(IHostName** name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        _com_ptr_t<IHostWorkspaceName> wsName;
        HRESULT hr = raw_->GetWorkspaceName(&wsName);
        if (FAILED(hr)) return hr;
        *name = _com_ptr_t<IHostName>(host::NewDatasetName(Wide(Name()), wsName)).Detach();
        return *name ? S_OK : E_NOINTERFACE;
    }
    HRESULT GetWorkspace(IHostWorkspace** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = _com_ptr_t<IHostWorkspace>(ws_).Detach();
        return S_OK;
    }
    HRESULT IsEditable(VARIANT_BOOL* editable) override {
        if (!editable) return E_POINTER;
        *editable = raw_->Writable() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // Puts the file and the table before the message, so that the rows need to name only
    // themselves and the cause.
    HRESULT Refuse(HRESULT hr, const std::string& what) const {
        return Fail(hr, IID_IHostRow, raw_->File() + ": " + Name() + ": " + what);
    }

private:
    _com_ptr_t<IHostWorkspace> ws_;  // keeps raw_ and the layer alive
    // The same object as ws_, kept without a reference, for the methods that no interface has.
    Workspace* raw_;
    OGRLayerH layer_;
    std::vector<Column> columns_;
    int shapeIndex_ = -1;
    LONG kind_ = 0;
    std::string referenceText_;
    _com_ptr_t<IHostFields> fields_;
};

// Owns one OGR feature, a copy of a row in memory. PutValue changes only that copy; Store writes
// it and Delete removes the row from the file. The reference to the table keeps the layer, and
// with it the feature's definition, alive.
class Row final : public com::Object<IHostRow, IHostFeature> {
public:
    Row(_com_ptr_t<Table> table, OGRFeatureH f, bool stored) : table_(std::move(table)), f_(f), stored_(stored) {}

    HRESULT GetOID(LONG* oid) override {
        // A new row has no id until Store has created it in the file, so -1 is given.
        if (!oid) return E_POINTER;
        *oid = stored_ ? static_cast<LONG>(OGR_F_GetFID(f_)) : -1;
        return S_OK;
    }
    HRESULT GetFields(IHostFields** fields) override { return table_->GetFields(fields); }
    HRESULT GetValue(LONG i, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Comes before the index check, so that a refused index still leaves a valid empty value.
        // What the variant held before is not freed.
        VariantInit(value);
        const auto& cols = table_->Columns();
        if (i < 0 || static_cast<std::size_t>(i) >= cols.size()) return E_INVALIDARG;
        const Column& c = cols[static_cast<std::size_t>(i)];
        if (c.ogr == -1) {
            value->vt = VT_I4;
            value->lVal = static_cast<LONG>(OGR_F_GetFID(f_));
            return S_OK;
        }
        if (c.ogr == -2) {
            _com_ptr_t<IHostGeometry> g;
            GetShape(&g);
            // GetShape succeeds with a null geometry when the row has none, which reads as
            // VT_NULL.
            value->vt = g ? VT_UNKNOWN : VT_NULL;
            value->punkVal = g ? _com_ptr_t<IUnknown>(g).Detach() : nullptr;
            return S_OK;
        }
        // A field never set and one set to null read the same.
        if (!OGR_F_IsFieldSetAndNotNull(f_, c.ogr)) {
            value->vt = VT_NULL;
            return S_OK;
        }
        switch (c.d.type) {
        case host::kSmallIntegerField:
        case host::kIntegerField: {
            const GIntBig v = OGR_F_GetFieldAsInteger64(f_, c.ogr);
            // A larger value goes out as a double instead of being cut: 3000000000 lies above
            // 2147483647 and becomes VT_R8.
            if (v >= INT32_MIN && v <= INT32_MAX) {
                value->vt = VT_I4;
                value->lVal = static_cast<LONG>(v);
            } else {
                value->vt = VT_R8;
                value->dblVal = static_cast<double>(v);
            }
            return S_OK;
        }
        case host::kSingleField:
        case host::kDoubleField:
            value->vt = VT_R8;
            value->dblVal = OGR_F_GetFieldAsDouble(f_, c.ogr);
            return S_OK;
        case host::kDateField: {
            int y, mo, d, h, mi, tz;
            float s;
            OGR_F_GetFieldAsDateTimeEx(f_, c.ogr, &y, &mo, &d, &h, &mi, &s, &tz);
            SYSTEMTIME t{};
            t.wYear = static_cast<WORD>(y), t.wMonth = static_cast<WORD>(mo), t.wDay = static_cast<WORD>(d);
            // Seconds come with a fraction, which the cast drops: 59.9 becomes 59. The time zone
            // is not used.
            t.wHour = static_cast<WORD>(h), t.wMinute = static_cast<WORD>(mi), t.wSecond = static_cast<WORD>(s);
            value->vt = VT_DATE;
            // A date that the variant cannot hold reads as null, not as an error.
            if (!SystemTimeToVariantTime(&t, &value->date)) value->vt = VT_NULL;
            return S_OK;
        }
        default: {
            const std::u16string t = Wide(OGR_F_GetFieldAsString(f_, c.ogr));
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
            return S_OK;
        }
        }
    }
    HRESULT GetShape(IHostGeometry** shape) override {
        if (!shape) return E_POINTER;
        *shape = nullptr;
        // The geometry is borrowed from the feature and converted into a new object, so a change
        // to that object reaches the row only through PutValue.
        OGRGeometryH g = OGR_F_GetGeometryRef(f_);
        if (!g) return S_OK;
        *shape = host::NewGeometry(ShapeOfOgr(g, table_->Kind()), nullptr).Detach();
        return S_OK;
    }
    HRESULT PutValue(LONG i, VARIANT value) override {
        const auto& cols = table_->Columns();
        if (i < 0 || static_cast<std::size_t>(i) >= cols.size()) return E_INVALIDARG;
        const Column& c = cols[static_cast<std::size_t>(i)];
        // GDAL assigns the object id, so it cannot be written.
        if (c.ogr == -1) return E_INVALIDARG;
        const bool null = value.vt == VT_EMPTY || value.vt == VT_NULL;
        if (c.ogr == -2) {
            // Tells Store that the row's box in the spatial index may have to change.
            shapeChanged_ = true;
            if (null) {
                OGR_F_SetGeometryDirectly(f_, nullptr);
                return S_OK;
            }
            const host::ShapeData* s = value.vt == VT_UNKNOWN ? host::ShapeOf(value.punkVal) : nullptr;
            LONG kind = 0;
            table_->GetShapeType(&kind);
            // The kind must match the table's, except for an empty shape, which OgrOf turns into a
            // null geometry whatever its kind.
            if (!s || (s->type != kind && !s->Empty())) return DISP_E_TYPEMISMATCH;
            // The feature takes over the new geometry and frees the old one. The layer's type
            // decides whether a single part is stored as a multi-part geometry.
            OGR_F_SetGeometryDirectly(f_, OgrOf(*s, OGR_L_GetGeomType(table_->Layer())));
            return S_OK;
        }
        if (null) {
            OGR_F_SetFieldNull(f_, c.ogr);
            return S_OK;
        }
        switch (c.d.type) {
        case host::kSmallIntegerField:
        case host::kIntegerField:
            // Only integer variants are taken; a double is refused, not rounded.
            if (value.vt == VT_I4 || value.vt == VT_INT) {
                OGR_F_SetFieldInteger64(f_, c.ogr, value.lVal);
                return S_OK;
            }
            if (value.vt == VT_I2) {
                OGR_F_SetFieldInteger64(f_, c.ogr, value.iVal);
                return S_OK;
            }
            return DISP_E_TYPEMISMATCH;
        case host::kSingleField:
        case host::kDoubleField:
            if (value.vt == VT_R8) OGR_F_SetFieldDouble(f_, c.ogr, value.dblVal);
            else if (value.vt == VT_R4) OGR_F_SetFieldDouble(f_, c.ogr, value.fltVal);
            else if (value.vt == VT_I4) OGR_F_SetFieldDouble(f_, c.ogr, value.lVal);
            else if (value.vt == VT_I2) OGR_F_SetFieldDouble(f_, c.ogr, value.iVal);
            else return DISP_E_TYPEMISMATCH;
            return S_OK;
        case host::kDateField: {
            if (value.vt != VT_DATE) return DISP_E_TYPEMISMATCH;
            int y, mo, d, h, mi;
            float s;
            if (HRESULT hr = DateOf(value.date, y, mo, d, h, mi, s); FAILED(hr)) return hr;
            // The closing 0 marks the time zone as unknown, since a DATE carries none.
            OGR_F_SetFieldDateTimeEx(f_, c.ogr, y, mo, d, h, mi, s, 0);
            return S_OK;
        }
        default:
            if (value.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
            OGR_F_SetFieldString(f_, c.ogr, Narrow(TextOf(value.bstrVal)).c_str());
            return S_OK;
        }
    }
    HRESULT Store() override {
        if (deleted_) return table_->Refuse(E_UNEXPECTED, "a deleted row cannot be stored");
        if (!table_->Ws()->Writable()) return table_->Refuse(E_ACCESSDENIED, "the file cannot be written");
        QuietErrors quiet;
        // A stored row's box in the spatial index follows its shape here
        // while the index's update triggers are suspended.
        const std::string index = stored_ ? table_->SuspendIndexTriggers() : std::string();
        // The triggers had to be suspended before this write, or they would already have fired.
        // SetFeature finds the row by the id in f_, and CreateFeature puts the new row's id there,
        // which GetOID then returns.
        const OGRErr e = stored_ ? OGR_L_SetFeature(table_->Layer(), f_) : OGR_L_CreateFeature(table_->Layer(), f_);
        if (e != OGRERR_NONE) {
            const std::string which = stored_ ? "row " + std::to_string(OGR_F_GetFID(f_)) : "a new row";
            return table_->Refuse(E_FAIL, which + " was not stored: " + LastGdalError());
        }
        // With an unchanged shape the box already in the index is still right, and leaving it
        // alone is what the suspension saves.
        if (!index.empty() && shapeChanged_ &&
            !table_->Ws()->SetIndexBox(index, OGR_F_GetFID(f_), OGR_F_GetGeometryRef(f_)))
            return table_->Refuse(E_FAIL, "row " + std::to_string(OGR_F_GetFID(f_)) +
                                              " was not stored: its box in the spatial index was refused: " + LastGdalError());
        // Set only after success, so a row that failed to store can be tried again as the same
        // kind of write.
        stored_ = true;
        shapeChanged_ = false;
        return S_OK;
    }
    HRESULT Delete() override {
        if (!stored_ || deleted_) return table_->Refuse(E_UNEXPECTED, "the row is not stored");
        if (!table_->Ws()->Writable()) return table_->Refuse(E_ACCESSDENIED, "the file cannot be written");
        QuietErrors quiet;
        if (OGR_L_DeleteFeature(table_->Layer(), OGR_F_GetFID(f_)) != OGRERR_NONE)
            return table_->Refuse(E_FAIL,
                                  "row " + std::to_string(OGR_F_GetFID(f_)) + " was not deleted: " + LastGdalError());
        // The feature stays in memory, so its values can still be read, but a later Store or
        // Delete is refused.
        deleted_ = true;
        return S_OK;
    }

protected:
    // Runs before the members are released, so the table and its layer still exist when the
    // feature is freed.
    ~Row() override { OGR_F_Destroy(f_); }

private:
    _com_ptr_t<Table> table_;
    OGRFeatureH f_;
    bool stored_, deleted_ = false, shapeChanged_ = false;
};

// Every row, or the rows of a list of ids looked up one by one: the rows
// handed out may be written and deleted while the cursor goes on, which
// would disturb a walk of the layer.
class Cursor final : public com::Object<IHostRowCursor, IHostFeatureCursor> {
public:
    Cursor(_com_ptr_t<Table> table, std::vector<GIntBig> ids, bool all)
        : table_(std::move(table)), ids_(std::move(ids)), all_(all) {
        // The read position belongs to the layer, not to the cursor, so a full walk has to start
        // by rewinding it.
        if (all_) OGR_L_ResetReading(table_->Layer());
    }
    HRESULT NextRow(IHostRow** row) override {
        if (!row) return E_POINTER;
        *row = nullptr;
        QuietErrors quiet;
        OGRFeatureH f = nullptr;
        if (all_) {
            f = OGR_L_GetNextFeature(table_->Layer());
        } else {
            while (!f && next_ < ids_.size()) f = OGR_L_GetFeature(table_->Layer(), ids_[next_++]);
        }
        if (f) *row = new Row(table_, f, true);
        // The end is not an error: it is S_OK with a null row.
        return S_OK;
    }
    HRESULT NextFeature(IHostFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        _com_ptr_t<IHostRow> row;
        // At the end row stays null, and so does the feature made from it.
        NextRow(&row);
        *feature = _com_ptr_t<IHostFeature>(row).Detach();
        return S_OK;
    }

private:
    _com_ptr_t<Table> table_;
    std::vector<GIntBig> ids_;
    std::size_t next_ = 0;
    bool all_;
};

HRESULT Table::Search(IHostQueryFilter*, VARIANT_BOOL, IHostRowCursor** cursor) {
    if (!cursor) return E_POINTER;
    // The false below makes the pointer adopt a reference without adding one, so the reference is
    // added here first. The other Search, GetRows and CreateRow follow the same pattern.
    AddRef();
    *cursor = new Cursor(_com_ptr_t<Table>(this, false), {}, true);
    return S_OK;
}

HRESULT Table::Search(IHostQueryFilter*, VARIANT_BOOL, IHostFeatureCursor** cursor) {
    if (!cursor) return E_POINTER;
    AddRef();
    *cursor = new Cursor(_com_ptr_t<Table>(this, false), {}, true);
    return S_OK;
}

HRESULT Table::GetRows(VARIANT ids, VARIANT_BOOL, IHostRowCursor** cursor) {
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    std::vector<GIntBig> list;
    SAFEARRAY* sa = nullptr;
    // Takes an array of longs, directly or by reference. An empty or null variant gives a cursor
    // without rows, not one over the whole table.
    if (ids.vt == (VT_ARRAY | VT_I4)) sa = ids.parray;
    else if (ids.vt == (VT_ARRAY | VT_I4 | VT_BYREF) && ids.byref) sa = *static_cast<SAFEARRAY**>(ids.byref);
    else if (ids.vt != VT_EMPTY && ids.vt != VT_NULL) return E_INVALIDARG;
    if (sa) {
        // Bounds are inclusive, so 0 to 2 means 3 ids; the starting values stand for an empty
        // array.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, 1, &lo);
        SafeArrayGetUBound(sa, 1, &hi);
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(sa, &data))) return E_INVALIDARG;
        const auto* p = static_cast<const LONG*>(data);
        // The ids are copied, so the cursor does not depend on the caller's array.
        list.assign(p, p + (hi - lo + 1));
        SafeArrayUnaccessData(sa);
    }
    AddRef();
    *cursor = new Cursor(_com_ptr_t<Table>(this, false), std::move(list), false);
    return S_OK;
}

HRESULT Table::CreateRow(IHostRow** row) {
    if (!row) return E_POINTER;
    // The row starts as an empty feature marked as not stored; nothing reaches the file until its
    // Store.
    AddRef();
    *row = new Row(_com_ptr_t<Table>(this, false), OGR_F_Create(OGR_L_GetLayerDefn(layer_)), false);
    return S_OK;
}

HRESULT Workspace::OpenFeatureClass(BSTR name, IHostFeatureClass** featureClass) {
    if (!featureClass) return E_POINTER;
    *featureClass = nullptr;
    const std::string title = Narrow(TextOf(name));
    OGRLayerH layer = nullptr;
    for (int i = 0; i < GDALDatasetGetLayerCount(ds_) && !layer; ++i) {
        OGRLayerH l = GDALDatasetGetLayer(ds_, i);
        // Letter case is ignored, and the loop ends at the first match.
        if (EQUAL(OGR_L_GetName(l), title.c_str())) layer = l;
    }
    if (!layer)
        return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), IID_IHostFeatureWorkspace,
                    file_ + ": no table \"" + title + "\"");
    // This reference is adopted by the table's ws_, which keeps the workspace open while the table
    // lives.
    AddRef();
    *featureClass = new Table(_com_ptr_t<IHostWorkspace>(static_cast<IHostWorkspace*>(this), false), this, layer);
    return S_OK;
}

// ---- the editor

class Editor final : public com::Object<IHostEditor> {
public:
    HRESULT StartEditing(IHostWorkspace* workspace) override {
        if (!workspace) return E_POINTER;
        if (edit_) return E_UNEXPECTED;
        // Asks the workspace for its edit interface; the pointer is null when it has none.
        _com_ptr_t<IHostWorkspaceEdit> edit(workspace);
        if (!edit) return Fail(E_NOINTERFACE, IID_IHostEditor, "the workspace cannot be edited");
        if (HRESULT hr = edit->StartEditing(VARIANT_TRUE); FAILED(hr)) return hr;
        // Kept only after the session has started, so a failed start leaves the editor free for
        // another workspace.
        ws_ = workspace;
        edit_ = edit;
        return S_OK;
    }
    HRESULT StopEditing(VARIANT_BOOL save) override {
        if (!edit_) return E_UNEXPECTED;
        const HRESULT hr = edit_->StopEditing(save);
        // The editor lets go of the workspace even when stopping failed, and the list of
        // operations starts afresh with the next session.
        edit_ = nullptr;
        ws_ = nullptr;
        operations_.clear();
        return hr;
    }
    HRESULT GetEditWorkspace(IHostWorkspace** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = _com_ptr_t<IHostWorkspace>(ws_).Detach();
        return S_OK;
    }
    HRESULT StartOperation() override { return edit_ ? edit_->StartEditOperation() : E_UNEXPECTED; }
    HRESULT StopOperation(BSTR menuText) override {
        if (!edit_) return E_UNEXPECTED;
        const HRESULT hr = edit_->StopEditOperation();
        // Only operations that were committed are listed; failed and aborted ones leave no text.
        if (SUCCEEDED(hr)) operations_.push_back(TextOf(menuText));
        return hr;
    }
    HRESULT AbortOperation() override { return edit_ ? edit_->AbortEditOperation() : E_UNEXPECTED; }
    HRESULT GetOperationCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(operations_.size());
        return S_OK;
    }
    HRESULT GetOperationText(LONG i, BSTR* text) override {
        if (i < 0 || static_cast<std::size_t>(i) >= operations_.size()) return E_INVALIDARG;
        return OutText(text, operations_[static_cast<std::size_t>(i)]);
    }

private:
    _com_ptr_t<IHostWorkspace> ws_;
    _com_ptr_t<IHostWorkspaceEdit> edit_;
    std::vector<std::u16string> operations_;
};

}  // namespace

namespace host {

void RegisterEditClasses() {
    static std::once_flag once;
    // Later calls return at once, and callers arriving during the first one wait for it to finish.
    std::call_once(once, [] {
        RegisterDataClasses();
        // The GeoPackage driver must be registered before OpenFromFile can open a file.
        GDALAllRegister();
        const std::u16string id = FactoryText();
        com::RegisterClass(CLSID_GeoPackageWorkspaceFactory, id, [](IUnknown** out) {
            *out = (new Factory)->Identity();
            return S_OK;
        });
    });
}

// The false adopts the new object's first reference, so the returned pointer is its only owner.
_com_ptr_t<IHostEditor> NewEditor() { return _com_ptr_t<IHostEditor>(new Editor, false); }

VARTYPE ValueTypeOfField(LONG fieldType) {
    switch (fieldType) {
    case kSmallIntegerField: return VT_I2;
    case kIntegerField: return VT_I4;
    case kSingleField: return VT_R4;
    case kDoubleField: return VT_R8;
    case kStringField: return VT_BSTR;
    case kDateField: return VT_DATE;
    case kGeometryField: return VT_UNKNOWN;
    // Covers the object id field too, which has no case of its own.
    default: return VT_EMPTY;
    }
}

}  // namespace host
