/*
 * Fills a list view with the items of one style gallery class and category and draws their
 * thumbnails when the list asks for them. FillGallery handles window messages between insertions,
 * so the list can be used or destroyed while it is filling; filling_ marks that time. The parent
 * must pass the list's notifications to HandleNotify, which adds the cache_ slots, supplies
 * images, releases items and stores new names. cache_ holds an image number by list index, -1
 * until drawn.
 */
#include "symbology/selector/StyleGalleryList.h"

#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/host/sr/interfaces.h"
#include "platform/kernfold/kernfold.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"

namespace symbology {

namespace {

std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

}  // namespace

// The negated comparison is also true for NaN, which then becomes kMinRatio; casting NaN to int
// would be undefined.
int CStyleGalleryList::ThumbnailWidth(double ratio) {
    if (!(ratio >= kMinRatio)) ratio = std::isnan(ratio) || ratio < kMinRatio ? kMinRatio : ratio;
    if (ratio > kMaxRatio) ratio = kMaxRatio;
    return static_cast<int>(ratio * kThumbnailHeight);
}

// If the gallery cannot be made, gallery_ stays null and FillGallery leaves the list empty.
CStyleGalleryList::CStyleGalleryList() {
    hostcarto::RegisterStyleGalleryClasses();
    IUnknown* made = nullptr;
    if (SUCCEEDED(kf::KfCreateInstance(CLSID_HostStyleGallery, nullptr, 23, IID_IUnknown,
                                       reinterpret_cast<void**>(&made))) &&
        made) {
        OleRun(made);
        made->QueryInterface(IID_IHostStyleGallery, reinterpret_cast<void**>(&gallery_));
        made->Release();
    }
}

CStyleGalleryList::~CStyleGalleryList() {
    if (images_) ImageList_Destroy(images_);
}

BOOL CStyleGalleryList::Attach(CWnd* parent, UINT id) { return SubclassDlgItem(id, parent); }

// IsDialogMessageW keeps keys such as Tab working in the dialog. filling_ is tested before each
// message because one just handled may have destroyed the list.
void CStyleGalleryList::PumpWhileFilling() {
    MSG msg;
    const HWND dialog = ::GetParent(m_hWnd);
    while (filling_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (dialog && IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A call made from a message handled during a fill returns at once and changes nothing. Class
// names must match exactly; without a match the list ends up empty.
void CStyleGalleryList::FillGallery(const std::u16string& className, const std::u16string& category, IUnknown*) {
    if (filling_) return;
    cache_.clear();
    cache_.reserve(1000);
    SendMessage(LVM_DELETEALLITEMS);
    className_ = className;
    category_ = category;
    SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
    filling_ = true;
    class_ = nullptr;
    LONG count = 0;
    if (gallery_) gallery_->get_ClassCount(&count);
    for (LONG i = 0; i < count && !class_; ++i) {
        _com_ptr_t<IHostStyleGalleryClass> c;
        if (FAILED(gallery_->get_Class(i, &c)) || !c) continue;
        BSTR name = nullptr;
        c->get_Name(&name);
        if (Text(name) == className) class_ = c;
        SysFreeString(name);
    }
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    if (class_) {
        BSTR cls = SysAllocStringLen(className.data(), static_cast<UINT>(className.size()));
        BSTR cat = SysAllocStringLen(category.data(), static_cast<UINT>(category.size()));
        gallery_->get_Items(cls, nullptr, cat, &items);
        SysFreeString(cls);
        SysFreeString(cat);
    }
    int index = 0;
    while (items && filling_ && m_hWnd) {
        _com_ptr_t<IHostStyleGalleryItem> item;
        if (items->Next(&item) != S_OK || !item) break;
        // The list paints (and the user acts) once the first item is in and
        // then every kItemsPerPump items: a paint after every item redraws
        // every thumbnail shown each time.
        if (index % kItemsPerPump == 1) PumpWhileFilling();
        if (!filling_ || !m_hWnd) break;
        // The thumbnail width depends on the class's preview ratio, so the image list is made anew
        // here, before the first item can ask for a picture.
        if (index == 0) {
            double ratio = 1;
            class_->get_PreviewRatio(&ratio);
            imageWidth_ = ThumbnailWidth(ratio);
            if (images_) ImageList_Destroy(images_);
            images_ = ImageList_Create(imageWidth_, kThumbnailHeight, ILC_MASK | ILC_COLOR, 20, 10);
            SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
        }
        BSTR name = nullptr;
        item->get_Name(&name);
        std::u16string text = Text(name);
        SysFreeString(name);
        LVITEMW lv{};
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        lv.iItem = index;
        lv.pszText = text.data();
        // Makes the list ask for the picture through LVN_GETDISPINFO when it draws the item, so
        // items not yet shown cost no drawing.
        lv.iImage = I_IMAGECALLBACK;
        lv.lParam = reinterpret_cast<LPARAM>(item.GetInterfacePtr());
        item->AddRef();  // the list item's reference, released at LVN_DELETEITEM
        // On failure the added reference is given back and index stays, so the next item takes
        // that place and the numbers match the slots in cache_.
        if (SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv)) < 0)
            item->Release();
        else
            ++index;
    }
    filling_ = false;
}

// The pointer is borrowed from the list item, so callers must not release it. An index of -1, as
// Selected gives for no selection, yields null.
IHostStyleGalleryItem* CStyleGalleryList::ItemAt(int index) const {
    LVITEMW lv{};
    lv.mask = LVIF_PARAM;
    lv.iItem = index;
    if (index < 0 || !SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv))) return nullptr;
    return reinterpret_cast<IHostStyleGalleryItem*>(lv.lParam);
}

int CStyleGalleryList::Selected() const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Hands out a clone, so that a caller can change it apart from the gallery's symbol. Null means
// nothing is selected or the symbol could not be cloned.
_com_ptr_t<IUnknown> CStyleGalleryList::SelectedSymbol() const {
    IHostStyleGalleryItem* item = ItemAt(Selected());
    if (!item) return nullptr;
    _com_ptr_t<IUnknown> symbol;
    item->get_Item(&symbol);
    _com_ptr_t<IHostClone> clone;
    if (symbol) symbol->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&clone));
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    return _com_ptr_t<IUnknown>(copy.GetInterfacePtr());
}

bool CStyleGalleryList::SelectedName(std::u16string& name) const {
    IHostStyleGalleryItem* item = ItemAt(Selected());
    if (!item) return false;
    BSTR b = nullptr;
    item->get_Name(&b);
    name = Text(b);
    SysFreeString(b);
    return true;
}

// Draws a thumbnail once and keeps its image number. A failed add also gives -1, so it is tried
// again at the next request.
int CStyleGalleryList::Thumbnail(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= cache_.size()) return -1;
    if (cache_[static_cast<std::size_t>(index)] != -1) return cache_[static_cast<std::size_t>(index)];
    IHostStyleGalleryItem* item = ItemAt(index);
    if (!item || !images_ || !class_) return -1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, imageWidth_, kThumbnailHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, imageWidth_, kThumbnailHeight};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    _com_ptr_t<IUnknown> symbol;
    item->get_Item(&symbol);
    class_->Preview(symbol, dc, &r);
    // The bitmap must leave the context before the image list reads it; ImageList_AddMasked copies
    // it, so it is deleted afterwards. Pixels in the window colour, which filled the background,
    // become transparent.
    SelectObject(dc, old);
    DeleteDC(dc);
    const int image = ImageList_AddMasked(images_, bitmap, GetSysColor(COLOR_WINDOW));
    DeleteObject(bitmap);
    cache_[static_cast<std::size_t>(index)] = image;
    return image;
}

bool CStyleGalleryList::HandleNotify(const NMHDR* nm, LRESULT* result) {
    if (!nm || nm->hwndFrom != m_hWnd) return false;
    if (result) *result = 0;
    switch (nm->code) {
    case LVN_INSERTITEM:
        // FillGallery inserts at the end of the list, so a slot added at the end of cache_ gets
        // the same index as its item.
        cache_.push_back(-1);
        return true;
    case LVN_DELETEITEM: {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
        if (auto* item = reinterpret_cast<IHostStyleGalleryItem*>(lv->lParam)) item->Release();
        return true;
    }
    case LVN_GETDISPINFOW: {
        auto* info = const_cast<NMLVDISPINFOW*>(reinterpret_cast<const NMLVDISPINFOW*>(nm));
        if (info->item.mask & LVIF_IMAGE)
            info->item.iImage = ItemAt(info->item.iItem) ? Thumbnail(info->item.iItem) : -1;
        return true;
    }
    case LVN_ENDLABELEDITW: {
        const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(nm);
        IHostStyleGalleryItem* item = ItemAt(info->item.iItem);
        if (!info->item.pszText || !item || !gallery_) return true;  // cancelled: nothing changes
        BSTR old = nullptr;
        item->get_Name(&old);
        BSTR typed = SysAllocString(info->item.pszText);
        item->put_Name(typed);
        SysFreeString(typed);
        // The item already carries the new name when the gallery is updated; if that fails the old
        // name goes back, and FALSE makes the list keep its old label.
        const bool renamed = SUCCEEDED(gallery_->UpdateItem(item));
        if (!renamed) item->put_Name(old);
        SysFreeString(old);
        if (result) *result = renamed ? TRUE : FALSE;
        return true;
    }
    default:
        return false;
    }
}

LRESULT CStyleGalleryList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Ends the loops of FillGallery and PumpWhileFilling when the window goes away during a fill.
    if (message == WM_DESTROY) filling_ = false;
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace symbology
