/*
 * Turns symbols into byte streams and back, and stores lists of named symbols in SQLite files. A
 * symbol is written depth first: its own fields, then its outline, then its layers, each in the
 * same layout. Reading a file checks the format version and then decodes row by row, giving either
 * all the items or none. Writing builds a complete new database beside the target and renames it
 * over the target at the end, so a failure before that leaves the old file as it was.
 */
#include "platform/host/carto/StyleFile.h"

#include <sqlite3.h>

#include <bit>
#include <cstdio>
#include <memory>

#include "platform/host/carto/detail/Symbology.h"
#include "platform/win32/bytes.h"

namespace hostcarto {

// The low 32 bits go first: 1.0 has the bits 0x3FF0000000000000 and is written as 0x00000000, then
// 0x3FF00000.
void PutF64(win32::ByteWriter& w, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    w.U32(static_cast<std::uint32_t>(bits));
    w.U32(static_cast<std::uint32_t>(bits >> 32));
}
double GetF64(win32::ByteReader& r) {
    // Two separate statements fix the order of the reads; inside one expression the compiler could
    // call U32 for either half first.
    const std::uint64_t lo = r.U32();
    const std::uint64_t hi = r.U32();
    return std::bit_cast<double>(lo | hi << 32);
}

namespace {

// Bounds the recursion of Get. The outermost symbol has depth 0, so 33 levels are accepted.
constexpr int kMaxDepth = 32;
// The schema in WriteStyleFile inserts this number as a literal 1, so the two have to change
// together.
constexpr int kFormatVersion = 1;
constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(SymbolKind::MultiLayerFill);

void PutColor(win32::ByteWriter& w, const Color& c) {
    w.U32(c.rgb);
    w.U8(c.none ? 1 : 0);
}
Color GetColor(win32::ByteReader& r) {
    Color c;
    c.rgb = r.U32();
    c.none = r.U8() != 0;
    return c;
}

// The order and widths here are the file format: Get must read the same fields in the same order,
// and kMinStream must match the fixed part. The outline and the layers must not form a cycle, and
// each layer must be non-null.
void Put(win32::ByteWriter& w, const Symbol& s) {
    w.U8(static_cast<std::uint8_t>(s.kind));
    PutColor(w, s.color);
    PutColor(w, s.secondColor);
    PutF64(w, s.size);
    PutF64(w, s.angle);
    PutF64(w, s.xOffset);
    PutF64(w, s.yOffset);
    w.U32(static_cast<std::uint32_t>(s.style));
    w.U32(static_cast<std::uint32_t>(s.charIndex));
    w.Text(s.font.name);
    PutF64(w, s.font.size);
    w.U8(s.font.bold ? 1 : 0);
    w.U8(s.font.italic ? 1 : 0);
    w.U8(s.font.underline ? 1 : 0);
    w.U8(s.outlined ? 1 : 0);
    PutF64(w, s.outlineSize);
    PutColor(w, s.outlineColor);
    w.U8(s.visible ? 1 : 0);
    w.U8(s.locked ? 1 : 0);
    w.U8(s.outline ? 1 : 0);
    if (s.outline) Put(w, *s.outline);
    w.U32(static_cast<std::uint32_t>(s.layers.size()));
    for (const auto& l : s.layers) Put(w, *l);
}

// The smallest stream of one symbol (an empty font name, no outline, no
// layers): bounds a layer count by the bytes left.
constexpr std::size_t kMinStream = 1 + 5 + 5 + 32 + 8 + 2 + 8 + 3 + 1 + 8 + 5 + 2 + 1 + 4;

Ref<Symbol> Get(win32::ByteReader& r, int depth, std::string& why) {
    if (depth > kMaxDepth) {
        why = "symbols nested too deep";
        return nullptr;
    }
    const std::uint8_t kind = r.U8();
    // A stream that ends early leaves why empty, and DecodeSymbol then supplies the general
    // message; only specific causes are worded here.
    if (!r.Ok() || kind > kLastKind) {
        if (r.Ok()) why = "unknown symbol kind " + std::to_string(kind);
        return nullptr;
    }
    Ref<Symbol> s = Make<Symbol>(static_cast<SymbolKind>(kind));
    s->color = GetColor(r);
    s->secondColor = GetColor(r);
    s->size = GetF64(r);
    s->angle = GetF64(r);
    s->xOffset = GetF64(r);
    s->yOffset = GetF64(r);
    // The casts to and from unsigned keep negative values: -1 is stored as 0xFFFFFFFF and comes
    // back as -1.
    s->style = static_cast<int>(r.U32());
    s->charIndex = static_cast<int>(r.U32());
    s->font.name = r.Text();
    s->font.size = GetF64(r);
    s->font.bold = r.U8() != 0;
    s->font.italic = r.U8() != 0;
    s->font.underline = r.U8() != 0;
    s->outlined = r.U8() != 0;
    s->outlineSize = GetF64(r);
    s->outlineColor = GetColor(r);
    s->visible = r.U8() != 0;
    s->locked = r.U8() != 0;
    if (r.U8() != 0) {
        s->outline = Get(r, depth + 1, why);
        if (!s->outline) return nullptr;
    }
    const std::uint32_t layers = r.U32();
    if (!r.Ok()) return nullptr;
    // Stops a corrupt count before the loop starts. The smallest symbol takes 85 bytes, so with
    // 200 bytes left at most 2 layers can follow, and a count of 3 is refused.
    if (layers > r.Left() / kMinStream) {
        why = "layer count " + std::to_string(layers) + " beyond the stream";
        return nullptr;
    }
    for (std::uint32_t i = 0; i < layers; ++i) {
        Ref<Symbol> layer = Get(r, depth + 1, why);
        if (!layer) return nullptr;
        s->layers.push_back(layer);
    }
    return r.Ok() ? s : nullptr;
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return Statement(st);
}

Text ColumnText(sqlite3_stmt* st, int column) {
    // The text is fetched before its length, because that call may convert the value to UTF-16 and
    // the length must be that of the converted text. It is in bytes: "abc" gives 6, hence 3
    // characters.
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, column));
    const int bytes = sqlite3_column_bytes16(st, column);
    return p ? Text(p, static_cast<std::size_t>(bytes) / 2) : Text();
}

}  // namespace

std::vector<std::uint8_t> EncodeSymbol(const Ref<ISymbol>& symbol) {
    Ref<Symbol> s = symbol.As<Symbol>();
    // An empty result means failure and cannot be mistaken for a symbol, whose stream has at least
    // 85 bytes. WriteStyleFile relies on this.
    if (!s) return {};
    win32::ByteWriter w;
    Put(w, *s);
    return w.Take();
}

Ref<ISymbol> DecodeSymbol(const std::uint8_t* data, std::size_t size, std::string& why) {
    why.clear();
    win32::ByteReader r(data, size);
    Ref<Symbol> s = Get(r, 0, why);
    if (s && r.Left() != 0) {
        why = std::to_string(r.Left()) + " bytes after the symbol";
        return nullptr;
    }
    if (!s && why.empty()) why = "symbol stream cut short";
    return s;
}

bool ReadStyleFile(const std::string& path, std::vector<StyleFileItem>& items, std::string& why) {
    items.clear();
    const auto fail = [&](const std::string& cause) {
        items.clear();
        why = path + ": " + cause;
        return false;
    };
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before the check.
    // Being declared before the statements, it is also closed after they are finalized.
    Db db(raw);
    if (opened != SQLITE_OK) return fail("cannot be opened as a style file");
    // SQLite reads the file only when first needed, so a file that is no database passes the open
    // and is turned away here.
    Statement format = Prepare(db.get(), "SELECT version FROM style_format");
    if (!format) return fail("not a style file (no style_format table)");
    if (sqlite3_step(format.get()) != SQLITE_ROW || sqlite3_column_int(format.get(), 0) != kFormatVersion)
        return fail("style format version is not " + std::to_string(kFormatVersion));
    Statement rows = Prepare(db.get(), "SELECT class, name, category, symbol FROM items ORDER BY id");
    if (!rows) return fail("not a style file (no items table)");
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
        StyleFileItem item;
        item.className = ColumnText(rows.get(), 0);
        item.name = ColumnText(rows.get(), 1);
        item.category = ColumnText(rows.get(), 2);
        // A NULL or empty blob gives a null pointer; it is decoded with size 0 and reported as cut
        // short.
        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(rows.get(), 3));
        const int size = sqlite3_column_bytes(rows.get(), 3);
        std::string cause;
        item.symbol = DecodeSymbol(blob, blob ? static_cast<std::size_t>(size) : 0, cause);
        // The message is built before fail clears the list, so the number is the item's 1-based
        // position.
        if (!item.symbol) return fail("item " + std::to_string(items.size() + 1) + ": " + cause);
        items.push_back(std::move(item));
    }
    if (step != SQLITE_DONE) return fail(sqlite3_errmsg(db.get()));
    return true;
}

bool WriteStyleFile(const std::string& path, const std::vector<StyleFileItem>& items, std::string& why) {
    const std::string temp = path + ".new";
    // Tables left in a temporary file by an interrupted write would make CREATE TABLE fail.
    std::remove(temp.c_str());
    const auto fail = [&](const std::string& cause) {
        std::remove(temp.c_str());
        why = path + ": " + cause;
        return false;
    };
    {
        sqlite3* raw = nullptr;
        const int opened =
            sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Db db(raw);
        if (opened != SQLITE_OK) return fail("cannot be written");
        // BEGIN opens a transaction that stays open over all inserts until the COMMIT below.
        const char* schema =
            "BEGIN;"
            "CREATE TABLE style_format(version INTEGER NOT NULL);"
            "INSERT INTO style_format VALUES(1);"
            "CREATE TABLE items(id INTEGER PRIMARY KEY, class TEXT NOT NULL, name TEXT NOT NULL,"
            " category TEXT NOT NULL, symbol BLOB NOT NULL);";
        if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db.get()));
        Statement insert = Prepare(db.get(), "INSERT INTO items(class, name, category, symbol) VALUES(?, ?, ?, ?)");
        if (!insert) return fail(sqlite3_errmsg(db.get()));
        for (const StyleFileItem& item : items) {
            const std::vector<std::uint8_t> stream = EncodeSymbol(item.symbol);
            if (stream.empty()) return fail("the item \"" + std::string(item.name.begin(), item.name.end()) +
                                            "\" holds no symbol of this model");
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            sqlite3_reset(insert.get());
            // Parameters count from 1 and lengths are in bytes, so a name of 3 characters binds 6.
            // Empty text still has a non-null data pointer and is stored as an empty string, which
            // the NOT NULL columns accept.
            const Text* texts[] = {&item.className, &item.name, &item.category};
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_text16(insert.get(), i + 1, texts[i]->data(), static_cast<int>(texts[i]->size() * 2),
                                    SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert.get(), 4, stream.data(), static_cast<int>(stream.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail(sqlite3_errmsg(db.get()));
        }
        // An unfinalized statement would make sqlite3_close fail with SQLITE_BUSY.
        insert.reset();
        if (sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db.get()));
        // Closed by hand to see the result; release() keeps the owner from closing the handle a
        // second time.
        if (sqlite3_close(db.release()) != SQLITE_OK) return fail("cannot be closed");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot be replaced");
    return true;
}

}  // namespace hostcarto
