// One routing-table column through the decoder factory:
//   u8 kind (below 19 a legacy code row, else a GUID row), u16 value count
//   (at most 4096), then the column's bits (parameter record and data).
// Other codings are read a second time as one run of values, shape codings
// through their shape access.
#include <new>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/CoderParams.h"
#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/network/weights/coding/ShapeAccess.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

// A row number picks one coding from the two tables below, and SpecOf turns it into a spec with
// either a code or a GUID. The target copies the column's bits into a memory stream, builds a
// coder on it and drives that coder through Begin, Read or Skip, and End. The coder and the later
// passes share this one stream, so each further pass first seeks back to its start. The seeds are
// built with the same stream class and begin with the three bytes that the target takes off before
// the bits.
const std::uint32_t kCodes[] = {1, 2, 3, 4, 5, 11, 12, 13, 15, 21, 22, 71, 72, 73, 202, 272, 273, 372, 373};
const char* const kKinds[] = {
    "C682F4E45B79421FA3CC1CA9632D5044", "9710052E4565493DBDCB5273C15C0C4C", "8DF924734CD64BB5BE239B2B08ED8DBF",
    "DA04F9E958D7451C8227427819ECE1DA", "0E64875A36DB41C6A3C3903230C0B589", "D3B0716BA9EB4AC184ED2F13F459CCE0",
    "0EA100F564634C5CA2A7006C6CF187EA", "CF0843E2572B493498EF365150272882", "C05B437AF77B4CF9841DB5A0FF2648D8",
    "AC7853B4C7DF471D925A21C9D35F96E5", "F247BC09278F4D3BA46E87781219948E", "6983D41546F54D4C811A9F5FD6558C14",
    "32342E11866E4AF283A9BFCF772DCA71", "B987C269FDEF4B9085C88EDC59F711B9", "0F5BEE0B79294836AE31688FE185842C",
    "C502389FF7EA4F9ABBED0DF813B4A516", "AF2D5381EEF34632BD25F8BD21F9755E", "F782AFFD58A74F88B9208C51296B9916"};
// The two numbers are the lengths of kCodes and kKinds, and rows index the tables with no other
// check. A new table entry also changes the 19 in SpecOf and the row numbers given to Seed.
constexpr std::uint32_t kRows = 19 + 18;

// The separated kinds read their directory and values from the same stream.
netcoders::CColumnSpec SpecOf(std::uint32_t row) {
    netcoders::CColumnSpec spec;
    if (row < 19) {
        spec.code = kCodes[row];
    } else {
        spec.hasGuid = true;
        // GUID rows start at 19: row 19 reads kKinds[0] and row 36, the last, reads kKinds[17].
        ParseGuidHex(kKinds[row - 19], spec.guid);
    }
    return spec;
}

std::unique_ptr<netcoders::CFieldCoder> Make(std::uint32_t row, CBitStream* stream) {
    const netcoders::CColumnSpec spec = SpecOf(row);
    // A GUID row is told apart by its code staying 0, so 0 cannot be an entry of kCodes.
    if (spec.code) return netcoders::CreateFieldCoderByCode(spec.code, stream);
    return netcoders::CreateFieldCoderByGuid(spec.guid, stream);
}

void ThroughShapeAccess(std::uint32_t row, std::uint32_t count, CBitStream& stream) {
    const netcoders::CColumnSpec spec = SpecOf(row);
    if (!netcoders::IsShapeCoding(spec)) return;
    // The coder's passes have moved the stream, and the shape access needs the column from its
    // start.
    stream.Seek(0);
    std::unique_ptr<netcoders::CShapeAccess> access = netcoders::CreateShapeAccess(spec, &stream, nullptr);
    access->Open(count, stream);
    std::int32_t box[4], xy[2];
    for (std::uint32_t r = 0; r < count; ++r) {
        // The cursor is scoped to one row, so its reference is dropped before the next row and
        // before Close.
        CMyUnkPtr<CShapeCursor> c;
        if (!access->GetCursor(r, c)) continue;
        c->GetBox(box);
        c->GetMiddle(xy);
        for (int p = 0; p < c->GetPartCount(); ++p) {
            std::uint32_t n = 0;
            // The last point has index n - 1. The test on n comes first because n is unsigned, and
            // an empty part would otherwise ask for point 4294967295.
            if (c->GetPartSize(p, &n) && n > 0) c->GetPoint(p, n - 1, xy);
        }
    }
    access->Close();
}

// A one-leaf, tree-only integer head (every value the same) with a 32-bit
// or V5 tree header.
void ConstantHead(CBitStream& s, bool fixedTree) {
    netcoders::CIntCoderParams p;
    p.HasBase = true;
    p.Base = 3;
    p.TreeOnly = true;
    p.Write(s);
    // The seeds for legacy codes pass true and those for GUID rows pass false; the two counts are
    // the same and differ just in how they are written.
    if (fixedTree) {
        s.WriteUInt32(1);
        s.WriteUInt32(1);
    } else {
        netcoders::WriteV5(s, 1);
        netcoders::WriteV5(s, 1);
    }
    s.WriteBit(0);
}

std::vector<std::uint8_t> Seed(std::uint32_t row, void (*body)(CBitStream&)) {
    CBitStream s(0);
    s.OpenMemory(256, 16);
    body(s);
    // The result is used as a byte count: the loop below reads eight bits for each unit of it,
    // after the stream has been switched to reading.
    const std::uint32_t end = s.Finish();
    s.RewindForRead();
    s.Seek(0);
    // The row byte comes back unchanged from the target's modulo, since each seed's row is below
    // 37. The 8 and 0 are the two bytes of the value count.
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(row), 8, 0};
    for (std::uint32_t i = 0; i < end; ++i) out.push_back(static_cast<std::uint8_t>(s.ReadBitsValue(8)));
    return out;
}

}  // namespace

QUILLON_FUZZ_SEEDS(routing_column) {
    w.Put("routing_column", Seed(0, [](CBitStream& s) { ConstantHead(s, true); }));        // code 1
    w.Put("routing_column", Seed(19, [](CBitStream& s) { ConstantHead(s, false); }));      // NL32
    w.Put("routing_column", Seed(25, [](CBitStream& s) {                                  // RleNL32
        ConstantHead(s, false);
        ConstantHead(s, false);
    }));
    w.Put("routing_column", Seed(3, [](CBitStream& s) {                                   // code 4
        netcoders::CFixCoderParams p;
        p.Digits = 2;
        p.Write(s);
        ConstantHead(s, true);
    }));
    w.Put("routing_column", Seed(9, [](CBitStream& s) {                                   // code 21
        netcoders::CRangeCoderParams p;
        p.RunCounts = 1;
        p.Write(s);
        ConstantHead(s, true);
        ConstantHead(s, true);
        for (int i = 0; i < 8; ++i) s.WriteBit(i & 1);
    }));
    w.Put("routing_column", Seed(1, [](CBitStream& s) {                                   // code 2, plain bytes
        netcoders::CStringCoderParams p;
        p.PlainBytes = 1;
        p.RepeatFlags = 1;
        p.MaxLength = 8;
        p.Write(s);
        s.WriteUInt32(2);
        s.WriteUInt32(8);
        // links is 9, two 2-bit entries with 1 in the low one and 2 above it. leaves is 0x6100,
        // two 8-bit entries with 0 in the low one and 'a' above it. That makes the 4 and 16 bits
        // written next.
        const std::uint32_t links = 1 | (2 << 2), leaves = 'a' << 8;
        s.WriteBits(&links, 4);
        s.WriteBits(&leaves, 16);
        for (int i = 0; i < 12; ++i) s.WriteBit(i % 3 == 0);
    }));
    w.Put("routing_column", Seed(32, [](CBitStream& s) {                                  // Point
        s.WriteBit(0);  // no null bits
        s.WriteBit(0);  // running origin
        s.WriteUInt32(10);
        s.WriteUInt32(20);
        ConstantHead(s, false);
    }));
    w.Put("routing_column", Seed(35, [](CBitStream& s) {                                  // SepLine
        // Directory: one record at byte 32; then the line head (single
        // part, NoChain, three points at most).
        s.WriteUInt32(1);
        s.WriteUInt32(32);
        // Counts the bits written so far, starting with the two 32-bit words of the directory; the
        // padding loop depends on it.
        std::uint32_t bits = 64;
        for (std::uint32_t b : {0u, 0u, 1u, 1u}) s.WriteBit(b);
        s.WriteUInt32(100);
        s.WriteUInt32(200);
        netcoders::WriteV5(s, 3);
        netcoders::WriteV5(s, 3);
        ConstantHead(s, false);
        ConstantHead(s, false);
        bits += 4 + 64 + 12 + 48;
        // The record named in the directory starts at bit 256. The count stands at 192 here, so 80
        // zero bits follow and the stream ends at 272, 16 bits into the record. Moving the record
        // means changing both the directory entry and this bound.
        for (; bits < 8 * 32 + 16; ++bits) s.WriteBit(0);
    }));
}

QUILLON_FUZZ_TARGET(routing_column) {
    fuzz::Input in{data, size};
    const std::uint32_t row = in.U8() % kRows;
    // The modulo gives 0 to 4096; 4097 wraps to 0, a column with no values.
    const std::uint32_t count = in.U16() % 4097;
    // Declared ahead of the coder, which works through its address, so that it is destroyed after
    // the coder.
    CBitStream stream(0);
    try {
        stream.OpenMemory(4096, 64);
        const std::vector<std::uint8_t> bytes = in.Bytes(in.size);
        for (std::uint8_t b : bytes) stream.WriteBits(&b, 8);
        // Finish and RewindForRead end the writing and turn the same stream to reading; both must
        // come before a coder is made on it.
        stream.Finish();
        stream.RewindForRead();
        stream.Seek(0);
        std::unique_ptr<netcoders::CFieldCoder> coder = Make(row, &stream);
        coder->SetStream(&stream);
        coder->Begin();
        // The size comes from a coder built on the input, so it can be huge. Above 1048576 bytes
        // no buffer is allocated and no value is read, but Begin and End still run.
        const std::uint32_t room = coder->GetMaxValueBytes();
        if (room <= (1u << 20)) {
            std::vector<std::uint8_t> value(static_cast<std::size_t>(room) + 16);
            for (std::uint32_t i = 0; i < count; ++i) {
                netcoders::CCodedValue v;
                v.dest = value.data();
                // Values 4, 9, 14 and so on are skipped, so that reads also start from where a
                // Skip has left the stream. Each Read writes to the start of the same buffer.
                if (i % 5 == 4) coder->Skip();
                else coder->Read(v);
            }
        }
        coder->End();
        if (room <= (1u << 20) && !netcoders::IsShapeCoding(SpecOf(row))) {
            // The whole column again, as the block's column table reads it.
            stream.Seek(0);
            coder->Begin();
            std::vector<BYTE> data(static_cast<std::size_t>(room) + 16);
            // One end for each value; with a count of 0 the vector is empty and its pointer may be
            // null.
            std::vector<std::uint32_t> ends(count);
            coder->ReadTexts(data, ends.data(), count);
            coder->End();
        }
        ThroughShapeAccess(row, count, stream);
    } catch (CException* e) {
        // These exceptions are thrown as pointers and have to be freed with Delete. A failed
        // allocation is also taken as an ordinary end of the run, while other exceptions pass
        // through.
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
