// Seeded mutations of real answers of the test service, handed to the
// bridge and the real mobile-core library: every answer is either taken or
// refused with the request error, never read outside its bytes.
#include <gtest/gtest.h>

#include <random>

#include "gptools/ServiceCache/MobileMapCache.h"
#include "platform/win32/paths.h"
#include "tests/gptools/ServiceCache/Fixtures.h"

using namespace gmsc;
using namespace gmsctest;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Mutate(Bytes b, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !b.empty(); ++e) {
        const std::size_t at = random() % b.size();
        switch (random() % 4) {
            case 0: b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 1: b[at] = random() % 2 ? 0xFF : 0x00; break;
            case 2: b.resize(at); break;
            case 3: b.erase(b.begin() + static_cast<long>(at)); break;
        }
    }
    return b;
}

TEST(ServiceCacheMutation, AreTakenOrRefusedNeverMisread) {
    auto service = mapservice::OpenServiceFolder(kService.string());
    std::mt19937 random(16000);
    bool mutateNext = false;
    Ref<ScriptedService> scripted = hostgp::Make<ScriptedService>([&](const Bytes& request) {
        Bytes answer = service->Handle(request.data(), request.size());
        return mutateNext && request[0] != 0 ? Mutate(answer, random) : answer;
    });
    const MobileCoreApi* api = LoadMobileCore(HalvanePath());
    ASSERT_TRUE(api);
    testsupport::TempDir out("gmsc_mutated");
    const str_t folder(win32::FromHostPath(out.Path()).c_str());
    int refused = 0, taken = 0;
    for (int round = 0; round < 60; ++round) {
        auto cache = CreateMobileMapCache(*api);
        mutateNext = false;
        ASSERT_TRUE(cache->CreateCache(folder, str_t(), scripted));
        mutateNext = true;
        Tracker tracker;
        // A small box keeps the tile levels few; every layer kind is met.
        CDoubleBox8 box = cache->GetFullExtent();
        box.xmax = box.xmin + (box.xmax - box.xmin) / 3;
        for (int layer : {0, 1, 3}) {
            try {
                cache->ExtractLayer(layer, box, tracker, str_t());
                ++taken;
            } catch (int n) {
                EXPECT_EQ(n, kRequestFailed);
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(taken, 0);

    // The edits answer parser over mutations of a valid answer.
    const Bytes edits = EditsAnswer({{u"g1", u"ok"}, {u"g2", u"later"}}, {u"g3"}, {{u"g1", 4}});
    for (int i = 0; i < 2000; ++i) {
        EditsResponse r;
        ParseEditsResponse(Mutate(edits, random), r);
    }
}

}  // namespace
