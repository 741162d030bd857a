/*
 * Presents a stored integer shape as doubles, converting points only when they are read. Init sets
 * the scale, origin and room for part sizes, and Attach then checks a reader against that room and
 * caches its part sizes. Point and box reads go to the reader and fail once it is dropped, which
 * OnNotice does when the stored data goes away.
 */
#include "engine/coordsys/geometry/ScaledShapeSource.h"

#include <algorithm>
#include <climits>

// Call this before Attach: it replaces the size table, whose length is the part limit there, and
// zeroes the sizes cached earlier. The owner may be null and is not owned.
void CScaledShapeSource::Init(int maxParts, int kind, double scale, CDoublePoint origin, IShapeSourceOwner* owner) {
    m_partSizes.assign(static_cast<size_t>(std::max(maxParts, 0)), 0);
    m_kind = kind;
    m_scale = scale;
    m_origin = origin;
    m_owner = owner;
}

bool CScaledShapeSource::Attach(const CMyUnkPtr<CIntShapeReaderI>& reader) {
    // Detaching first means that every failing return below leaves no reader and zero counts.
    m_reader.Reset();
    m_partCount = m_pointCount = 0;
    if (reader.IsEmpty()) return false;
    const int parts = reader->GetPartCount();
    if (parts < 0 || static_cast<size_t>(parts) > m_partSizes.size()) return false;
    long long total = 0;
    for (int k = 0; k < parts; ++k) {
        int size = 0;
        reader->GetPartSize(k, size);
        if (size < 0) return false;
        total += size;
        // The total has to fit the int point count: two parts of 1,500,000,000 points pass one by
        // one but not together.
        if (total > INT_MAX) return false;
        m_partSizes[static_cast<size_t>(k)] = size;
    }
    m_reader = reader;
    m_partCount = parts;
    m_pointCount = static_cast<int>(total);
    return true;
}

bool CScaledShapeSource::GetReader(CMyUnkPtr<CIntShapeReaderI>& out) const {
    if (m_reader.IsEmpty()) return false;
    out = m_reader;
    return true;
}

void CScaledShapeSource::OnNotice(int notice) {
    // Dropped before the owner is called, so the owner already sees IsDetached() as true.
    if (notice == 1) m_reader.Reset();
    if (m_owner && (notice == 0 || notice == 1)) m_owner->OnShapeNotice(notice);
}

bool CScaledShapeSource::GetFirstPoint(CDoublePoint& out) {
    SIntPoint p{};
    if (m_reader.IsEmpty() || !m_reader->GetFirstPoint(p)) return false;
    out = Convert(p.i, p.j);
    return true;
}

bool CScaledShapeSource::GetBounds(CDoubleRect& out) {
    if (m_kind == kPoints) {
        CDoublePoint p;
        if (!GetFirstPoint(p)) return false;
        out = CDoubleRect(p.x, p.y, p.x, p.y);
        return true;
    }
    LONG box[4] = {};
    if (m_reader.IsEmpty() || !m_reader->GetBox(box)) return false;
    // The corners may be stored in either order. Box {0, 0, 11, 21} with scale 0.5 and origin
    // (100, 200) becomes left 100, bottom 200, right 105, top 210.
    const LONG x0 = std::min(box[0], box[2]), x1 = std::max(box[0], box[2]);
    const LONG y0 = std::min(box[1], box[3]), y1 = std::max(box[1], box[3]);
    const CDoublePoint low = Convert(x0, y0);
    // The stored box is exclusive at its upper corner.
    const CDoublePoint high = Convert(static_cast<LONG>(static_cast<long long>(x1) - 1),
                                      static_cast<LONG>(static_cast<long long>(y1) - 1));
    out = CDoubleRect(low.x, high.y, high.x, low.y);
    return true;
}

bool CScaledShapeSource::GetPartSize(int index, int& count) {
    // An index out of range yields an empty part, not a failure.
    count = index >= 0 && index < m_partCount ? m_partSizes[static_cast<size_t>(index)] : 0;
    return true;
}

bool CScaledShapeSource::GetPoints(int start, CDoublePoint* out, int count, int& read) {
    read = 0;
    if (m_reader.IsEmpty() || start < 0) return false;
    int part = 0, offset = start;
    // Turns the shape-wide index into a part and an offset, stepping over empty parts: with sizes
    // 3, 0 and 5, start 4 is offset 1 of part 2.
    while (part < m_partCount && offset >= m_partSizes[static_cast<size_t>(part)]) {
        offset -= m_partSizes[static_cast<size_t>(part)];
        ++part;
    }
    // Start 0 is let through so that a shape without points reads as success with read at 0.
    if (start > 0 && part >= m_partCount) return false;
    SIntPoint chunk[4096];
    // A read may span parts and ends early, still true, when they run out. If the reader fails
    // midway, read holds the count already converted.
    while (read < count && part < m_partCount) {
        const int left = m_partSizes[static_cast<size_t>(part)] - offset;
        const int n = std::min({count - read, left, 4096});
        if (n > 0) {
            if (!m_reader->ReadPoints(part, offset, n, chunk)) return false;
            for (int k = 0; k < n; ++k) out[read + k] = Convert(chunk[k].i, chunk[k].j);
            read += n;
            offset += n;
        }
        if (offset >= m_partSizes[static_cast<size_t>(part)]) {
            ++part;
            offset = 0;
        }
    }
    return true;
}
