/*
 * Carries out the common dialogs by describing each one in a ui::ModalCall and passing it to
 * ui::Ask, whose answer stands for the user's choice. Answers are checked against the caller's
 * flags and limits; a refused one brings a warning box and another ask, up to a fixed number.
 * Accepted values are written into the caller's structure, or into a newly allocated ITEMIDLIST
 * for the folder dialog. Each dialog resets a per-thread error code at its start, so
 * CommDlgExtendedError must be read before the same thread opens another one.
 */
#include "platform/ui/common_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/responder.h"
#include "platform/win32/files.h"

// Holds the folder's path itself. The header only declares the type, so callers handle it as an
// opaque pointer and get the text through SHGetPathFromIDListW.
struct ITEMIDLIST {
    char16_t path[MAX_PATH];  // zero-terminated
};

namespace {

// One value per thread, so dialogs on different threads do not overwrite each other's error.
thread_local DWORD t_error = 0;
constexpr int kMaxAsks = 16;  // a responder that keeps answering wrongly ends as a cancel

DWORD Attributes(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }
bool IsFolder(const std::u16string& path) {
    const DWORD a = Attributes(path);
    // A path that does not exist fails both this test and IsFile, so !IsFile does not mean that
    // the path is a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::u16string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
// "/d/a.shp" gives "/d", "/a.shp" keeps its root "/", and a bare "a.shp" gives "." for the current
// folder.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return u".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::u16string Decimal(int v) {
    std::u16string d;
    for (char ch : std::to_string(v)) d += static_cast<char16_t>(ch);
    return d;
}

// The dialog's warning about a refused answer; the box's answer.
int Warn(HWND owner, const std::u16string& caption, const std::u16string& text, UINT type) {
    return MessageBoxExW(owner, text.c_str(), caption.c_str(), type, 0);
}

// Whether the flags let the path be the answer (a warning shown when not).
bool Allowed(const OPENFILENAMEW& ofn, const std::u16string& caption, const std::u16string& path, bool save) {
    const DWORD f = ofn.Flags;
    if ((f & OFN_FILEMUSTEXIST) && !IsFile(path)) {
        Warn(ofn.hwndOwner, caption, path + u"\nFile not found.\nCheck the file name and try again.",
             MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if ((f & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(path))) {
        Warn(ofn.hwndOwner, caption, path + u"\nPath does not exist.\nCheck the path and try again.",
             MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The prompt comes last, so the user is asked about replacing a file only after the other
    // checks have passed. Any answer but Yes refuses the path.
    if (save && (f & OFN_OVERWRITEPROMPT) && IsFile(path))
        return Warn(ofn.hwndOwner, caption, path + u" already exists.\nDo you want to replace it?",
                    MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    return true;
}

// The extension of the chosen filter's first pattern when it names one
// ("*.shp": "shp"); empty for "*.*", a pattern with wildcards in its
// extension, or a filter index past the list.
std::u16string FilterExtension(const OPENFILENAMEW& ofn) {
    if (!ofn.lpstrFilter || ofn.nFilterIndex == 0) return {};
    const char16_t* p = ofn.lpstrFilter;
    // The list is read as name and pattern pairs, with i counting pairs from 1 to match
    // nFilterIndex. For "Shapes", "*.shp;*.shx" and index 1, first is "*.shp" and the result is
    // "shp".
    for (DWORD i = 1; *p; ++i) {
        const std::u16string name(p);
        p += name.size() + 1;
        if (!*p) return {};  // a name without patterns ends the list
        const std::u16string patterns(p);
        p += patterns.size() + 1;
        if (i != ofn.nFilterIndex) continue;
        const std::u16string first = patterns.substr(0, patterns.find(u';'));
        if (first.size() < 3 || first.compare(0, 2, u"*.") != 0) return {};
        const std::u16string ext = first.substr(2);
        // A point is refused too, so "*.tar.gz" yields no extension.
        return ext.find_first_of(u"*?.") == std::u16string::npos ? ext : std::u16string();
    }
    return {};
}

// Several paths of one folder, "|"-separated: each must be allowed; the
// buffer gets the folder, NUL, each name, NUL, and a closing NUL. -1 when
// one was refused (ask again), FALSE for different folders or a buffer too
// small.
int Several(OPENFILENAMEW* ofn, const std::u16string& caption, const std::u16string& answer, bool save) {
    std::u16string folder, out;
    // The bound is inclusive so that a trailing "|" still produces a last, empty path, which the
    // check below turns down.
    for (std::size_t from = 0; from <= answer.size();) {
        std::size_t to = answer.find(u'|', from);
        if (to == std::u16string::npos) to = answer.size();
        const std::u16string path = answer.substr(from, to - from);
        from = to + 1;
        const std::size_t slash = path.find_last_of(u"\\/");
        if (path.empty() || slash == std::u16string::npos || slash + 1 == path.size()) return FALSE;
        // One refused path discards the whole answer. The caller's buffer is still untouched here,
        // because it is filled only after every path has passed.
        if (!Allowed(*ofn, caption, path, save)) return -1;
        const std::u16string at = path.substr(0, slash);
        // An empty out marks the first path, which sets the folder that the later ones must match
        // exactly, letter case included.
        if (out.empty()) folder = at, out = at + u'\0';
        else if (at != folder) return FALSE;
        out += path.substr(slash + 1) + u'\0';
    }
    out += u'\0';
    // out.size() already counts the separating and closing NULs. "/d/a.shp|/d/b.shp" needs 3 + 6 +
    // 6 + 1 = 16 units, and its first name starts at offset 3.
    if (out.size() > ofn->nMaxFile || out.size() > 0xFFFF) {
        // The needed size is reported in a single 16-bit unit, hence the cap at 0xFFFF.
        ofn->lpstrFile[0] = static_cast<WCHAR>(out.size() > 0xFFFF ? 0xFFFF : out.size());
        t_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    out.copy(ofn->lpstrFile, out.size());
    ofn->nFileOffset = static_cast<WORD>(folder.size() + 1);
    ofn->nFileExtension = 0;
    return TRUE;
}

BOOL FileDialog(OPENFILENAMEW* ofn, bool save) {
    // Cleared first, so a cancel leaves 0 and the caller can tell it from a real error.
    t_error = 0;
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ui::ModalCall c;
    c.kind = save ? ui::ModalKind::SaveFile : ui::ModalKind::OpenFile;
    c.owner = ofn->hwndOwner;
    // The initial file takes precedence; the initial directory is offered only when the file
    // buffer starts out empty.
    c.text = ofn->lpstrFile[0] ? ofn->lpstrFile : (ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"");
    c.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? u"Save As" : u"Open");
    c.style = ofn->Flags;
    std::u16string path;
    std::size_t nameAt = 0, dot = std::u16string::npos;
    for (int ask = 0;; ++ask) {
        if (ask == kMaxAsks) return FALSE;
        const ui::ModalAnswer a = ui::Ask(c);
        if (a.id != IDOK || a.text.empty()) return FALSE;
        if ((ofn->Flags & OFN_ALLOWMULTISELECT) && a.text.find(u'|') != std::u16string::npos) {
            int chosen = Several(ofn, c.caption, a.text, save);
            // A refused group counts as one of the kMaxAsks attempts, like a refused single path.
            if (chosen < 0) continue;
            return chosen;
        }
        path = a.text;
        const std::size_t slash = path.find_last_of(u"\\/");
        nameAt = slash == std::u16string::npos ? 0 : slash + 1;
        dot = path.find_last_of(u'.');
        // A point inside a folder name does not count: in "/data.v1/map" the last point lies
        // before nameAt, so the name is treated as having no extension.
        if (dot == std::u16string::npos || dot < nameAt) {
            // A null lpstrDefExt turns the whole step off, even when the filter names an
            // extension.
            const std::u16string ext = ofn->lpstrDefExt ? FilterExtension(*ofn) : u"";
            if (!ext.empty() || (ofn->lpstrDefExt && *ofn->lpstrDefExt)) {  // an extension joins a bare name
                path += u".";
                path += ext.empty() ? std::u16string(ofn->lpstrDefExt) : ext;
                dot = path.find_last_of(u'.');
            } else {
                dot = std::u16string::npos;
            }
        }
        if (Allowed(*ofn, c.caption, path, save)) break;
    }
    if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<WCHAR>(path.size() + 1 > 0xFFFF ? 0xFFFF : path.size() + 1);
        t_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    path.copy(ofn->lpstrFile, path.size());
    ofn->lpstrFile[path.size()] = 0;
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    // For "/d/map.shp" the name starts at 3 and the extension at 7. Without an extension the
    // offset points at the terminating NUL.
    ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? path.size() : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        const std::u16string name = path.substr(nameAt);
        // The title is cut to fit with its terminator, and a cut one is not reported as an error.
        const std::size_t n = name.size() < ofn->nMaxFileTitle ? name.size() : ofn->nMaxFileTitle - 1;
        name.copy(ofn->lpstrFileTitle, n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return FileDialog(ofn, true); }

namespace {
// The call of a colour or font dialog; false (CDERR_STRUCTSIZE) when its
// structure is refused.
bool Begin(bool accepted, ui::ModalKind kind, HWND owner, const char16_t* caption, DWORD flags, ui::ModalCall& c) {
    t_error = accepted ? 0 : CDERR_STRUCTSIZE;
    c.kind = kind;
    c.owner = owner;
    c.caption = caption;
    c.style = flags;
    return accepted;
}
}  // namespace

BOOL ChooseColorW(CHOOSECOLORW* cc) {
    ui::ModalCall c;
    if (!Begin(cc && cc->lStructSize == sizeof(CHOOSECOLORW), ui::ModalKind::Colour, cc ? cc->hwndOwner : nullptr,
               u"Color", cc ? cc->Flags : 0, c))
        return FALSE;
    // The starting colour travels in defaultAnswer, and is 0 (black) unless CC_RGBINIT is set.
    c.defaultAnswer = static_cast<int>((cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0);
    const ui::ModalAnswer a = ui::Ask(c);
    if (a.id != IDOK) return FALSE;
    cc->rgbResult = a.colour;
    return TRUE;
}

BOOL ChooseFontW(CHOOSEFONTW* cf) {
    ui::ModalCall c;
    if (!Begin(cf && cf->lStructSize == sizeof(CHOOSEFONTW) && cf->lpLogFont, ui::ModalKind::Font,
               cf ? cf->hwndOwner : nullptr, u"Font", cf ? cf->Flags : 0, c))
        return FALSE;
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) c.text = cf->lpLogFont->lfFaceName;
    // Nothing in cf is changed until an answer has passed all checks, so a cancel or too many
    // refusals leave the caller's font as it was.
    for (int ask = 0; ask < kMaxAsks; ++ask) {
        const ui::ModalAnswer a = ui::Ask(c);
        if (a.id != IDOK || a.text.empty()) return FALSE;
        std::u16string face = a.text;
        int points = 0;
        const std::size_t comma = face.find(u',');
        if (comma != std::u16string::npos) {
            std::string digits;
            for (char16_t ch : face.substr(comma + 1))
                if (ch != u' ') digits += ch >= u'0' && ch <= u'9' ? static_cast<char>(ch) : '?';
            face.resize(comma);
            const bool number = !digits.empty() && digits.size() <= 4 && digits.find('?') == std::string::npos;
            points = number ? std::atoi(digits.c_str()) : -1;
        }
        while (!face.empty() && face.back() == u' ') face.pop_back();
        // Zero means that no size was given, so it passes even under CF_LIMITSIZE and the font
        // keeps its height.
        const bool sizeOk = points >= 0 && (!(cf->Flags & CF_LIMITSIZE) || points == 0 ||
                                             (points >= cf->nSizeMin && points <= cf->nSizeMax));
        // A face of LF_FACESIZE units is refused because the array also needs room for a
        // terminator, which the memset below provides.
        if (face.empty() || face.size() >= LF_FACESIZE || !sizeOk) {
            const std::u16string text =
                (cf->Flags & CF_LIMITSIZE) && points > 0
                    ? u"Size must be between " + Decimal(cf->nSizeMin) + u" and " + Decimal(cf->nSizeMax) + u" points."
                    : a.text + u"\nThere is no font with that name or size.";
            Warn(cf->hwndOwner, c.caption, text, MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        LOGFONTW& lf = *cf->lpLogFont;
        std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
        face.copy(lf.lfFaceName, face.size());
        if (points > 0) {
            // Points become pixels at 96 per inch, rounded, and the minus sign asks for character
            // height rather than cell height. 10 points give (960 + 36) / 72 = 13, so lfHeight is
            // -13.
            lf.lfHeight = -((points * 96 + 36) / 72);
            cf->iPointSize = points * 10;
        } else if (lf.lfHeight) {
            const long h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
            // The reverse conversion, in tenths of a point: a height of 16 gives (11520 + 48) / 96
            // = 120, which is 12 points.
            cf->iPointSize = static_cast<INT>((h * 72 * 10 + 48) / 96);
        }
        if (a.colour) cf->rgbColors = a.colour;
        return TRUE;
    }
    return FALSE;
}

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* bi) {
    t_error = 0;
    if (!bi) return nullptr;
    ui::ModalCall c;
    c.kind = ui::ModalKind::Folder;
    c.owner = bi->hwndOwner;
    c.caption = bi->lpszTitle ? bi->lpszTitle : u"Browse For Folder";
    c.style = bi->ulFlags;
    for (int ask = 0; ask < kMaxAsks; ++ask) {
        const ui::ModalAnswer a = ui::Ask(c);
        if (a.id != IDOK || a.text.empty()) return nullptr;
        // The length limit applies with or without the flag, since the path and its NUL must fit
        // in ITEMIDLIST.
        if (a.text.size() >= MAX_PATH || ((bi->ulFlags & BIF_RETURNONLYFSDIRS) && !IsFolder(a.text))) {
            Warn(bi->hwndOwner, c.caption, a.text + u"\nThe folder does not exist.", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Zeroed memory terminates the path copied below. The caller owns the block and releases
        // it with ILFree.
        auto* pidl = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
        if (!pidl) return nullptr;
        a.text.copy(pidl->path, a.text.size());
        if (bi->pszDisplayName) {
            // Trailing separators are dropped before the last part is taken: "/data/maps/" gives
            // "maps", while the root "/" stays as it is.
            std::u16string name = a.text;
            while (name.size() > 1 && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
            const std::size_t slash = name.find_last_of(u"\\/");
            if (slash != std::u16string::npos && name.size() > 1) name = name.substr(slash + 1);
            name.copy(bi->pszDisplayName, name.size());
            bi->pszDisplayName[name.size()] = 0;
        }
        return pidl;
    }
    return nullptr;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
    if (!pidl || !path) return FALSE;
    // The full MAX_PATH units are copied however short the path is, so the caller's buffer must be
    // at least that large.
    std::memcpy(path, pidl->path, sizeof pidl->path);
    return TRUE;
}

// Pairs with the calloc in SHBrowseForFolderW; a null pointer is allowed.
void ILFree(LPITEMIDLIST pidl) { std::free(pidl); }

DWORD CommDlgExtendedError() { return t_error; }
