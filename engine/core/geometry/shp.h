// Shape value: one geometry in one contiguous little-endian byte buffer.
//
// The buffer is the shapefile record layout, extended by general type words
// with flag bits. It is stored in files and shared with other subsystems, so
// every field is read and written byte by byte through the Load/Store helpers
// below; nothing is ever read through a cast pointer.
//
// Type word (uint32 at offset 0). 0..32 are basic (shapefile) types, any
// other value is general: low byte = geometry kind, high bits = flags.
//
//   kind (general)   basic types: plain, M, Z, Z+M
//   50 polyline      3, 23, 10, 13
//   51 polygon       5, 25, 19, 15
//   52 point         1, 21, 9, 11
//   53 multipoint    8, 28, 20, 18
//   54 multipatch    -, -, 32, 31     (always Z)
//
//   0x80000000 Z   0x40000000 M   0x20000000 curves   0x10000000 point IDs
//   0x08000000 multipatch normals  0x04000000 textures  0x01000000 materials
//   A kind 50/51 word with none of 0x3F000000 set counts as having curves.
//
// Buffer layout (int32 counts, IEEE doubles, no padding; N points, P parts;
// [..] only with the flag):
//
//   null, unrecognised  type
//   point       0 type | 4 x | 12 y | [z] | [m] | [id int32]
//   multipoint  0 type | 4 xmin ymin xmax ymax | 36 N | 40 N*(x,y)
//               | [Z] | [M] | [N ids]
//   polyline,   0 type | 4 extent | 36 P | 40 N | 44 P part starts
//   polygon     | 44+4P N*(x,y) | [Z] | [M] | [curves] | [N ids]
//   multipatch  0 type | 4 extent | 36 P | 40 N | 44 P part starts
//               | 44+4P P part types | 44+8P N*(x,y) | Z
//               | general word: int32 (N with M, else 0) | [M] | [curves]
//               | general word: int32 (N with ids, else 0) | [N ids]
//               | general word: extras
//
//   Z section: zmin zmax, N z values.   M section: mmin mmax, N m values.
//   Curves: int32 count, then per record int32 start point index, int32
//   segment type, data of CurveDataSize(type) bytes:
//     1 circular arc  20: point on arc x y, int32 flags
//     4 cubic Bezier  32: control point 1 x y, control point 2 x y
//     5 elliptic arc  44: centre x y, rotation, semi-major axis,
//                         minor/major ratio, int32 flags
//   Extras: int32 normal count n, n*12 bytes; int32 texture count t and,
//   when t != 0, int32 dimension d, P int32 part offsets, t*d*4 bytes;
//   int32 material count c and, when c > 0, int32, c int32, int32 length s,
//   s bytes.
//
// Range slots (extent, Z and M ranges) of a fresh buffer hold UnsetValue
// (bits 0x0000000000000001); EmptyValue (quiet NaN 0x7FFF000000000000)
// marks an empty point (x) and a range without valid values.
//
// Section addresses. The buffer offsets are not 8-aligned in general (every
// double follows a 4-byte type word), so the section accessors return byte
// pointers, never double*, and values are read and written with LoadDouble /
// StoreDouble and friends. The const accessors give read pointers. The
// non-const ones give pointers into the same store for writing and never copy
// or mark the block themselves: before writing through them into an own block
// call GetWritableData() (unique and unshareable) and CommitWrite() after;
// attached external memory is written directly. Every accessor checks its
// section against the buffer size: a section that is absent, or that the
// buffer is too short to hold, gives null (counts give 0).
//
// The block_t base is the own store only: its operations (Resize, Append, ...)
// know nothing of attached memory; work on shapes through shp_t's members.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "engine/core/io/Coding.h"
#include "engine/core/io/block.h"
#include "platform/win32/types.h"

namespace decore {

// Geometry kinds: the low byte of a general shape type.
enum GeometryKind : std::uint32_t {
    kGeometryPolyline = 50,
    kGeometryPolygon = 51,
    kGeometryPoint = 52,
    kGeometryMultipoint = 53,
    kGeometryMultipatch = 54,
};

// Range value not yet computed: the smallest subnormal.
inline constexpr double UnsetValue = std::bit_cast<double>(std::uint64_t{0x0000000000000001});
// Empty coordinate or range: the quiet NaN 0x7FFF000000000000.
inline constexpr double EmptyValue = std::bit_cast<double>(std::uint64_t{0x7FFF000000000000});

// True for every non-zero double whose exponent bits are all zero.
inline bool IsUnset(double v) noexcept {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    return (b & 0x7FF0000000000000) == 0 && (b & 0x000FFFFFFFFFFFFF) != 0;
}
inline bool IsNaN(double v) noexcept { return v != v; }

// 0..32 are the basic (shapefile) type words.
inline bool IsBasicType(std::uint32_t type) noexcept { return type <= 32; }

}  // namespace decore

// Extent record: a kind word and eight doubles (note: min and max of each axis
// side by side). Kind 0 empty, 1 everything, 2 finite box, -1 invalid
// (kInvalid: the word is held unsigned because of its flag bits); bit
// 0x80000000 Z range valid, bit 0x40000000 M range valid.
struct CDoubleBox8 {
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kAll = 1;
    static constexpr std::uint32_t kBox = 2;
    static constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
    static constexpr std::uint32_t kHasZ = 0x80000000;
    static constexpr std::uint32_t kHasM = 0x40000000;

    std::uint32_t kind;
    double xmin, xmax, ymin, ymax, zmin, zmax, mmin, mmax;

    CDoubleBox8() noexcept { SetEmpty(); }
    // Copies keep every bit pattern (NaN and unset markers included).
    CDoubleBox8(const CDoubleBox8&) noexcept = default;
    CDoubleBox8& operator=(const CDoubleBox8&) noexcept = default;

    // Kind 0, all eight values UnsetValue.
    void SetEmpty() noexcept;
    // The kind without its Z and M bits (kInvalid stays kInvalid).
    std::uint32_t BaseKind() const noexcept { return kind == kInvalid ? kInvalid : kind & ~(kHasZ | kHasM); }

    // Whether other lies inside this box; Z and M ranges take part when asked
    // and this box has them. A NaN never excludes.
    bool Contains(const CDoubleBox8& other, bool withZ, bool withM) const noexcept;
    // Widens this box by other (all eight values, whatever the flags); the
    // kind word stays unless this was empty/invalid or other covers all.
    void Union(const CDoubleBox8& other) noexcept;
};

namespace decore {
// Extent of one curve segment. Sides the curve does not pass beyond hold the
// start point's coordinates.
struct SegmentExtent {
    double xmin, xmax, ymin, ymax;
};

// Data bytes of a curve record of the given segment type (0 for unknown).
std::uint32_t CurveDataSize(std::int32_t type) noexcept;
// Direction code 0..7 of an offset from a centre: 0 +x, 1 x>0 y>0, 2 +y,
// 3 x<0 y>0, 4 -x, 5 x<0 y<0, 6 -y, 7 x>0 y<0 (0 for the zero offset).
int Octant(double dx, double dy) noexcept;
// False when the segment contributes nothing to the extent.
bool CircularArcExtent(double sx, double sy, double ex, double ey, double px, double py, std::int32_t flags,
                       SegmentExtent& out) noexcept;
bool BezierExtent(double sx, double sy, double ex, double ey, double c1x, double c1y, double c2x, double c2y,
                  SegmentExtent& out) noexcept;
bool EllipticArcExtent(double sx, double sy, double ex, double ey, double cx, double cy, double rotation,
                       double semiMajor, double ratio, std::int32_t flags, SegmentExtent& out) noexcept;

// The layout of one shape buffer read once, for loops over many shapes (each
// accessor of shp_t reads it anew). Offsets from the buffer's start, 0 for a
// section that is absent or that the buffer is too short to hold, as the
// accessors give them; valid while the buffer's type word and counts stay.
struct ShapeSections {
    std::uint32_t type = 0;
    std::uint32_t kind = 0;  // 50..54, else 0
    bool z = false, m = false, curves = false;
    std::uint32_t n = 0, p = 0;  // points, parts
    std::uint32_t points = 0, parts = 0, partTypes = 0, zs = 0, ms = 0;
    std::uint32_t curveCount = 0;
};

class shp_t : public block_t {
public:
    static constexpr std::uint32_t kZ = 0x80000000;
    static constexpr std::uint32_t kM = 0x40000000;
    static constexpr std::uint32_t kCurves = 0x20000000;
    static constexpr std::uint32_t kIDs = 0x10000000;
    static constexpr std::uint32_t kNormals = 0x08000000;
    static constexpr std::uint32_t kTextures = 0x04000000;
    static constexpr std::uint32_t kMaterials = 0x01000000;

    // Empty shape: no block, no external memory; reads as the null shape.
    shp_t() noexcept = default;
    // Own block of the given byte length.
    explicit shp_t(std::uint32_t size) : block_t(size) {}
    // Copies share the block and view the same external memory.
    shp_t(const shp_t&) = default;
    shp_t& operator=(const shp_t&) = default;
    ~shp_t() = default;

    // --- storage ---
    void SetBytes(const void* src, std::uint32_t size);
    // Views memory it does not own (its block is emptied).
    void AttachBuffer(BYTE* data, std::int32_t size) noexcept;
    BYTE* DetachBuffer() noexcept;
    // Own block sized by GetBufferSize, zero-filled, header by InitBuffer.
    void Create(std::uint32_t type, std::int32_t n, std::int32_t p, std::int32_t c, std::uint32_t extraBytes = 0);
    // Views memory and writes the header into it (within size).
    void Attach(BYTE* memory, std::int32_t size, std::uint32_t type, std::int32_t n, std::int32_t p, std::int32_t c);
    // Re-creates the shape (in its external memory when attached) as type
    // with no points, one part and no curves.
    void SetType(std::uint32_t type);
    void Reset() noexcept;

    // The current buffer; the null shape reads as one zero word.
    const BYTE* GetData() const noexcept;
    // External memory, or the own block made unique and unshareable.
    BYTE* GetWritableData();
    // Marks an own block shareable again after direct writes.
    void CommitWrite();
    void MakeUnique();
    bool IsAttached() const noexcept { return m_extData != nullptr; }
    std::uint32_t GetSize() const noexcept;

    friend bool operator==(const shp_t& a, const shp_t& b) noexcept;
    friend bool operator!=(const shp_t& a, const shp_t& b) noexcept { return !(a == b); }
    // First differing byte decides (unsigned); a prefix is less.
    friend bool operator<(const shp_t& a, const shp_t& b) noexcept;
    friend bool operator>(const shp_t& a, const shp_t& b) noexcept { return b < a; }
    friend bool operator<=(const shp_t& a, const shp_t& b) noexcept { return !(b < a); }
    friend bool operator>=(const shp_t& a, const shp_t& b) noexcept { return !(a < b); }

    // --- type words ---
    static std::uint32_t MakeGeneralType(std::uint32_t type, bool hasZ, bool hasM, bool hasCurves, bool hasIDs) noexcept;
    static void SplitGeneralType(std::uint32_t type, std::uint32_t& kind, bool& hasZ, bool& hasM, bool& hasCurves,
                                 bool& hasIDs) noexcept;
    // Buffer bytes for a shape; extraBytes is the multipatch extras' size.
    static std::uint32_t GetBufferSize(std::uint32_t type, std::int32_t n, std::int32_t p, std::int32_t c,
                                       std::uint32_t extraBytes = 0) noexcept;
    // Writes the header of a fresh shape into memory; never writes at or
    // beyond size bytes.
    static void InitBuffer(BYTE* memory, std::uint32_t size, std::uint32_t type, std::int32_t n, std::int32_t p,
                           std::int32_t c) noexcept;

    std::uint32_t GetType() const noexcept;
    std::uint32_t GetGeneralType() const noexcept;
    bool HasZ() const noexcept;
    bool HasM() const noexcept;
    bool HasID() const noexcept;
    bool HasCurves() const noexcept;
    std::int32_t GetPointCount() const noexcept;
    std::int32_t GetPartCount() const noexcept;
    std::int32_t GetPartPointCount(std::int32_t i) const noexcept;
    std::int32_t GetCurveCount() const noexcept;
    // Type 0, no points, or the first point's x is NaN.
    bool IsEmpty() const noexcept;
    // The counts and section offsets of the buffer as it is now.
    ShapeSections GetSections() const noexcept;

    // --- sections (see the header comment for the pointer contract) ---
    const BYTE* GetPoints() const noexcept;  // N (x, y) pairs
    const BYTE* GetPoint(std::int32_t i) const noexcept;
    const BYTE* GetPointY(std::int32_t i) const noexcept;
    const BYTE* GetParts() const noexcept;  // P int32 part starts
    const BYTE* GetPart(std::int32_t i) const noexcept;
    const BYTE* GetPartTypes() const noexcept;  // multipatch: P int32
    const BYTE* GetPartType(std::int32_t i) const noexcept;
    const BYTE* GetZs() const noexcept;  // N doubles
    const BYTE* GetZ(std::int32_t i) const noexcept;
    const BYTE* GetMs() const noexcept;
    const BYTE* GetM(std::int32_t i) const noexcept;
    const BYTE* GetIDs() const noexcept;  // N int32
    const BYTE* GetID(std::int32_t i) const noexcept;
    // Curve record i (0..count; count gives the end of the section).
    const BYTE* GetCurve(std::int32_t i) const noexcept;
    const BYTE* GetMultipatchExtra() const noexcept;
    std::uint32_t GetMultipatchExtraSize() const noexcept;

    BYTE* GetPoints() noexcept { return Writable(std::as_const(*this).GetPoints()); }
    BYTE* GetPoint(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetPoint(i)); }
    BYTE* GetPointY(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetPointY(i)); }
    BYTE* GetParts() noexcept { return Writable(std::as_const(*this).GetParts()); }
    BYTE* GetPart(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetPart(i)); }
    BYTE* GetPartTypes() noexcept { return Writable(std::as_const(*this).GetPartTypes()); }
    BYTE* GetPartType(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetPartType(i)); }
    BYTE* GetZs() noexcept { return Writable(std::as_const(*this).GetZs()); }
    BYTE* GetZ(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetZ(i)); }
    BYTE* GetMs() noexcept { return Writable(std::as_const(*this).GetMs()); }
    BYTE* GetM(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetM(i)); }
    BYTE* GetIDs() noexcept { return Writable(std::as_const(*this).GetIDs()); }
    BYTE* GetID(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetID(i)); }
    BYTE* GetCurve(std::int32_t i) noexcept { return Writable(std::as_const(*this).GetCurve(i)); }
    BYTE* GetMultipatchExtra() noexcept { return Writable(std::as_const(*this).GetMultipatchExtra()); }

    // Bulk setters: copy the shape's N values (nothing when the section is
    // absent). The own block is made unique; its shareable mark is kept.
    void SetPoints(const double* xs, const double* ys);
    void SetPoints(const double* pairs);
    void SetZs(const double* zs);
    void SetMs(const double* ms);
    void SetIDs(const std::int32_t* ids);
    // Writes the type of each curve record in turn, stepping by each new
    // type's data size.
    void SetCurveTypes(const std::int32_t* types);

    // --- extent ---
    // Fills box (left unchanged for the null shape or an unrecognised kind);
    // recomputes a stored extent holding unset markers once.
    void GetEnvelope(CDoubleBox8& box);
    void SetEnvelope(const CDoubleBox8& box);
    void RecomputeExtent();
    // Sets or clears the normals, textures and materials bits of a general
    // multipatch word from the counts in its extras.
    void UpdateMultipatchFlags();

private:
    struct Layout;
    Layout GetLayout() const noexcept;
    // Writable twin of a read pointer into the current store.
    BYTE* Writable(const BYTE* p) noexcept { return const_cast<BYTE*>(p); }
    // Store for an edit that keeps the shareable mark; null for the null shape.
    BYTE* EditBuffer();
    void CopyDoubles(std::uint32_t offset, const double* values, std::int32_t n, std::uint32_t stride);

    BYTE* m_extData = nullptr;
    std::int32_t m_extSize = 0;
};

}  // namespace decore
