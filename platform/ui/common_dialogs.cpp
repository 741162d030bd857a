#include "platform/ui/common_dialogs.h"

#include "platform/ui/responder.h"

namespace {

thread_local DWORD t_error = 0;

BOOL FileDialog(OPENFILENAMEW* ofn, bool save) {
    t_error = 0;
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ui::ModalCall c;
    c.kind = save ? ui::ModalKind::SaveFile : ui::ModalKind::OpenFile;
    c.owner = ofn->hwndOwner;
    c.text = ofn->lpstrFile[0] ? ofn->lpstrFile : (ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"");
    c.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? u"Save As" : u"Open");
    c.style = ofn->Flags;
    const ui::ModalAnswer a = ui::Ask(c);
    if (a.id != IDOK || a.text.empty()) return FALSE;
    std::u16string path = a.text;
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || dot < nameAt) {
        if (ofn->lpstrDefExt && *ofn->lpstrDefExt) {  // the default extension joins a bare name
            path += u".";
            path += ofn->lpstrDefExt;
            dot = path.find_last_of(u'.');
        } else {
            dot = std::u16string::npos;
        }
    }
    if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<WCHAR>(path.size() + 1 > 0xFFFF ? 0xFFFF : path.size() + 1);
        t_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    path.copy(ofn->lpstrFile, path.size());
    ofn->lpstrFile[path.size()] = 0;
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? path.size() : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        const std::u16string name = path.substr(nameAt);
        const std::size_t n = name.size() < ofn->nMaxFileTitle ? name.size() : ofn->nMaxFileTitle - 1;
        name.copy(ofn->lpstrFileTitle, n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, true); }

BOOL ChooseColorW(CHOOSECOLORW* cc) {
    t_error = 0;
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ui::ModalCall c;
    c.kind = ui::ModalKind::Colour;
    c.owner = cc->hwndOwner;
    c.caption = u"Color";
    c.style = cc->Flags;
    c.defaultAnswer = static_cast<int>((cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0);
    const ui::ModalAnswer a = ui::Ask(c);
    if (a.id != IDOK) return FALSE;
    cc->rgbResult = a.colour;
    return TRUE;
}

DWORD CommDlgExtendedError() { return t_error; }
