// A site window for the symbol page tests: the test session, a top-level
// owner of the library's module, a control's text, and a render compared
// with its reviewed PNG (written instead with UI_UPDATE_GOLDENS set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/classes.h"
#include "platform/gdi/image_files.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/ui/pages/frame.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/pannery/PropertyPage.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "symbology/selector/OptionsPane.h"
#include "symbology/selector/SymbolSelector.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace symbology_test {

// Inside the selector's loop (a timer of the page's owner): the option
// pane's width or size set to 4 points, whichever the pane shows.
inline void CALLBACK FourInSelector(HWND owner, UINT, UINT_PTR id, DWORD) {
    KillTimer(owner, id);
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetDlgItem(c, symbology::OptionsPane::kWidth)) SetDlgItemTextW(c, symbology::OptionsPane::kWidth, u"4");
            if (GetDlgItem(c, symbology::OptionsPane::kSize)) SetDlgItemTextW(c, symbology::OptionsPane::kSize, u"4");
        }
}

class PageSite : public ::testing::Test {
protected:
    // The page settings (units, last picture folder) of this test alone.
    testsupport::ScratchRegistry registry;
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = symbology::SelvaneOwnModule();
        wc.lpszClassName = u"TSymbolPageSite";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        owner = CreateWindowExW(0, u"TSymbolPageSite", u"Site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
    }
    void TearDown() override {
        frame.reset();
        if (selectorUsed) {
            com::UnregisterClass(CLSID_SymbolSelector);
            // The library's class table entry (added once a process) is put back.
            if (selectorWasThere) com::RegisterClass(CLSID_SymbolSelector, u"", symbology::CreateSymbolSelectorObject);
            hostcarto::ClearStyleGallery();
        }
        DestroyWindow(owner);
        UnregisterClassW(u"TSymbolPageSite", symbology::SelvaneOwnModule());
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    // The page class made through the library's class object, in the unit,
    // shown in a page frame over the object; the page's window (the parent
    // of the control `id`); made read-only when asked.
    HWND OpenPage(const CLSID& clsid, IUnknown* object, LONG units, int id, bool readOnly = false) {
        _com_ptr_t<IClassFactory> factory;
        EXPECT_EQ(symbology::SelvaneGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (!factory) return nullptr;
        _com_ptr_t<IPropertyPage> page;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        _com_ptr_t<IPageUnits> u;
        page->QueryInterface(IID_IPageUnits, reinterpret_cast<void**>(&u));
        u->put_Units(units);
        if (readOnly) {
            _com_ptr_t<IReadOnlyEditing> r;
            page->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&r));
            EXPECT_TRUE(r);
            if (r) r->put_ReadOnly(VARIANT_TRUE);
        }
        HRESULT hr = E_FAIL;
        frame = ui::PageFrame::Create(owner, POINT{5, 5}, {page}, {object}, 0x0409, &hr);
        EXPECT_EQ(hr, S_OK);
        session->RunUntilIdle();
        HWND w = session->WindowById(id);
        return w ? GetParent(w) : nullptr;
    }
    // The symbol selector made by the library's class, as the pages' sub-
    // symbol buttons create it (until TearDown).
    void UseSymbolSelector() {
        hostcarto::RegisterStyleGalleryClasses();
        if (!selectorUsed) selectorWasThere = com::UnregisterClass(CLSID_SymbolSelector);
        com::UnregisterClass(CLSID_SymbolSelector);
        ASSERT_TRUE(com::RegisterClass(CLSID_SymbolSelector, u"", symbology::CreateSymbolSelectorObject));
        selectorUsed = true;
    }
    // Clicks the page's button; in the selector it opens, `during` (when
    // given) runs from a timer, then the button `end` is clicked. No box
    // is shown.
    void RunSelectorFrom(int button, int end, TIMERPROC during = nullptr) {
        const std::size_t before = session->ModalCalls().size();
        if (during) SetTimer(owner, 7, 10, during);
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript(
            "Click " + std::to_string(button) + "\nAdvance 20\nClick " + std::to_string(end) + "\n", errors))
            << (errors.empty() ? "" : errors.front());
        session->RunUntilIdle();
        if (during) KillTimer(owner, 7);
        EXPECT_EQ(session->ModalCalls().size(), before);
    }
    // The texts of the message boxes shown so far.
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> out;
        for (const ui::ModalCall& c : session->ModalCalls())
            if (c.kind == ui::ModalKind::MessageBox) out.push_back(c.text);
        return out;
    }
    // The user types into the edit (emptied first) and leaves it for the
    // control `next`.
    void TypeInto(HWND dlg, int id, std::u16string_view text, int next) {
        SetDlgItemTextW(dlg, id, u"");
        SetFocus(GetDlgItem(dlg, id));
        session->Type(text);
        SetFocus(GetDlgItem(dlg, next));
    }
    // A selection change of a drop-down list as the user makes it.
    void Choose(HWND dlg, int id, int index) {
        ASSERT_TRUE(session->Select(GetDlgItem(dlg, id), index));
        session->RunUntilIdle();
    }

    static std::u16string Text(HWND dlg, int id) {
        char16_t buf[64] = {};
        GetDlgItemTextW(dlg, id, buf, 64);
        return buf;
    }

    static void ExpectLooksAsReviewed(HWND window, const std::string& name) {
        const HBITMAP bitmap = ui::Render(window);
        ASSERT_NE(bitmap, nullptr);
        testsupport::TempDir dir("symbology-png");
        const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
        const std::string golden = std::string(QUILLON_TEST_DATA_DIR "/symbology/png/") + name + ".png";
        const std::string actual = update ? golden : dir.Path() + "/" + name + ".png";
        std::string why;
        ASSERT_TRUE(gdi::WritePng(bitmap, actual, why)) << why;
        DeleteObject(bitmap);
        gdi::Image want, got;
        ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
        ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
        EXPECT_TRUE(got.argb == want.argb && got.width == want.width && got.height == want.height)
            << "differs, see " << actual;
    }

    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
    std::unique_ptr<ui::PageFrame> frame;
    bool selectorUsed = false;
    bool selectorWasThere = false;
};

}  // namespace symbology_test
