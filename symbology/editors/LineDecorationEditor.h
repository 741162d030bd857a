// The line decoration editor: the modal dialog in which a line decoration,
// a list of decoration elements, is edited element by element on the pages
// that apply to the element shown, with a preview of a line carrying the
// decoration. It edits a clone; the caller's decoration is replaced by it
// only on OK.
#pragma once

#include <vector>

#include "platform/host/carto/SymbolObjects.h"
#include "symbology/editors/ClassCombo.h"
#include "symbology/editors/EditorFrame.h"

namespace symbology {

// The component category of the decoration element classes.
inline constexpr CATID CATID_LineDecorationElements = {
    0x5673B810, 0x2B1F, 0x11D3, {0x80, 0xE5, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

// Draws the line along the points (its colour and width, points at
// `pixelsPerPoint`), then each element's marks: a filled arrow head of the
// element's marker size and colour at each of its positions, pointing along
// the line (back at the first position with FlipFirst, back everywhere with
// FlipAll). Null line: a black line one pixel wide.
void DrawDecoratedLine(HDC dc, const std::vector<POINT>& points, IHostLineSymbol* line,
                       const std::vector<_com_ptr_t<IHostLineDecorationElement>>& elements, double pixelsPerPoint);

class CLineDecorationEditor : public CEditorFrame {
public:
    enum : int {
        kDialog = 2048,
        kPreview = 2501,
        kStraight = 2755,
        kZigZag = 2756,
        kElements = 2784,
        kAdd = 2788,
        kDelete = 2787,
        kUp = 2786,
        kDown = 2785,
        kCopy = 2792,
        kPaste = 2791,
        kType = 2780,
        kUnits = 2781,
        kTabs = 2782,
        kPageArea = 2783,
    };
    static constexpr const char16_t* kProfileSection = u"LineDecorationEditor";
    static constexpr int kRowHeight = 24;

    explicit CLineDecorationEditor(CWnd* parent);
    ~CLineDecorationEditor() override;

    // Edits a clone of *decoration, previewed on a clone of `line` (when it
    // can be cloned and carries a decoration) or on a new cartographic
    // line; a decoration without elements gets one simple element. On OK
    // *decoration becomes the edited clone and *edited true. E_POINTER for a
    // null argument, E_INVALIDARG for a null decoration or one that cannot
    // be cloned.
    HRESULT EditLineDecoration(IHostLineDecoration** decoration, IHostLineSymbol* line, HWND parent,
                               VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    // The state the tests look at.
    IHostLineDecoration* WorkingDecoration() const { return working_; }
    IHostLineSymbol* PreviewLine() const { return previewLine_; }
    int ShownRow() const { return shownRow_; }
    bool Straight() const { return straight_; }

protected:
    BOOL OnInitDialog() override;
    void Redraw() override;

private:
    int Count() const;
    _com_ptr_t<IHostLineDecorationElement> Element(int index) const;
    std::vector<_com_ptr_t<IHostLineDecorationElement>> Elements() const;
    void FillTypeList();
    void SelectTypeOfObject(IUnknown* element);
    _com_ptr_t<IHostLineDecorationElement> NewOfSelectedType() const;
    int SelectedRow() const;
    int Rows() const;
    void AddRow();
    void SelectRow(int row);
    void SetShownRow(int row);

    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnMove(int by);
    void OnCopy();
    void OnPaste();
    void OnTypeChange();
    void OnElementChange();
    void OnStraight();
    void OnZigZag();
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnDestroyEditor(WPARAM, LPARAM);
    void DrawRow(const DRAWITEMSTRUCT& item) const;

    _com_ptr_t<IHostLineDecoration> working_;
    _com_ptr_t<IHostLineSymbol> previewLine_;
    _com_ptr_t<IHostLineDecorationElement> copied_;
    int shownRow_ = 0;
    bool straight_ = true;
    HBRUSH frameBrush_ = nullptr;
    KfImageButton imageButtons_[8];
    ClassCombo types_;

    DECLARE_MESSAGE_MAP()
};

}  // namespace symbology
