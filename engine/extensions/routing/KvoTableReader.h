// Rows of a compressed table for the routing extractors: the table opened,
// columns chosen by name, rows handed out one after the other, decoded
// block by block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"

namespace routingext {

class CExKVOReader {
public:
    CExKVOReader();
    virtual ~CExKVOReader();
    CExKVOReader(const CExKVOReader&) = delete;
    CExKVOReader& operator=(const CExKVOReader&) = delete;

    // Opens the table and maps the names (compared ignoring case) to its
    // columns; no names: every column in table order. False (closed) when
    // the table cannot be opened or a name has no column.
    bool Open(const std::u16string& path, const std::vector<std::u16string>& names);
    // Back to the first row; false when not open.
    bool Reset();
    // The next row's requested columns in request order; false at the end
    // or on a failure.
    bool ReadNext(std::vector<decore::gis_variant_t>& row);
    // Position of a requested name (ignoring case); false when not open or
    // not requested.
    bool FindColumn(const std::u16string& name, int* index) const;
    // The name of the table's first field of object-id type; empty when not
    // open or the table has none.
    const std::u16string& OidField() const { return m_oidField; }

private:
    struct SState;
    bool m_open = false;
    std::unique_ptr<SState> m_state;
    std::vector<std::u16string> m_names;
    std::u16string m_oidField;
};

}  // namespace routingext
