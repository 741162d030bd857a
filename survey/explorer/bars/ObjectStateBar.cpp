#include "survey/explorer/bars/ObjectStateBar.h"

#include "platform/ui/controls/static.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/resource_objects.h"
#include "survey/common/Module.h"
#include "survey/common/WindowHelpers.h"
#include "survey/explorer/bars/BarSupport.h"
#include "survey/explorer/bars/ButtonImageDrawer.h"

namespace survey {

namespace {

// Object states 0..4, edit states 0..3, the info icon.
constexpr UINT kImageIds[ObjectStateBar::kImages] = {11137, 11138, 11135, 11134, 11139,
                                                     11136, 11133, 11140, 11134, 11142};
constexpr UINT kEditTexts[4] = {11112, 11114, 11110, 11116};
constexpr UINT kObjectTexts[5] = {11118, 11123, 11119, 11121, 11125};

}  // namespace

ObjectStateBar::ObjectStateBar(InfoSource info) : source_(std::move(info)) {
    for (int i = 0; i < kImages; ++i) images_[i] = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kImageIds[i]));
}

ObjectStateBar::~ObjectStateBar() {
    if (m_hWnd) DestroyWindow();
    // The tooltip is kept while the dialog is made again; it goes with the bar.
    if (tooltip_) ::DestroyWindow(tooltip_);
    for (HBITMAP b : images_)
        if (b) DeleteObject(b);
}

HWND ObjectStateBar::Create(HWND parent) { return CDialogImpl::Create(parent, ResourceInstance()); }

LRESULT ObjectStateBar::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    editIcon_ = GetDlgItem(kEditState);
    label_ = GetDlgItem(kLabel);
    objectIcon_ = GetDlgItem(kObjectState);
    infoIcon_ = GetDlgItem(kInfo);
    for (HWND icon : {editIcon_, objectIcon_, infoIcon_}) ModifyWindowStyle(icon, 0, SS_OWNERDRAW);
    ModifyWindowStyle(label_, WS_BORDER, 0);
    ModifyWindowExStyle(label_, WS_EX_CLIENTEDGE, 0);
    if (!tooltip_) tooltip_ = CreateBarTooltip();
    return TRUE;
}

int ObjectStateBar::GetWidth() const {
    RECT r{};
    if (label_) ::GetWindowRect(label_, &r);
    return (r.right - r.left) + 56;
}

int ObjectStateBar::GetImageIndex(int control, long state) const {
    switch (control) {
        case kObjectState:
            if (state == -1) state = objectState_;
            return state >= 1 && state <= 4 ? static_cast<int>(state) : 0;
        case kEditState:
            if (state == -1) state = editState_;
            return state >= 0 && state <= 3 ? 5 + static_cast<int>(state) : 0;
        case kInfo:
            return 9;
        default:
            return 0;
    }
}

void ObjectStateBar::SetEditState(long state) {
    editState_ = state;
    if (editIcon_) ::InvalidateRect(editIcon_, nullptr, TRUE);
    UpdateTooltips();
}

void ObjectStateBar::SetObjectState(long state) {
    objectState_ = state;
    if (objectIcon_) ::InvalidateRect(objectIcon_, nullptr, TRUE);
    UpdateTooltips();
}

void ObjectStateBar::EnableEditState(BOOL enable) {
    if (editIcon_) ::EnableWindow(editIcon_, enable);
    UpdateTooltips();
}

void ObjectStateBar::EnableObjectState(BOOL enable) {
    if (objectIcon_) ::EnableWindow(objectIcon_, enable);
    UpdateTooltips();
}

void ObjectStateBar::UpdateTooltips() {
    if (!tooltip_ || !m_hWnd) return;
    const UINT editText = editState_ >= 0 && editState_ <= 3 ? kEditTexts[editState_] : 11045;
    const UINT objectText = objectState_ >= 0 && objectState_ <= 4 ? kObjectTexts[objectState_] : 11047;
    ResetBarTool(tooltip_, m_hWnd, kEditTool, editIcon_, ResourceText(editText));
    ResetBarTool(tooltip_, m_hWnd, kObjectTool, objectIcon_, ResourceText(objectText));
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 1024);
    std::u16string project, dataset, workspace;
    std::u16string text;
    if (source_ && source_(project, dataset, workspace)) {
        text = ResourceText(11096) + u": \t" + project + u"\r\n" + ResourceText(11098) + u": \t" + dataset + u"\r\n" +
               ResourceText(11100) + u": \t" + workspace;
        if (text.size() > 1023) text = info_;  // too long: the previous text stays
    }
    info_ = text;
    ResetBarTool(tooltip_, m_hWnd, kInfoTool, infoIcon_, info_);
}

LRESULT ObjectStateBar::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    if (!label_) return 0;
    const int w = RectInParent(label_, m_hWnd).right - RectInParent(label_, m_hWnd).left;
    ::MoveWindow(editIcon_, 0, 0, 16, 16, TRUE);
    ::MoveWindow(label_, 20, 1, w, 15, TRUE);
    ::MoveWindow(objectIcon_, w + 20, 0, 16, 16, TRUE);
    ::MoveWindow(infoIcon_, w + 36, 0, 16, 16, TRUE);
    UpdateTooltips();
    return 0;
}

LRESULT ObjectStateBar::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const int control = static_cast<int>(item->CtlID);
    if (control != kEditState && control != kObjectState && control != kInfo) return FALSE;
    FaceBuffer buffer(item->hDC, item->rcItem);
    HBITMAP image = images_[GetImageIndex(control)];
    if (image) {
        ButtonImageDrawer& drawer = StateBarImageDrawer();
        if (item->itemState & ODS_DISABLED)
            drawer.DrawImageDisabled(buffer.dc(), image, buffer.Local(), 0, 12, 12);
        else
            drawer.DrawImage(buffer.dc(), image, buffer.Local(), 0, 12, 12);
    }
    return TRUE;
}

}  // namespace survey
