// Number and date texts: integer and double parsing, and time patterns.
#include <ctime>
#include <vector>

#include "engine/core/text/Numbers.h"
#include "engine/core/values/DateTime.h"
#include "fuzz/FuzzTarget.h"

// Fills a tm with values held in range, then hands one text to each number parser and to
// WideStrFTime as its pattern. The results are ignored.
QUILLON_FUZZ_TARGET(text) {
    fuzz::Input in{data, size};
    std::tm tm{};
    // tm_year counts from 1900, so a byte of 0 to 255 gives the years 1880 to 2135.
    tm.tm_year = static_cast<int>(in.U8()) - 20;
    tm.tm_mon = static_cast<int>(in.U8() % 12);
    // The day ignores the month, so 31 February can occur.
    tm.tm_mday = static_cast<int>(in.U8() % 31) + 1;
    tm.tm_hour = static_cast<int>(in.U8() % 24);
    tm.tm_wday = static_cast<int>(in.U8() % 7);
    tm.tm_yday = static_cast<int>(in.U16() % 366);
    const std::u16string t = in.Text();
    bool overflow = false;
    WideStrToInt64(t.c_str(), &overflow);
    WideStrToDouble(t.c_str());
    WideStrToDoubleDot(t.c_str());
    const WCHAR* end = nullptr;
    WideStrToDoubleEnd(t.c_str(), &end);
    double v = 0;
    WideStrToDoubleBuf(t.c_str(), &v);
    std::int32_t stop = 0;
    WideStrToDoubleLocale(t.c_str(), &stop);
    std::vector<WCHAR> out(64);
    WideStrFTime(out.data(), out.size(), t.c_str(), &tm);
    return 0;
}
