// Shape buffers as they come out of a table: every count, part and curve of
// a shape read through its accessors, within what they report.
#include "engine/core/geometry/shp.h"
#include "fuzz/FuzzTarget.h"

QUILLON_FUZZ_TARGET(shape) {
    decore::shp_t s;
    s.SetBytes(data, static_cast<std::uint32_t>(size));
    s.GetType();
    s.GetGeneralType();
    s.IsEmpty();
    const std::int32_t points = s.GetPointCount(), parts = s.GetPartCount(), curves = s.GetCurveCount();
    volatile std::uint32_t sink = 0;
    for (std::int32_t i = 0; i < parts && i < 4096; ++i) sink = sink + static_cast<std::uint32_t>(s.GetPartPointCount(i));
    for (std::int32_t i = 0; i < curves && i < 4096; ++i)
        if (const BYTE* c = s.GetCurve(i)) sink = sink + c[0];
    // The end of the curve section is a one-past pointer: it must stay within the buffer.
    if (const BYTE* end = s.GetCurve(curves); end && (end < s.GetData() || end > s.GetData() + s.GetSize()))
        __builtin_trap();
    if (points > 0) {
        if (const BYTE* p = s.GetPoint(points - 1)) sink = sink + p[0];
        if (s.HasZ())
            if (const BYTE* z = s.GetZ(points - 1)) sink = sink + z[0];
    }
    return 0;
}
