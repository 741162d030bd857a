// The field layout of an open source Kvo table in the form a new table is
// written with: a formatter per logical field, a compressor per physical
// column set up like the source's, the physical field records, the
// geometry field, and the source blocks whose extent meets a box.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/core/geometry/shp.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvo/Released.h"
#include "extractor/kvowriter/KVOFileWriter.h"

namespace dda {

class KvoFieldMap {
public:
    KvoFieldMap() = default;
    KvoFieldMap(const KvoFieldMap&) = delete;
    KvoFieldMap& operator=(const KvoFieldMap&) = delete;
    ~KvoFieldMap() = default;

    // Fills the map from the table; an empty box (kind 0) builds the layout
    // only and gives true, else true when a block meets the box. A table
    // without fields or without a geometry field with an extent raises the
    // text "Shape field not found or there is no spatial information".
    bool Build(kvodb_utils::CTableDriver* table, const CDoubleBox8& box);
    // The first logical field on physical field p; p when none is.
    int FindLogicalField(int physical) const;

    const std::vector<Ref<kvodb_utils::ICdfFormatter9x0>>& Formatters() const { return m_formatters; }
    const std::vector<Ref<kvodb_utils::ICdfCompressor>>& Compressors() const { return m_compressors; }
    const std::vector<kvodb_utils::CPhysFieldDescriptor>& PhysicalFields() const { return m_physical; }
    const std::vector<int>& SelectedBlocks() const { return m_blocks; }
    const std::vector<int>& GeometryColumns() const { return m_geometryColumns; }
    int GeometryField() const { return m_geometryField; }
    const kvodb_utils::CShapeSettings& ShapeFormat() const { return m_shapeFormat; }

private:
    std::vector<Ref<kvodb_utils::ICdfFormatter9x0>> m_formatters;
    std::vector<Ref<kvodb_utils::ICdfCompressor>> m_compressors;
    std::vector<kvodb_utils::CPhysFieldDescriptor> m_physical;
    std::vector<int> m_blocks;
    std::vector<int> m_geometryColumns;
    std::vector<int> m_logicalOf;  // per physical field of the table
    int m_geometryField = -1;
    kvodb_utils::CShapeSettings m_shapeFormat;
    Ref<kvodb_utils::CTableDriver> m_table;
};

}  // namespace dda
