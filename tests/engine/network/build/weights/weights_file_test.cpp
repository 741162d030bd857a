/*
 * Exercises the weights file, a 40-byte header followed by 64-byte records, through CWeightsFile
 * and the block reader built for it. Records made by Sample are written singly or in batches, then
 * read back and compared whole, or the raw bytes are checked. The tests also cover the window kept
 * while reading, offsets past 4 GiB, and CWeightsBlockReader, which scales records and turns them
 * to their direction. Its block size, scales and turn participation are set after Open and before
 * the first block is fetched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes a record that can be told from its neighbours by i. Quarters and halves are exact in a
// double, so records can be compared with == after a round trip. The two ends get different values
// so that a swap shows.
SWeightRecord Sample(std::uint32_t i) {
    SWeightRecord r;
    r.length = 0.25 * i;
    r.time = 0.5 * i;
    r.objectId = i;
    r.x1 = static_cast<std::int32_t>(i);
    r.y1 = -static_cast<std::int32_t>(i);
    r.x2 = 1000;
    r.y2 = 2000;
    r.roadClass = 3;
    r.edgeValue = 77;
    r.dataState = 1;
    // Bit 4 is the direction and is set for odd i: record 3 has flags 6, record 2 has flags 2.
    r.flags = (i % 2 ? 4 : 0) | 2;
    r.sector1 = 1;
    r.sector2 = 7;
    r.azimuth1 = 18;
    r.azimuth2 = 54;
    r.valency1 = 3;
    r.valency2 = 4;
    // Too large for one byte: cut to 8 bits it would come back as 44.
    r.timeZone = 300;
    r.timeDomains = 1;
    return r;
}

}  // namespace

TEST(WeightsFile, LayoutBlankRecordsAndAppend) {
    testsupport::TempDir dir("wts");
    CWeightsFile f;
    ASSERT_TRUE(f.Create(dir.Win("a.wts"), 2, 1.5, 2.5, 3.5));
    f.Close();
    std::vector<unsigned char> b = Bytes(dir.File("a.wts"));
    ASSERT_EQ(b.size(), 40u + 128u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "WEI2");
    EXPECT_EQ(decore::LoadUInt32(b.data() + 4), 0x01000000u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 8), 2u);
    EXPECT_EQ(decore::LoadUInt32(b.data() + 12), 6u);
    EXPECT_EQ(decore::LoadDouble(b.data() + 32), 3.5);
    // A blank record is all zero but for byte 59, which holds 8.
    for (std::size_t i = 40; i < b.size(); ++i) EXPECT_EQ(b[i], (i - 40) % 64 == 59 ? 8 : 0) << i;

    ASSERT_TRUE(f.OpenReadWrite(dir.Win("a.wts")));
    ASSERT_TRUE(f.WriteRecord(1, Sample(9)));
    BYTE raw[64];
    EncodeWeightRecord(Sample(5), raw);
    // Appending goes after the last record, so with two records this becomes number 2. The new
    // count must reach the file, as the check after reopening shows.
    ASSERT_TRUE(f.AppendRecord(raw));
    EXPECT_EQ(f.GetRecordCount(), 3u);
    f.Close();
    ASSERT_TRUE(f.OpenRead(dir.Win("a.wts")));
    EXPECT_EQ(f.GetRecordCount(), 3u);
    EXPECT_EQ(f.GetHeaderValue1(), 1.5);
    SWeightRecord r;
    ASSERT_TRUE(f.ReadRecord(1, r));
    EXPECT_EQ(r, Sample(9));
    ASSERT_TRUE(f.ReadRecord(2, r));
    EXPECT_EQ(r, Sample(5));
    b = Bytes(dir.File("a.wts"));
    // Header, then all of record 0, then byte 56 of record 1.
    EXPECT_EQ(decore::LoadUInt16(b.data() + 40 + 64 + 56), 300);  // the zone id keeps 16 bits

    // Another version word still opens; another tag does not.
    b[4] = 9;
    std::ofstream(dir.File("v.wts"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    EXPECT_TRUE(f.OpenRead(dir.Win("v.wts")));
    // Byte 4 still holds the changed version, but v.wts opened with it, so the refusal comes from
    // the tag.
    b[0] = 'X';
    std::ofstream(dir.File("x.wts"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    EXPECT_FALSE(f.OpenRead(dir.Win("x.wts")));
}

TEST(WeightsFile, ReadingWindow) {
    testsupport::TempDir dir("wts");
    CWeightsFile f;
    ASSERT_TRUE(f.Create(dir.Win("empty.wts"), 0, 0, 0, 0));
    f.Close();
    EXPECT_EQ(std::filesystem::file_size(dir.File("empty.wts")), 40u);
    ASSERT_TRUE(f.OpenRead(dir.Win("empty.wts")));
    BYTE raw[64];
    EXPECT_FALSE(f.ReadRecord(0, raw));
    const struct {
        // The window holds at most 10000 records and starts at the wanted one if it can. From
        // 24000 it would run past 25000, so it is moved back to 25000 - 10000 = 15000. A file of
        // 5000 fits whole and starts at 0.
        std::uint32_t count, index, start, size;
    } cases[] = {{25000, 24000, 15000, 10000}, {5000, 4000, 0, 5000}, {25000, 3, 3, 10000}};
    for (const auto& c : cases) {
        // f is still open from the reads before, on w.wts itself from the second round on; Create
        // has to let go of it and start the file anew.
        ASSERT_TRUE(f.Create(dir.Win("w.wts"), c.count, 0, 0, 0));
        ASSERT_TRUE(f.WriteRecord(c.index, Sample(c.index)));
        f.Close();
        ASSERT_TRUE(f.OpenRead(dir.Win("w.wts")));
        SWeightRecord r;
        ASSERT_TRUE(f.ReadRecord(c.index, r));
        EXPECT_EQ(r, Sample(c.index));
        EXPECT_EQ(f.WindowStart(), c.start) << c.count << " " << c.index;
        EXPECT_EQ(f.WindowCount(), c.size);
    }
}

TEST(WeightsFile, OffsetsBeyondFourGigabytes) {
    testsupport::TempDir dir("wts");
    CWeightsFile f;
    ASSERT_TRUE(f.Create(dir.Win("big.wts"), 1, 0, 0, 0));
    f.Close();
    ASSERT_TRUE(f.OpenReadWrite(dir.Win("big.wts")));
    const std::uint32_t far = 67108864;  // 40 + 64 x far needs the high half of the offset
    // The index lies far past the one record in the file; the write is accepted and the file grows
    // to reach it.
    ASSERT_TRUE(f.WriteRecord(far, Sample(far)));
    SWeightRecord r;
    ASSERT_TRUE(f.ReadRecord(far, r));  // uncached in read-write mode
    EXPECT_EQ(r, Sample(far));
    // 64 x 67108864 is exactly 2^32, so an offset cut to 32 bits would be 40, the place of record
    // 0. That this record is still blank proves the write did not land there.
    ASSERT_TRUE(f.ReadRecord(0, r));
    EXPECT_EQ(r, SWeightRecord{});
    f.Close();
}

TEST(WeightsBlockReader, BlocksOfOrientedRecords) {
    testsupport::TempDir dir("wts");
    {
        CWeightsFile f;
        ASSERT_TRUE(f.Create(dir.Win("b.wts"), 5, 0, 0, 0));
        for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(f.WriteRecord(i, Sample(i)));
    }
    CWeightsBlockReader reader;
    reader.Open(dir.Win("b.wts"));
    reader.SetBlockSize(2);
    reader.SetScales(10, 2);
    // Indexed by record number: record 3 gets 9. The list is one shorter than the file, and the
    // block with record 4 still loads.
    reader.SetTurnParticipation({0, 0, 0, 9});
    // Five records in blocks of two make blocks of 2, 2 and 1.
    EXPECT_EQ(reader.GetBlockCount(), 3u);
    std::uint32_t block = 0, index = 0;
    ASSERT_TRUE(reader.Locate(3, &block, &index));
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(reader.Locate(5, &block, &index));
    // A reference into the reader: the checks on it all come before the next GetBlock call.
    const std::vector<SWeightAttributes>& b1 = reader.GetBlock(1);
    ASSERT_EQ(b1.size(), 2u);
    // With direction 0 the ends change places: the start takes sector2, azimuth2, x2 and valency2,
    // and the end takes x1, which is 2 for this record.
    const SWeightAttributes& swapped = b1[0];  // record 2: direction bit 0
    EXPECT_EQ(swapped.direction, 0);
    EXPECT_EQ(swapped.edgeCode, 2);
    EXPECT_EQ(swapped.sectorStart, 7);
    EXPECT_EQ(swapped.azimuthStart, 54u);
    EXPECT_EQ(swapped.xStart, 1000);
    EXPECT_EQ(swapped.xEnd, 2);
    EXPECT_EQ(swapped.valencyStart, 4u);
    EXPECT_EQ(swapped.length, 5u);  // 0.5 x 10
    EXPECT_EQ(swapped.time, 2u);    // 1.0 x 2
    const SWeightAttributes& stored = b1[1];  // record 3: direction bit 1
    EXPECT_EQ(stored.direction, 1);
    EXPECT_EQ(stored.xStart, 3);
    EXPECT_EQ(stored.turnParticipation, 9u);
    EXPECT_EQ(reader.GetBlock(2).size(), 1u);  // the last block is shorter
    EXPECT_EQ(reader.GetBlock(0)[0].length, 1u);  // a length of 0 becomes 1
    SWeightAttributes out;
    reader.GetRecord(1, out);
    // The index counts within the block fetched last, block 0 with two records. Record 2 of the
    // file exists, but index 2 of this block does not.
    EXPECT_THROW(reader.GetRecord(2, out), CException*);
    try {
        reader.GetRecord(2, out);
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that ends one has to Delete it.
        e->Delete();
    }

    CWeightsBlockReader missing;
    try {
        missing.Open(dir.Win("none.wts"));
        // Reached only if Open returned. The block reader raises on a missing file, whereas
        // CWeightsFile reports a failed open by returning false.
        ADD_FAILURE();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
}

// The batch calls write the same bytes as the one-record calls, a read
// after a batch write reads the new records, and a batch read past the last
// record is refused.
TEST(WeightsFile, BatchesWriteWhatSingleRecordsWrite) {
    testsupport::TempDir dir("wtsbatch");
    constexpr std::uint32_t n = 12000;  // more than one window
    std::vector<BYTE> all(std::size_t{n} * kWeightRecordBytes);
    for (std::uint32_t i = 0; i < n; ++i) EncodeWeightRecord(Sample(i), &all[std::size_t{i} * kWeightRecordBytes]);
    {
        // All three are destroyed at the end of this scope, before their bytes are compared.
        CWeightsFile one, batch, appended;
        ASSERT_TRUE(one.Create(dir.Win("one.wts"), n, 1, 2, 3));
        for (std::uint32_t i = 0; i < n; ++i) ASSERT_TRUE(one.WriteRecord(i, &all[std::size_t{i} * kWeightRecordBytes]));
        ASSERT_TRUE(batch.Create(dir.Win("batch.wts"), n, 1, 2, 3));
        ASSERT_TRUE(batch.WriteRecords(0, 7000, all.data()));
        ASSERT_TRUE(batch.WriteRecords(7000, n - 7000, &all[std::size_t{7000} * kWeightRecordBytes]));
        ASSERT_TRUE(appended.Create(dir.Win("appended.wts"), 0, 1, 2, 3));
        ASSERT_TRUE(appended.AppendRecords(all.data(), 5));
        ASSERT_TRUE(appended.AppendRecords(&all[5 * kWeightRecordBytes], n - 5));
        EXPECT_EQ(appended.GetRecordCount(), n);
    }
    const auto expected = Bytes(dir.File("one.wts"));
    EXPECT_EQ(Bytes(dir.File("batch.wts")), expected);
    // The headers are compared too, so the count built up by appending 5 and then 11995 records
    // must equal the 12000 given to Create.
    EXPECT_EQ(Bytes(dir.File("appended.wts")), expected);

    CWeightsFile f;
    ASSERT_TRUE(f.OpenReadWrite(dir.Win("batch.wts")));
    std::vector<BYTE> back(all.size());
    ASSERT_TRUE(f.ReadRecords(0, n, back.data()));
    EXPECT_EQ(back, all);
    // Record 11999 is there but 12000 is not; one missing record refuses the whole batch.
    EXPECT_FALSE(f.ReadRecords(n - 1, 2, back.data()));
    SWeightRecord r;
    ASSERT_TRUE(f.ReadRecord(100, r));
    // Puts samples 200 to 202 at records 99 to 101, so record 100 becomes 201. It was read just
    // before, so a stale copy would show as 100; record 102, right after the batch, must stay as
    // it was.
    ASSERT_TRUE(f.WriteRecords(99, 3, &all[std::size_t{200} * kWeightRecordBytes]));
    ASSERT_TRUE(f.ReadRecord(100, r));
    EXPECT_EQ(r, Sample(201));
    ASSERT_TRUE(f.ReadRecord(102, r));
    EXPECT_EQ(r, Sample(102));
}
