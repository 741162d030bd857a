#include "engine/network/build/levelmaps/LevelMapCompressor.h"

#include <algorithm>
#include <vector>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

std::vector<std::uint32_t> MapBlock(const std::vector<CInterLevelMapReader::SRecord>& records) {
    CBitStream out(0);
    out.OpenMemory(4096, 1024);
    packed::CPackedIntColumn columns[3];
    for (auto& c : columns) {
        c.Attach(packed::CIntParams(), &out);
        c.BeginScan();
    }
    for (const auto& r : records) {
        columns[0].ScanInt(static_cast<std::int32_t>(r.key));
        columns[1].ScanInt(static_cast<std::int32_t>(r.value));
        columns[2].ScanInt(static_cast<std::int32_t>(r.first));
        columns[2].ScanInt(static_cast<std::int32_t>(r.second));
    }
    for (auto& c : columns)
        if (c.EndScan() != 1) AfxThrowPlainException();
    for (auto& c : columns) c.BeginWrite();
    for (const auto& r : records) {
        columns[0].WriteInt(static_cast<std::int32_t>(r.key));
        columns[1].WriteInt(static_cast<std::int32_t>(r.value));
        columns[2].WriteInt(static_cast<std::int32_t>(r.first));
        columns[2].WriteInt(static_cast<std::int32_t>(r.second));
        out.WriteBit(r.flags & 1);
    }
    for (auto& c : columns)
        if (c.EndWrite() == 0) AfxThrowPlainException();
    return StreamWords(out);
}

std::vector<std::uint32_t> ValueBlock(const std::uint32_t* values, std::uint32_t n) {
    CBitStream out(0);
    out.OpenMemory(4096, 4096);
    packed::CPackedIntColumn column;
    column.Attach(packed::CIntParams(), &out);
    column.BeginScan();
    for (std::uint32_t i = 0; i < n; ++i) column.ScanInt(static_cast<std::int32_t>(values[i]));
    if (column.EndScan() != 1) ThrowIMException(-16);
    column.BeginWrite();
    for (std::uint32_t i = 0; i < n; ++i) column.WriteInt(static_cast<std::int32_t>(values[i]));
    if (column.EndWrite() == 0) ThrowIMException(-16);
    return StreamWords(out);
}

void CompressMap(const std::u16string& mapPath, const std::u16string& path, CBuildProgress* progress) {
    CInterLevelMapReader reader;
    reader.Open(mapPath);
    const std::uint32_t blocks = reader.GetBlockCount();
    if (blocks == 0) ThrowIMException(-16, (mapPath + u": the inter-level map has no blocks").c_str());
    CLevelFileOutput out(path);
    out.Words({kInterLevelMapTag, reader.GetRecordCount(), blocks, reader.GetRecordsPerBlock(), 1000000});
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const auto& records = reader.GetBlock(b);
        out.Word(records.empty() ? 0 : records.front().key);
    }
    const std::uint64_t table = out.Position();
    for (std::uint32_t b = 0; b <= blocks; ++b) out.Word(0xFFFFFFFFu);
    std::vector<std::uint32_t> offsets{static_cast<std::uint32_t>(out.Position())};
    for (std::uint32_t b = 0; b < blocks; ++b) {
        out.Words(MapBlock(reader.GetBlock(b)));
        offsets.push_back(static_cast<std::uint32_t>(out.Position()));
        if (progress) progress->SetPosition(static_cast<double>(std::uint64_t{b} * 100 / blocks));
    }
    reader.Close();
    out.SeekTo(table);
    out.Words(offsets);
    out.Commit();
}

void WriteJunctionMap(const std::u16string& listPath, const std::u16string& path, CBuildProgress* progress) {
    CJunctionListFile list;
    list.Read(listPath);
    const std::vector<std::uint32_t>& values = list.List();
    const auto m = static_cast<std::uint32_t>(values.size());
    const std::uint32_t blocks = m / kJunctionMapBlock + 1;
    CLevelFileOutput out(path);
    out.Words({kJunctionMapTag, 0x01000000u, 20, 0xFFFFFFFFu, 0xFFFFFFFFu, m, kJunctionMapBlock, blocks});
    const std::uint64_t table = out.Position();
    for (std::uint32_t k = 0; k < blocks; ++k) out.Word(0xFFFFFFFFu);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t k = 0; k < blocks; ++k) {
        offsets.push_back(static_cast<std::uint32_t>(out.Position()));
        const std::uint32_t first = k * kJunctionMapBlock;
        const std::uint32_t n = std::min(m - first, kJunctionMapBlock);
        out.Words(ValueBlock(values.data() + first, n));
        if (progress) progress->SetPosition(static_cast<double>(std::uint64_t{k} * 50 / blocks));
    }
    list.Close();
    out.SeekTo(table);
    out.Words(offsets);
    out.Commit();
}

}  // namespace

void CInterLevelMapCompressor::Compress(const std::u16string& mapPath, const std::u16string& compressedPath,
                                        CBuildProgress* progress) {
    WriteLevelFile(compressedPath, mapPath, [&] { CompressMap(mapPath, compressedPath, progress); });
}

void CJunctionMapWriter::Write(const std::u16string& listPath, const std::u16string& compressedPath,
                               CBuildProgress* progress) {
    WriteLevelFile(compressedPath, listPath, [&] { WriteJunctionMap(listPath, compressedPath, progress); });
}

}  // namespace netbuild
