// The cadastral engine's field readers: attribute splitting, bearings,
// angles, colours, numbers and dates, and the angle texts they come back as.
#include <string>
#include <vector>

#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Reader.h"
#include "fuzz/FuzzTarget.h"

QUILLON_FUZZ_TARGET(cadastralfields) {
    fuzz::Input in{data, size};
    // The range is -3 to 12, so the formatters also get negative counts; the seeds' first byte 2
    // gives -1.
    const int decimals = static_cast<int>(in.U8() % 16) - 3;
    std::u16string t = in.Text();
    std::u16string line = cadastral::CleanJobLine(t);
    std::vector<cadastral::Attribute> attributes;
    cadastral::SplitAttributes(line, attributes);
    cadastral::SectionReader r;
    for (const cadastral::Attribute& a : attributes) {
        // An attribute with a null name ends the list.
        if (a.name == nullptr) break;
        double v = 0;
        int32_t i = 0;
        uint32_t c = 0;
        int b = 0;
        // The readers are all tried on each attribute whatever its name, so a colour text also
        // reaches the bearing and number readers.
        cadastral::ReadBearingAttribute(r, v, &a, 0);
        cadastral::ReadAngleAttribute(r, v, &a, 0);
        cadastral::ReadRealAttribute(r, v, a, 0);
        cadastral::ReadIntAttribute(r, i, a, 0);
        cadastral::ReadBoolAttribute(r, b, a, 0);
        cadastral::ReadColourAttribute(r, c, a, 0);
    }
    // The three readers share angle, and FormatDms below gets whatever they leave in it, or 0.
    double angle = 0;
    cadastral::ReadDmsAngle(t.c_str(), angle);
    cadastral::ReadQuadrantBearing(t.c_str(), angle);
    cadastral::ReadAngleText(t.c_str(), angle);
    uint32_t colour = 0;
    cadastral::ReadColourText(t.c_str(), colour);
    cadastral::ColourText(colour);
    int32_t n = 0;
    cadastral::ReadIntegerText(n, t.c_str(), 30);
    double date = cadastral::DateTextToVariantDate(t.c_str());
    std::u16string text;
    cadastral::VariantDateToText(date, text);
    cadastral::IsoDateFromDayFirst(t.c_str());
    double value = 0;
    // A number that can't be read skips only the fixed decimal text; value still goes to the
    // formatters below.
    if (cadastral::ReadNumberText(t.c_str(), value)) cadastral::FixedDecimalText(value, decimals, text);
    char16_t buffer[64];
    cadastral::FormatDms(angle, buffer, decimals);
    cadastral::FormatBearing(value, buffer, decimals);
    cadastral::FormatSignedDms(value, buffer, decimals);
    // The last argument stays within 0 to 3 even for negative decimals: -1 & 3 is 3.
    cadastral::FormatSignedDegMinSec(value, buffer, decimals, decimals & 3);
    cadastral::FormatQuadrantBearing(value, buffer);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastralfields) {
    for (const char* s : {"Code=\"a\\\"b\",Brg=045 30 15,Angle=-451230", "Colour=rgb(1,2,3),X=12.5e3,Selected",
                          "S45 00 00W", "25-12-2004", "123.4500"}) {
        std::vector<std::uint8_t> b{2};
        // Text is read as UTF-16, so each character is stored as its code followed by a zero byte.
        for (const char* c = s; *c; ++c) b.insert(b.end(), {static_cast<std::uint8_t>(*c), 0});
        w.Put("cadastralfields", b);
    }
}
