// The public list-view control: the entries of a form definition's
// xfd_header/list_values as rows with the columns of xfd_header/list_fields,
// folders opened by double click or Enter and left through ".." or
// Backspace. The control keeps its own parsed copy of the definition and
// never changes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/xmldom/dom.h"

namespace forms {

// The icon numbers of rows: the pictures of the control's image list.
enum RowIcon : std::int32_t { kIconFolder = 1, kIconFile = 2, kIconUp = 3, kIconCatalog = 4, kIconService = 5, kIconEmpty = 6 };

// The icon number of a row text: its last NUL-separated part read as a
// number, kIconUp when that is 0 (the bare ".." row).
std::int32_t RowTextIcon(std::u16string_view rowText);
// Case-insensitive order of row texts: letters folded to upper case, then
// compared by code point.
int CompareRowTexts(std::u16string_view a, std::u16string_view b);
// Rows grouped by icon 1 to 6 in that order, each group in a stable sort by
// whole row text (descending for order 2, else ascending); a leading ".."
// stays first.
void SortRowTexts(std::vector<std::u16string>& rows, std::int32_t sortOrder);

// The events the control raises to its container.
struct ListViewEvents {
    std::function<void(const std::u16string& xpath, std::int16_t keyCode)> Click;
    std::function<void(const std::u16string& xpath, std::int16_t keyCode)> DblClick;
    std::function<void(const std::u16string& xpath, bool& cancel)> PreDblClick;
    std::function<void(std::int16_t keyAscii)> KeyPress;
    std::function<void(std::int16_t keyCode, std::int16_t shift)> KeyDown;
    std::function<void()> FocusLost;
    std::function<void()> OnFocus;
    std::function<void(const std::u16string& xpath)> OnRoot;
};

class ListView {
public:
    // The control window (class "Ptq.ListView") as a child of parent, its
    // inner list filling it.
    ListView(HWND parent, int x, int y, int width, int height, int id = 0);
    ~ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    HWND Window() const { return hwnd_; }
    HWND List() const { return lv_; }
    ListViewEvents events;

    const std::u16string& Selected() const { return szSelected_; }
    // The opened rows' texts joined with "/"; "/" at the root.
    std::u16string Path() const;
    // The attributes of the list root (bRoot), the opened folder
    // (bDblClicked) or the selected row's element: name NUL value pairs
    // separated by ";". Empty without a selected row or on failure.
    std::u16string Attributes(bool bRoot, bool bDblClicked) const;
    // Stored only; it takes effect at the next Init (0 none, 2 descending,
    // else ascending).
    void SetSortOrder(std::int32_t sort) { nSortOrder_ = sort; }
    std::int32_t SortOrder() const { return nSortOrder_; }
    // 1-based; out of range does nothing. Get: -1 without a selection.
    void SetSelectedIndex(std::int16_t index);
    std::int16_t SelectedIndex() const;
    // The selected row's text, then NUL and each sub-item's text.
    std::u16string Values() const;
    const std::u16string& XPath() const { return szCurXPath_; }
    std::int16_t Level() const { return nLevel_; }
    // Fills the list from the definition text at the root or at startPath.
    bool Init(std::u16string_view definition, std::u16string_view startPath);

    // The row texts of the level now shown, in order.
    const std::vector<std::u16string>& RowTexts() const { return rows_; }

private:
    enum class Mode { Up, Into, Reload };
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnListMessage(UINT msg, WPARAM wp, LPARAM lp);
    bool LoadLevel(Mode mode, const std::u16string& name, std::vector<std::u16string>& rows);
    bool ShowItems(const std::vector<std::u16string>& rows);
    bool Navigate(const std::u16string& name);
    bool OpenItem(int row, std::int16_t keyCode);
    std::u16string ItemText(int row, int subItem = 0) const;
    int RowCount() const;
    int RowUnder(LPARAM lp) const;
    void Message(const char16_t* text) const;

    HWND hwnd_ = nullptr;
    HWND lv_ = nullptr;
    WNDPROC listPrev_ = nullptr;
    HIMAGELIST img_lst_ = nullptr;

    _com_ptr_t<IXMLDOMDocument> domList_;
    std::u16string szCurXPath_;
    std::int16_t nLevel_ = 0;
    std::int16_t nLastIndex_ = 0;
    std::vector<std::int16_t> anSelIndex_;
    std::vector<std::u16string> aszPath_;
    std::vector<std::u16string> aszFields_;
    std::u16string szSelected_;
    std::int32_t nSortOrder_ = 0;
    std::vector<std::u16string> rows_;
};

}  // namespace forms
