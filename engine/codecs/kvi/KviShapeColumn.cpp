/*
 * Collects a block's shapes as pointers, checks them row by row and codes them with the line
 * coder. SetValue settles type and part starts, so a bad shape is reported with its row; EndBlock
 * codes the rows and fills the block summary. The running box and the largest part and point
 * counts grow over all blocks, and MakeDescriptor hands them to the table at the end.
 */
#include "engine/codecs/kvi/KviShapeColumn.h"

#include <algorithm>
#include <cstdio>

namespace kvcodec {

using coordsys::CShapeRecord;

CKviShapeColumn::CKviShapeColumn(const SKviFieldDesc& desc, std::int32_t shapeType, bool separated, bool endPoints)
    : CKviColumn(desc), m_shapeType(shapeType), m_separated(separated), m_endPoints(endPoints) {}

void CKviShapeColumn::BeginBlock(int rows) {
    // The row pointers are reset before m_lines frees the lines some of them may point to. A row
    // that gets no value stays a null shape.
    m_shapes.assign(static_cast<std::size_t>(rows), nullptr);
    m_lines.clear();
    m_summary = {2, {0, 1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308}};
}

// The caller's record is not copied, so it has to live unchanged until EndBlock has coded the
// block.
bool CKviShapeColumn::SetValue(int row, const KviValue& value, std::string& text) {
    if (std::holds_alternative<std::monostate>(value)) {
        m_shapes[static_cast<std::size_t>(row)] = nullptr;
        return true;
    }
    const auto* shape = std::get_if<const CShapeRecord*>(&value);
    if (!shape) {
        text = "not a shape";
        return false;
    }
    const CShapeRecord* s = *shape;
    // A null pointer or a shape without points passes whatever its type is, and is stored as it
    // came.
    if (s && s->pointCount > 0) {
        const bool point = s->shapeType == 1;
        if ((m_shapeType == 1) != point || (!point && s->shapeType != 3)) {
            char t[96];
            std::snprintf(t, sizeof t, "shape type %d where the field takes %s", s->shapeType, m_shapeType == 1 ? "points" : "lines");
            text = t;
            return false;
        }
    }
    if (s && s->pointCount > 0) {
        const std::string fault = PartStartsFault(*s);
        if (!fault.empty()) {
            text = "the shape's " + fault;
            return false;
        }
    }
    if (m_endPoints && s && s->pointCount > 0) {
        auto line = std::make_unique<CShapeRecord>(3, 1, false, 2, 2);
        line->partStarts[0] = 0;
        // A shape of 5 points becomes a line from point 0 to point 4. It is given the extent of
        // the whole shape, not the box of its two ends.
        const std::int32_t last = s->pointCount - 1;
        line->x[0] = s->x[0];
        line->y[0] = s->y[0];
        line->x[1] = s->x[last];
        line->y[1] = s->y[last];
        line->ResetExtent(s->GetExtent());
        s = line.get();
        // m_lines owns the record through a pointer, so the address kept in s holds when the
        // vector grows.
        m_lines.push_back(std::move(line));
    }
    m_shapes[static_cast<std::size_t>(row)] = s;
    return true;
}

bool CKviShapeColumn::EndBlock(std::vector<BYTE>& bytes, std::string& text) {
    CLineColumn coder(kCodecVersion, m_separated);
    coder.Params().originX = m_desc.originX;
    coder.Params().originY = m_desc.originY;
    coder.Params().scale = m_desc.resolution;
    if (!coder.Check(m_shapes.data(), m_shapes.size())) {
        text = coder.Message();
        return false;
    }
    try {
        coder.Prepare(m_shapes.data(), m_shapes.size());
        bytes = CodeBlock(coder);
    } catch (const WKVO::KvoException& e) {
        text = e.what();
        return false;
    }
    // The end-point lines are freed only now, after the coder has read them.
    m_lines.clear();
    const SLineInfo& info = coder.LineInfo();
    // Only a block with points widens the running box; one without is marked kind 0, and
    // WriteFiles then leaves its box unchecked.
    if (coder.HasPoints()) {
        m_summary.kind = 2;
        m_summary.extent = info.extent;
        m_running.xmin = std::min(m_running.xmin, info.extent.xmin);
        m_running.ymin = std::min(m_running.ymin, info.extent.ymin);
        m_running.xmax = std::max(m_running.xmax, info.extent.xmax);
        m_running.ymax = std::max(m_running.ymax, info.extent.ymax);
    } else {
        m_summary.kind = 0;  // settled: S15
    }
    m_maxParts = std::max(m_maxParts, info.maxParts);
    m_maxPoints = std::max(m_maxPoints, info.maxPoints);
    return true;
}

// Called after the last block, since the box and the counts cover all of them.
std::unique_ptr<CValueDescriptor> CKviShapeColumn::MakeDescriptor(std::uint32_t version, std::uint32_t) {
    auto d = std::make_unique<CValueDescriptor>(version, EValueType::Shape);
    d->flags = kDescShapeNumber;
    d->physicalId = physicalId;
    const bool current = MajorOf(version) > 1;
    d->numberD = m_shapeType == 1 ? (current ? 52u : 0u) : (current ? 50u : 1u);
    d->numberE = m_maxParts;
    d->numberF = m_maxPoints;
    d->scale = m_desc.resolution;
    d->originX = m_desc.originX;
    d->originY = m_desc.originY;
    d->extent = m_running;
    return d;
}

}  // namespace kvcodec
