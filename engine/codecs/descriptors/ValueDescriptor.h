// Logical value descriptors: how a logical field's values are held (its
// physical field, width, null value, scale, text rules). Written inside the
// field's logical record; the table reader reads the type part as the
// field's specInfo.
//
// Current layout: logical type GUID (16) | n, bytes of the type part, v7 |
// type part (v7 = width-7 code):
//   integer, date, integer as text: flags v7 | physical field (16)
//       | [0x1: C v7] | [0x4: null, 32 bits] | width v7
//   double, double as text: flags v7 | physical field | [0x1: C v7]
//       | [0x4: null, 64 bits] | width v7 | decimals v7 (sign-extended)
//   shape: flags v7 | physical field | [0x10: D v7] | E v7 | F v7
//       | further, scale, origin x, origin y: 64 bits each
//       | extent in steps: xmin ymin xmax ymax, 32 bits each
//   string: flags v7 | physical field | [0x1: C v7] | [0x8: code page v7]
//       | [0x20: CharSize v7] | [0x4: null v7] | [0x3000: pads v7 v7]
//       | width v7  (texts of up to 8 bytes as little-endian integers)
// Extent steps: floor((v - origin) / scale + 0.5) in 64 bits (settled: S15,
// see design/geocoding.md); a step outside the signed 32-bit range throws.
//
// First layout (read only): minor 0: type number v5 | A v5 | B v5 | 6 zero
// bits | type part; minor 1: type GUID | A v5 | B v5 | part size v5 | part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/object/CodecObject.h"
#include "engine/coordsys/geometry/ShapeRecord.h"

namespace kvcodec {

enum class EValueType : std::int32_t { String = 0, Int32 = 1, Double = 2, IntText = 3, DoubleText = 4, Shape = 7, Date = 100 };

// Flag bits.
inline constexpr std::uint32_t kDescNumberC = 0x1, kDescNull = 0x4, kDescCodePage = 0x8, kDescShapeNumber = 0x10,
                               kDescCharSize = 0x20, kDescJustify = 0x3000;

class CValueDescriptor : public CCodecObject {
public:
    CValueDescriptor(std::uint32_t version, EValueType type);
    // The descriptor of a type identifier; null for another identifier.
    static std::unique_ptr<CValueDescriptor> Create(std::uint32_t version, const GUID& id);
    // The logical type identifier of a type.
    static const GUID& TypeId(EValueType type);

    EValueType Type() const { return m_type; }
    const GUID* GetId() const override { return &TypeId(m_type); }
    std::int64_t GetBitSize() override;
    std::uint64_t Write(COutputStream& out) override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    std::uint64_t ReadBits(CBitReader& in) override;
    // The first layout's type part alone (after the record's type number).
    std::uint64_t ReadTypePartOnly(CBitReader& in) {
        const std::uint64_t start = in.Position();
        ReadTypePart0(in);
        return in.Position() - start;
    }

    // The type part of the current layout, as bytes (the reader's specInfo).
    std::vector<BYTE> TypePart();

    // Integer held as text: the decimal text of v ("-15").
    static std::string IntegerText(std::int32_t v);
    // Whether every value of a double held as text fits 32 bits at its
    // decimals.
    bool InRange(const double* values, std::size_t count) const;

    std::uint32_t flags = 0;
    GUID physicalId = kNoCodecId;
    std::uint32_t numberA = 0, numberB = 0, numberC = 0;
    std::uint32_t width = 0;
    // integer / double
    std::int32_t intNull = 0;
    double doubleNull = 0;
    std::int32_t decimals = 0;
    // shape
    coordsys::SShapeExtent extent{};
    double further = 0, scale = 1.0, originX = 0, originY = 0;
    std::uint32_t numberD = 0, numberE = 0, numberF = 0;
    // string
    std::uint32_t codePage = 0;
    std::uint32_t charSize = 1;
    std::string nullText = std::string("\1\0", 2);
    std::string padBefore = std::string(" \0", 2), padAfter = std::string(2, '\0');

private:
    void WriteTypePart(CBitWriter& out);
    void ReadTypePart0(CBitReader& in);
    EValueType m_type;
};

// The descriptor of a first-layout type number; null outside the table.
std::unique_ptr<CValueDescriptor> CreateDescriptorOfNumber(std::uint32_t version, std::int32_t number);

// The quantised step of v: floor((v - origin) / scale + 0.5) in 64 bits;
// throws WKVO::KvoException outside the signed 32-bit range.
std::int32_t QuantiseStep(double v, double origin, double scale);

}  // namespace kvcodec
