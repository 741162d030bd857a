/*
 * Serves the numbered items of one level, each a plain source field or an expression over source
 * fields, block by block from a source table. Open must succeed before AddItem can fill the item
 * list. Query gathers the fields the chosen items need, reads them for one block and wraps the
 * result in a reader, which then gives values by record offset and slot. Readers evaluate
 * expressions through a record source that maps field names to positions in the block's records.
 * The last reader is kept for repeated queries until ResetQuery, which Notify also runs, drops it.
 */
#include "engine/network/model/tables/NetworkLevelTable.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

using namespace netexpr;

namespace {

bool SameName(const std::u16string& a, const std::u16string& b) {
    return WideStrCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// The source table's fields as the expressions see them: dBASE texts and
// dates as texts and dates, everything else as numbers.
class CSourceFieldList final : public CExpressionTableI {
public:
    // Names and types are copied here, so later lookups never go back to the table. A field that
    // cannot be got throws, which Open turns into a false result.
    explicit CSourceFieldList(ISourceTable& table) {
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            CMyUnkPtr<CSourceField> f;
            if (!table.GetField(i, f)) AfxThrowNotSupportedException();
            m_names.push_back(f->Name());
            m_types.push_back(f->Type() == u'C' ? 1 : f->Type() == u'D' ? 2 : 0);
        }
    }
    int GetFieldCount() override { return static_cast<int>(m_names.size()); }
    std::u16string GetFieldName(int index) override { return m_names[static_cast<std::size_t>(index)]; }
    int GetFieldType(int index) override { return m_types[static_cast<std::size_t>(index)]; }
    // Gives the first field whose name matches regardless of case, or -1.
    int Find(const std::u16string& name) const {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (SameName(m_names[i], name)) return static_cast<int>(i);
        return -1;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSourceFieldList> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
    std::vector<int> m_types;
};

// Gathers the field names of a query without duplicates, ignoring case, in order of first use.
// That order matters: a name's index here becomes its value's position in the block's records.
class CNameCollector final : public CFieldCollectorI {
public:
    bool DeclareField(const std::u16string& name) override {
        for (const std::u16string& n : names)
            if (SameName(n, name)) return true;
        names.push_back(name);
        return true;
    }
    std::vector<std::u16string> names;
};

}  // namespace

// The current record of a reader's block, its values by the position of
// their field among the query's fields.
class CLevelRecordSource final : public CExpressionRecordI, public CFieldResolverI {
public:
    explicit CLevelRecordSource(std::vector<std::u16string> names) : m_names(std::move(names)) {}
    void SetRecord(CMyUnkPtr<CValueRecord> record) { m_record = std::move(record); }
    bool GetValue(int position, CFieldValuePtr& out) override {
        // The sign is tested before the cast, since -1 would otherwise become position 4294967295.
        return position >= 0 && m_record && m_record->GetValue(static_cast<std::uint32_t>(position), out);
    }
    // Gives the points of all parts in one array and, in parts, the index where each part starts:
    // parts of 4 and 3 points give 0 and 4. False for a value that is not geometry, a short read
    // or a shape without points; the vectors may have been changed by then.
    bool GetShape(int position, std::vector<CDoublePoint>& points, std::vector<std::uint32_t>& parts) override {
        CFieldValuePtr value;
        if (!GetValue(position, value) || !value) return false;
        const auto* geometry = dynamic_cast<const CGeometryFieldValue*>(&*value);
        CMyUnkPtr<CGeometrySource> shape;
        LONG count = 0, read = 0;
        if (!geometry || !geometry->GetHandle(shape) || !shape->GetPointCount(count)) return false;
        points.resize(static_cast<std::size_t>(count));
        if (count && (!shape->GetPoints(0, points.data(), count, read) || read != count)) return false;
        parts.clear();
        std::uint32_t start = 0;
        for (LONG p = 0; p < shape->GetPartCount(); ++p) {
            LONG n = 0;
            if (!shape->GetPartPointCount(p, n)) return false;
            parts.push_back(start);
            start += static_cast<std::uint32_t>(n);
        }
        return !points.empty();
    }
    bool ResolveField(const std::u16string& name, int& position) override {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (SameName(m_names[i], name)) {
                position = static_cast<int>(i);
                return true;
            }
        return false;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CLevelRecordSource> m_member{this, FALSE};
    std::vector<std::u16string> m_names;
    CMyUnkPtr<CValueRecord> m_record;
};

CLevelReader::CLevelReader(std::uint32_t key, std::vector<SLevelItem> items, CMyUnkPtr<CSourceBlock> block,
                           std::vector<int> fieldPositions, CMyUnkPtr<CLevelRecordSource> source)
    : m_key(key), m_items(std::move(items)), m_block(std::move(block)), m_fieldPositions(std::move(fieldPositions)),
      m_source(std::move(source)) {}

// Expressions are handed the source as a counted object, so the record is let go here rather than
// kept for as long as the source lives.
CLevelReader::~CLevelReader() {
    if (m_source) m_source->SetRecord({});
}

// The slot is a position in the index list given to Query, not an item number: after a query for
// items 5 and 2, slot 1 is item 2.
bool CLevelReader::GetValue(std::uint32_t offset, int slot, CFieldValuePtr& out) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_items.size()) return false;
    CMyUnkPtr<CValueRecord> record;
    if (!m_block->GetRecord(offset, record)) return false;
    SLevelItem& item = m_items[static_cast<std::size_t>(slot)];
    if (!item.expression) return record->GetValue(static_cast<std::uint32_t>(m_fieldPositions[slot]), out);
    // Expressions may be shared with other tables: bound for this record only.
    m_source->SetRecord(record);
    CMyUnkPtr<CExpressionRecordI> source;
    source.AssignFrom(m_source);
    // Resolved again for each value, because a shared expression may hold positions from another
    // query, where the same name can stand elsewhere. This must come before Evaluate.
    if (!item.expression->ResolveFields(*m_source)) return false;
    item.expression->SetSource(source);
    const bool ok = item.expression->Evaluate(out);
    item.expression->ClearSource();
    return ok;
}

bool CNetworkLevelTable::Open(std::int32_t levelIndex, const CMyUnkPtr<ISourceTable>& table,
                              const std::u16string& name, const std::int32_t frame[4], int tableIndex,
                              const CMyUnkPtr<CAttributeExpressionRegistry>& registry,
                              const CMyUnkPtr<CTermParserChain>& chain, CIMErrorInfo* error) {
    try {
        if (!table || !registry || !chain) AfxThrowNotSupportedException();
        CreateCounted<CSourceFieldList>(m_fields, *table);
        m_levelIndex = levelIndex;
        m_table = table;
        m_name = name;
        std::copy(frame, frame + 4, m_frame);
        m_tableIndex = tableIndex;
        m_registry = registry;
        m_chain = chain;
        // Items hold field indexes of the table they were added for, so they cannot outlive a
        // change of table and must be added again after Open.
        m_items.clear();
        ResetQuery();
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        // MFC exceptions are caught by pointer and must be deleted by the handler, after the
        // report has read them.
        e->Delete();
        return false;
    }
}

SParseContext CNetworkLevelTable::Context(const CAttributeList* attributes) const {
    SParseContext context;
    context.tableName = m_name;
    context.table = m_fields;
    context.attributes = attributes;
    return context;
}

bool CNetworkLevelTable::GetItem(int index, SLevelItem& out) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return false;
    out = m_items[static_cast<std::size_t>(index)];
    return true;
}

// Kind 0 takes text as a source field's name; other kinds pass it to the registry as an
// expression. The item's number is its index in the list, and it is appended only once complete,
// so a failure leaves the list and its numbering as they were.
bool CNetworkLevelTable::AddItem(const std::u16string& name, int kind, const std::u16string& text,
                                 const CAttributeList* attributes, CIMErrorInfo* error) {
    try {
        if (!m_table) AfxThrowNotSupportedException();
        SLevelItem item;
        item.number = static_cast<std::int32_t>(m_items.size());
        item.name = name;
        if (kind == 0) {
            item.blockValue = static_cast<const CSourceFieldList*>(m_fields.Object())->Find(text);
            if (item.blockValue < 0) ThrowIMException(-16, m_name.c_str(), text.c_str());
        } else {
            CIMErrorInfo cause;
            if (!m_registry->GetExpression(m_tableIndex, Context(attributes), kind, text, *m_chain, item.expression,
                                           &cause))
                ThrowIMException(-16, m_name.c_str(), text.c_str());
        }
        m_items.push_back(std::move(item));
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        e->Delete();
        return false;
    }
}

// False for a bad index, an unknown field or a block that is invalid or unreadable; out is then
// left as it was.
bool CNetworkLevelTable::Query(std::uint32_t key, const int* indexes, int count, CMyUnkPtr<CLevelReader>& out) {
    // The order of the indexes counts: a reader for items 0, 2 does not serve 2, 0, since its
    // slots would be swapped. A negative count casts to a huge size and fails the size test before
    // std::equal reads anything.
    if (m_cachedReader && m_cachedKey == key && static_cast<std::size_t>(count) == m_cachedItems.size() &&
        std::equal(m_cachedItems.begin(), m_cachedItems.end(), indexes)) {
        out = m_cachedReader;
        return true;
    }
    // Emptied before the work starts, so that a query failing halfway leaves no stale reader
    // behind.
    m_cachedReader.Reset();
    m_cachedItems.clear();
    m_cachedKey = -1;
    if (!m_table || count < 0) return false;
    std::vector<SLevelItem> selected;
    CNameCollector collector;
    for (int i = 0; i < count; ++i) {
        if (indexes[i] < 0 || static_cast<std::size_t>(indexes[i]) >= m_items.size()) return false;
        const SLevelItem& item = m_items[static_cast<std::size_t>(indexes[i])];
        // Plain fields go through the same collector as the fields of expressions, so a field used
        // by both is read once.
        if (item.expression ? !item.expression->CollectFields(collector)
                            : !collector.DeclareField(m_fields->GetFieldName(item.blockValue)))
            return false;
        selected.push_back(item);
    }
    const auto& fieldList = *static_cast<const CSourceFieldList*>(m_fields.Object());
    std::vector<int> fields;
    // Keeps fields parallel to the collected names: the source resolves a name to its index there,
    // which must also be its value's position in the record.
    for (const std::u16string& n : collector.names) {
        const int f = fieldList.Find(n);
        if (f < 0) return false;
        fields.push_back(f);
    }
    // With plain field 3 and an expression over fields 3 and 5, fields is 3, 5 and positions is 0,
    // -1. The -1 is not used, as expressions find their fields by name.
    std::vector<int> positions;
    for (const SLevelItem& item : selected) {
        int p = -1;
        if (!item.expression)
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == item.blockValue) p = static_cast<int>(i);
        positions.push_back(p);
    }
    if (!m_table->IsValidBlock(key)) return false;
    CMyUnkPtr<CSourceBlock> block;
    if (!m_table->ReadBlock(key, fields.data(), static_cast<int>(fields.size()), block)) return false;
    CMyUnkPtr<CLevelRecordSource> source;
    CreateCounted<CLevelRecordSource>(source, collector.names);
    CreateCounted<CLevelReader>(out, key, std::move(selected), block, std::move(positions), source);
    m_cachedKey = key;
    m_cachedReader = out;
    m_cachedItems.assign(indexes, indexes + count);
    return true;
}

// Finds the routing table and field number behind an item. Only plain fields have one, so
// expression items give false and have no extent or spatial query.
bool CNetworkLevelTable::ItemField(int index, CMyUnkPtr<CRoutingTableBase>& table, int* number) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size() || !m_table) return false;
    const SLevelItem& item = m_items[static_cast<std::size_t>(index)];
    return !item.expression && item.blockValue >= 0 && m_table->GetRoutingField(item.blockValue, table, number);
}

// True does not mean that rect was set: with kind 1 the range is unbounded and rect keeps its old
// value, so callers need to look at kind.
bool CNetworkLevelTable::GetItemExtent(int index, SGridRect& rect, int* kind) {
    CMyUnkPtr<CRoutingTableBase> table;
    int number = -1, gridKind = 0;
    SBlockGrid grid;
    if (!ItemField(index, table, &number) || !GetFieldGrid(*table, number, grid, &gridKind)) return false;
    if (gridKind == 2) rect = GridExtent(grid);
    if (kind) *kind = gridKind;
    return true;
}

// Selects by block cells without testing shapes, so the cursor can also give records outside rect.
// A rect that misses the grid gives a cursor over an empty stream; an item without a spatial index
// throws.
void CNetworkLevelTable::QueryByExtent(int index, const SGridRect& rect, CMyUnkPtr<CNetworkTableCursor>& out) {
    CMyUnkPtr<CRoutingTableBase> table;
    int number = -1;
    // The query's cells are clipped to the grid's range, which cuts rect to
    // the item's extent.
    CMyUnkPtr<ISelectionStream> blocks;
    if (!ItemField(index, table, &number) || !SpatialQuery(*table, number, rect, blocks)) AfxThrowPlainException();
    CMyUnkPtr<CNetworkTableCursor> cursor;
    CreateCounted<CNetworkTableCursor>(cursor);
    if (!cursor->Init(blocks, table)) AfxThrowPlainException();
    out = cursor;
}

// Expressions are reset along with the cached reader, so nothing kept from earlier data goes into
// the next query.
void CNetworkLevelTable::ResetQuery() {
    m_cachedKey = -1;
    m_cachedReader.Reset();
    m_cachedItems.clear();
    for (SLevelItem& item : m_items)
        if (item.expression) item.expression->Reset();
}

void CNetworkLevelTable::Notify() {
    // Comes before the listeners are told, so that one querying from its Notify gets a new reader
    // instead of the cached one.
    ResetQuery();
    for (CLevelListenerI* listener : m_listeners) listener->Notify();
}
