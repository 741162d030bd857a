// Value accessors: one column of one block, gathered as typed values and
// read once by a column compressor.
//
//   direct_variant_acc     the table writer's: dates and doubles become text
//                          as they are added; tracks the largest part and
//                          point counts and the extent of the shapes.
//   simple_variant_acc     values unchanged; tracks the shapes' extent.
//   reproject_variant_acc  shapes projected from a source to an output
//                          spatial reference; other values unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "engine/Compressor/CdfCompressor.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/runtime/UnsetAllocator.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

class direct_variant_acc : public kvodb_utils::ICdfDataAccessor {
public:
    // owner: the field whose scale gives the decimals of doubles (not held);
    // counted: the count starts at 1, else at 0.
    direct_variant_acc(IDDAField* owner, bool counted);
    ~direct_variant_acc() override = default;
    direct_variant_acc(const direct_variant_acc&) = delete;
    direct_variant_acc& operator=(const direct_variant_acc&) = delete;

    long AddRef() override { return ++m_refs; }
    long Release() override;
    int GetCount() override { return static_cast<int>(m_values.size()); }
    void Rewind() override { m_pos = 0; }
    bool Next() override;
    // The current value as a compressor's value record.
    bool GetValue(kvodb_utils::CdfValue* out) override;
    bool ViewValue(kvodb_utils::CdfValueKind& kind, const std::uint8_t*& data, std::uint32_t& size) override;
    // The current value; a variant of another kind is rebuilt as the stored kind.
    bool GetValue(decore::gis_variant_t* out);

    virtual void Add(const decore::gis_variant_t& value);
    // Add of a value that stays as it is until the values are cleared: a
    // text is read where it is, not held.
    void AddHeld(const decore::gis_variant_t& value);
    // AddHeld of each of n values in turn (AddNull for a null pointer). The
    // values are often cold, made on another thread: each text's parts are
    // asked for a few values before it is added, so that the loads of
    // several values overlap.
    void AddHeldValues(const decore::gis_variant_t* const* values, std::size_t n);
    void AddNull() { m_values.emplace_back(); }
    // Adds the string value of the n characters stored little-endian at
    // text (n > 0, none of them zero), as Add of that value does in every
    // accessor here. The characters are not copied: they must stay as they
    // are until the values are cleared.
    void AddStoredText(const std::uint8_t* text, std::size_t n);
    // Adds the text of n characters below 0x100, a byte each, held in the
    // accessor's own characters.
    void AddNarrowText(const std::uint8_t* text, std::size_t n);
    // Drops the values and empties the extent; the largest counts stay.
    void Clear();
    const CDoubleBox8& GetExtent() const { return m_extent; }
    int GetMaxPartCount() const { return m_maxParts; }
    int GetMaxPointCount() const { return m_maxPoints; }

protected:
    void Append(const decore::gis_variant_t& value) { m_values.push_back(value); }
    // Appends ASCII text (',' as '.') held in the accessor's own
    // characters, whose storage serves block after block.
    void AppendText(const char* from, const char* to);
    void Widen(const decore::shp_t& shape);

private:
    // A text value held as characters, not as a string: its value in
    // m_values is an empty placeholder. The characters are the caller's
    // (wide, or little-endian bytes) or m_chars's from an offset on; 16
    // bytes, as a block holds one per value of a text column.
    struct TextView {
        enum class Source : std::uint8_t { kNone, kWide, kBytes, kOwn };  // kNone: the value is no text view
        std::uintptr_t place = 0;  // the characters' address, or their offset in m_chars
        std::uint32_t chars = 0;
        Source source = Source::kNone;

        static TextView Wide(const char16_t* text, std::size_t n) {
            return {reinterpret_cast<std::uintptr_t>(text), static_cast<std::uint32_t>(n), Source::kWide};
        }
        static TextView Bytes(const std::uint8_t* text, std::size_t n) {
            return {reinterpret_cast<std::uintptr_t>(text), static_cast<std::uint32_t>(n), Source::kBytes};
        }
        static TextView Own(std::size_t at, std::size_t n) { return {at, static_cast<std::uint32_t>(n), Source::kOwn}; }
        const char16_t* WidePtr() const { return reinterpret_cast<const char16_t*>(place); }
        const std::uint8_t* BytePtr() const { return reinterpret_cast<const std::uint8_t*>(place); }
    };
    const TextView* ViewAt(std::size_t pos) const {
        return pos < m_views.size() && m_views[pos].source != TextView::Source::kNone ? &m_views[pos] : nullptr;
    }
    void AddView(const TextView& view);
    // The text of a view as a string (for readers that take no view).
    decore::str_t ViewText(const TextView& view) const;

    long m_refs;
    std::vector<decore::gis_variant_t> m_values;
    std::vector<TextView> m_views;  // per value up to the last text view
    std::vector<char16_t, decore::UnsetAllocator<char16_t>> m_chars;  // the characters of this block's own texts, grown unset
    std::size_t m_pos = 0;
    int m_maxPoints = 0;
    int m_maxParts = 0;
    CDoubleBox8 m_extent;
    IDDAField* m_owner;
};

class simple_variant_acc : public direct_variant_acc {
public:
    simple_variant_acc(IDDAField* owner, bool counted) : direct_variant_acc(owner, counted) {}
    void Add(const decore::gis_variant_t& value) override;
};

class reproject_variant_acc : public direct_variant_acc {
public:
    // Holds references of its own on both spatial references.
    reproject_variant_acc(IDDASpatialReference* source, IDDASpatialReference* output, std::uint32_t fallbackType,
                          IDDAField* owner, bool counted);
    void Add(const decore::gis_variant_t& value) override;

private:
    DDAPtr<IDDASpatialReference> m_source;
    DDAPtr<IDDASpatialReference> m_output;
    std::uint32_t m_fallbackType;
};

// Fixed-notation text of v with `decimals` decimals and '.' as separator,
// whatever its length or the process locale.
decore::str_t FixedText(double v, int decimals);
// "day.month.year" without leading zeros of a date-time (milliseconds from
// 1970-01-01).
decore::str_t DateText(std::int64_t millis);
// A shape value holding the shape.
decore::gis_variant_t ShapeValue(const decore::shp_t& shape);
// The shape of a shape value, to write over in place; a value of another
// kind first becomes an empty shape value.
decore::shp_t& ShapeSlot(decore::gis_variant_t& value);
// Sets value to the text of n characters: a string value whose text no one
// else holds keeps its buffer when it is large enough. The text ends at
// its first zero, as a str_t made of it would.
void AssignText(decore::gis_variant_t& value, const char16_t* text, std::size_t n);
// Sets value to a whole number or a double: written in place when the value
// already is one of that kind, as assigning a new value gives.
void AssignInt32(decore::gis_variant_t& value, std::int32_t n);
void AssignDouble(decore::gis_variant_t& value, double v);

}  // namespace dda
