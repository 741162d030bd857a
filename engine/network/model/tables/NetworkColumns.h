// Columns of a network table: each turns the value a routing table stores
// into the value a caller wants. The shape column gives coded shapes in
// real coordinates, the group column the number of the group a value falls
// into, the length column the length of a shape's first part. Every column
// reuses up to 5 of its output objects, each only once no caller holds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/geometry/Geometry.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/TableBlocks.h"

class CDistanceCalcI;

class ISourceColumn {
public:
    virtual ~ISourceColumn() = default;
    // False when the value cannot be converted (nothing raised).
    virtual bool ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) = 0;
    virtual void ReleaseCaches() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Output objects a column has handed out and may hand out again.
template <class T>
class CObjectCache {
public:
    void SetLimit(std::size_t limit) { m_limit = limit; }
    // Kept only while fewer than the limit are held.
    void Add(const CMyUnkPtr<T>& object) {
        if (m_objects.size() < m_limit) m_objects.push_back(object);
    }
    // The first object that only the cache holds.
    bool FindFree(CMyUnkPtr<T>& out) const {
        for (const CMyUnkPtr<T>& object : m_objects)
            if (object->GetCountedMember()->GetCount() == 1) {
                out = object;
                return true;
            }
        return false;
    }
    void Clear() { m_objects.clear(); }
    std::size_t GetCount() const { return m_objects.size(); }

private:
    std::vector<CMyUnkPtr<T>> m_objects;
    std::size_t m_limit = 0;
};

// How a shape field stores its values: kind 5 (and 6) integer coordinates
// with a scale and an origin, kind 7 geometry objects with an optional
// scale. Other kinds are no shapes.
struct SShapeCoding {
    int kind = 0;
    bool hasScale = false;
    double scale = 1;
    double originX = 0, originY = 0;
    // The shape type of every record (1 line, 2 polygon); 0 unknown.
    int shapeType = 0;
};

// Scale and origin of a shape coding; false for a kind that is no shape
// and for kind 7 without a scale.
bool GetScaleAndOffset(const SShapeCoding& coding, double& scale, double& originX, double& originY);

// Values as they are stored.
class CPassThroughColumn final : public ISourceColumn {
public:
    bool ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) override;
    void ReleaseCaches() override {}
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CPassThroughColumn> m_member{this, FALSE};
};

class CShapeColumn final : public ISourceColumn {
public:
    // The not-supported exception for a coding that is no shape.
    void Init(const SShapeCoding& coding);
    // Coded shapes (kinds 5, 6) become geometries x * scale + origin;
    // geometry objects (kind 7) are copied with their coordinates times the
    // scale. A null value gives a null geometry value. False before Init
    // and for a value of another class.
    bool ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) override;
    // A shape of a table block on the integer grid, as ConvertValue does for
    // coded shapes; false when the column is not set up for coded shapes or
    // the shape cannot be read.
    bool ConvertCursor(CShapeCursor& shape, CFieldValuePtr& out);
    void ReleaseCaches() override { m_cache.Clear(); }
    // What the column produces: kind 7 geometries in real coordinates.
    const SShapeCoding& ValueCoding() const { return m_produced; }
    double Scale() const { return m_scale; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    template <class PartSize, class PartPoints>
    bool FillGeometry(LONG parts, PartSize&& partSize, PartPoints&& partPoints, CFieldValuePtr& out);
    bool ConvertCoded(const CIntPolyline& shape, CFieldValuePtr& out);
    bool ScaleGeometry(const CGeometrySource& geometry, CFieldValuePtr& out);
    // A value to fill: a free cached one whose geometry nobody else holds,
    // else a new one (cached while there is room).
    CCountedPolyGeometry* TakeGeometry(CFieldValuePtr& out);

    CMyUnkMember<CShapeColumn> m_member{this, FALSE};
    enum { kCoded = 0, kGeometry = 1, kUnset = 2 } m_mode = kUnset;
    double m_scale = 0;
    double m_originX = 0, m_originY = 0;
    int m_shapeType = 0;
    SShapeCoding m_produced;
    std::vector<CIntPoint> m_intPoints;
    std::vector<CDoublePoint> m_points;
    CObjectCache<CFieldValue> m_cache;
};

// The group texts: text i defines group i (comma-separated values and
// "low..high" ranges; a last "*" catches every other value).
class CGroupTextList final : public CClassTextSource {
public:
    void Append(std::u16string text) { m_texts.push_back(std::move(text)); }
    LONG GetTextCount() const override { return static_cast<LONG>(m_texts.size()); }
    LPCWSTR GetText(LONG index) const override { return m_texts[static_cast<std::size_t>(index)].c_str(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CGroupTextList> m_member{this, FALSE};
    std::vector<std::u16string> m_texts;
};

class CGroupColumn final : public ISourceColumn {
public:
    void Init(const CMyUnkPtr<CGroupTextList>& groups);
    // An integer value: the value's group, 0 when it falls into none.
    bool ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) override;
    void ReleaseCaches() override { m_cache.Clear(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CGroupColumn> m_member{this, FALSE};
    CMyUnkPtr<CGroupTextList> m_groups;
    CValueClassifier m_classifier;
    CObjectCache<CFieldValue> m_cache;
};

class CLengthColumn final : public ISourceColumn, private CFieldValueVisitor {
public:
    // measure gives the length of one segment (plane distance when empty).
    void Init(const CMyUnkPtr<CDistanceCalcI>& measure, double scale, double originX, double originY, double factor);
    // factor times the length of a shape's first part (coded shapes through
    // scale and origin, geometries through the same conversion), or
    // factor times a number. False for texts, nulls and shapes that cannot
    // be measured.
    bool ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) override;
    void ReleaseCaches() override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void VisitIntGeometry(const CIntGeometryFieldValue& value) override;
    void VisitGeometry(const CGeometryFieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override { SetNumber(value.GetValue()); }
    void VisitKind5(const CKind5FieldValue& value) override { SetNumber(value.GetValue()); }
    void VisitDouble(const CDoubleFieldValue& value) override { SetNumber(value.GetValue()); }
    void VisitOther(const CFieldValue&) override { m_isNull = true; }
    void SetNumber(double number) {
        m_length = number;
        m_isNull = false;
    }
    void Measure();

    CMyUnkMember<CLengthColumn> m_member{this, FALSE};
    double m_length = 0;
    bool m_isNull = true;
    double m_scale = 0;
    double m_originX = 0, m_originY = 0;
    double m_factor = 0;
    CMyUnkPtr<CDistanceCalcI> m_measure;
    std::vector<CIntPoint> m_intPoints;
    std::vector<CDoublePoint> m_points;
    CObjectCache<CFieldValue> m_cache;
};

// One column of a field section: the key name gives "type field
// [factor]", type D (as stored, shapes in real coordinates), G (groups
// from the keys nameGroupsNum and nameGroup1..N), L (length by the
// network's distance calculator) or EL (length by the converter of the
// network's coordinate record), in any case.
struct SSectionColumn {
    int sourceField = -1;
    // 'D', 'G' or 'L' (for EL too).
    char16_t type = 0;
    CMyUnkPtr<ISourceColumn> column;
};

// The source's fields: their names and, for shapes, their coding.
struct SSourceFieldInfo {
    std::u16string name;
    SShapeCoding coding;
};

// The plain exception for a missing key; the archive exception (cause 5)
// for a source field the source does not have or another type.
SSectionColumn DefineSectionColumn(const std::u16string& name,
                                   const std::function<bool(const std::u16string&, std::u16string&)>& key,
                                   const std::vector<SSourceFieldInfo>& fields,
                                   const CMyUnkPtr<CDistanceCalcI>& distance,
                                   const CMyUnkPtr<CDistanceCalcI>& converter);
