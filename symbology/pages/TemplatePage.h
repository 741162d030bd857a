// The template page: a line template's repeating mark/gap pattern as a row
// of squares (black marks, white gaps) ended by a grey handle, a ruler, a
// Clear button and the interval (points, the length of one square).
#pragma once

#include <vector>

#include "platform/host/carto/TemplateObjects.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Squares, 1 mark and 0 gap, from (mark, gap) elements: one square per
// whole step from 0 below each length (1.5 gives 2, 0 none).
std::vector<int> SquaresOfElements(const std::vector<std::pair<double, double>>& elements);
// Elements from squares: each run of marks with the run of gaps after it
// (a pattern starting with a gap gives a first mark of 0; none gives none).
std::vector<std::pair<double, double>> ElementsOfSquares(const std::vector<int>& squares);

// Template 2075 "Template". Clicking a square toggles it, dragging the
// handle adds gaps or removes squares, Clear empties the pattern; each
// change is written into the page's template at once.
class CTemplatePage final : public CSymbolPageBase {
public:
    enum : int { kRuler = 2619, kSquares = 2618, kClear = 2617, kInterval = 2615, kIntervalSpin = 2616 };
    static constexpr int kSquareWidth = 10;

    CTemplatePage();
    ~CTemplatePage() override;

    const IID& ObjectInterface() const override { return IID_IHostTemplate; }
    // A template, or an object with line properties.
    bool TakesObject(IUnknown* object) override;
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    const std::vector<int>& Squares() const { return squares_; }

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;

private:
    void Changed();
    void Paint(HDC dc) const;
    void DrawRuler(const DRAWITEMSTRUCT& item) const;
    void OnButtonDown(POINT at);
    void OnDrag(POINT at);

    _com_ptr_t<IHostTemplate> template_;
    double interval_ = 0;
    std::vector<int> squares_;
    RECT squaresRect_{};
    HBRUSH gap_ = nullptr, mark_ = nullptr, handle_ = nullptr;
    HPEN rulerPen_ = nullptr;
    bool dragging_ = false;
};

}  // namespace symbology
