// The lookup index's table over Kvo tables written from real shapefiles:
// record ids crack to {block, row} and back, values equal the table read back
// by the extraction's reader, the GUID is the table file's, and id subsets
// browse block by block as the sorted unique list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "engine/geocode/table/KvoLookupTable.h"
#include "engine/table/Formatters.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"

namespace {

using geocode::CKvoLookupTable;
using geocode::STextList;

// A shapefile's path and the number of rows per block its table is written with.
struct Source {
    const char* base;
    int blockRows;
};

// The block sizes differ, and each must be small enough to give its table more than one block, or
// the browsing across blocks would not be tested.
const Source kSources[] = {
    {QUILLON_TEST_DATA_DIR "/ontario/roads", 256},
    {QUILLON_TEST_DATA_DIR "/ontario/popplaces", 50},
    {QUILLON_TEST_DATA_DIR "/geonames/cities", 1000},
};

// The buffer starts out as zeros, so a file shorter than n leaves zeros at its end instead of
// raising an error.
std::vector<std::uint8_t> FileBytes(const std::string& path, std::size_t n) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::uint8_t> b(n);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    return b;
}

// The source written as a Kvo table in dir; its path without ".kvo".
std::string ConvertedTable(const testsupport::TempDir& dir, const Source& src) {
    // The part after the last slash names the table: a base ending in "/ontario/roads" gives
    // "roads".
    const std::string name = std::string(src.base).substr(std::string(src.base).rfind('/') + 1);
    const std::string out = dir.File(name);
    shptable::Convert(src.base, out, 0x900, src.blockRows);
    return out;
}

TEST(KvoLookupTable, IdsValuesGuidAndBlockBrowsing) {
    testsupport::TempDir dir("lookup-table");
    for (const Source& src : kSources) {
        SCOPED_TRACE(src.base);
        const std::string out = ConvertedTable(dir, src);
        // A second, separate reader supplies the expected rows and values, so the table is not
        // checked against itself.
        const shptable::ReadTableData scan = shptable::ReadTable(out + ".kvo");
        CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(out + ".kvo"));
        ASSERT_EQ(table->RowCount(), static_cast<std::uint32_t>(scan.rows));
        ASSERT_EQ(table->BlockCount(), static_cast<std::uint32_t>(scan.blocks));
        EXPECT_GT(table->BlockCount(), 1u);

        // The identity GUID: bytes 8..23 of the table file.
        const auto head = FileBytes(out + ".kvo", 24);
        // The GUID is compared as its 16 bytes in memory order, exactly as they stand in the file.
        EXPECT_EQ(std::vector<std::uint8_t>(head.begin() + 8, head.end()),
                  std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&table->DataSetGuid()),
                                            reinterpret_cast<const std::uint8_t*>(&table->DataSetGuid()) + 16));

        CMyUnkPtr<geocode::CIdCrackerI> cracker;
        ASSERT_TRUE(table->GetCracker(cracker));
        // Ids run on across blocks: an id is the number of rows in all earlier blocks plus the row
        // within its own. If block 0 holds 256 rows, row 3 of block 1 is id 259.
        std::uint32_t id = 0;
        for (std::uint32_t b = 0; b < table->BlockCount(); ++b)
            for (std::uint32_t r = 0; r < table->BlockRows(b); ++r, ++id) {
                std::uint32_t made = 0, block = 0, row = 0;
                ASSERT_TRUE(cracker->MakeId(b, r, &made));
                ASSERT_EQ(made, id);
                ASSERT_TRUE(cracker->CrackId(id, &block, &row));
                ASSERT_EQ(block, b);
                ASSERT_EQ(row, r);
            }
        std::uint32_t block, row, made;
        // The row count is one past the last id.
        EXPECT_FALSE(cracker->CrackId(table->RowCount(), &block, &row));
        // A row past the end of block 0 must be refused, although adding it up would give the id
        // of the first row of block 1.
        EXPECT_FALSE(cracker->MakeId(0, table->BlockRows(0), &made));
        EXPECT_FALSE(cracker->MakeId(table->BlockCount(), 0, &made));

        // Values of the text and integer fields, block by block.
        std::vector<int> fields;
        // Runs in step with fields: entry f of both is the same column, by index in the table and
        // as the expected data. The pointers lead into scan, which must stay unchanged while they
        // are used.
        std::vector<const shptable::ReadField*> oracle;
        for (const shptable::ReadField& f : scan.fields) {
            const int t = f.type;
            if (t != kvodb_utils::kFieldText && t != kvodb_utils::kFieldInt32 && t != kvodb_utils::kFieldInt16 &&
                t != kvodb_utils::kFieldOid)
                continue;
            std::u16string wide(f.name.begin(), f.name.end());
            const int index = table->FindField(wide);
            ASSERT_GE(index, 0) << f.name;
            fields.push_back(index);
            oracle.push_back(&f);
        }
        ASSERT_FALSE(fields.empty());
        EXPECT_GE(table->ObjectIdField(), 0);
        std::size_t texts = 0;
        // The table is read block by block but the expected columns are indexed by row of the
        // whole table, so this holds the number of rows in the blocks already done.
        std::uint32_t first = 0;
        for (std::uint32_t b = 0; b < table->BlockCount(); ++b) {
            std::vector<std::vector<decore::gis_variant_t>> rows;
            table->ReadBlock(b, fields, rows);
            ASSERT_EQ(rows.size(), table->BlockRows(b));
            for (std::uint32_t r = 0; r < rows.size(); ++r)
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    const shptable::ReadField& o = *oracle[f];
                    const decore::gis_variant_t& v = rows[r][f];
                    const std::size_t at = first + r;
                    // A null is an empty variant, not a zero or an empty string, and has no value
                    // to compare.
                    if (o.nulls[at]) {
                        EXPECT_TRUE(v.IsEmpty());
                        continue;
                    }
                    if (o.type == kvodb_utils::kFieldText) {
                        ASSERT_EQ(v.Kind(), decore::ValueKind::String) << o.name;
                        ASSERT_EQ(std::u16string(v.GetString().w_str()), o.texts[at]) << o.name << " row " << at;
                        ++texts;
                    } else {
                        // 16-bit fields come as their own kind of variant; the others let through
                        // by the filter above, object ids included, are read as 32-bit values.
                        const std::int64_t value = v.Kind() == decore::ValueKind::Int16 ? v.GetInt16() : v.GetInt32();
                        ASSERT_EQ(value, o.integers[at]) << o.name << " row " << at;
                    }
                }
            first += table->BlockRows(b);
        }
        // Without at least one text that is not null, the comparison of texts would pass without
        // testing anything.
        EXPECT_GT(texts, 0u);

        // Field names and the all-rows set.
        CMyUnkPtr<expr::CLookupField> field;
        ASSERT_TRUE(table->GetField(fields[0], field));
        EXPECT_EQ(std::u16string(field->GetName().GetString()), std::u16string(oracle[0]->name.begin(), oracle[0]->name.end()));
        // The field count is one past the last index, so no field is given.
        EXPECT_FALSE(table->GetField(table->GetFieldCount(), field));
        expr::CRecordSetPtr all;
        ASSERT_TRUE(table->GetIDBrowser(all));
        ASSERT_TRUE(all->First());
        // The counter n is both the id expected next and, after the loop, the number of ids seen.
        // Ids must therefore come as 0, 1, 2 without gaps up to the row count.
        ULONG n = 0, rec = 0;
        while (all->Next(rec)) ASSERT_EQ(rec, n++);
        EXPECT_EQ(n, table->RowCount());

        // Random id subsets browse block by block as the sorted unique list.
        std::mt19937 rng(41);
        for (int round = 0; round < 5; ++round) {
            std::vector<std::uint32_t> ids;
            // The set drops duplicates and sorts, which is just the order the browser has to
            // produce.
            std::set<std::uint32_t> want;
            for (int i = 0; i < 500; ++i) {
                const std::uint32_t v = rng() % table->RowCount();
                ids.push_back(v);
                want.insert(v);
            }
            geocode::CBlockIdBrowser browser;
            // The ids go in unsorted and with repeats. With 256 rows in block 0, the ids 300, 5,
            // 300 would come out as row 5 of block 0 and then row 44 of block 1.
            ASSERT_TRUE(browser.Build(ids, *cracker));
            ASSERT_TRUE(browser.Reset());
            std::vector<std::uint32_t> got;
            std::uint32_t b = 0, last = 0;
            bool any = false;
            CMyUnkPtr<geocode::CObjectIdBrowser> rows;
            while (browser.Next(&b, rows)) {
                if (any) {
                    // Strictly greater means that no block comes twice. The first block has none
                    // before it to compare with, hence the flag.
                    EXPECT_GT(b, last);
                }
                any = true;
                last = b;
                ASSERT_TRUE(rows->Reset());
                for (std::uint32_t r; rows->Next(&r);) {
                    std::uint32_t back = 0;
                    // The inner browser gives rows relative to their block, so the cracker has to
                    // turn block and row back into an id.
                    ASSERT_TRUE(cracker->MakeId(b, r, &back));
                    got.push_back(back);
                }
            }
            EXPECT_EQ(got, std::vector<std::uint32_t>(want.begin(), want.end()));
        }
    }
}

// The significant digits of a number's text ("-12.5e+03" -> 3).
int SignificantDigits(const std::string& t) {
    // The exponent is cut off first, as its digits say nothing about precision. Without an "e",
    // find gives npos and the whole text is kept.
    const std::string mantissa = t.substr(0, t.find('e'));
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Zeros at both ends only place the decimal point and are not counted: "0.050" leaves the
    // digits 0050, of which one counts, and "1200" counts two.
    const std::size_t first = digits.find_first_not_of('0');
    // A text of zeros alone counts as one digit.
    if (first == std::string::npos) return 1;
    const std::size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

// Every non-shape field's values as texts, straight from the blocks, against
// the table read back by the extraction's reader: texts as stored, integers
// in decimal, reals in the fewest digits that read back as the stored value,
// nulls empty.
TEST(KvoLookupTable, BlockTextsOfEveryFieldKind) {
    testsupport::TempDir dir("lookup-table-texts");
    // Gathers the field types met over all sources, because a single source need not hold every
    // kind.
    std::set<int> kinds;
    for (const Source& src : kSources) {
        SCOPED_TRACE(src.base);
        const std::string out = ConvertedTable(dir, src);
        const shptable::ReadTableData scan = shptable::ReadTable(out + ".kvo");
        CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(out + ".kvo"));
        std::vector<int> fields;
        std::vector<const shptable::ReadField*> oracle;
        for (const shptable::ReadField& f : scan.fields) {
            // Shapes have no text to compare and are left out of the request.
            if (f.type == kvodb_utils::kFieldShape) continue;
            const int index = table->FindField(std::u16string(f.name.begin(), f.name.end()));
            ASSERT_GE(index, 0) << f.name;
            fields.push_back(index);
            oracle.push_back(&f);
        }
        STextList texts;
        // The list goes in with an entry already in it. ReadBlockTexts must replace the contents,
        // or the size check below would be off by one.
        texts.Add(u"left from before");
        std::uint32_t first = 0;
        for (std::uint32_t b = 0; b < table->BlockCount(); ++b) {
            table->ReadBlockTexts(b, fields, texts);
            ASSERT_EQ(texts.size(), table->BlockRows(b) * fields.size());
            for (std::uint32_t r = 0; r < table->BlockRows(b); ++r)
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    const shptable::ReadField& o = *oracle[f];
                    // The texts lie in one flat list, row after row: with 3 fields, field 1 of row
                    // 2 is entry 2 * 3 + 1 = 7.
                    const std::u16string got(texts[r * fields.size() + f]);
                    // Narrowing loses nothing in the digits, signs and points of numbers, and only
                    // the number cases below use this copy.
                    const std::string narrow(got.begin(), got.end());
                    const std::size_t at = first + r;
                    kinds.insert(o.type);
                    SCOPED_TRACE(o.name + " row " + std::to_string(at));
                    if (o.nulls[at]) {
                        EXPECT_TRUE(got.empty());
                        continue;
                    }
                    switch (o.type) {
                        case kvodb_utils::kFieldText: ASSERT_EQ(got, o.texts[at]); break;
                        case kvodb_utils::kFieldInt16:
                        case kvodb_utils::kFieldInt32:
                        case kvodb_utils::kFieldInt64:
                        case kvodb_utils::kFieldOid:
                        // Dates share the integer case: their text is the stored whole number in
                        // decimal, not a calendar date.
                        case kvodb_utils::kFieldDate: ASSERT_EQ(narrow, std::to_string(o.integers[at])); break;
                        case kvodb_utils::kFieldFixed:
                        case kvodb_utils::kFieldDouble: {
                            // A fixed value is held as a float.
                            const double want = o.type == kvodb_utils::kFieldFixed
                                                    ? static_cast<double>(static_cast<float>(o.doubles[at]))
                                                    : o.doubles[at];
                            // Exact equality is intended, since the text must read back as the
                            // very same double. A fixed 0.1 is therefore expected as
                            // 0.10000000149011612, the float's value seen as a double.
                            ASSERT_EQ(std::strtod(narrow.c_str(), nullptr), want) << narrow;
                            const int digits = SignificantDigits(narrow);
                            // A single digit cannot be shortened, and "%g" treats precision 0 as
                            // 1, so the test below would compare the value with itself.
                            if (digits > 1) {
                                char fewer[512];
                                std::snprintf(fewer, sizeof fewer, "%.*g", digits - 1, want);
                                // Shows that the text is as short as it can be: written with one
                                // digit fewer, the number must read back as another value. For
                                // 0.25 one digit gives 0.2, which differs, so both digits are
                                // needed.
                                EXPECT_NE(std::strtod(fewer, nullptr), want) << narrow;
                            }
                            break;
                        }
                        // A field of any other kind gives an empty text even where it has a value.
                        default: EXPECT_TRUE(got.empty()) << o.type; break;
                    }
                }
            first += table->BlockRows(b);
        }
    }
    // The sources hold texts, integers and reals.
    EXPECT_TRUE(kinds.count(kvodb_utils::kFieldText));
    EXPECT_TRUE(kinds.count(kvodb_utils::kFieldOid));
    // Either kind of real number is enough, as both go through the same check.
    EXPECT_TRUE(kinds.count(kvodb_utils::kFieldDouble) || kinds.count(kvodb_utils::kFieldFixed));
}

}  // namespace
