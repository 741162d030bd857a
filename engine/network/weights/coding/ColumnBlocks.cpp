#include "engine/network/weights/coding/ColumnBlocks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/V9Columns.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

// Symbol and word kinds give values of varying length.
bool IsVariableKind(const char* name) {
    if (!name) return false;
    std::string n = name;
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return n.find("symbol") != std::string::npos || n.find("word") != std::string::npos;
}

}  // namespace

int PhysicalColumnOf(const CFieldDictionary& dictionary, int field) {
    if (field < 0 || field >= dictionary.GetLogicalFieldCount()) return -1;
    const CFieldSource* source = dictionary.GetValueSource(field);
    if (!source || dictionary.GetPhysicalFieldOf(field) < 0) return -1;
    GUID id{};
    source->GetParamsId(&id);
    for (int i = 0; i < dictionary.GetPhysicalFieldCount(); ++i)
        if (CompareGuidText(dictionary.PhysicalAt(i).id, id) == 0) return i;
    return -1;
}

void CColumnTable::Init(std::uint32_t block, std::vector<CColumnSpec> columns, CColumnPositions& positions,
                        CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner) {
    InitColumns(block, std::move(columns), {}, positions, stream, rows, owner);
}

void CColumnTable::InitColumns(std::uint32_t block, std::vector<CColumnSpec> columns,
                               const std::vector<bool>& emptyShapes, CColumnPositions& positions, CBitStream& stream,
                               std::uint32_t rows, CMyUnknownI* owner) {
    if (columns.empty()) AfxThrowNotSupportedException();
    m_block = block;
    m_positions = &positions;
    m_stream = &stream;
    m_owner = owner;
    m_rows = rows;
    // Columns are set up again in place: a column of the same coding keeps
    // its decoder and what its coding tells.
    const std::size_t before = m_columns.size();
    m_columns.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& c = m_columns[i];
        const bool same = i < before && c.spec.code == columns[i].code && c.spec.hasGuid == columns[i].hasGuid &&
                          (!columns[i].hasGuid || CompareGuidText(c.spec.guid, columns[i].guid) == 0);
        c.shape.reset();
        c.decoded = false;
        c.data.clear();
        c.offsets.clear();
        c.spec = columns[i];
        c.size = c.spec.size;
        if (m_v9) {
            // settled: the table format's own codings hold for V9 columns
            c.coder.reset();
            const V9ColumnForm form = c.spec.hasGuid ? V9FormOf(c.spec.guid) : V9ColumnForm::Fixed;
            c.shapeCoding = form == V9ColumnForm::Shapes;
            c.shapeColumn = c.shapeCoding || (!c.spec.hasGuid && i < emptyShapes.size() && emptyShapes[i]);
            if (c.shapeCoding) c.shape = std::make_unique<CV9ShapeStore>(c.spec.guid, owner);
            else if (c.shapeColumn) c.shape = std::make_unique<CEmptyShapeStore>(owner);
            c.variable = form == V9ColumnForm::Texts;
            continue;
        }
        if (!same) {
            c.coder.reset();
            c.shapeCoding = IsShapeCoding(c.spec);
            c.variable = !c.shapeCoding && IsVariableKind(c.spec.code      ? FieldCoderKindName(c.spec.code)
                                                          : c.spec.hasGuid ? FieldCoderKindName(c.spec.guid)
                                                                           : nullptr);
        }
        c.shapeColumn = c.shapeCoding || (i < emptyShapes.size() && emptyShapes[i]);
        if (c.shapeColumn) {
            c.coder.reset();
            c.variable = false;
        }
    }
}

void CColumnTable::Init(std::uint32_t block, const CFieldDictionary& dictionary, CColumnPositions& positions,
                        CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner) {
    std::vector<CColumnSpec> columns(static_cast<std::size_t>(std::max(0, dictionary.GetPhysicalFieldCount())));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int k = static_cast<int>(i);
        columns[i].size = static_cast<std::uint32_t>(dictionary.GetPhysicalFieldSize(k));
        columns[i].hasGuid = dictionary.HasCompressionId(k);
        if (columns[i].hasGuid) columns[i].guid = dictionary.PhysicalAt(k).compression;
    }
    std::vector<bool> emptyShapes(columns.size(), false);
    for (int f = 0; f < dictionary.GetLogicalFieldCount(); ++f) {
        if (!dictionary.IsFixedPoint(f)) continue;
        const int c = PhysicalColumnOf(dictionary, f);
        if (c >= 0 && !columns[static_cast<std::size_t>(c)].hasGuid) emptyShapes[static_cast<std::size_t>(c)] = true;
    }
    InitColumns(block, std::move(columns), emptyShapes, positions, stream, rows, owner);
}

std::unique_ptr<CFieldCoder> CColumnTable::MakeCoder(std::uint32_t column) const {
    const CColumnSpec& spec = m_columns[column].spec;
    if (spec.code) return CreateFieldCoderByCode(spec.code, m_stream);
    if (!spec.hasGuid) AfxThrowNotSupportedException();
    return CreateFieldCoderByGuid(spec.guid, m_stream);
}

void CColumnTable::DecodeColumn(std::uint32_t column) {
    if (column >= m_columns.size()) AfxThrowNotSupportedException();
    Column& c = m_columns[column];
    if (c.decoded) return;
    std::uint32_t position = 0;
    if (!m_positions->GetColumnPosition(m_block, column, &position)) AfxThrowNotSupportedException();
    if (m_v9) {
        DecodeV9Column(c, column, position);
        return;
    }
    if (c.shapeColumn) {
        if (!c.shape) c.shape = CreateShapeAccess(c.spec, m_stream, m_owner);
        m_stream->Seek(position);
        c.shape->Open(m_rows, *m_stream);
        c.decoded = true;
        return;
    }
    if (!c.coder) c.coder = MakeCoder(column);
    CFieldCoder* coder = c.coder.get();
    CBitStream& s = *m_stream;
    s.Seek(position);
    coder->SetStream(&s);
    std::vector<BYTE> data;
    std::vector<std::uint32_t> offsets;
    std::vector<bool> nulls;
    bool begun = false;
    try {
        coder->Begin();
        begun = true;
        const std::uint32_t largest = coder->GetMaxValueBytes();
        if (!c.variable) {
            // A fixed column holds the decoder's whole value.
            const std::uint32_t size = std::max(c.size, largest);
            c.size = size;
            data.assign(static_cast<std::size_t>(m_rows) * size + 8, 0);
            coder->ReadMany(data.data(), m_rows, size);
            data.resize(static_cast<std::size_t>(m_rows) * size);
        } else {
            offsets.resize(m_rows);
            // Values are decoded in place.
            data.resize(static_cast<std::size_t>(largest) + 16);
            coder->ReadTexts(data, offsets.data(), m_rows, &nulls);
            const std::size_t used = m_rows ? offsets[m_rows - 1] : 0;
            data.resize(used + 4, 0);
            data.shrink_to_fit();
        }
        begun = false;
        if (!coder->End()) ThrowDamaged(s);
    } catch (...) {
        if (begun) {
            try {
                coder->End();
            } catch (CException* e) {
                e->Delete();
            }
        }
        throw;
    }
    c.data = std::move(data);
    c.offsets = std::move(offsets);
    c.nulls = std::move(nulls);
    c.decoded = true;
}

void CColumnTable::DecodeV9Column(Column& c, std::uint32_t column, std::uint32_t position) {
    std::uint32_t size = 0;
    if (!m_positions->GetColumnSize(m_block, column, &size)) AfxThrowNotSupportedException();
    m_stream->Seek(position);
    if (c.shape) {
        if (auto* store = dynamic_cast<CV9ShapeStore*>(c.shape.get())) store->SetColumnBytes(size);
        c.shape->Open(m_rows, *m_stream);
        c.decoded = true;
        return;
    }
    if (!c.spec.hasGuid) AfxThrowNotSupportedException();
    CV9Column decoded;
    netcoders::DecodeV9Column(c.spec.guid, *m_stream, size, m_rows, decoded);
    c.size = decoded.size;
    c.data = std::move(decoded.data);
    c.offsets = std::move(decoded.offsets);
    c.nulls = std::move(decoded.nulls);
    c.decoded = true;
}

bool CColumnTable::GetShape(std::uint32_t r, std::uint32_t c, CMyUnkPtr<CShapeCursor>& out) {
    if (c >= m_columns.size() || r >= m_rows || !m_columns[c].shapeColumn) return false;
    DecodeColumn(c);
    return m_columns[c].shape->GetCursor(r, out);
}

void CColumnTable::Free() {
    for (Column& c : m_columns) {
        if (c.shape) c.shape->Close();
        c.data.clear();
        c.data.shrink_to_fit();
        c.offsets.clear();
        c.nulls.clear();
        c.decoded = false;
    }
}

}  // namespace netcoders
