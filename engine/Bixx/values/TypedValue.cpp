/*
 * Implements a tagged value whose behaviour per kind comes from a table of four functions:
 * construct, destroy, assign and compare. The members of gis_variant_t pick the row by m_kind and
 * pass untyped payload pointers, so the tag must at all times name the type that really lives in
 * the payload. For that reason the tag is set only after a construction has succeeded, and is None
 * while no payload exists. The typed getters check the tag before they read.
 */
#include "engine/Bixx/values/TypedValue.h"

#include <cstring>

#include "engine/core/runtime/Exceptions.h"

namespace decore {

namespace {

// The pointers are untyped, so each row relies on the caller for the right type. construct expects
// raw storage, while assign and destroy expect a live object; compare returns -1, 0 or 1.
struct KindOps {
    void (*construct)(void* place, const void* source);
    void (*destroy)(void* payload);
    void (*assign)(void* target, const void* source);
    int (*compare)(const void* a, const void* b);
};

template <class T>
void Construct(void* p, const void* s) { new (p) T(*static_cast<const T*>(s)); }
template <class T>
void Destroy(void* p) { static_cast<T*>(p)->~T(); }
template <class T>
void Assign(void* t, const void* s) { *static_cast<T*>(t) = *static_cast<const T*>(s); }
template <class T>
int Ordered(const void* a, const void* b) {
    const T& x = *static_cast<const T*>(a);
    const T& y = *static_cast<const T*>(b);
    // A NaN on either side fails both tests and gives 1, whichever operand comes first.
    if (x == y) return 0;
    return x < y ? -1 : 1;
}

void Nothing(void*, const void*) {}
void NoDestroy(void*) {}
int AlwaysEqual(const void*, const void*) { return 0; }

int CompareGuid(const void* a, const void* b) {
    // The order is that of the bytes in memory, which on a little-endian machine differs from the
    // numeric order of the leading GUID fields.
    const int c = std::memcmp(a, b, sizeof(GUID));
    return c == 0 ? 0 : c < 0 ? -1 : 1;
}

// Halves as the stored form compares them: the high half signed, then the
// low half unsigned.
int CompareHalves(const void* a, const void* b) {
    std::int64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    // Together the two halves give ordinary signed 64-bit order: -1 has the high half -1 and so
    // sorts below 0.
    const std::int32_t hx = static_cast<std::int32_t>(x >> 32), hy = static_cast<std::int32_t>(y >> 32);
    const std::uint32_t lx = static_cast<std::uint32_t>(x), ly = static_cast<std::uint32_t>(y);
    if (hx == hy && lx == ly) return 0;
    return hx < hy || (hx == hy && lx < ly) ? -1 : 1;
}

int CompareBlocks(const void* a, const void* b) {
    const int c = static_cast<const block_t*>(a)->Compare(*static_cast<const block_t*>(b));
    // Reduces whatever magnitude the block comparison returns to -1, 0 or 1.
    return c == 0 ? 0 : c < 0 ? -1 : 1;
}

int CompareTimes(const void* a, const void* b) {
    const BrokenTime& x = *static_cast<const BrokenTime*>(a);
    const BrokenTime& y = *static_cast<const BrokenTime*>(b);
    // Equality covers all nine fields, but the ordering below looks only at the first six.
    if (std::memcmp(x.field, y.field, sizeof x.field) == 0) return 0;
    for (int f : {5, 4, 3, 2, 1, 0}) {  // year, month, day, hours, minutes, seconds
        if (x.field[f] < y.field[f]) return -1;
        if (x.field[f] != y.field[f]) return 1;
    }
    // Reached when date and time agree and only the last three fields differ; the result is 1 in
    // both orders.
    return 1;
}

// The kind decides which coordinates count. Kinds 0 and 1 are equal without a look at them, and
// kind -1 is unequal even to itself. Otherwise x and y are compared, z too when the sign bit is
// set, and m when bit 0x40000000 is set.
bool BoxEqual(const CDoubleBox8& x, const CDoubleBox8& y) {
    const std::int32_t k = static_cast<std::int32_t>(x.kind);
    if (x.kind != y.kind) return false;
    if (k == 0 || k == 1) return true;
    if (k == -1) return false;
    if (x.xmin != y.xmin || x.xmax != y.xmax || x.ymin != y.ymin || x.ymax != y.ymax) return false;
    if (k < 0 && (x.zmin != y.zmin || x.zmax != y.zmax)) return false;
    if ((k & 0x40000000) != 0 && (x.mmin != y.mmin || x.mmax != y.mmax)) return false;
    return true;
}

int CompareBoxes(const void* a, const void* b) {
    const CDoubleBox8& x = *static_cast<const CDoubleBox8*>(a);
    const CDoubleBox8& y = *static_cast<const CDoubleBox8*>(b);
    if (BoxEqual(x, y)) return 0;
    const std::int32_t kx = static_cast<std::int32_t>(x.kind), ky = static_cast<std::int32_t>(y.kind);
    if (kx != ky) return kx < ky ? -1 : 1;
    // Equal kinds 0 and 1 have already returned 0, so two boxes of kind -1 arrive here and give -1
    // in both orders.
    if (kx == 0 || kx == 1 || kx == -1) return -1;
    // The lower corner is compared before the upper one, and the first difference decides.
    const double dx[4] = {x.xmin, x.ymin, x.xmax, x.ymax}, dy[4] = {y.xmin, y.ymin, y.xmax, y.ymax};
    for (int i = 0; i < 4; ++i)
        if (dx[i] != dy[i]) return dx[i] < dy[i] ? -1 : 1;
    if (kx < 0) {
        if (x.zmin != y.zmin) return x.zmin < y.zmin ? -1 : 1;
        if (x.zmax != y.zmax) return x.zmax < y.zmax ? -1 : 1;
    }
    if ((kx & 0x40000000) != 0) {
        if (x.mmin != y.mmin) return x.mmin < y.mmin ? -1 : 1;
        if (x.mmax != y.mmax) return x.mmax < y.mmax ? -1 : 1;
    }
    return 1;
}

// For payload types that need no destructor call; the default comparison uses the type's own ==
// and <.
template <class T>
constexpr KindOps Plain(int (*cmp)(const void*, const void*) = Ordered<T>) {
    return {Construct<T>, NoDestroy, Assign<T>, cmp};
}
// For payload types whose destructor must run before the storage is reused or released.
template <class T>
constexpr KindOps Owning(int (*cmp)(const void*, const void*) = Ordered<T>) {
    return {Construct<T>, Destroy<T>, Assign<T>, cmp};
}

// The position of a row is its kind number, so rows must stay in the order of ValueKind. Kinds 10
// and 11 share a payload type and a comparison and differ only in the tag.
const KindOps kKinds[kValueKindCount] = {
    {Nothing, NoDestroy, Nothing, AlwaysEqual},  // 0
    Plain<std::int16_t>(),                       // 1
    Plain<std::int32_t>(),                       // 2
    Plain<float>(),                              // 3
    Plain<double>(),                             // 4
    Owning<str_t>(),                             // 5
    Owning<shp_t>(),                             // 6
    Owning<block_t>(CompareBlocks),              // 7
    Plain<GUID>(CompareGuid),                    // 8
    Plain<CDoubleBox8>(CompareBoxes),            // 9
    Plain<std::int64_t>(CompareHalves),          // 10
    Plain<std::int64_t>(CompareHalves),          // 11
    Plain<BrokenTime>(CompareTimes),             // 12
};

// The index is not checked; a number outside 0 to 12 would read beyond the table.
const KindOps& Ops(ValueKind k) { return kKinds[static_cast<int>(k)]; }

}  // namespace

gis_variant_t::gis_variant_t(const gis_variant_t& other) : m_kind(other.m_kind) {
    Ops(m_kind).construct(m_payload, other.m_payload);
}

gis_variant_t& gis_variant_t::operator=(const gis_variant_t& other) {
    if (this == &other) return *this;
    // With equal kinds the live payload is assigned in place; otherwise it must be destroyed and
    // built anew as the other type.
    if (m_kind == other.m_kind) {
        Ops(m_kind).assign(m_payload, other.m_payload);
    } else {
        Convert(other.m_kind, other);
    }
    return *this;
}

gis_variant_t::~gis_variant_t() { Ops(m_kind).destroy(m_payload); }

void gis_variant_t::Convert(ValueKind kind, const gis_variant_t& source) {
    // Without this return the payload would be destroyed before it is read as the source.
    if (&source == this) return;
    Ops(m_kind).destroy(m_payload);
    // If the construction below throws, the value is left empty and its destructor has nothing to
    // release a second time.
    m_kind = ValueKind::None;
    Ops(kind).construct(m_payload, source.m_payload);
    m_kind = kind;
}

int gis_variant_t::Compare(const gis_variant_t& a, const gis_variant_t& b) {
    // There is no numeric conversion between kinds: an Int16 of 9 sorts below an Int32 of 5.
    if (a.m_kind != b.m_kind) return a.m_kind < b.m_kind ? -1 : 1;
    return Ops(a.m_kind).compare(a.m_payload, b.m_payload);
}

// T must be exactly the payload type of the kind, because the table casts the pointer back without
// a check. The tag follows the construction, so a throwing copy leaves out empty.
template <class T>
gis_variant_t gis_variant_t::Make(ValueKind kind, const T& v) {
    gis_variant_t out;
    Ops(kind).construct(out.m_payload, &v);
    out.m_kind = kind;
    return out;
}

gis_variant_t gis_variant_t::FromInt16(std::int16_t v) { return Make(ValueKind::Int16, v); }
gis_variant_t gis_variant_t::FromInt32(std::int32_t v) { return Make(ValueKind::Int32, v); }
gis_variant_t gis_variant_t::FromFloat(float v) { return Make(ValueKind::Float, v); }
gis_variant_t gis_variant_t::FromDouble(double v) { return Make(ValueKind::Double, v); }
gis_variant_t gis_variant_t::FromString(const str_t& v) { return Make(ValueKind::String, v); }
gis_variant_t gis_variant_t::FromInt64(std::int64_t v) { return Make(ValueKind::Int64, v); }
// Stored like FromInt64 but tagged DateTime, so GetInt64 refuses it.
gis_variant_t gis_variant_t::FromDateTime(std::int64_t v) { return Make(ValueKind::DateTime, v); }
gis_variant_t gis_variant_t::FromGuid(const GUID& v) { return Make(ValueKind::Guid, v); }

void gis_variant_t::WrongKind() {
    ThrowMessage(SourcePosition("Bixx/gis_variant_t", __LINE__), "gis_variant_t::Get() Invalid variant type");
}

// Copies the bytes out, which suits only trivially copyable payloads; strings and GUIDs are handed
// out by reference further down.
#define QUILLON_GET(Name, Type, Kind)                          \
    Type gis_variant_t::Name() const {                         \
        if (m_kind != ValueKind::Kind) WrongKind();            \
        Type v;                                                \
        std::memcpy(&v, m_payload, sizeof v);                  \
        return v;                                              \
    }
QUILLON_GET(GetInt16, std::int16_t, Int16)
QUILLON_GET(GetInt32, std::int32_t, Int32)
QUILLON_GET(GetFloat, float, Float)
QUILLON_GET(GetDouble, double, Double)
QUILLON_GET(GetInt64, std::int64_t, Int64)
QUILLON_GET(GetDateTime, std::int64_t, DateTime)
#undef QUILLON_GET

const str_t& gis_variant_t::GetString() const {
    if (m_kind != ValueKind::String) WrongKind();
    // The object was created by placement new inside a byte array, so std::launder is needed to
    // reach it through that array's address. The reference is good only while this value lives and
    // keeps its payload.
    return *std::launder(reinterpret_cast<const str_t*>(m_payload));
}

const GUID& gis_variant_t::GetGuid() const {
    if (m_kind != ValueKind::Guid) WrongKind();
    return *std::launder(reinterpret_cast<const GUID*>(m_payload));
}

}  // namespace decore
