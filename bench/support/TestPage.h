// The window layer's test page of the page benchmarks: 25 templates of the
// 60-control dialog in a module of their own, each page loading its
// controls from its object's seed and, once a control changed, reading
// them all back into the object at apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/DialogTemplate.h"
#include "platform/ui/pages/page.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"

namespace bench {

inline constexpr int kTestPages = 25;
inline constexpr int kFirstTestPage = 100;

inline constexpr const char16_t* kTestTexts[] = {u"12.500", u"North-east corner", u"1987", u"Stone"};

inline constexpr IID IID_IBenchValues = {
    0x7A11B001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
struct IBenchValues : IUnknown {
    static constexpr const IID& iid = IID_IBenchValues;
    int seed = 0;
    std::size_t stored = 0;  // characters read back at the applies
};
class TestValues final : public com::Object<IBenchValues> {};

inline void FillTestPage(HWND dlg, int seed) {
    for (int i = 0; i < kDialogControls; ++i) SetDlgItemTextW(dlg, 1000 + i, kTestTexts[(i + seed) % 4]);
}

// The characters of every seventh control.
inline std::size_t CountTestPage(HWND dlg) {
    char16_t buf[64];
    std::size_t n = 0;
    for (int i = 0; i < kDialogControls; i += 7) n += GetDlgItemTextW(dlg, 1000 + i, buf, 64);
    return n;
}

class TestPage final : public ui::DialogPage {
public:
    TestPage(HINSTANCE module, int id) : DialogPage(module, id, u"Page") {}

protected:
    const IID& ObjectInterface() const override { return IID_IBenchValues; }
    void Load(HWND dlg) override { FillTestPage(dlg, Values()->seed); }
    bool Store(HWND, int id, int) override { return id >= 1000 && id < 1000 + kDialogControls; }
    HRESULT Commit() override {
        char16_t buf[64];
        for (int i = 0; i < kDialogControls; ++i) Values()->stored += GetDlgItemTextW(Window(), 1000 + i, buf, 64);
        return S_OK;
    }

private:
    IBenchValues* Values() const { return static_cast<IBenchValues*>(Objects().front()); }
};

// The module holding the 25 templates (ids 100..124) of the control class
// "BenchField", and the site class "BenchSite"; null when its resources
// could not be registered. `child`
// gets the template as a site makes it a child.
inline HMODULE RegisterTestPages(const char16_t* name, std::vector<std::uint8_t>* child = nullptr) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchField";
    wc.style = CS_GLOBALCLASS;
    RegisterClassExW(&wc);
    wc.lpszClassName = u"BenchSite";
    wc.style = 0;
    RegisterClassExW(&wc);
    HMODULE module = win32::RegisterModule(name);
    const std::vector<std::uint8_t> bytes = DialogTemplate(u"BenchField", u"", false);
    std::vector<win32::ResourceEntry> entries;
    for (int p = 0; p < kTestPages; ++p) {
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceDialog);
        e.name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(kFirstTestPage + p));
        e.language = 0x409;
        e.data = bytes;
        entries.push_back(e);
    }
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    if (!win32::RegisterResources(module, table.data(), table.size())) return nullptr;
    if (child) {
        win32::DialogTemplate t;
        std::string why;
        win32::ReadDialogTemplate(bytes.data(), bytes.size(), t, why);
        DWORD style = t.style, ex = t.exStyle;
        ui::PageStyles(style, ex);
        t.style = style;
        t.exStyle = ex;
        *child = win32::WriteDialogTemplate(t);
    }
    return module;
}

}  // namespace bench
