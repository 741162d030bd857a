// The block run over damaged sources: stored counts are checked before a row
// is handled.
#include "extractor/kvosource/BlockRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/io/Coding.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

// The bytes at `at` have grown by shift: the directory behind them and the
// sections it places there move.
void MoveOffsets(std::vector<BYTE>& t, std::uint64_t at, std::int64_t shift) {
    // The directory's offset is stored at byte 28 and still has its old value, since only the
    // bytes at `at` have been changed so far. The shift is added without a test, so the directory
    // must lie behind `at`.
    decore::CByteReader header(t.data() + 28, static_cast<std::uint32_t>(t.size() - 28));
    const std::uint64_t directory = header.V15() + static_cast<std::uint64_t>(shift);
    decore::CByteReader dir(t.data() + directory, static_cast<std::uint32_t>(t.size() - directory));
    const std::uint64_t n = dir.V7();
    // The directory is built anew behind a copy of the bytes before it, because a moved offset may
    // take more or fewer bytes than the old one.
    std::vector<BYTE> out(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(directory));
    BYTE v[10];
    out.insert(out.end(), v, v + decore::PutVluint7(n, v));
    for (std::uint64_t i = 0; i < n; ++i) {
        const BYTE* id = dir.Take(16);
        std::uint64_t offset = dir.V15();
        // A section that starts at or before `at` keeps its offset. A negative shift becomes a
        // huge unsigned value, and the addition wraps round to the smaller offset: 1000 with a
        // shift of -1 gives 999.
        if (offset > at) offset += static_cast<std::uint64_t>(shift);
        out.insert(out.end(), id, id + 16);
        out.insert(out.end(), v, v + decore::PutVluint15(offset, v));
    }
    out.insert(out.end(), dir.Position(), dir.Position() + dir.Left());
    // Written over the old value in place: no byte behind it moves, so the new offset must encode
    // to the same length as the old.
    const int used = decore::PutVluint15(directory, v);
    std::copy(v, v + used, out.begin() + 28);
    t = std::move(out);
}

// The table with block b's stored row count replaced by rows.
std::vector<BYTE> ClaimRows(std::vector<BYTE> t, int b, std::uint64_t rows) {
    decore::CByteReader header(t.data() + 28, static_cast<std::uint32_t>(t.size() - 28));
    const std::uint64_t directory = header.V15();
    decore::CByteReader dir(t.data() + directory, static_cast<std::uint32_t>(t.size() - directory));
    std::uint64_t blocks = 0, physical = 0;
    for (std::uint64_t i = 0, n = dir.V7(); i < n; ++i) {
        const GUID id = dir.Guid();
        const std::uint64_t offset = dir.V15();
        // Only the first field of the id is compared. 0x14 marks the section holding the blocks'
        // row counts, 0x15 the one that starts with the number of fields.
        if (id.Data1 == 0x14) blocks = offset;
        if (id.Data1 == 0x15) physical = offset;
    }
    const std::uint64_t fields = decore::CByteReader(t.data() + physical, 16).V7();
    decore::CByteReader r(t.data() + blocks, static_cast<std::uint32_t>(t.size() - blocks));
    r.V7();
    // Each block entry is 16 bytes, the row count and two numbers for each field. The numbers vary
    // in length, so the entries before b have to be read through to find b's.
    for (int i = 0; i < b; ++i) {
        r.Take(16);
        r.V7();
        for (std::uint64_t k = 0; k < 2 * fields; ++k) r.V15();
    }
    r.Take(16);
    const std::uint64_t at = static_cast<std::uint64_t>(r.Position() - t.data());
    const BYTE* old = r.Position();
    r.V7();
    // Position and old length are taken before the vector is changed, as erase and insert leave
    // `old` and the reader's pointers invalid.
    const std::int64_t oldSize = r.Position() - old;
    BYTE v[10];
    const int size = decore::PutVluint7(rows, v);
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(at), t.begin() + static_cast<std::ptrdiff_t>(at + oldSize));
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), v, v + size);
    MoveOffsets(t, at, size - oldSize);
    return t;
}

class BlockRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("blockrun");
        folder_ = dir_->Path();
        shptable::Write(shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads", 0x900), folder_ + "/roads",
                        0x900, 250);
        roads_ = ReadBytes(folder_ + "/roads.kvo");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Runs the block extractor over a source of these bytes.
    static int Extract(const std::vector<BYTE>& bytes, bool clip, DDAPtr<IDDAExtractionTaskEdit>* out = nullptr) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the extractor opens it.
        const std::string path = folder_ + "/source.kvo";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        fs::copy_file(folder_ + "/roads.kvi", folder_ + "/source.kvi", fs::copy_options::overwrite_existing);
        // An output left by an earlier run would make the tests' checks for out.kvo meaningless.
        // Removing a file that isn't there is no error.
        fs::remove(folder_ + "/out.kvo");
        auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath(path).c_str());
        task->SetOutputPath(win32::FromHostPath(folder_ + "/out").c_str());
        auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
        dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
        edit->SetProperty(u"KVOTYPE", clip ? u"CLIPBLOCKS" : u"BLOCKS");
        edit->SetProperty(u"FILE_EXT", u".kvo");
        auto extractor = DDAPtr<IDDAExtractor>::Attach(clip ? CreateKvoBlockClipExtractor() : CreateKvoBlockExtractor());
        const int n = extractor->Extract(task.get(), nullptr);
        if (out) *out = task;
        return n;
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
    static inline std::vector<BYTE> roads_;
};

// A block that claims more rows than its stored columns can hold is an
// invalid source: refused before its object ids are listed, no output.
TEST_F(BlockRun, StoredRowCountsAreCheckedBeforeTheRowsAreHandled) {
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "CLIPBLOCKS" : "BLOCKS");
        // Block 1 stores 250 rows, as the next test shows, so both counts are far more than its
        // columns hold.
        for (std::uint64_t rows : {476194164ull, 33554432ull}) {
            try {
                Extract(ClaimRows(roads_, 1, rows), clip);
                ADD_FAILURE() << rows << " rows extracted";
            } catch (const std::pair<int, decore::str_t>& e) {
                EXPECT_EQ(e.first, kMsgInvalidSourceKvo);
                EXPECT_EQ(std::u16string(e.second.w_str()), win32::FromHostPath(folder_ + "/source.kvo"));
            }
            EXPECT_FALSE(fs::exists(folder_ + "/out.kvo"));
        }
    }
}

// The same rewriting that keeps a block's count gives the table as stored,
// and its blocks are extracted with one object id a row.
TEST_F(BlockRun, AnUnchangedCountExtractsEveryRow) {
    // Block 1 has 250 rows, so this writes back the count already there. Equality shows that the
    // rewriting alone does no damage, and that the refusal above comes from the count.
    std::vector<BYTE> same = ClaimRows(roads_, 1, 250);
    ASSERT_EQ(same, roads_);
    DDAPtr<IDDAExtractionTaskEdit> task;
    const int n = Extract(same, false, &task);
    auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    ASSERT_GT(n, 250);
    ASSERT_EQ(map->GetCount(), n);
    // Whole blocks are taken in order, so the output row number is the source's object id, counted
    // from 0.
    for (int i = 0; i < n; ++i) ASSERT_EQ(map->GetSourceOID(i), i);
    EXPECT_TRUE(fs::exists(folder_ + "/out.kvo"));
}

}  // namespace
}  // namespace dda
