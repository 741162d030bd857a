/*
 * Runs the signpost step: reads the "Signposts" parameters and tables, has CSignpostPathIndex
 * match and check the paths, then writes the path table, the edge flags, the indexes and the
 * feature table. BuildSignposts is the entry and turns the outcome of Build into a result and a
 * message. CSignpostLevelData supplies the path check with street junctions and lifts path edges
 * from level to level. The record number of a row links the data: attribute rows and streets are
 * referred to by number, so their readers stay open until the feature table is written.
 */
#include "engine/network/build/signposts/SignpostStep.h"

#include <memory>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/outputs/AttributeIndexes.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/signposts/SignpostTables.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

// A "Signposts" parameter that must be given (the static exception when
// it is empty).
std::u16string Required(const WCHAR* key) {
    // The exception is a CException, so a missing parameter ends in message 239 from
    // BuildSignposts.
    WCHAR value[260];
    GetBuildParamString(u"Signposts", key, u"", value, 260);
    if (!value[0]) AfxThrowNotSupportedException();
    return value;
}

// The topology, weights and inter-level maps of the levels, and their
// edge attribute files.
class CSignpostLevelData final : public ISignpostLevels {
public:
    // Everything is opened up front, so a file that cannot be opened stops the step before any
    // path is checked. Weights and maps are indexed by level; map i leads from level i to level i
    // + 1.
    explicit CSignpostLevelData(const SSignpostLevelFiles& files) {
        if (!m_topology.OpenRead(files.topology)) ThrowIMException(-16);
        for (const std::u16string& w : files.weights) {
            m_weights.push_back(std::make_unique<CWeightsFile>());
            if (!m_weights.back()->OpenRead(w)) ThrowIMException(-16);
        }
        for (const std::u16string& m : files.interLevelMaps) {
            m_maps.push_back(std::make_unique<CInterLevelMapReader>());
            m_maps.back()->Open(m);
        }
    }

    bool GetStreetJunctions(std::uint32_t street, STopologyEdge& out) override {
        // The range test comes first so that ReadEdge is not called with a record number past the
        // end.
        return street < m_topology.GetEdgeCount() && m_topology.ReadEdge(street, out);
    }

    bool MapToUpperLevel(SSignpostPathEdge& edge, int mode) override {
        // With two maps, edges of levels 0 and 1 can be lifted and level 2 is the top. The edge is
        // left unchanged when false is returned.
        if (edge.level >= m_maps.size()) return false;
        std::uint32_t upper = 0, first = 0, second = 0;
        std::uint8_t same = 0;
        if (!m_maps[edge.level]->Find(edge.edge, &upper, &same, &first, &second)) return false;
        // Percent in millionths.
        const float start = static_cast<float>(first) * 1e-8f, end = static_cast<float>(second) * 1e-8f;
        float from = edge.from, to = edge.to;
        // Positions count from the first end of the lower edge; where `same` is 0 they are
        // mirrored before being scaled into the upper edge, so 0 to 1 becomes 1 to 0.
        if (same == 0 && mode == 0) from = 1 - from, to = 1 - to;
        // Scales the positions into the part of the upper edge that the lower edge covers. With
        // first 25000000 and second 75000000 the part is 0.25 to 0.75, so from 0 gives 0.25 and to
        // 1 gives 0.75.
        float upperFrom = start + from * (end - start), upperTo = start + to * (end - start);
        // Must run before edge.edge and edge.level are overwritten, because the weight record is
        // that of the lower edge on its own level.
        if (mode == 0 && !IsStoredDirection(edge.level, edge.edge)) std::swap(upperFrom, upperTo);
        edge.edge = upper;
        edge.level += 1;
        edge.from = upperFrom;
        edge.to = upperTo;
        return true;
    }

private:
    bool IsStoredDirection(std::uint32_t level, std::uint32_t edge) {
        BYTE record[64];
        if (level >= m_weights.size() || !m_weights[level]->ReadRecord(edge, record)) ThrowIMException(-16);
        return (record[45] & 4) != 0;
    }

    CTopologyFile m_topology;
    std::vector<std::unique_ptr<CWeightsFile>> m_weights;
    std::vector<std::unique_ptr<CInterLevelMapReader>> m_maps;
};

// "SignpostFlag" 1 on the edges where a path starts (sequence 1), on
// every level's edge attribute file.
void WriteSignpostFlags(const SSignpostLevelFiles& files, const std::vector<SSignpostPathEdge>& edges) {
    // Lifted edges keep the sequence number of their street edge, so the start of a path is
    // flagged on each level it reaches. Several paths starting on one edge just set the same 1
    // again.
    for (std::size_t level = 0; level < files.edgeAttributes.size(); ++level) {
        CPackedRecordSet set;
        if (!set.Open(files.edgeAttributes[level])) ThrowIMException(-16);
        VARIANT zero{}, one{};
        zero.vt = one.vt = VT_I4;
        zero.lVal = 0;
        one.lVal = 1;
        // A file that has the field from an earlier run of the step gets
        // it cleared.
        int field = -1;
        if (!set.AddOrResetField(99, u"SignpostFlag", 11, 0, false, false, zero, &field)) ThrowIMException(-16);
        for (const SSignpostPathEdge& e : edges)
            if (e.sequence == 1 && e.level == level && !set.SetValue(field, e.edge, one)) ThrowIMException(-16);
        if (!set.Save() || !set.Close()) ThrowIMException(-16);
    }
}

// 1 on success or nothing to do; the integer 0 when every signpost is
// dropped.
int Build(const SSignpostLevelFiles& files, CBuildProgress* progress) {
    auto at = [&](double percent) {
        if (progress) progress->SetPosition(percent);
    };
    WCHAR output[260];
    GetBuildParamString(u"Signposts", u"Output", u"", output, 260);
    std::u16string featurePath, pathTablePath;
    // Tested before any Required call, so a build without a signpost output succeeds instead of
    // failing on the other parameters.
    if (files.tables.empty() || !SignpostOutputPaths(files.tables[0], output, &featurePath, &pathTablePath)) return 1;
    if (!StaysInside(output)) ThrowIMException(-16);

    // Elements of the attribute table.
    const std::u16string table = Required(u"Table"), idField = Required(u"ID"), sequenceField = Required(u"SEQ_NUM"),
                         typeField = Required(u"TYPE");
    SSignpostAttributeFields fields;
    fields.text = Required(u"TEXT");
    fields.language = Required(u"LNG");
    fields.direction = Required(u"DIR");
    fields.towardType = Required(u"TOWARD_TYP");
    // Stays open to the end of Build: the elements keep only row numbers, and
    // WriteSignpostFeatureTable is given this reader together with them.
    CSourceTableReader attributes;
    attributes.OpenAttributes(table);
    const int id = attributes.FindField(idField), sequence = attributes.FindField(sequenceField),
              type = attributes.FindField(typeField);
    if (id < 0 || sequence < 0 || type < 0) ThrowIMException(-16);
    std::vector<SSignpostElement> elements;
    elements.reserve(attributes.GetCount());
    std::u16string text;
    for (std::uint32_t r = 0; r < attributes.GetCount(); ++r) {
        attributes.Seek(r);
        SSignpostElement e;
        e.record = r;
        if (!attributes.GetValueText(id, text)) ThrowIMException(-16);
        // The id is read strictly and a bad one ends the step, while type and sequence fall back
        // to 0 for text that is not numeric.
        e.id = SignpostTextToId(text);
        if (!attributes.GetValueText(type, text)) ThrowIMException(-16);
        e.type = SignpostTextToInt(text);
        if (!attributes.GetValueText(sequence, text)) ThrowIMException(-16);
        e.sequence = SignpostTextToInt(text);
        elements.push_back(e);
    }
    if (elements.empty()) {
        CBuildLog::Message(BuildCodeText(2029).c_str(), 2029);
        ThrowIMException(-16);
    }
    CSignpostAttributeTable signposts;
    // Empties `elements` and sets up the id order that paths.Load needs for its lookups.
    signposts.Group(elements);
    at(20);

    // Rows of the path index.
    CSourceTableReader index;
    index.OpenAttributes(Required(u"Index_Table"));
    const int indexId = index.FindField(Required(u"Index_ID")),
              indexSequence = index.FindField(Required(u"Index_SEQ_NUM")),
              indexSegment = index.FindField(Required(u"Index_SEG_ID"));
    if (indexId < 0 || indexSequence < 0 || indexSegment < 0) ThrowIMException(-16);
    std::vector<SSignpostPathRow> rows;
    rows.reserve(index.GetCount());
    for (std::uint32_t r = 0; r < index.GetCount(); ++r) {
        index.Seek(r);
        SSignpostPathRow row;
        if (!index.GetValueText(indexId, text)) ThrowIMException(-16);
        row.id = SignpostTextToId(text);
        if (!index.GetValueText(indexSequence, text)) ThrowIMException(-16);
        row.sequence = SignpostTextToInt(text);
        if (!index.GetValueText(indexSegment, row.segment)) ThrowIMException(-16);
        rows.push_back(std::move(row));
    }
    CSignpostPathIndex paths;
    // The rows are moved in, so `rows` must not be used after this.
    paths.Load(std::move(rows), signposts);
    at(29);

    // The streets' segment ids.
    WCHAR shape[260];
    GetBuildParamString(u"FieldNames", u"Shape", u"", shape, 260);
    std::vector<std::unique_ptr<CSourceTableReader>> levels;
    for (const std::u16string& t : files.tables) {
        levels.push_back(std::make_unique<CSourceTableReader>());
        // The size is already 1 when the first table is opened, so only the street level gets the
        // shape field name; the others get an empty one.
        levels.back()->Open(t, levels.size() == 1 ? std::u16string(shape) : std::u16string());
    }
    CSourceTableReader& streets = *levels[0];
    const int segment = streets.FindField(Required(u"Segment_ID"));
    if (segment < 0) ThrowIMException(-16);
    // Indexed by street record number, which MatchStreets stores as the row's street.
    std::vector<std::u16string> segments(streets.GetCount());
    for (std::uint32_t r = 0; r < streets.GetCount(); ++r) {
        // Reports once per 1024 rows, spreading the scan over 29 to 68: row 2048 of 4096 gives
        // about 48.5. An empty table never enters the loop, so there is no division by zero.
        if (r % 1024 == 0) at(29 + 39.0 * (r + 1) / streets.GetCount());
        streets.Seek(r);
        if (!streets.GetValueText(segment, segments[r])) ThrowIMException(-16);
    }
    paths.MatchStreets(segments);
    at(68);

    // The temporary level object lives until the end of this statement, so its topology, weights
    // and maps are released before the outputs are written.
    paths.ValidatePaths(*OpenSignpostLevels(files));
    // Fills the street paths of the signposts that the writers below take. If none is left, the
    // integer 0 leaves Build here, before any output is written.
    paths.MarkSignpostEdges(signposts);

    std::vector<CSourceTableReader*> geometryTables;
    // The pointers are borrowed; `levels` keeps ownership and must outlive `geometry`.
    for (auto& t : levels) geometryTables.push_back(t.get());
    CSignpostGeometry geometry(geometryTables);
    WriteSignpostPathTable(pathTablePath, paths.Edges(), signposts, geometry);
    WriteSignpostFlags(files, paths.Edges());
    // Frees the edges after their last use; the flags above still needed them.
    std::vector<SSignpostPathEdge>().swap(paths.Edges());
    std::vector<std::u16string> indexes;
    BuildAttributeIndex(pathTablePath, u"EdgeFID", 1, u"1000", indexes);
    BuildAttributeIndex(pathTablePath, u"Sequence", 0, u"256", indexes);
    BuildAttributeIndex(pathTablePath, u"EdgeFCID", 0, u"256", indexes);
    BuildAttributeIndex(pathTablePath, u"SignpostID", 1, u"256", indexes);
    // Comes after the four index calls because it takes the list that was passed to each of them.
    WriteIndexDescriptor(pathTablePath, indexes);
    at(80);
    WriteSignpostFeatureTable(featurePath, signposts, attributes, fields, streets);
    at(100);
    return 1;
}

}  // namespace

// Gives callers the class local to this file through its interface. Files that cannot be opened
// raise an exception; the result is never null.
std::unique_ptr<ISignpostLevels> OpenSignpostLevels(const SSignpostLevelFiles& files) {
    return std::make_unique<CSignpostLevelData>(files);
}

// Both outputs go to the folder of the streets table: "net/streets.dbf" with output "signs.dbf"
// gives "net/signs.dbf" and "net/signsq.dbf".
bool SignpostOutputPaths(const std::u16string& streetsTable, const std::u16string& output, std::u16string* features,
                         std::u16string* paths) {
    if (output.empty()) return false;
    const std::size_t cut = streetsTable.find_last_of(u"\\/");
    const std::u16string folder = cut == std::u16string::npos ? std::u16string() : streetsTable.substr(0, cut + 1);
    *features = folder + output;
    const std::size_t name = features->find_last_of(u"\\/");
    const std::size_t dot = features->find_last_of(u'.');
    // A dot counts as the start of the extension only after the last separator: "net.v2/signs" has
    // none in its name, so the "q" goes to the end, "net.v2/signsq".
    const std::size_t at = dot != std::u16string::npos && (name == std::u16string::npos || dot > name) ? dot : features->size();
    *paths = features->substr(0, at) + u"q" + features->substr(at);
    return true;
}

bool BuildSignposts(const SSignpostLevelFiles& files, int* built, CBuildProgress* progress) {
    *built = 0;
    // *built becomes 1 only after Build returns, which includes its early return without an output
    // name.
    try {
        Build(files, progress);
        *built = 1;
        return true;
    } catch (int signal) {
        // Cancelling must reach the caller, so it is thrown on. Any other integer means that no
        // signpost was left, which counts as success with nothing built.
        if (signal == kBuildCancelled) throw;
        *built = 0;
        return true;
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and released with Delete. Control then falls
        // through to message 239 and the false result.
        e->Delete();
    }
    CBuildLog::Message(BuildCodeText(239).c_str(), 239);
    return false;
}

}  // namespace netbuild
