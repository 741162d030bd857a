// Pannery: the user-interface library that the handheld transfer and
// symbology libraries build their commands, dialogs and controls on, over
// the class library's windows.
//
// Help: a help dialog or sheet with a help file answers F1 (anywhere in it)
// and the context menu with WinHelpW: a dialog HELP_CONTEXT with its help id
// (its template number unless set), a sheet HELP_FINDER. Without a help file
// nothing is called.
//
// Profile values: REG_DWORD "<entry>" under HKEY_CURRENT_USER
// "SOFTWARE\Vosk\<section>". A section must be a plain key name (no '\').
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/host/carto/Color.h"
#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/dialog.h"
#include "platform/mfcui/sheet.h"

// ---- Start-up

// The first call of a library's InitInstance: the window layer's common
// controls. Safe to call more than once.
void KfUIInit();

// ---- Commands

// The texts and images of one host command from the library's resources:
// string-table numbers for the caption, category, tooltip, status message
// and help file, a bitmap number and a help context (a number, not a
// string). A number 0 gives an empty text (no bitmap, context 0).
struct KfCommandIds {
    UINT caption = 0;
    UINT category = 0;
    UINT tooltip = 0;
    UINT message = 0;
    UINT bitmap = 0;
    UINT helpFile = 0;
    UINT helpContext = 0;
};

class KfCommand {
public:
    KfCommand(HINSTANCE resources, const KfCommandIds& ids, const char16_t* name);
    virtual ~KfCommand();
    KfCommand(const KfCommand&) = delete;
    KfCommand& operator=(const KfCommand&) = delete;

    // Each: E_POINTER for a null out pointer; a new BSTR the caller frees.
    HRESULT get_Name(BSTR* name) const;
    HRESULT get_Caption(BSTR* caption) const;
    HRESULT get_Tooltip(BSTR* tooltip) const;
    HRESULT get_Message(BSTR* message) const;
    HRESULT get_Category(BSTR* category) const;
    // The command's bitmap as the host's 32-bit handle, loaded once and
    // owned by the command (0 without one).
    HRESULT get_Bitmap(DWORD* bitmap);
    HRESULT get_HelpFile(BSTR* file) const;
    HRESULT get_HelpContextID(LONG* id) const;
    // A plain command is never checked: VARIANT_FALSE.
    virtual HRESULT get_Checked(VARIANT_BOOL* checked) const;

private:
    HRESULT Text(UINT id, BSTR* out) const;

    HINSTANCE resources_;
    KfCommandIds ids_;
    std::u16string name_;
    HBITMAP bitmap_ = nullptr;
    bool bitmapLoaded_ = false;
};

// ---- Help dialog and sheet

class CHelpDialog : public CDialog {
public:
    // flag: kept for the callers; no meaning here.
    CHelpDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr, UINT flag = 0);
    ~CHelpDialog() override;

    void SetHelpFile(const char16_t* file) { m_helpFile = file ? file : u""; }
    const std::u16string& GetHelpFile() const { return m_helpFile; }
    void SetHelpID(UINT id) { m_nIDHelp = id; }
    // Calls the help as F1 does; FALSE without a help file.
    virtual BOOL ShowHelp();

    BOOL OnInitDialog() override;

protected:
    LRESULT OnHelpMessage(WPARAM, LPARAM);
    LRESULT OnDestroyMessage(WPARAM, LPARAM);

    std::u16string m_helpFile;

    DECLARE_MESSAGE_MAP()
};

class CHelpPropertySheet : public CPropertySheet {
public:
    CHelpPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    CHelpPropertySheet(const char16_t* caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CHelpPropertySheet() override;

    void SetHelpFile(const char16_t* file) { m_helpFile = file ? file : u""; }
    const std::u16string& GetHelpFile() const { return m_helpFile; }
    virtual BOOL ShowHelp();

    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string m_helpFile;
};

// ---- File dialog

class KfFileDialog {
public:
    // filter: "Text|pattern|...|" pairs ('|' separated, an empty pair ends).
    KfFileDialog(const char16_t* title, BOOL open, const char16_t* defaultExt, const char16_t* fileName,
                 DWORD flags, const char16_t* filter, CWnd* parent = nullptr);

    // IDOK with the chosen path, IDCANCEL otherwise.
    INT_PTR DoModal();
    const std::u16string& GetPathName() const { return path_; }
    // The chosen path's extension without the dot ("" without one).
    std::u16string GetFileExt() const;

private:
    std::u16string title_, defaultExt_, path_, filter_;
    BOOL open_;
    DWORD flags_;
    HWND parent_;
};

// ---- Profile and themes

// The stored value, or `defaultValue` when there is none or the section is
// not a plain key name.
UINT KfGetProfileInt(const char16_t* section, const char16_t* entry, int defaultValue);
// FALSE when it could not be stored (or the section is not a plain name).
BOOL KfWriteProfileInt(const char16_t* section, const char16_t* entry, int value);

// The window layer draws no themes: S_OK for a window (nothing changes),
// E_HANDLE for none.
HRESULT KfEnableThemeDialogTexture(HWND window, DWORD flags);

// ---- Controls

// A drop-down list of display units (voskUnits), each item's data its unit.
class CUnitCombo : public CWnd {
public:
    // Attaches to the parent's combo box `id` and fills it with the units in
    // the order given; FALSE when there is no such control.
    BOOL Init(CWnd* parent, UINT id, const std::vector<LONG>& units);
    // Selects the unit; FALSE (selection unchanged) when it is not listed.
    BOOL SetUnits(LONG unit);
    // The selected unit, kf::kUnitsUnknown without a selection.
    LONG GetUnits() const;
    // The shown name of a unit ("Points", "Inches" ...; "" unknown).
    static std::u16string UnitName(LONG unit);
};

// A drop-down combo of font sizes in points: a list of sizes shown with the
// set precision, and a typed size read from its edit.
class KfFontSizesListCombo : public CWnd {
public:
    // Attaches to the parent's combo box `id`; FALSE without one.
    BOOL Attach(CWnd* parent, UINT id);
    // The face the sizes are for (every face here is scalable: the list
    // stays as it is).
    void SetFontFaceName(const char16_t* face) { face_ = face ? face : u""; }
    const std::u16string& GetFontFaceName() const { return face_; }
    // Adds a size inside the limits (FALSE otherwise or when listed).
    BOOL AddSize(double size);
    // Fills the list with the sizes given (within the limits); none given:
    // the control's own list 4-12, 14-28 by 2, 36, 48, 72.
    void SetDefaultSizes(const std::vector<double>& sizes = {});
    // The size shown (a list item or typed); FALSE when the text is no
    // number or lies outside the limits.
    BOOL GetSelectedSize(double& size) const;
    void SetSelectedSize(double size);
    void GetMinMaxSizes(double& min, double& max) const {
        min = min_;
        max = max_;
    }
    // FALSE (limits unchanged) unless 0 < min <= max.
    BOOL SetMinMaxSizes(double min, double max);
    // Decimals shown, 0 to 6 (others are clamped).
    void SetSizesPrecision(int digits) { digits_ = digits < 0 ? 0 : (digits > 6 ? 6 : digits); }
    std::u16string SizeText(double size) const;

private:
    std::u16string face_;
    double min_ = 1.0, max_ = 999.0;
    int digits_ = 1;
};

// A drop-down list of font faces: the installed families (fontconfig) and
// the names added as external faces, sorted without case, each once.
class KfFontsListCombo : public CWnd {
public:
    // Font kinds of Init's mask.
    static constexpr DWORD kOutlineFonts = 0x04;  // scalable families
    static constexpr DWORD kBitmapFonts = 0x08;   // fixed-size families
    // Attaches to the parent's combo box `id` (FALSE without one).
    BOOL Attach(CWnd* parent, UINT id);
    // Fills the list with the families of the kinds in typeMask and the
    // external names; `style` is kept for the callers. FALSE unattached.
    BOOL Init(int style, DWORD typeMask);
    // Selects the face (case ignored); FALSE (selection unchanged) when it
    // is not listed.
    BOOL SelectFontByFaceName(const char16_t* face);
    // A face that the machine may lack (a symbol's font), listed from now
    // on; FALSE for an empty or too long name.
    BOOL AddExternalFontFaceName(const char16_t* face);
    // The selected face, "" without a selection.
    std::u16string GetSelectedFontFaceName() const;
    // The selected face as a LOGFONTW (face, character set: SYMBOL_CHARSET
    // for a family without Latin letters, else DEFAULT_CHARSET; height
    // 0, normal weight); FALSE without a selection.
    BOOL GetSelectedFontLF(LOGFONTW& font) const;

private:
    struct Face {
        std::u16string name;
        BYTE charset;
    };
    void AddFace(const std::u16string& name, BYTE charset);
    std::vector<Face> faces_;     // in list order
    std::vector<Face> external_;
};

// A character picker: a font list above a grid of 16 characters a row; a
// click or an arrow key selects a character. It tells its parent with
// kPickerNewChar when the selected character changes by the user, and with
// kPickerNewFont when the user chooses another font.
inline constexpr UINT kPickerNewChar = 0x052E;
inline constexpr UINT kPickerNewFont = 0x052F;

class KfSymbolPickerDlg : public CWnd {
public:
    KfSymbolPickerDlg() = default;
    ~KfSymbolPickerDlg() override;

    // A child of parent over rect (parent client coordinates). range: the
    // characters offered are 32 to range - 1 (at most 0x10000). FALSE when
    // the window could not be made.
    BOOL CreateAsPlugin(const RECT& rect, CWnd* parent, UINT range, DWORD style);
    // The face listed and selected (an unlisted face is added).
    void SetSelectedFontName(const char16_t* face);
    std::u16string GetSelectedFontName() const { return face_; }
    // Selects the character (clamped to the range) and scrolls it into view;
    // no notification.
    void SetSelectedChar(int code);
    int GetSelectedChar() const { return selected_; }
    // The first character of the rows shown.
    int GetFirstShownChar() const { return first_; }
    // The character under a client point, -1 outside the grid.
    int CharAt(POINT client) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr int kColumns = 16, kFontListHeight = 22;
    RECT Grid() const;
    int Cell() const;
    int Rows() const;
    void Select(int code, bool notify);
    void Paint();

    KfFontsListCombo fonts_;
    std::u16string face_;
    int range_ = 256;
    int selected_ = 32;
    int first_ = 32;
};

// A button showing a colour. A click asks for another colour (the colour
// dialog, starting at the current one, the colour list as its custom
// colours); a colour chosen replaces the button's and the click reaches the
// parent as BN_CLICKED. A cancelled dialog changes nothing and notifies
// nothing.
class KfColorButton : public CWnd {
public:
    BOOL Attach(CWnd* parent, UINT id);
    // The button shows (and hands out) this colour; null: none.
    void put_Color(IHostColor* color);
    // The button's colour with a reference for the caller (null: none).
    HRESULT get_Color(IHostColor** color) const;
    // The colours offered beside the dialog's own (at most 16 are used);
    // null empties the list.
    void PutColorArray(const std::vector<_com_ptr_t<IHostColor>>* colors);
    int ColorArraySize() const { return static_cast<int>(offered_.size()); }
    // A new colour object of an RGB value (red in the low byte).
    static HRESULT MakeColor(COLORREF rgb, IHostColor** color);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Choose();
    void Paint();

    _com_ptr_t<IHostColor> color_;
    std::vector<COLORREF> offered_;
};

// A dialog's check button drawn as a tool image: its type picks the image
// (5 bold "B", 6 italic "I", 7 underline "U", 31 strike-through "S"; any
// other type shows the button's text). The button keeps its own clicks and
// check states (the template's style); checked draws sunken, the third
// state grey.
class KfImageButton : public CWnd {
public:
    BOOL Attach(CWnd* parent, UINT id);
    void SetButtonType(int type);
    int GetButtonType() const { return type_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int type_ = 0;
};

// A push button with a drop-down arrow at its right; it notifies its
// clicks as the button does. DropPoint: the lower-left corner in screen
// coordinates, where a drop-down menu opens.
class CDropButton : public CWnd {
public:
    BOOL Attach(CWnd* parent, UINT id);
    POINT DropPoint() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#pragma GCC visibility pop
