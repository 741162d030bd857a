// A network table showing the fields a field section lists under
// "FieldsList": each takes its values from one source field through a
// direct, group or length column (see DefineSectionColumn).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/tables/NetworkColumns.h"

class CSectionNetworkTable final : public ISourceTable {
public:
    using CKeyLookup = std::function<bool(const std::u16string&, std::u16string&)>;

    // Shapes of the source are geometries in real coordinates (as the Kvo
    // and dBASE sources give them). Raises as DefineSectionColumn does; the
    // plain exception when "FieldsList" is missing.
    void Init(const CMyUnkPtr<ISourceTable>& source, const CKeyLookup& section,
              const CMyUnkPtr<CDistanceCalcI>& distance, const CMyUnkPtr<CDistanceCalcI>& converter);

    int GetFieldCount() override { return static_cast<int>(m_entries.size()); }
    bool GetField(int index, CMyUnkPtr<CSourceField>& out) override;
    std::uint32_t GetBlockCount() override { return m_source->GetBlockCount(); }
    bool IsValidBlock(std::uint32_t block) override { return m_source->IsValidBlock(block); }
    // The listed fields' values converted by their columns; false when a
    // value does not convert.
    bool ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) override;
    bool ToRecordNumber(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) override {
        return m_source->ToRecordNumber(block, offset, record);
    }
    bool ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) override {
        return m_source->ToBlockOffset(record, block, offset);
    }
    // Direct columns only: the others change the values.
    bool GetRoutingField(int field, CMyUnkPtr<CRoutingTableBase>& table, int* number) override {
        if (field < 0 || field >= GetFieldCount() || m_entries[static_cast<std::size_t>(field)].type != u'D')
            return false;
        return m_source->GetRoutingField(SourceField(field), table, number);
    }
    // The source field of listed field i.
    int SourceField(int i) const { return m_entries[static_cast<std::size_t>(i)].sourceField; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    struct Entry {
        int sourceField;
        char16_t type;
        CMyUnkPtr<ISourceColumn> column;
        CMyUnkPtr<CSourceField> field;
    };
    CMyUnkMember<CSectionNetworkTable> m_member{this, FALSE};
    CMyUnkPtr<ISourceTable> m_source;
    std::vector<Entry> m_entries;
};
