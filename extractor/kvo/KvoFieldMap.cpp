/*
 * Turns the layout of an open source table into the parts for writing a like one, in a single pass
 * over its logical fields. Each field gives a formatter, and a field that starts a new column also
 * gives a compressor, whose parameters are then patched from the field's extent, decimals and null
 * value. After the pass, Build links columns back to logical fields, reads the shape settings and
 * tests the block extents against the box. Its lists are appended to and not cleared, so one
 * object serves one Build.
 */
#include "extractor/kvo/KvoFieldMap.h"

#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/i18n/CodePages.h"

namespace dda {

using namespace kvodb_utils;

namespace {

// {0E64875A-36DB-41C6-A3C3-903230C0B589}
constexpr GUID kFix = {0x0E64875A, 0x36DB, 0x41C6, {0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89}};
// {6983D415-46F5-4D4C-811A-9F5FD6558C14}
constexpr GUID kRange = {0x6983D415, 0x46F5, 0x4D4C, {0x81, 0x1A, 0x9F, 0x5F, 0xD6, 0x55, 0x8C, 0x14}};

// Comparing bytes is exact here because a GUID has no padding between its members.
bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The decimals to code a Fix column of the table with again: the most any
// of its blocks is coded with, at least the field's own setting (tables that
// recorded none hold 0 there), so that every value keeps its places.
std::int32_t FixDecimals(CTableDriver* table, int physical, int blocks, bool v9, std::int32_t setting) {
    std::int32_t most = setting;
    std::vector<BYTE> bytes;
    for (int b = 0; b < blocks; ++b) {
        const std::int64_t size = table->GetMiniBlockSize(physical, b);
        // An empty miniblock has no decimals to read and leaves the maximum as it is.
        if (size <= 0 || size > 0x7FFFFFF0) continue;
        // The buffer is 20 zeroed bytes longer than the data, while ReadFixDecimals gets the true
        // size and so does not take the tail for coded bytes.
        bytes.assign(static_cast<std::size_t>(size) + 20, 0);
        CMiniBlockBuffer buffer{static_cast<std::int32_t>(bytes.size()), bytes.data()};
        table->ReadMiniBlock(physical, b, &buffer);
        std::int32_t decimals = 0;
        // With a setting of 0 and blocks coded with 2, 4 and 3 decimals the result is 4. A block
        // whose decimals cannot be read is passed over.
        if (ReadFixDecimals(bytes.data(), static_cast<std::size_t>(size), v9, decimals)) most = std::max(most, decimals);
    }
    return most;
}

int CharBytes(std::uint32_t codePage) {
    const int w = CodePageCharWidth(codePage);
    return w > 0 ? w : 1;
}

}  // namespace

bool KvoFieldMap::Build(CTableDriver* table, const CDoubleBox8& box) {
    CIndexParamSet info;
    table->GetTableInfo(&info);
    // The map keeps its own reference to the table, because FindLogicalField may ask it again
    // after Build has returned.
    if (table != m_table.get()) {
        table->AddRef();
        m_table.reset(table);
    }
    const int charBytes = CharBytes(info.codePage);
    const bool before9 = info.version < 0x900;
    m_geometryField = -1;
    GUID previous{};
    CdfParamSet* params = nullptr;
    for (int i = 0; i < info.logicalFieldCount; ++i) {
        const CLogicalField field(*table, i);
        const CLogicalFieldDescription& desc = field.desc;
        const int kind = desc.type;
        CPhysicalFieldDescriptor phys;
        const int physical = table->GetLogicalFieldPhysicalField(i, &phys);
        // The comparison is with the field just before, so columns A, A, B give three formatters
        // but two compressors. The test of params gives the first field a compressor whatever its
        // id is.
        if (!Same(phys.id, previous) || !params) {
            // A field on the previous field's column shares its compressor.
            m_physical.push_back(CPhysFieldDescriptor{phys.compressionKind, phys.parameter});
            ICdfCompressor* compressor = CreateCdfCompressor(phys.compressionKind, nullptr);
            if (!compressor) throw "Unsupported compression kind of a source field";
            m_compressors.emplace_back(compressor);
            // This pointer stays current for the following fields on the same column, whose
            // settings then go into the same parameter set.
            params = compressor->GetParams();
            if (kind == kFieldShape) m_geometryColumns.push_back(static_cast<int>(m_physical.size()) - 1);
        }
        previous = phys.id;
        ICdfFormatter9x0* formatter = CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr);
        if (!formatter) throw "Unsupported logical field of the source table";
        m_formatters.emplace_back(formatter);
        if (charBytes > 1) {
            std::vector<BYTE> name;
            for (const WCHAR* p = desc.name.w_str(); p && *p; ++p)
                name.insert(name.end(), {static_cast<BYTE>(*p & 0xFF), static_cast<BYTE>(*p >> 8)});
            formatter->SetName(name.data(), static_cast<int>(name.size()));
        }
        // The first shape field with an extent becomes the geometry field. Later ones still pass
        // their own origin and grid size on, so that their coordinates are coded on the grid they
        // came from.
        if (kind == kFieldShape && table->HasExtent(i)) {
            if (m_geometryField < 0) m_geometryField = i;
            CFieldExtent extent;
            table->GetFieldExtent(i, &extent);
            params->originX = extent.originX;
            params->originY = extent.originY;
            params->gridSize = extent.gridSize;
        }
        CColumnInfo column;
        formatter->GetColumnInfo(&column);
        const bool range = Same(phys.compressionKind, kRange);
        if ((kind == kFieldFixed || kind == kFieldDouble) && Same(phys.compressionKind, kFix))
            params->precision = FixDecimals(table, physical, info.blockCount, !before9, column.doubleSetting);
        if (range && (column.nullFlag & 0xFF) != 0) params->flag1 = true;
        const bool intNull = column.nullValue.kind == 2 || column.nullValue.kind == 3;
        if (before9) {
            if ((kind == kFieldInt32 || kind == 13 || kind == kFieldDate) && intNull) params->nullValue = column.nullValue.i;
            if (kind == kFieldDouble) {
                if (column.nullValue.kind == 6) params->nullDouble = column.nullValue.d;
                params->atomSize = charBytes;
            }
            if (kind == kFieldText) {
                CTextSettings text;
                formatter->GetTextSettings(&text);
                params->atomSize = text.codePage != 0 ? CharBytes(static_cast<std::uint32_t>(text.codePage)) : charBytes;
            }
        }
        // The top bit is set in unsigned arithmetic, turning 5 into 0x8000000000000005. This has
        // to follow the assignment for older tables above, which would overwrite the bit.
        if (range && intNull) params->nullValue = static_cast<std::int64_t>(static_cast<std::uint64_t>(params->nullValue) | (1ull << 63));
    }
    // The first logical field of each physical field, looked up once.
    m_logicalOf.assign(static_cast<std::size_t>(info.physicalFieldCount > 0 ? info.physicalFieldCount : 0), -1);
    for (std::size_t j = 0; j < m_formatters.size(); ++j) {
        const GUID* id = m_formatters[j]->GetPhysicalField();
        const int p = id ? table->FindPhysicalField(*id) : -1;
        // Entries already set are kept, so of two fields on one column the lower index wins.
        if (p >= 0 && static_cast<std::size_t>(p) < m_logicalOf.size() && m_logicalOf[static_cast<std::size_t>(p)] < 0)
            m_logicalOf[static_cast<std::size_t>(p)] = static_cast<int>(j);
    }
    if (info.logicalFieldCount == 0 || m_geometryField < 0) throw "Shape field not found or there is no spatial information";
    m_formatters[static_cast<std::size_t>(m_geometryField)]->GetShapeSettings(&m_shapeFormat);
    // Without a box no block is selected, and the true result speaks for the layout alone.
    if (box.BaseKind() == CDoubleBox8::kEmpty) return true;

    CFieldExtent grid;
    table->GetFieldExtent(m_geometryField, &grid);
    const double r = grid.gridSize;
    for (int b = 0; b < info.blockCount; ++b) {
        CBlockExtent e;
        table->GetBlockExtent(m_geometryField, b, &e);
        // Blocks of kind 0 or 1 are taken without a test; kind 2 carries a box to compare.
        bool selected = e.kind == 0 || e.kind == 1;
        if (e.kind == 2) {
            // Block extents are in grid units: with grid size 0.5 and origin 100, a stored 20
            // stands for 110. Boxes that merely touch count as meeting.
            const double xmin = static_cast<double>(e.xmin) * r + grid.originX, xmax = static_cast<double>(e.xmax) * r + grid.originX;
            const double ymin = static_cast<double>(e.ymin) * r + grid.originY, ymax = static_cast<double>(e.ymax) * r + grid.originY;
            selected = xmin <= box.xmax && box.xmin <= xmax && ymin <= box.ymax && box.ymin <= ymax;
        }
        if (selected) m_blocks.push_back(b);
    }
    return !m_blocks.empty();
}

int KvoFieldMap::FindLogicalField(int physical) const {
    if (physical >= 0 && static_cast<std::size_t>(physical) < m_logicalOf.size()) {
        const int l = m_logicalOf[static_cast<std::size_t>(physical)];
        return l >= 0 ? l : physical;
    }
    // Reached for numbers outside the lookup list. Before Build there are no formatters, and the
    // number comes back unchanged.
    for (std::size_t j = 0; j < m_formatters.size(); ++j) {
        const GUID* id = m_formatters[j]->GetPhysicalField();
        if (id && m_table && m_table->FindPhysicalField(*id) == physical) return static_cast<int>(j);
    }
    return physical;
}

}  // namespace dda
