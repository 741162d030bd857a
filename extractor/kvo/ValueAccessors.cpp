/*
 * Gathers one column's values, lets a compressor read them back by position, and offers the text,
 * number and shape helpers this needs. The Add variants append to m_values; a text held as
 * characters leaves an empty placeholder there and a view at the same index in m_views, pointing
 * at the caller's memory or into m_chars. Readers look for a view first and then at the value
 * itself. The derived accessors change how Add treats shapes, dates and doubles. Clear empties the
 * three stores together, so that the accessor can take the next block.
 */
#include "extractor/kvo/ValueAccessors.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "engine/core/io/Coding.h"

namespace dda {

using decore::gis_variant_t;
using decore::ValueKind;

namespace {

// The payload is raw storage, so the kind must have been checked to be Shape before this is
// called; BytesOf needs Bytes in the same way.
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
    // Shifts day 0 to 1 March of year 0, so that a leap day comes last in its year. Day 0 of 1970
    // becomes 719468: era 4, day 135080 of the era, year 369 in it, day 306 of that year, month
    // index 10, which gives 1 January.
    z += 719468;
    // Rounds down for negative counts too, which keeps doe in 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1: 369 + 1600 +
    // 1 = 1970.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

decore::str_t& TextOf(gis_variant_t& v) { return *std::launder(reinterpret_cast<decore::str_t*>(v.Payload())); }

// Writes ASCII digits, signs and points, any ',' as '.', into s: the same
// in every code page, so no code page is asked (the coding threads have
// none of their own). A text s alone holds keeps its buffer.
void WriteAscii(decore::str_t& s, const char* from, const char* to) {
    const std::size_t n = static_cast<std::size_t>(to - from);
    if (n == 0) {
        s = decore::str_t();
        return;
    }
    s.Reserve(static_cast<int>(n));
    char16_t* out = s.GetBuffer();
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i] == ',' ? u'.' : static_cast<char16_t>(static_cast<unsigned char>(from[i]));
    out[n] = 0;
    s.ReleaseBuffer();
}

decore::str_t AsciiText(const char* from, const char* to) {
    decore::str_t s;
    WriteAscii(s, from, to);
    return s;
}

// Fixed-notation characters of v into local (or big when local is too
// small); the end of the text.
const char* FixedChars(double v, int decimals, char (&local)[400], std::string& big) {
    // Only the end of the text is returned. The caller finds its start from big: empty means the
    // text is in local. With 80 decimals the room is 400 and local serves; with 81 big is used.
    decimals = std::max(0, decimals);
    // Up to 309 integer digits, sign, point and the decimals: on the stack
    // for the usual decimals.
    const std::size_t room = static_cast<std::size_t>(decimals) + 320;
    char* text = local;
    if (room > sizeof local) {
        big.resize(room);
        text = big.data();
    }
    // A whole number below 2^53 is its digits and as many zeros: the same
    // text as the general conversion (a negative zero keeps its sign), made
    // without it.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        // So -3.0 with two decimals gives "-3.00" and -0.0 with one gives "-0.0". Infinities and
        // NaN fail the test above and take the general conversion.
        char* at = text;
        if (std::signbit(v)) *at++ = '-';
        at = std::to_chars(at, text + room - 1, static_cast<std::uint64_t>(std::fabs(v))).ptr;
        if (decimals > 0) {
            *at++ = '.';
            at = std::fill_n(at, decimals, '0');
        }
        return at;
    }
    const auto r = std::to_chars(text, text + room - 1, v, std::chars_format::fixed, decimals);
    // A failed conversion yields an empty text, since the end equals the start.
    return r.ec == std::errc() ? r.ptr : text;
}

// "day.month.year" characters of a date-time into text; the end.
const char* DateChars(std::int64_t millis, char (&text)[48]) {
    std::int64_t days = millis / 86400000;
    // Division rounds toward zero, so a time before 1970 inside a day needs one day less: -1 ms is
    // day -1, 31.12.1969.
    if (millis % 86400000 < 0) --days;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    const int n = std::snprintf(text, sizeof text, "%u.%u.%lld", day, month, static_cast<long long>(year));
    // snprintf returns the length it wanted, which the clamp keeps inside the buffer.
    return text + std::clamp(n, 0, static_cast<int>(sizeof text) - 1);
}

}  // namespace

gis_variant_t ShapeValue(const decore::shp_t& shape) {
    // The value kinds offer no shape constructor: the kind table copies the
    // shape from a carrier's payload.
    gis_variant_t carrier;
    // The carrier's kind is not set to Shape here, so the copy placed in its payload is destroyed
    // by hand on both ways out, after Convert has read it.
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

// The reference points into value's own payload, so it must not be used once value takes another
// kind or is gone.
decore::shp_t& ShapeSlot(gis_variant_t& value) {
    if (value.Kind() != ValueKind::Shape) value = ShapeValue(decore::shp_t());
    return *std::launder(reinterpret_cast<decore::shp_t*>(value.Payload()));
}

decore::str_t FixedText(double v, int decimals) {
    char local[400];
    std::string big;
    const char* end = FixedChars(v, decimals, local, big);
    return AsciiText(big.empty() ? local : big.data(), end);
}

decore::str_t DateText(std::int64_t millis) {
    char text[48];
    return AsciiText(text, DateChars(millis, text));
}

void AssignText(gis_variant_t& value, const char16_t* text, std::size_t n) {
    // A null text counts as empty, and n shrinks to the first zero: four characters "a", "b",
    // zero, "c" leave n at 2.
    n = text ? static_cast<std::size_t>(std::find(text, text + n, u'\0') - text) : 0;
    // TextOf needs a string in the payload, so any other kind is replaced first.
    if (value.Kind() != ValueKind::String) value = gis_variant_t::FromString(decore::str_t());
    decore::str_t& s = TextOf(value);
    if (n == 0) {
        s = decore::str_t();
        return;
    }
    s.Reserve(static_cast<int>(n));
    char16_t* out = s.GetBuffer();
    std::copy(text, text + n, out);
    out[n] = 0;
    s.ReleaseBuffer();
}

void AssignInt32(gis_variant_t& value, std::int32_t n) {
    if (value.Kind() == ValueKind::Int32) std::memcpy(value.Payload(), &n, sizeof n);
    else value = gis_variant_t::FromInt32(n);
}

void AssignDouble(gis_variant_t& value, double v) {
    if (value.Kind() == ValueKind::Double) std::memcpy(value.Payload(), &v, sizeof v);
    else value = gis_variant_t::FromDouble(v);
}

direct_variant_acc::direct_variant_acc(IDDAField* owner, bool counted) : m_refs(counted ? 1 : 0), m_owner(owner) {}

// An object created uncounted starts at 0, so one AddRef and its Release delete it as well. It
// must therefore live on the heap if references are taken.
long direct_variant_acc::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

// The position starts on the first value, so a reader takes the value before it steps. True says
// that the step was made: with two values the second Next returns true, stands past the end, and
// GetValue then returns false.
bool direct_variant_acc::Next() {
    if (m_pos >= m_values.size()) return false;
    ++m_pos;
    return true;
}

bool direct_variant_acc::GetValue(gis_variant_t* out) {
    if (m_pos >= m_values.size()) return false;
    if (const TextView* view = ViewAt(m_pos)) *out = gis_variant_t::FromString(ViewText(*view));
    else *out = m_values[m_pos];
    return true;
}

// Fills the record by kind, narrowing the choice for the compressor: Int16 goes out as Int32 and
// Float as Double. At the end of the values, out is left untouched.
bool direct_variant_acc::GetValue(kvodb_utils::CdfValue* out) {
    using kvodb_utils::CdfValueKind;
    if (m_pos >= m_values.size()) return false;
    *out = kvodb_utils::CdfValue{};
    if (const TextView* view = ViewAt(m_pos)) {
        out->kind = CdfValueKind::WideString;
        out->text = ViewText(*view);
        return true;
    }
    const gis_variant_t& v = m_values[m_pos];
    switch (v.Kind()) {
        case ValueKind::Int16: out->kind = CdfValueKind::Int32; out->i32 = v.GetInt16(); break;
        case ValueKind::Int32: out->kind = CdfValueKind::Int32; out->i32 = v.GetInt32(); break;
        case ValueKind::Float:
            out->kind = CdfValueKind::Double;
            // Doubles travel as their bit pattern in i64; a float is widened first, so 1.5f
            // arrives as the bits of the double 1.5.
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

// Hands out a pointer to the current value's bytes without copying. The pointer may dangle after a
// further add or a Clear, since m_values and m_chars can move. False means either the end or a
// kind that has to be fetched through GetValue.
bool direct_variant_acc::ViewValue(kvodb_utils::CdfValueKind& kind, const std::uint8_t*& data, std::uint32_t& size) {
    using kvodb_utils::CdfValueKind;
    static constexpr std::uint8_t kEmpty[2] = {};
    if (m_pos >= m_values.size()) return false;
    if (const TextView* view = ViewAt(m_pos)) {
        kind = CdfValueKind::WideString;
        // The size is in bytes: 5 characters give 10.
        size = view->chars * 2;
        data = view->chars == 0                          ? kEmpty
               : view->source == TextView::Source::kOwn ? reinterpret_cast<const std::uint8_t*>(m_chars.data() + view->place)
                                                        : view->BytePtr();  // wide characters are their own bytes
        return true;
    }
    const gis_variant_t& v = m_values[m_pos];
    switch (v.Kind()) {
        case ValueKind::String: {
            // An empty text is not asked for its characters: that would give it a buffer.
            const decore::str_t& text = v.GetString();
            const int n = text.length();
            kind = CdfValueKind::WideString;
            // Empty texts and byte blocks get a pointer that is not null with size 0, which keeps
            // them apart from the null value below.
            data = n > 0 ? reinterpret_cast<const std::uint8_t*>(text.w_str()) : kEmpty;
            size = static_cast<std::uint32_t>(n) * 2;
            return true;
        }
        case ValueKind::Bytes: {
            const decore::block_t& bytes = BytesOf(v);
            kind = CdfValueKind::Bytes;
            size = bytes.GetSize();
            data = size > 0 ? bytes.GetData() : kEmpty;
            return true;
        }
        case ValueKind::Int16: case ValueKind::Int32: case ValueKind::Float: case ValueKind::Double:
        case ValueKind::Shape: case ValueKind::Guid: case ValueKind::DateTime: case ValueKind::Int64:
            return false;
        default:
            kind = CdfValueKind::None;
            data = nullptr;
            size = 0;
            return true;
    }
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
            const decore::ShapeSections sections = shape.GetSections();  // the layout read once
            // Point types count as one point, whatever n says. Both maxima outlive Clear, so they
            // cover the blocks added so far.
            const int points = IsPointType(sections.type) ? 1 : static_cast<int>(sections.n);
            m_maxParts = std::max(m_maxParts, static_cast<int>(sections.p));
            m_maxPoints = std::max(m_maxPoints, points);
            Widen(shape);
            Append(value);
            break;
        }
        case ValueKind::DateTime: {
            char text[48];
            AppendText(text, DateChars(value.GetDateTime(), text));
            break;
        }
        case ValueKind::Double: {
            char local[400];
            std::string big;
            // The field's scale sets the decimals, 0 without an owner: 2.5 with scale 2 becomes
            // "2.50".
            const char* end = FixedChars(value.GetDouble(), m_owner ? m_owner->GetScale() : 0, local, big);
            AppendText(big.empty() ? local : big.data(), end);
            break;
        }
        default: Append(value); break;
    }
}

// Keeps a view at the index of its value. For a text after two numbers, m_values grows to 3,
// m_views is padded to 2 with views of source kNone, and the new view lands at index 2.
void direct_variant_acc::AddView(const TextView& view) {
    m_values.emplace_back();
    // Values before it that are no text have empty views.
    if (m_views.size() + 1 < m_values.size()) m_views.resize(m_values.size() - 1);
    m_views.push_back(view);
}

// Copies the characters from wherever the view's source says they are; for own texts, place is an
// offset into m_chars and not an address, because that vector moves as it grows.
decore::str_t direct_variant_acc::ViewText(const TextView& view) const {
    decore::str_t s;
    if (view.chars == 0) return s;
    s.Reserve(static_cast<int>(view.chars));
    char16_t* out = s.GetBuffer();
    switch (view.source) {
        case TextView::Source::kWide: std::copy_n(view.WidePtr(), view.chars, out); break;
        case TextView::Source::kBytes:
            for (std::size_t k = 0; k < view.chars; ++k) out[k] = static_cast<char16_t>(decore::LoadUInt16(view.BytePtr() + 2 * k));
            break;
        default: std::copy_n(m_chars.data() + view.place, view.chars, out); break;
    }
    out[view.chars] = 0;
    s.ReleaseBuffer();
    return s;
}

void direct_variant_acc::AddHeld(const gis_variant_t& value) {
    if (value.Kind() != ValueKind::String) {
        // Add is virtual, so a derived accessor still projects or converts the value here. Strings
        // can skip it, as the Add versions here append them unchanged.
        Add(value);
        return;
    }
    // The text up to its first zero, as a compressor reads a string value.
    const decore::str_t& text = value.GetString();
    // An empty text gets a view too, with a null address and no characters, so it stays a text and
    // does not read as a null.
    AddView(TextView::Wide(text.empty() ? nullptr : text.w_str(), static_cast<std::size_t>(text.length())));
}

void direct_variant_acc::AddHeldValues(const gis_variant_t* const* values, std::size_t n) {
    // A text's or shape's representation is asked for two steps ahead and
    // its characters or bytes one step ahead: a step is kAhead values.
    constexpr std::size_t kAhead = 4;
    // A str_t and a block_t are each their one representation pointer
    // (null when empty).
    static_assert(sizeof(decore::str_t) == sizeof(void*) && sizeof(decore::block_t) == sizeof(void*));
    auto rep = [&](std::size_t k) -> const void* {
        const gis_variant_t* v = values[k];
        const void* holder = nullptr;
        if (v && v->Kind() == ValueKind::String) holder = v->Payload();
        else if (v && v->Kind() == ValueKind::Shape) holder = static_cast<const decore::block_t*>(&ShapeOf(*v));
        const void* r = nullptr;
        if (holder) std::memcpy(&r, holder, sizeof r);
        return r;
    };
    auto data = [&](std::size_t k) -> const void* {
        const gis_variant_t* v = values[k];
        if (!v) return nullptr;
        if (v->Kind() == ValueKind::Shape) return ShapeOf(*v).GetData();
        // This reads the representation itself, which is why that was asked for a step earlier.
        const decore::StrRep* r = static_cast<const decore::StrRep*>(rep(k));
        return r ? r->wide : nullptr;
    };
    for (std::size_t k = 0; k < n; ++k) {
        // At k = 0 the representation of value 8 is asked for, and at k = 4 its characters.
        // Prefetches are hints: they change the timing, not what is added.
        if (k + 2 * kAhead < n)
            if (const void* r = rep(k + 2 * kAhead)) __builtin_prefetch(r);
        if (k + kAhead < n)
            if (const void* d = data(k + kAhead)) __builtin_prefetch(d);
        if (values[k]) AddHeld(*values[k]);
        else AddNull();
    }
}

void direct_variant_acc::AppendText(const char* from, const char* to) {
    // The offset is taken before m_chars grows, so it marks where this text begins.
    const TextView view = TextView::Own(m_chars.size(), static_cast<std::size_t>(to - from));
    m_chars.resize(view.place + view.chars);
    char16_t* out = m_chars.data() + view.place;
    for (const char* c = from; c != to; ++c) *out++ = *c == ',' ? u'.' : static_cast<char16_t>(static_cast<unsigned char>(*c));
    AddView(view);
}

void direct_variant_acc::AddStoredText(const std::uint8_t* text, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        AddView(TextView::Bytes(text, n));  // the stored order is the characters' own
    } else {
        const TextView view = TextView::Own(m_chars.size(), n);
        for (std::size_t k = 0; k < n; ++k) m_chars.push_back(static_cast<char16_t>(decore::LoadUInt16(text + 2 * k)));
        AddView(view);
    }
}

void direct_variant_acc::AddNarrowText(const std::uint8_t* text, std::size_t n) {
    const TextView view = TextView::Own(m_chars.size(), n);
    // Each byte is widened to one character with its high half zero.
    m_chars.insert(m_chars.end(), text, text + n);
    AddView(view);
}

// Views hold offsets into m_chars and indexes into m_values, so the three must be cleared
// together. Held texts may be changed or freed by their owners from here on.
void direct_variant_acc::Clear() {
    m_values.clear();
    m_views.clear();
    m_chars.clear();
    m_pos = 0;
    m_extent.SetEmpty();
}

// Dates and doubles keep their kind here, and the part and point maxima are not updated.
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
    // Without an output reference, to stays an empty shape and the next line decides its type.
    if (m_output) m_output->ProjectShape(&from, m_source.get(), &to);
    // A shape that comes out with type 0 is replaced by an empty one of the fallback type, so the
    // column still gets a shape of that type; a fallback of 0 leaves it as it is.
    if (to.GetType() == 0 && m_fallbackType != 0) to.Create(m_fallbackType, 0, 0, 0);
    // The extent grows by the projected shape, so it is in the output reference's coordinates.
    Widen(to);
    Append(ShapeValue(to));
}

}  // namespace dda
