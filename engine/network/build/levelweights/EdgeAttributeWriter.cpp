/*
 * Turns a level's weights work file into its column-coded attribute file, one block of records at
 * a time. The level options pick the fields twice, once for the descriptors in the header and once
 * for the coded columns of each block. Only position ties the two lists together, so both must
 * test the same options in the same order. Each column is coded in memory first, which makes its
 * length known before the block's positions are written. The block table holds placeholders until
 * the last block is out and is then overwritten, just before the output is committed.
 */
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"

#include <algorithm>
#include <bit>

#include "engine/codecs/packed/CompositeColumns.h"
#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

constexpr std::uint32_t kStreamWords = 4096;
constexpr std::uint32_t kAzimuthNone = 72;
// The value the pair formula gives for 72 and 72: d = 0, so 0 * 73 + 72 - 2664 = -2592. Real pairs
// never reach it, since d = 0 would need an end code of 72.
constexpr std::int32_t kAzimuthMissing = -2592;

// The low word goes first: 5.0 has the bits 0x4014000000000000 and is written as 0, then
// 0x40140000.
void WriteDouble(CBitStream& s, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    s.WriteUInt32(static_cast<std::uint32_t>(bits));
    s.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
}

void WriteByte(CBitStream& s, std::uint32_t v) { s.WriteBits(&v, 8); }

// Both passes of a column; a pass that does not end well is the plain
// exception.
void RunPasses(packed::CPackedColumn& c, const std::vector<std::int32_t>& values) {
    c.BeginScan();
    for (std::int32_t v : values) c.ScanInt(v);
    if (c.EndScan() != 1) AfxThrowPlainException();
    c.BeginWrite();
    for (std::int32_t v : values) c.WriteInt(v);
    if (c.EndWrite() == 0) AfxThrowPlainException();
}

std::vector<std::uint32_t> IntColumn(const netcoders::CIntCoderParams& p, const std::vector<std::int32_t>& values) {
    CBitStream out(0);
    out.OpenMemory(4096, kStreamWords);
    packed::CPackedIntColumn c;
    c.Attach(p, &out);
    RunPasses(c, values);
    return StreamWords(out);
}

std::vector<std::uint32_t> RunColumn(const std::vector<std::int32_t>& values) {
    CBitStream out(0);
    out.OpenMemory(4096, kStreamWords);
    packed::CPackedRunIntColumn c;
    c.Attach(packed::SRunIntParams{}, &out);
    RunPasses(c, values);
    return StreamWords(out);
}

netcoders::CIntCoderParams Based(std::int32_t base) {
    netcoders::CIntCoderParams p;
    p.HasBase = true;
    p.Base = static_cast<std::uint32_t>(base);
    return p;
}

template <class F>
std::vector<std::int32_t> Column(const std::vector<SWeightAttributes>& records, F value) {
    std::vector<std::int32_t> out;
    out.reserve(records.size());
    for (const SWeightAttributes& r : records) out.push_back(static_cast<std::int32_t>(value(r)));
    return out;
}

template <class F>
std::vector<BYTE> Bytes(const std::vector<SWeightAttributes>& records, F value) {
    std::vector<BYTE> out;
    out.reserve(records.size());
    for (const SWeightAttributes& r : records) out.push_back(static_cast<BYTE>(value(r)));
    return out;
}

// The points of one end, x and y from the smallest of the block.
std::vector<std::uint32_t> PointColumn(const std::vector<SWeightAttributes>& records, bool start) {
    std::vector<std::int32_t> xy;
    xy.reserve(2 * records.size());
    // The limits start inverted so that the first record sets all four.
    std::int32_t xMin = 2147483647, yMin = 2147483647, xMax = -2147483647 - 1, yMax = -2147483647 - 1;
    for (const SWeightAttributes& r : records) {
        const std::int32_t x = start ? r.xStart : r.xEnd, y = start ? r.yStart : r.yEnd;
        xy.push_back(x);
        xy.push_back(y);
        xMin = std::min(xMin, x), yMin = std::min(yMin, y), xMax = std::max(xMax, x), yMax = std::max(yMax, y);
    }
    CBitStream out(0);
    out.OpenMemory(4096, kStreamWords);
    packed::CPackedPointColumn c;
    // Attach needs the finished bounds, so the points are gathered in a loop of their own first.
    // By then xy no longer grows and the pointers handed to Scan and Write stay valid; record 3
    // starts at xy[6].
    c.Attach(false, xMin, yMin, xMax, yMax, &out);
    c.BeginScan();
    for (std::size_t i = 0; i < records.size(); ++i) c.Scan({64, &xy[2 * i]});
    if (c.EndScan() != 1) AfxThrowPlainException();
    c.BeginWrite();
    for (std::size_t i = 0; i < records.size(); ++i) c.Write({64, &xy[2 * i]});
    if (c.EndWrite() == 0) AfxThrowPlainException();
    return StreamWords(out);
}

std::int32_t Smallest(const std::vector<std::int32_t>& values) {
    std::int32_t m = 2147483647;
    for (std::int32_t v : values) m = std::min(m, v);
    return m;
}

}  // namespace

// Folding the difference into 0 .. 72 keeps the pair recoverable: d and end are the two base-73
// digits of code + 2664, and start is (d + end) mod 73. For start 10 and end 20, d = -10 + 73 = 63
// and the code is 63 * 73 + 20 - 2664 = 1955; going back, (63 + 20) mod 73 = 10.
std::int32_t AzimuthPairCode(std::uint32_t start, std::uint32_t end) {
    if (start >= kAzimuthNone || end >= kAzimuthNone) return kAzimuthMissing;
    std::int32_t d = static_cast<std::int32_t>(start) - static_cast<std::int32_t>(end);
    if (d < 0) d += 73;
    return d * 73 + static_cast<std::int32_t>(end) - 2664;
}

void SFieldDescriptor::Write(CBitStream& s) const {
    const std::string utf8 = FieldNameUtf8(name);
    if (utf8.size() > 254) ThrowIMException(-16, (u"a field name passes 254 bytes: " + name).c_str());
    WriteByte(s, kind);
    WriteByte(s, static_cast<std::uint32_t>(utf8.size()));
    // The cast to BYTE stops a char of 0x80 or above from being sign-extended on its way to 32
    // bits.
    for (char c : utf8) WriteByte(s, static_cast<BYTE>(c));
    s.WriteUInt32(code);
    WriteByte(s, dataType);
    // The size goes out ahead of the extra part, so these widths must match the writes below: 3 *
    // 64 for the point, 64 for the scale, 1 + 32 for the modulus. Scale and modulus together make
    // 97 bits, hence 13 bytes, and the last loop adds 7 zero bits to reach 104.
    const std::uint32_t bits = (hasPoint ? 192 : 0) + (hasScale ? 64 : 0) + (hasModulus ? 33 : 0);
    const std::uint32_t bytes = (bits + 7) / 8;
    WriteByte(s, bytes);
    if (hasPoint)
        for (double v : point) WriteDouble(s, v);
    if (hasScale) WriteDouble(s, scale);
    if (hasModulus) {
        s.WriteBit(1);
        s.WriteUInt32(modulus);
    }
    for (std::uint32_t i = bits; i < bytes * 8; ++i) s.WriteBit(0);
}

// The code of a field must agree with the way FieldColumns packs it: 11 goes with RunColumn, 1
// with IntColumn and 71 with PointColumn. A new field needs an entry in both functions, at the
// same place.
std::vector<SFieldDescriptor> EdgeAttributeFields(const SLevelOptions& o, const double point[3]) {
    const double x = o.coarseTimeScale ? 1.0 : 0.1;
    std::vector<SFieldDescriptor> f;
    // The returned reference points into the vector and lasts only until the next add, which may
    // move the elements. Finish one descriptor before adding another.
    auto add = [&f](BYTE kind, const char16_t* name, std::uint32_t code, BYTE dataType) -> SFieldDescriptor& {
        SFieldDescriptor d;
        d.kind = kind;
        d.name = name;
        d.code = code;
        d.dataType = dataType;
        f.push_back(d);
        return f.back();
    };
    add(99, u"TurnParticipationType", 11, 0);
    if (o.sectors) {
        add(99, u"FromSector", 1, 0);
        add(99, u"ToSector", 1, 0);
    }
    if (o.length) add(0, u"Length", 1, 14);
    if (o.staticTime) {
        SFieldDescriptor& t = add(0, u"StaticTime", 1, x == 1.0 ? 21 : 1);
        if (x != 1.0) {
            t.hasScale = true;
            t.scale = x;
        }
    }
    if (o.roadClass) add(3, u"RoadClass", 11, 0);
    if (o.endCoordinates)
        for (const char16_t* name : {u"From", u"To"}) {
            SFieldDescriptor& p = add(3, name, 71, 0);
            p.hasPoint = true;
            std::copy(point, point + 3, p.point);
        }
    SFieldDescriptor& a = add(99, u"Azimuth", 1, 1);
    a.hasScale = true;
    a.scale = 5.0;
    a.hasModulus = true;
    a.modulus = 73;
    if (!o.coarseTimeScale) {
        add(3, u"FromStaticValency", 1, 0);
        add(3, u"ToStaticValency", 1, 0);
    }
    return f;
}

namespace {

// The column entries of one block, in file order.
std::vector<std::vector<std::uint32_t>> FieldColumns(const SLevelOptions& o,
                                                     const std::vector<SWeightAttributes>& records) {
    std::vector<std::vector<std::uint32_t>> c;
    c.push_back(RunColumn(Column(records, [](const SWeightAttributes& r) { return r.turnParticipation; })));
    if (o.sectors) {
        c.push_back(IntColumn({}, Column(records, [](const SWeightAttributes& r) { return r.sectorStart; })));
        c.push_back(IntColumn({}, Column(records, [](const SWeightAttributes& r) { return r.sectorEnd; })));
    }
    if (o.length) {
        const auto v = Column(records, [](const SWeightAttributes& r) { return r.length; });
        // The base is taken from this block alone: lengths 1200, 1500 and 1350 give 1200.
        c.push_back(IntColumn(Based(Smallest(v)), v));
    }
    if (o.staticTime) {
        const auto v = Column(records, [](const SWeightAttributes& r) { return r.time; });
        c.push_back(IntColumn(Based(Smallest(v)), v));
    }
    if (o.roadClass) c.push_back(RunColumn(Column(records, [](const SWeightAttributes& r) { return r.roadClass; })));
    if (o.endCoordinates) {
        c.push_back(PointColumn(records, true));
        c.push_back(PointColumn(records, false));
    }
    netcoders::CIntCoderParams azimuth = Based(0);
    azimuth.HasNull = true;
    // The null has to be the very value AzimuthPairCode returns for a missing pair, here as its
    // 32-bit pattern 4294964704.
    azimuth.Null = static_cast<std::uint32_t>(kAzimuthMissing);
    c.push_back(IntColumn(azimuth, Column(records, [](const SWeightAttributes& r) {
                              return AzimuthPairCode(r.azimuthStart, r.azimuthEnd);
                          })));
    if (!o.coarseTimeScale) {
        c.push_back(IntColumn(Based(0), Column(records, [](const SWeightAttributes& r) { return r.valencyStart; })));
        c.push_back(IntColumn(Based(0), Column(records, [](const SWeightAttributes& r) { return r.valencyEnd; })));
    }
    return c;
}

void WriteAttributes(const std::u16string& weightsPath, const std::u16string& path,
                     const std::u16string& turnParticipationPath, CBuildProgress* progress, const SLevelOptions& o) {
    const double x = o.coarseTimeScale ? 1.0 : 0.1;
    CWeightsFile header;
    if (!header.OpenRead(weightsPath)) ThrowIMException(-16, (weightsPath + u": not a weights work file").c_str());
    const double point[3] = {header.GetHeaderValue1(), header.GetHeaderValue2(), header.GetHeaderValue3()};
    header.Close();
    CWeightsBlockReader reader;
    reader.OpenWithTurns(weightsPath, turnParticipationPath);
    // The second factor uses the same x as the StaticTime descriptor: 0.001 for the coarse
    // setting, 0.01 for the finer one, whose descriptor carries a scale of 0.1 to make up for the
    // tenfold value. Change the two together.
    reader.SetScales(0.1, 1.0 / (x * 1000.0));
    const std::uint32_t perBlock = o.blockSize2048 ? 2048 : 1000;
    reader.SetBlockSize(perBlock);
    const std::uint32_t n = reader.GetRecordCount();
    const std::uint32_t blocks = reader.GetBlockCount();
    if (blocks == 0) ThrowIMException(-16, (weightsPath + u": the level has no edges").c_str());

    const std::vector<SFieldDescriptor> fields = EdgeAttributeFields(o, point);
    CBitStream descriptors(0);
    descriptors.OpenMemory(4096, kStreamWords);
    for (const SFieldDescriptor& d : fields) d.Write(descriptors);
    const std::vector<std::uint32_t> head = StreamWords(descriptors);

    CLevelFileOutput out(path);
    // Six words come before the descriptors: tag, version, record count, block size, table
    // position and field count, 24 bytes. With 30 descriptor words the table starts at 24 + 120 =
    // 144.
    const std::uint64_t table = 24 + 4 * std::uint64_t{head.size()};
    out.Word(kWeightsTag);
    out.Word(0x01000000);
    out.Word(n);
    out.Word(perBlock);
    out.Reserve(table + 4 * (std::uint64_t{blocks} + 1));
    out.Word(static_cast<std::uint32_t>(table));
    out.Word(static_cast<std::uint32_t>(fields.size()));
    out.Words(head);
    // One placeholder per block plus one for the end position. The offsets written over them must
    // have the same count, or the rewrite would run into the first block.
    for (std::uint32_t b = 0; b <= blocks; ++b) out.Word(0xFFFFFFFFu);
    std::vector<std::uint32_t> offsets;
    offsets.reserve(blocks + 1);
    const std::uint32_t entries = static_cast<std::uint32_t>(fields.size());
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::vector<SWeightAttributes>& records = reader.GetBlock(b);
        const std::vector<std::uint32_t> base =
            EncodeBaseColumn(Column(records, [](const SWeightAttributes& r) { return r.edgeValue; }),
                             Bytes(records, [](const SWeightAttributes& r) { return r.edgeCode; }),
                             Bytes(records, [](const SWeightAttributes& r) { return r.direction; }));
        const std::vector<std::vector<std::uint32_t>> columns = FieldColumns(o, records);
        if (columns.size() != entries) ThrowIMException(-16);
        std::uint64_t bytes = 4 * (std::uint64_t{entries} + 1) + 4 * std::uint64_t{base.size()};
        for (const auto& c : columns) bytes += 4 * std::uint64_t{c.size()};
        out.Reserve(bytes);  // nothing past the limit is written
        // Positions count from the start of the file, not of the block. With 11 fields and a block
        // at 1000, the 12 positions take 48 bytes, the base part starts at 1048, and a base of 50
        // words puts the first column at 1248.
        const std::uint64_t start = out.Position();
        offsets.push_back(static_cast<std::uint32_t>(start));
        std::uint64_t at = start + 4 * (std::uint64_t{entries} + 1);
        out.Word(static_cast<std::uint32_t>(at));
        at += 4 * std::uint64_t{base.size()};
        for (const auto& c : columns) {
            out.Word(static_cast<std::uint32_t>(at));
            at += 4 * std::uint64_t{c.size()};
        }
        out.Words(base);
        for (const auto& c : columns) out.Words(c);
        if (progress) progress->SetPosition(static_cast<double>(std::uint64_t{b} * 100 / blocks));
    }
    // Must be taken before SeekTo, which moves the position back to the table. It closes the last
    // block, so block b runs from offset b to offset b + 1.
    offsets.push_back(static_cast<std::uint32_t>(out.Position()));
    out.SeekTo(table);
    out.Words(offsets);
    out.Commit();
}

}  // namespace

void CEdgeAttributeWriter::Write(const std::u16string& weightsPath, const std::u16string& attributePath,
                                 const std::u16string& turnParticipationPath, CBuildProgress* progress,
                                 const SLevelOptions& options) {
    // WriteAttributes owns the output object, so its temporary file is already dropped when a
    // failure reaches the handlers in WriteLevelFile.
    WriteLevelFile(attributePath, weightsPath, [&] { WriteAttributes(weightsPath, attributePath, turnParticipationPath, progress, options); });
}

}  // namespace netbuild
