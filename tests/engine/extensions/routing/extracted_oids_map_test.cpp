/*
 * Attaches an id map to a fake extraction of rows 7, 3 and 9 and checks the translation from
 * source row to extracted position, together with the reference the map takes on the task and
 * gives back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "tests/engine/extensions/routing/FakeExtraction.h"

using routing_test::Extraction;

TEST(ExtractedOIDsMap, MapsExtractedRowsOnly) {
    Extraction task({7, 3, 9});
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
    // A miss once attached writes -1, unlike the call before attaching.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(map->MapOID(7, nullptr));
    EXPECT_EQ(map->GetOIDMap()->GetSourceOID(1), 3);
    EXPECT_FALSE(map->Attach(nullptr));
    EXPECT_EQ(task.refs, 1);
}
