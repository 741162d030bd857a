/*
 * Writes turns in three on-disk forms (whole turns, plain record pairs and participation bytes per
 * record) and checks the files both byte by byte and through their readers. CTurnPathList carries
 * turns into CTurnFileIO, while CTurnParticipationBuilder gathers marks that CTurnParticipationMap
 * and CWeightsBlockReader later look up by record. Damaged files are made by editing good bytes or
 * by writing unordered entries, and their readers must return false. Each test has its own
 * TempDir, addressed through dir.File for the standard streams and dir.Win for the engine's calls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// A file that cannot be opened comes back as an empty vector, so it shows up as a failed
// comparison in the caller, not here.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records past the end of directions keep the path's initial direction, which the layout test
// finds on disk as 255.
CMyUnkPtr<CTurnPath> Turn(std::vector<std::int32_t> records, std::vector<std::uint8_t> directions = {}) {
    CMyUnkPtr<CTurnPath> t(new CTurnPath);
    EXPECT_TRUE(t->SetSegmentCount(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        t->SetRecord(i, records[i]);
        if (i < directions.size()) t->SetDirection(i, directions[i]);
    }
    return t;
}

}  // namespace

TEST(TurnFiles, TurnFileLayoutAndReadBack) {
    testsupport::TempDir dir("ftn");
    CTurnFileIO io;
    CTurnPathList empty;
    ASSERT_TRUE(io.WriteTurns(dir.Win("e.ftn"), empty));
    EXPECT_EQ(Bytes(dir.File("e.ftn")),
              (std::vector<unsigned char>{'F', 'T', 'U', 'R', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    CTurnPathList list;
    ASSERT_TRUE(list.Add(Turn({10, 11, 12}, {1, 0, 255})));
    ASSERT_TRUE(list.Add(Turn({20}, {0})));
    ASSERT_TRUE(list.Add(Turn({30, -1})));
    ASSERT_TRUE(io.WriteTurns(dir.Win("t.ftn"), list));
    const std::vector<unsigned char> b = Bytes(dir.File("t.ftn"));
    // 16 header bytes, 3 segment counts and 6 records of 4 bytes, and 6 direction bytes make 58.
    // The records start at 16 + 12 = 28, so the third turn's first record, the fifth overall, lies
    // at 28 + 4 * 4 = 44.
    ASSERT_EQ(b.size(), 16u + 12u + 24u + 6u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 8), 3u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 12), 6u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 16), 3u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 20), 1u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 24), 2u);
    EXPECT_EQ(decore::LoadInt32(b.data() + 28), 10);
    EXPECT_EQ(decore::LoadInt32(b.data() + 44), 30);
    EXPECT_EQ(decore::LoadInt32(b.data() + 48), -1);
    EXPECT_EQ(std::vector<unsigned char>(b.end() - 6, b.end()), (std::vector<unsigned char>{1, 0, 255, 0, 255, 255}));

    CMyUnkPtr<CTurnPathList> read;
    ASSERT_TRUE(io.ReadTurns(dir.Win("t.ftn"), read));
    ASSERT_EQ(read->GetCount(), 3u);
    CMyUnkPtr<CTurnPath> first;
    read->GetAt(0, first);
    EXPECT_EQ(first->GetSegmentCount(), 3u);
    EXPECT_EQ(first->GetRecord(2), 12);
    EXPECT_EQ(first->GetDirection(1), 0);
    try {
        // With a count of 3, index 3 is the first past the end. It raises instead of returning
        // false, and the exception arrives as a pointer that the handler releases with Delete.
        read->GetAt(3, first);
        ADD_FAILURE();
    } catch (CIMExceptionEx* e) {
        EXPECT_EQ(e->Code(), -16);
        e->Delete();
    }

    std::vector<unsigned char> bad = b;
    bad[4] = 1;  // version word 1
    bad[7] = 0;
    Write(dir.File("v.ftn"), bad);
    EXPECT_FALSE(io.ReadTurns(dir.Win("v.ftn"), read));
    Write(dir.File("short.ftn"), std::vector<unsigned char>(b.begin(), b.end() - 1));
    EXPECT_FALSE(io.ReadTurns(dir.Win("short.ftn"), read));
    bad = b;
    // The record total at offset 12 still says 6, so the two counts contradict each other as well.
    bad[16] = 0xFF;  // a segment count far beyond the file
    bad[17] = bad[18] = bad[19] = 0xFF;
    Write(dir.File("big.ftn"), bad);
    EXPECT_FALSE(io.ReadTurns(dir.Win("big.ftn"), read));
}

TEST(TurnFiles, PairFileAndPagedList) {
    testsupport::TempDir dir("tns");
    CTurnPathList list;
    ASSERT_TRUE(list.Add(Turn({5, 9})));
    ASSERT_TRUE(list.Add(Turn({7, 7})));
    ASSERT_TRUE(list.Add(Turn({1, 2, 3})));
    CTurnFileIO io;
    // Just (5, 9) reaches the pair file: (7, 7) names one record twice and (1, 2, 3) has three
    // segments. The result is 12 leading bytes and one pair of two 4-byte records.
    ASSERT_TRUE(io.WriteSimpleTurns(dir.Win("p.tns"), list));
    EXPECT_EQ(Bytes(dir.File("p.tns")),
              (std::vector<unsigned char>{0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}));

    CTurnPathList many;  // across pages: handles stay where they were put
    CMyUnkPtr<CTurnPath> shared = Turn({42});
    for (int i = 0; i < 2500; ++i) ASSERT_TRUE(many.Add(i == 1500 ? shared : Turn({i})));
    CMyUnkPtr<CTurnPath> t;
    many.GetAt(2499, t);
    EXPECT_EQ(t->GetRecord(0), 2499);
    many.GetAt(1500, t);
    // Comparing object pointers shows that the list hands back the very object that was added, not
    // an equal copy.
    EXPECT_EQ(t.Object(), shared.Object());
}

TEST(TurnFiles, ParticipationMarksMergeAndLoad) {
    testsupport::TempDir dir("tpt");
    CTurnParticipationBuilder b;
    // Three marks for record 10 fold into the single byte 0x06. Record 4 is added last but comes
    // first in the entries, which ascend by record.
    for (auto [record, direction, kind] : {std::tuple{10, 1, 2}, {10, 0, 1}, {10, 1, 1}, {4, 255, 1}})
        ASSERT_TRUE(b.Add(record, static_cast<std::uint8_t>(direction), kind));
    ASSERT_TRUE(b.Save(dir.Win("t.tpt")));
    EXPECT_EQ(b.Entries(), (std::vector<STurnParticipation>{{4, 0x01}, {10, 0x06}}));
    EXPECT_EQ(Bytes(dir.File("t.tpt")), (std::vector<unsigned char>{0x96, 0x57, 0x23, 0x89, 0, 0, 0, 1, 2, 0, 0, 0, 4, 0,
                                                                    0, 0, 0x01, 10, 0, 0, 0, 0x06}));
    CTurnParticipationMap map;
    ASSERT_TRUE(map.Load(dir.Win("t.tpt")));
    EXPECT_EQ(map.Lookup(10), 0x06);
    EXPECT_EQ(map.Lookup(4), 0x01);
    EXPECT_EQ(map.Lookup(5), 0);  // no entry

    CTurnParticipationBuilder none;
    ASSERT_TRUE(none.Save(dir.Win("e.tpt")));
    EXPECT_EQ(Bytes(dir.File("e.tpt")).size(), 12u);
    // Write takes the entries in the order given, so it can produce a repeated record (4, 4) and a
    // descending pair (9, 3) for Load to refuse.
    for (const auto& entries : {std::vector<STurnParticipation>{{4, 1}, {4, 2}}, {{9, 1}, {3, 1}}}) {
        ASSERT_TRUE(CTurnParticipationMap::Write(dir.Win("bad.tpt"), entries));
        EXPECT_FALSE(map.Load(dir.Win("bad.tpt")));  // not strictly ascending
    }
    EXPECT_FALSE(map.Load(dir.Win("missing.tpt")));

    // The weights block reader takes the participation bytes by record.
    CWeightsFile w;
    ASSERT_TRUE(w.Create(dir.Win("w.wts"), 12, 0, 0, 0));
    w.Close();
    CWeightsBlockReader reader;
    reader.OpenWithTurns(dir.Win("w.wts"), dir.Win("t.tpt"));
    EXPECT_EQ(reader.GetBlock(0)[10].turnParticipation, 0x06u);
    EXPECT_EQ(reader.GetBlock(0)[9].turnParticipation, 0u);
    try {
        // A missing participation file makes map.Load return false, but here it raises -16.
        reader.OpenWithTurns(dir.Win("w.wts"), dir.Win("missing.tpt"));
        ADD_FAILURE();
    } catch (CIMExceptionEx* e) {
        EXPECT_EQ(e->Code(), -16);
        e->Delete();
    }
}
