#include "platform/com/slabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace com {
namespace {

struct Record {
    std::u16string name;
    std::u16string value;
};

struct Model {
    std::vector<int> values;
    std::u16string key;
};

struct Big {
    char bytes[20000];
};

// Records keep their values while others of their slabs come and go, in any
// order, and a record too large for a slab still works.
TEST(Slabs, RecordsKeepTheirValuesWhileOthersComeAndGo) {
    std::mt19937 random(5);
    std::vector<std::shared_ptr<Record>> records;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 5000; ++i) {
            auto r = MakeRecord<Record>();
            r->name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
            r->value = std::u16string(static_cast<std::size_t>(i % 40), u'v');  // on the heap past a few
            records.push_back(std::move(r));
        }
        std::shuffle(records.begin(), records.end(), random);
        records.resize(records.size() / 2);
        for (const auto& r : records) {
            ASSERT_EQ(r->name.size(), 2u);
            ASSERT_TRUE(std::all_of(r->value.begin(), r->value.end(), [](char16_t c) { return c == u'v'; }));
        }
    }
    auto big = MakeRecord<Big>();
    big->bytes[sizeof big->bytes - 1] = 'x';
    EXPECT_EQ(big->bytes[sizeof big->bytes - 1], 'x');
    // Distinct records never share room.
    std::vector<const void*> at;
    for (const auto& r : records) at.push_back(r.get());
    std::sort(at.begin(), at.end());
    EXPECT_EQ(std::adjacent_find(at.begin(), at.end()), at.end());
}

// Records made on one thread may be freed on another, also after the thread
// that made them has ended.
TEST(Slabs, RecordsOutliveTheThreadThatMadeThem) {
    std::vector<std::shared_ptr<Model>> made;
    std::thread maker([&] {
        for (int i = 0; i < 3000; ++i) {
            auto m = MakeRecord<Model>();
            m->key = u"k";
            made.push_back(std::move(m));
        }
    });
    maker.join();
    std::thread freer([&] {
        for (std::size_t i = 0; i < made.size(); i += 2) made[i].reset();
    });
    for (std::size_t i = 1; i < made.size(); i += 2) {
        EXPECT_EQ(made[i]->key, u"k");
    }
    freer.join();
    made.clear();
}

#if defined(__SANITIZE_ADDRESS__)
// A freed object's room stays in its slab, poisoned: reading it is caught.
TEST(Slabs, UseAfterFreeIsCaughtUnderTheSanitizer) {
    auto* kept = static_cast<Record*>(Cut<Record>(sizeof(Record)));  // keeps the slab
    auto* freed = static_cast<Record*>(Cut<Record>(sizeof(Record)));
    new (freed) Record{u"n", u"v"};
    freed->~Record();
    Uncut(freed, sizeof(Record));
    EXPECT_DEATH((void)*reinterpret_cast<volatile const char*>(freed), "use-after-poison");
    Uncut(kept, sizeof(Record));
}
#endif

}  // namespace
}  // namespace com
