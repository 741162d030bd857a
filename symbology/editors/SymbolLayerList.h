// The symbol property editor's list of layers: one owner-drawn row per layer
// of the multi-layer symbol edited, with a check box for the layer's
// visibility, the layer drawn at row size and a padlock for its lock at the
// right. A click on the check box or the padlock changes the layer's flag
// in the symbol at once. The editor adds and removes the rows (one empty
// string per layer); each row's check state is its item data.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/mfcui/window.h"

namespace symbology {

// Draws a marker, line or fill symbol (its visible layers, bottom first)
// into the rectangle in its colours: a marker as a square of its size, a
// line as a band of its width across the middle, a fill as the rectangle
// inset by 4 pixels with its outline. Points at 96 pixels per inch times
// `zoom`.
void DrawSymbolSwatch(HDC dc, const RECT& r, IUnknown* symbol, double zoom);

class CSymbolLayerList : public CWnd {
public:
    static constexpr int kLockWidth = 24;   // the padlock column at the right
    static constexpr int kCheckWidth = 16;  // the check box column at the left

    ~CSymbolLayerList() override;

    // Attaches to the dialog's owner-drawn list box.
    BOOL Attach(CWnd* parent, UINT id);
    // Takes the symbol's multi-layer interface (marker, line, then fill) and
    // the window redrawn when a visibility changes; the check boxes follow
    // the layers. False for a symbol without one (no flags then).
    bool SetSymbol(IUnknown* symbol, HWND preview);
    // Each row's check box from its layer's visibility.
    void Refresh();
    bool Checked(int row) const;
    // The row's part of the parent's WM_DRAWITEM.
    void DrawItem(const DRAWITEMSTRUCT& item);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int Rows() const;
    bool Flag(bool lock, int row) const;
    void Toggle(bool lock, int row);
    void DrawLockColumn(HDC dc, const RECT& row, bool selected, int index) const;
    void DrawCheck(HDC dc, const RECT& row, int index) const;
    _com_ptr_t<IHostSymbol> LayerAt(int row) const;

    _com_ptr_t<IUnknown> symbol_;
    _com_ptr_t<IHostLayerVisible> visible_;
    _com_ptr_t<IHostLayerLock> lock_;
    HWND preview_ = nullptr;
};

}  // namespace symbology
