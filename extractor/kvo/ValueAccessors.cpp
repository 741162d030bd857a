#include "extractor/kvo/ValueAccessors.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>

namespace dda {

using decore::gis_variant_t;
using decore::ValueKind;

namespace {

const decore::shp_t& ShapeOf(const gis_variant_t& v) {
    return *std::launder(reinterpret_cast<const decore::shp_t*>(v.Payload()));
}
const decore::block_t& BytesOf(const gis_variant_t& v) {
    return *std::launder(reinterpret_cast<const decore::block_t*>(v.Payload()));
}

bool IsPointType(std::uint32_t t) {
    return decore::IsBasicType(t) ? t == 1 || t == 9 || t == 11 || t == 21 : (t & 0xFF) == 52;
}

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Wide text of ASCII digits, signs and points, any ',' as '.': the same
// in every code page, so no code page is asked (the coding threads have
// none of their own).
decore::str_t AsciiText(const char* from, const char* to) {
    char16_t local[400];
    std::u16string wide;
    const std::size_t n = static_cast<std::size_t>(to - from);
    char16_t* out = local;
    if (n + 1 > std::size(local)) {
        wide.resize(n + 1);
        out = wide.data();
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i] == ',' ? u'.' : static_cast<char16_t>(static_cast<unsigned char>(from[i]));
    out[n] = 0;
    return decore::str_t(out);
}

}  // namespace

gis_variant_t ShapeValue(const decore::shp_t& shape) {
    // The value kinds offer no shape constructor: the kind table copies the
    // shape from a carrier's payload.
    gis_variant_t carrier;
    auto* held = new (carrier.Payload()) decore::shp_t(shape);
    gis_variant_t out;
    try {
        out.Convert(ValueKind::Shape, carrier);
    } catch (...) {
        held->~shp_t();
        throw;
    }
    held->~shp_t();
    return out;
}

decore::str_t FixedText(double v, int decimals) {
    decimals = std::max(0, decimals);
    // Up to 309 integer digits, sign, point and the decimals: on the stack
    // for the usual decimals.
    char local[400];
    std::string big;
    const std::size_t room = static_cast<std::size_t>(decimals) + 320;
    char* text = local;
    if (room > sizeof local) {
        big.resize(room);
        text = big.data();
    }
    const auto r = std::to_chars(text, text + room - 1, v, std::chars_format::fixed, decimals);
    const char* end = r.ec == std::errc() ? r.ptr : text;
    return AsciiText(text, end);
}

decore::str_t DateText(std::int64_t millis) {
    std::int64_t days = millis / 86400000;
    if (millis % 86400000 < 0) --days;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%u.%u.%lld", day, month, static_cast<long long>(year));
    return AsciiText(text, text + std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
}

direct_variant_acc::direct_variant_acc(IDDAField* owner, bool counted) : m_refs(counted ? 1 : 0), m_owner(owner) {}

long direct_variant_acc::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

bool direct_variant_acc::Next() {
    if (m_pos >= m_values.size()) return false;
    ++m_pos;
    return true;
}

bool direct_variant_acc::GetValue(gis_variant_t* out) {
    if (m_pos >= m_values.size()) return false;
    *out = m_values[m_pos];
    return true;
}

bool direct_variant_acc::GetValue(kvodb_utils::CdfValue* out) {
    using kvodb_utils::CdfValueKind;
    if (m_pos >= m_values.size()) return false;
    const gis_variant_t& v = m_values[m_pos];
    *out = kvodb_utils::CdfValue{};
    switch (v.Kind()) {
        case ValueKind::Int16: out->kind = CdfValueKind::Int32; out->i32 = v.GetInt16(); break;
        case ValueKind::Int32: out->kind = CdfValueKind::Int32; out->i32 = v.GetInt32(); break;
        case ValueKind::Float:
            out->kind = CdfValueKind::Double;
            out->i64 = std::bit_cast<std::int64_t>(static_cast<double>(v.GetFloat()));
            break;
        case ValueKind::Double: out->kind = CdfValueKind::Double; out->i64 = std::bit_cast<std::int64_t>(v.GetDouble()); break;
        case ValueKind::String: out->kind = CdfValueKind::WideString; out->text = v.GetString(); break;
        case ValueKind::Shape: out->kind = CdfValueKind::Shape; out->shape = ShapeOf(v); break;
        case ValueKind::Bytes: out->kind = CdfValueKind::Bytes; out->bytes = BytesOf(v); break;
        case ValueKind::Guid: out->kind = CdfValueKind::Guid; out->guid = v.GetGuid(); break;
        case ValueKind::DateTime: out->kind = CdfValueKind::DateTime; out->i64 = v.GetDateTime(); break;
        case ValueKind::Int64: out->kind = CdfValueKind::Int64; out->i64 = v.GetInt64(); break;
        default: break;  // empty, and kinds no column coding reads
    }
    return true;
}

void direct_variant_acc::Widen(const decore::shp_t& shape) {
    CDoubleBox8 box;
    decore::shp_t view = shape;  // shares the block
    view.GetEnvelope(box);
    m_extent.Union(box);
}

void direct_variant_acc::Add(const gis_variant_t& value) {
    switch (value.Kind()) {
        case ValueKind::Shape: {
            const decore::shp_t& shape = ShapeOf(value);
            const int points = IsPointType(shape.GetType()) ? 1 : shape.GetPointCount();
            m_maxParts = std::max(m_maxParts, shape.GetPartCount());
            m_maxPoints = std::max(m_maxPoints, points);
            Widen(shape);
            Append(value);
            break;
        }
        case ValueKind::DateTime: Append(gis_variant_t::FromString(DateText(value.GetDateTime()))); break;
        case ValueKind::Double:
            Append(gis_variant_t::FromString(FixedText(value.GetDouble(), m_owner ? m_owner->GetScale() : 0)));
            break;
        default: Append(value); break;
    }
}

void direct_variant_acc::Clear() {
    m_values.clear();
    m_pos = 0;
    m_extent.SetEmpty();
}

void simple_variant_acc::Add(const gis_variant_t& value) {
    if (value.Kind() == ValueKind::Shape) Widen(ShapeOf(value));
    Append(value);
}

reproject_variant_acc::reproject_variant_acc(IDDASpatialReference* source, IDDASpatialReference* output,
                                             std::uint32_t fallbackType, IDDAField* owner, bool counted)
    : direct_variant_acc(owner, counted), m_source(source), m_output(output), m_fallbackType(fallbackType) {}

void reproject_variant_acc::Add(const gis_variant_t& value) {
    if (value.Kind() != ValueKind::Shape) {
        Append(value);
        return;
    }
    decore::shp_t from = ShapeOf(value);
    decore::shp_t to;
    if (m_output) m_output->ProjectShape(&from, m_source.get(), &to);
    if (to.GetType() == 0 && m_fallbackType != 0) to.Create(m_fallbackType, 0, 0, 0);
    Widen(to);
    Append(ShapeValue(to));
}

}  // namespace dda
