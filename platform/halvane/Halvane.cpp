// The mobile-core library: a mobile service cache kept in one SQLite file
// in the cache folder.
//
//   description(checksum INTEGER, bytes BLOB)           the service's description
//   layers(idx INTEGER PRIMARY KEY, id, name, kind, version)
//   fields(layer, position, name, type)                 attribute fields per layer
//   features_<idx>(fid INTEGER PRIMARY KEY, shape BLOB, a0, a1, ...)
//                                                       one table per feature layer,
//                                                       column aK = field K
//   levels(layer, level, resolution)                    raster levels
//   tiles(layer, level, x, y, data BLOB)                raster tiles (PNG)
//
// Table and column names are made from numbers only; every value read from
// a service is bound as a parameter.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/image_files.h"
#include "platform/halvane/HalvaneApi.h"
#include "platform/host/mapservice/Description.h"
#include "platform/host/mapservice/Wire.h"

namespace {

using mapservice::FieldType;
using mapservice::wire::Reader;
using mapservice::wire::Rect;

// Stores a map service's description, features and raster tiles in SQLite behind a C interface of
// opaque pointers. MapCache_Initialize checks description bytes, prepares the file and closes it
// again; MapCache_Open then reads the stored description back and builds the layers that the other
// calls work on. A layer points back to its cache for the connection, and a tile info points to
// its layer, so neither may be used once the cache is closed or deleted. Features are parsed in
// full before one transaction writes them, and tiles are checked as PNG before they are stored.
// The cursor, feature, attribute and geometry calls give fixed empty answers.
constexpr int kTilePixels = 64;
constexpr int kDpi = 96;
// Tile numbers are held within plus or minus this bound while still floating point, before they
// are converted to integers.
constexpr double kMaxGrid = 1073741824.0;  // 2^30 tiles per side

struct Cache;

struct Field {
    std::u16string name;
    FieldType type;
};

// Owned by its cache through a unique_ptr, so its address stays the same while the layer list
// lives. index is the position in that list and the key used in the tables, while id is the number
// from the description.
struct Layer {
    Cache* cache = nullptr;
    int index = 0;
    std::uint32_t id = 0;
    std::u16string name;
    std::uint8_t kind = 0;
    Rect extent;
    double firstScale = 0, secondScale = 0;
    std::u16string version;
    std::u16string geometryColumn;
    std::vector<Field> fields;
    std::uint32_t nativeWidth = 0, nativeHeight = 0;
};

struct Cache {
    sqlite3* db = nullptr;
    // The raw bytes are kept beside the parsed values because they are what gets stored and what a
    // later MapCache_Initialize compares against.
    std::vector<std::uint8_t> description;
    std::uint32_t checksum = 0;
    std::u16string mapName;
    std::uint32_t units = 0;
    Rect extent;
    std::vector<std::unique_ptr<Layer>> layers;

    ~Cache() { Close(); }
    // Can be called repeatedly. It frees the layers, so pointers from MapCache_GetLayer end here,
    // but the name, units, extent and checksum keep their last values.
    void Close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        layers.clear();
    }
};

// One view's grid of tiles, or just a layer and level for an update. The layer is borrowed. c0 and
// r0 number the first column and row, counted from the layer's left and top edges, and nx and ny
// count the tiles.
struct TileInfo {
    Layer* layer = nullptr;
    int level = 0;
    double spanX = 0, spanY = 0;
    long long c0 = 0, r0 = 0;
    int nx = 0, ny = 0;
};

// Takes a whole description; false for bytes that do not parse to their end.
bool ParseDescription(const std::uint8_t* bytes, std::size_t count, Cache& c) {
    // Everything is read into locals first, and the cache is changed only after the parse
    // succeeds, so a refused description leaves it as it was.
    mapservice::Described d;
    if (!mapservice::ReadDescription(bytes, count, d)) return false;
    std::vector<std::unique_ptr<Layer>> out;
    for (auto& dl : d.layers) {
        auto l = std::make_unique<Layer>();
        // The layers point at the cache passed in, so that object must stay at its address as long
        // as they are used.
        l->cache = &c;
        l->index = static_cast<int>(out.size());
        l->id = dl.id;
        l->name = std::move(dl.name);
        l->kind = static_cast<std::uint8_t>(dl.kind);
        l->extent = dl.extent;
        l->firstScale = dl.firstScale;
        l->secondScale = dl.secondScale;
        l->version = std::move(dl.version);
        l->geometryColumn = std::move(dl.geometryColumn);
        for (auto& f : dl.fields) l->fields.push_back({std::move(f.name), f.type});
        l->nativeWidth = dl.nativeWidth;
        l->nativeHeight = dl.nativeHeight;
        out.push_back(std::move(l));
    }
    c.mapName = std::move(d.mapName);
    c.units = d.units;
    c.extent = d.extent;
    c.layers = std::move(out);
    // bytes must not point into c.description itself, since this assignment overwrites it.
    c.description.assign(bytes, bytes + count);
    c.checksum = mapservice::wire::Checksum(bytes, count);
    return true;
}

// Runs all the statements in the text in turn and stops at the first that fails, so several can be
// joined with semicolons.
bool Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Owns a prepared statement for one scope. If preparing fails, s is null: finalising it does
// nothing, and binding or stepping it returns an error, so a caller that checks its step result
// sees the failure. Do not copy one, as both copies would finalise the same handle.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

std::string FeatureTable(int index) { return "features_" + std::to_string(index); }

// Decides which layers get a features table and may take features; both uses must agree or an
// insert would name a table that was not made.
bool IsFeatureKind(std::uint8_t kind) { return kind == 0 || kind == 2; }

// Encodes the folder as UTF-8 and turns backslashes into slashes. U+00E9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. A null folder gives an empty string.
std::string Utf8Path(const char16_t* folder) {
    std::u16string f(folder ? folder : u"");
    std::string s;
    for (char16_t ch : f) {
        std::uint32_t c = ch == u'\\' ? u'/' : ch;
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            s += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

// Makes the tables and writes the description, layers and fields from c. It has no transaction of
// its own: the caller begins one and rolls back on false, so a half-made set of tables does not
// remain.
bool CreateTables(Cache& c) {
    std::string sql =
        "CREATE TABLE description(checksum INTEGER NOT NULL, bytes BLOB NOT NULL);"
        "CREATE TABLE layers(idx INTEGER PRIMARY KEY, id INTEGER, name TEXT, kind INTEGER, version TEXT);"
        "CREATE TABLE fields(layer INTEGER, position INTEGER, name TEXT, type INTEGER, PRIMARY KEY(layer, position));"
        "CREATE TABLE levels(layer INTEGER, level INTEGER, resolution REAL, PRIMARY KEY(layer, level));"
        "CREATE TABLE tiles(layer INTEGER, level INTEGER, x INTEGER, y INTEGER, data BLOB NOT NULL,"
        " PRIMARY KEY(layer, level, x, y));";
    for (const auto& l : c.layers) {
        if (!IsFeatureKind(l->kind)) continue;
        sql += "CREATE TABLE " + FeatureTable(l->index) + "(fid INTEGER PRIMARY KEY, shape BLOB";
        // The attribute columns have no declared type, so SQLite keeps each value in the type it
        // was bound with.
        for (std::size_t k = 0; k < l->fields.size(); ++k) sql += ", a" + std::to_string(k);
        sql += ");";
    }
    if (!Exec(c.db, sql)) return false;
    Statement d(c.db, "INSERT INTO description VALUES(?, ?)");
    sqlite3_bind_int64(d.s, 1, c.checksum);
    sqlite3_bind_blob(d.s, 2, c.description.data(), static_cast<int>(c.description.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(d.s) != SQLITE_DONE) return false;
    Statement ls(c.db, "INSERT INTO layers VALUES(?, ?, ?, ?, ?)");
    Statement fs(c.db, "INSERT INTO fields VALUES(?, ?, ?, ?)");
    for (const auto& l : c.layers) {
        // A stepped statement must be reset before new values can be bound; on the first pass this
        // does nothing.
        sqlite3_reset(ls.s);
        sqlite3_bind_int(ls.s, 1, l->index);
        sqlite3_bind_int64(ls.s, 2, l->id);
        // The length is given in bytes, two per UTF-16 unit, so a name of 4 units passes 8.
        sqlite3_bind_text16(ls.s, 3, l->name.data(), static_cast<int>(l->name.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_int(ls.s, 4, l->kind);
        sqlite3_bind_text16(ls.s, 5, l->version.data(), static_cast<int>(l->version.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(ls.s) != SQLITE_DONE) return false;
        for (std::size_t k = 0; k < l->fields.size(); ++k) {
            sqlite3_reset(fs.s);
            sqlite3_bind_int(fs.s, 1, l->index);
            sqlite3_bind_int(fs.s, 2, static_cast<int>(k));
            const auto& n = l->fields[k].name;
            sqlite3_bind_text16(fs.s, 3, n.data(), static_cast<int>(n.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_int(fs.s, 4, static_cast<int>(l->fields[k].type));
            if (sqlite3_step(fs.s) != SQLITE_DONE) return false;
        }
    }
    return true;
}

// Replaces any connection the cache holds. MapCache_Initialize passes the create flag, while
// MapCache_Open does not, so opening a folder without a cache file fails instead of leaving an
// empty one.
bool OpenDb(Cache& c, const char16_t* folder, int flags) {
    if (c.db) sqlite3_close_v2(c.db);
    c.db = nullptr;
    const std::string path = Utf8Path(folder) + "/" HALVANE_CACHE_FILE;
    // SQLITE_OPEN_NOFOLLOW makes SQLite refuse a path that contains a symbolic link.
    if (sqlite3_open_v2(path.c_str(), &c.db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and it has to be closed all the
        // same.
        sqlite3_close_v2(c.db);
        c.db = nullptr;
        return false;
    }
    // If another connection holds a lock, statements wait up to two seconds before they report the
    // database as busy.
    sqlite3_busy_timeout(c.db, 2000);
    return true;
}

// The stored description, or false.
bool StoredDescription(sqlite3* db, std::vector<std::uint8_t>& out, std::int64_t& checksum) {
    Statement s(db, "SELECT checksum, bytes FROM description");
    // In a new file the table does not exist, so preparing fails and the answer is false, just as
    // for a table without rows.
    if (!s || sqlite3_step(s.s) != SQLITE_ROW) return false;
    checksum = sqlite3_column_int64(s.s, 0);
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.s, 1));
    // The blob belongs to the statement and goes away with it, so the bytes are copied out here.
    out.assign(b, b + sqlite3_column_bytes(s.s, 1));
    return true;
}

// A whole PNG image, every chunk checksum checked, from the signature to an
// IEND that ends the bytes exactly. A cut or damaged answer is no tile.
bool WholePng(const std::uint8_t* bytes, std::uint32_t count) {
    std::string why;
    return gdi::ReadPng(bytes, count, nullptr, why);
}

// A feature read from a payload but not yet stored. The four vectors run parallel to the layer's
// fields, so field k is at k in each, and only the vector of its type holds the real value. shape
// points into the caller's payload and is good only during that call.
struct FeatureRecord {
    std::uint32_t fid = 0;
    std::vector<std::uint8_t> present;
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::u16string> texts;
    const std::uint8_t* shape = nullptr;
    std::uint32_t shapeSize = 0;
};

}  // namespace

#define HALVANE_EXPORT extern "C" __attribute__((visibility("default")))

HALVANE_EXPORT int GetDPI(void) { return kDpi; }

// The argument is ignored. The caller owns the result and gives it back with MapCache_Delete.
HALVANE_EXPORT void* MapCache_Create(int) { return new Cache(); }

HALVANE_EXPORT bool MapCache_Initialize(void* cache, const char16_t* folder, const std::uint8_t* bytes,
                                        std::uint32_t count) {
    auto* c = static_cast<Cache*>(cache);
    if (!c || !folder || (!bytes && count)) return false;
    // Parsing into a local cache means that bad bytes are refused before the file or the caller's
    // cache is touched.
    Cache parsed;
    if (!ParseDescription(bytes, count, parsed)) return false;
    if (!OpenDb(*c, folder, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    std::vector<std::uint8_t> stored;
    std::int64_t checksum = 0;
    // The full bytes are compared, not the checksum, so two descriptions that share a checksum are
    // still told apart.
    if (StoredDescription(c->db, stored, checksum) && stored == parsed.description) {
        // The file is closed on success too; MapCache_Open has to follow before layers can be
        // used.
        c->Close();
        return true;  // the same service: what the cache holds stays
    }
    // Another service, or a new cache: start over.
    bool ok = Exec(c->db, "BEGIN");
    // The names are collected first and the query is finalised at the end of the block, because
    // SQLite refuses to drop a table while a read is still in progress.
    std::vector<std::string> names;
    {
        Statement tables(c->db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables && sqlite3_step(tables.s) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tables.s, 0)));
    }
    for (const auto& n : names) {
        // Only this cache's own tables are dropped. After the nine characters of the prefix only
        // digits may follow, so features_12 goes and features_old stays. It also keeps the names
        // joined into the SQL below to known forms.
        const bool ours = n == "description" || n == "layers" || n == "fields" || n == "levels" || n == "tiles" ||
                          (n.rfind("features_", 0) == 0 && n.find_first_not_of("0123456789", 9) == std::string::npos);
        if (ours) ok = ok && Exec(c->db, "DROP TABLE " + n);
    }
    // The connection is lent to the parsed cache for CreateTables and taken away again afterwards;
    // otherwise its destructor would close a handle that c still holds.
    parsed.db = c->db;
    ok = ok && CreateTables(parsed);
    parsed.db = nullptr;
    // The transaction is ended first and ok is tested after, so a failed attempt is still rolled
    // back, which brings the former tables back. A failed commit also gives false.
    ok = Exec(c->db, ok ? "COMMIT" : "ROLLBACK") && ok;
    c->Close();
    return ok;
}

// Returns 0 when ready, 1 for a null argument, 2 when the file does not open, and 3 when the
// description is absent or does not parse. Opening again builds new layers, so earlier layer
// pointers must be dropped.
HALVANE_EXPORT int MapCache_Open(void* cache, const char16_t* folder) {
    auto* c = static_cast<Cache*>(cache);
    if (!c || !folder) return 1;
    if (!OpenDb(*c, folder, SQLITE_OPEN_READWRITE)) return 2;
    std::vector<std::uint8_t> stored;
    std::int64_t checksum = 0;
    if (!StoredDescription(c->db, stored, checksum) || !ParseDescription(stored.data(), stored.size(), *c)) {
        c->Close();
        return 3;
    }
    // Names set by Layer_SetVersionName are kept in the layers table, so they replace the ones
    // that came with the description.
    Statement v(c->db, "SELECT idx, version FROM layers");
    while (v && sqlite3_step(v.s) == SQLITE_ROW) {
        int i = sqlite3_column_int(v.s, 0);
        // A row whose number matches no layer is skipped, as it would index outside the list.
        if (i < 0 || i >= static_cast<int>(c->layers.size())) continue;
        const void* t = sqlite3_column_text16(v.s, 1);
        int bytes = sqlite3_column_bytes16(v.s, 1);
        if (t) c->layers[static_cast<std::size_t>(i)]->version.assign(static_cast<const char16_t*>(t), static_cast<std::size_t>(bytes / 2));
    }
    return 0;
}

HALVANE_EXPORT void MapCache_QueryFullExtent(void* cache, double* rect) {
    auto* c = static_cast<Cache*>(cache);
    if (!c || !rect || !c->db) return;
    // The order is xmin, ymin, xmax, ymax, as in the other rectangles here. If the cache is not
    // open, rect keeps what the caller had in it.
    rect[0] = c->extent.xmin, rect[1] = c->extent.ymin, rect[2] = c->extent.xmax, rect[3] = c->extent.ymax;
}

HALVANE_EXPORT int MapCache_GetLayerCount(void* cache) {
    auto* c = static_cast<Cache*>(cache);
    return c ? static_cast<int>(c->layers.size()) : 0;
}

// The layer stays owned by the cache: the pointer ends with MapCache_Close, MapCache_Delete or
// another successful MapCache_Open. An index out of range gives null.
HALVANE_EXPORT void* MapCache_GetLayer(void* cache, int index) {
    auto* c = static_cast<Cache*>(cache);
    if (!c || index < 0 || index >= static_cast<int>(c->layers.size())) return nullptr;
    return c->layers[static_cast<std::size_t>(index)].get();
}

HALVANE_EXPORT void MapCache_QueryXYScaleFactor(void*, double* factor) {
    if (factor) *factor = 1;
}
HALVANE_EXPORT void MapCache_Close(void* cache) {
    if (cache) static_cast<Cache*>(cache)->Close();
}
// The destructor closes the database, so MapCache_Close need not come first; null is accepted.
HALVANE_EXPORT void MapCache_Delete(void* cache) { delete static_cast<Cache*>(cache); }
HALVANE_EXPORT int MapCache_GetUnits(void* cache) {
    return cache ? static_cast<int>(static_cast<Cache*>(cache)->units) : 0;
}
HALVANE_EXPORT std::uint32_t MapCache_GetChecksum(void* cache) {
    return cache ? static_cast<Cache*>(cache)->checksum : 0;
}

// The text belongs to the layer and must not be freed or used after the layer is gone.
HALVANE_EXPORT const char16_t* Layer_GetName(void* layer) {
    return layer ? static_cast<Layer*>(layer)->name.c_str() : nullptr;
}
HALVANE_EXPORT void Layer_QueryExtent(void* layer, double* rect) {
    if (!layer || !rect) return;
    const Rect& e = static_cast<Layer*>(layer)->extent;
    rect[0] = e.xmin, rect[1] = e.ymin, rect[2] = e.xmax, rect[3] = e.ymax;
}
HALVANE_EXPORT void Layer_QueryScaleRange(void* layer, double* first, double* second) {
    if (!layer || !first || !second) return;
    *first = static_cast<Layer*>(layer)->firstScale;
    *second = static_cast<Layer*>(layer)->secondScale;
}
HALVANE_EXPORT int Layer_GetLayerType(void* layer) { return layer ? static_cast<Layer*>(layer)->kind : -1; }
HALVANE_EXPORT const char16_t* Layer_GetVersionName(void* layer) {
    return layer ? static_cast<Layer*>(layer)->version.c_str() : nullptr;
}
// Changes the name in memory and writes it through to the layers table for the next MapCache_Open.
// A pointer obtained earlier from Layer_GetVersionName may no longer be good afterwards.
HALVANE_EXPORT void Layer_SetVersionName(void* layer, const char16_t* name) {
    auto* l = static_cast<Layer*>(layer);
    if (!l || !name) return;
    l->version = name;
    if (!l->cache->db) return;
    Statement s(l->cache->db, "UPDATE layers SET version = ? WHERE idx = ?");
    sqlite3_bind_text16(s.s, 1, l->version.data(), static_cast<int>(l->version.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.s, 2, l->index);
    sqlite3_step(s.s);
}

HALVANE_EXPORT bool FeatureLayer_AddFeatures(void* layer, const double* rect, const std::uint8_t* payload,
                                             std::uint32_t size, int) {
    // Works in two passes: the whole payload is read and checked, then all records are written in
    // one transaction. Either every feature is stored or none is. The rectangle must be given, but
    // its values are not used.
    auto* l = static_cast<Layer*>(layer);
    if (!l || !rect || !l->cache->db || !IsFeatureKind(l->kind) || (!payload && size)) return false;
    Reader r(payload, size);
    std::uint32_t count = 0;
    // A count that the remaining bytes could not hold is refused before the vector is sized, so a
    // false count cannot demand a huge allocation.
    if (!r.U32(count) || count > r.Remaining() / mapservice::kMinFeatureBytes) return false;
    std::vector<FeatureRecord> records(count);
    for (auto& f : records) {
        if (!r.U32(f.fid)) return false;
        for (const auto& field : l->fields) {
            std::uint8_t present = 0;
            // Each field starts with a byte that must be 0 or 1; after 0 no value follows and the
            // column becomes NULL.
            if (!r.U8(present) || present > 1) return false;
            f.present.push_back(present);
            std::int32_t i = 0;
            double d = 0;
            std::u16string t;
            if (present) {
                bool ok = field.type == FieldType::kInteger ? r.I32(i)
                          : field.type == FieldType::kDouble ? r.F64(d)
                                                               : r.Text(t);
                if (!ok) return false;
            }
            // All three lists grow for each field, whatever its type, so that k finds the same
            // field in each of them.
            f.ints.push_back(i);
            f.doubles.push_back(d);
            f.texts.push_back(std::move(t));
        }
        // The shape's length is compared with what is left before the pointer is taken and the
        // bytes are skipped. The shape itself is stored unread.
        if (!r.U32(f.shapeSize) || f.shapeSize > r.Remaining()) return false;
        f.shape = r.Here();
        r.Skip(f.shapeSize);
    }
    // Bytes left over mean the payload does not fit this layer's fields, so the whole of it is
    // refused.
    if (!r.AtEnd()) return false;

    // With two fields on layer 3 this becomes INSERT OR REPLACE INTO features_3 VALUES(?, ?, ?,
    // ?). A feature whose fid is already stored is replaced, and of two with the same fid in one
    // payload the later one stays.
    std::string sql = "INSERT OR REPLACE INTO " + FeatureTable(l->index) + " VALUES(?, ?";
    for (std::size_t k = 0; k < l->fields.size(); ++k) sql += ", ?";
    sql += ")";
    sqlite3* db = l->cache->db;
    if (!Exec(db, "BEGIN")) return false;
    bool ok = true;
    {
        // The inner block finalises the statement before the transaction is ended.
        Statement s(db, sql.c_str());
        ok = static_cast<bool>(s);
        for (const auto& f : records) {
            if (!ok) break;
            sqlite3_reset(s.s);
            sqlite3_bind_int64(s.s, 1, f.fid);
            sqlite3_bind_blob(s.s, 2, f.shape, static_cast<int>(f.shapeSize), SQLITE_TRANSIENT);
            for (std::size_t k = 0; k < l->fields.size(); ++k) {
                // Parameters count from 1, and fid and shape take the first two, so field 0 is
                // bound at 3.
                const int at = static_cast<int>(k) + 3;
                if (!f.present[k]) sqlite3_bind_null(s.s, at);
                else if (l->fields[k].type == FieldType::kInteger) sqlite3_bind_int(s.s, at, f.ints[k]);
                else if (l->fields[k].type == FieldType::kDouble) sqlite3_bind_double(s.s, at, f.doubles[k]);
                else sqlite3_bind_text16(s.s, at, f.texts[k].data(), static_cast<int>(f.texts[k].size() * 2), SQLITE_TRANSIENT);
            }
            ok = sqlite3_step(s.s) == SQLITE_DONE;
        }
    }
    return Exec(db, ok ? "COMMIT" : "ROLLBACK") && ok;
}

// This cache keeps no local edits: a layer never has any, and the edit
// cursors and before-states are empty.
HALVANE_EXPORT bool FeatureLayer_HasEdits(void*) { return false; }
HALVANE_EXPORT int FeatureLayer_GetFieldCount(void* layer) {
    return layer ? static_cast<int>(static_cast<Layer*>(layer)->fields.size()) : 0;
}
HALVANE_EXPORT void* FeatureLayer_CreateFeatureCursor(void*, int) { return nullptr; }
HALVANE_EXPORT int FeatureLayer_GetGidFieldIndex(void*) { return -1; }
HALVANE_EXPORT const char16_t* FeatureLayer_GetFieldName(void* layer, int field) {
    auto* l = static_cast<Layer*>(layer);
    if (!l || field < 0 || field >= static_cast<int>(l->fields.size())) return nullptr;
    return l->fields[static_cast<std::size_t>(field)].name.c_str();
}
HALVANE_EXPORT void* FeatureLayer_GetOriginalFeature(void*, std::int32_t) { return nullptr; }
HALVANE_EXPORT void FeatureLayer_RemoveFeatures(void*, int, const std::int32_t*, double*) {}
HALVANE_EXPORT void FeatureLayer_CommitFeatures(void*, int, const std::int32_t*, const std::int32_t*) {}
HALVANE_EXPORT const char16_t* FeatureLayer_GetGeometryColumnName(void* layer) {
    return layer ? static_cast<Layer*>(layer)->geometryColumn.c_str() : nullptr;
}
// Since FeatureLayer_CreateFeatureCursor returns null, the calls from here on ignore their
// arguments: a loop over a cursor ends at its first FeatureCursor_MoveNext, and counts, types and
// ids come back as 0 or -1.
HALVANE_EXPORT void FeatureCursor_Reset(void*) {}
HALVANE_EXPORT bool FeatureCursor_MoveNext(void*) { return false; }
HALVANE_EXPORT void* FeatureCursor_GetCurrentFeature(void*) { return nullptr; }
HALVANE_EXPORT void FeatureCursor_Delete(void*) {}
HALVANE_EXPORT std::int32_t Feature_GetID(void*) { return -1; }
HALVANE_EXPORT void* Feature_GetAttribute(void*, int) { return nullptr; }
HALVANE_EXPORT void Feature_Release(void*) {}
HALVANE_EXPORT void* Feature_GetGeometry(void*) { return nullptr; }
HALVANE_EXPORT std::uint32_t Attribute_GetSize(void*) { return 0; }
HALVANE_EXPORT void Attribute_QueryData(void*, void*, std::uint32_t) {}
HALVANE_EXPORT void Attribute_Release(void*) {}
HALVANE_EXPORT int Attribute_GetType(void*) { return -1; }
HALVANE_EXPORT const void* Attribute_GetData(void*) { return nullptr; }
HALVANE_EXPORT int Geometry_GetType(void*) { return -1; }
HALVANE_EXPORT int Geometry_GetPartCount(void*) { return -1; }
HALVANE_EXPORT const std::int32_t* Geometry_GetParts(void*) { return nullptr; }
HALVANE_EXPORT int Geometry_GetPointCount(void*) { return -1; }
HALVANE_EXPORT const float* Geometry_GetPoints(void*) { return nullptr; }
HALVANE_EXPORT void Geometry_Release(void*) {}
HALVANE_EXPORT void Geometry_QueryPoints(void*, void*, double*) {}

HALVANE_EXPORT void RasterLayer_QueryNativeSize(void* layer, std::int32_t* size) {
    auto* l = static_cast<Layer*>(layer);
    if (!l || !size) return;
    size[0] = static_cast<std::int32_t>(l->nativeWidth);
    size[1] = static_cast<std::int32_t>(l->nativeHeight);
}

HALVANE_EXPORT int RasterTileInfo_GetTilePixelSize(void) { return kTilePixels; }

// A level is one resolution of a layer; levels are numbered in the order
// they are first met and kept in the cache, so a tile keeps its number
// across runs.
HALVANE_EXPORT void* RasterLayer_CreateRasterTileInfo(void* layer, const double* rect, const std::int32_t* size) {
    // Lays the layer's tile grid over a view, given as a map rectangle and its size in pixels, and
    // finds or adds the level for that resolution. The caller releases the result with
    // RasterTileInfo_Delete.
    auto* l = static_cast<Layer*>(layer);
    if (!l || !rect || !size || !l->cache->db || size[0] <= 0 || size[1] <= 0) return nullptr;
    const double w = rect[2] - rect[0], h = rect[3] - rect[1];
    const double lw = l->extent.xmax - l->extent.xmin, lh = l->extent.ymax - l->extent.ymin;
    // Written as "not greater than" so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0) || !(lw > 0) || !(lh > 0)) return nullptr;
    auto info = std::make_unique<TileInfo>();
    info->layer = l;
    // Map units per pixel: a view 1000 units wide on 500 pixels gives 2, and so tiles that span
    // 128 units.
    const double resX = w / size[0], resY = h / size[1];
    sqlite3* db = l->cache->db;
    int level = -1, levels = 0;
    {
        Statement s(db, "SELECT level, resolution FROM levels WHERE layer = ?");
        sqlite3_bind_int(s.s, 1, l->index);
        while (sqlite3_step(s.s) == SQLITE_ROW) {
            ++levels;
            // Resolutions are compared with a relative tolerance, because the same zoom worked out
            // from another rectangle can differ in its last digits and would otherwise start a new
            // level.
            if (std::fabs(sqlite3_column_double(s.s, 1) - resX) <= 1e-9 * resX) level = sqlite3_column_int(s.s, 0);
        }
    }
    if (level < 0) {
        // The number of stored levels is the next free number: with levels 0, 1 and 2 present, the
        // new one is 3. This holds only while rows are not deleted one by one from the levels
        // table.
        level = levels;
        Statement s(db, "INSERT INTO levels VALUES(?, ?, ?)");
        sqlite3_bind_int(s.s, 1, l->index);
        sqlite3_bind_int(s.s, 2, level);
        sqlite3_bind_double(s.s, 3, resX);
        if (sqlite3_step(s.s) != SQLITE_DONE) return nullptr;
    }
    info->level = level;
    info->spanX = kTilePixels * resX;
    info->spanY = kTilePixels * resY;
    auto clamp = [](double v) { return std::fmax(-kMaxGrid, std::fmin(kMaxGrid, v)); };
    // The view is widened to whole tiles: 100 to 400 with a span of 128 covers columns 0 to 3. The
    // small offsets keep an edge that lies on a tile border from adding a tile through rounding,
    // so 2.9999999999 counts as 3. Rows count downwards from the layer's top, so the first comes
    // from the view's upper edge.
    const double c0 = clamp(std::floor((rect[0] - l->extent.xmin) / info->spanX + 1e-9));
    const double c1 = clamp(std::ceil((rect[2] - l->extent.xmin) / info->spanX - 1e-9));
    const double r0 = clamp(std::floor((l->extent.ymax - rect[3]) / info->spanY + 1e-9));
    const double r1 = clamp(std::ceil((l->extent.ymax - rect[1]) / info->spanY - 1e-9));
    // Can be negative, as the view may begin to the left of the layer or above it.
    info->c0 = static_cast<long long>(c0);
    info->r0 = static_cast<long long>(r0);
    // A view so narrow that the offsets cross gives 0 tiles rather than a negative count.
    info->nx = static_cast<int>(std::fmax(0, c1 - c0));
    info->ny = static_cast<int>(std::fmax(0, r1 - r0));
    return info.release();
}

// Carries only the layer and level for RasterLayer_AddRasterTile. Its tile counts stay 0, so
// RasterTileInfo_QueryTileExtent refuses each position for it. The caller releases it with
// RasterTileInfo_Delete.
HALVANE_EXPORT void* RasterLayer_CreateFullsizeUpdateInfo(void* layer, int level) {
    auto* l = static_cast<Layer*>(layer);
    if (!l) return nullptr;
    auto* info = new TileInfo();
    info->layer = l;
    info->level = level;
    return info;
}

HALVANE_EXPORT int RasterTileInfo_GetLevel(void* info) { return info ? static_cast<TileInfo*>(info)->level : 0; }
HALVANE_EXPORT int RasterTileInfo_GetTileXCount(void* info) { return info ? static_cast<TileInfo*>(info)->nx : 0; }
HALVANE_EXPORT int RasterTileInfo_GetTileYCount(void* info) { return info ? static_cast<TileInfo*>(info)->ny : 0; }
// Turns a column within the view into its number in the layer's grid: with c0 at 12, column 3 is
// 15. Stored tiles are keyed by these grid numbers.
HALVANE_EXPORT int RasterTileInfo_TranslateXCoordinate(void* info, int x) {
    return info ? static_cast<int>(static_cast<TileInfo*>(info)->c0 + x) : 0;
}
HALVANE_EXPORT int RasterTileInfo_TranslateYCoordinate(void* info, int y) {
    return info ? static_cast<int>(static_cast<TileInfo*>(info)->r0 + y) : 0;
}
HALVANE_EXPORT bool RasterTileInfo_QueryTileExtent(void* info, double* rect, std::int32_t* size,
                                                   const std::int32_t* position) {
    auto* t = static_cast<TileInfo*>(info);
    if (!t || !rect || !size || !position) return false;
    // Positions are relative to the view, so only 0 up to the tile counts are accepted.
    if (position[0] < 0 || position[0] >= t->nx || position[1] < 0 || position[1] >= t->ny) return false;
    const Rect& e = t->layer->extent;
    const double col = static_cast<double>(t->c0 + position[0]), row = static_cast<double>(t->r0 + position[1]);
    rect[0] = e.xmin + col * t->spanX;
    rect[2] = rect[0] + t->spanX;
    // Rows go down from the top while map y goes up: with ymax 1000 and a span of 128, row 2 runs
    // from 744 down to 616.
    rect[3] = e.ymax - row * t->spanY;
    rect[1] = rect[3] - t->spanY;
    size[0] = size[1] = kTilePixels;
    return true;
}
// Frees only the info; the layer it points to belongs to the cache.
HALVANE_EXPORT void RasterTileInfo_Delete(void* info) { delete static_cast<TileInfo*>(info); }

HALVANE_EXPORT bool RasterLayer_IsTileCached(void* layer, void* info, const std::int32_t* position) {
    auto* l = static_cast<Layer*>(layer);
    auto* t = static_cast<TileInfo*>(info);
    if (!l || !t || !position || !l->cache->db) return false;
    Statement s(l->cache->db, "SELECT 1 FROM tiles WHERE layer = ? AND level = ? AND x = ? AND y = ?");
    sqlite3_bind_int(s.s, 1, l->index);
    sqlite3_bind_int(s.s, 2, t->level);
    // The position is relative to the view, so the first column and row are added to get the
    // stored key.
    sqlite3_bind_int64(s.s, 3, t->c0 + position[0]);
    sqlite3_bind_int64(s.s, 4, t->r0 + position[1]);
    return sqlite3_step(s.s) == SQLITE_ROW;
}

HALVANE_EXPORT bool RasterLayer_AddRasterTile(void* layer, void* update, const std::uint8_t* bytes, int,
                                              std::uint32_t count, const std::int32_t* position, int) {
    auto* l = static_cast<Layer*>(layer);
    auto* u = static_cast<TileInfo*>(update);
    // The PNG check reads the whole image, so it comes last, after the cheap tests.
    if (!l || !u || !bytes || !position || !l->cache->db || !WholePng(bytes, count)) return false;
    Statement s(l->cache->db, "INSERT OR REPLACE INTO tiles VALUES(?, ?, ?, ?, ?)");
    sqlite3_bind_int(s.s, 1, l->index);
    sqlite3_bind_int(s.s, 2, u->level);
    // Unlike in RasterLayer_IsTileCached, the position is stored as given, so it must already be
    // in grid numbers, as the two translate calls return them.
    sqlite3_bind_int(s.s, 3, position[0]);
    sqlite3_bind_int(s.s, 4, position[1]);
    sqlite3_bind_blob(s.s, 5, bytes, static_cast<int>(count), SQLITE_TRANSIENT);
    return sqlite3_step(s.s) == SQLITE_DONE;
}

// Deletes one level's tiles but leaves its row in the levels table, so the resolution keeps its
// number when tiles are added again.
HALVANE_EXPORT void RasterLayer_RemoveRasterTiles(void* layer, int level) {
    auto* l = static_cast<Layer*>(layer);
    if (!l || !l->cache->db) return;
    Statement s(l->cache->db, "DELETE FROM tiles WHERE layer = ? AND level = ?");
    sqlite3_bind_int(s.s, 1, l->index);
    sqlite3_bind_int(s.s, 2, level);
    sqlite3_step(s.s);
}
