// A table for the lookup-index writer whose rows are held in memory; a
// record id is the row's number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/geocode/writer/LookupIndexWriter.h"

namespace geocode::testing {

// Serves fixed rows through the writer's table interface, so an index can be built without a table
// file. ForEachRow goes through the rows in order and hands the callback each row's number with
// the requested cells.
class CRowsInMemory : public CLookupRowsI {
public:
    CRowsInMemory(GUID set, std::vector<std::u16string> names, std::vector<std::vector<std::u16string>> rows)
        : m_set(set), m_names(std::move(names)), m_rows(std::move(rows)) {}
    GUID DataSet() const override { return m_set; }
    std::u16string ColumnName(int c) const override { return m_names.at(static_cast<std::size_t>(c)); }
    void ForEachRow(const std::vector<int>& columns,
                    const std::function<void(std::uint32_t, const std::vector<std::u16string>&)>& row) override {
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            std::vector<std::u16string> t;
            // Cells follow the order of the columns asked for, and a column asked for twice
            // appears twice. A row too short for a column makes at() throw.
            for (int c : columns) t.push_back(m_rows[r].at(static_cast<std::size_t>(c)));
            row(static_cast<std::uint32_t>(r), t);
        }
    }
    std::size_t RowCount() const { return m_rows.size(); }

private:
    GUID m_set;
    std::vector<std::u16string> m_names;
    std::vector<std::vector<std::u16string>> m_rows;
};

}  // namespace geocode::testing
