/*
 * Holds the description of a logical field's values and converts it to and from its stored form.
 * One table ties each value type to its logical type identifier and its first-layout number, and
 * both factories and TypeId search it. Writing covers major version 2 and up: TypePart builds the
 * type-specific bytes in a buffer, and WriteBits puts the identifier and the byte count before
 * them. ReadBits covers major version 0 only and fills the public fields, turning presence bits
 * into the flags that WriteTypePart tests.
 */
#include "engine/codecs/descriptors/ValueDescriptor.h"

#include <bit>
#include <cmath>

#include "engine/table/LogicalTypes.h"

namespace kvcodec {

using kvodb_utils::LogicalType;

namespace {

// A new value type needs a row here as well as a case in both WriteTypePart and ReadTypePart0.
// Without the row TypeId falls back to kNoCodecId and Create cannot find the type.
struct STypeRow {
    EValueType type;
    LogicalType logical;
    std::int32_t number;  // first layout; -1 none
};
// Factory order.
constexpr STypeRow kTypes[] = {
    {EValueType::String, LogicalType::StrStr, 0},      {EValueType::Int32, LogicalType::I32I32, 1},
    {EValueType::Double, LogicalType::DblDbl, 2},      {EValueType::IntText, LogicalType::StrI32, 3},
    {EValueType::DoubleText, LogicalType::StrDbl, 4},  {EValueType::Shape, LogicalType::Shape32, 7},
    {EValueType::Date, LogicalType::I32DateV2, -1},
};

// Trailing zero bytes do not change the number: "\1\0" and "\1" both give 1, and a space followed
// by a zero byte gives 32. The length of the text is therefore not recoverable from the value.
std::uint64_t TextValue(const std::string& s) {
    if (s.size() > 8) WKVO::ThrowKvo(WKVO::kNoRealization);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < s.size(); ++i) v |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    return v;
}

// The low word goes first, so 1.0 is written as 0 and then 0x3FF00000. ReadDouble relies on this
// order.
void WriteDouble(CBitWriter& out, double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    out.WriteWord(static_cast<std::uint32_t>(b));
    out.WriteWord(static_cast<std::uint32_t>(b >> 32));
}

double ReadDouble(CBitReader& in) {
    // Two separate statements fix the order of the reads; inside one expression the compiler could
    // call them either way round. Both halves are 64 bits wide so that the shift by 32 is defined.
    const std::uint64_t lo = in.ReadWord();
    const std::uint64_t hi = in.ReadWord();
    return std::bit_cast<double>(lo | hi << 32);
}

[[noreturn]] void BadStream() { WKVO::ThrowKvo(u"bad stream"); }

}  // namespace

std::int32_t QuantiseStep(double v, double origin, double scale) {
    // Rounds to the nearest step, with halves going up: 10.4 with origin 0 and scale 0.5 gives
    // floor(20.8 + 0.5) = 21, and a quotient of -2.5 gives -2.
    const double q = std::floor((v - origin) / scale + 0.5);
    // Written as a negated range test so that NaN, which fails every comparison, throws too. It
    // has to precede the cast, which is undefined for a double outside the integer's range.
    if (!(q >= -2147483648.0 && q <= 2147483647.0)) WKVO::ThrowKvo(u"extent out of the 32-bit grid range");
    return static_cast<std::int32_t>(static_cast<std::int64_t>(q));
}

CValueDescriptor::CValueDescriptor(std::uint32_t version, EValueType type) : CCodecObject(version), m_type(type) {
    if (type == EValueType::String) flags = 2;
    // The box starts inside out, with minima at the largest double and maxima at the lowest. Until
    // a real extent is set, WriteTypePart recognises it as empty.
    extent = {2, 1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
}

const GUID& CValueDescriptor::TypeId(EValueType type) {
    for (const STypeRow& r : kTypes)
        if (r.type == type) return kvodb_utils::LogicalTypeGuidOf(r.logical);
    return kNoCodecId;
}

std::unique_ptr<CValueDescriptor> CValueDescriptor::Create(std::uint32_t version, const GUID& id) {
    for (const STypeRow& r : kTypes)
        if (SameCodecId(kvodb_utils::LogicalTypeGuidOf(r.logical), id)) return std::make_unique<CValueDescriptor>(version, r.type);
    return nullptr;
}

void CValueDescriptor::WriteTypePart(CBitWriter& out) {
    // The flags go first because they tell a reader which optional fields follow. Each such field
    // is written exactly when its bit is set, so setting a field without its bit loses the value.
    out.WriteVU7(flags);
    out.WriteGuid(physicalId);
    switch (m_type) {
    case EValueType::Int32:
    case EValueType::IntText:
    case EValueType::Date:
        if (flags & kDescNumberC) out.WriteVU7(numberC);
        if (flags & kDescNull) out.WriteWord(static_cast<std::uint32_t>(intNull));
        out.WriteVU7(width);
        break;
    case EValueType::Double:
    case EValueType::DoubleText:
        if (flags & kDescNumberC) out.WriteVU7(numberC);
        if (flags & kDescNull) WriteDouble(out, doubleNull);
        out.WriteVU7(width);
        // Widening through the signed 64-bit type keeps the sign: -1 is passed on as 64 one bits,
        // not as 4294967295.
        out.WriteVU7(static_cast<std::uint64_t>(static_cast<std::int64_t>(decimals)));
        break;
    case EValueType::Shape: {
        if (flags & kDescShapeNumber) out.WriteVU7(numberD);
        out.WriteVU7(numberE);
        out.WriteVU7(numberF);
        WriteDouble(out, further);
        WriteDouble(out, scale);
        WriteDouble(out, originX);
        WriteDouble(out, originY);
        // A single point, with equal minimum and maximum, is not empty, while a NaN bound makes
        // the box empty. The test also keeps the constructor's extreme bounds away from
        // QuantiseStep, which would throw on them at ordinary scales.
        const bool empty = !(extent.xmin <= extent.xmax && extent.ymin <= extent.ymax);
        // An empty field stores the zero box.
        out.WriteWord(empty ? 0u : static_cast<std::uint32_t>(QuantiseStep(extent.xmin, originX, scale)));
        out.WriteWord(empty ? 0u : static_cast<std::uint32_t>(QuantiseStep(extent.ymin, originY, scale)));
        out.WriteWord(empty ? 0u : static_cast<std::uint32_t>(QuantiseStep(extent.xmax, originX, scale)));
        out.WriteWord(empty ? 0u : static_cast<std::uint32_t>(QuantiseStep(extent.ymax, originY, scale)));
        break;
    }
    case EValueType::String:
        if (!(flags & kDescCharSize) && (flags & (kDescNull | kDescJustify)))
            WKVO::ThrowKvo(u"CharSize must be set if NullValue or JustRules are used");
        if (flags & kDescNumberC) out.WriteVU7(numberC);
        if (flags & kDescCodePage) out.WriteVU7(codePage);
        if (flags & kDescCharSize) out.WriteVU7(charSize);
        if (flags & kDescNull) out.WriteVU7(TextValue(nullText));
        // Either of the two bits in kDescJustify causes both pads to be written.
        if (flags & kDescJustify) {
            out.WriteVU7(TextValue(padBefore));
            out.WriteVU7(TextValue(padAfter));
        }
        out.WriteVU7(width);
        break;
    }
}

std::vector<BYTE> CValueDescriptor::TypePart() {
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    WriteTypePart(w);
    return bytes;
}

// Major version 1 reports no size and major version 0 is refused. Otherwise the sum mirrors
// WriteBits: 128 bits of identifier, the length code and the bytes, so a 20-byte type part costs
// 128 + 160 bits plus its length code.
std::int64_t CValueDescriptor::GetBitSize() {
    if (Major() == 1) return 0;
    if (Major() == 0) NoRealization();
    const std::uint64_t n = TypePart().size();
    return static_cast<std::int64_t>(128 + CBitWriter::VU7Bits(n) + 8 * n);
}

std::uint64_t CValueDescriptor::Write(COutputStream& out) {
    RequireWritable();
    return WriteObjectBytes(*this, out);
}

std::uint64_t CValueDescriptor::WriteBits(CBitWriter& out) {
    if (Major() < 2) NoRealization();
    const std::uint64_t start = out.Position();
    // Built before anything goes to the stream: the length has to precede the bytes, and an
    // exception from WriteTypePart then leaves the output untouched.
    const std::vector<BYTE> part = TypePart();
    out.WriteGuid(*GetId());
    out.WriteVU7(part.size());
    out.WriteBytes(part.data(), part.size());
    return out.Position() - start;
}

// Presence is stored as single bits next to the fields here, not as a flags word up front. The
// fields must be read in exactly this order, as nothing in the data marks where one starts.
void CValueDescriptor::ReadTypePart0(CBitReader& in) {
    switch (m_type) {
    case EValueType::Int32:
    case EValueType::IntText:
    case EValueType::Date:
        if (in.ReadBit()) {
            flags |= kDescNull;
            intNull = static_cast<std::int32_t>(in.ReadGroupCode(5));
        }
        width = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        break;
    case EValueType::Double:
    case EValueType::DoubleText:
        if (in.ReadBit()) {
            flags |= kDescNull;
            doubleNull = ReadDouble(in);
        }
        // Decimals come before width here, the reverse of the order WriteTypePart uses.
        decimals = static_cast<std::int32_t>(in.ReadGroupCode(5));
        width = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        break;
    case EValueType::Shape:
        numberE = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        numberF = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        if (in.ReadBit()) {
            flags |= kDescShapeNumber;
            numberD = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        }
        scale = ReadDouble(in);
        // Only minor version 1 stores an origin; otherwise the fields keep their earlier values, 0
        // by default.
        if (Minor() == 1) {
            originX = ReadDouble(in);
            originY = ReadDouble(in);
        }
        {
            const double unit = scale * 9.09090909090909e-7;
            // Declarators in one declaration are evaluated left to right, so the stream order is
            // xmin, ymin, xmax, ymax.
            const double xmin = static_cast<double>(in.ReadGroupCode(5)), ymin = static_cast<double>(in.ReadGroupCode(5));
            const double xmax = static_cast<double>(in.ReadGroupCode(5)), ymax = static_cast<double>(in.ReadGroupCode(5));
            extent = {2, xmin * unit, ymin * unit, xmax * unit, ymax * unit};
        }
        break;
    case EValueType::String: {
        // The stored byte replaces flag bits 8 to 15 and leaves the others alone. A stored 0x30
        // becomes 0x3000, which is what the kDescJustify test below looks at, so this must come
        // first.
        flags = (flags & ~0xFF00u) | static_cast<std::uint32_t>(in.ReadGroupCode(5) & 0xFF) << 8;
        width = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        auto readText = [&in]() {
            const std::uint64_t n = in.ReadGroupCode(5);
            // Limits the length before the string is allocated, to the same 8 bytes that TextValue
            // can pack.
            if (n > 8) BadStream();
            std::string s(static_cast<std::size_t>(n), '\0');
            in.ReadBytes(reinterpret_cast<BYTE*>(s.data()), s.size());
            return s;
        };
        if (flags & kDescJustify) {
            padBefore = readText();
            padAfter = readText();
        }
        if (in.ReadBit()) {
            flags |= 0x2;
            // This second bit exists only when the first one was set, so the two tests cannot be
            // merged into independent reads.
            if (in.ReadBit()) {
                flags |= kDescNull;
                nullText = readText();
            }
        }
        break;
    }
    }
}

std::uint64_t CValueDescriptor::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    if (Major() != 0) NoRealization();
    if (Minor() == 0) {
        // The number is read only to move past it. The type was fixed at construction, so the
        // caller has to create the descriptor with the type that matches the record.
        const std::uint64_t number = in.ReadGroupCode(5);
        numberA = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        numberB = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        if (in.ReadBits(6) != 0) BadStream();
        (void)number;
    } else {
        // The identifier, and the part size further down, are likewise consumed without being
        // compared or kept.
        in.ReadGuid();
        numberA = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        numberB = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        in.ReadGroupCode(5);
    }
    ReadTypePart0(in);
    return in.Position() - start;
}

std::string CValueDescriptor::IntegerText(std::int32_t v) { return std::to_string(v); }

bool CValueDescriptor::InRange(const double* values, std::size_t count) const {
    if (m_type != EValueType::DoubleText) return true;
    // With 2 decimals the unit is 0.01, so values from -21474836.48 to 21474836.47 pass. NaN fails
    // the negated test below, and an empty list passes.
    const double unit = std::pow(10.0, -decimals);
    for (std::size_t i = 0; i < count; ++i)
        if (!(values[i] <= 2147483647.0 * unit && values[i] >= -2147483648.0 * unit)) return false;
    return true;
}

// The type number of a first-layout record selects the descriptor.
std::unique_ptr<CValueDescriptor> CreateDescriptorOfNumber(std::uint32_t version, std::int32_t number) {
    // A number without a row, such as 5, yields null, so callers have to test the result.
    for (const STypeRow& r : kTypes)
        if (r.number == number) return std::make_unique<CValueDescriptor>(version, r.type);
    return nullptr;
}

}  // namespace kvcodec
