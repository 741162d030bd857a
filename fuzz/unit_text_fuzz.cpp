// The input as UTF-16 text read by Parse of every built-in unit format; a
// value read is formatted and read again.
#include "fuzz/FuzzTarget.h"
#include "fuzz/UnitFormats.h"

// Every built-in format is offered the same text, and one that accepts it must format the value
// and parse its own output without crashing; the two values are not compared. The environment and
// formats are created on the first run and kept.
QUILLON_FUZZ_SEEDS(unit_text) {
    for (const char16_t* text : {u"12\u00B030'45.5\"", u"N45-30E\u00B0", u"s45e\u00B0", u"-0\u00B030'00.0000\"",
                                 u"1234.500m", u"1e308m", u"N45-30-15-10E\u00B0", u"12.5g", u"  -3.25ft"})
        w.Put("unit_text", fuzz::WideBytes(text));
}

QUILLON_FUZZ_TARGET(unit_text) {
    static const _com_ptr_t<IUOMFmtEnvironment> environment = fuzz::UnitFormatEnvironment();
    static const std::vector<_com_ptr_t<IUOMFormat>> formats =
        environment ? fuzz::BuiltInFormats(environment) : std::vector<_com_ptr_t<IUOMFormat>>{};
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    for (const _com_ptr_t<IUOMFormat>& f : formats) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        double value = 0;
        // Both tests are needed, since the call can succeed while ok reports that the text was not
        // accepted.
        if (SUCCEEDED(f->Parse(b, &ok, &value)) && ok) {
            BSTR again = nullptr;
            if (SUCCEEDED(f->Format(value, -1, &again))) f->Parse(again, &ok, &value);
            SysFreeString(again);
        }
    }
    SysFreeString(b);
    return 0;
}
