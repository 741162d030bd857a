// The input as a ".uom" file read through the unit format environment. A
// format read is formatted, written to a file of its own and read back.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/UnitFormats.h"

namespace {

// Seeds are built-in formats saved to files, and the target loads its input as such a file,
// formats and parses one negative number, then saves and reloads the format. Each step runs only
// if the one before it succeeded, and values are not compared. Paths pass through a helper that
// widens byte by byte, so they must be ASCII, and whose string the caller frees.
BSTR Path(const std::string& path) {
    std::u16string wide(path.begin(), path.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

QUILLON_FUZZ_SEEDS(uom_file) {
    const _com_ptr_t<IUOMFmtEnvironment> environment = fuzz::UnitFormatEnvironment();
    if (!environment) return;
    int n = 0;
    for (const _com_ptr_t<IUOMFormat>& f : fuzz::BuiltInFormats(environment)) {
        // Every fourth format is kept, starting with the first. n has already advanced when the
        // name is made, so the files are seed-1, seed-5, seed-9.
        if (n++ % 4) continue;
        const std::string path = fuzz::ScratchFolder() + "/seed-" + std::to_string(n) + ".uom";
        BSTR p = Path(path);
        if (SUCCEEDED(environment->SaveFormatToFile(p, f))) w.Put("uom_file", fuzz::FileBytes(path));
        SysFreeString(p);
    }
}

QUILLON_FUZZ_TARGET(uom_file) {
    static const _com_ptr_t<IUOMFmtEnvironment> environment = fuzz::UnitFormatEnvironment();
    if (!environment) return 0;
    BSTR path = Path(fuzz::PutFile("input.uom", data, size));
    _com_ptr_t<IUOMFormat> format;
    if (SUCCEEDED(environment->LoadFormatFromFile(path, &format)) && format) {
        BSTR text = nullptr;
        if (SUCCEEDED(format->Format(-123.456789, -1, &text))) {
            VARIANT_BOOL ok = VARIANT_FALSE;
            double value = 0;
            format->Parse(text, &ok, &value);
        }
        SysFreeString(text);
        BSTR again = Path(fuzz::ScratchFolder() + "/again.uom");
        if (SUCCEEDED(environment->SaveFormatToFile(again, format))) {
            _com_ptr_t<IUOMFormat> read;
            environment->LoadFormatFromFile(again, &read);
        }
        SysFreeString(again);
    }
    SysFreeString(path);
    return 0;
}
