// A stored shape with integer grid coordinates (value = scale x i + origin)
// read as a shape of doubles through CShapeSourceI.
#pragma once

#include <vector>

#include "engine/coordsys/geometry/ShapeSource.h"
#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

struct SIntPoint {
    LONG i;
    LONG j;
};

// What the source reads of a stored shape.
class CIntShapeReaderI {
public:
    virtual ~CIntShapeReaderI() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
    // {x0, y0, x1, y1}, exclusive at the upper corner.
    virtual bool GetBox(LONG box[4]) = 0;
    virtual bool GetFirstPoint(SIntPoint& out) = 0;
    virtual int GetPartCount() = 0;
    virtual void GetPartSize(int part, int& size) = 0;
    // n points of a part from a point offset.
    virtual bool ReadPoints(int part, int offset, int n, SIntPoint* out) = 0;
};

// The owner hears the stored data's notices (0: changed, 1: going away).
class IShapeSourceOwner {
public:
    virtual void OnShapeNotice(int notice) = 0;

protected:
    ~IShapeSourceOwner() = default;
};

class CScaledShapeSource final : public coordsys::CShapeSourceI {
public:
    CScaledShapeSource() = default;
    CScaledShapeSource(const CScaledShapeSource&) = delete;
    CScaledShapeSource& operator=(const CScaledShapeSource&) = delete;
    virtual ~CScaledShapeSource() = default;

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    void Init(int maxParts, int kind, double scale, CDoublePoint origin, IShapeSourceOwner* owner);
    // Keeps the reader and reads its part sizes. False (and detached) when
    // the shape has more parts than Init allowed, or a part size is negative.
    bool Attach(const CMyUnkPtr<CIntShapeReaderI>& reader);
    bool GetReader(CMyUnkPtr<CIntShapeReaderI>& out) const;
    bool IsDetached() const { return m_reader.IsEmpty(); }
    // Notice 1 (the stored data goes away) drops the reader; both reach the
    // owner.
    void OnNotice(int notice);

    int GetKind() override { return m_kind; }
    bool GetBounds(CDoubleRect& out) override;
    bool GetFirstPoint(CDoublePoint& out) override;
    int GetPartCount() override { return m_partCount; }
    bool GetPartSize(int index, int& count) override;
    bool GetPointCount(int& count) override {
        count = m_pointCount;
        return true;
    }
    bool GetPoints(int start, CDoublePoint* out, int count, int& read) override;

private:
    CDoublePoint Convert(LONG i, LONG j) const { return {i * m_scale + m_origin.x, j * m_scale + m_origin.y}; }

    CMyUnkMember<CScaledShapeSource> m_unk{this, FALSE};
    IShapeSourceOwner* m_owner = nullptr;
    CMyUnkPtr<CIntShapeReaderI> m_reader;
    std::vector<int> m_partSizes;  // room for the largest part count
    int m_partCount = 0;
    int m_kind = 0;
    int m_pointCount = 0;
    double m_scale = 1;
    CDoublePoint m_origin{0, 0};
};
