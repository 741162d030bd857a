// In-memory geometry holders passed between the engine's readers and
// builders, and the queries of the built-in ellipsoids.
//
// CPolyGeometry: a multi-part line or polygon of double points with a cached
// extent and label point, read by consumers through CGeometrySource.
// CIntPolyline: a counted multi-part line of 32-bit integer points with a
// half-open bounding box.
#pragma once

#include "engine/core/geometry/Rectangles.h"
#include "engine/core/runtime/MyUnknown.h"
#include "platform/mfc/array.h"
#include "platform/win32/types.h"

// Read interface of double-point geometries. The parts' points follow one
// another: part i begins after the points of parts 0 to i - 1.
class CGeometrySource {
public:
    virtual ~CGeometrySource() = default;

    // 1 line, 2 polygon, other values for the rest.
    virtual LONG GetKind() const = 0;
    virtual bool GetExtent(CDoubleRect& out) const = 0;
    virtual bool GetLabelPoint(CDoublePoint& out) const = 0;
    virtual LONG GetPartCount() const = 0;
    // False for a part index outside the geometry.
    virtual bool GetPartPointCount(LONG part, LONG& count) const = 0;
    virtual bool GetPointCount(LONG& count) const = 0;
    // The points in order (null when there are none).
    virtual const CDoublePoint* GetPointData() const = 0;
    // Copies min(maximum, point count - first) points from index first;
    // false when first is not a point index.
    virtual bool GetPoints(LONG first, CDoublePoint* destination, LONG maximum, LONG& count) const = 0;
    // Counted forms answer their member; plain objects null (no handle may
    // be made from them).
    virtual CMyUnknownI* GetCountedMember() { return nullptr; }
};

class CPolyGeometry : public CGeometrySource {
public:
    // No points, multi-part with no parts, kind 1.
    CPolyGeometry() = default;
    CPolyGeometry(const CPolyGeometry&) = delete;
    CPolyGeometry& operator=(const CPolyGeometry&) = delete;

    // Every setter drops the cached extent and label point. Errors are
    // class-library exceptions: CMemoryException for a negative count or a
    // part index outside the parts, CNotSupportedException for a point run
    // outside the points and for a part of 0 points.
    void SetKind(LONG kind);
    void SetPointCount(LONG n);
    // Copies n points over the array from index; returns the bytes copied.
    LONG SetPoints(LONG index, const CDoublePoint* points, LONG n);
    // 1: a single part; any other n: n part entries (new ones 0 until set).
    void SetPartCount(LONG n);
    void SetPartPointCount(LONG part, LONG count);
    // The name some callers use for SetPartPointCount: the stored entry is
    // the part's point count, not its first index.
    void SetPartStart(LONG part, LONG count) { SetPartPointCount(part, count); }

    LONG GetKind() const override { return m_kind; }
    // Computed over every point on the first request after a change.
    bool GetExtent(CDoubleRect& out) const override;
    // GetLabelPoint (Rectangles.h) on the first request after a change;
    // false, and nothing cached, when it fails.
    bool GetLabelPoint(CDoublePoint& out) const override;
    LONG GetPartCount() const override;
    bool GetPartPointCount(LONG part, LONG& count) const override;
    bool GetPointCount(LONG& count) const override;
    const CDoublePoint* GetPointData() const override { return m_points.GetData(); }
    bool GetPoints(LONG first, CDoublePoint* destination, LONG maximum, LONG& count) const override;

private:
    void Invalidate();

    CArray<CDoublePoint> m_points;
    bool m_multiPart = true;
    LONG m_singleCount = 0;
    CArray<LONG> m_parts;
    LONG m_kind = 1;
    mutable bool m_extentValid = false;
    mutable bool m_labelValid = false;
    mutable CDoubleRect m_extent;
    mutable CDoublePoint m_label;
};

// CPolyGeometry that owns itself through its counted member; create it with
// CreateCounted and hold it in handles only.
class CCountedPolyGeometry : public CPolyGeometry {
public:
    CCountedPolyGeometry() = default;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CCountedPolyGeometry> m_member{this, FALSE};
};

struct CIntPoint {
    LONG x = 0;
    LONG y = 0;
};

// Half-open box: max x and max y lie one above the largest coordinates.
struct CIntBox {
    LONG minX = 0;
    LONG minY = 0;
    LONG maxX = 0;
    LONG maxY = 0;
};

class CIntPolyline {
public:
    CIntPolyline() = default;
    virtual ~CIntPolyline();
    CIntPolyline(const CIntPolyline&) = delete;
    CIntPolyline& operator=(const CIntPolyline&) = delete;

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // Replaces the geometry: partCount parts of pointsPerPart[i] points,
    // taken in order from points. False, nothing changed, when there are no
    // parts or no points, a count is negative, the total does not fit into
    // 32 bits, or a coordinate is 2147483647 (its half-open box bound would
    // not fit).
    bool SetGeometry(bool centre, LONG partCount, const LONG* pointsPerPart, const CIntPoint* points);

    // Both false before the first SetGeometry.
    virtual bool GetBox(CIntBox& out) const;
    // The box centre (integer division) with the centre flag, else the
    // first point.
    virtual bool GetCenter(CIntPoint& out) const;
    virtual LONG GetPartCount() const { return m_valid ? m_partCount : 0; }
    // Each false when part is not below the part count.
    virtual bool GetPartPointCount(LONG part, LONG& count) const;
    virtual bool GetPartPoint(LONG part, LONG index, CIntPoint& out) const;
    // The first n points of the part; false when n is 0 or more than it has.
    virtual bool CopyPartPoints(LONG part, CIntPoint* destination, LONG n) const;
    // n points from first; false when n is 0 or the run passes the part.
    virtual bool CopyPartPointRange(LONG part, LONG first, CIntPoint* destination, LONG n) const;

    bool IsValid() const { return m_valid; }
    bool IsCenterFlagSet() const { return m_centre; }
    LONG GetPointCount() const { return m_valid ? m_pointCount : 0; }

private:
    bool PartRange(LONG part, LONG& start, LONG& count) const;

    CMyUnkMember<CIntPolyline> m_member{this, FALSE};
    bool m_valid = false;
    bool m_centre = false;
    LONG m_pointCount = 0;
    CIntBox m_box;
    LONG m_partCount = 0;
    bool m_singlePart = true;
    CIntPoint* m_points = nullptr;
    LONG m_pointCapacity = 0;
    LONG* m_offsets = nullptr;  // partCount + 1 entries with more than one part
    LONG m_offsetCapacity = 0;
};

// ---- Built-in ellipsoids ---------------------------------------------------

// A row of the built-in ellipsoid tables. Axes are in miles: metres divided
// by 1609.33.
struct CBuiltinEllipsoid {
    double semiMajorAxisMiles;
    double eccentricity;
    LONG codeA;
    LONG codeB;
    LPCWSTR (*name)();
};

// Rows 0 to 2 of the built-in table; null for another index.
const CBuiltinEllipsoid* GetBuiltinEllipsoid(LONG index);
// The single row of the default table (index 0); null for another index.
const CBuiltinEllipsoid* GetDefaultEllipsoid(LONG index);

// Codes of the built-in rows 0 to 2; false (code unchanged) otherwise.
bool GetEllipsoidCodeA(LONG index, LONG& code);
bool GetEllipsoidCodeB(LONG index, LONG& code);
// Codes of the default row; only index 0 is accepted.
bool GetDefaultEllipsoidCodeA(LONG index, LONG& code);
bool GetDefaultEllipsoidCodeB(LONG index, LONG& code);

LPCWSTR GetGrs80EllipsoidName();
