/*
 * Reads a level's weights work file block by block, writes each block as packed columns and fills
 * in the table of block positions at the end. The public call passes WriteLevelFile a callback
 * that does the whole compression. That callback opens the work file once for a single header
 * word, then again through a block reader. Each block gets its own bit stream and columns, so
 * nothing in a block's coding depends on the blocks before it.
 */
#include "engine/network/build/levelweights/WeightsCompressor.h"

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

// One block: all columns scanned, then written record by record with the
// direction bit last.
std::vector<std::uint32_t> WriteBlock(const std::vector<SWeightAttributes>& records, bool sectors) {
    // The columns share this stream, so a record's values lie next to each other and must be read
    // back in the order written below.
    CBitStream out(0);
    out.OpenMemory(4096, 4096);
    packed::CPackedRunIntColumn values;
    values.Attach(packed::SRunIntParams{}, &out);
    packed::SRunDictParams codeParams;
    codeParams.keyMaxBytes = 1;
    packed::CPackedRunDictColumn codes;
    codes.Attach(codeParams, &out);
    packed::CPackedIntColumn sectorColumn;
    sectorColumn.Attach(netcoders::CIntCoderParams{}, &out);
    values.BeginScan();
    codes.BeginScan();
    if (sectors) sectorColumn.BeginScan();
    // Looked up once a block. The text is printed through "%s", so format characters inside it are
    // not interpreted.
    const std::u16string invalid = BuildCodeText(11);
    for (const SWeightAttributes& r : records) {
        values.ScanInt(static_cast<std::int32_t>(r.edgeValue));
        codes.Scan({8, &r.edgeCode});
        if (sectors) {
            sectorColumn.ScanInt(r.sectorStart);
            sectorColumn.ScanInt(r.sectorEnd);
            if (r.sectorStart > 12 || r.sectorEnd > 12) CBuildLog::Message(u"%s", 11, invalid.c_str());
        }
    }
    if (values.EndScan() != 1 || codes.EndScan() != 1 || (sectors && sectorColumn.EndScan() != 1))
        AfxThrowPlainException();
    // Each column in use opens its write pass before the first record, because the records then
    // interleave the columns. This loop must offer the same values in the same order as the scan.
    values.BeginWrite();
    codes.BeginWrite();
    if (sectors) sectorColumn.BeginWrite();
    for (const SWeightAttributes& r : records) {
        values.WriteInt(static_cast<std::int32_t>(r.edgeValue));
        codes.Write({8, &r.edgeCode});
        if (sectors) {
            sectorColumn.WriteInt(r.sectorStart);
            sectorColumn.WriteInt(r.sectorEnd);
        }
        out.WriteBit(r.direction & 1);
    }
    if (values.EndWrite() == 0 || codes.EndWrite() == 0 || (sectors && sectorColumn.EndWrite() == 0))
        AfxThrowPlainException();
    return StreamWords(out);
}

void CompressFile(const std::u16string& weightsPath, const std::u16string& path, CBuildProgress* progress,
                  bool sectors) {
    CWeightsFile header;
    if (!header.OpenRead(weightsPath)) ThrowIMException(-16, (weightsPath + u": not a weights work file").c_str());
    const std::uint32_t word3 = header.GetHeaderWord3();
    header.Close();
    CWeightsBlockReader reader;
    reader.Open(weightsPath);
    reader.SetBlockSize(kCompressedWeightsBlock);
    const std::uint32_t n = reader.GetRecordCount(), blocks = reader.GetBlockCount();
    // Refused before the output is created, so an empty level leaves no partly written file.
    if (blocks == 0) ThrowIMException(-16, (weightsPath + u": the level has no edges").c_str());
    CLevelFileOutput out(path);
    out.Word(kCompressedWeightsTag);
    out.Word(n);
    out.Word(word3);
    out.Word(kCompressedWeightsBlock);
    out.Word(sectors ? 1 : 0);
    const std::uint64_t table = out.Position();
    // Placeholders, one per block and one for the end of the last. With 6001 records there are 2
    // blocks, so 3 words follow the 20 header bytes and the first block starts at byte 32.
    for (std::uint32_t b = 0; b <= blocks; ++b) out.Word(0xFFFFFFFFu);
    std::vector<std::uint32_t> offsets{static_cast<std::uint32_t>(out.Position())};
    for (std::uint32_t b = 0; b < blocks; ++b) {
        out.Words(WriteBlock(reader.GetBlock(b), sectors));
        // The end of this block is also the start of the next one.
        offsets.push_back(static_cast<std::uint32_t>(out.Position()));
        // Reports the share finished before this block: 4 blocks give 0, 25, 50 and 75.
        if (progress) progress->SetPosition(static_cast<double>(std::uint64_t{b} * 100 / blocks));
    }
    reader.Close();
    // The list has exactly as many words as were reserved, so writing it here leaves the block
    // data alone.
    out.SeekTo(table);
    out.Words(offsets);
    out.Commit();
}

}  // namespace

void CWeightsCompressor::Compress(const std::u16string& weightsPath, const std::u16string& compressedPath,
                                  CBuildProgress* progress, bool sectors) {
    WriteLevelFile(compressedPath, weightsPath, [&] { CompressFile(weightsPath, compressedPath, progress, sectors); });
}

}  // namespace netbuild
