// Small lookup indexes for the search tests: rows held in memory, written
// by the writer and loaded by the model over a cracker of one block.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geocode/search/LookupSearch.h"
#include "tests/engine/geocode/search/TypeAheadOracle.h"
#include "engine/geocode/table/KvoLookupTable.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/LookupIndexWriter.h"
#include "platform/win32/paths.h"
#include "tests/engine/geocode/writer/RowsInMemory.h"
#include "tests/support/TempDir.h"

namespace geocode::testing {

inline const GUID kSearchSet = {0x5EA2C4, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

class CMemoryRows final : public CRowsInMemory {
public:
    CMemoryRows(std::vector<std::u16string> names, std::vector<std::vector<std::u16string>> rows)
        : CRowsInMemory(kSearchSet, std::move(names), std::move(rows)) {}
};

inline LookupFieldInfo SearchField(const char16_t* name, std::vector<int> columns, std::uint32_t required = 0,
                                   TextPairs aliases = {}) {
    LookupFieldInfo f;
    f.name = name;
    f.columns = std::move(columns);
    f.required = required;
    f.aliases = std::move(aliases);
    return f;
}

// An index of rows under info, loaded.
struct SSearchIndex {
    testsupport::TempDir dir{"lookup-search"};
    LookupIndexModel model;

    bool Build(CMemoryRows& rows, const LookupFieldsInfo& info) {
        const std::string path = dir.File("i.idx");
        WriteFileReplacing(path, LookupIndexWriter().Write(rows, info));
        CMyUnkPtr<CIdCrackerI> cracker;
        CreateCounted<CBlockRowCracker>(cracker, std::vector<std::uint32_t>{static_cast<std::uint32_t>(rows.RowCount())});
        const bool ok = model.Load(path, cracker, [](GUID& g) {
            g = kSearchSet;
            return true;
        });
        EXPECT_TRUE(ok) << model.Error();
        return ok;
    }
};

inline std::vector<std::u16string> Column(std::initializer_list<const char16_t*> texts) {
    return std::vector<std::u16string>(texts.begin(), texts.end());
}

}  // namespace geocode::testing
