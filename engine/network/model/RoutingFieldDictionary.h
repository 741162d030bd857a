// The field dictionary of a bit-coded routing table, the directory of its
// record blocks and the 16-bit-halves record id coder.
//
// Dictionary section (numbers in 5-bit groups unless a width is given):
//   segment count S (32 bits); S segments {first value, size in bytes per
//   record, flag (1 bit)};
//   field count F (32 bits); F fields {name length L, L bytes of
//   windows-1252 name (129 characters kept), kind (0, 1, 2, 3, 4 or 7),
//   segment index, position in the segment, then the parameters of the
//   field's value source, read by the source}.
// A field's size runs to the next field of its segment or to the segment's
// end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/FieldSource.h"

class CRoutingFieldDictionary {
public:
    static constexpr int kMaxNameLength = 129;
    static constexpr std::uint32_t kNoSegment = 0xFFFFFFFFu;

    struct Segment {
        std::uint32_t firstValue = 0;
        std::uint32_t size = 0;
        bool flag = false;
        std::uint32_t fields = 0;
    };
    struct Field {
        CWideString name;
        int kind = 0;
        std::uint32_t segment = 0;
        std::uint32_t position = 0;
        std::unique_ptr<CFieldSource> source;
        std::uint32_t width = 0;
        bool coded = false;
        std::uint32_t code = 0;
        std::uint32_t size = 0;
        bool plainText = false;
    };

    // Reads the section at the stream's position. unitFactor divides a
    // fixed-point field's scale; extraName, when not empty and not a field
    // already, is appended as an integer field outside the segments. A kind
    // outside the list, a count or name longer than the stream, or a kind
    // the maker has no source for: archive exception (cause 5); a name that
    // cannot be converted: not-supported exception.
    void Load(CBitStream& stream, double unitFactor, const WCHAR* extraName, const CFieldSourceMaker& sources);

    // Segments are the physical fields of this table kind.
    int GetPhysicalFieldCount() const { return static_cast<int>(m_segments.size()); }
    std::uint32_t GetPhysicalFieldSize(int s) const { return m_segments[static_cast<std::size_t>(s)].size; }
    bool GetSegmentFirstValue(int s, std::uint32_t* out) const {
        *out = m_segments[static_cast<std::size_t>(s)].firstValue;
        return true;
    }
    bool GetCompressionId(int, GUID*) const { return false; }
    bool HasCompressionId(int s) const { return m_segments[static_cast<std::size_t>(s)].flag; }

    int GetLogicalFieldCount() const { return static_cast<int>(m_fields.size()); }
    const Field& FieldAt(int i) const { return m_fields[static_cast<std::size_t>(i)]; }
    const CWideString& GetName(int i) const { return FieldAt(i).name; }
    // The kind stored in field i's value source.
    int GetCoderKind(int i) const { return FieldAt(i).kind; }
    // A coded fixed-point field's code; false for other fields.
    bool GetRangeValue(int i, std::uint32_t* out) const;
    CFieldSource* GetValueSource(int i) const { return FieldAt(i).source.get(); }
    // The value width (texts: the maximum length).
    std::uint32_t GetValueSize(int i) const { return FieldAt(i).width; }
    std::uint32_t GetPhysicalFieldOf(int i) const { return FieldAt(i).segment; }
    std::uint32_t GetSourceWord(int i) const { return FieldAt(i).position; }
    // Bytes the field takes in its segment.
    std::uint32_t GetValueWidth(int i) const { return FieldAt(i).size; }
    std::uint32_t GetLoadValue() const { return 0; }
    bool HasFixedRange() const { return m_hasFixed; }
    bool IsFixedPoint(int i) const { return m_hasFixed && FieldAt(i).kind == 7; }
    // The source's four words (x-min, y-min, x-max, y-max).
    bool GetFixedRange(int i, std::int32_t out[4]) const;
    // Offset and factor are both 0 here.
    bool GetFixedScale(int i, std::int64_t* offset, std::int64_t* factor) const;
    // The source's scale divided by the unit factor.
    bool GetFixedFactor(int i, double* out) const;
    bool GetNameFieldIndex(int* out) const;
    // A text field alone in its segment.
    bool IsLinkedField(int i) const;
    // First field of the name in any letter case (full case folding).
    bool FindField(const WCHAR* name, int* out) const;

private:
    std::vector<Segment> m_segments;
    std::vector<Field> m_fields;
    double m_unitFactor = 1;
    bool m_hasFixed = false;
    int m_extraField = -1;
    bool m_hasExtra = false;
};

// Where every segment of a record block starts. Entry b, at offset + b x
// (4 + 4 x S): the block's first record number, then S segment start
// offsets (32 bits each). Entries are read on first use.
class CBlockDirectory {
public:
    void Init(std::uint32_t blockCount, CBitStream* stream, std::uint32_t offset, std::uint32_t segmentCount);
    std::uint32_t GetBlockCount() const { return m_blockCount; }
    bool GetBlockNumber(std::uint32_t block, std::uint32_t* out) const {
        *out = block;
        return true;
    }
    bool HasBlock(std::uint32_t block, std::uint32_t* out) const {
        if (block >= m_blockCount) return false;
        *out = block;
        return true;
    }
    // False when the block's entry cannot be read.
    bool GetSegmentStart(std::uint32_t block, std::uint32_t segment, std::uint32_t* out);
    bool GetFirstRecord(std::uint32_t block, std::uint32_t* out);

private:
    struct Entry {
        bool loaded = false;
        std::uint32_t first = 0;
        std::vector<std::uint32_t> starts;
    };
    Entry* Load(std::uint32_t block);

    CBitStream* m_stream = nullptr;
    std::uint32_t m_offset = 12;
    std::uint32_t m_entrySize = 4;
    std::uint32_t m_segments = 0;
    std::uint32_t m_blockCount = 0;
    std::vector<Entry> m_entries;
};

// A record id from two 16-bit halves.
class CRecordIdCoder16 {
public:
    void Split(std::uint32_t id, std::uint32_t* high, std::uint32_t* low) const {
        *high = id >> 16;
        *low = id & 0xFFFF;
    }
    std::uint32_t Combine(std::uint32_t high, std::uint32_t low) const { return (high << 16) | (low & 0xFFFF); }
    std::uint32_t Kind() const { return m_kind; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CRecordIdCoder16> m_member{this, FALSE};
    std::uint32_t m_kind = 1;
};
