/*
 * Drives a shape source that turns integer grid points into map coordinates by scale and offset,
 * with an in-memory reader standing in for stored data. Init sets the part limit, kind, scale,
 * origin and owner; Attach then checks the reader's parts, and the point and bounds queries
 * follow. The second test covers the readers Attach refuses and the notices passed to the owner.
 */
#include "engine/coordsys/geometry/ScaledShapeSource.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A stored shape of parts, point (k, -k) for the k-th point overall.
class CFakeReader final : public CIntShapeReaderI {
public:
    CFakeReader(std::vector<int> parts, const LONG box[4]) : m_parts(std::move(parts)) {
        for (int i = 0; i < 4; ++i) m_box[i] = box[i];
    }
    CMyUnknownI* GetCountedMember() override { return &m_unk; }
    bool GetBox(LONG box[4]) override {
        for (int i = 0; i < 4; ++i) box[i] = m_box[i];
        return true;
    }
    // This fixed point is not point 0 of ReadPoints, so the expected (102, 199) shows that the
    // source asks for it here: 100 + 0.5 * 4 and 200 + 0.5 * -2.
    bool GetFirstPoint(SIntPoint& out) override {
        out = {4, -2};
        return true;
    }
    int GetPartCount() override { return static_cast<int>(m_parts.size()); }
    void GetPartSize(int part, int& size) override { size = m_parts[static_cast<size_t>(part)]; }
    // The offset counts within one part; adding the sizes of the earlier parts gives the overall
    // index. With parts of 3 and 5, part 1 at offset 0 starts at point 3.
    bool ReadPoints(int part, int offset, int n, SIntPoint* out) override {
        int before = 0;
        for (int k = 0; k < part; ++k) before += m_parts[static_cast<size_t>(k)];
        for (int k = 0; k < n; ++k) out[k] = {before + offset + k, -(before + offset + k)};
        ++reads;
        return true;
    }
    int reads = 0;

private:
    CMyUnkMember<CFakeReader> m_unk{this, FALSE};
    std::vector<int> m_parts;
    LONG m_box[4];
};

}  // namespace

TEST(ScaledShapeSourceTest, ConvertsBoundsAndPoints) {
    CScaledShapeSource source;
    source.Init(4, coordsys::CShapeSourceI::kPolyline, 0.5, {100, 200}, nullptr);
    const LONG box[4] = {10, 20, 0, 30};
    CMyUnkPtr<CIntShapeReaderI> reader(new CFakeReader({3, 5}, box));
    ASSERT_TRUE(source.Attach(reader));
    int points = 0;
    ASSERT_TRUE(source.GetPointCount(points));
    EXPECT_EQ(points, 8);
    CDoublePoint first;
    ASSERT_TRUE(source.GetFirstPoint(first));
    EXPECT_EQ(first.x, 102);
    EXPECT_EQ(first.y, 199);
    CDoubleRect r;
    // The larger edge of each pair is exclusive, so x runs to 9 and 100 + 0.5 * 9 is 104.5, while
    // y runs to 29 and gives 214.5.
    ASSERT_TRUE(source.GetBounds(r));  // grid 0..9 x 20..29
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 104.5);
    EXPECT_EQ(r.bottom, 210);
    EXPECT_EQ(r.top, 214.5);

    CDoublePoint out[8];
    int read = 0;
    ASSERT_TRUE(source.GetPoints(2, out, 4, read));  // one of part 0, three of part 1
    ASSERT_EQ(read, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k].x, 100 + 0.5 * (2 + k));
    // Index 8 is one past the last of 8 points and fails outright, whereas a start inside the
    // shape with too large a count succeeds with a short read.
    EXPECT_FALSE(source.GetPoints(8, out, 1, read));
    ASSERT_TRUE(source.GetPoints(6, out, 8, read));  // past the end: what there is
    EXPECT_EQ(read, 2);
}

TEST(ScaledShapeSourceTest, RefusesMorePartsThanAllowed) {
    CScaledShapeSource source;
    source.Init(2, coordsys::CShapeSourceI::kPolygon, 1, {0, 0}, nullptr);
    const LONG box[4] = {0, 0, 1, 1};
    CMyUnkPtr<CIntShapeReaderI> tooMany(new CFakeReader({1, 1, 1}, box));
    EXPECT_FALSE(source.Attach(tooMany));
    EXPECT_TRUE(source.IsDetached());
    // Two parts are within the limit, so here it is the negative size that is refused.
    CMyUnkPtr<CIntShapeReaderI> negative(new CFakeReader({1, -5}, box));
    EXPECT_FALSE(source.Attach(negative));

    struct COwner : IShapeSourceOwner {
        void OnShapeNotice(int n) override { notices.push_back(n); }
        std::vector<int> notices;
    } owner;
    source.Init(2, coordsys::CShapeSourceI::kPolygon, 1, {0, 0}, &owner);
    CMyUnkPtr<CIntShapeReaderI> ok(new CFakeReader({1, 1}, box));
    ASSERT_TRUE(source.Attach(ok));
    // Both notices reach the owner, but only 1 detaches the reader.
    source.OnNotice(0);
    EXPECT_FALSE(source.IsDetached());
    source.OnNotice(1);
    EXPECT_TRUE(source.IsDetached());
    EXPECT_EQ(owner.notices, (std::vector<int>{0, 1}));
}
