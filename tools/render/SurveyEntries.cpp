// quillon-render entries of the survey explorer's panes, each in a popup
// of its own over an extension with an empty history: the object list
// with its fixed columns' band and the object view host's no-view picture.
#include <memory>

#include "platform/atl/window.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/panes/ExplorerPanes.h"
#include "tools/render/Render.h"

namespace {

struct Shown {
    _com_ptr_t<IBramwick> bramwick;
    std::unique_ptr<survey::ExplorerPane> pane;
    HWND frame = nullptr;
};

Shown& Current() {
    static Shown shown;
    return shown;
}

HWND MakePane(LONG kind) {
    Shown& s = Current();
    _com_ptr_t<IUnknown> unk;
    if (FAILED(survey::CreateBramwick(&unk))) return nullptr;
    s.bramwick = _com_ptr_t<IBramwick>(unk);
    survey::ExplorerPanesContext context;
    context.bramwick = s.bramwick;
    s.pane = survey::MakeExplorerPaneFactory(std::move(context))(kind);
    s.frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                              nullptr);
    HWND pane = s.pane ? s.pane->CreatePane(s.frame) : nullptr;
    if (!pane) return nullptr;
    MoveWindow(pane, 0, 0, 320, 240, TRUE);
    s.pane->Show(-1, nullptr);
    ShowWindow(pane, SW_SHOW);
    return pane;
}

void Cleanup() {
    Shown& s = Current();
    s.pane.reset();
    if (s.frame) DestroyWindow(s.frame);
    s.frame = nullptr;
    s.bramwick = nullptr;
    atl::UnregisterWindowClasses();
}

}  // namespace

void RegisterSurveyEntries() {
    survey::ModuleInstance();
    render::RegisterEntry("survey-object-list", render::Entry{[] { return MakePane(1); }, Cleanup});
    render::RegisterEntry("survey-object-view", render::Entry{[] { return MakePane(2); }, Cleanup});
}
