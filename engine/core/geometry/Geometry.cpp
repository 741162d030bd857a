/*
 * Stores multi-part geometries in memory and answers questions about their parts, points, bounds
 * and label position; it also serves fixed tables of ellipsoid values. CPolyGeometry is filled
 * through separate setters, each of which drops the cached extent and label point, and the getters
 * compute them again on demand. CIntPolyline takes its whole geometry in one SetGeometry call that
 * either replaces everything or changes nothing, and its part queries go through PartRange. The
 * ellipsoid functions look up a row by index and report an unknown index by null or false.
 */
#include "engine/core/geometry/Geometry.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/mfc/exceptions.h"

// ---- CPolyGeometry ---------------------------------------------------------

void CPolyGeometry::Invalidate() {
    // Clearing the flags is enough: the getters look at the cached values only when their flag is
    // set.
    m_extentValid = false;
    m_labelValid = false;
}

void CPolyGeometry::SetKind(LONG kind) {
    Invalidate();
    m_kind = kind;
}

void CPolyGeometry::SetPointCount(LONG n) {
    Invalidate();
    if (n < 0) AfxThrowMemoryException();
    m_points.SetSize(n);
}

LONG CPolyGeometry::SetPoints(LONG index, const CDoublePoint* points, LONG n) {
    Invalidate();
    const LONG size = m_points.GetSize();
    // Written as n > size - index, because index + n could overflow. An index equal to the size is
    // refused even when n is 0, so an empty geometry accepts no call at all.
    if (index < 0 || index >= size || n < 0 || n > size - index) AfxThrowNotSupportedException();
    if (n > 0) std::memcpy(m_points.GetData() + index, points, sizeof(CDoublePoint) * static_cast<size_t>(n));
    return static_cast<LONG>(sizeof(CDoublePoint)) * n;
}

void CPolyGeometry::SetPartCount(LONG n) {
    Invalidate();
    if (n < 0) AfxThrowMemoryException();
    // m_parts is left as it is for a single part; the count then lives in m_singleCount, and
    // GetPartCount answers 1 without looking at the array.
    if (n == 1) {
        m_multiPart = false;
        return;
    }
    m_multiPart = true;
    m_parts.SetSize(n);
}

void CPolyGeometry::SetPartPointCount(LONG part, LONG count) {
    Invalidate();
    if (count == 0) AfxThrowNotSupportedException();
    if (!m_multiPart) {
        if (part != 0) AfxThrowMemoryException();
        // The count is stored as given and not compared with the number of points. The caller
        // keeps the two in agreement; CPolygonScanData::Read, for one, throws when the parts add
        // up to more points than there are.
        m_singleCount = count;
        return;
    }
    if (part < 0 || part >= m_parts.GetSize()) AfxThrowMemoryException();
    m_parts[part] = count;
}

// The result is true even without points: the untouched default rectangle is then cached and
// returned, and GetExtentCenterPoint, for example, tests it with IsEmpty. This const method and
// GetLabelPoint write to the cache, so threads that share an object need a lock around them.
bool CPolyGeometry::GetExtent(CDoubleRect& out) const {
    if (!m_extentValid) {
        CDoubleRect extent;
        extent.UnionPoints(m_points.GetData(), m_points.GetSize());
        m_extent = extent;
        m_extentValid = true;
    }
    out = m_extent;
    return true;
}

bool CPolyGeometry::GetLabelPoint(CDoublePoint& out) const {
    if (!m_labelValid) {
        CDoublePoint label;
        // The "::" is required, since the plain name would find this member instead. The global
        // function calls back into this object's getters and fills a local point, so a failure
        // leaves both the cache and out as they were.
        const bool ok = Guarded([&] { return ::GetLabelPoint(*this, label); }, [] { return false; });
        if (!ok) return false;
        m_label = label;
        m_labelValid = true;
    }
    out = m_label;
    return true;
}

LONG CPolyGeometry::GetPartCount() const { return m_multiPart ? m_parts.GetSize() : 1; }

bool CPolyGeometry::GetPartPointCount(LONG part, LONG& count) const {
    if (m_multiPart) {
        if (part < 0 || part >= m_parts.GetSize()) return false;
        count = m_parts[part];
        return true;
    }
    if (part != 0) return false;
    count = m_singleCount;
    return true;
}

bool CPolyGeometry::GetPointCount(LONG& count) const {
    count = m_points.GetSize();
    return true;
}

// With 10 points, first 7 and maximum 5, the count becomes 3. A negative maximum copies nothing
// and still returns true, but an empty geometry returns false even for first 0.
bool CPolyGeometry::GetPoints(LONG first, CDoublePoint* destination, LONG maximum, LONG& count) const {
    const LONG size = m_points.GetSize();
    if (first < 0 || first >= size) return false;
    LONG n = size - first;
    if (maximum < n) n = maximum < 0 ? 0 : maximum;
    if (n > 0) std::memcpy(destination, m_points.GetData() + first, sizeof(CDoublePoint) * static_cast<size_t>(n));
    count = n;
    return true;
}

// ---- CIntPolyline ----------------------------------------------------------

CIntPolyline::~CIntPolyline() {
    delete[] m_points;
    delete[] m_offsets;
}

// All input is checked before a member is touched, then memory is obtained, and only then is the
// state replaced. A refused call therefore keeps the earlier geometry usable, and m_valid stays
// true once it has been set.
bool CIntPolyline::SetGeometry(bool centre, LONG partCount, const LONG* pointsPerPart, const CIntPoint* points) {
    if (partCount < 1 || pointsPerPart == nullptr || points == nullptr) return false;
    // Summed in 64 bits and compared after each part, so the total is known to fit before it is
    // narrowed to LONG. Single parts may have 0 points as long as the total is not 0.
    long long total = 0;
    for (LONG i = 0; i < partCount; ++i) {
        if (pointsPerPart[i] < 0) return false;
        total += pointsPerPart[i];
        if (total > INT_MAX) return false;
    }
    if (total == 0) return false;
    const LONG n = static_cast<LONG>(total);
    for (LONG i = 0; i < n; ++i)
        if (points[i].x == INT_MAX || points[i].y == INT_MAX) return false;

    // Buffers grow only when too small; allocate both before changing state.
    CIntPoint* newPoints = nullptr;
    LONG* newOffsets = nullptr;
    if (n > m_pointCapacity) newPoints = new CIntPoint[static_cast<size_t>(n)];
    // A single part needs no offset table; otherwise there is one entry more than there are parts,
    // for the end of the last one.
    if (partCount > 1 && partCount + 1 > m_offsetCapacity) {
        try {
            newOffsets = new LONG[static_cast<size_t>(partCount) + 1];
        } catch (...) {
            // The new point buffer is not yet owned by the object, so it must be released here;
            // m_points still refers to the old one.
            delete[] newPoints;
            throw;
        }
    }
    if (newPoints) {
        delete[] m_points;
        m_points = newPoints;
        m_pointCapacity = n;
    }
    if (newOffsets) {
        delete[] m_offsets;
        m_offsets = newOffsets;
        m_offsetCapacity = partCount + 1;
    }

    std::memcpy(m_points, points, sizeof(CIntPoint) * static_cast<size_t>(n));
    m_pointCount = n;
    m_partCount = partCount;
    m_singlePart = partCount == 1;
    if (!m_singlePart) {
        m_offsets[0] = 0;
        // Running sums: parts of 3, 2 and 4 points give the offsets 0, 3, 5, 9, so part 1 starts
        // at 3 and has 5 - 3 = 2 points.
        for (LONG i = 0; i < partCount; ++i) m_offsets[i + 1] = m_offsets[i] + pointsPerPart[i];
    }

    // Starts as the box of the first point: (5, 7) gives 5, 7, 6, 8.
    CIntBox box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (LONG i = 1; i < n; ++i) {
        const CIntPoint& p = points[i];
        if (p.x < box.minX) box.minX = p.x;
        if (p.y < box.minY) box.minY = p.y;
        // The comparison is >= because maxX is already one above the largest x: with maxX 6, a
        // point at x = 6 lies outside and moves it to 7.
        if (p.x >= box.maxX) box.maxX = p.x + 1;
        if (p.y >= box.maxY) box.maxY = p.y + 1;
    }
    m_box = box;
    m_centre = centre;
    m_valid = true;
    return true;
}

bool CIntPolyline::GetBox(CIntBox& out) const {
    if (!m_valid) return false;
    out = m_box;
    return true;
}

bool CIntPolyline::GetCenter(CIntPoint& out) const {
    if (!m_valid) return false;
    if (m_centre) {
        // Added in 64 bits, since two large LONG bounds could overflow. Points from x = 0 to 9
        // have the bounds 0 and 10 and the centre 5. Division rounds toward zero, so bounds of -3
        // and 0 give -1.
        out.x = static_cast<LONG>((static_cast<long long>(m_box.minX) + m_box.maxX) / 2);
        out.y = static_cast<LONG>((static_cast<long long>(m_box.minY) + m_box.maxY) / 2);
    } else {
        out = m_points[0];
    }
    return true;
}

// Shared guard of the part queries: it refuses an object without geometry and a part index out of
// range. m_offsets may be null or left over from an earlier geometry when there is one part, so it
// is read only in the other case.
bool CIntPolyline::PartRange(LONG part, LONG& start, LONG& count) const {
    if (!m_valid || part < 0 || part >= m_partCount) return false;
    if (m_singlePart) {
        start = 0;
        count = m_pointCount;
    } else {
        start = m_offsets[part];
        count = m_offsets[part + 1] - start;
    }
    return true;
}

bool CIntPolyline::GetPartPointCount(LONG part, LONG& count) const {
    LONG start = 0;
    return PartRange(part, start, count);
}

bool CIntPolyline::GetPartPoint(LONG part, LONG index, CIntPoint& out) const {
    LONG start = 0, count = 0;
    if (!PartRange(part, start, count) || index < 0 || index >= count) return false;
    out = m_points[start + index];
    return true;
}

bool CIntPolyline::CopyPartPoints(LONG part, CIntPoint* destination, LONG n) const {
    return CopyPartPointRange(part, 0, destination, n);
}

bool CIntPolyline::CopyPartPointRange(LONG part, LONG first, CIntPoint* destination, LONG n) const {
    LONG start = 0, count = 0;
    if (!PartRange(part, start, count)) return false;
    // first may equal count in the middle test, but then count - first is 0 and any positive n is
    // refused. The subtraction avoids the overflow that first + n could cause.
    if (n <= 0 || first < 0 || first > count || n > count - first) return false;
    std::memcpy(destination, m_points + start + first, sizeof(CIntPoint) * static_cast<size_t>(n));
    return true;
}

// ---- Built-in ellipsoids ---------------------------------------------------

namespace {

// Axes are stored in miles of 1609.33 metres.
constexpr double kMetresPerMile = 1609.33;

// The table holds the address of a function and not the text, so it can be constexpr and the name
// is fetched each time it is asked for.
LPCWSTR Ellipsoid0Name() { return GetThreadMessageText134(); }
LPCWSTR DefaultEllipsoidName() { return GetThreadMessageText133(); }

// Row 2 carries the GRS 80 axis (6378137 m) that its name states.
constexpr CBuiltinEllipsoid kBuiltinEllipsoids[] = {
    {6378206.4 / kMetresPerMile, 0.0822719, 4, 5, &Ellipsoid0Name},
    {6378137.0 / kMetresPerMile, 0.0818192, 5, 6, &GetGrs80EllipsoidName},
    {6378137.0 / kMetresPerMile, 0.0818192, 2, 3, &GetGrs80EllipsoidName},
};

// The eccentricity 0 makes this row a sphere of radius 6378137 m, stored as about 3963.23 miles.
constexpr CBuiltinEllipsoid kDefaultEllipsoid = {6378137.0 / kMetresPerMile, 0.0, 1, 1, &DefaultEllipsoidName};

}  // namespace

// The limit 2 is written out and must follow the table when rows are added or removed. The pointer
// refers to static data, so the caller does not free it.
const CBuiltinEllipsoid* GetBuiltinEllipsoid(LONG index) {
    if (index < 0 || index > 2) return nullptr;
    return &kBuiltinEllipsoids[index];
}

const CBuiltinEllipsoid* GetDefaultEllipsoid(LONG index) { return index == 0 ? &kDefaultEllipsoid : nullptr; }

bool GetEllipsoidCodeA(LONG index, LONG& code) {
    const CBuiltinEllipsoid* row = GetBuiltinEllipsoid(index);
    if (!row) return false;
    code = row->codeA;
    return true;
}

bool GetEllipsoidCodeB(LONG index, LONG& code) {
    const CBuiltinEllipsoid* row = GetBuiltinEllipsoid(index);
    if (!row) return false;
    code = row->codeB;
    return true;
}

bool GetDefaultEllipsoidCodeA(LONG index, LONG& code) {
    const CBuiltinEllipsoid* row = GetDefaultEllipsoid(index);
    if (!row) return false;
    code = row->codeA;
    return true;
}

bool GetDefaultEllipsoidCodeB(LONG index, LONG& code) {
    const CBuiltinEllipsoid* row = GetDefaultEllipsoid(index);
    if (!row) return false;
    code = row->codeB;
    return true;
}

LPCWSTR GetGrs80EllipsoidName() { return u"Geodetic Reference System (GRS) 80 Ellipsoid"; }
