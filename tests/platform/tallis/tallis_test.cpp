// The number-formatting stand-in: the texts of the raster dialog's cell
// size, C's "%g" for the matching precisions, and every text read back.
#include "platform/tallis/tallis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Dtoa(double value, int decimals, int digits) {
    std::u16string text;
    tallis::dtoa(text, value, decimals, digits);
    return std::string(text.begin(), text.end());
}

// The cell-size edit's precisions (5, 7): plain from 1e-5 up to 7 digits
// before the point, rounded to 7 significant digits, no trailing zeros.
TEST(Tallis, CellSizeTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {1.0 / 3, "0.3333333"},
        {300.0 / 301, "0.9966777"},
        {2.5e-3, "0.0025"},
        {1.234e-5, "0.00001234"},  // "%.7g": 1.234e-05
        {1.234e-6, "1.234e-06"},
        {123456.7, "123456.7"},
        {1234567, "1234567"},
        {12345678, "1.234568e+07"},
        {9999999.6, "1e+07"},
        {9.99999996, "10"},
        {-42.125, "-42.125"},
        {-0.0, "0"},
        {0, "0"},
        {3.4028234663852886e38, "3.402823e+38"},
        {-3.4028234663852886e38, "-3.402823e+38"},
        {1e-300, "1e-300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dtoa(c.value, 5, 7), c.text);
    }
}

// With 4 decimals the texts are those of "%.<digits>g" (bar a negative
// zero); every finite text reads back as the value rounded to its digits.
TEST(Tallis, AgreesWithPrintfAndReadsBack) {
    std::mt19937_64 random(20270101);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        for (int digits : {1, 3, 7, 15}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", digits, value);
            ASSERT_EQ(Dtoa(value, 4, digits), expected) << value << " digits " << digits;
            for (int decimals : {0, 5, 9}) {
                const std::string text = Dtoa(value, decimals, digits);
                char rounded[64];
                std::snprintf(rounded, sizeof rounded, "%.*e", digits - 1, value);
                ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(rounded, nullptr))
                    << text << " for " << value;
            }
        }
    }
}

// Precisions outside their range are clamped, never read past a buffer.
TEST(Tallis, PrecisionsClamped) {
    EXPECT_EQ(Dtoa(1.0 / 3, 5, 0), "0.3");
    EXPECT_EQ(Dtoa(1.0 / 3, 5, 99), "0.33333333333333331");
    EXPECT_EQ(Dtoa(0.03125, -3, 7), "3.125e-02");
    EXPECT_EQ(Dtoa(1e-200, 1000, 3), Dtoa(1e-200, 400, 3));
}

}  // namespace
