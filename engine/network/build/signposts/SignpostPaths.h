// Signposts of the build: the elements of each signpost (exit name,
// branches, toward destinations) grouped by signpost id, the rows of the
// path index matched to street records, each path checked for touching
// segments and turned into path edges on every level, from the edge's
// stored first end (0.0) to its second end (1.0).
//
// Failures inside raise CIMExceptionEx -16; the step entry reports them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/topology/Topology.h"

namespace netbuild {

struct SSignpostElement {
    std::uint64_t id = 0;
    std::int32_t type = 0, sequence = 0;
    std::uint32_t record = 0;  // the row of the attribute table
};

struct SSignpostElementRef {
    std::int32_t type = 0;
    std::uint32_t record = 0;
};

struct SSignpost {
    std::uint64_t id = ~std::uint64_t{0};
    std::vector<SSignpostElementRef> elements;  // in sequence order
    std::vector<std::int32_t> streets;           // street records of its path, in path order
};

struct SSignpostPathRow {
    std::uint64_t id = 0;
    std::int32_t sequence = 0;
    std::u16string segment;
    std::int32_t street = -1;
};

struct SSignpostPathEdge {
    std::uint64_t id = 0;
    std::int32_t sequence = 0;
    std::uint32_t edge = 0, level = 0;  // level 0: street records
    float from = 0, to = 0;
};

// A decimal number at the start of a text (white space first allowed);
// text that is not numeric gives 0.
std::int32_t SignpostTextToInt(const std::u16string& text);
// An unsigned 64-bit decimal id; the static exception when the text is not
// one.
std::uint64_t SignpostTextToId(const std::u16string& text);

// What path matching needs of the levels: the junctions of a street edge
// and the lifting of a path edge to the level above.
class ISignpostLevels {
public:
    virtual ~ISignpostLevels() = default;
    virtual bool GetStreetJunctions(std::uint32_t street, STopologyEdge& out) = 0;
    // The edge of the level above, with its positions; false at the top or
    // for an edge the level's map does not know. Mode 0 follows the edge's
    // direction, mode 1 keeps the positions as they are.
    virtual bool MapToUpperLevel(SSignpostPathEdge& edge, int mode) = 0;
};

class CSignpostAttributeTable {
public:
    // Groups the elements by id, then sequence number (unsigned order); the
    // elements are consumed.
    void Group(std::vector<SSignpostElement>& elements);
    std::size_t GetCount() const { return m_signposts.size(); }
    // The index of a signpost by id, or -1.
    std::int64_t FindFirst(std::uint64_t id) const;
    const std::vector<SSignpost>& Signposts() const { return m_signposts; }
    // Appends a street record to the path of a signpost (-16 when absent).
    void AddPathEdge(std::uint64_t id, std::int32_t street);
    // Removes the signposts whose path holds at most one street edge;
    // throws the integer 0 when none is left.
    void DropShortPaths();
    // The largest numbers of branch (type 1) and toward (type 2) elements
    // of one signpost.
    void GetMaxElementCounts(int* branches, int* towards) const;

private:
    std::vector<SSignpost> m_signposts;  // ascending id
};

class CSignpostPathIndex {
public:
    // Keeps a row whose signpost exists; the others are counted and
    // reported (2025 up to the message limit, 2031 with the counts). No row
    // kept: message 2030 and -16.
    void Load(std::vector<SSignpostPathRow> rows, const CSignpostAttributeTable& signposts);
    // Every row whose segment id equals (ignoring case) a street's trimmed
    // segment id gets that street's record; a later street wins.
    void MatchStreets(const std::vector<std::u16string>& streetSegments);
    // Checks each signpost's path and builds its path edges on every level
    // (2026, 2027, 2032, 2033 for the paths dropped).
    void ValidatePaths(ISignpostLevels& levels);
    // Each level-0 path edge is added to its signpost's path; then the
    // short paths are dropped. Throws the integer 0 when no path edge
    // exists or no signpost is left.
    void MarkSignpostEdges(CSignpostAttributeTable& signposts) const;

    const std::vector<SSignpostPathRow>& Rows() const { return m_rows; }
    std::vector<SSignpostPathEdge>& Edges() { return m_edges; }

private:
    void ValidatePath(std::size_t first, std::size_t last, int mode, ISignpostLevels& levels, int& missing,
                      int& broken);
    void AppendWithUpperLevels(SSignpostPathEdge edge, int mode, ISignpostLevels& levels);

    std::vector<SSignpostPathRow> m_rows;
    std::vector<SSignpostPathEdge> m_edges;
};

}  // namespace netbuild
