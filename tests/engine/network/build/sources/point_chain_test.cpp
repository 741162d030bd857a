/*
 * Checks that Join merges two point chains at a shared end and that the box follows the points.
 * Both tests make chains from flat x, y lists with Chain, and Flat turns results back into such
 * lists. The box test grows one chain step by step, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/network/build/sources/PointChain.h"
#include "platform/mfc/exceptions.h"

using namespace netbuild;

namespace {

CPointChain Chain(std::vector<std::int32_t> xy) {
    CPointChain c;
    c.LoadPoints(xy);
    return c;
}

std::vector<std::int32_t> Flat(const CPointChain& c) {
    std::vector<std::int32_t> out;
    for (const auto& p : c.Points()) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

}  // namespace

TEST(PointChain, JoinAtEachSharedEnd) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> a, b, joined;
    } cases[] = {
        {"last to first", {0, 0, 1, 0}, {1, 0, 2, 0}, {0, 0, 1, 0, 2, 0}},
        {"last to last", {0, 0, 1, 0}, {2, 0, 1, 0}, {0, 0, 1, 0, 2, 0}},
        {"first to first", {0, 0, 1, 0}, {0, 0, 0, 5}, {1, 0, 0, 0, 0, 5}},
        {"first to last", {0, 0, 1, 0}, {0, 5, 0, 0}, {0, 5, 0, 0, 1, 0}},
        {"into an empty chain", {}, {3, 4, 5, 6}, {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointChain a = Chain(c.a);
        a.Join(Chain(c.b));
        // The shared point is kept once, so 2 + 2 points give 3.
        EXPECT_EQ(Flat(a), c.joined);
    }
    CPointChain a = Chain({0, 0, 1, 0});
    bool raised = false;
    try {
        a.Join(Chain({9, 9, 8, 8}));
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and released with Delete.
        e->Delete();
        raised = true;
    }
    EXPECT_TRUE(raised);  // they do not touch
}

TEST(PointChain, Boxes) {
    CPointChain c;
    std::int32_t box[4];
    c.GetBox(box);
    EXPECT_EQ(box[0], CPointChain::kNoBox);
    c.AddPoint(5, -2);
    c.GetBox(box);
    EXPECT_EQ((std::vector<std::int32_t>(box, box + 4)), (std::vector<std::int32_t>{5, -2, 5, -2}));
    c.Append(Chain({-1, 7, 3, 3}));
    c.GetBox(box);
    // The order is least x, least y, greatest x, greatest y: (5, -2) with (-1, 7) and (3, 3) gives
    // -1, -2, 5, 7.
    EXPECT_EQ((std::vector<std::int32_t>(box, box + 4)), (std::vector<std::int32_t>{-1, -2, 5, 7}));
    CPointChain d;
    d.Assign(c);
    EXPECT_EQ(Flat(d), Flat(c));
    d.Clear();
    EXPECT_EQ(d.GetCount(), 0u);
    d.GetBox(box);
    EXPECT_EQ(box[3], CPointChain::kNoBox);
}
