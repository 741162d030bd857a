// quillon-render's `form`: the dialog the form engine builds for an input
// file and the definitions beside it, shown modeless in its own frame.
#include <memory>

#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/windows/Frame.h"
#include "platform/win32/paths.h"
#include "tools/render/Render.h"

namespace {

std::unique_ptr<forms::XFDef>& Current() {
    static auto* x = new std::unique_ptr<forms::XFDef>;
    return *x;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

HWND MakeForm(const std::string& file, std::string& why) {
    auto x = std::make_unique<forms::XFDef>();
    x->SetModeless(true);
    x->SetInputXml(win32::FromHostPath(file));
    if (x->StatusId() != 0) {
        why = Utf8(x->StatusString());
        return nullptr;
    }
    x->show();
    if (x->StatusId() != 0 || !x->Dialog()) {
        why = x->StatusId() != 0 ? "status " + std::to_string(x->StatusId()) + ": " + Utf8(x->StatusString())
                                 : "no dialog was built";
        return nullptr;
    }
    HWND frame = x->FrameWrapper()->form().Window();
    Current() = std::move(x);
    return frame;
}

void Cleanup() {
    if (Current()) Current()->DisposeDialog();
    Current().reset();
}

}  // namespace

void RegisterFormEntries() { render::SetFormEntry(render::FormEntry{MakeForm, Cleanup}); }
