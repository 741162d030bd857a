#include "engine/network/build/compression/TopologyCompressor.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/core/io/Coding.h"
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

constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 32;

struct SBlock {
    std::uint32_t head[5] = {};
    std::vector<std::uint32_t> offsets, edges, turns;  // 1, 3 and 2 words a record
};

void ReadWords(CFile& file, std::vector<std::uint32_t>& out, std::uint64_t count) {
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
    for (auto* c : columns) c->BeginScan();
    for (std::uint32_t k = 0; k < records; ++k) each(k, false);
    bool found = true;
    for (auto* c : columns) found = c->EndScan() == 1 && found;
    if (!found) AfxThrowArchiveException(5);
    for (auto* c : columns) c->BeginWrite();
    for (std::uint32_t k = 0; k < records; ++k) {
        each(k, true);
        after(k);
    }
    bool closed = true;
    for (auto* c : columns) closed = c->EndWrite() != 0 && closed;
    if (!closed) AfxThrowArchiveException(5);
}

void Offer(packed::CPackedColumn& c, std::uint32_t v, bool write) {
    const auto i = static_cast<std::int32_t>(v);
    write ? c.WriteInt(i) : (void)c.ScanInt(i);
}

class CCompressor {
public:
    CCompressor(CBitStream& out, CWeightsBlockReader& weights) : m_out(out), m_weights(weights) {}

    // The block at the stream's position; answers the position after it.
    std::uint64_t WriteBlock(const SBlock& b) {
        const std::uint32_t start = m_out.GetBytePosition();
        for (int i = 0; i < 3; ++i) m_out.WriteUInt32(0xFFFFFFFF);
        for (std::uint32_t h : b.head) netcoders::WriteV5(m_out, h);
        std::uint32_t at[3];
        at[0] = Pad();
        packed::CPackedRunIntColumn offsets;
        offsets.Attach(packed::SRunIntParams{}, &m_out);
        TwoPasses({&offsets}, b.head[0], [&](std::uint32_t k, bool w) { Offer(offsets, b.offsets[k], w); },
                  [](std::uint32_t) {});

        at[1] = Pad();
        std::vector<std::uint8_t> codes(b.head[2]), directions(b.head[2]);
        for (std::uint32_t k = 0; k < b.head[2]; ++k) {
            std::uint32_t block = 0, index = 0;
            if (!m_weights.Locate(b.edges[3 * k + 2], &block, &index)) AfxThrowArchiveException(5);
            const SWeightAttributes& a = m_weights.GetBlock(block)[index];
            codes[k] = a.edgeCode;
            directions[k] = a.direction;
        }
        packed::CPackedIntColumn lower, span, edge;
        for (auto* c : {&lower, &span, &edge}) c->Attach(packed::CIntParams{}, &m_out);
        packed::CPackedRunDictColumn code;
        packed::SRunDictParams dict;
        dict.keyMaxBytes = 1;
        code.Attach(dict, &m_out);
        TwoPasses(
            {&lower, &span, &edge, &code}, b.head[2],
            [&](std::uint32_t k, bool w) {
                const std::uint32_t* r = &b.edges[3 * k];
                Offer(lower, r[0], w);
                Offer(span, r[1] - r[0], w);
                Offer(edge, r[2], w);
                const packed::SBitValue v{8, &codes[k]};
                w ? code.Write(v) : (void)code.Scan(v);
            },
            [&](std::uint32_t k) { m_out.WriteBit(directions[k]); });

        at[2] = Pad();
        if (b.head[4]) {
            packed::CPackedIntColumn pairs;
            pairs.Attach(packed::CIntParams{}, &m_out);
            TwoPasses({&pairs}, b.head[4],
                      [&](std::uint32_t k, bool w) {
                          Offer(pairs, b.turns[2 * k], w);
                          Offer(pairs, b.turns[2 * k + 1], w);
                      },
                      [](std::uint32_t) {});
        }
        const std::uint32_t end = Pad();
        m_out.Seek(start);
        for (std::uint32_t o : at) m_out.WriteUInt32(o);
        m_out.Finish();
        m_out.Seek(end);
        return end;
    }

    // Pads to a word boundary; refuses positions the 32-bit offsets cannot hold.
    std::uint32_t Pad() {
        const std::uint32_t at = m_out.Finish();
        if (m_out.GetFileLength() >= kOffsetLimit) AfxThrowArchiveException(5, m_out.GetPath());
        return at;
    }

private:
    CBitStream& m_out;
    CWeightsBlockReader& m_weights;
};

}  // namespace

std::u16string WeightsPathOfBlockFile(const std::u16string& blockPath) {
    const std::size_t slash = blockPath.find_last_of(u"\\/");
    const std::size_t dot = blockPath.find_last_of(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return blockPath + u".wts";
    return blockPath.substr(0, dot) + u".wts";
}

bool CompressTopology(const std::u16string& blockPath, const std::u16string& compressedPath, CBuildProgress* progress) {
    const std::u16string temporary = compressedPath + u".tmp";
    CBitStream out(0);
    bool opened = false;
    auto discard = [&] {
        if (opened) out.Release();
        DeleteFileW(temporary.c_str());
    };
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
        ReadWords(in, index, 3ull * blocks);
        CWeightsBlockReader weights;
        weights.Open(WeightsPathOfBlockFile(blockPath));

        out.Open(temporary.c_str(), 1024);
        opened = true;
        header[7] = 36 + 4 * blocks;  // where the first block starts here
        for (std::uint32_t w : header) out.WriteUInt32(w);
        std::vector<std::uint32_t> table(blocks + 1, 0xFFFFFFFF);
        for (std::uint32_t w : table) out.WriteUInt32(w);
        CCompressor compressor(out, weights);
        table[0] = compressor.Pad();
        SBlock block;
        for (std::uint32_t b = 0; b < blocks; ++b) {
            ReadBlock(in, index[3 * b], block);
            table[b + 1] = static_cast<std::uint32_t>(compressor.WriteBlock(block));
            if (progress) progress->SetPosition(b * 100.0 / blocks);
        }
        out.Seek(32);
        for (std::uint32_t w : table) out.WriteUInt32(w);
        out.Close();
        opened = false;
        in.Close();
        if (!MoveFileExW(temporary.c_str(), compressedPath.c_str(), MOVEFILE_REPLACE_EXISTING))
            AfxThrowFileException(CFileException::accessDenied, -1, compressedPath.c_str());
        return true;
    } catch (CException* e) {
        e->Delete();
        discard();
        ReportCode(3);
        return false;
    } catch (...) {
        discard();
        throw;
    }
}

}  // namespace netbuild
