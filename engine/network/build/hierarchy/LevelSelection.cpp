/*
 * Picks the level n edges that go up and writes them as a compact, renumbered candidate level.
 * Begin opens the level's files, loads the include and exclude lists and runs the filter over the
 * street table; Process tests the edges one by one, then writes topology, weights, junctions, maps
 * and turn pairs; End lets the inputs go. The steps share m_taken and m_junctions, two ascending
 * lists in which the position of an old number is its new number. The lists are searched by
 * bisection, so they have to be sorted before use.
 */
#include "engine/network/build/hierarchy/LevelSelection.h"

#include <algorithm>
#include <array>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/hierarchy/LevelFiles.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

// Valid only for an ascending list; duplicates do no harm.
bool Holds(const std::vector<std::uint32_t>& sorted, std::uint32_t v) {
    return std::binary_search(sorted.begin(), sorted.end(), v);
}

// Gives the new number of an old one: in {12, 40, 77} the number 40 becomes 1. A number that is
// not in the list gets its insertion point, so callers pass only numbers known to be there.
std::uint32_t PositionOf(const std::vector<std::uint32_t>& sorted, std::uint32_t v) {
    return static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the classes
// held by unique_ptr, and destroying those needs the full types.
CLevelTopologyBuilder::CLevelTopologyBuilder() = default;
CLevelTopologyBuilder::~CLevelTopologyBuilder() = default;

void CLevelTopologyBuilder::Init(const SLevelSelectionFiles& files, int level) {
    m_files = files;
    m_level = level;
}

// Reads a flat array of 32-bit numbers and sorts it for Holds. A file that cannot be opened is
// reported but does not stop the build: the list stays empty and present is left untouched. Only a
// failure while reading returns false.
bool CLevelTopologyBuilder::LoadIdList(const std::u16string& path, std::vector<std::uint32_t>& out, bool* present) {
    out.clear();
    if (path.empty()) return true;
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
        ReportCode(48, path.c_str());
        return true;
    }
    try {
        const ULONGLONG length = file.GetLength();
        // Rounds down to whole numbers: a file of 10 bytes gives 8 bytes, two entries, and the
        // last two bytes are ignored.
        std::vector<BYTE> bytes(static_cast<std::size_t>(length / 4 * 4));
        if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
            AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
        out.resize(bytes.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = decore::LoadUInt32(bytes.data() + 4 * i);
        std::sort(out.begin(), out.end());
        // Set even for a file of length zero, which is why Process also checks that the include
        // list has entries.
        if (present) *present = true;
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    out.clear();
    ReportCode(49, path.c_str());
    return false;
}

// Prepares the inputs and evaluates the filter once, so that testing an edge later is a search in
// m_selected rather than a new query. MFC exceptions end here and become false.
bool CLevelTopologyBuilder::Begin() {
    try {
        const std::u16string section = LevelSection(m_level);
        m_filter = LevelParameter(section, u"Filter", 8192);
        m_shapeField = LevelParameter(u"FieldNames", u"Shape", 261);
        m_elevationFrom = LevelParameter(u"FieldNames", u"ElevationFrom", 261);
        m_elevationTo = LevelParameter(u"FieldNames", u"ElevationTo", 261);
        m_elevations = GetBuildParamInt(u"Main", u"Elevations", 0) != 0;

        m_topology = std::make_unique<CTopologyFile>();
        if (!m_topology->OpenRead(m_files.topology)) {
            ReportCode(51, m_files.topology.c_str());
            return false;
        }
        m_weights = std::make_unique<CWeightsFile>();
        if (!m_weights->OpenRead(m_files.weights)) {
            ReportCode(51, m_files.weights.c_str());
            return false;
        }
        // LoadIdList only ever sets the flag to true, so it is cleared first.
        m_includePresent = false;
        if (!LoadIdList(m_files.include, m_include, &m_includePresent)) return false;
        if (!LoadIdList(m_files.exclude, m_exclude, nullptr)) return false;

        m_streets = std::make_unique<CSourceTableReader>();
        m_streets->Open(m_files.streets, m_shapeField);
        m_selected.clear();
        if (!m_filter.empty()) {
            // Only this level's streets are asked about; an answer empty
            // among them is taken from the whole table, which tells a
            // filter that matches nothing from one that matches elsewhere.
            std::vector<std::uint32_t> streets;
            // The restricted query is used only when the level covers less than half of the table:
            // with 1000 streets, 499 qualify and 500 do not. If a weight record cannot be read,
            // the list is incomplete and the whole table is asked.
            const bool within = LevelStreets(streets) && streets.size() < m_streets->GetCount() / 2;
            if (!m_streets->Select(m_filter, m_selected, within ? &streets : nullptr)) return false;
            // After this second query m_selected may hold only streets outside the level. Process
            // then takes the normal path rather than the empty one, and the edges still have to
            // match one by one.
            if (within && m_selected.empty() && !m_streets->Select(m_filter, m_selected)) return false;
        }
        AnnounceStart(1020);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Several edges can come from one street record, hence the removal of duplicates after sorting;
// the query and the size comparison in Begin work on distinct streets.
bool CLevelTopologyBuilder::LevelStreets(std::vector<std::uint32_t>& out) {
    out.clear();
    const std::uint32_t count = m_weights->GetRecordCount();
    out.reserve(count);
    for (std::uint32_t e = 0; e < count; ++e) {
        SWeightRecord record;
        if (!m_weights->ReadRecord(e, record)) return false;
        out.push_back(record.objectId);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Reads from the record m_streets stands on, so Seek has to come first. The field may be an
// integer or a text holding a number; if it is neither, the exception makes Process fail.
std::int32_t CLevelTopologyBuilder::ReadElevation(const std::u16string& field) {
    std::int32_t value = 0;
    if (m_streets->GetInt(field, &value)) return value;
    std::u16string text;
    if (m_streets->GetString(field, text)) return static_cast<std::int32_t>(WideStrToInt64(text.c_str()));
    ReportCode(53, field.c_str());
    AfxThrowUserException();
}

// Exclusion is tested first and so wins over both the filter and the include list. The shape is
// read last, and only for edges that passed the cheaper tests.
bool CLevelTopologyBuilder::IsEdgeSelected(std::uint32_t edge) {
    if (Holds(m_exclude, edge)) return false;
    SWeightRecord record;
    if (!m_weights->ReadRecord(edge, record)) AfxThrowFileException(CFileException::endOfFile, -1,
                                                                    m_files.weights.c_str());
    // Two numberings meet here: the include list holds edge numbers, while the filter's result
    // holds street records.
    const bool included = m_includePresent && Holds(m_include, edge);
    const bool matched = Holds(m_selected, record.objectId);
    if (!included && !matched) return false;
    m_streets->Seek(record.objectId);
    // m_shape is a flat list of x, y values, so fewer than two values means there is not even one
    // point.
    if (!m_streets->ReadShape(m_shape) || m_shape.size() < 2) return false;
    std::int32_t from = 0, to = 0;
    if (m_elevations) {
        from = ReadElevation(m_elevationFrom);
        to = ReadElevation(m_elevationTo);
    }
    const std::size_t n = m_shape.size();
    // Compares the first x, y with the last. A shape of a single point compares with itself and
    // counts as closed.
    const bool closed = m_shape[0] == m_shape[n - 2] && m_shape[1] == m_shape[n - 1];
    // With elevations switched off both stay 0, so every closed shape is rejected; with them on, a
    // loop from elevation 0 to 1 is kept.
    return !(closed && from == to);
}

bool CLevelTopologyBuilder::SelectEdges(CProgressRange& range) {
    const std::uint32_t count = m_weights->GetRecordCount();
    // Each weight record needs its edge. The reverse is tolerated: edges beyond the last weight
    // record are simply not considered.
    if (count > m_topology->GetEdgeCount()) {
        ReportCode(52, static_cast<int>(m_topology->GetEdgeCount()));
        return false;
    }
    m_taken.clear();
    m_junctions.clear();
    for (std::uint32_t e = 0; e < count; ++e) {
        if (e % 1024 == 0) range.SetPosition(100.0 * e / count);
        if (!IsEdgeSelected(e)) continue;
        STopologyEdge edge;
        if (!m_topology->ReadEdge(e, edge))
            AfxThrowFileException(CFileException::endOfFile, -1, m_files.topology.c_str());
        // Edges are visited in ascending order, so m_taken needs no sorting, unlike the junctions,
        // which arrive in edge order and repeat wherever edges meet.
        m_taken.push_back(e);
        m_junctions.push_back(edge.from);
        m_junctions.push_back(edge.to);
    }
    std::sort(m_junctions.begin(), m_junctions.end());
    m_junctions.erase(std::unique(m_junctions.begin(), m_junctions.end()), m_junctions.end());
    return true;
}

// Needs the finished lists of SelectEdges, since the junction numbers written here are positions
// in m_junctions. Also runs with both lists empty, which yields valid files without edges.
void CLevelTopologyBuilder::WriteCandidates(CProgressRange& range) {
    if (m_progress) m_progress->SetText(BuildCodeText(1024));
    CTopologyFile topology;
    if (!topology.Create(m_files.candidateTopology, static_cast<std::uint32_t>(m_taken.size()))) {
        ReportCode(51, m_files.candidateTopology.c_str());
        ThrowIMException(-16, m_files.candidateTopology.c_str());
    }
    CWeightsFile weights;
    if (!weights.Create(m_files.candidateWeights, 0, m_weights->GetHeaderValue1(), m_weights->GetHeaderValue2(),
                        m_weights->GetHeaderValue3())) {
        ReportCode(51, m_files.candidateWeights.c_str());
        ThrowIMException(-16, m_files.candidateWeights.c_str());
    }
    // Edges and records go out a batch at a time.
    constexpr std::uint32_t kBatch = 4096;
    std::vector<STopologyEdge> edges;
    std::vector<BYTE> records;
    std::uint32_t first = 0;
    auto flush = [&] {
        const auto n = static_cast<std::uint32_t>(edges.size());
        // Edges are written at a position and weights are appended, so the batches have to go out
        // in order for record k to belong to edge k.
        if (!topology.WriteEdges(first, n, edges.data()) || !weights.AppendRecords(records.data(), n))
            ThrowIMException(-16, m_files.candidateTopology.c_str());
        first += n;
        edges.clear();
        records.clear();
    };
    for (std::uint32_t k = 0; k < m_taken.size(); ++k) {
        if (k % 1024 == 0) range.SetPosition(100.0 * k / static_cast<double>(m_taken.size()));
        STopologyEdge edge;
        // The weight record is read straight into the end of the batch buffer and copied without
        // being decoded, so it reaches the candidate level byte for byte.
        records.resize(records.size() + kWeightRecordBytes);
        if (!m_topology->ReadEdge(m_taken[k], edge) ||
            !m_weights->ReadRecord(m_taken[k], records.data() + records.size() - kWeightRecordBytes))
            ThrowIMException(-16, m_files.topology.c_str());
        edge.from = PositionOf(m_junctions, edge.from);
        edge.to = PositionOf(m_junctions, edge.to);
        edges.push_back(edge);
        if (edges.size() == kBatch) flush();
    }
    // Writes the rest: 5000 edges go out as 4096 and then 904.
    if (!edges.empty()) flush();
    topology.SetJunctionCount(static_cast<std::uint32_t>(m_junctions.size()));
    topology.Close();
    weights.Close();
    // The list keeps level n junction numbers, so entry k tells which level n junction candidate
    // junction k is.
    if (!CJunctionListFile::Write(m_files.candidateJunctions, m_junctions))
        ThrowIMException(-16, m_files.candidateJunctions.c_str());
    WriteLevelMap(m_files.levelMap, m_taken);
    // Takes the junction count of all of level n, not just of the candidates, because the exit map
    // speaks about level n.
    WriteExitMap(m_files.exitMap, m_topology->GetJunctionCount(), m_junctions);
}

// Keeps a pair only if both of its edges went up, and renumbers it. New numbers rise with the old
// ones, so the pairs keep their relative order and need no new sort.
bool CLevelTopologyBuilder::FilterTurnPairs(CProgressRange& range) {
    BYTE header[12];
    std::vector<std::uint32_t> pairs;
    if (!ReadTurnPairFile(m_files.turnPairs, true, header, pairs)) return false;
    const std::size_t n = pairs.size() / 2;
    std::vector<std::uint32_t> kept;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t from = pairs[2 * k], to = pairs[2 * k + 1];
        if (Holds(m_taken, from) && Holds(m_taken, to)) {
            kept.push_back(PositionOf(m_taken, from));
            kept.push_back(PositionOf(m_taken, to));
        }
        if (k % 1024 == 0) range.SetPosition(100.0 * static_cast<double>(k) / static_cast<double>(n));
    }
    WriteTurnPairFile(m_files.candidateTurnPairs, header, false, kept);
    return true;
}

// Writes the same set of files as a normal run but with no entries. No turn pair file is read on
// this path, so the header is built from the tag instead of being copied.
void CLevelTopologyBuilder::WriteEmptyLevel() {
    m_taken.clear();
    m_junctions.clear();
    CProgressRange range(nullptr);
    WriteCandidates(range);
    BYTE header[12] = {};
    decore::StoreUInt32(header, kTurnPairFileTag);
    WriteTurnPairFile(m_files.candidateTurnPairs, header, false, {});
}

bool CLevelTopologyBuilder::Process() {
    try {
        // Nothing can go up only if the filter gave no street and there is no include entry. The
        // exclude list plays no part, so a level whose edges are all excluded is not reported as
        // empty here.
        m_nothing = m_selected.empty() && !(m_includePresent && !m_include.empty());
        if (m_nothing) {
            WriteEmptyLevel();
            return true;
        }
        CProgressRange range(m_progress);
        range.SetRange(0, 80);
        // The order matters: WriteCandidates and FilterTurnPairs both renumber through the lists
        // filled here.
        if (!SelectEdges(range)) return false;
        if (m_progress) m_progress->SetText(BuildCodeText(1023));
        range.SetRange(80, 95);
        WriteCandidates(range);
        range.SetRange(95, 100);
        return FilterTurnPairs(range);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Releases the input files and the table. The result lists and m_nothing stay, so TakenCount and
// FilterMatchedNothing can be asked afterwards.
bool CLevelTopologyBuilder::End() {
    m_topology.reset();
    m_weights.reset();
    m_streets.reset();
    AnnounceEnd(1021);
    return true;
}

}  // namespace netbuild
