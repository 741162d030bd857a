/*
 * Hands out a table's rows one at a time while holding one decoded block. Open selects the columns
 * and builds the state, ReadNext decodes the next block once the current one is used up and takes
 * a row from it, and Reset returns to the start without reopening. The position lives in SState as
 * block, blockRows and handedOut, which have to change together.
 */
#include "engine/extensions/routing/KvoTableReader.h"

#include "engine/Bixx/build/BlockValues.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

struct CExKVOReader::SState {
    kvodb_utils::CTableDriver* driver = nullptr;
    kvodb_utils::CIndexParamSet info;
    // Runs parallel to columns and to the reader's m_names: the same index means the same
    // requested column in all three.
    std::vector<kvo2x0ixx::CBuildField> fields;  // in request order
    std::vector<kvo2x0ixx::CDecodedColumn> columns;
    int block = -1;     // the decoded block
    int blockRows = 0;  // its rows
    int handedOut = 0;

    // Fields are dropped before the driver they were described from is closed. An error from Close
    // is swallowed, since an exception leaving a destructor would end the program.
    ~SState() {
        fields.clear();
        if (driver) {
            try {
                driver->Close();
            } catch (...) {
            }
            driver->Release();
        }
    }
};

CExKVOReader::CExKVOReader() = default;
CExKVOReader::~CExKVOReader() = default;

bool CExKVOReader::Open(const std::u16string& path, const std::vector<std::u16string>& names) {
    m_open = false;
    m_state.reset();
    m_oidField.clear();
    try {
        // Built in a local first: an early return or a throw destroys it and so closes the driver,
        // while the members are set only when everything has worked.
        auto state = std::make_unique<SState>();
        state->driver = kvodb_utils::CreateTableDriver();
        if (!state->driver) return false;
        state->driver->Open(path.c_str(), nullptr, nullptr);
        state->driver->GetTableInfo(&state->info);
        state->driver->LoadBlocks();
        const int count = state->info.logicalFieldCount;
        std::vector<std::u16string> wanted = names;
        std::vector<int> map;
        std::vector<std::u16string> tableNames;
        std::u16string oid;
        for (int i = 0; i < count; ++i) {
            kvo2x0ixx::CBuildField probe;
            probe.Describe(*state->driver, i);
            const decore::str_t& n = probe.Key().name;
            tableNames.emplace_back(n.w_str() ? n.w_str() : u"");
            // The first object-id field is noted even if the caller did not request that column.
            if (oid.empty() && state->driver->GetLogicalFieldType(i) == kvodb_utils::kFieldOid) oid = tableNames.back();
        }
        if (wanted.empty()) {
            wanted = tableNames;
            for (int i = 0; i < count; ++i) map.push_back(i);
        } else {
            // One unknown name fails the whole Open. A name given twice is allowed and yields the
            // same field in two columns.
            for (const std::u16string& w : wanted) {
                int found = -1;
                for (int i = 0; i < count && found < 0; ++i)
                    if (netcfg::EqualsNoCase(tableNames[static_cast<std::size_t>(i)], w.c_str())) found = i;
                if (found < 0) return false;
                map.push_back(found);
            }
        }
        state->fields.resize(map.size());
        for (std::size_t k = 0; k < map.size(); ++k) state->fields[k].Describe(*state->driver, map[k]);
        state->columns.resize(map.size());
        m_names = std::move(wanted);
        m_state = std::move(state);
        m_oidField = std::move(oid);
        m_open = true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
        // The driver's own errors.
    }
    return m_open;
}

bool CExKVOReader::Reset() {
    if (!m_open) return false;
    // Block -1 with no rows makes the next ReadNext start by loading block 0.
    m_state->block = -1;
    m_state->blockRows = 0;
    m_state->handedOut = 0;
    return true;
}

bool CExKVOReader::ReadNext(std::vector<decore::gis_variant_t>& row) {
    if (!m_open) return false;
    SState& s = *m_state;
    try {
        // A loop, not a single test, because a block may have no rows. With blocks of 3, 0 and 2
        // rows, the fourth call loads block 1, finds it used up at once and goes on to block 2.
        while (s.handedOut >= s.blockRows) {
            if (s.block + 1 >= s.info.blockCount) return false;
            ++s.block;
            kvodb_utils::CBlockDescriptor block;
            s.driver->GetBlock(s.block, &block);
            for (std::size_t f = 0; f < s.fields.size(); ++f)
                s.fields[f].LoadBlock(*s.driver, s.info, s.block, block.rowCount, &s.columns[f]);
            s.blockRows = block.rowCount;
            s.handedOut = 0;
        }
        row.clear();
        kvo2x0ixx::ExtractRecordValues(s.columns.data(), s.handedOut, static_cast<int>(s.columns.size()), &row);
        // Callers index the row by column position, so a row with any other number of values is
        // not handed out.
        if (row.size() != s.columns.size()) return false;
        ++s.handedOut;
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}

bool CExKVOReader::FindColumn(const std::u16string& name, int* index) const {
    if (!m_open || !index) return false;
    // If a name was requested twice, the first position is returned.
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (netcfg::EqualsNoCase(m_names[i], name.c_str())) {
            *index = static_cast<int>(i);
            return true;
        }
    return false;
}

}  // namespace routingext
