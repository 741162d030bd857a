/*
 * Rewrites a block file as packed columns, holding one block at a time beside the index, the
 * offset table and one flag byte per weight record. CompressTopology reads the header and index,
 * lets CCompressor gather the flags from the weights file, then alternates ReadBlock and
 * WriteBlock. Each block is built in a memory stream first, because its leading offsets are known
 * only when its groups are finished. The file's offset table is likewise written as filler and
 * filled in at the end. Bad input raises an exception, which CompressTopology turns into false.
 */
#include "engine/network/build/compression/TopologyCompressor.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/core/io/Coding.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netbuild {

using decore::LoadUInt32;

namespace {

constexpr std::uint32_t kStreamWords = 4096;

// head[0] counts the offsets, head[2] the edge records and head[4] the turn records. One object is
// refilled for block after block.
struct SBlock {
    std::uint32_t head[5] = {};
    std::vector<std::uint32_t> offsets, edges, turns;  // 1, 3 and 2 words a record
};

void ReadWords(CFile& file, std::vector<std::uint32_t>& out, std::uint64_t count) {
    // Tested before allocating, so that a corrupt count raises an exception instead of asking for
    // gigabytes; the 64-bit count keeps count * 4 from wrapping. A count that is below the file
    // length but runs past the end from the current position is caught by the short read below.
    if (count * 4 > file.GetLength()) AfxThrowArchiveException(5, file.GetFilePath().c_str());
    std::vector<BYTE> bytes(static_cast<std::size_t>(count * 4));
    if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        AfxThrowArchiveException(5, file.GetFilePath().c_str());
    out.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = LoadUInt32(&bytes[4 * i]);
}

void ReadBlock(CFile& file, std::uint32_t offset, SBlock& b) {
    file.Seek(offset, CFile::begin);
    std::vector<std::uint32_t> head;
    ReadWords(file, head, 5);
    std::copy(head.begin(), head.end(), b.head);
    ReadWords(file, b.offsets, b.head[0]);
    ReadWords(file, b.edges, 3ull * b.head[2]);
    ReadWords(file, b.turns, 2ull * b.head[4]);
}

// Both passes of a group of columns over the same records: `each` offers
// record k's values to the columns (scan or write); `after` follows each
// record in the write pass.
template <class Each, class After>
void TwoPasses(std::initializer_list<packed::CPackedColumn*> columns, std::uint32_t records, Each each, After after) {
    // `each` has to offer the same values in the same order in both passes.
    for (auto* c : columns) c->BeginScan();
    for (std::uint32_t k = 0; k < records; ++k) each(k, false);
    bool found = true;
    // The call stands before `&& found`, so every column ends its scan even after another has
    // failed.
    for (auto* c : columns) found = c->EndScan() == 1 && found;
    if (!found) AfxThrowArchiveException(5);
    for (auto* c : columns) c->BeginWrite();
    for (std::uint32_t k = 0; k < records; ++k) {
        // The columns of a group share one bit stream, so the order of the calls inside `each` is
        // part of the file format.
        each(k, true);
        after(k);
    }
    bool closed = true;
    for (auto* c : columns) closed = c->EndWrite() != 0 && closed;
    if (!closed) AfxThrowArchiveException(5);
}

void Offer(packed::CPackedColumn& c, std::uint32_t v, bool write) {
    // Values above 0x7FFFFFFF become negative but keep their bits: 0xFFFFFFFF is offered as -1.
    const auto i = static_cast<std::int32_t>(v);
    write ? c.WriteInt(i) : (void)c.ScanInt(i);
}

// The edge code (bits 0-1) and direction bit (bit 2) of every weight
// record, read in one pass: the edges of a block are spread over the whole
// weights file.
std::vector<std::uint8_t> EdgeFlags(CWeightsBlockReader& weights) {
    std::vector<std::uint8_t> flags;
    flags.reserve(weights.GetRecordCount());
    // A record's place in the list is the edge number by which WriteBlock looks it up, so no
    // record may be skipped. Code 2 with the direction set is kept as 6, which WriteBlock splits
    // again into 6 & 3 = 2 and 6 >> 2 = 1.
    for (std::uint32_t b = 0; b < weights.GetBlockCount(); ++b)
        for (const SWeightAttributes& a : weights.GetBlock(b))
            flags.push_back(static_cast<std::uint8_t>((a.edgeCode & 3) | (a.direction ? 4 : 0)));
    if (flags.size() != weights.GetRecordCount()) AfxThrowArchiveException(5);
    return flags;
}

class CCompressor {
public:
    explicit CCompressor(CWeightsBlockReader& weights) : m_flags(EdgeFlags(weights)) {}

    // The words of the block as it stands at file position `start`.
    std::vector<std::uint32_t> WriteBlock(const SBlock& b, std::uint64_t start) {
        CBitStream out(0);
        out.OpenMemory(4096, kStreamWords);
        // Holds the place of the three group offsets, which are patched in once the groups are
        // finished.
        for (int i = 0; i < 3; ++i) out.WriteUInt32(0xFFFFFFFF);
        for (std::uint32_t h : b.head) netcoders::WriteV5(out, h);
        std::uint32_t at[3];
        // This offset counts from the start of the block; the block's place in the file is added
        // at the end.
        at[0] = out.Finish();
        packed::CPackedRunIntColumn offsets;
        offsets.Attach(packed::SRunIntParams{}, &out);
        TwoPasses({&offsets}, b.head[0], [&](std::uint32_t k, bool w) { Offer(offsets, b.offsets[k], w); },
                  [](std::uint32_t) {});

        at[1] = out.Finish();
        std::vector<std::uint8_t> codes(b.head[2]), directions(b.head[2]);
        for (std::uint32_t k = 0; k < b.head[2]; ++k) {
            const std::uint32_t e = b.edges[3 * k + 2];
            // The edge number comes from the block file but indexes flags from the weights file,
            // so a pair that does not match stops here, before group B is written.
            if (e >= m_flags.size()) AfxThrowArchiveException(5);
            codes[k] = m_flags[e] & 3;
            directions[k] = m_flags[e] >> 2;
        }
        packed::CPackedIntColumn lower, span, edge;
        for (auto* c : {&lower, &span, &edge}) c->Attach(packed::CIntParams{}, &out);
        packed::CPackedRunDictColumn code;
        packed::SRunDictParams dict;
        dict.keyMaxBytes = 1;
        code.Attach(dict, &out);
        TwoPasses(
            {&lower, &span, &edge, &code}, b.head[2],
            [&](std::uint32_t k, bool w) {
                const std::uint32_t* r = &b.edges[3 * k];
                Offer(lower, r[0], w);
                // The higher junction can be regained as lower plus span: junctions 10 and 14 are
                // stored as 10 and 4.
                Offer(span, r[1] - r[0], w);
                Offer(edge, r[2], w);
                const packed::SBitValue v{8, &codes[k]};
                w ? code.Write(v) : (void)code.Scan(v);
            },
            [&](std::uint32_t k) { out.WriteBit(directions[k]); });

        // Recorded even when head[4] is 0 and no group follows; the count, not the offset, marks
        // the group as absent.
        at[2] = out.Finish();
        if (b.head[4]) {
            packed::CPackedIntColumn pairs;
            pairs.Attach(packed::CIntParams{}, &out);
            TwoPasses({&pairs}, b.head[4],
                      [&](std::uint32_t k, bool w) {
                          Offer(pairs, b.turns[2 * k], w);
                          Offer(pairs, b.turns[2 * k + 1], w);
                      },
                      [](std::uint32_t) {});
        }
        std::vector<std::uint32_t> words = StreamWords(out);
        // The group offsets are file offsets; the output refuses a block
        // that would pass the 32-bit limit before it is written.
        for (int i = 0; i < 3; ++i) words[i] = static_cast<std::uint32_t>(start + at[i]);
        return words;
    }

private:
    std::vector<std::uint8_t> m_flags;
};

}  // namespace

std::u16string WeightsPathOfBlockFile(const std::u16string& blockPath) {
    // A dot counts only behind the last separator: "a.b\net" has no extension and becomes
    // "a.b\net.wts", just as "a.b\net.tpb" does.
    const std::size_t slash = blockPath.find_last_of(u"\\/");
    const std::size_t dot = blockPath.find_last_of(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return blockPath + u".wts";
    return blockPath.substr(0, dot) + u".wts";
}

bool CompressTopology(const std::u16string& blockPath, const std::u16string& compressedPath, CBuildProgress* progress) {
    try {
        CFile in;
        CFileException error;
        if (!in.Open(blockPath.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
            AfxThrowFileException(CFileException::fileNotFound, -1, blockPath.c_str());
        std::vector<std::uint32_t> header;
        ReadWords(in, header, 8);
        if (header[0] != kBlockFileTag || header[1] != kBlockFileVersion)
            AfxThrowFileException(CFileException::generic, -1, blockPath.c_str());
        const std::uint32_t blocks = header[4];
        if (blocks == 0) AfxThrowArchiveException(5, blockPath.c_str());
        std::vector<std::uint32_t> index;
        in.Seek(header[6], CFile::begin);
        // Each block has three index words, of which only the first, its position in the input, is
        // used below.
        ReadWords(in, index, 3ull * blocks);
        CWeightsBlockReader weights;
        weights.Open(WeightsPathOfBlockFile(blockPath));
        CCompressor compressor(weights);
        // The constructor has copied the flags, so the weights file need not stay open while the
        // blocks are written.
        weights.Close();

        // Dropped unless committed: a failure or a cancel leaves the older file.
        CLevelFileOutput out(compressedPath);
        // That is 32 bytes of header and blocks + 1 table words: 48 for three blocks.
        header[7] = 36 + 4 * blocks;  // where the first block starts here
        out.Words(header);
        const std::uint64_t tableAt = out.Position();
        out.Reserve(4 * (std::uint64_t{blocks} + 1));
        // The filler keeps the table's room in the file. In the end block b lies from table[b] up
        // to table[b + 1].
        std::vector<std::uint32_t> table(blocks + 1, 0xFFFFFFFF);
        out.Words(table);
        table[0] = static_cast<std::uint32_t>(out.Position());
        SBlock block;
        for (std::uint32_t b = 0; b < blocks; ++b) {
            ReadBlock(in, index[3 * b], block);
            const std::vector<std::uint32_t> words = compressor.WriteBlock(block, out.Position());
            out.Reserve(4 * std::uint64_t{words.size()});
            out.Words(words);
            table[b + 1] = static_cast<std::uint32_t>(out.Position());
            // Reported with the index of the block just done, so three blocks give 0, 33.3 and
            // 66.7; 100 is not reached here.
            if (progress) progress->SetPosition(b * 100.0 / blocks);
        }
        in.Close();
        // The real table has to replace the filler before Commit gives the file its name.
        out.SeekTo(tableAt);
        out.Words(table);
        out.Commit();
        return true;
    } catch (CException* e) {
        e->Delete();
        ReportCode(3);
        return false;
    }
}

}  // namespace netbuild
