/*
 * Checks how a 32-bit encoding word picks a converter, a Windows code page and a unit size, and
 * how text is converted once the converter is chosen. The first test covers the lookups alone, the
 * second walks the whole converter table and requires each row either to convert or to throw an
 * error naming itself, and the third compares exact bytes. Words that select nothing give null or
 * an exception, depending on the call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/codecs/object/CodecException.h"
#include "engine/codecs/text/CodePageText.h"

using namespace kvcodec;

TEST(CodePageText, WordsSelectTheirConverters) {
    // The code page sits in the upper 16 bits: 0x04E4 is 1252.
    EXPECT_STREQ(ConverterName(0x04E40409), "ibm-5348");
    EXPECT_STREQ(ConverterName(0x3FF), "UTF-16LE");
    EXPECT_EQ(ConverterName(0x12345678), nullptr);
    EXPECT_EQ(ConverterCodeOfName("ibm-5348"), 1252u);
    EXPECT_EQ(ConverterCodeOfName("nothing"), 0u);
    EXPECT_EQ(WindowsCodePage(0x04E40409), 1252u);
    EXPECT_EQ(WindowsCodePage(0x1FF), 65001u);
    EXPECT_EQ(WindowsCodePage(0xFF), 65000u);
    EXPECT_FALSE(WindowsCodePage(0x3FF));
    EXPECT_EQ(UnicodeUnitWord(0x6FF), 0x6FFu);
    EXPECT_FALSE(UnicodeUnitWord(0x1FF));
    EXPECT_EQ(UnitSizeOfName("utf-32le"), 4);
    EXPECT_EQ(UnitSizeOfName("UTF-16"), 2);
    EXPECT_EQ(UnitSizeOfName("ibm-5348"), 1);
    EXPECT_EQ(UnitSizeOfWord(0x6FF), 2);
    EXPECT_EQ(UnitSizeOfWord(0x1FF), 1);
}

TEST(CodePageText, EveryRowConvertsOrFailsNamingItsCodePage) {
    // The rows whose converters the system's ICU does not provide.
    const std::set<std::uint32_t> missing = {709, 710, 1361, 20000, 20001, 20002, 20003, 20004, 20005, 20261, 20269, 21027, 29001};
    ASSERT_EQ(ConverterRows().size(), 65u);
    for (const SConverterRow& row : ConverterRows()) {
        // Rebuilds the word that selects this row. A code above 0xFF whose low byte is 0xFF is
        // already a whole word, such as 0x3FF; others go in the upper half, so 1252 becomes
        // 0x04E40000.
        const std::uint32_t word = row.code > 0xFF && (row.code & 0xFF) == 0xFF ? row.code : row.code << 16;
        if (missing.count(row.code)) {
            EXPECT_FALSE(ConverterOpens(word)) << row.name;
            try {
                ConvertFromWide(u"A", word);
                ADD_FAILURE() << row.name << " converted";
            } catch (const WKVO::KvoException& e) {
                EXPECT_NE(std::string(e.what()).find(row.name), std::string::npos) << e.what();
            }
        } else {
            EXPECT_TRUE(ConverterOpens(word)) << row.name;
            const std::string bytes = ConvertFromWide(u"A", word);
            EXPECT_FALSE(bytes.empty()) << row.name;
        }
    }
}

TEST(CodePageText, ConvertsBetweenCodePages) {
    // The literal is split because a hex escape takes in every hex digit that follows, and b, e
    // and c are all hex digits.
    EXPECT_EQ(ConvertFromWide(u"Qu\u00e9bec", 0x04E40409), "Qu\xe9" "bec");
    // The explicit length keeps the zero byte, which would otherwise end the string.
    EXPECT_EQ(ConvertFromWide(u"\u00e9", 0x3FF), std::string("\xe9\0", 2));
    EXPECT_EQ(ConvertText("Qu\xe9" "bec", 0x04E40409, 0x1FF), "Qu\xc3\xa9" "bec");
    EXPECT_THROW(ConvertFromWide(u"\u4e2d", 0x04E40409), WKVO::KvoException);  // not in cp1252
    EXPECT_THROW(ConvertText("x", 0x12345678, 0x1FF), WKVO::KvoException);
}
