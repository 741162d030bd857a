// Pieces shared by the shape codings (point and line kinds): the column of
// shapes of an accessor, checked grid quantisation and the embedded Z coder.
#pragma once

#include <cstdint>
#include <vector>

#include "Compressor/CdfCompressor.h"
#include "Compressor/numlen.h"
#include "core/shp.h"

namespace kvodb_utils {

// The shapes of an accessor: the array of a CTypeAccessor<decore::shp_t>
// (with its null flags), else a walk over the value records. rows[i] is
// null for a row without a shape value (a null flag, a record of another
// kind, the null shape). store keeps copies of walked shapes.
void CollectShapes(ICdfDataAccessor* values, std::vector<decore::shp_t>& store, std::vector<const decore::shp_t*>& rows);

// Scale 1 / step of a grid axis; a step that is not above 0 (or not finite)
// raises `message`.
double GridScale(double step, const char* message, const char* sourceFile);

// Grid index of v (not NaN) on an axis of origin o and scale s. A value
// whose index does not fit Int raises "coordinate outside the grid" rather
// than being clamped.
template <class Int>
Int QuantizeChecked(double v, double s, double o, const char* sourceFile);

// The NL64 coder of Z grid values, whose null rows are NaN z values.
class CZValueCoder : public CdfNL64compressor {
public:
    // values[i] is ignored where nan[i] is set; nan may be null.
    void AnalyzeZ(const std::int64_t* values, const std::uint8_t* nan, int n);
    // The reference header (V9): the all-null form when every z is NaN.
    void WriteZHeader(CdfBitStream* out);
    // Every analysed value in order.
    void WriteZValues(CdfBitStream* out, const std::int64_t* values, const std::uint8_t* nan, int n);
    std::uint64_t ZBits() const { return EstimatedBits(true) + 96; }
};

}  // namespace kvodb_utils
