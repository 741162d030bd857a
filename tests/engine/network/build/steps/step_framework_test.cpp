/*
 * Exercises the parts that build steps are made of: the run protocol with its error reports,
 * progress scaling, paged record storage, sorting and bisection by index, and the binary table
 * file. Small subclasses fill in the virtual hooks and record what the base classes call. Messages
 * are caught by a LogScope, so a test can check their exact number, codes and texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/steps/RecordBuffer.h"
#include "engine/network/build/steps/Sorting.h"
#include "engine/network/build/steps/TableFile.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// Logs 1, 2 and 3 for Begin, Process and End, so the list shows how far Run got. Each hook's
// result can be switched, and raise makes Process throw after it has logged its call.
struct Step : CBuildStep {
    bool begin = true, process = true, end = true, raise = false;
    std::vector<int> calls;
    bool Begin() override { return calls.push_back(1), begin; }
    bool Process() override {
        calls.push_back(2);
        if (raise) AfxThrowNotSupportedException();
        return process;
    }
    bool End() override { return calls.push_back(3), end; }
};

struct Outer : CBuildProgress {
    std::vector<double> positions;
    void SetText(std::u16string) override {}
    void SetPosition(double p) override { positions.push_back(p); }
    void Show(int) override {}
};

// Integers sorted through the adapter, counting the pivots.
struct Numbers : CSortAdapter {
    std::vector<int> v;
    int pivots = 0;
    void OnPivot(int) override { ++pivots; }
    int GetCount() const override { return static_cast<int>(v.size()); }
    void Swap(int i, int j) override { std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]); }
    int Compare(int i, int j) const override {
        const int a = v[static_cast<std::size_t>(i)], b = v[static_cast<std::size_t>(j)];
        return a < b ? -1 : a > b ? 1 : 0;
    }
};

// The key is compared with the element, not the other way round: a negative result means the key
// lies before element i. Bisection relies on this sign and on v being in ascending order.
struct Keys : CSortedKeyTable<int> {
    std::vector<int> v;
    int GetCount() const override { return static_cast<int>(v.size()); }
    int CompareKey(const int& key, int i) const override {
        const int e = v[static_cast<std::size_t>(i)];
        return key < e ? -1 : key > e ? 1 : 0;
    }
};

}  // namespace

// Run stops at the first hook that fails and then skips End. A false result is silent, while an
// exception is caught, posted with the step's code 1 and turned into a false result.
TEST(BuildSteps, RunProtocol) {
    buildtest::LogScope log;
    Step failing;
    failing.begin = false;
    EXPECT_FALSE(failing.Run(nullptr));
    EXPECT_EQ(failing.calls, (std::vector<int>{1}));
    EXPECT_TRUE(log.sink.posts.empty());  // no message
    Step raising;
    raising.raise = true;
    EXPECT_FALSE(raising.Run(nullptr));
    EXPECT_EQ(raising.calls, (std::vector<int>{1, 2}));
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 1, u"Unknown exception"}));
    Step fine;
    EXPECT_TRUE(fine.Run(nullptr));
    EXPECT_EQ(fine.calls, (std::vector<int>{1, 2, 3}));
}

// An engine exception raised inside a step reaches the log with its own
// texts after the step's code.
TEST(BuildSteps, ARaisedExceptionReportsItsOwnText) {
    struct Raising : Step {
        bool Process() override { ThrowIMException(-16, u"\\out\\streets.kvo", u"the field \"kmh\" is not a number"); }
    } step;
    buildtest::LogScope log;
    EXPECT_FALSE(step.Run(nullptr));
    ASSERT_EQ(log.sink.posts.size(), 2u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 1, u"Unknown exception"}));
    EXPECT_EQ(log.sink.posts[1],
              (buildtest::RecordingSink::Post{2, 1, u"\\out\\streets.kvo: the field \"kmh\" is not a number"}));
    // One text given twice is said once; the code's own text is kept.
    log.sink.posts.clear();
    CIMExceptionEx* same = new CIMExceptionEx(u"the table is damaged", u"the table is damaged", -16);
    ReportException(211, same);
    ASSERT_EQ(log.sink.posts.size(), 2u);
    EXPECT_EQ(std::get<2>(log.sink.posts[0]), u"Unknown exception in building junctions");
    EXPECT_EQ(std::get<2>(log.sink.posts[1]), u"the table is damaged");
}

// The value holds %n and %s, which a printf-style formatter would act on. They have to reach the
// log as plain characters, so the value must be inserted as data and not become part of a format.
TEST(BuildSteps, ReportedValuesAreNeverFormats) {
    buildtest::LogScope log;
    ReportCode(51, u"streets%n%s.kvo");
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 51, u"Can not open file: streets%n%s.kvo"}));
}

TEST(BuildSteps, ProgressRange) {
    // With no outer progress the calls do nothing, and even SetRange leaves the limits at 0 and
    // 100.
    CProgressRange none(nullptr);
    none.SetRange(65, 100);
    none.SetPosition(50);
    none.Show(1);
    EXPECT_EQ(none.Lo(), 0);
    EXPECT_EQ(none.Hi(), 100);
    Outer outer;
    CProgressRange range(&outer);
    // SetRange itself reports the lower end, 65. Position 50 maps to 65 + 35 * 0.5 = 82.5, and 150
    // is cut to the upper end, 100.
    range.SetRange(65, 100);
    range.SetPosition(50);
    range.SetPosition(150);
    EXPECT_EQ(outer.positions, (std::vector<double>{65, 82.5, 100}));
}

TEST(BuildSteps, RecordBufferPages) {
    // 130944 is 10912 * 12, a whole number of records, so no record is split between two pages.
    EXPECT_EQ(CRecordBuffer::PageSizeFor(1000000, 12), 130944u);
    CRecordBuffer b;
    ASSERT_TRUE(b.Init(1000000, 12, 7));
    EXPECT_EQ(b.PageSize(), 130944u);
    // 1000000 records at 10912 to a page make 91.6 pages, rounded up to 92.
    EXPECT_EQ(b.PageCount(), 92u);
    EXPECT_EQ(b.GetByteSize(), 12000012u);
    EXPECT_EQ(b.GetType(), 7);
    // These indexes are the first record, the last one of page 0, the first one of page 1 and the
    // last of all, where a wrong page or offset would show.
    for (std::uint32_t i : {0u, 10911u, 10912u, 999999u}) {  // 10912 records fill a page
        std::uint32_t rec[3] = {i, ~i, i * 3};
        ASSERT_TRUE(b.Set(i, rec));
    }
    std::uint32_t out[3] = {};
    for (std::uint32_t i : {0u, 10911u, 10912u, 999999u}) {
        ASSERT_TRUE(b.Get(i, out));
        EXPECT_EQ(out[0], i);
        EXPECT_EQ(out[2], i * 3);
    }
    // An index equal to the count is refused, which for an empty buffer already applies to index
    // 0.
    EXPECT_FALSE(b.Get(1000000, out));
    CRecordBuffer empty;
    ASSERT_TRUE(empty.Init(0, 12, 3));
    EXPECT_FALSE(empty.Get(0, out));
    CRecordBuffer wide;  // records larger than the first page size
    ASSERT_TRUE(wide.Init(3, 5000, 1));
    std::vector<std::uint8_t> big(5000, 0xAB), back(5000);
    ASSERT_TRUE(wide.Set(2, big.data()));
    ASSERT_TRUE(wide.Get(2, back.data()));
    EXPECT_EQ(back, big);
}

TEST(BuildSteps, QuickSortAndBisection) {
    Numbers nine;
    nine.v = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    nine.SortAll();
    // OnPivot is not called for nine elements but is for ten, which fixes the size at which
    // partitioning starts.
    EXPECT_EQ(nine.pivots, 0);  // selection sort only
    EXPECT_TRUE(nine.IsSorted());
    Numbers ten;
    ten.v = {9, 1, 8, 2, 7, 3, 6, 4, 5, 0};
    ten.SortAll();
    EXPECT_GE(ten.pivots, 1);
    EXPECT_TRUE(ten.IsSorted());
    // The fixed seed repeats the same numbers on every run. Values stay within 0 to 19, so the
    // runs of 50 and 1000 must contain duplicates, and sizes 0 and 1 cover input with nothing to
    // swap.
    std::mt19937 random(7);
    for (int n : {0, 1, 2, 50, 1000}) {
        Numbers r;
        for (int i = 0; i < n; ++i) r.v.push_back(static_cast<int>(random() % 20));
        std::vector<int> expected = r.v;
        std::sort(expected.begin(), expected.end());
        r.SortAll();
        EXPECT_EQ(r.v, expected) << n;
    }
    Keys keys;
    keys.v = {3, 5, 5, 5, 7};
    // FindFirst gives the lowest index among equal elements, here 1 out of 1 to 3. A missing key
    // gives -1, even when it would lie between stored ones.
    EXPECT_EQ(keys.FindFirst(5), 1);
    EXPECT_EQ(keys.FindFirst(4), -1);
    EXPECT_EQ(keys.Find(7), 4);
    EXPECT_EQ(keys.Find(3), 0);
    keys.v.clear();
    EXPECT_EQ(keys.Find(3), -1);
}

TEST(BuildSteps, TableFile) {
    testsupport::TempDir dir("ftbl");
    const std::u16string path = dir.Win("t.tbl");
    {
        CTableFile t;
        ASSERT_TRUE(t.Create(path, 3, 8, 0x1234));
        // Records are set out of order because each one is placed by its index, not appended.
        for (std::uint32_t i : {2u, 0u, 1u}) {
            const std::uint32_t rec[2] = {i, i + 100};
            ASSERT_TRUE(t.Set(i, rec));
        }
        // Closed before the raw bytes are read back, so that everything written has reached the
        // file.
        t.Close();
    }
    std::ifstream in(dir.File("t.tbl"), std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // A 16-byte header followed by 3 records of 8 bytes.
    ASSERT_EQ(bytes.size(), 16u + 24u);
    // After the four letters come the type, the record count and the record size, four bytes each
    // with the lowest byte first, so 0x1234 is stored as 34 12 00 00.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 16),
              (std::vector<unsigned char>{'F', 'T', 'B', 'L', 0x34, 0x12, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0}));
    CTableFile t;
    ASSERT_TRUE(t.Open(path, 0));
    EXPECT_EQ(t.GetCount(), 3u);
    EXPECT_EQ(t.GetRecordSize(), 8u);
    EXPECT_EQ(t.GetType(), 0x1234);
    std::uint32_t rec[2] = {};
    ASSERT_TRUE(t.Get(1, rec));
    EXPECT_EQ(rec[1], 101u);
    t.Close();
    // The file has the full header length but a wrong fourth letter. Open reports this, like a
    // missing file, by returning false.
    dir.Write("bad.tbl", std::string("FTBX") + std::string(12, '\0'));
    EXPECT_FALSE(t.Open(dir.Win("bad.tbl"), 0));
    EXPECT_FALSE(t.Open(dir.Win("missing.tbl"), 0));
}
