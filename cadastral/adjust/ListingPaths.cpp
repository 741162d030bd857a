/*
 * Keeps the listing path and its temporary companion in the job's options, and later renames the
 * temporary file over the listing. SetListingPaths has to come first, because AcceptListing takes
 * both names from the options.
 */
#include "cadastral/adjust/ListingPaths.h"

#include <algorithm>

#include "cadastral/store/Values.h"
#include "platform/win32/files.h"

namespace cadastral::adjust {

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

HRESULT SetListingPaths(CadastralJob* job, std::u16string_view path) {
    AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr) return E_FAIL;
    // Built before the length test because it can be the longer one: a path of 508 characters
    // without an extension fits, but becomes 512 with ".tmp" and is refused.
    const std::u16string temp = ChangeExtension(path, u".tmp");
    std::u16string refused;
    // The stored paths are read back as null-terminated strings, so an embedded null would cut the
    // name short.
    if (path.find(u'\0') != std::u16string_view::npos)
        refused = u"The listing path holds a null character";
    else if (path.size() > kListingPathRoom || temp.size() > kListingPathRoom)
        refused = u"The listing path is longer than " + Ascii(std::to_string(kListingPathRoom)) + u" characters (" +
                  Ascii(std::to_string(temp.size())) + u" with its temporary extension)";
    if (!refused.empty()) {
        AddPlainMessage(job, refused.c_str(), 0);
        return E_INVALIDARG;
    }
    // The copies below write no ending character; the zero fill supplies it and removes the tail
    // of a longer earlier path.
    std::fill(std::begin(options->ListingPath), std::end(options->ListingPath), u'\0');
    std::fill(std::begin(options->ListingTempPath), std::end(options->ListingTempPath), u'\0');
    std::copy(path.begin(), path.end(), options->ListingPath);
    std::copy(temp.begin(), temp.end(), options->ListingTempPath);
    return S_OK;
}

int AcceptListing(const CadastralJob* job, std::u16string& error) {
    error.clear();
    const AdjustmentOptions* options = job->adjustmentOptions();
    if (options == nullptr || options->ListingLevel < 0) return 0;
    const char16_t* temp = options->ListingTempPath;
    const char16_t* listing = options->ListingPath;
    if (GetFileAttributesW(temp) == INVALID_FILE_ATTRIBUTES) {
        error = u"The temporary listing " + std::u16string(temp) + u" does not exist; " + listing +
                u" was not replaced";
        return 1;
    }
    // Without MOVEFILE_COPY_ALLOWED the move works only within one volume, which holds for a
    // temporary file beside its listing.
    if (!MoveFileExW(temp, listing, MOVEFILE_REPLACE_EXISTING)) {
        // Read at once, before building the text makes other calls that could change it.
        const DWORD code = GetLastError();
        error = u"Cannot replace the listing " + std::u16string(listing) + u" by " + temp + u" (error " +
                Ascii(std::to_string(code)) + u")";
        return 1;
    }
    return 0;
}

}  // namespace cadastral::adjust
