// Tiny damaged columns of the text, blob, time and fixed-point kinds, each
// named for its flaw and expecting its exact error.
#include <gtest/gtest.h>

#include "tests/support/DamagedColumn.h"

namespace {

using namespace codingtest;

using namespace testsupport;  // the damaged-column suite

// Feeds hand-written bit strings to the shared damaged-column suite, which takes its cases from
// kColumns. A row gives the flaw's name, the coding kind, the V9 flag, the row count, the bits and
// the expected message. Numbers are spelled lowest bit first: a group of six is five value bits
// and a continuation bit, so 110000 is 3, while a 32-bit count of 1 opens with 10000000. The bits
// before a flaw must stay well formed, because an earlier check would answer with another message
// and the exact match would fail.
struct ValueColumns {
    // V2 text heads: "0 010000 100000 0" = no repeats, atomSize 2, maximum 1,
    // no nulls; a two-leaf full tree "010000 100000 10 01 0 1".
    static constexpr DamagedColumn kColumns[] = {
        {"word table larger than the tree", CdfKind::Word, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  110000 010000 000000", "symTableSize differs from huffLeafsCount"},
        {"word table of another atom size", CdfKind::Word, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  010000 100000 000000", "different atomSizes in header and table"},
        {"word table longer than the column", CdfKind::Word, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  010000 010000 111111 111111 000001", "end of buffer"},
        {"atom size 3", CdfKind::Symbol, false, 1, "0 110000 100000 0", "bad atomSize"},
        {"symbol tree without terminator", CdfKind::Symbol, false, 1,
         "0 010000 100000 0  100000 100000 0  100000 010000 100000 0100000 1000001000000000", "no terminator in Symbol decompressor"},
        {"symbol table with a length change", CdfKind::Symbol, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  010000 010000 010000 1", "changeble sym_length in Symbol decompressor"},
        {"symbol table with a second length", CdfKind::Symbol, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  010000 010000 010000 0100000 0000000000000000 0100000",
         "bad length in sym decompressor"},
        {"symbol table below the leaf count", CdfKind::Symbol, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  100000 010000 100000", "symTableSize differs from huffLeafsCount"},
        {"symbol value past the maximum length", CdfKind::Symbol, false, 1,
         "0 010000 100000 0  010000 100000 10 01 0 1  010000 010000 010000 0100000 0000000000000000 0000000 1000001000000000"
         " 1 1 0",
         "symbol value longer than the header allows"},
        {"separated symbols with a repeat bit", CdfKind::SepSymbol, false, 1,
         "10000000 00000000 00000000 00000000  00000000 00000000 00000000 00000000  1", "repBit in sepSymbol decompressor is not supported"},
        {"separated symbols with another count", CdfKind::SepSymbol, false, 2,
         "10000000 00000000 00000000 00000000", "value count differs from the row count"},
        {"separated symbol off its offset", CdfKind::SepSymbol, false, 1,
         "10000000 00000000 00000000 00000000  11110000 00000000 00000000 00000000  0 010000 100000 0  010000 100000 10 01 0 1"
         " 010000 010000 010000 0100000 0000000000000000 0000000 1000001000000000  0",
         "corrupted symbol offsets"},
        {"frequent words with a short first step", CdfKind::FreqWord, false, 1,
         "0 010000 100000 0 0  010000 100000 10 01 0 1  010000 010000 010000 0", "bad length in FreqWord table"},
        {"frequent words without terminator", CdfKind::FreqWord, true, 1,
         "0 010000 100000  100000 100000 1  010000 010000 010000  10 1000001000000000  0 0100001000000000",
         "no terminator in FreqWord decompressor"},
        {"blob count above the rows", CdfKind::Blob, true, 1, "01000000 00000000 00000000 00000000", "blob count exceeds the row count"},
        {"blob count below the rows without nulls", CdfKind::Blob, true, 3,
         "10000000 00000000 00000000 00000000  00000000 00000000 00000000 00000000  0 0 000000", "blob count differs from the row count"},
        {"blob off its offset", CdfKind::Blob, true, 1,
         "10000000 00000000 00000000 00000000  00100000 00000000 00000000 00000000  0 0 100000 00  00000000", "corrupted blob offsets"},
        {"time with an as-is flag", CdfKind::Time, true, 1, "0 0 1", "asIsFlag in Numlen64 is not supported"},
        {"fixed point with a V2 repeat flag", CdfKind::Fix, false, 1, "010000 0 0 1", "repeat flag in NumLen is not supported"},
    };
};

// The type parameter alone carries the table into the suite, so a new row in kColumns needs no
// code here. Row count and bits work together in the count cases: "separated symbols with another
// count" codes 1 in its first 32 bits but is decoded for 2 rows, and "blob count above the rows"
// codes 2 for a single row. In the same way the first word table announces 110000, 3 entries, over
// a tree of two leaves. Changing a row's count or its bits alone can therefore turn one flaw into
// another.
INSTANTIATE_TYPED_TEST_SUITE_P(Values, DamagedColumnTest, ValueColumns);

}  // namespace
