/*
 * Checks the reading of GUID text, with and without hyphens, and the making of new GUIDs. The
 * reader returns how many characters it took, or 0 on a fault, and may have filled some fields by
 * then, so the tests look at the GUID after a 0 only where that partial result is the point.
 */
#include "platform/win32/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

namespace {

const GUID kSample = {0x0E64875A, 0x36DB, 0x41C6, {0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89}};

TEST(Win32GuidTest, ReadsBothDigitForms) {
    // The flag demands one form and refuses the other; 32 digits and 4 hyphens make the 36.
    struct Case {
        const char* text;
        bool hyphens;
        std::size_t read;
    } cases[] = {
        {"0E64875A-36DB-41C6-A3C3-903230C0B589", true, 36},
        {"0e64875a-36db-41c6-a3c3-903230c0b589}", true, 36},  // what follows is left
        {"0E64875A36DB41C6A3C3903230C0B589", false, 32},
        {"0E64875A36DB41C6A3C3903230C0B589", true, 0},
        {"0E64875A-36DB-41C6-A3C3-903230C0B589", false, 0},
        {"0E64875A-36DB-41C6-A3C3903230C0B589", true, 0},
        {"0E64875A-36DB-41C6-A3C3-903230C0B58", true, 0},
        {"0E64875A-36DB-41C6-A3C3-903230C0B58G", true, 0},
        {"+E64875A-36DB-41C6-A3C3-903230C0B589", true, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        GUID g{};
        EXPECT_EQ(win32::ReadGuidDigits(c.text, std::strlen(c.text), c.hyphens, &g), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(g, kSample) << c.text;
        }
    }
    const std::u16string wide = u"0E64875A-36DB-41C6-A3C3-903230C0B589";
    GUID g{};
    EXPECT_EQ(win32::ReadGuidDigits(wide.data(), wide.size(), true, &g), 36u);
    EXPECT_EQ(g, kSample);
    // The size bounds the read: no digit is taken past it.
    EXPECT_EQ(win32::ReadGuidDigits(wide.data(), 35, true, &g), 0u);
}

TEST(Win32GuidTest, FieldsBeforeAFaultAreWritten) {
    GUID g{};
    g.Data2 = 0x7777;
    // The first eight digits fill Data1. The hyphen then stands where a digit of Data2 is due, so
    // Data2 keeps its marker value.
    EXPECT_EQ(win32::ReadGuidDigits("0E64875A-36DB", 13, false, &g), 0u);
    EXPECT_EQ(g.Data1, 0x0E64875Au);
    EXPECT_EQ(g.Data2, 0x7777);
}

TEST(Win32GuidTest, NewGuidsAreRandomVersion4) {
    std::set<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t, std::uint64_t>> seen;
    for (int i = 0; i < 64; ++i) {
        const GUID g = win32::NewGuid();
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        // Copied as raw bytes only to tell the values apart, so byte order does not matter.
        std::uint64_t tail;
        std::memcpy(&tail, g.Data4, 8);
        seen.insert({g.Data1, g.Data2, g.Data3, tail});
    }
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
