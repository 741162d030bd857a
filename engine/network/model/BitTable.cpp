#include "engine/network/model/BitTable.h"

#include "engine/network/model/Selections.h"
#include "platform/mfc/exceptions.h"

void CRoutingBitTable::Open(CMyUnkPtr<CBitStream> stream, CMyUnkPtr<CBitStream> spatialIndex, double unitFactor,
                            const WCHAR* name, const CFieldSourceMaker& sources) {
    m_stream = std::move(stream);
    CBitStream& s = *m_stream;
    const std::uint64_t length = s.GetFileLength();
    s.Seek(0);
    s.ReadUInt32();
    if (s.ReadUInt32() != 0) AfxThrowNotSupportedException();
    const std::uint32_t dictionary = s.ReadUInt32();
    if (dictionary < kDirectoryOffset || std::uint64_t{dictionary} + 4 > length) AfxThrowNotSupportedException();
    s.Seek(dictionary);
    const std::uint32_t blockCount = s.ReadUInt32();
    m_dictionary.Load(s, unitFactor > 0 ? unitFactor : 1.0, name, sources);
    RequireInside(s);

    // The directory's B + 1 entries lie between the header and the
    // dictionary.
    const std::uint32_t segments = static_cast<std::uint32_t>(m_dictionary.GetPhysicalFieldCount());
    const std::uint64_t entrySize = 4 + 4 * std::uint64_t{segments};
    if (kDirectoryOffset + (std::uint64_t{blockCount} + 1) * entrySize > dictionary)
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_blocks.Init(blockCount, m_stream.Object(), kDirectoryOffset, segments);
    std::vector<std::uint32_t> counts(blockCount);
    std::uint32_t previous = 0;
    for (std::uint32_t b = 0; b <= blockCount; ++b) {
        s.Seek(static_cast<std::uint32_t>(kDirectoryOffset + b * entrySize));
        const std::uint32_t first = s.ReadUInt32();
        if (b == 0 ? first != 0 : first < previous) AfxThrowArchiveException(CArchiveException::badIndex);
        if (b > 0) counts[b - 1] = first - previous;
        previous = first;
    }
    m_records.BuildFromCounts(counts);
    // Every block's slices lie inside the file.
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (std::uint32_t seg = 0; seg < segments; ++seg) {
            const std::uint64_t bytes = std::uint64_t{counts[b]} * m_dictionary.GetPhysicalFieldSize(static_cast<int>(seg));
            std::uint32_t start = 0;
            if (bytes == 0) continue;
            if (!m_blocks.GetSegmentStart(b, seg, &start) || start + bytes > length)
                AfxThrowArchiveException(CArchiveException::badIndex);
        }

    m_fields.clear();
    for (int i = 0; i < m_dictionary.GetLogicalFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> entry;
        CreateCounted<CFieldEntry>(entry, m_dictionary.GetName(i), i, m_dictionary.GetCoderKind(i));
        m_fields.push_back(entry);
    }
    // Only a table with shape fields has a use for its spatial index.
    if (!m_dictionary.HasFixedRange()) spatialIndex.Reset();
    m_spatial = std::move(spatialIndex);
    m_useSpatialIndex = !m_spatial.IsEmpty();
    m_opened = true;
}

bool CRoutingBitTable::GetField(int index, CMyUnkPtr<CFieldEntry>& out) {
    if (!m_opened || index < 0 || index >= GetFieldCount()) return false;
    out = m_fields[static_cast<std::size_t>(index)];
    return true;
}

bool CRoutingBitTable::CreateSelection(CMyUnkPtr<CBitSetSelection>& out) {
    if (!m_opened) return false;
    CBitSetSelection* s = CreateCounted<CBitSetSelection>(out);
    s->Bits().Reset(m_records.GetTotal());
    s->SetAll();
    return true;
}

bool CRoutingBitTable::GetBlockRecords(std::uint32_t* count, std::uint32_t block) {
    if (!m_opened) return false;
    return m_records.GetBlockRecordCounts(&block, count, 1);
}

bool CRoutingBitTable::MapFieldNumber(int number, int* out) {
    if (!m_opened || number < 0 || number >= GetFieldCount()) return false;
    *out = number;
    return true;
}

bool CRoutingBitTable::ReadRaw(std::uint32_t record, int field, std::vector<BYTE>* out) {
    if (!m_opened || field < 0 || field >= GetFieldCount()) return false;
    const CRoutingFieldDictionary::Field& f = m_dictionary.FieldAt(field);
    if (f.segment >= static_cast<std::uint32_t>(m_dictionary.GetPhysicalFieldCount())) return false;
    const std::uint32_t slice = m_dictionary.GetPhysicalFieldSize(static_cast<int>(f.segment));
    if (std::uint64_t{f.position} + f.size > slice) return false;
    std::uint32_t block = 0, offset = 0, start = 0;
    if (!m_records.Locate(record, &block, &offset) || !m_blocks.GetSegmentStart(block, f.segment, &start))
        return false;
    const std::uint64_t at = std::uint64_t{start} + std::uint64_t{offset} * slice + f.position;
    if (at + f.size > m_stream->GetFileLength()) return false;
    out->assign(f.size, 0);
    if (f.size == 0) return true;
    try {
        m_stream->Seek(static_cast<std::uint32_t>(at));
        m_stream->ReadBits(out->data(), f.size * 8);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}
