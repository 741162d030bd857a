/*
 * Keeps a shape's part table and coordinate arrays in one memory block, either the buffer inside
 * the record or one from malloc. Setup sizes the block and points the arrays into it, and FreeData
 * returns to the inner buffer. The extent is kept apart from this: ResetExtent and GetExtent
 * translate between the min/max fields and a small tagged form.
 */
#include "engine/coordsys/geometry/ShapeRecord.h"

#include <cfloat>
#include <cstdlib>
#include <new>

namespace coordsys {

CShapeRecord::CShapeRecord(std::int32_t type, std::int32_t parts, bool withPartTypes, std::int32_t points,
                           int arrays)
    : shapeType(type), partStarts(reinterpret_cast<std::int32_t*>(m_inline)) {
    // Setup compares partStarts with the inner buffer before freeing, so the pointer has to be set
    // by then.
    Setup(parts, withPartTypes, points, arrays);
}

// The counts keep their values while the array pointers become null, so call Setup before using
// the arrays again.
void CShapeRecord::FreeData() {
    if (!UsesInlineBuffer()) std::free(partStarts);
    partStarts = reinterpret_cast<std::int32_t*>(m_inline);
    capacity = 20;
    partTypes = nullptr;
    x = y = z = m = nullptr;
}

void CShapeRecord::Setup(std::int32_t parts, bool withPartTypes, std::int32_t points, int arrays) {
    if (parts < 0 || points < 0 || arrays < 0 || arrays > 4) throw std::bad_array_new_length();
    // Computed in 64 bits because the int32 products could overflow. 3 parts with types and 10
    // points in 2 arrays need 24 + 160 = 184 bytes.
    const std::int64_t needed = 4 * std::int64_t{parts} * (withPartTypes ? 2 : 1) + 8 * std::int64_t{points} * arrays;
    if (needed > INT32_MAX) throw std::bad_array_new_length();
    if (capacity < needed) {
        // Part starts of an odd count leave the doubles 4-byte aligned: round
        // the part section up so that every coordinate array is aligned.
        void* block = std::malloc(static_cast<size_t>(needed) + 8);
        // The old block is freed only after the new one exists, so a failed allocation leaves the
        // record as it was. Old contents are not carried over.
        if (!block) throw std::bad_alloc();
        if (!UsesInlineBuffer()) std::free(partStarts);
        partStarts = static_cast<std::int32_t*>(block);
        capacity = static_cast<std::int32_t>(needed);
    }
    shapeId = -1;
    partCount = parts;
    pointCount = points;
    // Only the first start is filled in; the caller writes the others and the coordinates.
    if (parts > 0) partStarts[0] = 0;
    unsigned char* next = reinterpret_cast<unsigned char*>(partStarts) + 4 * size_t(parts);
    partTypes = nullptr;
    if (withPartTypes) {
        partTypes = reinterpret_cast<std::int32_t*>(next);
        next += 4 * size_t(parts);
    }
    const std::uintptr_t misalign = reinterpret_cast<std::uintptr_t>(next) % 8;
    if (misalign && arrays > 0) next += 8 - misalign;
    // The order matters: m comes before z, so 3 arrays give x, y and m with z null.
    double** slots[4] = {&x, &y, &m, &z};
    for (int k = 0; k < 4; ++k) {
        *slots[k] = k < arrays ? reinterpret_cast<double*>(next) : nullptr;
        if (k < arrays) next += 8 * size_t(points);
    }
}

void CShapeRecord::ResetExtent(const SShapeExtent& e) {
    switch (e.kind) {
        case 0:
            // Inverted limits let the first value replace both ends: for 7, min(DBL_MAX, 7) and
            // max(-DBL_MAX, 7) are both 7.
            xmin = ymin = zmin = mmin = DBL_MAX;
            xmax = ymax = zmax = mmax = -DBL_MAX;
            break;
        case 1:
            xmin = ymin = zmin = mmin = -DBL_MAX;
            xmax = ymax = zmax = mmax = DBL_MAX;
            break;
        case 2:
            xmin = e.xmin;
            ymin = e.ymin;
            xmax = e.xmax;
            ymax = e.ymax;
            zmin = mmin = -DBL_MAX;
            zmax = mmax = DBL_MAX;
            break;
        default:
            break;
    }
}

SShapeExtent CShapeRecord::GetExtent() const {
    if (shapeType == 0) return {};
    // Exact comparison works because ResetExtent stores these limits unchanged. Both checks must
    // precede the type check, or the limits would be returned as real coordinates.
    if (xmin == DBL_MAX && ymin == DBL_MAX && xmax == -DBL_MAX && ymax == -DBL_MAX) return {};
    if (xmin == -DBL_MAX && ymin == -DBL_MAX && xmax == DBL_MAX && ymax == DBL_MAX) return {1};
    if (shapeType == 1 || shapeType == 3 || shapeType == 5 || shapeType == 8) return {2, xmin, ymin, xmax, ymax};
    // ResetExtent ignores this kind and leaves the fields alone.
    return {-1};
}

}  // namespace coordsys
