/*
 * Picks the path a save goes to, writes the document there and raises a dialog's end. Both path
 * functions strip quotes, so WriteXmlFile also takes a quoted path that skipped SaveDestination. A
 * failed write leaves its text and status in the shared settings.
 */
#include "forms/engine/DialogEnd.h"

#include <algorithm>

#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/com/variant.h"

namespace forms {
namespace {

std::u16string WithoutQuotes(std::u16string text) {
    text.erase(std::remove(text.begin(), text.end(), u'"'), text.end());
    return text;
}

}  // namespace

std::u16string SaveDestination(const std::u16string& destination, const std::u16string& outputXml,
                               const std::u16string& inputFile) {
    for (const std::u16string* choice : {&destination, &outputXml, &inputFile}) {
        std::u16string path = WithoutQuotes(*choice);
        // Tested after stripping, so a choice of only quotes ("") falls through to the next one.
        if (!path.empty()) return path;
    }
    return {};
}

bool WriteXmlFile(clssGlobals_& settings, IXMLDOMDocument* document, const std::u16string& path) {
    std::u16string target = WithoutQuotes(path);
    // Starts as a failure, so a null document or empty path reaches the error report below.
    HRESULT hr = E_FAIL;
    if (document && !target.empty()) {
        VARIANT destination{};
        destination.vt = VT_BSTR;
        destination.bstrVal = SysAllocStringLen(target.data(), static_cast<UINT>(target.size()));
        hr = document->save(destination);
        SysFreeString(destination.bstrVal);
    }
    if (SUCCEEDED(hr)) return true;
    settings.gszStatusString = LoadResText(106);
    settings.gnStatusCode = kStatusSaveFailed;
    std::u16string title;
    ShowMessage(settings.gszStatusString, 64, settings, title);
    return false;
}

void DialogEnding::Finish() {
    if (finished_) return;
    // Set before the callbacks run, so a Finish call made from inside either one returns at once.
    finished_ = true;
    result_ = dialogResult && dialogResult() ? -1 : 0;
    if (endDialog) endDialog(result_);
}

}  // namespace forms
