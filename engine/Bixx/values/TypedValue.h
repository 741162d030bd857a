// gis_variant_t: a kind number and a payload stored in place. What it takes
// to construct, destroy, assign, convert and compare a payload of each kind is
// one table of 13 rows (TypedValue.cpp), indexed by the kind number. The
// numbers are those of the column codings (kvodb_utils::CdfValueKind).
//
//   kind  payload                      kind  payload
//   0     none                         7     shared byte block (decore::block_t)
//   1     signed 16-bit integer        8     GUID
//   2     signed 32-bit integer        9     CDoubleBox8
//   3     32-bit float                 10    compact date-time (64-bit ms)
//   4     64-bit float                 11    signed 64-bit integer
//   5     decore::str_t                12    broken-down time (nine ints)
//   6     decore::shp_t
#pragma once

#include <cstdint>
#include <new>

#include "engine/core/geometry/shp.h"
#include "engine/core/io/block.h"
#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

namespace decore {

// seconds, minutes, hours, day, month, year, then three more fields.
struct BrokenTime {
    std::int32_t field[9];
};

enum class ValueKind : std::int32_t {
    None = 0, Int16 = 1, Int32 = 2, Float = 3, Double = 4, String = 5, Shape = 6, Bytes = 7,
    Guid = 8, Box = 9, DateTime = 10, Int64 = 11, Time = 12,
};
constexpr int kValueKindCount = 13;

class gis_variant_t {
public:
    gis_variant_t() noexcept = default;
    gis_variant_t(const gis_variant_t& other);
    gis_variant_t& operator=(const gis_variant_t& other);
    ~gis_variant_t();

    static gis_variant_t FromInt16(std::int16_t v);
    static gis_variant_t FromInt32(std::int32_t v);
    static gis_variant_t FromFloat(float v);
    static gis_variant_t FromDouble(double v);
    static gis_variant_t FromString(const str_t& v);
    static gis_variant_t FromInt64(std::int64_t v);
    static gis_variant_t FromDateTime(std::int64_t v);
    static gis_variant_t FromGuid(const GUID& v);

    ValueKind Kind() const noexcept { return m_kind; }
    bool IsEmpty() const noexcept { return m_kind == ValueKind::None; }

    // The payload as the kind it holds; another kind raises
    // "gis_variant_t::Get() Invalid variant type".
    std::int16_t GetInt16() const;
    std::int32_t GetInt32() const;
    float GetFloat() const;
    double GetDouble() const;
    const str_t& GetString() const;
    std::int64_t GetInt64() const;
    std::int64_t GetDateTime() const;
    const GUID& GetGuid() const;

    // Releases the payload as its kind and constructs it as `kind` from
    // `source` (which must hold `kind`).
    void Convert(ValueKind kind, const gis_variant_t& source);
    // 0 equal, -1 below, 1 otherwise (also for unordered values). Values of
    // different kinds compare by kind number.
    static int Compare(const gis_variant_t& a, const gis_variant_t& b);

    // Raw payload for the kind table.
    void* Payload() noexcept { return m_payload; }
    const void* Payload() const noexcept { return m_payload; }

private:
    template <class T>
    static gis_variant_t Make(ValueKind kind, const T& v);
    [[noreturn]] static void WrongKind();

    ValueKind m_kind = ValueKind::None;
    alignas(8) unsigned char m_payload[sizeof(CDoubleBox8) > 40 ? sizeof(CDoubleBox8) : 40];
};

}  // namespace decore
