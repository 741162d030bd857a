// The menu of a spatial-reference combo box's companion button: the
// description of the shown reference, or references added from projection
// files or the host's reference dialog.
#include <string>

#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/QbDialog.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/window.h"
#include "platform/win32/debug.h"

namespace forms {

namespace {

constexpr std::uint32_t kInformationIcon = 64;
constexpr std::int32_t kDescribe = 1, kFromFiles = 0, kFromDialog = 2;
constexpr std::u16string_view kCatalogOptions =
    u",,OVERWRITEPROMPT;ALLOWMULTISELECT;PRJ2FILE;QBDIALOG[QbFilterSpatialReferences]";

void Debug(const std::u16string& text) { OutputDebugStringW(reinterpret_cast<LPCWSTR>(text.c_str())); }

// After every comma a line break.
std::u16string CommasEndLines(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        out += c;
        if (c == u',') out += u"\r\n";
    }
    return out;
}

}  // namespace

void xmlWin::SRSSMnu(Control& button, std::int32_t choice) {
    double handle = 0;
    if (!settings_ || !LeadingNumber(GetTagField(button.Tag(), kTagName), handle) ||
        !IsWindow(HwndOf(static_cast<WindowHandle>(handle))))
        return;
    Control* combo = nullptr;
    if (!FindControlByHwnd(*form_, static_cast<WindowHandle>(handle), combo) || !combo) {
        Debug(u"Error: hWndtoCtrl fn failed in SRSSMnu");
        return;
    }
    if (choice == kDescribe) {
        const std::u16string key = u"{SRS}" + combo->Text();
        std::u16string description;
        if (!settings_->colSP || !GetCacheItem(key, settings_->colSP.get(), description)) {
            Debug(u"Error: <SRS key, " + key + u" not found!");
            description = u"Information not available.";
        }
        std::u16string title = u"Spatial Reference System";
        ShowMessage(CommasEndLines(description), kInformationIcon, *settings_, title);
        return;
    }
    if (choice != kFromFiles && choice != kFromDialog) return;
    std::u16string chosen;
    if (!ChooseFileForButton(button, choice == kFromFiles, chosen)) return;
    // Lines end with CR LF; the piece after the last one is no line.
    std::size_t from = 0;
    for (std::size_t end = chosen.find(u"\r\n"); end != std::u16string::npos; end = chosen.find(u"\r\n", from)) {
        std::u16string name;
        SelectSpatialReference(*combo, chosen.substr(from, end - from) + u"\r\n", *settings_, name, items_);
        from = end + 2;
    }
}

void xmlWin::SpatialReferenceClick(Control& button, Control& target) {
    const std::u16string keyword = GetTagField(button.Tag(), kTagPath);
    if (keyword == u"SRSINFO") {
        SRSSMnu(button, kDescribe);
    } else if (clsQbDialog().IsSystemTeldra()) {
        // The host's reference dialog through the file chooser's catalog
        // branch, for this click only.
        const std::u16string tag = button.Tag();
        std::vector<std::u16string> fields = SplitTag(tag);
        fields[2] = u"FILE";
        button.SetTag(WriteTag(fields) + std::u16string(kCatalogOptions));
        SRSSMnu(button, kFromDialog);
        button.SetTag(tag);
    } else {
        SRSSMnu(button, kFromFiles);
    }
    if (IsWindowVisible(target.Window()) && IsWindowEnabled(target.Window())) target.SetFocus();
}

}  // namespace forms
