// The strip of the object view that shows the active object's editing
// state and object state as icons with tooltips, the label "State:" and an
// information icon. It only displays.
#pragma once

#include <functional>
#include <string>

#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"

namespace survey {

class ObjectStateBar : public CDialogImpl<ObjectStateBar> {
public:
    enum { IDD = 11091 };
    static constexpr int kEditState = 11122, kLabel = 11126, kObjectState = 11128, kInfo = 11131;
    static constexpr UINT_PTR kEditTool = 1414, kObjectTool = 1415, kInfoTool = 1416;
    static constexpr int kImages = 10;

    // The info text's three values (project, survey dataset, workspace);
    // false when there is no active survey object with all three.
    using InfoSource = std::function<bool(std::u16string& project, std::u16string& dataset,
                                          std::u16string& workspace)>;
    explicit ObjectStateBar(InfoSource info = nullptr);
    ~ObjectStateBar() override;

    HWND Create(HWND parent);
    void SetEditState(long state);
    void SetObjectState(long state);
    void EnableEditState(BOOL enable);
    void EnableObjectState(BOOL enable);
    void Refresh() { UpdateTooltips(); }
    static int GetHeight() { return 16; }
    int GetWidth() const;
    // The image of a control's state (-1: its stored state).
    int GetImageIndex(int control, long state = -1) const;
    void UpdateTooltips();

    HWND Tooltip() const { return tooltip_; }
    const std::u16string& InfoText() const { return info_; }

    BEGIN_MSG_MAP(ObjectStateBar)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);

    HWND tooltip_ = nullptr;
    InfoSource source_;
    HWND objectIcon_ = nullptr, editIcon_ = nullptr, infoIcon_ = nullptr, label_ = nullptr;
    HBITMAP images_[kImages] = {};
    long editState_ = 2, objectState_ = 0;
    std::u16string info_;
};

}  // namespace survey
