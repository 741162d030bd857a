/*
 * Serialises container sections and their records to and from bit streams, with the layout chosen
 * by the version's major number. A section's Write and WriteBits both draw on WriteDescriptor;
 * Write collects the bits in memory and hands them to the stream in one call, while WriteBits
 * appends to a caller's bit writer. Payloads and extent lists record stream positions as they go
 * out, so they must be written before the descriptors that store those positions. Section sizes
 * are either measured by a trial write or summed from the records, and the summed formulas must
 * match the writers bit for bit.
 */
#include "engine/codecs/sections/Sections.h"

#include <bit>

#include "engine/codecs/object/FactoryTables.h"
#include "platform/win32/guid.h"

namespace kvcodec {

GUID SectionId(std::uint8_t kind) { return GUID{kind, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

namespace {
// Holding the source in a function-local static means it is constructed on first use, so a record
// created during another file's static initialisation still finds a valid, empty function.
std::function<GUID()>& GuidSource() {
    static std::function<GUID()> source;
    return source;
}

// The low 32 bits go first, then the high ones: 1.0 (0x3FF0000000000000) is written as the words
// 0x00000000 and 0x3FF00000.
void WriteDouble(CBitWriter& out, double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    out.WriteWord(static_cast<std::uint32_t>(b));
    out.WriteWord(static_cast<std::uint32_t>(b >> 32));
}
}  // namespace

void SetGuidSource(std::function<GUID()> source) { GuidSource() = std::move(source); }
GUID NewCodecGuid() { return GuidSource() ? GuidSource()() : win32::NewGuid(); }

std::uint64_t CSection::WriteBits(CBitWriter& out) {
    if (Major() != 2) NoRealization();
    const std::uint64_t start = out.Position();
    WriteDescriptor(out);
    return out.Position() - start;
}

// Measures by writing the descriptor into a scratch buffer, so the answer is in whole bytes and
// costs as much as a write. Major 1 has no layout and counts as 0; other majors are left to
// WriteBits to accept or refuse.
std::int64_t CSection::GetBitSize() {
    if (Major() == 1) return 0;
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    WriteBits(w);
    return static_cast<std::int64_t>(bytes.size() * 8);
}

// Returns bytes, whereas WriteBits returns bits. A short write counts as a failure even when the
// stream reports success.
std::uint64_t CSection::Write(COutputStream& out) {
    RequireWritable();
    std::vector<BYTE> bytes;
    CBitWriter w(bytes);
    WriteDescriptor(w);
    std::size_t written = 0;
    if (!out.Write(bytes.data(), bytes.size(), &written) || written != bytes.size()) WKVO::ThrowKvo(u"write failed");
    return bytes.size();
}

// Records.

std::int64_t CBlockRecord::GetBitSize() {
    // The first layout has one 32-bit word for the rows and one per mini-block position, so 3
    // mini-blocks take 32 * 4 = 128 bits.
    if (Major() == 0) return static_cast<std::int64_t>(32 * (miniBlocks.size() + 1));
    if (Major() == 1) return 0;
    // 128 is the identifier. The v15 parts grow with the values they hold, so this size is final
    // only once WritePayload has filled in positions and lengths.
    std::uint64_t bits = 128 + CBitWriter::VU7Bits(rows);
    for (const SMiniBlock& m : miniBlocks) bits += CBitWriter::VU15Bits(m.position) + CBitWriter::VU15Bits(m.length);
    return static_cast<std::int64_t>(bits);
}

// Major 1 matches neither branch: nothing is written and 0 comes back, in agreement with
// GetBitSize.
std::uint64_t CBlockRecord::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    if (Major() == 0) {
        out.WriteWord(rows);
        for (const SMiniBlock& m : miniBlocks) out.WriteWord(static_cast<std::uint32_t>(m.position));
    } else if (Major() >= 2) {
        out.WriteGuid(id);
        out.WriteVU7(rows);
        for (const SMiniBlock& m : miniBlocks) {
            out.WriteVU15(m.position);
            out.WriteVU15(m.length);
        }
    }
    return out.Position() - start;
}

std::int64_t CPhysicalField::GetBitSize() {
    if (Major() == 1) return 0;
    if (Major() == 0) {
        // Minor 0 names the kind by a group code; later minors of major 0 use a 16-byte identifier
        // and close with a zero byte, which is the extra 8 in the next formula.
        if (Minor() == 0) return static_cast<std::int64_t>(CBitWriter::GroupCodeBits(typeCode, 5) + CBitWriter::GroupCodeBits(parameter, 5) + 1);
        return static_cast<std::int64_t>(128 + CBitWriter::GroupCodeBits(parameter, 5) + 1 + 8);
    }
    return static_cast<std::int64_t>(256 + CBitWriter::VU7Bits(parameter));
}

std::uint64_t CPhysicalField::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    if (Major() >= 2) {
        out.WriteGuid(id);
        out.WriteGuid(kind);
        out.WriteVU7(parameter);
    } else if (Major() == 0) {
        if (Minor() == 0) {
            out.WriteGroupCode(typeCode, 5);
            out.WriteGroupCode(parameter, 5);
            out.WriteBit(flag);
        } else {
            out.WriteGuid(kind);
            out.WriteGroupCode(parameter, 5);
            out.WriteBit(flag);
            out.WriteByte(0);
        }
    }
    return out.Position() - start;
}

// Reads fewer layouts than WriteBits writes: major 0 only with minor 0, and major 2 upwards. The
// first layout carries no identifier, so the record keeps the one generated at its creation.
std::uint64_t CPhysicalField::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    if (Major() == 0) {
        if (Minor() != 0) NoRealization();
        typeCode = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        parameter = static_cast<std::uint32_t>(in.ReadGroupCode(5));
        flag = in.ReadBit();
    } else if (Major() >= 2) {
        id = in.ReadGuid();
        kind = in.ReadGuid();
        parameter = static_cast<std::uint32_t>(in.ReadVU7());
    } else {
        NoRealization();
    }
    return in.Position() - start;
}

// Reading and writing cover different layouts here: major 0 can only be read, major 2 upwards only
// sized and written. A missing descriptor adds no bits in either the size or the output.
std::int64_t CLogicalField::GetBitSize() {
    if (Major() == 1) return 0;
    if (Major() == 0) NoRealization();
    return static_cast<std::int64_t>(128 + CBitWriter::VU7Bits(bytes.size()) + 8 * bytes.size()) +
           (descriptor ? descriptor->GetBitSize() : 0);
}

std::uint64_t CLogicalField::WriteBits(CBitWriter& out) {
    if (Major() < 2) NoRealization();
    const std::uint64_t start = out.Position();
    out.WriteGuid(id);
    out.WriteVU7(bytes.size());
    out.WriteBytes(bytes.data(), bytes.size());
    if (descriptor) descriptor->WriteBits(out);
    return out.Position() - start;
}

std::uint64_t CLogicalField::ReadBits(CBitReader& in) {
    if (Major() != 0) NoRealization();
    const std::uint64_t start = in.Position();
    const std::uint64_t n = in.ReadGroupCode(5);
    if (n * 8 > in.Available()) WKVO::ThrowKvo(u"bad stream");
    bytes.resize(static_cast<std::size_t>(n));
    in.ReadBytes(bytes.data(), bytes.size());
    // Six bits give the number that selects the descriptor class; a number for which no descriptor
    // is made ends the read as a bad stream.
    const std::uint32_t number = in.ReadBits(6);
    descriptor = CreateDescriptorOfNumber(Version(), static_cast<std::int32_t>(number));
    if (!descriptor) WKVO::ThrowKvo(u"bad stream");
    // The descriptor reads its type part after the number it was made from.
    descriptor->ReadTypePartOnly(in);
    return in.Position() - start;
}

std::int64_t CExtentList::GetBitSize() {
    // 192 is three 64-bit doubles, and the 128 added for kind 2 is four 32-bit steps. Kind is
    // sign-extended before it is sized, exactly as in WriteBits, so a negative kind is measured as
    // the large 64-bit number that is written.
    std::uint64_t bits = 192;
    for (const SExtentEntry& e : entries)
        bits += CBitWriter::VU7Bits(static_cast<std::uint64_t>(static_cast<std::int64_t>(e.kind))) + (e.kind == 2 ? 128 : 0);
    return static_cast<std::int64_t>(bits);
}

std::uint64_t CExtentList::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    WriteDouble(out, originX);
    WriteDouble(out, originY);
    WriteDouble(out, scale);
    for (const SExtentEntry& e : entries) {
        out.WriteVU7(static_cast<std::uint64_t>(static_cast<std::int64_t>(e.kind)));
        // Entries of other kinds consist of the kind alone; their coordinates are dropped.
        if (e.kind != 2) continue;
        // By the header's rule, x1 = 101.3 with originX 100 and scale 0.5 gives floor(2.6 + 0.5) =
        // 3. The cast keeps the bit pattern of negative steps.
        out.WriteWord(static_cast<std::uint32_t>(QuantiseStep(e.x1, originX, scale)));
        out.WriteWord(static_cast<std::uint32_t>(QuantiseStep(e.y1, originY, scale)));
        out.WriteWord(static_cast<std::uint32_t>(QuantiseStep(e.x2, originX, scale)));
        out.WriteWord(static_cast<std::uint32_t>(QuantiseStep(e.y2, originY, scale)));
    }
    return out.Position() - start;
}

// Sections.

template <class Child>
std::int64_t CChildListSection<Child>::GetBitSize() {
    // Sums the children instead of doing a trial write. The count is taken in bytes and the
    // children's bits are rounded up once, at the end: an 8-bit count with 13 bits of children
    // gives 8 * (1 + 2) = 24.
    if (Major() == 1) return 0;
    std::uint64_t bytes = CBitWriter::VU7Bits(m_children.size()) / 8;
    std::uint64_t bits = 0;
    for (auto& c : m_children) bits += static_cast<std::uint64_t>(c->GetBitSize());
    return static_cast<std::int64_t>(8 * (bytes + (bits + 7) / 8));
}

template <class Child>
void CChildListSection<Child>::WriteDescriptor(CBitWriter& out) {
    out.WriteVU7(m_children.size());
    // Children follow each other without padding, so a record may start in the middle of a byte;
    // only the end of the list is aligned.
    for (auto& c : m_children) c->WriteBits(out);
    out.AlignToByte();
}

template <class Child>
std::uint64_t CChildListSection<Child>::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    const std::uint64_t n = in.ReadVU7();
    if (n > in.Available()) WKVO::ThrowKvo(u"bad stream");  // every child takes a bit at least
    // NewChild appends, so children already present stay in front of those read. The closing zero
    // bits are not consumed and are not part of the returned count.
    for (std::uint64_t i = 0; i < n; ++i) NewChild().ReadBits(in);
    return in.Position() - start;
}

// The template's member bodies live in this source file, so a list of another child type needs its
// own instantiation here to link.
template class CChildListSection<CBlockRecord>;
template class CChildListSection<CPhysicalField>;
template class CChildListSection<CLogicalField>;

namespace {
const GUID kBlocksId = SectionId(0x14), kPhysicalId = SectionId(0x15), kLogicalId = SectionId(0x16),
           kInfoId = SectionId(0x31), kExtentId = SectionId(0x32);
}

const GUID* CBlockSection::GetId() const { return &kBlocksId; }
const GUID* CPhysicalFieldSection::GetId() const { return &kPhysicalId; }
const GUID* CLogicalFieldSection::GetId() const { return &kLogicalId; }
const GUID* CInfoSection::GetId() const { return &kInfoId; }
const GUID* CExtentSection::GetId() const { return &kExtentId; }

// Has to run before Write, because the descriptor stores the position and length assigned here. A
// mini-block already marked written keeps both values and adds nothing to the total.
std::uint64_t CBlockSection::WritePayload(COutputStream& out) {
    RequireWritable();
    std::uint64_t total = 0;
    for (auto& block : m_children) {
        for (SMiniBlock& m : block->miniBlocks) {
            if (m.written) continue;
            m.length = m.data.size();
            // Taken before the write, so that it marks the first byte of the data.
            m.position = out.Tell();
            std::size_t written = 0;
            if (!out.Write(m.data.data(), m.data.size(), &written) || written != m.data.size())
                WKVO::ThrowKvo(u"write failed");
            total += m.data.size();
        }
    }
    return total;
}

void CPositionListSection::WriteDescriptor(CBitWriter& out) {
    for (std::uint64_t v : values) out.WriteVU15(v);
}

void CIdListSection::WriteDescriptor(CBitWriter& out) {
    for (const GUID& g : ids) out.WriteGuid(g);
}

void CInfoSection::WriteDescriptor(CBitWriter& out) {
    out.WriteGuid(idA);
    out.WriteGuid(idB);
    out.WriteVU7(numberA);
    out.WriteVU7(numberB);
}

std::uint64_t CInfoSection::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    idA = in.ReadGuid();
    idB = in.ReadGuid();
    numberA = static_cast<std::uint32_t>(in.ReadVU7());
    numberB = static_cast<std::uint32_t>(in.ReadVU7());
    return in.Position() - start;
}

void CExtentSection::WriteDescriptor(CBitWriter& out) {
    for (auto& list : m_children) list->WriteBits(out);
}

// Writes each list on its own so that Tell gives its start. From stream position 1000, a list with
// one kind 2 entry takes 24 + 1 + 16 = 41 bytes, and the next start is 1041. The linked position
// section is not owned: it must outlive this call and be written after it.
std::uint64_t CExtentSection::Write(COutputStream& out) {
    RequireWritable();
    std::uint64_t total = 0;
    for (auto& list : m_children) {
        if (m_positions) m_positions->values.push_back(out.Tell());
        std::vector<BYTE> bytes;
        CBitWriter w(bytes);
        list->WriteBits(w);
        std::size_t written = 0;
        if (!out.Write(bytes.data(), bytes.size(), &written) || written != bytes.size()) WKVO::ThrowKvo(u"write failed");
        total += bytes.size();
    }
    return total;
}

// FILE FORMAT: the section identifiers, in the factory's order.
namespace {
template <class T>
std::unique_ptr<CCodecObject> MakeSection(std::uint32_t v) {
    return std::make_unique<T>(v);
}
// A row's creator receives only the version, so the kind of a section class that serves several
// identifiers is fixed as a template argument.
template <std::uint8_t K>
std::unique_ptr<CCodecObject> MakePositions(std::uint32_t v) {
    return std::make_unique<CPositionListSection>(v, K);
}
template <std::uint8_t K>
std::unique_ptr<CCodecObject> MakeIds(std::uint32_t v) {
    return std::make_unique<CIdListSection>(v, K);
}
}  // namespace

std::span<const SCodecRow> SectionRows() {
    // Built on the first call and kept for the program's life, so the returned span stays valid.
    static const SCodecRow rows[] = {
        {SectionId(0x14), &MakeSection<CBlockSection>},         {SectionId(0x15), &MakeSection<CPhysicalFieldSection>},
        {SectionId(0x16), &MakeSection<CLogicalFieldSection>},  {SectionId(0x27), &MakePositions<0x27>},
        {SectionId(0x31), &MakeSection<CInfoSection>},          {SectionId(0x32), &MakeSection<CExtentSection>},
        {SectionId(0x34), &MakeIds<0x34>},                      {SectionId(0x35), &MakeIds<0x35>},
        {SectionId(0x36), &MakePositions<0x36>},
    };
    return rows;
}

}  // namespace kvcodec
