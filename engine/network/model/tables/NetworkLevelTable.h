// A level of the network hierarchy as a table: a source table with the
// attribute items the build registers on it (compiled attribute
// expressions or plain fields), read block by block through readers of
// which the last one asked is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/expressions/AttributeExpression.h"
#include "engine/network/model/tables/NetworkCursors.h"

// Told when a source of the level changed and readers must be asked anew.
class CLevelListenerI {
public:
    virtual void Notify() = 0;

protected:
    ~CLevelListenerI() = default;
};

// An attribute item: its number, the field it reads (-1 for an
// expression), its name and its expression.
struct SLevelItem {
    std::int32_t number = 0;
    std::int32_t blockValue = -1;
    std::u16string name;
    CMyUnkPtr<netexpr::CAttributeExpression> expression;
};

class CLevelRecordSource;

// The selected items over the records of one block.
class CLevelReader {
public:
    CLevelReader(std::uint32_t key, std::vector<SLevelItem> items, CMyUnkPtr<CSourceBlock> block,
                 std::vector<int> fieldPositions, CMyUnkPtr<CLevelRecordSource> source);
    ~CLevelReader();
    std::uint32_t Key() const { return m_key; }
    std::uint32_t GetRecordCount() const { return m_block->GetRecordCount(); }
    // Item `slot` of the query's list for the record at offset; false when
    // the record or the value cannot be read.
    bool GetValue(std::uint32_t offset, int slot, CFieldValuePtr& out);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelReader> m_member{this, FALSE};
    std::uint32_t m_key;
    std::vector<SLevelItem> m_items;
    CMyUnkPtr<CSourceBlock> m_block;
    // Per item: its field's position in the block's records (plain fields).
    std::vector<int> m_fieldPositions;
    CMyUnkPtr<CLevelRecordSource> m_source;
};

class CNetworkLevelTable final : public CLevelListenerI {
public:
    // tableIndex: the table's place among the registry's tables. False,
    // reported to error, without a table, registry or chain.
    bool Open(std::int32_t levelIndex, const CMyUnkPtr<ISourceTable>& table, const std::u16string& name,
              const std::int32_t frame[4], int tableIndex,
              const CMyUnkPtr<netexpr::CAttributeExpressionRegistry>& registry,
              const CMyUnkPtr<netexpr::CTermParserChain>& chain, CIMErrorInfo* error = nullptr);

    void AddListener(CLevelListenerI* listener) { m_listeners.push_back(listener); }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // False at or past the count.
    bool GetItem(int index, SLevelItem& out) const;
    // Kind 0: text names a field of the table, read as it stands; other
    // kinds compile text through the registry (engine -16 when it does not
    // compile, reported to error). False on failure.
    bool AddItem(const std::u16string& name, int kind, const std::u16string& text,
                 const netexpr::CAttributeList* attributes = nullptr, CIMErrorInfo* error = nullptr);
    // A reader of the items at indexes over block key; the same reader as
    // last time for the same key and the same indexes in the same order.
    // False when an index, a field or the block cannot be found.
    bool Query(std::uint32_t key, const int* indexes, int count, CMyUnkPtr<CLevelReader>& out);
    // The rectangle that the cells of item `index`'s grid cover, to the far
    // edges of its last column and row, and the grid's kind: 2 for a grid
    // with a cell range, leaving rect as it was for another kind. False for
    // an expression item and a field without a grid.
    bool GetItemExtent(int index, SGridRect& rect, int* kind);
    // A cursor over every record of the blocks whose cells meet rect, cut
    // to the item's extent (none when rect misses it). Raises the plain
    // exception when the item has no grid or spatial index.
    void QueryByExtent(int index, const SGridRect& rect, CMyUnkPtr<CNetworkTableCursor>& out);
    // Drops the kept reader and resets every item's expression.
    void ResetQuery();
    // ResetQuery, then every listener is told.
    void Notify() override;

    std::int32_t LevelIndex() const { return m_levelIndex; }
    const std::u16string& Name() const { return m_name; }
    const std::int32_t* Frame() const { return m_frame; }
    const CMyUnkPtr<ISourceTable>& Table() const { return m_table; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    netexpr::SParseContext Context(const netexpr::CAttributeList* attributes) const;
    bool ItemField(int index, CMyUnkPtr<CRoutingTableBase>& table, int* number) const;

    CMyUnkMember<CNetworkLevelTable> m_member{this, FALSE};
    std::vector<SLevelItem> m_items;
    std::int32_t m_levelIndex = 0;
    std::u16string m_name;
    CMyUnkPtr<ISourceTable> m_table;
    CMyUnkPtr<netexpr::CExpressionTableI> m_fields;
    int m_tableIndex = 0;
    CMyUnkPtr<netexpr::CAttributeExpressionRegistry> m_registry;
    CMyUnkPtr<netexpr::CTermParserChain> m_chain;
    std::int32_t m_frame[4] = {0, 0, 0, 0};
    std::int64_t m_cachedKey = -1;
    CMyUnkPtr<CLevelReader> m_cachedReader;
    std::vector<int> m_cachedItems;
    std::vector<CLevelListenerI*> m_listeners;
};
