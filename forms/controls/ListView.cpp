#include "forms/controls/ListView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "forms/controls/ControlClass.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"
#include "platform/win32/module.h"

namespace forms {
namespace {

constexpr char16_t kNul = u'\0';
constexpr char16_t kUp[] = u"..";
constexpr int kPictureSize = 16;

std::map<HWND, ListView*>& Controls() {
    static std::map<HWND, ListView*> controls;
    return controls;
}

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

ControlClass& Class() {
    static ControlClass cls(u"Ptq.ListView", &ControlProc);
    return cls;
}

// Code units in code point order: surrogates after U+E000..U+FFFF.
std::uint32_t Ordered(char16_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return c + 0x2000u;
    if (c >= 0xE000) return c - 0x800u;
    return c;
}

char16_t FoldUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::vector<std::u16string_view> Parts(std::u16string_view text) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == kNul) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

_com_ptr_t<IXMLDOMNode> SelectOne(IXMLDOMNode* from, std::u16string_view path) {
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (!from || !dom::Select(from, path, nodes) || nodes.empty()) return nullptr;
    return nodes.front();
}

std::u16string Trimmed(std::u16string_view text) { return std::u16string(TrimBlanks(text)); }

std::int32_t IconOfKey(IXMLDOMNode* entry) {
    std::u16string key;
    if (!dom::AttributeOf(entry, u"icon", key)) return kIconFile;
    key = dom::UpperAscii(Trimmed(key));
    if (key == u"FLDR") return kIconFolder;
    if (key == u"FILE") return kIconFile;
    if (key == u"PSCATALOG") return kIconCatalog;
    if (key == u"QZSERVICE") return kIconService;
    if (key.empty()) return kIconEmpty;
    return kIconFile;
}

// The whole text (blanks around it aside) as a number; false when any of it
// is not.
bool WholeNumber(std::u16string_view text, double& value) {
    const std::u16string_view t = TrimBlanks(text);
    std::string ascii;
    for (char16_t c : t) {
        if (c > 0x7F) return false;
        ascii += static_cast<char>(c);
    }
    if (ascii.empty()) return false;
    char* end = nullptr;
    value = std::strtod(ascii.c_str(), &end);
    return end == ascii.c_str() + ascii.size() && std::isfinite(value);
}

std::u16string Number(std::int64_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// The six pictures, 16 x 16 each, side by side.
HBITMAP MakePictures() {
    gdi::Image image;
    image.width = kPictureSize * 6;
    image.height = kPictureSize;
    image.argb.assign(static_cast<std::size_t>(image.width * image.height), 0xFFFFFFFFu);
    auto put = [&](int picture, int x, int y, std::uint32_t rgb) {
        if (x < 0 || y < 0 || x >= kPictureSize || y >= kPictureSize) return;
        image.argb[static_cast<std::size_t>(y * image.width + picture * kPictureSize + x)] = 0xFF000000u | rgb;
    };
    auto box = [&](int picture, int x0, int y0, int x1, int y1, std::uint32_t fill, std::uint32_t edge) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                put(picture, x, y, (x == x0 || x == x1 || y == y0 || y == y1) ? edge : fill);
    };
    // 1 folder: a yellow folder with its tab.
    box(0, 1, 4, 14, 13, 0xF0C850, 0x806020);
    box(0, 1, 2, 6, 4, 0xF0C850, 0x806020);
    // 2 file: a page with lines.
    box(1, 3, 1, 12, 14, 0xFFFFFF, 0x404040);
    for (int y = 4; y <= 11; y += 2)
        for (int x = 5; x <= 10; ++x) put(1, x, y, 0x8080A0);
    // 3 one level up: an arrow pointing up over a folder.
    box(2, 1, 7, 14, 14, 0xF0C850, 0x806020);
    for (int y = 1; y <= 8; ++y)
        for (int x = 8 - (y > 4 ? 1 : y - 1); x <= 8 + (y > 4 ? 0 : y - 2); ++x) put(2, x, y, 0x107010);
    // 4 catalog: three stacked blue discs.
    for (int k = 0; k < 3; ++k) box(3, 2, 2 + k * 4, 13, 4 + k * 4, 0x5080E0, 0x203070);
    // 5 image service: a green globe.
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            if (d <= 196) put(4, x, y, d >= 150 || dx == 0 || dy == 0 ? 0x106030 : 0x60C080);
        }
    // 6 empty icon key: a dotted grey square.
    for (int i = 2; i <= 13; i += 2) {
        put(5, i, 2, 0x909090);
        put(5, i, 13, 0x909090);
        put(5, 2, i, 0x909090);
        put(5, 13, i, 0x909090);
    }
    return gdi::CreateBitmapOfImage(image);
}

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SIZE) {
        // The inner list always fills the control.
        HWND list = GetWindow(hwnd, GW_CHILD);
        RECT r{};
        GetClientRect(hwnd, &r);
        if (list) MoveWindow(list, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

std::int32_t RowTextIcon(std::u16string_view rowText) {
    const std::size_t nul = rowText.rfind(kNul);
    const std::u16string_view last = nul == std::u16string_view::npos ? rowText : rowText.substr(nul + 1);
    double v = 0;
    LeadingNumber(last, v);
    const auto n = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    return n == 0 ? kIconUp : n;
}

int CompareRowTexts(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t x = Ordered(FoldUpper(a[i])), y = Ordered(FoldUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortRowTexts(std::vector<std::u16string>& rows, std::int32_t sortOrder) {
    const std::size_t first = !rows.empty() && rows.front() == kUp ? 1 : 0;
    // Rows of icons outside 1..6 go with no group, after the six (the
    // groups take only 1..6, so they keep their order at the end).
    std::array<std::vector<std::u16string>, 7> groups;
    for (std::size_t i = first; i < rows.size(); ++i) {
        const std::int32_t icon = RowTextIcon(rows[i]);
        groups[icon >= 1 && icon <= 6 ? static_cast<std::size_t>(icon - 1) : 6].push_back(std::move(rows[i]));
    }
    const bool descending = sortOrder == 2;
    std::size_t at = first;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto& group = groups[g];
        if (g < 6) {
            if (descending)
                std::stable_sort(group.begin(), group.end(),
                                 [](const std::u16string& x, const std::u16string& y) { return CompareRowTexts(x, y) > 0; });
            else
                std::stable_sort(group.begin(), group.end(),
                                 [](const std::u16string& x, const std::u16string& y) { return CompareRowTexts(x, y) < 0; });
        }
        for (auto& r : group) rows[at++] = std::move(r);
    }
}

ListView::ListView(HWND parent, int x, int y, int width, int height, int id) {
    domList_ = dom::NewDocument();
    if (domList_) domList_->put_async(VARIANT_FALSE);
    Class().Acquire();
    hwnd_ = CreateWindowExW(0, Class().Name(), nullptr, WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return;
    RECT r{};
    GetClientRect(hwnd_, &r);
    lv_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(WC_LISTVIEWW), nullptr,
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0,
                          r.right, r.bottom, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!lv_) return;
    img_lst_ = ImageList_Create(kPictureSize, kPictureSize, ILC_COLOR32, 6, 0);
    HBITMAP pictures = MakePictures();
    ImageList_Add(img_lst_, pictures, nullptr);
    DeleteObject(pictures);
    SendMessageW(lv_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(img_lst_));
    SendMessageW(lv_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(img_lst_));
    SendMessageW(lv_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    Controls()[lv_] = this;
    listPrev_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(lv_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
}

ListView::~ListView() {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    Controls().erase(lv_);
    if (img_lst_) ImageList_Destroy(img_lst_);
    Class().Release();
}

LRESULT ListView::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto it = Controls().find(hwnd);
    if (it == Controls().end()) return DefWindowProcW(hwnd, msg, wp, lp);
    return it->second->OnListMessage(msg, wp, lp);
}

void ListView::Message(const char16_t* text) const {
    const std::u16string title(kApplicationTitle);
    MessageBoxW(hwnd_, text, title.c_str(), MB_ICONINFORMATION);
}

int ListView::RowCount() const { return lv_ ? static_cast<int>(SendMessageW(lv_, LVM_GETITEMCOUNT, 0, 0)) : 0; }

std::u16string ListView::ItemText(int row, int subItem) const {
    std::u16string buffer(1024, u'\0');
    for (;;) {
        LVITEMW it{};
        it.iSubItem = subItem;
        it.pszText = buffer.data();
        it.cchTextMax = static_cast<int>(buffer.size());
        const auto n = static_cast<std::size_t>(SendMessageW(lv_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                             reinterpret_cast<LPARAM>(&it)));
        if (n + 1 < buffer.size()) return buffer.substr(0, n);
        buffer.resize(buffer.size() * 4);
    }
}

int ListView::RowUnder(LPARAM lp) const {
    LVHITTESTINFO hi{};
    hi.pt.x = static_cast<short>(LOWORD(lp));
    hi.pt.y = static_cast<short>(HIWORD(lp));
    SendMessageW(lv_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
    return (hi.flags & LVHT_ONITEM) ? hi.iItem : -1;
}

std::u16string ListView::Path() const {
    std::u16string path;
    for (std::size_t k = 0; k < aszPath_.size(); ++k) {
        if (k > 0) path += u'/';
        path += aszPath_[k];
    }
    return path.empty() ? u"/" : path;
}

std::u16string ListView::Attributes(bool bRoot, bool bDblClicked) const {
    const std::int16_t selected = SelectedIndex();
    if (selected < 1 || !domList_) return {};
    std::u16string path;
    if (bRoot) path = u"//xfd_header/list_values";
    else if (bDblClicked) path = szCurXPath_;
    else path = szCurXPath_ + u"/" + ItemText(selected - 1);
    const _com_ptr_t<IXMLDOMNode> element = SelectOne(domList_, path);
    if (!element) return {};
    std::u16string out;
    bool first = true;
    for (const auto& a : dom::AttributesOf(element)) {
        if (!first) out += u';';
        first = false;
        out += dom::NameOf(a);
        out += kNul;
        out += dom::ValueOf(a);
    }
    return out;
}

void ListView::SetSelectedIndex(std::int16_t index) {
    if (index < 1 || index > RowCount()) return;
    LVITEMW it{};
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(lv_, LVM_SETITEMSTATE, static_cast<WPARAM>(index - 1), reinterpret_cast<LPARAM>(&it));
}

std::int16_t ListView::SelectedIndex() const {
    if (!lv_) return -1;
    const auto i = static_cast<int>(SendMessageW(lv_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return i < 0 ? -1 : static_cast<std::int16_t>(i + 1);
}

std::u16string ListView::Values() const {
    const std::int16_t selected = SelectedIndex();
    if (selected < 1) return {};
    std::u16string out = ItemText(selected - 1);
    for (std::size_t k = 1; k < aszFields_.size(); ++k) {
        out += kNul;
        out += ItemText(selected - 1, static_cast<int>(k));
    }
    return out;
}

bool ListView::Init(std::u16string_view definition, std::u16string_view startPath) {
    if (!domList_ || !lv_ || !dom::LoadText(domList_, definition)) return false;
    const _com_ptr_t<IXMLDOMNode> header = SelectOne(domList_, u"//xfd_header");
    if (!header) return false;
    if (dom::AttributesOf(header).empty()) {
        Message(u"No attributes defined in <xfd_header>");
        return false;
    }
    std::u16string viewType;
    if (!dom::AttributeOf(header, u"view_type", viewType)) {
        Message(u"View-type not defined, using default view");
        return false;
    }
    if (dom::UpperAscii(viewType) != u"LISTVIEW") return false;
    const _com_ptr_t<IXMLDOMNode> listFields = SelectOne(domList_, u"//xfd_header/list_fields");
    if (!listFields) return false;
    std::vector<_com_ptr_t<IXMLDOMNode>> fields;
    if (!dom::Select(domList_, u"//xfd_header/list_fields/*", fields)) return false;

    // The character width: "iJ" in the inner list's device context.
    int charWidth = 0;
    if (HDC dc = GetDC(lv_)) {
        SIZE size{};
        GetTextExtentPoint32W(dc, u"iJ", 2, &size);
        charWidth = size.cx;
        ReleaseDC(lv_, dc);
    }
    const int defaultWidth = 30 * charWidth;
    aszFields_.clear();
    while (SendMessageW(lv_, LVM_DELETECOLUMN, 0, 0)) {
    }
    for (const auto& field : fields) {
        std::u16string name = dom::NameOf(field);
        int width = defaultWidth;
        std::u16string widthText;
        double w = 0;
        if (dom::AttributeOf(field, u"width", widthText) && WholeNumber(widthText, w) && std::fabs(w) < 32767.5)
            width = static_cast<int>(std::nearbyint(std::fabs(w))) * charWidth;
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = width;
        col.pszText = name.data();
        col.iSubItem = static_cast<int>(aszFields_.size());
        SendMessageW(lv_, LVM_INSERTCOLUMNW, aszFields_.size(), reinterpret_cast<LPARAM>(&col));
        aszFields_.push_back(std::move(name));
    }

    _com_ptr_t<IXMLDOMElement> documentElement;
    domList_->get_documentElement(&documentElement);
    szCurXPath_ = u"//" + dom::NameOf(documentElement) + u"/xfd_header/list_values";
    // The trimmed path, checked, is also the path loaded: one with a blank
    // before it would pass the checks and then answer no element.
    const std::u16string_view start = TrimBlanks(startPath);
    if (!start.empty()) {
        if (start.substr(0, 2) != u"//") {
            Message(u"xPath should begin from root, either beginning with '//'");
            return false;
        }
        if (start.find(szCurXPath_) == std::u16string_view::npos) {
            Message(u"Please enter the xPath prefixed with root base, either //[root]/xfd_header/list_values/");
            return false;
        }
        const std::u16string_view rest = start.substr(std::min(szCurXPath_.size(), start.size()));
        nLevel_ = rest.empty() ? 0 : static_cast<std::int16_t>(std::count(rest.begin(), rest.end(), u'/'));
        szCurXPath_ = std::u16string(start);
    } else {
        // At the root the level is 0 again, whatever was opened before.
        nLevel_ = 0;
    }
    nLastIndex_ = 0;
    anSelIndex_.clear();
    aszPath_.assign(static_cast<std::size_t>(nLevel_) + 1, std::u16string());
    if (aszFields_.empty()) return false;
    std::vector<std::u16string> rows;
    if (!LoadLevel(Mode::Reload, {}, rows)) return false;
    if (nSortOrder_ != 0) SortRowTexts(rows, nSortOrder_);
    if (rows.empty() && dom::UpperAscii(szCurXPath_) == u"//ROOT/XFD_HEADER/LIST_VALUES") return true;
    return ShowItems(rows);
}

bool ListView::LoadLevel(Mode mode, const std::u16string& name, std::vector<std::u16string>& rows) {
    rows.clear();
    const std::u16string oldPath = szCurXPath_;
    const std::int16_t oldLevel = nLevel_;
    if (mode == Mode::Up) {
        if (nLevel_ == 0) {
            if (events.OnRoot) events.OnRoot(szCurXPath_);
            return false;
        }
        const std::size_t slash = szCurXPath_.rfind(u'/');
        if (slash == std::u16string::npos || slash == 0) {
            Message(u"Internal error");
            return false;
        }
        --nLevel_;
        szCurXPath_.erase(slash);
    } else if (mode == Mode::Into) {
        // Without a selected row there is no row to go into: nothing changes.
        const std::int16_t selected = SelectedIndex();
        if (selected < 1) return false;
        szCurXPath_ += u"/" + name;
        if (!SelectOne(domList_, szCurXPath_)) {
            // The step may be a display name.
            const std::size_t slash = szCurXPath_.rfind(u'/');
            const std::u16string step = szCurXPath_.substr(slash + 1);
            if (const _com_ptr_t<IXMLDOMNode> named = SelectOne(domList_, u"//*[@displayName='" + step + u"']"))
                szCurXPath_ = szCurXPath_.substr(0, slash + 1) + dom::NameOf(named);
        }
        ++nLevel_;
        nLastIndex_ = selected;
        anSelIndex_.resize(static_cast<std::size_t>(nLevel_));
        anSelIndex_.back() = nLastIndex_;
    }
    std::vector<_com_ptr_t<IXMLDOMNode>> entries;
    if (!dom::Select(domList_, szCurXPath_ + u"/*", entries)) {
        szCurXPath_ = oldPath;
        nLevel_ = oldLevel;
        return false;
    }
    if (mode == Mode::Reload && entries.empty() && dom::UpperAscii(szCurXPath_) == u"//ROOT/XFD_HEADER/LIST_VALUES")
        return true;
    if (nLevel_ > 0) rows.emplace_back(kUp);
    rows.reserve(entries.size() + rows.size());
    for (const auto& entry : entries) {
        const std::vector<_com_ptr_t<IXMLDOMNode>> attributes = dom::AttributesOf(entry);
        std::u16string displayName;
        if (!dom::AttributeOf(entry, u"displayName", displayName)) displayName = dom::NameOf(entry);
        std::u16string row = Trimmed(displayName);
        if (!attributes.empty()) {
            for (std::size_t k = 0; k < aszFields_.size(); ++k) {
                if (k > 0) row += kNul;
                std::u16string value;
                dom::AttributeOf(entry, aszFields_[k], value);
                row += TrimBlanks(value);
            }
        }
        row += kNul;
        row += Number(IconOfKey(entry));
        rows.push_back(std::move(row));
    }
    if (mode != Mode::Reload) {
        aszPath_.resize(static_cast<std::size_t>(nLevel_) + 1);
        const std::int16_t selected = SelectedIndex();
        if (selected >= 1) szSelected_ = ItemText(selected - 1);
        if (mode == Mode::Into) aszPath_[static_cast<std::size_t>(nLevel_)] = selected >= 1 ? szSelected_ : u"/";
    }
    return true;
}

bool ListView::ShowItems(const std::vector<std::u16string>& rows) {
    SendMessageW(lv_, LVM_DELETEALLITEMS, 0, 0);
    rows_ = rows;
    if (rows.empty()) return false;
    const std::size_t fields = aszFields_.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::u16string_view> parts = Parts(rows[i]);
        std::u16string text(parts.front());
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = static_cast<int>(i);
        it.pszText = text.data();
        it.iImage = RowTextIcon(rows[i]) - 1;
        const int at = static_cast<int>(SendMessageW(lv_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        if (at < 0) return false;
        if (parts.size() - 1 == fields) {
            for (std::size_t k = 1; k < fields; ++k) {
                std::u16string sub(parts[k]);
                LVITEMW s{};
                s.iSubItem = static_cast<int>(k);
                s.pszText = sub.data();
                SendMessageW(lv_, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&s));
            }
        }
    }
    return true;
}

bool ListView::Navigate(const std::u16string& name) {
    const Mode mode = name == kUp ? Mode::Up : Mode::Into;
    std::vector<std::u16string> rows;
    if (!LoadLevel(mode, name, rows) || !ShowItems(rows)) return false;
    if (mode == Mode::Up && nLastIndex_ >= 1 && nLastIndex_ <= RowCount()) {
        if (static_cast<std::size_t>(nLevel_) < anSelIndex_.size())
            SetSelectedIndex(anSelIndex_[static_cast<std::size_t>(nLevel_)]);
        SetFocus(lv_);
        if (nLevel_ == 0 && events.OnRoot) events.OnRoot(szCurXPath_);
    }
    return true;
}

bool ListView::OpenItem(int row, std::int16_t keyCode) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    const std::int32_t icon = RowTextIcon(rows_[static_cast<std::size_t>(row)]);
    const std::u16string text = ItemText(row);
    if (icon == kIconFolder || icon == kIconUp) {
        Navigate(text);
        if (events.DblClick) events.DblClick(szCurXPath_, keyCode);
    } else {
        szSelected_ = text;
        if (events.DblClick) events.DblClick(szCurXPath_ + u"/" + text, keyCode);
    }
    return true;
}

LRESULT ListView::OnListMessage(UINT msg, WPARAM wp, LPARAM lp) {
    HWND list = lv_;
    WNDPROC prev = listPrev_;
    switch (msg) {
        case WM_LBUTTONDOWN: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            const int row = RowUnder(lp);
            if (row >= 0) {
                szSelected_ = ItemText(row);
                if (events.Click) events.Click(szCurXPath_ + u"/" + szSelected_, 0);
            }
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            if (RowCount() > 0) {
                bool cancel = false;
                if (events.PreDblClick) events.PreDblClick(szCurXPath_, cancel);
                if (!cancel) OpenItem(RowUnder(lp), 0);
            }
            return r;
        }
        case WM_GETDLGCODE: {
            // Enter opens the selected row rather than pressing the
            // dialog's default button.
            LRESULT code = CallWindowProcW(prev, list, msg, wp, lp);
            const auto* m = reinterpret_cast<const MSG*>(lp);
            if (m && m->wParam == VK_RETURN && m->message == WM_KEYDOWN) code |= DLGC_WANTALLKEYS;
            if (m && m->wParam == u'\r' && m->message == WM_CHAR) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN: {
            const std::int16_t selected = SelectedIndex();
            if (selected < 1) return CallWindowProcW(prev, list, msg, wp, lp);
            szSelected_ = ItemText(selected - 1);
            const auto key = static_cast<std::int16_t>(wp);
            if (key == VK_RETURN) {
                OpenItem(selected - 1, VK_RETURN);
            } else if (key == VK_BACK) {
                if (Navigate(kUp) && events.DblClick) events.DblClick(szCurXPath_, VK_BACK);
            }
            LRESULT r = 0;
            if (key != VK_RETURN && key != VK_BACK) r = CallWindowProcW(prev, list, msg, wp, lp);
            const auto shift = static_cast<std::int16_t>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                                                         (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                                                         (GetKeyState(VK_MENU) < 0 ? 4 : 0));
            if (events.KeyDown) events.KeyDown(key, shift);
            return r;
        }
        case WM_KEYUP: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            const std::int16_t selected = SelectedIndex();
            if (selected >= 1) {
                szSelected_ = ItemText(selected - 1);
                if (events.Click) events.Click(szCurXPath_ + u"/" + szSelected_, static_cast<std::int16_t>(wp));
            }
            return r;
        }
        case WM_CHAR: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            if (events.KeyPress) events.KeyPress(static_cast<std::int16_t>(wp));
            return r;
        }
        case WM_SETFOCUS: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            if (events.OnFocus) events.OnFocus();
            return r;
        }
        case WM_KILLFOCUS: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            if (events.FocusLost) events.FocusLost();
            return r;
        }
        case WM_NCDESTROY: {
            const LRESULT r = CallWindowProcW(prev, list, msg, wp, lp);
            Controls().erase(list);
            lv_ = nullptr;
            return r;
        }
        default: return CallWindowProcW(prev, list, msg, wp, lp);
    }
}

}  // namespace forms
