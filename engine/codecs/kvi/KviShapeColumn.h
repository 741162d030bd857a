// The shape columns of CKviWriter (settled: S14, see design/geocoding.md):
// a row's shape (points only for the point kind, lines only for the
// polyline kinds), coded with the line coders; the block summary (item
// kind, the block's box) and the running box of all blocks for the table's
// descriptor and the .kvi.
#pragma once

#include "engine/codecs/columns/LineColumn.h"
#include "engine/codecs/kvi/KviColumns.h"

namespace kvcodec {

class CKviShapeColumn : public CKviColumn {
public:
    // shapeType 1 (point) or 3 (polyline); separated: the separated-line
    // coder.
    CKviShapeColumn(const SKviFieldDesc& desc, std::int32_t shapeType, bool separated, bool endPoints = false);
    bool IsShape() const override { return true; }
    void BeginBlock(int rows) override;
    bool SetValue(int row, const KviValue& value, std::string& text) override;
    bool EndBlock(std::vector<BYTE>& bytes, std::string& text) override;
    const GUID& Kind() const override { return CLineColumn::KindId(m_separated); }
    std::uint32_t Parameter() const override { return 1; }
    std::unique_ptr<CValueDescriptor> MakeDescriptor(std::uint32_t version, std::uint32_t encoding) override;
    const SBlockSummary* Summary() const override { return &m_summary; }
    const coordsys::SShapeExtent& RunningExtent() const { return m_running; }
    std::int32_t ShapeType() const { return m_shapeType; }

private:
    std::int32_t m_shapeType;
    bool m_separated;
    bool m_endPoints;
    std::vector<std::unique_ptr<coordsys::CShapeRecord>> m_lines;  // the end-point lines of the block
    std::vector<const coordsys::CShapeRecord*> m_shapes;
    SBlockSummary m_summary;
    coordsys::SShapeExtent m_running{2, 1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308,
                                     -1.7976931348623157e308};
    std::uint32_t m_maxParts = 0, m_maxPoints = 0;
};

}  // namespace kvcodec
