// The colour ramp combo: entries hold their ramps, each drawn as its bands;
// the field and the open list match the reviewed images.
#include "platform/pannery/ColorRampCombo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/mfcui/dialog.h"
#include "platform/pannery/pannery.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "tests/support/TempDir.h"

// Fills a colour ramp combo with test ramps and checks how they are drawn and how long they are
// kept. Each ramp computes its colours only in CreateRamp and counts itself in g_alive, so both a
// ramp without colours and a reference that is not released can be seen. One test reads single
// pixels of a drawn ramp; the other renders the combo and its open list and compares them with
// stored images. The dialog attaches the combo to its control, so entries can be added only once
// it has been created.
bool RegisterPanneryResources(HMODULE module);

namespace {

enum : UINT { kRampDialog = 440, kRampCombo = 441 };

HINSTANCE Module() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"pannery_ramp_test_module");
        RegisterPanneryResources(h);
        return h;
    }();
    return m;
}

// A ramp from one colour to another, made in the size set; counts the
// ramps alive.
int g_alive = 0;

class TwoColorRamp final : public com::Object<IHostColorRamp> {
public:
    // Keeps the ends and the size only; there are no colours until CreateRamp runs.
    TwoColorRamp(COLORREF from, COLORREF to, LONG size) : from_(from), to_(to), size_(size) { ++g_alive; }
    ~TwoColorRamp() override { --g_alive; }
    HRESULT GetName(BSTR* name) override {
        *name = SysAllocString(u"ramp");
        return S_OK;
    }
    HRESULT GetSize(LONG* size) override {
        *size = size_;
        return S_OK;
    }
    // Leaves the colours already made as they are, so the count follows the new size only after
    // the next CreateRamp.
    HRESULT PutSize(LONG size) override {
        size_ = size;
        return S_OK;
    }
    HRESULT CreateRamp(VARIANT_BOOL* ok) override {
        *ok = size_ >= 2 ? VARIANT_TRUE : VARIANT_FALSE;
        // A size below 2 is reported through ok and not as a failed call. Returning here also
        // avoids dividing by size_ - 1 when it is 0, and keeps the earlier colours, as the list is
        // cleared only afterwards.
        if (size_ < 2) return S_OK;
        made_.clear();
        for (LONG i = 0; i < size_; ++i) {
            const auto mix = [&](int shift) {
                // Signed values are needed because b - a can be negative. From red 255 to 0 in 4
                // steps, step 1 gives 255 + (0 - 255) * 1 / 3 = 170, and the last step gives
                // exactly b.
                const int a = (from_ >> shift) & 0xFF, b = (to_ >> shift) & 0xFF;
                return static_cast<COLORREF>(a + (b - a) * i / (size_ - 1)) << shift;
            };
            // A COLORREF holds red in its lowest byte, then green at bit 8 and blue at bit 16.
            made_.push_back(mix(0) | mix(8) | mix(16));
        }
        return S_OK;
    }
    HRESULT GetColorCount(LONG* count) override {
        *count = static_cast<LONG>(made_.size());
        return S_OK;
    }
    HRESULT GetColor(LONG index, IHostColor** color) override {
        // A ramp that was never created has no colours, so every index is refused.
        if (index < 0 || index >= static_cast<LONG>(made_.size())) return E_INVALIDARG;
        return KfColorButton::MakeColor(made_[static_cast<std::size_t>(index)], color);
    }

private:
    COLORREF from_, to_;
    LONG size_;
    std::vector<COLORREF> made_;
};

_com_ptr_t<IHostColorRamp> Ramp(COLORREF from, COLORREF to, LONG size, bool create = true) {
    // The false takes over the new object's first reference without adding another; one too many
    // would keep g_alive from returning to 0.
    _com_ptr_t<IHostColorRamp> r(new TwoColorRamp(from, to, size), false);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (create) r->CreateRamp(&ok);
    return r;
}

class RampDialog : public CDialog {
public:
    RampDialog() : CDialog(kRampDialog) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Comes after the base call and inside OnInitDialog, when the dialog's controls already
        // exist.
        combo.Attach(this, kRampCombo);
        return TRUE;
    }
    CColorRampCombo combo;
};

class ColorRampComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        // Set before the dialog is made, since its template is looked up in this module.
        AfxSetResourceHandle(Module());
        KfUIInit();
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // The window drawn, compared with the reviewed image
    // (UI_UPDATE_GOLDENS=1 rewrites it).
    void MatchesGolden(HWND window, const std::string& name) {
        const HBITMAP bitmap = ui::Render(window);
        ASSERT_NE(bitmap, nullptr);
        const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
        const std::string golden = QUILLON_TEST_DATA_DIR "/pannery/" + name;
        // When updating, the image is written over the golden and then compared with itself, so
        // the check passes and shows only that the file can be written and read.
        const std::string actual = update ? golden : dir.Path() + "/" + name;
        std::string why;
        ASSERT_TRUE(gdi::WritePng(bitmap, actual, why)) << why;
        DeleteObject(bitmap);
        gdi::Image want, got;
        ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
        ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
        // The sizes are compared as well because equal pixel lists can have different shapes: 42
        // by 8 and 8 by 42 both hold 336.
        EXPECT_TRUE(got.argb == want.argb && got.width == want.width && got.height == want.height)
            << "differs, see " << actual;
    }
    std::unique_ptr<ui::test::Session> session;
    testsupport::TempDir dir{"pannery-ramps"};
};

// Bands of equal width inside a one-pixel frame; a ramp without colours,
// or none, draws nothing.
TEST_F(ColorRampComboTest, DrawsEqualBandsInAFrame) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The width is 40 pixels for four bands of 10, plus one pixel of frame on each side.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 42, 8);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 42, 8};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    const auto ramp = Ramp(RGB(255, 0, 0), RGB(0, 0, 255), 4);
    ASSERT_TRUE(CColorRampCombo::DrawRamp(dc, all, ramp));
    // Inner width 40: bands of 10 pixels from x 1.
    const COLORREF bands[] = {RGB(255, 0, 0), RGB(170, 0, 85), RGB(85, 0, 170), RGB(0, 0, 255)};
    // Reads the first and last pixel of each band, so a boundary off by one shows: band 1 is
    // checked at x 11 and x 20.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetPixel(dc, 1 + 10 * i, 4), bands[i]) << i;
        EXPECT_EQ(GetPixel(dc, 10 + 10 * i, 4), bands[i]) << i;
    }
    EXPECT_EQ(GetPixel(dc, 0, 4), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetPixel(dc, 20, 0), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetPixel(dc, 41, 7), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_FALSE(CColorRampCombo::DrawRamp(dc, all, Ramp(0, 0, 5, false)));
    EXPECT_FALSE(CColorRampCombo::DrawRamp(dc, all, nullptr));
    // A bitmap should not be deleted while it is selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// Entries keep their order and a reference to their ramps until emptied;
// the field shows the selected ramp, the open list every entry (an entry
// whose ramp made no colours by its name).
TEST_F(ColorRampComboTest, EntriesHoldRampsAndDraw) {
    // The counter is global, so the exact counts below hold only if no ramp is left from before.
    ASSERT_EQ(g_alive, 0);
    {
        RampDialog dlg;
        ASSERT_TRUE(dlg.Create(kRampDialog));
        dlg.ShowWindow(SW_SHOW);
        // A plain pointer without a reference, used only for comparing; the combo keeps the ramp
        // alive meanwhile.
        IHostColorRamp* blue = nullptr;
        {
            // These two pointers end with the inner block, so the three ramps counted after it are
            // held by the combo alone.
            const auto a = Ramp(RGB(255, 0, 0), RGB(0, 0, 255), 4);
            const auto b = Ramp(RGB(0, 128, 0), RGB(255, 255, 0), 16);
            blue = b;
            EXPECT_EQ(dlg.combo.AddRamp(u"", a), 0);
            EXPECT_EQ(dlg.combo.AddRamp(u"Green to Yellow", b), 1);
            EXPECT_EQ(dlg.combo.AddRamp(u"Not made", Ramp(0, RGB(255, 255, 255), 8, false)), 2);
        }
        EXPECT_EQ(g_alive, 3);  // held by the combo
        EXPECT_EQ(dlg.combo.GetRamp(1), blue);
        // Index 3 is one past the last entry and gives null, as does asking for the selection
        // before there is one.
        EXPECT_EQ(dlg.combo.GetRamp(3), nullptr);
        EXPECT_EQ(dlg.combo.GetSelectedRamp(), nullptr);
        dlg.combo.SendMessage(CB_SETCURSEL, 1);
        EXPECT_EQ(dlg.combo.GetSelectedRamp(), blue);
        session->RunUntilIdle();
        MatchesGolden(dlg.m_hWnd, "ramp_combo.png");
        dlg.combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
        session->RunUntilIdle();
        // The open list is a window of its own, so it is rendered apart from the dialog.
        MatchesGolden(ui::ComboBoxList(dlg.combo.m_hWnd), "ramp_list.png");
        dlg.combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
        dlg.combo.ResetRamps();
        EXPECT_EQ(g_alive, 0);
        EXPECT_EQ(dlg.combo.SendMessage(CB_GETCOUNT), 0);
        // Leaves one entry in the combo, so destroying the window has a ramp to release without
        // ResetRamps.
        dlg.combo.AddRamp(u"again", Ramp(0, RGB(0, 0, 255), 3));
        EXPECT_EQ(g_alive, 1);
        dlg.DestroyWindow();
        EXPECT_EQ(g_alive, 0);  // released with the window
    }
}

}  // namespace
