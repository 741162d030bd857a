#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/cadastral/com/PacketFixture.h"

namespace cadastral::test {
namespace {

class EngineLock : public PacketTest {
protected:
    // Adds points 1..count to a packet through detached point objects.
    static HRESULT AddPoints(ICadastralPoints* points, int count) {
        for (int i = 1; i <= count; ++i) {
            auto point = Made<ITvPoint>(CreateTvPoint);
            point->PutPointNo(i);
            point->PutX(i * 1.0);
            point->PutY(i * 2.0);
            const HRESULT hr = points->AddPoint(point);
            if (hr != S_OK) return hr;
        }
        return S_OK;
    }
    static LONG Walked(ICadastralPoints* points) {
        IEnumTvPoints* e = nullptr;
        if (points->EnumPoints(nullptr, VARIANT_FALSE, &e) != S_OK) return -1;
        LONG n = 0;
        ITvPoint* p = nullptr;
        while (e->Next(&p) == S_OK) {
            ++n;
            p->Release();
        }
        e->Release();
        return n;
    }
};

// One thread adds points to the packet while another counts and walks it and
// fills a second packet: each call works on its own packet's job and every
// count the reader sees is one the writer has reached.
TEST_F(EngineLock, TwoThreadsDriveThePacketsAtOnce) {
    constexpr int kFirst = 1000, kSecond = 600;
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<IUnknown> other(made, false);
    _com_ptr_t<ICadastralPoints> points = As<ICadastralPoints>();
    _com_ptr_t<ICadastralStatistics> statistics = As<ICadastralStatistics>();
    _com_ptr_t<ICadastralPoints> otherPoints(other.GetInterfacePtr());
    ASSERT_TRUE(otherPoints);

    HRESULT written = E_FAIL;
    std::thread writer([&] { written = AddPoints(points, kFirst); });
    HRESULT otherWritten = E_FAIL;
    std::vector<LONG> counts, walks;
    std::thread reader([&] {
        for (int i = 1; i <= kSecond; ++i) {
            LONG n = -1;
            statistics->CountPoints(&n);
            counts.push_back(n);
            walks.push_back(Walked(points));
            otherWritten = AddPoints(otherPoints, 1) == S_OK ? S_OK : E_FAIL;
            if (otherWritten != S_OK) break;
        }
    });
    writer.join();
    reader.join();

    EXPECT_EQ(written, S_OK);
    EXPECT_EQ(otherWritten, S_OK);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_TRUE(counts[i] >= 0 && counts[i] <= kFirst) << counts[i];
        EXPECT_TRUE(walks[i] >= counts[i] && walks[i] <= kFirst) << walks[i] << " after " << counts[i];
        if (i > 0) {
            EXPECT_GE(counts[i], counts[i - 1]);
        }
    }
    LONG n = 0;
    ASSERT_EQ(statistics->CountPoints(&n), S_OK);
    EXPECT_EQ(n, kFirst);
    EXPECT_EQ(Walked(points), kFirst);
    // The reader added one point per round, each taking the next free number.
    EXPECT_EQ(Walked(otherPoints), kSecond);
    const PointRecord* last = GetPoint(job, kFirst);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->y, 2.0 * kFirst);
}

}  // namespace
}  // namespace cadastral::test
