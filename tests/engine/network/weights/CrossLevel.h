// A cross at junction 0 with arms north, east, south and west (edges 0-3,
// stored from the centre outward), written with the build's writers as the
// level "<dir>/s.tpc" with "s.wtc", and a source table of its shapes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values/FieldValue.h"
#include "engine/network/weights/levels/LevelData.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/engine/network/weights/RealLevel.h"

namespace weightstest {

// The arms' outer ends.
inline constexpr std::int32_t kCrossArms[4][2] = {{0, 10}, {10, 0}, {0, -10}, {-10, 0}};

// Bit e of pattern set: arm e digitised outward. The left turn from the
// north arm onto the east arm is a prohibited pair. storedSectors: the
// weights also store the records' sectors (all 0, no direction).
inline void WriteCrossLevel(testsupport::TempDir& dir, std::uint32_t pattern, bool storedSectors = false) {
    auto along = [&](std::uint32_t e) { return ((pattern >> e) & 1) != 0; };
    netbuild::CTopologyFile tpl;
    EXPECT_TRUE(tpl.Create(dir.Win("s.tpl"), 4));
    for (std::uint32_t e = 0; e < 4; ++e) EXPECT_TRUE(tpl.WriteEdge(e, {0, e + 1}));
    tpl.SetJunctionCount(5);
    tpl.Close();
    netbuild::CWeightsFile wts;
    EXPECT_TRUE(wts.Create(dir.Win("s.wts"), 4, 0, 0, 0));
    for (std::uint32_t e = 0; e < 4; ++e) {
        netbuild::SWeightRecord r;
        r.flags = static_cast<std::uint8_t>(3 | (along(e) ? 4 : 0));
        EXPECT_TRUE(wts.WriteRecord(e, r));
    }
    wts.Close();
    // The left turn from the north arm onto the east arm is prohibited.
    std::string tns(20, '\0');
    for (auto [at, v] : {std::pair{0, netbuild::kTurnPairFileTag}, {4, 1u}, {12, 0u}, {16, 1u}})
        for (int k = 0; k < 4; ++k) tns[at + k] = static_cast<char>(v >> (8 * k));
    dir.Write("s.tns", tns);
    EXPECT_TRUE(netbuild::BuildExtendedTopology(dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tps"),
                                                dir.Win("s.tpb"), dir.Win("s.wts"), dir.Win("s.ftn"),
                                                dir.Win("s.tpt"), 8, u"", nullptr));
    EXPECT_TRUE(netbuild::CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    weightstest::AppendTrailer(dir.File("s.tpc"), 3);
    netbuild::CWeightsCompressor().Compress(dir.Win("s.wts"), dir.Win("s.wtc"), nullptr, storedSectors);
}

// Records whose shapes are given by their position in the block.
class CrossRecords final : public CRecordLookup, public CRecordValues {
public:
    explicit CrossRecords(const std::vector<std::vector<std::int32_t>>* shapes) : m_shapes(shapes) {}
    std::uint32_t GetCount() override { return static_cast<std::uint32_t>(m_shapes->size()); }
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo*) override {
        if (record >= m_shapes->size()) return false;
        m_record = record;
        *out = this;
        return true;
    }
    std::uint32_t Record() const override { return m_record; }
    // Field 1, "Length": 10 on every arm.
    const CFieldValue& Read(int) override {
        m_value.SetValue(10.0);
        return m_value;
    }
    bool GetShape(int, CMyUnkPtr<CShapeCursor>& out) override {
        out = CMyUnkPtr<CShapeCursor>(new PointShape((*m_shapes)[m_record]));
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CrossRecords> m_member{this, FALSE};
    const std::vector<std::vector<std::int32_t>>* m_shapes;
    std::uint32_t m_record = 0;
    CDoubleFieldValue m_value;
};

// A source table of two fields, "SHAPE" and "Length", in one block.
class CrossSource final : public CLevelSourceI, public CLevelValueAccessorI, public CRecordIdSourceI {
public:
    int GetFieldCount() override { return 2; }
    bool LoadBlock(std::uint32_t block, const int*, int, CMyUnkPtr<CRecordLookup>& out) override {
        if (block != 0) return false;
        out = CMyUnkPtr<CRecordLookup>(new CrossRecords(&shapes));
        return true;
    }
    std::uint32_t GetRecordCount() override { return static_cast<std::uint32_t>(shapes.size()); }
    bool GetFieldName(int index, std::u16string& out) override {
        out = index == 0 ? u"SHAPE" : u"Length";
        return index == 0 || index == 1;
    }
    bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool AddField(const std::u16string&, int, int) override { return false; }
    void ReleaseBuffers() override {}
    bool Read(std::int32_t, std::uint32_t, float*) override { return false; }
    std::uint32_t GetCount() override { return GetRecordCount(); }
    bool RecordToId(std::int32_t record, std::int32_t* id) override {
        *id = record;
        return true;
    }
    bool IdToRecord(std::int32_t id, std::int32_t* record) override {
        *record = id;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::vector<std::vector<std::int32_t>> shapes;

private:
    CMyUnkMember<CrossSource> m_member{this, FALSE};
};


// The shapes of the arms as the pattern digitises them, at the records'
// positions in the level's block.
inline void SetCrossShapes(CrossSource& source, CLevelData& level, std::uint32_t pattern) {
    source.shapes.resize(4);
    for (std::uint32_t e = 0; e < 4; ++e) {
        std::uint32_t b = 0, p = 0;
        EXPECT_TRUE(level.SplitRecordNumber(e, &b, &p));
        EXPECT_EQ(b, 0u);
        const std::vector<std::int32_t> out = {0, 0, kCrossArms[e][0], kCrossArms[e][1]};
        const std::vector<std::int32_t> in = {kCrossArms[e][0], kCrossArms[e][1], 0, 0};
        source.shapes[p] = ((pattern >> e) & 1) ? out : in;
    }
}

}  // namespace weightstest
