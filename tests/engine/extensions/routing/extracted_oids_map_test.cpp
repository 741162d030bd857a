#include <gtest/gtest.h>

#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "tests/engine/extensions/fake_tasks.h"

namespace {

struct OIDMap : dda::IDDAOIDMap {
    void AddRef() override {}
    void Release() override {}
    int GetCount() override { return static_cast<int>(rows.size()); }
    int GetSourceOID(int position) override { return rows[static_cast<std::size_t>(position)]; }
    int GetIndex(int source) override {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == source) return static_cast<int>(i);
        return -1;
    }
    std::vector<int> rows = {7, 3, 9};
};

struct Extraction : dda_test::TaskOf<dda::IDDAExtractionTask> {
    const WCHAR* GetSourcePath() override { return u""; }
    const WCHAR* GetOutputPath() override { return u""; }
    const WCHAR* GetPrefix() override { return u""; }
    const WCHAR* GetSuffix() override { return u""; }
    dda::IDDAGeometry* GetClipGeometry() override { return nullptr; }
    dda::IDDAPropertySet* GetProperties() override { return nullptr; }
    dda::IDDAOIDMap* GetOIDMap() override { return &map; }
    OIDMap map;
};

}  // namespace

TEST(ExtractedOIDsMap, MapsExtractedRowsOnly) {
    Extraction task;
    CMyUnkPtr<routingext::CDDAExtractedOIDsMap> map;
    CreateCounted<routingext::CDDAExtractedOIDsMap>(map);
    int id = 42;
    EXPECT_FALSE(map->MapOID(7, &id));  // fresh: not attached
    EXPECT_EQ(id, 42);
    EXPECT_TRUE(map->Attach(&task));
    EXPECT_EQ(task.refs, 2);
    EXPECT_TRUE(map->MapOID(9, &id));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(map->MapOID(5, &id));  // skipped by the extraction
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(map->MapOID(7, nullptr));
    EXPECT_EQ(map->GetOIDMap()->GetSourceOID(1), 3);
    EXPECT_FALSE(map->Attach(nullptr));
    EXPECT_EQ(task.refs, 1);
}
