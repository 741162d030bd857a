// The file side of companion buttons: the question before a text box of a
// save-file button names an existing file to be replaced.
#include <string>

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"
#include "platform/win32/files.h"

namespace forms {

namespace {

constexpr std::int32_t kReplaceQuestionText = 114;
constexpr std::int16_t kTagOptions = 5;
constexpr char16_t kSaveAsTitle[] = u"Save As";

std::u16string ConsentKey(const Control& textBox) {
    const std::string n = std::to_string(textBox.hWnd());
    return std::u16string(n.begin(), n.end()) + u" SFE";
}

// The file as it is now: its name, size and last write time; empty when no
// file (a folder neither) has the name.
std::u16string FileState(const std::u16string& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (file.empty() || !GetFileAttributesExW(reinterpret_cast<LPCWSTR>(file.c_str()), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const std::uint64_t written = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime;
    const std::string tail = "|" + std::to_string(size) + "|" + std::to_string(written);
    return file + std::u16string(tail.begin(), tail.end());
}

}  // namespace

bool xmlWin::CheckFileOverwrite(Control& textBox, bool& cancel) {
    if (!settings_) return false;
    const Control* button = CompanionButtonOf(*form_, textBox);
    if (!button || !EqualsAsciiCaseless(GetTagField(button->Tag(), kTagPath), u"FILE")) return false;
    const std::u16string file(TrimBlanks(textBox.Text()));
    if (file.empty()) return false;
    const std::u16string options = GetTagField(button->Tag(), kTagOptions);
    if (!ContainsAsciiCaseless(options, u"SAVEFILEDIALOG")) return false;
    if (!ContainsAsciiCaseless(options, u"OVERWRITEPROMPT")) return true;
    if (!settings_->colSP) settings_->colSP = std::make_shared<TextCollection>();
    TextCollection& cache = *settings_->colSP;
    const std::u16string key = ConsentKey(textBox);
    const std::u16string state = FileState(file);
    if (state.empty()) {
        cache.Remove(key);
        return true;
    }
    const std::u16string* consent = cache.Find(key);
    if (consent && *consent == state) return true;
    std::u16string question = LoadResText(kReplaceQuestionText);
    if (const std::size_t percent = question.find(u'%'); percent != std::u16string::npos)
        question.replace(percent, 1, file);
    std::u16string title(kSaveAsTitle);
    if (AskMessage(question, MB_YESNO | MB_ICONEXCLAMATION, *settings_, title) == IDNO) {
        cancel = true;
        return true;
    }
    cache.Set(key, state);
    return true;
}

}  // namespace forms
