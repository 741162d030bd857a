// An extraction task stand-in whose object-id map lists the source rows it
// extracted, in the extracted table's order.
#pragma once

#include <vector>

#include "engine/extensions/dda/DDA.h"
#include "tests/engine/extensions/fake_tasks.h"

namespace routing_test {

struct OIDMap : dda::IDDAOIDMap {
    explicit OIDMap(std::vector<int> r) : rows(std::move(r)) {}
    // Counting does nothing because the map is a member of Extraction and lives exactly as long as
    // it does.
    void AddRef() override {}
    void Release() override {}
    int GetCount() override { return static_cast<int>(rows.size()); }
    // The position indexes the vector directly, so it must lie in 0 to GetCount() - 1.
    int GetSourceOID(int position) override { return rows[static_cast<std::size_t>(position)]; }
    // The search runs from the front: with rows 7, 3, 9 source 9 answers 2, a source listed twice
    // answers its first position, and a row that was not extracted answers -1.
    int GetIndex(int source) override {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == source) return static_cast<int>(i);
        return -1;
    }
    std::vector<int> rows;
};

struct Extraction : dda_test::TaskOf<dda::IDDAExtractionTask> {
    explicit Extraction(std::vector<int> rows) : map(std::move(rows)) {}
    const WCHAR* GetSourcePath() override { return u""; }
    const WCHAR* GetOutputPath() override { return u""; }
    const WCHAR* GetPrefix() override { return u""; }
    const WCHAR* GetSuffix() override { return u""; }
    dda::IDDAGeometry* GetClipGeometry() override { return nullptr; }
    dda::IDDAPropertySet* GetProperties() override { return nullptr; }
    // The address of the member is handed out, so the task must outlive whoever keeps the map.
    dda::IDDAOIDMap* GetOIDMap() override { return &map; }
    OIDMap map;
};

}  // namespace routing_test
