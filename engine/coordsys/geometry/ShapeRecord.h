// The engine's in-memory shape in the shapefile object model: type, parts,
// points in separate coordinate arrays and an extent with Z and M ranges.
// Small shapes live in a 20-byte buffer inside the record.
#pragma once

#include <cstdint>

namespace coordsys {

// Kind -1 not supported, 0 empty, 1 the whole plane, 2 the box given.
struct SShapeExtent {
    std::int32_t kind = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

class CShapeRecord {
public:
    CShapeRecord(std::int32_t shapeType, std::int32_t partCount, bool withPartTypes, std::int32_t pointCount,
                 int arrayCount);
    ~CShapeRecord() { FreeData(); }
    CShapeRecord(const CShapeRecord&) = delete;
    CShapeRecord& operator=(const CShapeRecord&) = delete;

    // Lays out part starts, part types (when asked), then X, Y, M and Z
    // arrays of pointCount doubles (arrayCount of them, 0..4). The buffer
    // only grows.
    void Setup(std::int32_t partCount, bool withPartTypes, std::int32_t pointCount, int arrayCount);
    void FreeData();
    void ResetExtent(const SShapeExtent& extent);
    SShapeExtent GetExtent() const;

    std::int32_t shapeType = 0;
    std::int32_t shapeId = -1;
    std::int32_t partCount = 0;
    std::int32_t* partStarts = nullptr;
    std::int32_t* partTypes = nullptr;
    std::int32_t pointCount = 0;
    std::int32_t capacity = 20;
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    double* m = nullptr;
    double xmin = 0, ymin = 0, zmin = 0, mmin = 0;
    double xmax = 0, ymax = 0, zmax = 0, mmax = 0;

    bool UsesInlineBuffer() const { return reinterpret_cast<const unsigned char*>(partStarts) == m_inline; }

private:
    alignas(8) unsigned char m_inline[24] = {};  // 20 bytes used; rounded for alignment
};

}  // namespace coordsys
