/*
 * Turns the compressed topology into one count per directed edge and patches those counts into the
 * weights file in place. CountStaticValencies walks the topology block by block and asks
 * CountOpenMovements for the free continuations of each arriving edge, collecting them in an array
 * in memory. ComputeStaticValencies takes the number of edges from the weights header, finishes
 * the counting, and then opens the weights file for writing. Edge numbers in the topology serve
 * directly as record numbers in the weights file.
 */
#include "engine/network/build/valencies/StaticValencies.h"

#include <algorithm>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

using decore::StoreUInt16;

namespace {

constexpr std::uint32_t kMaxValency = 65535;
// Search direction of the walks: mode 0 gives the edges arriving at a
// junction, mode 1 those leaving it.
constexpr std::uint32_t kArriving = 0, kLeaving = 1;
// Turn pairs keyed by the edge a forward search arrives on.
constexpr std::uint32_t kForwardTurns = 1;

// The free movements at the junction for a vehicle arriving on `arriving`.
std::uint32_t CountOpenMovements(const CTopologyBlock& block, std::uint32_t junction, std::uint32_t arriving) {
    SAdjacencyIterator it;
    STurnCursor turns;
    // Bit 0 of a directed number is the direction and the rest is the edge, so the cursor is set
    // on the arriving edge's turn pairs once and serves every leaving edge in the loop below.
    if (!block.BeginAdjacency(junction, kLeaving, it) || !block.BeginTurns(arriving >> 1, kForwardTurns, turns))
        AfxThrowNotSupportedException();
    std::uint32_t count = 0;
    SAdjacentEdge step;
    bool end = false;
    while (true) {
        if (!block.NextAdjacent(true, step, it, &end)) AfxThrowNotSupportedException();
        if (end) break;
        // Compared without the direction bit: arriving on 14, both 14 and 15 are edge 7 and are
        // passed over.
        if (step.directed >> 1 == arriving >> 1) continue;
        double cost = 0;
        if (!block.GetTurnCost(step.directed >> 1, turns, &cost)) AfxThrowNotSupportedException();
        if (cost == 0) ++count;
    }
    return count;
}

}  // namespace

std::vector<std::uint16_t> CountStaticValencies(const std::u16string& compressedTopologyPath, std::uint32_t edges) {
    CExtRouteFile file;
    file.Open(compressedTopologyPath.c_str());
    std::vector<std::uint16_t> counts(std::size_t{edges} * 2, 0);
    // One block at a time: every directed edge that arrives at a junction
    // of the block is counted there.
    CBlockCacheTable table;
    table.SetCapacity(1);
    for (std::uint32_t n = 0; n < file.GetBlockCount(); ++n) {
        CVirtualRef<CTopologyBlock> block(new CTopologyBlock(&file, n));
        block->Bind(&table, n);
        block->Enter();
        const std::uint32_t first = block->GetFirstJunction();
        for (std::uint32_t j = first; j - first < block->GetJunctionCount(); ++j) {
            SAdjacencyIterator it;
            if (!block->BeginAdjacency(j, kArriving, it)) AfxThrowNotSupportedException();
            SAdjacentEdge step;
            bool end = false;
            while (true) {
                if (!block->NextAdjacent(false, step, it, &end)) AfxThrowNotSupportedException();
                if (end) break;
                // An edge below the limit also keeps step.directed at most 2 * edges - 1, the last
                // element of counts, so the store below stays inside the array.
                if (step.directed >> 1 >= edges)
                    ThrowIMException(-16, compressedTopologyPath.c_str(), u"an edge beyond the weights records");
                const std::uint32_t c = CountOpenMovements(*block.Get(), j, step.directed);
                if (c >= kMaxValency) ThrowIMException(-16, compressedTopologyPath.c_str(), u"a valency of 65535 or more");
                counts[step.directed] = static_cast<std::uint16_t>(c);
            }
        }
    }
    return counts;
}

bool ComputeStaticValencies(const std::u16string& compressedTopologyPath, const std::u16string& weightsPath,
                            CBuildProgress* progress) {
    CFile file;
    try {
        std::uint32_t n = 0;
        {
            // The reader has its own scope because it opens the file with writers denied; its
            // handle must be closed before the file is opened again for reading and writing.
            CWeightsFile weights;
            if (!weights.OpenRead(weightsPath)) ThrowIMException(-16, weightsPath.c_str());
            n = weights.GetRecordCount();
        }
        const std::vector<std::uint16_t> counts = CountStaticValencies(compressedTopologyPath, n);
        CFileException error;
        if (!file.Open(weightsPath.c_str(), CFile::modeReadWrite | CFile::typeBinary, &error))
            ThrowIMException(-16, weightsPath.c_str());
        // Opening takes the record count from the header without comparing it to the file size, so
        // it is checked before the first chunk changes: 3 records need 40 + 3 * 64 = 232 bytes.
        if (file.GetLength() < kWeightsHeaderBytes + std::uint64_t{n} * kWeightRecordBytes)
            ThrowIMException(-16, weightsPath.c_str(), u"fewer records than its header says");
        constexpr std::uint32_t kChunk = 1024;
        std::vector<BYTE> records(std::size_t{kChunk} * kWeightRecordBytes);
        for (std::uint32_t first = 0; first < n; first += kChunk) {
            // With no records the loop is not entered, so n is not zero in this division. With
            // 4096 records the steps report 0, 25, 50 and 75.
            if (progress) progress->SetPosition(static_cast<double>(std::uint64_t{first} * 100 / n));
            const std::uint32_t count = std::min(n - first, kChunk);
            const LONGLONG at = kWeightsHeaderBytes + LONGLONG{first} * kWeightRecordBytes;
            const UINT bytes = count * kWeightRecordBytes;
            file.Seek(at, CFile::begin);
            if (file.Read(records.data(), bytes) != bytes) ThrowIMException(-16, weightsPath.c_str());
            for (std::uint32_t k = 0; k < count; ++k) {
                BYTE* r = &records[std::size_t{k} * kWeightRecordBytes];
                const std::size_t e = first + k;
                // The ends cross over: edge 3 takes bytes 52-53 from counts[7] and bytes 54-55
                // from counts[6]. The rest of the record goes back as it was read.
                StoreUInt16(r + 52, counts[2 * e + 1]);
                StoreUInt16(r + 54, counts[2 * e]);
            }
            // Reading moved the position past the chunk, so it is set back to overwrite the same
            // records.
            file.Seek(at, CFile::begin);
            file.Write(records.data(), bytes);
        }
        file.Close();
        if (progress) progress->SetPosition(100);
        return true;
    } catch (CException* e) {
        e->Delete();
        // Chunks written before the failure stay in the file. Abort closes the handle without
        // raising another exception.
        file.Abort();
        return false;
    } catch (...) {
        file.Abort();
        throw;
    }
}

}  // namespace netbuild
