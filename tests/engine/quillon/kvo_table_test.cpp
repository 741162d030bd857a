// The exported table reader gives every value, shape and fault as the
// command-line tools' reader (shptable::ReadTable) does, over tables written
// from the bundled shapefiles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/text/CodePageConverter.h"
#include "engine/quillon/KvoTable.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace {

namespace fs = std::filesystem;

// The buffer has three bytes for each UTF-16 unit, the most UTF-8 can need (a surrogate pair takes
// four bytes for two units), and one more for a terminator. Returning out.c_str() builds the
// result up to the first zero byte, which drops the unused tail; a text holding a zero character
// would end there too.
std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    WideToUtf8(out.data(), static_cast<int32_t>(out.size()), text.c_str(), static_cast<int32_t>(text.size()));
    return out.c_str();
}

class KvoTableTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    // Runs after the test body has returned, so a table opened as a local there is destroyed
    // before its file is removed.
    void TearDown() override { fs::remove_all(dir); }
    // The bundled shapefile name written as a table of blocks of 7 rows.
    std::string Write(const std::string& name, int version) {
        // The version goes into the name in decimal, so "nc" at 0x900 becomes nc_2304 and the two
        // versions of one dataset do not overwrite each other. Convert takes the path without its
        // extension; the return value adds it.
        const std::string out = (dir / (name + "_" + std::to_string(version))).string();
        // Small blocks make the reads cross many block borders: the 100 rows of nc fill 14 blocks
        // and leave 2 rows for a fifteenth.
        shptable::Convert(QUILLON_TEST_DATA_DIR "/shapefiles/" + name, out, version, 7);
        return out + ".kvo";
    }
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests of one process reuse the path one after the other.
    fs::path dir = fs::temp_directory_path() / ("quillon_kvo_table_" + std::to_string(::getpid()));
};

TEST_F(KvoTableTest, ReadsWhatTheToolsRead) {
    for (const char* name : {"nc", "naturalearth_cities", "columbus"}) {
        for (int version : {0x200, 0x900}) {
            SCOPED_TRACE(std::string(name) + " version " + std::to_string(version));
            const std::string path = Write(name, version);
            // The expected data is held by column, want.fields[f] with one entry a row, while
            // KvoTable hands out one row at a time; hence the two ways of indexing below.
            const shptable::ReadTableData want = shptable::ReadTable(path);
            std::string error;
            auto table = quillon::KvoTable::Open(path, &error);
            ASSERT_NE(table, nullptr) << error;
            EXPECT_EQ(table->Path(), path);
            EXPECT_EQ(static_cast<int>(table->Version()), want.version);
            // Both counts must match before going on, because the table's own counts later index
            // the vectors of want.
            ASSERT_EQ(table->RowCount(), want.rows);
            ASSERT_EQ(table->FieldCount(), static_cast<int>(want.fields.size()));
            int shapeField = -1;
            for (int f = 0; f < table->FieldCount(); ++f) {
                const shptable::ReadField& w = want.fields[static_cast<std::size_t>(f)];
                EXPECT_EQ(table->Field(f).name, w.name);
                EXPECT_EQ(static_cast<int>(table->Field(f).type), w.type);
                EXPECT_EQ(table->Field(f).length, w.maxLength);
                EXPECT_EQ(table->Field(f).decimals, w.decimals);
                EXPECT_EQ(table->FindField(w.name), f);
                // Keeps the first shape field only; a table without one leaves -1, which
                // ShapeField must then give as well.
                if (shapeField < 0 && table->Field(f).type == quillon::FieldType::Shape) shapeField = f;
            }
            EXPECT_EQ(table->ShapeField(), shapeField);
            // One vector serves all rows, so ReadRow has to replace what the row before left in
            // it.
            std::vector<quillon::Value> row;
            for (int r = 0; r < table->RowCount(); ++r) {
                ASSERT_TRUE(table->ReadRow(r, &row, &error)) << error;
                for (int f = 0; f < table->FieldCount(); ++f) {
                    const shptable::ReadField& w = want.fields[static_cast<std::size_t>(f)];
                    const quillon::Value& v = row[static_cast<std::size_t>(f)];
                    const std::size_t i = static_cast<std::size_t>(r);
                    SCOPED_TRACE("row " + std::to_string(r) + " field " + w.name);
                    ASSERT_EQ(v.kind == quillon::Value::Kind::Null, w.nulls[i] != 0);
                    // A null has no value to compare, and its kind would fall into the default
                    // branch below and count as a failure.
                    if (w.nulls[i]) continue;
                    switch (v.kind) {
                        case quillon::Value::Kind::Integer: EXPECT_EQ(v.integer, w.integers[i]); break;
                        // Compared without a tolerance, since both readers take the number from
                        // the same file.
                        case quillon::Value::Kind::Real: EXPECT_EQ(v.real, w.doubles[i]); break;
                        case quillon::Value::Kind::Text: EXPECT_EQ(v.text, Utf8(w.texts[i])); break;
                        case quillon::Value::Kind::Shape: {
                            const decore::shp_t& s = w.shapes[i];
                            // The stored bytes are compared whole; the decoded form from ReadShape
                            // is then checked by its type and its counts of points and parts.
                            EXPECT_EQ(v.shape, std::vector<std::uint8_t>(s.GetData(), s.GetData() + s.GetSize()));
                            quillon::Shape shape;
                            ASSERT_TRUE(table->ReadShape(r, f, &shape, &error)) << error;
                            EXPECT_EQ(shape.type, s.GetType());
                            EXPECT_EQ(static_cast<int>(shape.points.size()), s.GetPointCount());
                            EXPECT_EQ(static_cast<int>(shape.partStarts.size()), s.GetPartCount());
                            break;
                        }
                        default: ADD_FAILURE() << "value not read";
                    }
                }
            }
        }
    }
}

TEST_F(KvoTableTest, RefusesWithATextNamingTheFile) {
    std::string error;
    const std::string missing = (dir / "missing.kvo").string();
    EXPECT_EQ(quillon::KvoTable::Open(missing, &error), nullptr);
    // rfind with start 0 can match at position 0 only, so this asks whether the text starts with
    // the path.
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    // The error argument may be left out; the result is still null.
    EXPECT_EQ(quillon::KvoTable::Open(missing), nullptr);

    const std::string path = Write("nc", 0x900);
    auto table = quillon::KvoTable::Open(path, &error);
    ASSERT_NE(table, nullptr) << error;
    // Starts with three values so that the last check can tell a row emptied by the failed ReadRow
    // from one left alone.
    std::vector<quillon::Value> row(3);
    quillon::Value value;
    quillon::Shape shape;
    const int text = table->FindField("NAME");
    ASSERT_GE(text, 0);
    struct Case {
        const char* what;
        std::function<bool()> read;
        const char* text;
    };
    // Valid rows run from 0 to RowCount() - 1, so for the 100 rows of nc the index RowCount() is
    // the first one refused. The lambdas capture by reference and run in the loop below.
    const Case cases[] = {
        {"row past the end", [&] { return table->ReadRow(table->RowCount(), &row, &error); }, "row 100 outside the table"},
        {"negative row", [&] { return table->ReadValue(-1, 0, &value, &error); }, "row -1 outside the table"},
        {"field past the end", [&] { return table->ReadValue(0, table->FieldCount(), &value, &error); }, "outside the table"},
        {"shape of a text field", [&] { return table->ReadShape(0, text, &shape, &error); }, "is not a shape field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the text checked must come from this call and not from the case before.
        error.clear();
        EXPECT_FALSE(c.read());
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
    EXPECT_TRUE(row.empty());
    EXPECT_EQ(table->FindField("no such field"), -1);
}

}  // namespace
