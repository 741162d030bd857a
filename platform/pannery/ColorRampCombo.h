// A drop-down list of colour ramps that draws each entry as its ramp: the
// colours the ramp made last, in equal bands from left to right, framed.
// An entry whose ramp has no colours shows its name. Works on a plain
// drop-down list combo of a dialog template; the field shows the selected
// ramp, the open list every ramp.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/carto/ColorRamp.h"
#include "platform/mfcui/window.h"

class CColorRampCombo : public CWnd {
public:
    CColorRampCombo();
    ~CColorRampCombo() override;
    // Attaches to the parent's combo box `id` (FALSE without one).
    BOOL Attach(CWnd* parent, UINT id);
    // Appends an entry; the combo holds a reference to the ramp (null is
    // an entry without a ramp). The entry's index, or -1.
    int AddRamp(const std::u16string& name, IHostColorRamp* ramp);
    // The entry's ramp without a reference added; null out of range.
    IHostColorRamp* GetRamp(int index) const;
    // The selected entry's ramp (no reference added), null without one.
    IHostColorRamp* GetSelectedRamp() const;
    // Empties the list and releases every ramp.
    void ResetRamps();

    // Draws one ramp into r: the bands framed, or nothing when the ramp has
    // no colours (false).
    static bool DrawRamp(HDC dc, const RECT& r, IHostColorRamp* ramp);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class DropList;
    void PaintField();

    std::vector<_com_ptr_t<IHostColorRamp>> ramps_;  // in list order
    DropList* list_ = nullptr;
};

#pragma GCC visibility pop
