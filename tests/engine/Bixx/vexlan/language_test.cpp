/*
 * Runs short formulas through the compiler and compares each result with a text such as "int:7" or
 * "err:14". The tables go through Check, which reuses one compiler for a whole list, so a case
 * also shows that the failures before it left nothing behind. Eval reports compile and run
 * failures in the same "err:N" form, so an expected error does not say at which stage it arose.
 * Other tests look at the node count, the kept messages, the step budget and the record that field
 * names are read from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/vexlan/IxxCompiler.h"
#include "tests/engine/Bixx/vexlan/VexlanTestUtil.h"

namespace {

using vexlan_test::Eval;

struct Case {
    const char16_t* source;
    const char* expected;
};

// Uses EXPECT, so one wrong case does not hide those after it; the source is added to the message
// because the line number would be the same for each case.
void Check(TTVxlComp& c, const std::vector<Case>& cases) {
    for (const Case& k : cases) EXPECT_EQ(Eval(c, k.source), k.expected) << vxl::Narrow(k.source);
}

TEST(Vexlan, GrammarAndOperators) {
    TTVxlStdComp c;
    // Some results follow from less obvious rules. A null condition ends a loop, since null < 3 is
    // null and not true. Continue still runs the step of the for loop, so the sum without 2 is 0 +
    // 1 + 3 + 4 = 8. Assigning an array copies it, which is why a[0] stays 0 after b[0] := 7.
    // Indexes start at 0, so a[2] is out of range for new(2). A formula ending in an assignment
    // yields a reference to the variable, shown as "ref->".
    Check(c, {
        {u"1 + 2 * 3", "int:7"},
        {u"-2 * 3 + 1", "int:-5"},
        {u"+4 - 1", "int:3"},
        {u"not 1 = 2", "true"},
        {u"not true and false", "true"},  // not (true and false)
        {u"1e3", "int:1000"},
        {u"2.5", "real:2.5"},
        {u"(1 + 2) * 3", "int:9"},
        {u"'ab' + 'cd'", "str:abcd"},
        {u"IF 1 < 2 THEN 'y' ELSE 'n'", "str:y"},
        {u"If 1 > 2 then 'y'", "false"},  // the condition's value stays
        {u"/* c */ 3 // to the end\r\n", "int:3"},
        {u"{ var x; x := 5; x }", "err:2"},  // declarations belong to a body, not a block
        {u"var x; { x := 5; x * 2 }", "int:10"},
        {u"var x; x := 5", "ref->int:5"},
        {u"var x; { x := 0; while x < 3 do x := x + 1; x }", "int:3"},
        {u"var x; { x := null; while x < 3 do x := 1; x }", "null"},
        {u"var x; { x := 0; repeat x := x + 2 until x >= 5; x }", "int:6"},
        {u"var i, s; { s := 0; for (i := 1; i <= 4; i := i + 1) s := s + i; s }", "int:10"},
        {u"var i; { for (i := 0; i < 10; i := i + 1) if i = 3 then break(); i }", "int:3"},
        {u"var i, s; { s := 0; for (i := 0; i < 5; i := i + 1) { if i = 2 then continue(); s := s + i }; s }", "int:8"},
        {u"break()", "err:25"},
        {u"continue()", "err:26"},
        {u"proc f(n); if n <= 1 then return(1) else return(n * f(n - 1)); f(10)", "int:3628800"},
        {u"proc inc(&v); v := v + 1; var a; { a := 1; inc(a); inc(a); a }", "int:3"},
        {u"proc abs(x); return(99); abs(-1)", "int:99"},  // a user procedure hides the built-in
        {u"var a; { a := new(3); a[1] := 'q'; a }", "[int:0,str:q,int:0]"},
        {u"var a; { a := new(2); (a[2]) }", "err:14"},  // a statement "a[...]" is an assignment
        {u"var a; { a := new(2); a[2] := 1 }", "err:14"},
        {u"var a, b; { a := new(2); b := a; b[0] := 7; (a[0]) }", "int:0"},
        {u"var a; { a := new(2); free(a); a }", "int:0"},
        {u"var a; { a := 1; free(a) }", "err:14"},
        {u"proc p; return(42); call(@p)", "int:42"},
        {u"proc p(x); return(isnull(x)); call(@p)", "true"},  // no argument: null
        {u"private var z; 1", "int:1"},
        {u"var m; { m := 'x'; m }", "str:x"},
    });
}

TEST(Vexlan, PruningKeepsWhatTheProgramReaches) {
    TTVxlStdComp c;
    // Never-called procedures and never-read globals disappear: the body and
    // the constant remain.
    ASSERT_EQ(c.Compile(u"var g, h; proc p; return(g); proc q(x); return(x); 5"), 0);
    EXPECT_EQ(c.NodeCount(), 2);
    // Kind 1 is a body, so the entry still points at the main body after the other nodes were
    // removed.
    EXPECT_EQ(c.Node(c.EntryNode())->kind, 1);
    ASSERT_EQ(c.Compile(u"var g; proc p; return(g); p()"), 0);
    EXPECT_EQ(c.NodeCount(), 6);  // main body, call, p's body, return, read of g, g
    // A formula that is one call with a field name and a text constant.
    CIxxCompiler ix;
    kvo2x0ixx::FieldDescription name;
    name.name = "Name", name.kind = 7;
    ix.SetFields({name}, 0);
    // Double quotes name a field and single quotes hold text, so the field has to be set before
    // compiling.
    EXPECT_EQ(ix.Compile(u"SoundexFix(\"Name\", 'CENSUS-16')"), 0);
    // The body has one child, the call itself, with no extra node around it.
    EXPECT_EQ(ix.Node(ix.EntryNode())->children.size(), 1u);
}

TEST(Vexlan, CompileErrors) {
    TTVxlStdComp c;
    // A sign is accepted at the start of an expression, as in -2 * 3, but not after an operator,
    // hence the error for 1 + -2. The last case compiles: it shows that X and x are one variable,
    // and that a variable not yet assigned is not null, so the Else branch runs.
    Check(c, {
        {u"1 = 1 = 1", "err:15"},
        {u"beep", "err:10"},
        {u"var x; var x; 1", "err:22"},
        {u"/* open", "err:8"},
        {u"'abc", "err:4"},
        {u"\"Name", "err:5"},
        {u"unknownthing(1)", "err:2"},
        {u"1 + -2", "err:9"},
        {u"(1 + 2", "err:12"},
        {u"iif(true 1, 2)", "err:11"},
        {u"if true 1", "err:18"},
        {u"while true 1", "err:19"},
        {u"repeat 1", "err:27"},
        {u"for 1", "err:10"},
        {u"{ 1 2 }", "err:17"},
        {u"var ; 1", "err:21"},
        {u"proc p(); 1; 1", "err:21"},
        {u"private 1", "err:37"},
        {u"uses 'x'; 1", "err:34"},
        {u"var a; a[1]", "err:9"},  // an index that is not assigned
        {u"var a; a[1 := 2", "err:31"},
        {u"proc p(&v); 1; p(3)", "err:23"},
        {u"var x; x", "err:8"},  // a variable read at the very end
        {u"", "err:8"},
        {u"1e999", "err:6"},
        {u"Var X; If isnull(X) Then X := 1 Else x := 2", "ref->int:2"},  // keywords in any case
    });
    std::u16string text;
    // Comparisons do not chain: the program is complete after 1 = 1, and the second equals sign
    // stands where the end should be.
    c.Compile(u"1 = 1 = 1");
    c.GetErrorText(&text);
    EXPECT_EQ(vxl::Narrow(text.c_str()), "End of program expected.");
    // The last case of the table compiled, so a count of 0 also shows that the failed compile
    // dropped that older program.
    EXPECT_EQ(c.NodeCount(), 0);  // no partial program
}

TEST(Vexlan, StandardLibraryExamples) {
    TTVxlStdComp c;
    std::u16string version;
    c.GetVersion(&version);
    EXPECT_EQ(vxl::Narrow(version.c_str()), "v4.1");
    // An integral constant such as 7.0 is an integer, so 7.0 / 2 cuts to 3, while val gives a real
    // and 3.5. Division, div and mod cut toward zero: -7 / 2 is -3 with remainder -1. Round fits
    // adding a half and cutting toward zero, so -2.7 becomes -2.2 and then -2. Int keeps the low
    // 32 bits, so 4294967301 becomes 5. Positions in substr and strstr count from 1, and 0 means
    // not found. Null or true is true because the other operand settles it.
    Check(c, {
        {u"7 / 2", "int:3"},
        {u"7.0 / 2", "int:3"},  // 7.0 is integral: an integer constant
        {u"val('7') / 2", "real:3.5"},
        {u"7 / 0", "err:13"},
        {u"7.0 / 0", "err:13"},
        {u"-7 / 2", "int:-3"},
        {u"null or true", "true"},
        {u"null and true", "null"},
        {u"false and null", "false"},
        {u"null + 1", "null"},
        {u"1 < 'a'", "err:14"},
        {u"'a' = 'A'", "false"},
        {u"'a' <> 'b'", "true"},
        {u"true = true", "true"},
        {u"1 = 1.0", "true"},
        {u"'a' < 'b'", "err:14"},
        {u"abs(-2.5)", "real:2.5"},
        {u"abs(-3)", "int:3"},
        {u"int(power(2, 32) + 5)", "int:5"},
        {u"int(-7.9)", "int:-7"},
        {u"int('12x')", "int:12"},
        {u"substr('abcdef', 2, 3)", "str:bcd"},
        {u"substr('abc', 4, 1)", "str:"},
        {u"substr('abc', 0, 1)", "str:"},
        {u"iif(null, 1, 2)", "int:2"},
        {u"iif(1, 2, 3)", "err:14"},
        {u"round(1.25, 1)", "real:1.3"},
        {u"round(2.5, 0)", "int:3"},
        {u"round(-2.7, 0)", "int:-2"},
        {u"mod(-7, 2)", "int:-1"},
        {u"div(-7, 2)", "int:-3"},
        {u"mod(7, 0)", "err:13"},
        {u"min(1, 2)", "real:1"},
        {u"max(3, 2.5)", "real:3"},
        {u"str(5)", "str:5"},
        {u"str('7.50')", "str:7.5"},
        {u"str(1 = 1)", "str:TRUE"},
        {u"strstr('abcabc', 'ca')", "int:3"},
        {u"strstr('abc', 'x')", "int:0"},
        {u"strlen('hello')", "int:5"},
        {u"val('12abc')", "real:12"},
        {u"upper('abc') + lower('XY')", "str:ABCxy"},
        {u"islower('aB')", "true"},
        {u"isupper('')", "false"},
        {u"isalpha('1a')", "false"},
        {u"char(65)", "str:A"},
        {u"type(null)", "int:-1"},
        {u"type(2.0)", "int:2"},  // an integral number is an integer constant
        {u"type(2.5)", "int:3"},
        {u"arlen(new(4))", "int:4"},
        {u"new(0)", "err:14"},
        {u"isnull(null)", "true"},
        {u"sqrt(16)", "real:4"},
        {u"pi() > 3.14", "true"},
        {u"true and not false", "true"},
        {u"true()", "err:15"},  // the keyword comes first
        {u"message('hello')", "int:1"},
        {u"beep()", "int:0"},
    });
    // A batch run shows no box: the text is kept.
    ASSERT_EQ(Eval(c, u"{ message('a'); message(12) }"), "int:1");
    // The table above already ran message('hello') on this compiler, so a count of 2 shows that
    // the list starts afresh for a new evaluation.
    ASSERT_EQ(c.Messages().size(), 2u);
    // The number 12 is kept as its text.
    EXPECT_EQ(vxl::Narrow(c.Messages()[1].c_str()), "12");
}

TEST(Vexlan, RunsAreBounded) {
    TTVxlStdComp c;
    // Runaway recursion and endless loops end with their own statuses.
    EXPECT_EQ(Eval(c, u"proc f(n); return(f(n + 1)); f(0)"), "err:38");
    // Loops do not deepen the call stack, so they need the step limit (39) besides the depth limit
    // for calls (38).
    EXPECT_EQ(Eval(c, u"while true do 1"), "err:39");
    // Inside a block an empty condition compiles and loops until the budget is spent; the next
    // case shows that the same words at the very end of the source are a compile error.
    EXPECT_EQ(Eval(c, u"{ while do }"), "err:39");
    EXPECT_EQ(Eval(c, u"while do"), "err:20");
    EXPECT_EQ(Eval(c, u"{ for (;;) }"), "err:39");
    std::u16string text;
    // The text belongs to the latest failure, here a run that stopped and not a compile error.
    c.GetErrorText(&text);
    EXPECT_EQ(vxl::Narrow(text.c_str()), "Evaluation step limit reached.");
    // Deep source nesting is refused when compiling.
    std::u16string deep(5000, u'(');
    // The parentheses balance, so nesting depth is the one thing wrong with this source.
    deep += u"1" + std::u16string(5000, u')');
    EXPECT_EQ(Eval(c, deep), "err:16");
    // Sizes are bounded: doubling a text stops with a type mismatch.
    EXPECT_EQ(Eval(c, u"var s; { s := 'ab'; while true do s := s + s }"), "err:14");
    // The size is refused before the array is built, with the same status as a bad size such as
    // new(0).
    EXPECT_EQ(Eval(c, u"new(100000000)"), "err:14");
    // Copying ever larger values runs out of steps, not of time.
    c.SetStepBudget(300000);
    // Assignment copies arrays, and each round wraps the old value in one more level, so every
    // copy is larger than the last. A step count that ignored size would let the work per step
    // grow without limit.
    EXPECT_EQ(Eval(c, u"var a, b; { a := new(1); while true do { b := new(1); b[0] := a; a := b } }"), "err:39");
    // Doubling from 2 characters passes the limit at 1048576 after 19 rounds; from then on each t
    // := s copies a text of that length.
    EXPECT_EQ(Eval(c, u"var s, t; { s := 'ab'; while strlen(s) < 1000000 do s := s + s; while true do t := s }"),
              "err:39");
    // The budget stays in force across compiles and runs, so it has to be put back for the cases
    // below.
    c.SetStepBudget(TTVxlComp::kDefaultSteps);
    // A reference argument to an element of an array that the callee frees
    // still reads safely (the block lives until the next run).
    EXPECT_EQ(Eval(c, u"var a; proc p(&e); { free(a); e := 5; return(e) }; { a := new(2); p(a[1]) }"), "int:5");
    // After a failed run the compiler runs again normally.
    EXPECT_EQ(Eval(c, u"2 + 2"), "int:4");
}

TEST(Vexlan, KeyFunctionGoldens) {
    CIxxCompiler c;
    // For Robert the 16-bit key is (25 << 10) | (1 << 7) | (6 << 4) | (3 << 1) = 25830, and the
    // 32-bit key is the same pattern 16 bits higher. CharCode packs bytes with the first one
    // highest: 65 * 256 + 66 = 16706. PostalCode packs each digit into 4 bits, so 90210 is
    // 0x90210. House clears the low 4 bits and stops at 240: 100 gives 96 and 300 gives 240.
    // HouseRange takes its arguments in pairs, puts a reversed pair in order, and skips a pair
    // with a null in it.
    Check(c, {
        {u"Soundex16('Robert')", "int:25830"},
        {u"Soundex16('Rupert')", "int:25830"},
        {u"Soundex16('Pfister')", "int:9532"},
        {u"Soundex16('')", "int:0"},
        {u"Soundex32('Robert')", "int:1692794880"},  // (25 << 26) | (1 << 23) | (6 << 20) | (3 << 17)
        {u"SoundexFix('Robert', 'CENSUS-16')", "int:25830"},
        {u"SoundexFix('Robert', 'EXT-FR-16')", "int:14027"},  // 0x36CB
        {u"SoundexFix('Robert', 'census-16')", "int:9"},
        {u"HashedSoundex32('Robert', 'nothing')", "err:9"},
        {u"FixSL(4, 255, '1234')", "int:291"},
        {u"VarSL(99999, '12')", "int:18"},
        {u"CharCode('AB', 2)", "int:16706"},
        {u"CharCode('AB', 9)", "int:16706"},
        {u"StrToInt('  -42x')", "int:-42"},
        {u"ShiftLeft(1, 4)", "int:16"},
        {u"ShiftLeft(1, 64)", "int:0"},
        {u"ShiftLeft(1, 260)", "int:16"},  // the low 8 bits of the count
        {u"ShiftRight(-1, 60)", "int:15"},
        {u"MajorBits(-1, 4)", "int:15"},
        {u"MajorBits(5, 0)", "int:0"},
        {u"MajorBits(5, 65)", "err:6"},
        {u"MinorBits(255, 4)", "int:15"},
        {u"MinorBits(-1, 64)", "int:-1"},
        // Stored indexes rely on these: one character too many.
        {u"StrLeft('abcdef', 3)", "str:abcd"},
        {u"StrLeft('abc', 0)", "str:a"},
        {u"StrLeft('abc', 3)", "str:abc"},
        {u"StrLeft('abc', 10)", "str:abc"},
        {u"StrRight('abcdef', 2)", "str:ef"},
        {u"StrMid('abcdef', 1, 2)", "str:bcd"},
        {u"StrMid('abcdef', 4, 5)", "str:ef"},
        {u"StrMid('abc', 70000, 1)", "err:6"},
        {u"TrimLeadSp('  ab ')", "str:ab "},
        // ... and on one blank kept at the end.
        {u"TrimTrailSp('ab  ')", "str:ab "},
        {u"TrimTrailSp('ab')", "str:ab"},
        {u"TrimAllSp('  ab  ')", "str:ab "},
        {u"TrimAllSp('   ')", "str:"},
        {u"ExcludeSpaces(' a b\tc ')", "str:abc"},
        {u"House(17)", "int:16"},
        {u"House(300)", "int:240"},
        {u"House(-1)", "int:240"},
        {u"House(100)", "int:96"},
        {u"HouseRange(5, 3, null, 7)", "[int:3,int:4,int:5]"},
        {u"HouseRange(null, 1, null, 2)", "[]"},
        {u"HouseRange(16, 19, 18, 17)", "[int:16,int:16,int:18,int:18]"},
        {u"PostalCode('90210')", "int:590352"},
        {u"PostalCode('K1A')", "int:307521"},  // (0x4B * 16 + 1) * 256 + 0x41
        {u"StrSplit('a;b', ';')", "[str:a,str:b]"},
        {u"StrSplit(',a,,b,', ',')", "[str:,str:a,str:,str:b]"},
        {u"W2A('\u00e9t\u00e9 caf\u00c9')", "str:ETE CAFE"},
        {u"Like('abc', 'a%', 0)", "true"},
        {u"Like('abc', 'a_', 0)", "false"},
        {u"Like('a%', 'a\\%', 92)", "true"},
        {u"Like('ab', 'a\\%', 92)", "false"},
        {u"Like('abcbc', '%b_', 0)", "true"},
        {u"Like('', '%', 0)", "true"},
        {u"IsEqualUncertain('Smith', 'SMITH', 900)", "true"},
        {u"IsEqualUncertain('abc', 'xyz', 1)", "false"},
        {u"Hash32('abc') = Hash32('abd')", "true"},  // 3 bytes of 6: 'a', 0, 'b'
    });
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    // The CRC-32 known from zlib gives 0x352441C2 for these bytes, so a library routine cannot
    // stand in for this one without changing the values.
    EXPECT_EQ(vxl::Crc32(abc, 3), 0x648CBB73u);
    EXPECT_EQ(vxl::Crc64(abc, 3), 0x7ACD4210709E8C17ull);
    const std::uint8_t one[] = {1}, high[] = {128};
    // Single bytes show the table entries through the update step.
    EXPECT_NE(vxl::Crc64(one, 1), vxl::Crc64(high, 1));
}

TEST(Vexlan, FieldsAreReadByExactName) {
    CIxxCompiler c;
    kvo2x0ixx::FieldDescription name, pop, small, area;
    name.name = "Name", name.kind = 7;
    pop.name = "Pop", pop.kind = 2;
    small.name = "Rank", small.kind = 1;
    area.name = "Area", area.kind = 6;
    c.SetFields({name, pop, small, area}, 0);
    // The cells match the fields by position, so this order has to follow the SetFields list; the
    // last cell is null for Area.
    std::vector<decore::gis_variant_t> values = {decore::gis_variant_t::FromString(u"Ottawa"),
                                                 decore::gis_variant_t::FromInt32(1000),
                                                 decore::gis_variant_t::FromInt16(3), decore::gis_variant_t()};
    kvo2x0ixx::CVectorSlice slice(values.data(), static_cast<int>(values.size()));
    // The compiler is given the address of the slice, so the slice has to outlive the runs that
    // read from it.
    c.SetRecord(&slice);
    // The numbers are added before str turns them into text: 1000 * 2 + 3 = 2003.
    EXPECT_EQ(Eval(c, u"\"Name\" + '/' + str(\"Pop\" * 2 + \"Rank\")"), "str:Ottawa/2003");
    EXPECT_EQ(Eval(c, u"isnull(\"Area\")"), "true");
    // Field names are matched with their case, unlike variables and keywords, and the name that
    // was not found is kept for the caller.
    EXPECT_EQ(Eval(c, u"\"name\""), "err:1");
    EXPECT_EQ(vxl::Narrow(c.MissingField().c_str()), "name");
    // Name and Rank were read only by the first formula, so the marks outlast later compiles,
    // including the failed one.
    EXPECT_TRUE(c.Fields()[0].used);
    EXPECT_TRUE(c.Fields()[2].used);
    // A value of another kind than its field's type raises out of the run.
    values[1] = decore::gis_variant_t::FromString(u"x");
    kvo2x0ixx::CVectorSlice wrong(values.data(), static_cast<int>(values.size()));
    c.SetRecord(&wrong);
    // Compiling succeeds because it looks at the field's declared kind; the text in the cell is
    // met only when the program runs.
    ASSERT_EQ(c.Compile(u"\"Pop\" + 1"), 0);
    // This is raised as an exception and not returned as a status, so a caller that only checks
    // the result of Run would miss it.
    EXPECT_ANY_THROW(c.Run());
    c.SetRecord(&slice);
    // The same program runs again without a new compile, so the exception left the compiler
    // usable. The result 1000 + 1 also shows that slice has its own copy of the cells, since
    // values[1] now holds a text.
    EXPECT_EQ(c.Run(), 0);
    EXPECT_EQ(vexlan_test::Describe(c.Result()), "int:1001");
}

}  // namespace
