// The file side of companion buttons: the file dialog of a FILE button,
// which writes the chosen path or paths into the control the button serves
// (or hands back the contents of chosen projection files), and the question
// before a text box of a save-file button names an existing file to be
// replaced.
#include <algorithm>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/QbDialog.h"
#include "forms/modules/Registry.h"
#include "forms/modules/Shell.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/dialog.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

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

constexpr std::int16_t kTagStart = 3, kTagFilters = 4;
constexpr DWORD kFileBuffer = 261;
constexpr std::size_t kMaxResult = 2000;
constexpr DWORD kOpenFlags = 0x81004;  // explorer style, file must exist, no read-only box
constexpr DWORD kMultiSelect = 0x200, kOverwritePrompt = 0x2, kMustExist = 0x1000;
constexpr std::int32_t kProgramFiles = 38;
constexpr char16_t kStartKey[] = u"DEFAULTFILEOPENSTARTUP";
constexpr char16_t kDatasetsKey[] = u"QBFILTERDATASETS_FLDR";
constexpr char16_t kReferencesKey[] = u"QBFILTERSPATIALREFERENCES_FLDR";

bool Exists(const std::u16string& path) {
    return !path.empty() && GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::u16string> Split(const std::u16string& text, char16_t at) {
    std::vector<std::u16string> parts;
    std::size_t from = 0;
    for (std::size_t to = text.find(at); ; to = text.find(at, from)) {
        parts.push_back(text.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from));
        if (to == std::u16string::npos) break;
        from = to + 1;
    }
    return parts;
}


std::u16string Cached(clssGlobals_& g, const char16_t* key) {
    std::u16string value;
    if (g.colSP) GetCacheItem(key, g.colSP.get(), value);
    return value;
}

void Cache(clssGlobals_& g, const std::u16string& key, const std::u16string& value) {
    if (!g.colSP) g.colSP = std::make_shared<TextCollection>();
    g.colSP->Set(key, value);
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

bool ReadSrsFile(const std::u16string& path, std::u16string& text) {
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    std::string bytes;
    if (ok) {
        char buffer[4096];
        DWORD got = 0;
        while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) bytes.append(buffer, got);
        CloseHandle(h);
    }
    if (!ok) {
        OutputDebugStringW(reinterpret_cast<LPCWSTR>(u"Reading SRS file failed!"));
        return false;
    }
    std::u16string out;
    const std::u16string all = win32::Utf16FromUtf8(bytes);
    std::size_t from = 0;
    while (from < all.size()) {
        std::size_t end = all.find(u'\n', from);
        if (end == std::u16string::npos) end = all.size();
        std::u16string line = all.substr(from, end - from);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        out += line + u"\r\n";
        from = end + 1;
    }
    text = std::move(out);
    return true;
}

bool xmlWin::ChooseFileForButton(Control& button, bool srsMode, std::u16string& text) {
    if (!settings_) return false;
    clssGlobals_& g = *settings_;
    double handle = 0;
    Control* buddy = nullptr;
    if (!LeadingNumber(GetTagField(button.Tag(), kTagName), handle) ||
        !FindControlByHwnd(*form_, static_cast<WindowHandle>(handle), buddy) || !buddy)
        return false;
    std::u16string title = u"Select file", filter;
    std::u16string start = GetTagField(button.Tag(), kTagStart);
    if (const std::u16string fixed = Cached(g, kStartKey); !fixed.empty()) start = fixed;
    const bool textBox = EqualsAsciiCaseless(buddy->Name(), u"ctrl_txt");
    std::u16string current;
    if (textBox) {
        current = std::u16string(TrimBlanks(buddy->Text()));
        for (char16_t& c : current)
            if (c == u'/') c = u'\\';
        const std::size_t slash = current.rfind(u'\\');
        if (Exists(current)) start = current;
        else if (slash != std::u16string::npos && Exists(current.substr(0, slash + 1))) start = current.substr(0, slash + 1);
        if (start.size() > 1 && start.back() == u'\\') start.pop_back();
        if (start.size() >= 6 && EqualsAsciiCaseless(start.substr(start.size() - 6), u".qzdef")) {
            const std::size_t cut = start.rfind(u'\\');
            if (cut != std::u16string::npos && cut > 0) start.resize(cut);
        }
    }
    DWORD flags = kOpenFlags;
    if (srsMode) {
        title = u"Select spatial reference file";
        filter.clear();
        for (const char16_t* piece : {u"Coordinate Systems file (*.prj)", u"*.prj", u"All files (*.*)", u"*.*"})
            filter += std::u16string(piece) + u'\0';
        filter += u'\0';
        const std::u16string install = clsQbDialog().TeldraIntallDir();
        if (!install.empty()) {
            start = install + u"Coordinate Systems\\";
        } else {
            std::u16string programs;
            GetSpecialFolderPath(kProgramFiles, programs);
            start = programs + u"\\Teldra\\Coordinate Systems\\";
        }
        flags |= kMultiSelect;
    }
    if (const std::u16string pieces = GetTagField(button.Tag(), kTagFilters); !pieces.empty()) {
        filter.clear();
        for (const std::u16string& p : Split(pieces, u'|')) filter += std::u16string(TrimBlanks(p)) + u'\0';
        filter += u'\0';
    }
    bool titleOnly = false, save = false, readProjections = srsMode, catalog = false;
    std::u16string catalogFilter;
    if (const std::u16string options = GetTagField(button.Tag(), kTagOptions); !options.empty() && !srsMode) {
        for (const std::u16string& o : Split(options, u';')) {
            const std::u16string word = dom::UpperAscii(std::u16string(TrimBlanks(o)));
            if (word == u"ALLOWMULTISELECT") flags |= kMultiSelect;
            else if (word == u"OVERWRITEPROMPT") flags |= kOverwritePrompt;
            else if (word == u"FILETITLEONLY") titleOnly = true;
            else if (word == u"SAVEFILEDIALOG") save = true, flags &= ~kMustExist, title = u"Save As";
            else if (word == u"PRJ2FILE") readProjections = true;
            if (word.find(u"QBDIALOG") != std::u16string::npos) {
                catalog = true;
                const std::size_t open = word.find(u'['), close = word.find(u']', open);
                // The filter keeps the letters it was written in.
                const std::u16string raw(TrimBlanks(o));
                catalogFilter = open != std::u16string::npos && close != std::u16string::npos
                                    ? raw.substr(open + 1, close - open - 1)
                                    : std::u16string();
            }
        }
    }
    if (start.empty() && textBox && current.find(u'\\') != std::u16string::npos)
        start = current.substr(0, current.rfind(u'\\') + 1);

    std::u16string raw;
    bool newSrs = false;
    if (catalog) {
        if (catalogFilter.empty()) return false;
        clsQbDialog qb;
        qb.AllowMultiSelect((flags & kMultiSelect) != 0);
        qb.filter(catalogFilter);
        qb.Title(u"Select file");
        const bool references = EqualsAsciiCaseless(catalogFilter, kQbFilterSpatialReferences);
        const std::u16string locationKey = references ? kReferencesKey : kDatasetsKey;
        std::u16string location;
        const bool known = g.colSP && GetCacheItem(locationKey, g.colSP.get(), location);
        if (references) {
            if (!known) {
                location = ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Lentory\\Settings", u"CoordinateSystemsDir");
                if (!location.empty()) Cache(g, locationKey, location);
            }
            qb.NewSRSDialog(true);
        } else if (!known) {
            location = u"C:\\";
            Cache(g, locationKey, location);
        }
        if (!location.empty()) qb.StartingLocation(location);
        if (save) {
            qb.AllowMultiSelect(false);
            qb.OpenMode(1);
        }
        const std::u16string srsKey = u"{SRS}" + buddy->Text();
        std::u16string srs;
        if (!textBox && !buddy->Text().empty() && g.colSP && GetCacheItem(srsKey, g.colSP.get(), srs)) {
            qb.LoadSRS(true);
            qb.SRSString(srs);
        }
        if (!qb.DoModalRun(form_->Window())) return false;
        Cache(g, locationKey, qb.SelectedLocation());
        raw = qb.Selection();
        newSrs = qb.NewSRSDialog();
    } else {
        std::u16string buffer(kFileBuffer, u'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = form_->Window();
        ofn.lpstrFile = reinterpret_cast<LPWSTR>(buffer.data());
        ofn.nMaxFile = kFileBuffer;
        ofn.lpstrTitle = reinterpret_cast<LPCWSTR>(title.c_str());
        if (!filter.empty()) ofn.lpstrFilter = reinterpret_cast<LPCWSTR>(filter.c_str());
        if (!start.empty()) ofn.lpstrInitialDir = reinterpret_cast<LPCWSTR>(start.c_str());
        ofn.Flags = flags;
        if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
        raw = buffer;
    }
    if (raw.empty() || raw.front() == u'{') return false;
    if (newSrs) {
        text = raw + u"\r\n";
        return true;
    }
    const std::size_t end = raw.find(std::u16string(2, u'\0'));
    raw.resize(std::min({end == std::u16string::npos ? raw.size() : end, kMaxResult, raw.size()}));
    const std::vector<std::u16string> pieces = Split(raw, u'\0');
    std::vector<std::u16string> paths;
    if (pieces.size() == 1) {
        paths.push_back(titleOnly ? GetDisplayFileName(pieces[0]) : pieces[0]);
    } else {
        for (std::size_t i = 1; i < pieces.size(); ++i)
            paths.push_back(titleOnly ? pieces[i] : pieces[0] + u"\\" + pieces[i]);
    }
    for (std::u16string& p : paths) p = std::u16string(TrimBlanks(p));
    if (readProjections) {
        text.clear();
        for (const std::u16string& p : paths)
            if (std::u16string lines; ReadSrsFile(p, lines)) text += lines;
        return true;
    }
    std::u16string list;
    for (const std::u16string& p : paths) list += (list.empty() ? u"" : u",") + p;
    buddy->SetText(list);
    if ((flags & kOverwritePrompt) && paths.size() == 1 && Exists(paths[0])) {
        // The agreement holds for the file as it is now.
        Cache(g, ConsentKey(*buddy), FileState(paths[0]));
    }
    return true;
}

}  // namespace forms
