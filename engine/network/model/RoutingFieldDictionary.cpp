/*
 * Loads the field dictionary of a bit-coded table and reads its block directory on demand. Load
 * takes the segments first, then the field records, whose parameters are parsed by sources from
 * the maker; it may append one extra field, and finally derives field sizes from their positions
 * within the segments. The accessors answer from what Load stored. The block directory works
 * separately: Init fixes the layout, and each block's entry is read from the stream at its first
 * use and then cached.
 */
#include "engine/network/model/RoutingFieldDictionary.h"

#include <algorithm>
#include <numeric>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/CodePageConverter.h"
#include "platform/mfc/exceptions.h"

namespace {

// Reads one variable-length number and refuses a value above 32 bits with an archive exception, so
// the narrowing cast loses nothing.
std::uint32_t V5(CBitStream& s) {
    const std::uint64_t v = CVarUIntCoder(5).Read(s);
    if (v > 0xFFFFFFFFu) AfxThrowArchiveException(CArchiveException::badIndex);
    return static_cast<std::uint32_t>(v);
}

// Refuses a count of records of at least bitsEach bits that the stream
// cannot hold.
void RequireBits(const CBitStream& s, std::uint64_t count, std::uint64_t bitsEach) {
    // Called before memory is sized from a count, so a damaged count raises an exception instead
    // of a huge allocation. Both factors are 64-bit: a 32-bit count times the small sizes used
    // here cannot overflow.
    if (count * bitsEach > s.GetBitsLeft()) AfxThrowArchiveException(CArchiveException::badIndex);
}

// Converts the stored bytes of a name to wide text, cut to kMaxNameLength characters; an empty
// name skips the converter.
CWideString NameText(const std::vector<char>& bytes) {
    if (bytes.empty()) return CWideString();
    CCodePageConverter converter;
    if (!converter.Open("windows-1252")) AfxThrowNotSupportedException();
    // Windows-1252 gives one wide character per byte, so one more element leaves room for the
    // terminator that the length call below depends on.
    std::vector<WCHAR> wide(bytes.size() + 1);
    const int r = converter.ConvertToWide(wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                          static_cast<int32_t>(bytes.size()));
    if (r != kConvertComplete) AfxThrowNotSupportedException();
    // Whole characters only; windows-1252 has no surrogates.
    if (std::char_traits<WCHAR>::length(wide.data()) > CRoutingFieldDictionary::kMaxNameLength)
        wide[CRoutingFieldDictionary::kMaxNameLength] = 0;
    return CWideString(wide.data());
}

}  // namespace

// Earlier contents are dropped first, so the dictionary can be loaded again. An exception on the
// way leaves it partly filled.
void CRoutingFieldDictionary::Load(CBitStream& s, double unitFactor, const WCHAR* extraName,
                                   const CFieldSourceMaker& sources) {
    m_hasFixed = false;
    m_hasExtra = false;
    m_extraField = -1;
    m_unitFactor = unitFactor;
    m_segments.clear();
    m_fields.clear();

    const std::uint32_t segmentCount = s.ReadUInt32();
    // The least a segment can take: two numbers of at least 6 bits and the flag bit, 6 + 6 + 1 =
    // 13.
    RequireBits(s, segmentCount, 13);
    m_segments.resize(segmentCount);
    for (Segment& seg : m_segments) {
        seg.firstValue = V5(s);
        seg.size = V5(s);
        seg.flag = s.ReadBitValue() != 0;
    }
    const std::uint32_t fieldCount = s.ReadUInt32();
    // The least a field can take: name length, kind, segment and position at 6 bits each, 4 * 6 =
    // 24, with an empty name and no parameters.
    RequireBits(s, fieldCount, 24);
    const bool extra = extraName && *extraName;
    m_fields.reserve(fieldCount + (extra ? 1u : 0u));
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
        Field field;
        const std::uint32_t length = V5(s);
        RequireBits(s, length, 8);
        std::vector<char> bytes(length);
        if (length) s.ReadBits(bytes.data(), length * 8);
        field.name = NameText(bytes);
        const std::uint32_t kind = V5(s);
        // Accepts the kinds 0 to 4 and 7, the ones the source maker is asked for.
        if (kind > 4 && kind != 7) AfxThrowArchiveException(CArchiveException::badIndex);
        field.kind = static_cast<int>(kind);
        field.segment = V5(s);
        field.position = V5(s);
        // Counts the fields sharing a segment, which IsLinkedField needs later. A segment number
        // outside the table is tolerated, but not counted.
        if (field.segment < segmentCount) ++m_segments[field.segment].fields;
        field.source = sources.CreateSecond(field.kind);
        if (!field.source) AfxThrowArchiveException(CArchiveException::badIndex);
        // The parameters stand between this field's header and the next record, so they must be
        // read for every kind to keep the stream in step.
        field.source->ReadParams(s, 0);
        switch (field.kind) {
            case 0:
                field.width = field.source->ValueWidth();
                field.plainText = !field.source->IsIntegerBacked();
                break;
            case 1:
            case 3:
            case 4: field.width = field.source->ValueWidth(); break;
            case 7:
                field.coded = field.source->GetCode(&field.code);
                m_hasFixed = true;
                break;
            default: break;
        }
        m_fields.push_back(std::move(field));
    }

    int found = -1;
    // The extra field is added only when no stored field has that name, ignoring case. It goes
    // last, so the indexes of the stored fields stay as in the file.
    if (extra && !FindField(extraName, &found)) {
        Field field;
        field.name = CWideString(extraName);
        if (field.name.GetLength() > kMaxNameLength) field.name = CWideString(extraName, kMaxNameLength);
        field.kind = 1;
        field.segment = kNoSegment;
        field.position = kNoSegment;
        field.width = 10;
        field.size = 4;
        field.source = sources.CreateSecond(1);
        if (!field.source) AfxThrowArchiveException(CArchiveException::badIndex);
        m_fields.push_back(std::move(field));
        m_hasExtra = true;
        m_extraField = static_cast<int>(m_fields.size()) - 1;
    }

    // Sizes: to the next field of the segment, or to the segment's end.
    std::vector<std::size_t> order(m_fields.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes rather than fields, because callers address fields by file order. Fields of
    // one segment become neighbours in ascending position; the stable sort keeps equal positions
    // in file order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Field& x = m_fields[a];
        const Field& y = m_fields[b];
        return x.segment != y.segment ? x.segment < y.segment : x.position < y.position;
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        Field& field = m_fields[order[k]];
        // Without a segment of the table there is no end to measure to, so the field keeps the
        // size it already has.
        if (field.segment >= segmentCount) continue;
        const std::uint32_t end = m_segments[field.segment].size;
        // In a segment of size 20 with fields at 0, 4 and 12, the sizes become 4 - 0 = 4, 12 - 4 =
        // 8 and, for the last, 20 - 12 = 8. Of two fields at the same position the earlier gets 0.
        if (k + 1 < order.size() && m_fields[order[k + 1]].segment == field.segment)
            field.size = m_fields[order[k + 1]].position - field.position;
        else
            field.size = end - field.position;
    }
}

// Load asks only sources of kind 7 for a code, and the answer is false when the source had none.
bool CRoutingFieldDictionary::GetRangeValue(int i, std::uint32_t* out) const {
    if (!FieldAt(i).coded) return false;
    *out = FieldAt(i).code;
    return true;
}

// Copies the source's four words; out is untouched when the field is not fixed-point or its source
// has no words.
bool CRoutingFieldDictionary::GetFixedRange(int i, std::int32_t out[4]) const {
    if (!IsFixedPoint(i)) return false;
    const std::int32_t* words = FieldAt(i).source->FixedWords();
    if (!words) return false;
    std::copy(words, words + 4, out);
    return true;
}

bool CRoutingFieldDictionary::GetFixedScale(int i, std::int64_t* offset, std::int64_t* factor) const {
    if (!IsFixedPoint(i)) return false;
    *offset = 0;
    *factor = 0;
    return true;
}

// Expresses the source's scale in the unit given to Load: a scale of 10 with a unit factor of 2
// gives 5.
bool CRoutingFieldDictionary::GetFixedFactor(int i, double* out) const {
    if (!IsFixedPoint(i)) return false;
    *out = FieldAt(i).source->ScaleParameter() / m_unitFactor;
    return true;
}

bool CRoutingFieldDictionary::GetNameFieldIndex(int* out) const {
    if (!m_hasExtra) return false;
    *out = m_extraField;
    return true;
}

bool CRoutingFieldDictionary::IsLinkedField(int i) const {
    const Field& f = FieldAt(i);
    // True for a text not stored as an integer that has its segment to itself. The count includes
    // the field, hence less than 2, and fields of other kinds in the segment count too.
    return f.plainText && f.segment < m_segments.size() && m_segments[f.segment].fields < 2;
}

// Searches in file order, so the first of several equal names is found. Load calls it before
// adding the extra field.
bool CRoutingFieldDictionary::FindField(const WCHAR* name, int* out) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (WideStrCompareNoCase(m_fields[i].name.GetString(), name) == 0) {
            *out = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// ---- block directory -----------------------------------------------------------

void CBlockDirectory::Init(std::uint32_t blockCount, CBitStream* stream, std::uint32_t offset,
                           std::uint32_t segmentCount) {
    // The stream is kept as a plain pointer and read later, so it must stay alive as long as
    // entries may still be loaded.
    m_stream = stream;
    m_offset = offset;
    m_segments = segmentCount;
    // One 32-bit first record plus one 32-bit start per segment: 3 segments make 4 + 4 * 3 = 16
    // bytes.
    m_entrySize = 4 + 4 * segmentCount;
    m_blockCount = blockCount;
    m_entries.assign(blockCount, Entry{});
}

// Returns the cached entry or reads it, null on failure. Reading moves the stream's position, so
// other users of the stream must seek again afterwards. The pointer stays valid until the next
// Init.
CBlockDirectory::Entry* CBlockDirectory::Load(std::uint32_t block) {
    if (block >= m_blockCount || m_stream == nullptr) return nullptr;
    Entry& e = m_entries[block];
    if (e.loaded) return &e;
    // Computed in 64 bits so that a large block number cannot wrap past the length check. With
    // offset 100 and 16-byte entries, block 2 starts at 100 + 2 * 16 = 132.
    const std::uint64_t at = m_offset + std::uint64_t{block} * m_entrySize;
    if (at + m_entrySize > m_stream->GetFileLength()) return nullptr;
    try {
        m_stream->Seek(static_cast<std::uint32_t>(at));
        e.first = m_stream->ReadUInt32();
        e.starts.resize(m_segments);
        for (std::uint32_t& start : e.starts) start = m_stream->ReadUInt32();
    } catch (CException* ex) {
        // An MFC exception caught by pointer has to be deleted by its catcher. The failure is
        // reported as null.
        ex->Delete();
        return nullptr;
    }
    // Set only once all words are read, so an entry that failed halfway is read anew at the next
    // call.
    e.loaded = true;
    return &e;
}

bool CBlockDirectory::GetSegmentStart(std::uint32_t block, std::uint32_t segment, std::uint32_t* out) {
    const Entry* e = Load(block);
    // Load checks the block number only, so the segment is checked here before it indexes the
    // starts.
    if (!e || segment >= m_segments) return false;
    *out = e->starts[segment];
    return true;
}

bool CBlockDirectory::GetFirstRecord(std::uint32_t block, std::uint32_t* out) {
    const Entry* e = Load(block);
    if (!e) return false;
    *out = e->first;
    return true;
}
