/*
 * Runs the compression of one level as a fixed chain of writers working from file to file.
 * CompressLevel drives it: it reads the value file header into m_valueHeader, has the topology
 * written, appends that header to it, then goes on to the weights, the valencies, the edge
 * attributes and the optional maps. The order matters, since the valencies are computed from the
 * compressed topology and the edge attributes are made from the weights file that then holds them.
 * A failure after writing has begun removes the level's outputs, while an earlier one leaves them
 * alone.
 */
#include "engine/network/build/compression/LevelCompression.h"

#include <memory>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/levelmaps/LevelMapCompressor.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/valencies/StaticValencies.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netbuild {

using decore::LoadUInt32;
using decore::StoreUInt32;

// The weights file is not passed in: the writer finds it by replacing the extension of blockPath,
// so both work files must share folder and base name.
bool CLevelCompressor::CompressTopology(const std::u16string& blockPath, const std::u16string& compressedPath,
                                        CBuildProgress* progress) {
    return netbuild::CompressTopology(blockPath, compressedPath, progress);
}

void CLevelCompressor::CompressWeights(const std::u16string& weightsPath, const std::u16string& compressedPath,
                                       bool sectors, CBuildProgress* progress) {
    CWeightsCompressor().Compress(weightsPath, compressedPath, progress, sectors);
}

void CLevelCompressor::WriteEdgeAttributes(const std::u16string& weightsPath, const std::u16string& attributePath,
                                           const std::u16string& turnParticipationPath, const SLevelOptions& options,
                                           CBuildProgress* progress) {
    CEdgeAttributeWriter().Write(weightsPath, attributePath, turnParticipationPath, progress, options);
}

void CLevelCompressor::CompressInterLevelMap(const std::u16string& mapPath, const std::u16string& compressedPath,
                                             CBuildProgress* progress) {
    CInterLevelMapCompressor().Compress(mapPath, compressedPath, progress);
}

void CLevelCompressor::WriteJunctionMap(const std::u16string& listPath, const std::u16string& compressedPath,
                                        CBuildProgress* progress) {
    CJunctionMapWriter().Write(listPath, compressedPath, progress);
}

// Adds up the phase weights and scales them to 100, so a phase that does not run gets an empty
// band and the others widen. The first level without maps has a total of 53 and bounds of about
// 34, 43.4, 52.8 and then 100 three times; a higher level with both maps has a total of 100 and
// the bounds 18, 23, 23, 48, 98 and 100.
SCompressionShares LevelCompressionShares(std::uint32_t levelIndex, bool interLevelMap, bool junctionList) {
    const double u = levelIndex == 0 ? 5 : 0, v = interLevelMap ? 50 : 0, w = junctionList ? 2 : 0;
    const double a = 1.0 / (48 + u + v + w);
    SCompressionShares s;
    s.m[0] = 1800 * a;
    s.m[1] = s.m[0] + 500 * a;
    s.m[2] = s.m[1] + 100 * u * a;
    s.m[3] = s.m[2] + 2500 * a;
    s.m[4] = s.m[3] + 100 * v * a;
    s.m[5] = s.m[4] + 100 * w * a;
    return s;
}

// m_valueHeader changes only after the length, the tag and the second word have passed, so a false
// result leaves the earlier header in place.
bool CRouteBuildContext::ReadValueFileHeader(const std::u16string& path) {
    try {
        CFile file;
        CFileException error;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary, &error)) return false;
        std::array<std::uint8_t, 20> header{};
        const UINT got = file.Read(header.data(), static_cast<UINT>(header.size()));
        file.Close();
        if (got != header.size() || LoadUInt32(header.data()) != kValueFileTag || LoadUInt32(header.data() + 4) != 1)
            return false;
        m_valueHeader = header;
        return true;
    } catch (CException* e) {
        // An MFC exception caught by pointer belongs to the handler; without Delete the object
        // would leak.
        e->Delete();
        return false;
    }
}

// Needs a header already taken in by ReadValueFileHeader, and puts it behind the last byte of the
// finished topology file.
bool CRouteBuildContext::AppendValueFileHeader(const std::u16string& path, bool oneWays, bool turns) {
    // Declared outside the try so that the handler can still reach it; Abort closes the file
    // without throwing.
    CFile file;
    try {
        CFileException error;
        if (!file.Open(path.c_str(), CFile::modeWrite | CFile::modeNoTruncate | CFile::typeBinary, &error))
            return false;
        file.SeekToEnd();
        // This replaces the word that came from the value file: 3 when both kinds of information
        // are missing, 2 when only the turns are, 0 when both are there.
        StoreUInt32(m_valueHeader.data() + 12, (oneWays ? 0u : 1u) | (turns ? 0u : 2u));
        file.Write(m_valueHeader.data(), static_cast<UINT>(m_valueHeader.size()));
        file.Flush();
        file.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
}

namespace {

// After a failure or a cancel the level's files would mix two builds (the
// router takes a ".wt2" of an earlier build beside a new ".tpc"): none of
// them stays.
void DiscardLevelFiles(const SLevelCompression& f) {
    // The results are ignored, as a file may not have been made yet when the step stops.
    for (const std::u16string* path : {&f.compressedTopology, &f.compressedWeights, &f.edgeAttributes})
        DeleteFileW(path->c_str());
    // These are the tests CompressLevel uses, so a map this level does not make is not deleted
    // either.
    if (!f.interLevelMap.empty()) DeleteFileW(f.compressedInterLevelMap.c_str());
    if (!f.junctionList.empty()) DeleteFileW(f.levelJunctionMap.c_str());
}

}  // namespace

bool CRouteBuildContext::CompressLevel(const SLevelCompression& f, CBuildProgress* progress) {
    // Stays false during the checks that touch no output, so that an unreadable value file or a
    // bad level index does not cost the level its earlier files.
    bool writing = false;
    try {
        CLevelCompressor compressor;
        CProgressRange range(progress);
        auto text = [progress](std::int32_t code) {
            if (progress) progress->SetText(BuildCodeText(code));
        };
        const SCompressionShares s =
            LevelCompressionShares(f.levelIndex, !f.interLevelMap.empty(), !f.junctionList.empty());
        range.SetRange(0, s.m[0]);
        if (!ReadValueFileHeader(current.values)) AfxThrowNotSupportedException();
        // levelIndex counts from 0; this test covers the unchecked levelOptions access further
        // down.
        if (f.levelIndex >= levelOptions.size()) AfxThrowNotSupportedException();
        text(1093);
        writing = true;
        if (!compressor.CompressTopology(f.topologyBlocks, f.compressedTopology, &range))
            AfxThrowNotSupportedException();
        if (!AppendValueFileHeader(f.compressedTopology, f.oneWays, f.turns)) AfxThrowNotSupportedException();
        text(1094);
        range.SetRange(s.m[0], s.m[1]);
        compressor.CompressWeights(f.weights, f.compressedWeights, f.sectors, &range);
        // The valencies go into the weights work file after the compressed
        // weights are made from it: only the edge attributes carry them.
        if (f.levelIndex == 0) {
            range.SetRange(s.m[1], s.m[2]);
            if (!ComputeStaticValencies(f.compressedTopology, f.weights, &range))
                ThrowIMException(-16, f.compressedTopology.c_str(), u"static valencies");
        }
        // Above the first level m[1] equals m[2], so this band follows the weights without a gap.
        range.SetRange(s.m[2], s.m[3]);
        compressor.WriteEdgeAttributes(f.weights, f.edgeAttributes, f.turnParticipation, levelOptions[f.levelIndex],
                                       &range);
        if (!f.interLevelMap.empty()) {
            range.SetRange(s.m[3], s.m[4]);
            text(1095);
            compressor.CompressInterLevelMap(f.interLevelMap, f.compressedInterLevelMap, &range);
        }
        if (!f.junctionList.empty()) {
            range.SetRange(s.m[4], s.m[5]);
            compressor.WriteJunctionMap(f.junctionList, f.levelJunctionMap, &range);
        }
        if (progress) progress->SetPosition(100);
        text(1096);
        return true;
    } catch (CException* e) {
        e->Delete();
        if (writing) DiscardLevelFiles(f);
        CBuildLog::Message(u"%s", 225, BuildCodeText(225).c_str());
        return false;
    } catch (...) {
        // Anything that is not a CException gets the same clean-up but goes on to the caller, who
        // has to expect an exception as well as a false result.
        if (writing) DiscardLevelFiles(f);
        throw;
    }
}

}  // namespace netbuild
