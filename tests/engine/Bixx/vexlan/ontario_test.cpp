// Formulas over every record of real tables (Ontario populated places and
// roads, written as Kvo tables and read back through the table driver),
// against the same expressions evaluated directly in C++.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/vexlan/IxxCompiler.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/Bixx/vexlan/VexlanTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

// Holds one field of one record for the direct side. ReadOntario fills just the member that
// matches the field's kind, so a null leaves 0, 0.0 and empty text behind, and a formula that
// cares must look at null first.
struct Value {
    bool null = true;
    std::int64_t i = 0;
    double d = 0;
    std::u16string t;
};
using Rec = std::map<std::string, Value>;

// The same records in two shapes: rows[r][k] belongs to fields[k] and feeds the compiler, while
// recs[r] holds the values by field name for the C++ lambdas. One r addresses both.
struct Table {
    std::vector<kvo2x0ixx::FieldDescription> fields;
    std::vector<std::vector<decore::gis_variant_t>> rows;
    std::vector<Rec> recs;
};

// Writes the named source into dir and fills the Table from what is read back, so both sides of a
// comparison start from the stored values.
Table ReadOntario(const std::string& name, const testsupport::TempDir& dir) {
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/" + name;
    const shptable::Source source = shptable::Load(base, 0x900);
    // The last argument is a seventh of the row count, rounded up: 3982 rows give 569 and 192 give
    // 28. The max keeps it at 1 for a source without rows.
    shptable::Write(source, dir.File(name), 0x900, std::max(1, (source.rows + 6) / 7));
    const shptable::ReadTableData data = shptable::ReadTable(dir.File(name) + ".kvo");
    Table t;
    // Points into data.fields, which stays unchanged until the function returns. Entry k goes with
    // t.fields[k]; a field of another type gets neither, so k is not an index into data.fields.
    std::vector<const shptable::ReadField*> used;
    for (const shptable::ReadField& f : data.fields) {
        int kind = 0;
        if (f.type == 1 || f.type == 2 || f.type == 3) kind = 2;
        else if (f.type == 5 || f.type == 6) kind = 6;
        else if (f.type == 7) kind = 7;
        else continue;
        kvo2x0ixx::FieldDescription d;
        d.name = vxl::Widen(f.name.c_str()).c_str();
        d.kind = kind;
        t.fields.push_back(d);
        used.push_back(&f);
    }
    for (int r = 0; r < data.rows; ++r) {
        std::vector<decore::gis_variant_t> row;
        Rec rec;
        for (std::size_t k = 0; k < used.size(); ++k) {
            const shptable::ReadField& f = *used[k];
            const std::size_t i = static_cast<std::size_t>(r);
            Value v;
            decore::gis_variant_t g;
            // An empty nulls vector means the field has no nulls, so it must be tested before it
            // is indexed.
            if (f.nulls.empty() || f.nulls[i] == 0) {
                v.null = false;
                switch (t.fields[k].kind) {
                    case 2:
                        v.i = f.integers[i];
                        // The variant takes the value narrowed to 32 bits while v.i keeps 64, so
                        // the two sides agree only for values that fit an int32.
                        g = decore::gis_variant_t::FromInt32(static_cast<std::int32_t>(v.i));
                        break;
                    case 6:
                        v.d = f.doubles[i];
                        g = decore::gis_variant_t::FromDouble(v.d);
                        break;
                    default:
                        v.t = f.texts[i];
                        g = decore::gis_variant_t::FromString(v.t.c_str());
                }
            }
            // Pushed for a null too, as a default variant; skipping it would shift the later
            // columns away from their fields.
            row.push_back(g);
            rec[f.name] = v;
        }
        t.rows.push_back(std::move(row));
        t.recs.push_back(std::move(rec));
    }
    return t;
}

// ---- the direct evaluation ----

std::string Int(std::int64_t v) { return "int:" + std::to_string(v); }
// Seventeen significant digits tell any two different finite doubles apart, so comparing texts in
// RunAll allows no tolerance.
std::string Real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "real:%.17g", v);
    return buf;
}
std::string Str(const std::u16string& s) { return "str:" + vxl::Narrow(s.c_str()); }
std::string Bool(bool b) { return b ? "true" : "false"; }
// Six significant digits, the form expected of str() on a number: 1234.5678 becomes 1234.57 and
// 1234567 becomes 1.23457e+06.
std::u16string G(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return vxl::Widen(buf);
}

// The 16-bit soundex code as the key function defines it: characters from
// 123 on (and beyond 8 bits) take the first code 26 and the class 7.
std::int64_t Soundex16(const std::u16string& s) {
    if (s.empty()) return 0;
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    // A letter's code is its position in order, so codes run from 0 to 26 and fit five bits.
    // Digits reuse the codes 0 to 9 of the first ten letters; bit 15 of the key separates them.
    auto first = [&](char16_t c) -> int {
        c = up(c);
        const std::u16string order = u"AEIUYOHWBPVFDTMNCSZKGJQXLR";
        if (c >= u'0' && c <= u'9') return c - u'0';
        const auto at = order.find(c);
        return at == std::u16string::npos ? 26 : static_cast<int>(at);
    };
    // Class 8 covers the ignored characters. It must differ from the others for the comparison
    // with prev, but would not fit the key's three bits, so it is never stored.
    auto cls = [&](char16_t c) -> int {
        c = up(c);
        const char16_t* groups[] = {u"", u"BFPV8", u"CGJKQSXZ56", u"DT3", u"L4", u"MN2", u"R7"};
        for (int k = 1; k <= 6; ++k)
            if (c != 0 && std::u16string(groups[k]).find(c) != std::u16string::npos) return k;
        if (std::u16string(u"AEHIOUWY01").find(c) != std::u16string::npos) return 8;
        return 7;
    };
    auto ignored = [&](char16_t c) { return std::u16string(u"AEHIOUWY01").find(up(c)) != std::u16string::npos; };
    // Bit 15 marks a first character that is no letter, bits 10 to 14 hold its code, and up to
    // three classes follow at bits 7, 4 and 1. Toronto gives T = 13, then r = 6, n = 5, t = 3:
    // 13312 + 768 + 80 + 6 = 14166.
    std::int64_t key = (vxl::IsLetter(s[0]) ? 0 : 1 << 15) | first(s[0]) << 10;
    int prev = cls(s[0]), used = 0;
    for (std::size_t i = 1; i < s.size() && used < 3; ++i) {
        const int e = cls(s[i]);
        if (e != prev && !ignored(s[i])) key |= static_cast<std::int64_t>(e) << (7 - 3 * used++);
        // Moves on over ignored characters as well, so neighbours of one class count once but the
        // same class after a vowel is stored again. In Bobby the first inner b is stored and the
        // second is not.
        prev = e;
    }
    return key;
}

// Position n is included, so Left("Ontario", 2) is "Ont"; a text of n characters or fewer comes
// back whole.
std::u16string Left(const std::u16string& s, std::size_t n) { return n >= s.size() ? s : s.substr(0, n + 1); }
// Takes one character beyond count when the text goes on: Mid("Toronto", 1, 3) is "oron". Clamping
// start and count first keeps substr from throwing on a short text.
std::u16string Mid(const std::u16string& s, std::size_t start, std::size_t count) {
    const std::size_t a = std::min(start, s.size()), n = std::min(count, s.size() - a);
    return s.substr(a, a + n < s.size() ? n + 1 : n);
}
// Caps at 255, then clears more low bits the larger the value: 21 gives 20, 100 gives 96, and 255
// or more gives 240. A negative number turns into a large unsigned one and also gives 240.
std::int64_t House(std::int64_t n) {
    std::uint32_t d = static_cast<std::uint32_t>(n);
    if (d > 255) d = 255;
    const std::uint32_t clear = d < 16 ? 0 : d < 32 ? 1 : d < 64 ? 3 : d < 128 ? 7 : 15;
    return d & ~clear;
}
// A digit shifts the value by four bits and any other character by eight, over the first five
// characters: "401" gives 0x401 and "K7A" gives 0x4B741. The mask drops what five wide characters
// push past 32 bits.
std::int64_t PackedDigits(const std::u16string& s) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < s.size() && i < 5; ++i)
        v = s[i] >= u'0' && s[i] <= u'9' ? v * 16 + (s[i] - u'0') : v * 256 + s[i];
    return v & 0xFFFFFFFF;
}
// Only ASCII letters and e with an acute accent change, so "Québec" becomes "QUEBEC"; the lower()
// inside the tested formula therefore leaves no trace in the expected text.
std::u16string Fold(std::u16string s) {
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        else if (c == 0xE9 || c == 0xC9) c = u'E';
    }
    return s;
}
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s) c = vxl::Lower(c);
    return s;
}
std::u16string Upper(std::u16string s) {
    for (char16_t& c : s) c = vxl::Upper(c);
    return s;
}

// Pairs a formula with a lambda that returns the expected result in the tagged text form of Int,
// Real, Str and Bool, or "null".
struct Formula {
    const char16_t* text;
    std::function<std::string(const Rec&)> direct;
};

// Compiles each formula once, after its fields are set, and runs it on every record. A failed
// ASSERT returns from here, so the formulas after one that does not compile are not tried.
void RunAll(const Table& t, const std::vector<Formula>& formulas) {
    ASSERT_FALSE(t.rows.empty());
    for (const Formula& f : formulas) {
        CIxxCompiler c;
        c.SetFields(t.fields, 0);
        ASSERT_EQ(c.Compile(f.text), 0) << vxl::Narrow(f.text);
        int mismatches = 0;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            // The slice wraps the row's own storage and lives for one pass of the loop, so the
            // compiler needs a new one before each Run.
            kvo2x0ixx::CVectorSlice slice(t.rows[r].data(), static_cast<int>(t.rows[r].size()));
            c.SetRecord(&slice);
            const int status = c.Run();
            // A failed run becomes text that no direct result can equal, so it counts as a
            // mismatch.
            const std::string got = status == 0 ? vexlan_test::Describe(c.Result()) : "err:" + std::to_string(status);
            const std::string want = f.direct(t.recs[r]);
            // Reports at most three records per formula, so one wrong formula does not flood the
            // log.
            if (got != want && ++mismatches <= 3)
                ADD_FAILURE() << vxl::Narrow(f.text) << " record " << r << ": " << got << " != " << want;
        }
        // Drops the pointer to the last slice, which went out of scope with the loop.
        c.SetRecord(nullptr);
    }
}

TEST(VexlanOntario, RoadsFormulasMatchDirectEvaluation) {
    testsupport::TempDir dir("vxlroads");
    const Table t = ReadOntario("roads", dir);
    // Pins the row count, since a table read back short would otherwise pass on fewer records.
    ASSERT_EQ(t.rows.size(), 3982u);
    // The formulas capture these helpers by reference, which holds because RunAll finishes before
    // they go. The 64-bit result makes / and % integer operations, so a CLASS of 5 halves to 2;
    // at() throws for a field that was not read.
    auto I = [](const Rec& r, const char* n) { return r.at(n).i; };
    auto D = [](const Rec& r, const char* n) { return r.at(n).d; };
    auto T = [](const Rec& r, const char* n) { return r.at(n).t; };
    auto N = [](const Rec& r, const char* n) { return r.at(n).null; };
    RunAll(t, {
        {u"mod(\"ROADS_ID\", 7) + \"CLASS\" * 10 - 3",
         [&](const Rec& r) { return Int(I(r, "ROADS_ID") % 7 + I(r, "CLASS") * 10 - 3); }},
        {u"\"LENGTH\" / 2 + \"CLASS\"", [&](const Rec& r) { return Real(D(r, "LENGTH") / 2 + static_cast<double>(I(r, "CLASS"))); }},
        {u"\"CLASS\" / 2 - \"TCH\"", [&](const Rec& r) { return Int(I(r, "CLASS") / 2 - I(r, "TCH")); }},
        {u"-\"CLASS\" * 2.5 + div(\"ROADS_ID\", 3)",
         [&](const Rec& r) { return Real(-(static_cast<double>(I(r, "CLASS")) * 2.5) + static_cast<double>(I(r, "ROADS_ID") / 3)); }},
        {u"iif((\"CLASS\" >= 3) and not (\"LENGTH\" < 1000), 'long', 'short')",
         [&](const Rec& r) { return Str(I(r, "CLASS") >= 3 && !(D(r, "LENGTH") < 1000) ? u"long" : u"short"); }},
        {u"(\"LENGTH\" = \"LENGTH\") and (\"CLASS\" <> 99) or (\"TCH\" = 1)", [](const Rec&) { return Bool(true); }},
        {u"\"LENGTH\" <= 500.5", [&](const Rec& r) { return Bool(D(r, "LENGTH") <= 500.5); }},
        {u"round(\"LENGTH\", 1)",
         [&](const Rec& r) {
             const long double x = D(r, "LENGTH");
             // Adds a half and truncates: 12.36 becomes 124.1, then 124, then 12.4. Staying in
             // long double until the last cast matters, as a difference in the last bit would
             // show.
             return Real(static_cast<double>(static_cast<long double>(static_cast<std::int64_t>(10.0L * x + 0.5L)) / 10.0L));
         }},
        {u"int(sqrt(\"LENGTH\")) + abs(0 - \"CLASS\")",
         [&](const Rec& r) { return Int(static_cast<std::int32_t>(std::sqrt(D(r, "LENGTH"))) + I(r, "CLASS")); }},
        {u"max(\"LENGTH\", \"CLASS\" * 100) - min(1, \"CLASS\")",
         [&](const Rec& r) {
             const double c = static_cast<double>(I(r, "CLASS"));
             return Real(std::max(D(r, "LENGTH"), c * 100) - std::min(1.0, c));
         }},
        {u"power(\"CLASS\", 2) + exp(0) + log(1) + sin(0) + cos(0) + tan(0)",
         [&](const Rec& r) { return Real(std::pow(static_cast<double>(I(r, "CLASS")), 2.0) + 2.0); }},
        {u"House(\"ROADS_ID\")", [&](const Rec& r) { return Int(House(I(r, "ROADS_ID"))); }},
        {u"proc digits(n); var s; { s := 0; while n > 0 do { s := s + mod(n, 10); n := div(n, 10) }; return(s) }; "
         u"digits(\"ROADS_ID\")",
         [&](const Rec& r) {
             std::int64_t s = 0;
             // Adds the decimal digits from the right, so 3982 gives 22; zero or less gives 0.
             for (std::int64_t n = I(r, "ROADS_ID"); n > 0; n /= 10) s += n % 10;
             return Int(s);
         }},
        {u"var a, i; { a := new(3); for (i := 0; i < 3; i := i + 1) a[i] := \"CLASS\" + i; (a[0] * a[1] - a[2]) }",
         [&](const Rec& r) {
             const std::int64_t c = I(r, "CLASS");
             // The array holds c, c + 1 and c + 2, so a CLASS of 3 gives 3 * 4 - 5 = 7.
             return Int(c * (c + 1) - (c + 2));
         }},
        {u"iif(isnull(\"PROV_EN\"), 0, Soundex16(\"PROV_EN\"))",
         [&](const Rec& r) { return Int(N(r, "PROV_EN") ? 0 : Soundex16(T(r, "PROV_EN"))); }},
        {u"iif(isnull(\"PROV_FR\"), '', TrimTrailSp(\"PROV_FR\" + '   ') + '|' + StrLeft(\"PROV_FR\", 2))",
         [&](const Rec& r) {
             if (N(r, "PROV_FR")) return Str(u"");
             const std::u16string s = T(r, "PROV_FR");
             // Of the three added blanks one is expected to stay, but none after an empty text:
             // "Ontario" gives "Ontario |Ont".
             return Str((s.empty() ? u"" : s + u" ") + u"|" + Left(s, 2));
         }},
        {u"iif(isnull(\"PROV_EN\"), -1, strstr(\"PROV_EN\", 'e') + strlen(\"PROV_EN\") * 100)",
         [&](const Rec& r) {
             if (N(r, "PROV_EN")) return Int(-1);
             const std::u16string s = T(r, "PROV_EN");
             const auto at = s.find(u'e');
             // The position counts from 1, with 0 for not found: "Quebec" gives 3 + 600 = 603 and
             // "Ontario" gives 700.
             return Int((at == std::u16string::npos ? 0 : static_cast<std::int64_t>(at) + 1) + static_cast<std::int64_t>(s.size()) * 100);
         }},
        {u"arlen(StrSplit(str(\"LENGTH\"), '.'))",
         [&](const Rec& r) { return Int(G(D(r, "LENGTH")).find(u'.') == std::u16string::npos ? 1 : 2); }},
        {u"Like(\"PROV_EN\", '%tar%', 0) or Like(\"PROV_EN\", 'Q_eb%', 0)",
         [&](const Rec& r) {
             // A null operand must come through both Like calls and the or as null, not as false.
             if (N(r, "PROV_EN")) return std::string("null");
             const std::u16string s = T(r, "PROV_EN");
             // The underscore stands for exactly one character, so "eb" is looked for at index 2;
             // the length test comes first because substr throws past the end.
             return Bool(s.find(u"tar") != std::u16string::npos || (s.size() >= 4 && s[0] == u'Q' && s.substr(2, 2) == u"eb"));
         }},
        {u"str(\"CLASS\") + '/' + str(\"LENGTH\" > 5000)",
         [&](const Rec& r) { return Str(G(static_cast<double>(I(r, "CLASS"))) + u"/" + (D(r, "LENGTH") > 5000 ? u"TRUE" : u"FALSE")); }},
        {u"PostalCode(\"ROAD_\") + CharCode(\"ROAD_\", 2) * 0 + FixSL(0, 4095, \"ROAD_\") * 0",
         [&](const Rec& r) { return N(r, "ROAD_") ? std::string("null") : Int(PackedDigits(T(r, "ROAD_"))); }},
        {u"W2A(lower(\"PROV_FR\"))",
         [&](const Rec& r) { return N(r, "PROV_FR") ? std::string("null") : Str(Fold(T(r, "PROV_FR"))); }},
    });
}

TEST(VexlanOntario, PlacesFormulasMatchDirectEvaluation) {
    testsupport::TempDir dir("vxlplaces");
    const Table t = ReadOntario("popplaces", dir);
    ASSERT_EQ(t.rows.size(), 192u);
    auto I = [](const Rec& r, const char* n) { return r.at(n).i; };
    auto D = [](const Rec& r, const char* n) { return r.at(n).d; };
    // No null helper here: a null field would read as 0 or empty text on the direct side.
    auto T = [](const Rec& r, const char* n) { return r.at(n).t; };
    RunAll(t, {
        {u"Soundex16(\"GEONAME\")", [&](const Rec& r) { return Int(Soundex16(T(r, "GEONAME"))); }},
        {u"StrMid(\"GEONAME\", 1, 3) + '|' + StrLeft(\"GEONAME\", 2)",
         [&](const Rec& r) { return Str(Mid(T(r, "GEONAME"), 1, 3) + u"|" + Left(T(r, "GEONAME"), 2)); }},
        {u"\"AREA\" * 2 - \"POP_CAT\" / 2",
         [&](const Rec& r) { return Real(D(r, "AREA") * 2 - static_cast<double>(I(r, "POP_CAT") / 2)); }},
        {u"CharCode(\"GEONAME\", 3)",
         [&](const Rec& r) {
             const std::u16string s = T(r, "GEONAME");
             std::uint64_t v = 0;
             // Packs the low bytes of up to three characters, first one highest: "Ott" gives
             // 0x4F7474.
             for (std::size_t i = 0; i < 3 && i < s.size(); ++i) v = v * 256 + (s[i] & 0xFF);
             return Int(static_cast<std::int64_t>(v));
         }},
        {u"iif(\"POP_CAT\" > \"SCALE_CAT\", upper(\"CONCISE\"), lower(\"CONCISE\"))",
         [&](const Rec& r) { return Str(I(r, "POP_CAT") > I(r, "SCALE_CAT") ? Upper(T(r, "CONCISE")) : Lower(T(r, "CONCISE"))); }},
        {u"TrimAllSp('  ' + \"GEONAME\" + '  ') = \"GEONAME\" + ' '", [](const Rec&) { return Bool(true); }},
        {u"substr(\"GEONAME\", 2, 4) + str(strlen(\"GEONAME\"))",
         [&](const Rec& r) {
             const std::u16string s = T(r, "GEONAME");
             // The formula counts from 1 and C++ from 0, so start 2 is index 1: "Toronto" gives
             // "oron7".
             return Str((s.size() >= 2 ? s.substr(1, 4) : u"") + G(static_cast<double>(s.size())));
         }},
        {u"Like(\"GEONAME\", '%-%', 0) and isalpha(\"GEONAME\")",
         [&](const Rec& r) {
             const std::u16string s = T(r, "GEONAME");
             // isalpha is expected to judge the first character alone.
             return Bool(s.find(u'-') != std::u16string::npos && !s.empty() && vxl::IsLetter(s[0]));
         }},
        {u"power(\"POP_CAT\", 2) + sqrt(\"SCALE_CAT\")",
         [&](const Rec& r) {
             return Real(std::pow(static_cast<double>(I(r, "POP_CAT")), 2.0) + std::sqrt(static_cast<double>(I(r, "SCALE_CAT"))));
         }},
    });
}

}  // namespace
