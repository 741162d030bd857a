/*
 * Reads and writes a shape held as one run of bytes: a type word, then sections whose presence and
 * position follow from that word and the stored counts. Accessors that need a section parse the
 * layout afresh and work from offsets, with 0 meaning absent, so nothing has to be kept in step
 * when the bytes change. The bytes are either the inherited block or attached outside memory,
 * which takes precedence while set. New buffers are sized, stamped with counts and unset markers,
 * and then filled; curve types must be set before IDs, because record lengths decide where the IDs
 * start. A bounding box is computed from the points when GetEnvelope first finds it unset, and is
 * stored in the buffer.
 */
#include "engine/core/geometry/shp.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>

namespace decore {

namespace {

constexpr std::uint32_t kCurveFreeMask = 0x3F000000;  // none set on a 50/51 word: curves
// The extent is four doubles in the order xmin, ymin, xmax, ymax, so it fills bytes 4 to 35 and
// the first count word follows at 36.
constexpr std::uint32_t kExtentOffset = 4;
constexpr std::uint32_t kCurveRecordHead = 8;        // start index, segment type
// The longest segment data read in RecomputeExtent ends at byte 44, which with the 8-byte head
// makes 52, so a reserved record has room for it. Shorter records leave unused bytes at the end of
// the buffer.
constexpr std::uint32_t kCurveRecordReserve = 56;    // per record in GetBufferSize

// Basic types per kind, indexed [kind - 50][z][m]; 0 where none exists.
constexpr std::uint32_t kBasicTypes[5][2][2] = {
    {{3, 23}, {10, 13}},  // polyline
    {{5, 25}, {19, 15}},  // polygon
    {{1, 21}, {9, 11}},   // point
    {{8, 28}, {20, 18}},  // multipoint
    {{0, 0}, {32, 31}},   // multipatch (always Z)
};

// The inverse of kBasicTypes by type word 0..32: bits 0-7 kind (0 none),
// bit 8 Z, bit 9 M.
constexpr auto kBasicKinds = [] {
    // Zero-initialised, so a type word that kBasicTypes does not list keeps kind 0 and FromBasic
    // rejects it.
    std::array<std::uint16_t, 33> t{};
    // Type 15 sits at [1][1][1], so its entry is 51 | 256 | 512 = 819: polygon with Z and M. The 0
    // entries of the multipatch row are skipped, which keeps t[0] at "no kind".
    for (std::uint32_t k = 0; k < 5; ++k)
        for (int zi = 0; zi < 2; ++zi)
            for (int mi = 0; mi < 2; ++mi)
                if (const std::uint32_t type = kBasicTypes[k][zi][mi])
                    t[type] = static_cast<std::uint16_t>((kGeometryPolyline + k) | (zi << 8) | (mi << 9));
    return t;
}();

// The outputs are set on failure too: kind 0 and both flags false. Words above 32 are caught
// before the table is indexed.
bool FromBasic(std::uint32_t type, std::uint32_t& kind, bool& z, bool& m) noexcept {
    const std::uint16_t e = type < kBasicKinds.size() ? kBasicKinds[type] : 0;
    kind = e & 0xFFu;
    z = (e & 0x100u) != 0;
    m = (e & 0x200u) != 0;
    return kind != 0;
}

// Relies on the five kinds being consecutive, 50 to 54; kBasicTypes is indexed on the same
// assumption.
bool IsKnownKind(std::uint32_t kind) noexcept { return kind >= kGeometryPolyline && kind <= kGeometryMultipatch; }

// Sequential offsets over a buffer of `size` bytes; once a piece does not fit
// every later piece is absent (offset 0: no section starts at the type word).
struct Cursor {
    std::uint32_t pos;
    std::uint32_t size;
    // Stays false once a piece has failed, so a caller may take several pieces in a row and check
    // only at the end.
    bool ok = true;

    // The sum is formed in 64 bits, so a large len cannot wrap round and appear to fit. With pos
    // 44 and size 100, Take(64) needs 108 bytes: it returns 0 and leaves pos at 44. A zero-length
    // piece succeeds even at the very end and returns pos.
    std::uint32_t Take(std::uint64_t len) noexcept {
        if (!ok || pos + len > size) {
            ok = false;
            return 0;
        }
        const std::uint32_t at = pos;
        pos += static_cast<std::uint32_t>(len);
        return at;
    }
};

std::uint32_t ClampCount(std::int32_t v) noexcept { return v < 0 ? 0 : static_cast<std::uint32_t>(v); }

// Stands in for the data of a shape without bytes, so the pointer from GetData can be read as type
// word 0. GetSize still reports 0.
const BYTE kNullWord[4] = {0, 0, 0, 0};

// Counts of the multipatch extras and the offset where they end (the buffer's
// end when a section does not fit).
struct Extras {
    // The counts are kept as read and may be negative; only a count above 0 makes
    // UpdateMultipatchFlags set a flag.
    std::int32_t normals = 0, textures = 0, materials = 0;
    std::uint32_t end = 0;
};

// The sections have no directory, so each one is found by stepping over those before it. The
// starting offset must not be 0, since word() takes offset 0 as a failed read.
Extras WalkExtras(const BYTE* data, std::uint32_t size, std::uint32_t at, std::uint32_t parts) noexcept {
    Extras e;
    Cursor c{at, size};
    // A word that does not fit reads as 0, so the sections after a cut look absent instead of
    // being read past the end.
    auto word = [&]() -> std::int32_t {
        const std::uint32_t w = c.Take(4);
        return w ? LoadInt32(data + w) : 0;
    };
    e.normals = word();
    if (e.normals > 0) c.Take(12ull * static_cast<std::uint32_t>(e.normals));
    e.textures = word();
    if (e.textures != 0) {
        const std::int32_t dim = word();
        c.Take(4ull * parts);
        // Multiplied in 64 bits because two 32-bit factors can exceed 32 bits. With 3 parts, 10
        // textures and dim 2 the section takes 4 + 4 + 12 + 80 = 100 bytes.
        const std::int64_t values = static_cast<std::int64_t>(e.textures) * dim;
        c.Take(values > 0 ? 4ull * static_cast<std::uint64_t>(values) : 0);
    }
    e.materials = word();
    if (e.materials > 0) {
        // This word is stepped over unread; the 4-byte entries, one per material, start after it,
        // and then comes the byte count of the closing data.
        word();
        c.Take(4ull * static_cast<std::uint32_t>(e.materials));
        const std::int32_t bytes = word();
        if (bytes > 0) c.Take(static_cast<std::uint32_t>(bytes));
    }
    e.end = c.ok ? c.pos : size;
    return e;
}

}  // namespace

// ---------------------------------------------------------------- layout

struct shp_t::Layout {
    // Points at the bytes as they were at parse time. Getting a writable buffer may copy them, so
    // the setters reuse only the offsets and write through the pointer from EditBuffer.
    const BYTE* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t kind = 0;  // 50..54, else 0
    // general is true for a word outside the basic table. It matters for multipatches, whose
    // general form carries two additional count words and the extras.
    bool z = false, m = false, curves = false, ids = false, general = false;
    std::uint32_t n = 0, p = 0;
    // Section offsets, 0 when absent.
    std::uint32_t points = 0, parts = 0, partTypes = 0, zRange = 0, zs = 0, mRange = 0, ms = 0;
    std::uint32_t curveSection = 0;  // the count word
    // The count as stored, not checked against the buffer; every walk over the records has to stop
    // at the first one that does not fit.
    std::uint32_t curveCount = 0;
    // Known only after WalkToEnd.
    std::uint32_t idSection = 0, extra = 0;
    // Left where GetLayout stopped, for WalkToEnd to go on from. WalkToEnd moves it, so call that
    // once per layout.
    Cursor cur{0, 0};

    // Records differ in length, so record i is reached by stepping over all earlier ones, at a
    // cost that grows with i. i == curveCount is allowed and gives the end of the curve section. 0
    // means the section is absent, i is too large or an earlier record does not fit.
    std::uint32_t CurveRecordOffset(std::uint32_t i) const noexcept {
        if (!curveSection || i > curveCount) return 0;
        Cursor c{curveSection + 4, size};
        for (std::uint32_t r = 0; r < i; ++r) {
            const std::uint32_t at = c.Take(kCurveRecordHead);
            if (!at || !c.Take(CurveDataSize(LoadInt32(data + at + 4)))) return 0;
        }
        return c.ok && c.pos <= size ? c.pos : 0;
    }

    // Continues past the curve section to the IDs and the multipatch extras.
    void WalkToEnd() noexcept {
        // A point has its ID located by GetLayout already, and an unknown kind has no sections to
        // walk.
        if (!kind || kind == kGeometryPoint) return;
        if (curveSection) {
            const std::uint32_t end = CurveRecordOffset(curveCount);
            // Without the end of the curve records nothing behind them can be located, so
            // idSection and extra stay 0.
            if (!end) return;
            cur.pos = end;
        }
        if (!cur.ok) return;
        if (kind == kGeometryMultipatch && general && !cur.Take(4)) return;  // ID-count word
        if (ids) idSection = cur.Take(4ull * n);
        // May equal the buffer size when nothing follows; WalkExtras then reads zero counts and
        // the extras have size 0.
        if (kind == kGeometryMultipatch && general && cur.ok && cur.pos <= size) extra = cur.pos;
    }
};

// The sections are taken in their stored order, since each offset depends on the lengths before
// it. For a type 3 polyline with 2 parts and 5 points the counts are at 36 and 40, the part starts
// at 44, the points at 52 and the end at 132.
shp_t::Layout shp_t::GetLayout() const noexcept {
    Layout l;
    l.size = GetSize();
    l.data = GetData();
    // Too short for a type word: type, kind, counts and offsets all stay 0.
    if (l.size < 4) return l;
    l.type = LoadUInt32(l.data);
    std::uint32_t kind;
    SplitGeneralType(l.type, kind, l.z, l.m, l.curves, l.ids);
    // An unknown kind keeps its type word and flags, but kind stays 0, which tells the callers
    // that there are no sections.
    if (!IsKnownKind(kind)) return l;
    l.kind = kind;
    l.general = !IsBasicType(l.type);
    l.cur = Cursor{4, l.size};
    Cursor& c = l.cur;

    if (kind == kGeometryPoint) {
        // A point stores neither extent nor counts. n is 1 even when the coordinates do not fit,
        // so callers must test points as well as n.
        l.n = 1;
        l.points = c.Take(16);
        if (l.z) l.zs = c.Take(8);
        if (l.m) l.ms = c.Take(8);
        if (l.ids) l.idSection = c.Take(4);
        return l;
    }

    c.Take(32);  // extent
    if (kind != kGeometryMultipoint) {
        const std::uint32_t at = c.Take(4);
        const std::int32_t p = at ? LoadInt32(l.data + at) : 0;
        // A negative count makes the positions of later sections meaningless; failing the cursor
        // leaves them all absent.
        if (p < 0) c.ok = false;
        l.p = ClampCount(p);
    }
    {
        const std::uint32_t at = c.Take(4);
        const std::int32_t n = at ? LoadInt32(l.data + at) : 0;
        if (n < 0) c.ok = false;
        l.n = ClampCount(n);
    }
    if (!c.ok) {
        l.n = l.p = 0;
        return l;
    }
    if (kind != kGeometryMultipoint) {
        l.parts = c.Take(4ull * l.p);
        // Only reached when the array does not fit: with 0 parts the zero-length piece still
        // returns a non-zero offset.
        if (!l.parts) l.p = 0;
    }
    if (kind == kGeometryMultipatch) l.partTypes = c.Take(4ull * l.p);
    l.points = c.Take(16ull * l.n);
    if (!l.points) l.n = 0;  // a truncated buffer reads as a shape without points
    if (l.z) {
        l.zRange = c.Take(16);
        l.zs = c.Take(8ull * l.n);
    }
    // Present in a general multipatch even without M. Its value is not used; the length of the M
    // array comes from n.
    if (kind == kGeometryMultipatch && l.general) c.Take(4);  // M-count word
    if (l.m) {
        l.mRange = c.Take(16);
        l.ms = c.Take(8ull * l.n);
    }
    // A multipoint never gets a curve section, even when its type word carries the curve flag.
    if (l.curves && kind != kGeometryMultipoint) {
        l.curveSection = c.Take(4);
        if (l.curveSection) {
            const std::int32_t cc = LoadInt32(l.data + l.curveSection);
            // The failed cursor also stops WalkToEnd, so neither IDs nor extras are looked for
            // behind a bad curve count.
            if (cc < 0) c.ok = false;
            l.curveCount = ClampCount(cc);
        }
    }
    return l;
}

// ---------------------------------------------------------------- type words

std::uint32_t shp_t::MakeGeneralType(std::uint32_t type, bool hasZ, bool hasM, bool hasCurves, bool hasIDs) noexcept {
    // Z and M flags inside a general type argument are ignored; the bools decide. Basic words
    // cannot express curves or IDs, so either one forces a general word. Otherwise the result is
    // looked up: type 5 with Z and M gives 15, and with neither it gives 5.
    if (type == 0) return 0;
    std::uint32_t kind;
    if (IsBasicType(type)) {
        bool z, m;
        FromBasic(type, kind, z, m);
    } else {
        kind = type & 0xFF;
        // A multipatch that is already general stays general and always carries Z. The kNormals,
        // kTextures and kMaterials bits are not carried over; UpdateMultipatchFlags derives them
        // from the contents.
        if (kind == kGeometryMultipatch)
            return kGeometryMultipatch | kZ | (hasM ? kM : 0) | (hasCurves ? kCurves : 0) | (hasIDs ? kIDs : 0);
    }
    if (hasCurves || hasIDs)
        return kind | (hasZ ? kZ : 0) | (hasM ? kM : 0) | (hasCurves ? kCurves : 0) | (hasIDs ? kIDs : 0);
    if (!IsKnownKind(kind)) return 0;
    if (kind == kGeometryMultipatch) return hasM ? 31 : 32;
    return kBasicTypes[kind - kGeometryPolyline][hasZ ? 1 : 0][hasM ? 1 : 0];
}

void shp_t::SplitGeneralType(std::uint32_t type, std::uint32_t& kind, bool& hasZ, bool& hasM, bool& hasCurves,
                             bool& hasIDs) noexcept {
    if (IsBasicType(type)) {
        FromBasic(type, kind, hasZ, hasM);
        hasCurves = hasIDs = false;
        return;
    }
    kind = type & 0xFF;
    hasZ = kind == kGeometryMultipatch || (type & kZ) != 0;
    hasM = (type & kM) != 0;
    // A bare 50 or 51 counts as having curves, so its layout contains a curve count word, unlike
    // the basic types 3 and 5.
    hasCurves = (type & kCurves) != 0 || ((kind == kGeometryPolyline || kind == kGeometryPolygon) && (type & kCurveFreeMask) == 0);
    hasIDs = (type & kIDs) != 0;
}

std::uint32_t shp_t::GetBufferSize(std::uint32_t type, std::int32_t n, std::int32_t p, std::int32_t c,
                                   std::uint32_t extraBytes) noexcept {
    std::uint32_t kind;
    bool z, m, curves, ids;
    SplitGeneralType(type, kind, z, m, curves, ids);
    // Computed in 64 bits so that large counts reach the limit check at the end instead of
    // wrapping to a small size. Negative counts are taken as 0.
    const std::uint64_t N = ClampCount(n), P = ClampCount(p), C = ClampCount(c);
    const std::uint64_t zi = z, mi = m, idi = ids;
    std::uint64_t bytes = 4;
    switch (IsKnownKind(kind) ? kind : 0) {
        case kGeometryPoint:
            bytes = 4 + 16 + 8 * zi + 8 * mi + 4 * idi;
            break;
        case kGeometryMultipoint:
            // Type and count word make 8, the extent 32, and each of Z and M adds a 16-byte range.
            // Three points with Z need 8 + 48 + 3 * 24 = 128 bytes.
            bytes = 8 + 16 * (2 + zi + mi) + N * (16 + 8 * zi + 8 * mi + 4 * idi);
            break;
        case kGeometryPolyline:
        case kGeometryPolygon:
            // Two parts and 5 points without Z, M or IDs need 12 + 8 + 32 + 80 = 132 bytes. This
            // sum has to agree with the walk in GetLayout.
            bytes = 12 + 4 * P + 16 * (2 + zi + mi) + N * (16 + 8 * zi + 8 * mi + 4 * idi);
            if (curves) bytes += 4 + kCurveRecordReserve * C;
            break;
        case kGeometryMultipatch:
            // 60 is the type word, the extent, two counts and the Z range (4 + 32 + 8 + 16). Each
            // part needs a start and a type word, and the 24 bytes per point include Z.
            bytes = 60 + 8 * P + 16 * mi + N * (24 + 8 * mi + 4 * idi);
            // The M-count and ID-count words, which only the general form has.
            if (!IsBasicType(type)) bytes += 8;
            bytes += extraBytes;
            // The layout has a curve section here too; leaving it out of the
            // size would make InitBuffer and the curve writers overrun.
            if (curves) bytes += 4 + kCurveRecordReserve * C;
            break;
        default:
            break;
    }
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

void shp_t::InitBuffer(BYTE* memory, std::uint32_t size, std::uint32_t type, std::int32_t n, std::int32_t p,
                       std::int32_t c) noexcept {
    // Writes only the type, counts and markers. Part starts, points and curve records keep what
    // the memory held, so the caller must zero or fill them.
    if (!memory) return;
    // A write that would pass the end is dropped, so a buffer that is too small ends up partly
    // initialised.
    auto put32 = [&](std::uint64_t off, std::uint32_t v) {
        if (off + 4 <= size) StoreUInt32(memory + off, v);
    };
    auto putD = [&](std::uint64_t off, double v) {
        if (off + 8 <= size) StoreDouble(memory + off, v);
    };
    put32(0, type);
    std::uint32_t kind;
    bool z, m, curves, ids;
    SplitGeneralType(type, kind, z, m, curves, ids);
    if (!IsKnownKind(kind)) return;
    if (kind == kGeometryPoint) {
        // Only x is marked, which is enough: IsEmpty tests the first x for NaN.
        putD(4, EmptyValue);
        return;
    }
    const std::uint32_t N = ClampCount(n), P = ClampCount(p), C = ClampCount(c);
    const bool general = !IsBasicType(type);
    // The unset markers here and in the Z and M ranges make the first GetEnvelope compute the
    // bounds from the points.
    for (int i = 0; i < 4; ++i) putD(kExtentOffset + 8 * i, UnsetValue);
    std::uint64_t pos = 36;
    if (kind != kGeometryMultipoint) {
        put32(pos, P);
        pos += 4;
    }
    put32(pos, N);
    pos += 4;
    if (kind != kGeometryMultipoint) pos += 4ull * P;
    if (kind == kGeometryMultipatch) pos += 4ull * P;
    pos += 16ull * N;
    if (z) {
        putD(pos, UnsetValue);
        putD(pos + 8, UnsetValue);
        pos += 16 + 8ull * N;
    }
    if (kind == kGeometryMultipatch && general) {
        put32(pos, m ? N : 0);
        pos += 4;
    }
    if (m) {
        putD(pos, UnsetValue);
        putD(pos + 8, UnsetValue);
        pos += 16 + 8ull * N;
    }
    if (curves && kind != kGeometryMultipoint) {
        put32(pos, C);
        // Records are not written yet; until their types are set each one
        // spans its 8-byte head only.
        pos += 4 + static_cast<std::uint64_t>(kCurveRecordHead) * C;
    }
    if (kind == kGeometryMultipatch && general) put32(pos, ids ? N : 0);
}

std::uint32_t shp_t::GetType() const noexcept { return GetSize() < 4 ? 0 : LoadUInt32(GetData()); }

// For a word outside the basic table the low byte is returned unchecked, so the result need not be
// one of the five kinds.
std::uint32_t shp_t::GetGeneralType() const noexcept {
    const std::uint32_t t = GetType();
    if (IsBasicType(t)) {
        std::uint32_t kind;
        bool z, m;
        if (FromBasic(t, kind, z, m)) return kind;
    }
    return t & 0xFF;
}

// The flags come from the type word; HasZ can be true although the Z section did not fit in the
// buffer.
bool shp_t::HasZ() const noexcept { return GetLayout().z; }
bool shp_t::HasM() const noexcept { return GetLayout().m; }
bool shp_t::HasID() const noexcept { return GetLayout().ids; }

// Tells what the type word says, not whether there are any records; GetCurveCount can still be 0.
bool shp_t::HasCurves() const noexcept {
    std::uint32_t kind;
    bool z, m, curves, ids;
    SplitGeneralType(GetType(), kind, z, m, curves, ids);
    return curves;
}

std::int32_t shp_t::GetPointCount() const noexcept { return static_cast<std::int32_t>(GetLayout().n); }

std::int32_t shp_t::GetPartCount() const noexcept { return static_cast<std::int32_t>(GetLayout().p); }

std::int32_t shp_t::GetPartPointCount(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    if (!l.parts || i < 0 || static_cast<std::uint32_t>(i) >= l.p) return 0;
    // Part starts come from outside: taken within 0..n, in 64 bits.
    auto clamp = [&](std::int64_t v) { return v < 0 ? 0 : v > std::int64_t{l.n} ? std::int64_t{l.n} : v; };
    // With 10 points and part starts 0 and 4 the counts are 4 and 6. A start beyond the next one
    // gives 0, never a negative count.
    const std::int64_t from = clamp(LoadInt32(l.data + l.parts + 4u * i));
    const std::int64_t to = static_cast<std::uint32_t>(i) + 1 < l.p ? clamp(LoadInt32(l.data + l.parts + 4u * (i + 1)))
                                                                     : std::int64_t{l.n};
    return to > from ? static_cast<std::int32_t>(to - from) : 0;
}

std::int32_t shp_t::GetCurveCount() const noexcept {
    return static_cast<std::int32_t>(GetLayout().curveCount);
}

// Only the x of the first point is tested. This hides block_t::IsEmpty, which asks about the bytes
// instead.
bool shp_t::IsEmpty() const noexcept {
    const Layout l = GetLayout();
    if (l.type == 0 || l.n == 0 || !l.points) return true;
    return IsNaN(LoadDouble(l.data + l.points));
}

// Gives a caller that reads many values one parse instead of one per value. IDs and extras are not
// included, as finding them needs WalkToEnd.
ShapeSections shp_t::GetSections() const noexcept {
    const Layout l = GetLayout();
    ShapeSections s;
    s.type = l.type;
    s.kind = l.kind;
    s.z = l.z;
    s.m = l.m;
    s.curves = l.curves;
    s.n = l.n;
    s.p = l.p;
    s.points = l.points;
    s.parts = l.parts;
    s.partTypes = l.partTypes;
    s.zs = l.zs;
    s.ms = l.ms;
    s.curveCount = l.curveCount;
    return s;
}

// ---------------------------------------------------------------- storage

void shp_t::SetBytes(const void* src, std::uint32_t size) {
    // The new block is built before the attachment is dropped; if building it throws, the attached
    // memory is still in place.
    block_t::operator=(block_t(src, size));
    m_extData = nullptr;
    m_extSize = 0;
}

void shp_t::AttachBuffer(BYTE* data, std::int32_t size) noexcept {
    // The block's bytes are released, so attached and owned bytes do not coexist; Reset depends on
    // that. A negative size counts as 0, and null data leaves nothing attached. SetBytes, Create
    // and Reset later drop the pointer without freeing the memory.
    ReleaseRep();
    m_extData = data;
    m_extSize = data ? std::max<std::int32_t>(size, 0) : 0;
}

// Returns null when nothing is attached. The shape has no bytes afterwards, since attaching
// released the block.
BYTE* shp_t::DetachBuffer() noexcept {
    BYTE* d = m_extData;
    m_extData = nullptr;
    m_extSize = 0;
    return d;
}

void shp_t::Create(std::uint32_t type, std::int32_t n, std::int32_t p, std::int32_t c, std::uint32_t extraBytes) {
    m_extData = nullptr;
    m_extSize = 0;
    const std::uint32_t size = GetBufferSize(type, n, p, c, extraBytes);
    Resize(size);
    BYTE* d = EditData();
    // InitBuffer does not touch part starts, points or curve records. Without the zeroing,
    // leftover bytes would be read as curve types and give arbitrary record lengths.
    std::memset(d, 0, size);
    InitBuffer(d, size, type, n, p, c);
}

void shp_t::Attach(BYTE* memory, std::int32_t size, std::uint32_t type, std::int32_t n, std::int32_t p,
                   std::int32_t c) {
    // Unlike Create this does not zero the memory, so the caller has to fill part starts, points
    // and curve types before they are read.
    AttachBuffer(memory, size);
    InitBuffer(m_extData, static_cast<std::uint32_t>(m_extSize), type, n, p, c);
}

void shp_t::SetType(std::uint32_t type) {
    // Starts over with one part and no points, so earlier counts are lost. Attached memory is
    // reused in place at its present size; otherwise a new block is made.
    if (m_extData)
        InitBuffer(m_extData, static_cast<std::uint32_t>(m_extSize), type, 0, 1, 0);
    else
        Create(type, 0, 1, 0, 0);
}

void shp_t::Reset() noexcept {
    // An empty block means the bytes, if any, are attached. The qualified call is needed because
    // the class's own IsEmpty also returns true for a shape that has bytes but no points.
    if (block_t::IsEmpty()) {
        m_extData = nullptr;
        m_extSize = 0;
    } else {
        Clear();
    }
}

const BYTE* shp_t::GetData() const noexcept {
    if (m_extData) return m_extData;
    return block_t::GetSize() ? block_t::GetData() : kNullWord;
}

BYTE* shp_t::GetWritableData() { return m_extData ? m_extData : block_t::GetWritableData(); }

// Ends a write begun with GetWritableData; attached memory is written directly and has nothing to
// end.
void shp_t::CommitWrite() {
    if (!m_extData) EndWrite();
}

void shp_t::MakeUnique() {
    if (!m_extData) EditData();
}

std::uint32_t shp_t::GetSize() const noexcept {
    return m_extData ? static_cast<std::uint32_t>(m_extSize) : block_t::GetSize();
}

// Null when there are no bytes, so a setter gives up instead of writing into the shared constant
// kNullWord.
BYTE* shp_t::EditBuffer() {
    if (m_extData) return m_extData;
    return block_t::GetSize() ? EditData() : nullptr;
}

// Compares bytes, not geometry: 0.0 and -0.0 differ, and so do two equal shapes when only one has
// had its extent computed.
bool operator==(const shp_t& a, const shp_t& b) noexcept {
    const std::uint32_t n = a.GetSize();
    return n == b.GetSize() && (n == 0 || std::memcmp(a.GetData(), b.GetData(), n) == 0);
}

// Byte order with the shorter buffer first when it is a prefix of the other. This agrees with
// operator== and suits sorted containers, but says nothing about position or size.
bool operator<(const shp_t& a, const shp_t& b) noexcept {
    const std::uint32_t na = a.GetSize(), nb = b.GetSize();
    const std::uint32_t n = std::min(na, nb);
    const int c = n ? std::memcmp(a.GetData(), b.GetData(), n) : 0;
    return c != 0 ? c < 0 : na < nb;
}

// ---------------------------------------------------------------- sections

namespace {
const BYTE* At(const BYTE* data, std::uint32_t off) noexcept { return off ? data + off : nullptr; }

// The offset is multiplied out in 64 bits. An absent section, a negative index and an index past
// the count all give null.
const BYTE* Element(const BYTE* data, std::uint32_t off, std::uint32_t count, std::int32_t i,
                    std::uint32_t width) noexcept {
    if (!off || i < 0 || static_cast<std::uint32_t>(i) >= count) return nullptr;
    return data + off + static_cast<std::uint64_t>(width) * static_cast<std::uint32_t>(i);
}
}  // namespace

const BYTE* shp_t::GetPoints() const noexcept {
    const Layout l = GetLayout();
    return At(l.data, l.points);
}
const BYTE* shp_t::GetPoint(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    return Element(l.data, l.points, l.n, i, 16);
}
const BYTE* shp_t::GetPointY(std::int32_t i) const noexcept {
    const BYTE* p = GetPoint(i);
    return p ? p + 8 : nullptr;
}
const BYTE* shp_t::GetParts() const noexcept {
    const Layout l = GetLayout();
    return At(l.data, l.parts);
}
const BYTE* shp_t::GetPart(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    return Element(l.data, l.parts, l.p, i, 4);
}
const BYTE* shp_t::GetPartTypes() const noexcept {
    const Layout l = GetLayout();
    return At(l.data, l.partTypes);
}
const BYTE* shp_t::GetPartType(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    return Element(l.data, l.partTypes, l.p, i, 4);
}
const BYTE* shp_t::GetZs() const noexcept {
    const Layout l = GetLayout();
    return At(l.data, l.zs);
}
const BYTE* shp_t::GetZ(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    return Element(l.data, l.zs, l.n, i, 8);
}
const BYTE* shp_t::GetMs() const noexcept {
    const Layout l = GetLayout();
    return At(l.data, l.ms);
}
const BYTE* shp_t::GetM(std::int32_t i) const noexcept {
    const Layout l = GetLayout();
    return Element(l.data, l.ms, l.n, i, 8);
}
// The IDs lie behind curve records of varying length, so these must be walked first. GetID repeats
// the walk on each call; for a loop, fetch this pointer once.
const BYTE* shp_t::GetIDs() const noexcept {
    Layout l = GetLayout();
    l.WalkToEnd();
    return At(l.data, l.idSection);
}
const BYTE* shp_t::GetID(std::int32_t i) const noexcept {
    Layout l = GetLayout();
    l.WalkToEnd();
    return Element(l.data, l.idSection, l.n, i, 4);
}
const BYTE* shp_t::GetCurve(std::int32_t i) const noexcept {
    if (i < 0) return nullptr;
    const Layout l = GetLayout();
    // i equal to the curve count passes and yields the position just after the last record;
    // callers must not read a record there.
    const std::uint32_t at = l.CurveRecordOffset(static_cast<std::uint32_t>(i));
    if (!at) return nullptr;
    if (static_cast<std::uint32_t>(i) < l.curveCount) {
        // Record i itself must lie in the buffer, head and data.
        if (l.size - at < kCurveRecordHead) return nullptr;
        const std::uint64_t data = CurveDataSize(LoadInt32(l.data + at + 4));
        if (l.size - at - kCurveRecordHead < data) return nullptr;
    }
    return l.data + at;
}
const BYTE* shp_t::GetMultipatchExtra() const noexcept {
    Layout l = GetLayout();
    l.WalkToEnd();
    return At(l.data, l.extra);
}

std::uint32_t shp_t::GetMultipatchExtraSize() const noexcept {
    Layout l = GetLayout();
    l.WalkToEnd();
    if (!l.extra) return 0;
    Extras e = WalkExtras(l.data, l.size, l.extra, l.p);
    // When a section is cut short, WalkExtras reports the buffer's end, so the size then covers
    // everything up to there.
    return e.end - l.extra;
}

// ---------------------------------------------------------------- setters

void shp_t::CopyDoubles(std::uint32_t offset, const double* values, std::int32_t n, std::uint32_t stride) {
    // Offset 0 is an absent section and is ignored. There is no bounds check here: the caller must
    // pass an offset and count from the layout, and at least n values.
    if (!offset || !values) return;
    BYTE* d = EditBuffer();
    if (!d) return;
    for (std::int32_t i = 0; i < n; ++i) StoreDouble(d + offset + static_cast<std::uint64_t>(stride) * i, values[i]);
}

void shp_t::SetPoints(const double* xs, const double* ys) {
    const Layout l = GetLayout();
    const std::int32_t n = static_cast<std::int32_t>(l.n);
    // Needed because of the + 8 below: with points absent, offset 8 would pass the zero test in
    // CopyDoubles and the y values would overwrite the extent. A stored extent is not updated
    // here; use RecomputeExtent or SetEnvelope when one has already been computed.
    if (!l.points) return;
    CopyDoubles(l.points, xs, n, 16);
    CopyDoubles(l.points + 8, ys, n, 16);
}

void shp_t::SetPoints(const double* pairs) {
    const Layout l = GetLayout();
    // Pairs lie in the buffer just as in the input, so they copy as 2 * n consecutive doubles. The
    // points fit in a 32-bit size at 16 bytes each, so n stays below 2^28 and the doubling cannot
    // overflow.
    CopyDoubles(l.points, pairs, static_cast<std::int32_t>(2 * l.n), 8);
}

void shp_t::SetZs(const double* zs) {
    const Layout l = GetLayout();
    CopyDoubles(l.zs, zs, static_cast<std::int32_t>(l.n), 8);
}

void shp_t::SetMs(const double* ms) {
    const Layout l = GetLayout();
    CopyDoubles(l.ms, ms, static_cast<std::int32_t>(l.n), 8);
}

void shp_t::SetIDs(const std::int32_t* ids) {
    // Set the curve types first: they fix the record lengths and with them the place of the IDs,
    // so changing them later moves idSection.
    Layout l = GetLayout();
    l.WalkToEnd();
    if (!l.idSection || !ids) return;
    BYTE* d = EditBuffer();
    if (!d) return;
    for (std::uint32_t i = 0; i < l.n; ++i) StoreInt32(d + l.idSection + 4 * i, ids[i]);
}

void shp_t::SetCurveTypes(const std::int32_t* types) {
    const Layout l = GetLayout();
    if (!l.curveSection || !types || l.curveCount == 0) return;
    BYTE* d = EditBuffer();
    if (!d) return;
    // Walks by the new types rather than the stored ones, since each type written decides where
    // the next record's head lies. The start index in the first 4 bytes of each head is left
    // alone.
    Cursor c{l.curveSection + 4, l.size};
    for (std::uint32_t i = 0; i < l.curveCount; ++i) {
        const std::uint32_t at = c.Take(kCurveRecordHead);
        if (!at) return;
        StoreInt32(d + at + 4, types[i]);
        // Stops when the record's data does not fit; its type and those before it stay written.
        if (!c.Take(CurveDataSize(types[i]))) return;
    }
}

// ---------------------------------------------------------------- extent

void shp_t::GetEnvelope(CDoubleBox8& box) {
    // A second pass is needed because RecomputeExtent may move the bytes, which makes the old
    // layout's pointer stale. For an unknown kind the box is left untouched.
    for (bool recomputed = false;; recomputed = true) {
        const Layout l = GetLayout();
        if (!l.kind) return;
        if (l.n == 0 || !l.points) {
            box.kind = CDoubleBox8::kEmpty;
            return;
        }
        const BYTE* d = l.data;
        box.kind = CDoubleBox8::kBox;
        // A point has no stored extent, so its coordinates serve as both minimum and maximum.
        if (l.kind == kGeometryPoint) {
            box.xmin = box.xmax = LoadDouble(d + l.points);
            box.ymin = box.ymax = LoadDouble(d + l.points + 8);
            if (l.z && l.zs) {
                box.kind |= CDoubleBox8::kHasZ;
                box.zmin = box.zmax = LoadDouble(d + l.zs);
            }
            if (l.m && l.ms) {
                box.kind |= CDoubleBox8::kHasM;
                box.mmin = box.mmax = LoadDouble(d + l.ms);
            }
            return;
        }
        const double xmin = LoadDouble(d + kExtentOffset), ymin = LoadDouble(d + kExtentOffset + 8);
        const double xmax = LoadDouble(d + kExtentOffset + 16), ymax = LoadDouble(d + kExtentOffset + 24);
        bool unset = IsUnset(xmin) || IsUnset(ymin) || IsUnset(xmax) || IsUnset(ymax);
        double zmin = 0, zmax = 0, mmin = 0, mmax = 0;
        if (l.zRange) {
            zmin = LoadDouble(d + l.zRange);
            zmax = LoadDouble(d + l.zRange + 8);
            unset = unset || IsUnset(zmin) || IsUnset(zmax);
        }
        if (l.mRange) {
            mmin = LoadDouble(d + l.mRange);
            mmax = LoadDouble(d + l.mRange + 8);
            unset = unset || IsUnset(mmin) || IsUnset(mmax);
        }
        // One recomputation at most: a genuinely subnormal coordinate stays
        // unset-looking after it and is then taken as it stands.
        if (unset && !recomputed) {
            RecomputeExtent();
            continue;
        }
        box.xmin = xmin;
        box.xmax = xmax;
        box.ymin = ymin;
        box.ymax = ymax;
        if (l.zRange) {
            box.kind |= CDoubleBox8::kHasZ;
            box.zmin = zmin;
            box.zmax = zmax;
        }
        if (l.mRange) {
            box.kind |= CDoubleBox8::kHasM;
            box.mmin = mmin;
            box.mmax = mmax;
        }
        return;
    }
}

void shp_t::SetEnvelope(const CDoubleBox8& box) {
    const Layout l = GetLayout();
    // The Z and M values are written whenever the buffer has those ranges, whatever box.kind says,
    // so the caller must have filled them in.
    if (!l.kind || l.kind == kGeometryPoint || l.n == 0 || !l.points) return;
    BYTE* d = EditBuffer();
    if (!d) return;
    StoreDouble(d + kExtentOffset, box.xmin);
    StoreDouble(d + kExtentOffset + 8, box.ymin);
    StoreDouble(d + kExtentOffset + 16, box.xmax);
    StoreDouble(d + kExtentOffset + 24, box.ymax);
    if (l.zRange) {
        StoreDouble(d + l.zRange, box.zmin);
        StoreDouble(d + l.zRange + 8, box.zmax);
    }
    if (l.mRange) {
        StoreDouble(d + l.mRange, box.mmin);
        StoreDouble(d + l.mRange + 8, box.mmax);
    }
}

namespace {

// Min and max over n doubles (stride 8) that are not NaN; both NaN when none.
void ValueRange(const BYTE* values, std::uint32_t n, double& lo, double& hi) noexcept {
    lo = DBL_MAX;
    hi = -DBL_MAX;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double v = LoadDouble(values + 8ull * i);
        if (IsNaN(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // lo still at its start value means that no usable number was seen.
    if (lo == DBL_MAX) lo = hi = EmptyValue;
}

void Widen(double& lo, double& hi, double segLo, double segHi) noexcept {
    // Comparisons with NaN are false, so without the separate test a NaN bound would never be
    // replaced.
    if (IsNaN(lo) || segLo < lo) lo = segLo;
    if (IsNaN(hi) || segHi > hi) hi = segHi;
}

}  // namespace

void shp_t::RecomputeExtent() {
    {
        // Checked before EditBuffer so that a shape with nothing to compute does not cause a copy
        // of its bytes.
        const Layout l = GetLayout();
        if (!l.kind || l.kind == kGeometryPoint || l.n == 0) return;
    }
    BYTE* d = EditBuffer();
    if (!d) return;
    const Layout l = GetLayout();  // after EditBuffer, which may have copied the bytes

    double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
    for (std::uint32_t i = 0; i < l.n; ++i) {
        const double x = LoadDouble(d + l.points + 16ull * i);
        // A NaN x marks an empty point, and its y is ignored with it.
        if (IsNaN(x)) continue;
        const double y = LoadDouble(d + l.points + 16ull * i + 8);
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    if (xmin == DBL_MAX && ymin == DBL_MAX) xmin = ymin = xmax = ymax = EmptyValue;

    // Vertices alone do not bound a curve: a half circle from (0, 0) to (2, 0) reaches 1 unit away
    // from the x axis although both ends have y = 0.
    if (l.curveSection) {
        Cursor c{l.curveSection + 4, l.size};
        for (std::uint32_t r = 0; r < l.curveCount; ++r) {
            const std::uint32_t at = c.Take(kCurveRecordHead);
            if (!at) break;
            const std::int32_t start = LoadInt32(d + at);
            const std::int32_t type = LoadInt32(d + at + 4);
            const std::uint32_t dataAt = c.Take(CurveDataSize(type));
            if (!c.ok) break;
            // A segment runs from point start to start + 1, so with 5 points the last usable start
            // is 3. The cursor is already past this record, so skipping it does not disturb the
            // next.
            if (start < 0 || static_cast<std::uint32_t>(start) + 1 >= l.n) continue;
            const BYTE* seg = d + dataAt;
            const BYTE* p0 = d + l.points + 16ull * static_cast<std::uint32_t>(start);
            const double sx = LoadDouble(p0), sy = LoadDouble(p0 + 8);
            const double ex = LoadDouble(p0 + 16), ey = LoadDouble(p0 + 24);
            SegmentExtent e;
            bool ok = false;
            switch (type) {
                case 1:
                    ok = CircularArcExtent(sx, sy, ex, ey, LoadDouble(seg), LoadDouble(seg + 8), LoadInt32(seg + 16), e);
                    break;
                case 4:
                    ok = BezierExtent(sx, sy, ex, ey, LoadDouble(seg), LoadDouble(seg + 8), LoadDouble(seg + 16),
                                      LoadDouble(seg + 24), e);
                    break;
                case 5:
                    ok = EllipticArcExtent(sx, sy, ex, ey, LoadDouble(seg), LoadDouble(seg + 8), LoadDouble(seg + 16),
                                           LoadDouble(seg + 24), LoadDouble(seg + 32), LoadInt32(seg + 40), e);
                    break;
                default:
                    break;
            }
            if (ok) {
                Widen(xmin, xmax, e.xmin, e.xmax);
                Widen(ymin, ymax, e.ymin, e.ymax);
            }
        }
    }

    StoreDouble(d + kExtentOffset, xmin);
    StoreDouble(d + kExtentOffset + 8, ymin);
    StoreDouble(d + kExtentOffset + 16, xmax);
    StoreDouble(d + kExtentOffset + 24, ymax);
    // If the range fits but the values do not, the stored range is left as it is.
    if (l.zRange && l.zs) {
        double lo, hi;
        ValueRange(d + l.zs, l.n, lo, hi);
        StoreDouble(d + l.zRange, lo);
        StoreDouble(d + l.zRange + 8, hi);
    }
    if (l.mRange && l.ms) {
        double lo, hi;
        ValueRange(d + l.ms, l.n, lo, hi);
        StoreDouble(d + l.mRange, lo);
        StoreDouble(d + l.mRange + 8, hi);
    }
}

void shp_t::UpdateMultipatchFlags() {
    Layout l = GetLayout();
    // Basic multipatch words have no extras and no room for these flags.
    if (l.kind != kGeometryMultipatch || !l.general) return;
    l.WalkToEnd();
    if (!l.extra) return;
    const Extras e = WalkExtras(l.data, l.size, l.extra, l.p);
    // All three flags are cleared first, so one whose section is gone does not survive.
    std::uint32_t type = l.type & ~(kNormals | kTextures | kMaterials);
    if (e.normals > 0) type |= kNormals;
    if (e.textures > 0) type |= kTextures;
    if (e.materials > 0) type |= kMaterials;
    // Leaving here when nothing changes avoids an edit that might copy the bytes.
    if (type == l.type) return;
    if (BYTE* d = EditBuffer()) StoreUInt32(d, type);
}

}  // namespace decore

// ---------------------------------------------------------------- CDoubleBox8

void CDoubleBox8::SetEmpty() noexcept {
    kind = kEmpty;
    xmin = xmax = ymin = ymax = zmin = zmax = mmin = mmax = decore::UnsetValue;
}

bool CDoubleBox8::Contains(const CDoubleBox8& other, bool withZ, bool withM) const noexcept {
    const std::uint32_t mine = BaseKind(), theirs = other.BaseKind();
    // The order of these tests settles the special kinds: an invalid box contains nothing and lies
    // in nothing, an empty box lies in every valid one, and an all-covering box lies only in
    // another such box.
    if (mine == kInvalid || theirs == kInvalid) return false;
    if (theirs == kEmpty) return true;
    if (mine == kEmpty) return false;
    if (mine == kAll) return true;
    if (theirs == kAll) return false;
    // Equal borders count as inside: x from 0 to 10 contains 0 to 10, but not 0 to 10.5.
    if (xmin > other.xmin || xmax < other.xmax || ymin > other.ymin || ymax < other.ymax) return false;
    if (withZ && (kind & kHasZ) && (zmin > other.zmin || zmax < other.zmax)) return false;
    if (withM && (kind & kHasM) && (mmin > other.mmin || mmax < other.mmax)) return false;
    return true;
}

void CDoubleBox8::Union(const CDoubleBox8& other) noexcept {
    if (&other == this) return;
    const std::uint32_t mine = BaseKind(), theirs = other.BaseKind();
    // An empty or invalid box adds nothing, and an all-covering box cannot grow.
    if (theirs == kEmpty || theirs == kInvalid || mine == kAll) return;
    if (theirs == kAll) {
        kind = kAll;
        return;
    }
    // There are no usable bounds to merge with, so the other box is taken over whole, its kind and
    // flags included.
    if (mine == kEmpty || mine == kInvalid) {
        *this = other;
        return;
    }
    // A NaN on either side yields to the other value.
    auto lo = [](double& a, double b) {
        if (b < a || decore::IsNaN(a)) a = b;
    };
    auto hi = [](double& a, double b) {
        if (b > a || decore::IsNaN(a)) a = b;
    };
    lo(xmin, other.xmin);
    hi(xmax, other.xmax);
    lo(ymin, other.ymin);
    hi(ymax, other.ymax);
    lo(zmin, other.zmin);
    hi(zmax, other.zmax);
    lo(mmin, other.mmin);
    hi(mmax, other.mmax);
}
