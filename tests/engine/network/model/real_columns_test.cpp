// Columns of real tables, written by the container writer, decoded by the routing column decoders at the block
// directory's positions and compared, row by row and nulls included, with
// the Kvo reader's decoders on the same mini-blocks, directly and through
// the block's column table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kvodb_utils;
using shptable::Ref;

// Tallies kept per coder name or per label in a std::map. The visitors raise columns once for a
// field in one block, so a field stored in five blocks adds five.
struct Counts {
    int columns = 0;      // columns compared
    long long values = 0; // values compared
};

// Integer kinds: the coder's 32- or 64-bit values and null flags against the
// Kvo decoder's values and null bytes.
bool IsIntegerKind(const char* name, int* width) {
    // A null name becomes the empty string, which matches no kind, so the column is passed over.
    const std::string n = name ? name : "";
    // width is in bytes and is written only on a match; when false is returned the caller's old
    // value stays.
    if (n == "NL32" || n == "RleNL32") *width = 4;
    else if (n == "NL64" || n == "RleNL64") *width = 8;
    else return false;
    return true;
}

// The landed reader's decoded mini-block of (landed field, block).
struct LandedBlock {
    CDecodedBlock decoded;
    int rows = 0;
    // Both flags are copied out of decoded.flags after decoding. allNull makes every row null
    // whatever the null bytes hold, while hasNulls says that the null bytes have to be consulted.
    bool hasNulls = false, allNull = false;
};

// Walks the physical columns that pick accepts, block by block: visit gets
// the column, the block, the routing decoder begun at the block's cell and
// the landed reader's decoding of the same mini-block.
template <class Pick, class Visit>
void ForEachColumnBlock(const std::string& path, int version, Pick pick, Visit visit) {
    const std::u16string wide = win32::FromHostPath(path);
    CMyUnkPtr<CCountedSourceTableFactory> factory;
    // The ASSERT macros return from the function they stand in, which is why this function, the
    // visitors' operators and ThroughTable all return void.
    ASSERT_TRUE(CreateSourceTableFactory(ValueSourceMaker(), factory));
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    ASSERT_TRUE(factory->OpenAndRun(wide.c_str(), table, &error)) << path;
    auto& kvo = static_cast<CRoutingKvoTable&>(*table);
    auto& blocks = const_cast<CTableBlockDirectory&>(kvo.Blocks());
    const CFieldDictionary& dictionary = kvo.Dictionary();
    // One stream serves the field coder and the column table of every block. Its position is
    // therefore whatever the last user left, and it has to be sought anew before a coder begins.
    CBitStream stream(1);
    stream.Open(wide.c_str(), 1024);

    // A second reader opens the same file on its own. It supplies the expected values, so nothing
    // of the routing side goes into them.
    Ref<CTableDriver> driver(CreateTableDriver());
    driver->Open(wide.c_str(), nullptr, nullptr);
    CIndexParamSet info;
    driver->GetTableInfo(&info);
    driver->LoadBlocks();
    // The block number b indexes both readers below, so their counts must agree before the loop
    // starts.
    ASSERT_EQ(static_cast<std::uint32_t>(info.blockCount), blocks.GetCount()) << path;
    std::vector<BYTE> bytes;
    for (int field = 0; field < dictionary.GetPhysicalFieldCount(); ++field) {
        const auto& physical = dictionary.PhysicalAt(field);
        const char* name = netcoders::FieldCoderKindName(physical.compression);
        if (!pick(name)) continue;
        // The two readers may number their physical fields differently, so the field is matched by
        // its id. From here on, landed is used with the driver and field with the dictionary and
        // the directory.
        const int landed = driver->FindPhysicalField(physical.id);
        ASSERT_GE(landed, 0) << path << " field " << field;
        CPhysicalFieldDescriptor pd;
        driver->GetPhysicalField(landed, &pd);
        // One decompressor serves all blocks of the field. For the 0x200 tables of these tests the
        // version comparison gives false.
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, version > 0x8FF));
        for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
            CBlockDescriptor bd;
            driver->GetBlock(static_cast<int>(b), &bd);
            const std::int64_t size = driver->GetMiniBlockSize(landed, static_cast<int>(b));
            // The buffer is cleared and made 20 bytes longer than the mini-block, so a decoder
            // that reads slightly past the end meets zeros. The decoder is still told the exact
            // size, without the spare bytes.
            bytes.assign(static_cast<std::size_t>(size) + 20, 0);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            driver->ReadMiniBlock(landed, static_cast<int>(b), &buf);
            LandedBlock want;
            // The row count comes from the block descriptor, and it is put into the decoded block
            // before the decode call.
            want.rows = bd.rowCount;
            want.decoded.rowCount = bd.rowCount;
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &want.decoded);
            // The flags mean something only after the decode call above has filled them in.
            want.hasNulls = (want.decoded.flags & kBlockHasNulls) != 0;
            want.allNull = (want.decoded.flags & kBlockAllNull) != 0;

            std::uint32_t cell = 0;
            ASSERT_TRUE(blocks.GetCell(b, static_cast<std::uint32_t>(field), &cell));
            // The coder is made afresh for each block, so no state of one block can carry over
            // into the next.
            std::unique_ptr<netcoders::CFieldCoder> coder = netcoders::CreateFieldCoderByGuid(physical.compression, nullptr);
            coder->SetStream(&stream);
            // The seek has to come before Begin, which starts decoding at the stream's current
            // position.
            stream.Seek(cell);
            const std::string where = path + " field " + std::to_string(field) + " (" + name + ") block " + std::to_string(b);
            try {
                coder->Begin();
                visit(field, name, b, *coder, want, where);
                // End is judged after the visitor has read the block's rows. It is an EXPECT, so a
                // failure here still lets the column table pass run.
                EXPECT_TRUE(coder->End());
            } catch (CArchiveException* e) {
                // The cause is copied out first, because Delete may free the exception object. MFC
                // exceptions are caught by pointer and released through Delete.
                const int cause = e->m_cause;
                e->Delete();
                FAIL() << where << ": decoder raised the archive exception " << cause;
            } catch (CIMExceptionEx* e) {
                const long code = e->Code();
                e->Delete();
                FAIL() << where << ": decoder raised " << code;
            } catch (CException* e) {
                // The base class comes last: CArchiveException derives from CException, so an
                // earlier handler for the base would take it and lose the cause.
                e->Delete();
                FAIL() << where << ": decoder raised";
            }
            // A fatal assertion in the visitor leaves only the visitor, so the walk has to stop
            // itself here. A failure in ThroughTable is noticed at this same place, after the next
            // block's direct pass.
            if (::testing::Test::HasFatalFailure()) return;
            // The same column through the block's column table.
            netcoders::CBlockDirectoryPositions positions(blocks);
            netcoders::CColumnTable columns;
            // The column table is set up for one block, with that block's row count, and finds its
            // columns through the positions adapter over the directory.
            columns.Init(b, dictionary, positions, stream, static_cast<std::uint32_t>(bd.rowCount));
            // This must follow the direct pass: IntegerColumns learns its width there and uses it
            // here. Both calls go to the same visit object, so the width is kept.
            visit.ThroughTable(field, columns, want, where);
        }
    }
}

// Compares integer columns. The functor is passed by value, so the tallies are reached through a
// pointer and survive the copy.
struct IntegerColumns {
    std::map<std::string, Counts>* counts;
    int width = 0;

    void operator()(int, const char* name, std::uint32_t, netcoders::CFieldCoder& coder, const LandedBlock& want,
                    const std::string& where) {
        // Sets the width again for each block's column. The pick function has already accepted the
        // name, so the result needs no test.
        IsIntegerKind(name, &width);
        const BYTE* values = want.decoded.values.GetData();
        for (int r = 0; r < want.rows; ++r) {
            std::uint64_t got = 0;
            netcoders::CCodedValue v;
            v.dest = &got;
            coder.Read(v);
            // The landed values hold rows * width bytes of numbers, followed by one null byte per
            // row. With 10 rows of width 4, the null byte of row 3 is at 40 + 3 = 43. It is read
            // only if the block is flagged as having nulls.
            const bool landedNull = want.allNull || (want.hasNulls && values[static_cast<std::size_t>(want.rows) * width + r] != 0);
            ASSERT_EQ(v.isNull, landedNull) << where << " row " << r;
            if (landedNull) continue;
            std::uint64_t expected = 0;
            std::memcpy(&expected, values + static_cast<std::size_t>(r) * width, width);
            // Only the low 32 bits count for a 4-byte column. A coder that delivers -1
            // sign-extended gives 0xFFFFFFFFFFFFFFFF, which is cut to 0xFFFFFFFF, while expected
            // was zero-filled and had four bytes copied in.
            if (width == 4) got &= 0xFFFFFFFFu;
            ASSERT_EQ(got, expected) << where << " row " << r;
            ++(*counts)[name].values;
        }
        ++(*counts)[name].columns;
    }
    void ThroughTable(int field, netcoders::CColumnTable& columns, const LandedBlock& want, const std::string& where) {
        const BYTE* values = want.decoded.values.GetData();
        for (int r = 0; r < want.rows; ++r) {
            const BYTE* start = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(columns.Locate(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(field), &start, &length));
            ASSERT_EQ(length, static_cast<std::uint32_t>(width)) << where;
            // Null rows are not skipped on this path: the bytes stored under a null must agree
            // with the landed reader's as well.
            ASSERT_EQ(std::memcmp(start, values + static_cast<std::size_t>(r) * width, width), 0) << where << " row " << r;
            // A label of its own keeps these rows out of the per-kind tallies, on which the tests
            // set their minimum.
            ++(*counts)["through the column table"].values;
        }
    }
};

void CompareTable(const std::string& path, int version, std::map<std::string, Counts>& counts) {
    // Needed only as the output argument of the pick function; the visitor works out its own
    // width.
    int width = 0;
    ForEachColumnBlock(path, version, [&](const char* name) { return IsIntegerKind(name, &width); },
                       IntegerColumns{&counts});
}

// Text kinds: the landed reader's text records count the closing zero atom;
// the routing decoders deliver the text without it.
bool IsTextKind(const char* name) {
    const std::string n = name ? name : "";
    return n == "GenWord" || n == "GenSymbol" || n == "GenRleWord" || n == "GenRleSymbol" || n == "GenFreqWord" ||
           n == "GenRleFreqWord";
}

struct TextColumns {
    std::map<std::string, Counts>* counts;

    // The landed text of row r without its closing zero atom; false for a
    // null row.
    static bool LandedText(const LandedBlock& want, int r, std::uint32_t ours, std::string* text) {
        kvodb_utils::CDecodedBytesRecord rec;
        // The values area holds one record per row as raw bytes. Copying the record out avoids
        // reading it through a pointer that may not be aligned.
        std::memcpy(&rec, want.decoded.values.GetData() + static_cast<std::size_t>(r) * sizeof rec, sizeof rec);
        // The length tells null from empty: an empty text still counts its closing atom, so zero
        // is left for null.
        if (rec.length == 0) return false;
        text->assign(reinterpret_cast<const char*>(rec.data), static_cast<std::size_t>(rec.length));
        // The closing atom: what follows our text, all zero.
        if (ours <= text->size()) {
            // Landed \"abc\" plus a zero has 4 bytes. With ours = 3 the tail is zero and the text
            // is cut to 3 bytes. With ours = 2 the tail holds \"c\", so all 4 bytes are returned
            // and the caller's comparison fails.
            for (std::size_t k = ours; k < text->size(); ++k)
                if ((*text)[k] != 0) return true;
            text->resize(ours);
        }
        return true;
    }
    void operator()(int, const char* name, std::uint32_t, netcoders::CFieldCoder& coder, const LandedBlock& want,
                    const std::string& where) {
        std::vector<BYTE> value(coder.GetMaxValueBytes() + 16);
        for (int r = 0; r < want.rows; ++r) {
            netcoders::CCodedValue v;
            v.dest = value.data();
            coder.Read(v);
            std::string expected;
            // The length arrives in bits and is divided by 8 for bytes. It affects only the
            // cutting of the tail; whether the row is null is decided before it is looked at.
            const bool landedNull = !LandedText(want, r, v.bits / 8, &expected);
            ASSERT_EQ(v.isNull, landedNull) << where << " row " << r;
            if (landedNull) {
                // A null must also deliver a length of zero, since the column table shows a null
                // text by its length alone.
                ASSERT_EQ(v.bits, 0u) << where << " row " << r;
                ++(*counts)["null texts"].values;
                continue;
            }
            // The string is built with an explicit length, so zero bytes inside a text are
            // compared too.
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(value.data()), v.bits / 8), expected) << where << " row " << r;
            ++(*counts)[name].values;
        }
        ++(*counts)[name].columns;
    }
    void ThroughTable(int field, netcoders::CColumnTable& columns, const LandedBlock& want, const std::string& where) {
        for (int r = 0; r < want.rows; ++r) {
            const BYTE* start = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(columns.Locate(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(field), &start, &length));
            std::string expected;
            // Locate reports no null flag, so a null row is recognised by the landed record and
            // must come out with length 0.
            if (!LandedText(want, r, length, &expected)) {
                ASSERT_EQ(length, 0u) << where << " row " << r;
                continue;
            }
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(start), length), expected) << where << " row " << r;
            ++(*counts)["texts through the column table"].values;
        }
    }
};

struct Layer {
    const char* path;  // without extension, under tests/data
};

const Layer kLayers[] = {{"streets/berlin_adlershof/streets"}, {"streets/berlin_adlershof/edges"},
                         {"streets/ontario_roads/roads"},      {"streets/west_oakland/streets"},
                         {"streets/kirchberg/streets"},        {"streets/kirchberg/addresses"},
                         {"shapefiles/world"},                 {"shapefiles/nc"},
                         {"shapefiles/nybb"},                  {"shapefiles/storms_xyz"}};

// Every layer written as a second-version table, in five blocks, handed to
// each; then the counts printed.
template <class Each>
std::map<std::string, Counts> OverTheLayers(const char* folder, Each each) {
    testsupport::TempDir dir(folder);
    std::map<std::string, Counts> counts;
    for (const Layer& l : kLayers) {
        const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/" + l.path;
        auto table = shptable::Load(source, 0x200);
        const std::string out = dir.File(table.name + "_v2");
        // Rows per block, rounded up: 17 rows give 21 / 5 = 4, hence blocks of 4, 4, 4, 4 and 1.
        // Small tables can get fewer than five blocks, and max keeps the size at 1 when there are
        // no rows.
        shptable::Write(table, out, 0x200, std::max(1, (table.rows + 4) / 5));
        each(out + ".kvo", counts);
    }
    for (const auto& [kind, c] : counts) std::printf("%s: %d columns, %lld values\n", kind.c_str(), c.columns, c.values);
    return counts;
}

TEST(RealColumns, IntegerColumnsOfSecondVersionTablesEqualTheKvoReaders) {
    auto counts = OverTheLayers("realcolumns", [](const std::string& path, std::map<std::string, Counts>& c) {
        CompareTable(path, 0x200, c);
    });
    // A kind that did not occur reads as zero from the map, so the minimum also fails the test
    // when no column was compared at all.
    EXPECT_GT(counts["NL32"].values, 10000);
}

TEST(RealColumns, TextColumnsOfSecondVersionTablesEqualTheKvoReaders) {
    auto counts = OverTheLayers("realtexts", [](const std::string& path, std::map<std::string, Counts>& c) {
        ForEachColumnBlock(path, 0x200, IsTextKind, TextColumns{&c});
    });
    // The two kinds are added together, so the minimum does not depend on how the writer shares
    // the texts between them.
    EXPECT_GT(counts["GenWord"].values + counts["GenSymbol"].values, 10000);
}

}  // namespace
