// The dialog frames: the outer window of a generated dialog with its row
// of command buttons (cmd_btn, member 0 "&OK" from the start) and two
// separator lines, as a top-level dialog (xmlMain) or as a borderless
// window embedded in a host window (xmlMainOCX); and clsxmlMain, the one
// object through which the engine drives either. A frame does not lay
// itself out; it reports clicks, Alt accelerators, Ctrl+F1, Tab out of
// the button row and its close through events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "forms/model/Settings.h"
#include "platform/forms/form.h"

namespace forms {

class XFDef;

// Values the content window and the layout share with the frames.
struct FrameShared {
    WindowHandle LastFocusHwnd = 0;  // the content window's control that last had the focus
    bool ListViewMode = false;       // a list-view dialog
};
FrameShared& SharedFrameState();

// A separator line: end points in twips and its colour.
struct FrameLine {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::uint32_t BorderColor = 0;
};

// What a frame and its wrapper raise. Unset handlers are not called.
struct FrameEvents {
    std::function<void(std::int16_t& index)> DoCmdBtn;
    // msgResult 0 on entry; 2 keeps the frame open.
    std::function<void(std::int32_t& msgResult)> EndPrompt;
    // Once per frame, at the end of its close: the windows are going. The
    // frame object stays valid until the handler returns.
    std::function<void()> EndDialog;
    std::function<void(std::int16_t& keyCode, std::int16_t& shift)> KeyDown;
    std::function<void(bool bCtrlFirst)> SetCtrlFocus;
    std::function<void()> SetCurrentTab;
};

inline constexpr float kFrameDesignWidth = 3870, kFrameDesignHeight = 2520;
inline constexpr std::int32_t kButtonsTabIndex = 32765;

class xmlMainFrame {
public:
    // embedded: the xmlMainOCX form.
    explicit xmlMainFrame(bool embedded);
    ~xmlMainFrame();
    xmlMainFrame(const xmlMainFrame&) = delete;
    xmlMainFrame& operator=(const xmlMainFrame&) = delete;

    bool Embedded() const { return embedded_; }
    Form& Window() { return *form_; }
    void setSettings(clssGlobals_* settings) { settings_ = settings; }
    void clsBase(XFDef& base);
    void setEvents(FrameEvents events) { events_ = std::move(events); }

    Control& CmdBtn(std::int16_t index) { return form_->Item(u"cmd_btn", index); }
    void AddCmdBtn(std::int16_t index) { form_->Load(u"cmd_btn", index); }
    FrameLine& DarkLine() { return dark_; }
    FrameLine& LightLine() { return light_; }

    // Alt alone with a letter clicks the command whose accelerator it is
    // (the embedded frame only while it is not inside a host window).
    void KeyDown(std::int16_t& keyCode, std::int16_t& shift);
    // Top-level frame: the focus to the first (true) or last usable button.
    void SetCtrlFocus(bool bCtrlFirst);
    void cmd_btn_Click(std::int16_t index);
    // Embedded frame: unloads the frame on the engine's request; the host
    // hears EndDialog once.
    void ExtrnOCXQueryUnload();
    // The close the engine asks for; false when EndPrompt kept it open.
    bool Close() { return form_->Unload(UnloadMode::Code); }
    std::int16_t ActivationCount() const { return activations_; }
    // The content window the frame's first two activations put the focus
    // into: its topmost visible control of the control container.
    void setContent(Form* content) { content_ = content; }

private:
    // Alt keys on the frame's windows go to KeyDown, not to the dialog
    // manager's mnemonics.
    static LRESULT CALLBACK AltKeyHook(int code, WPARAM wp, LPARAM lp);
    // The frame's window paints its two lines.
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
    void PaintLines(HDC dc) const;
    void OnActivated();
    void FirstFocus();
    void OnEvent(EventArgs& args);
    void OnButtonLostFocus(std::int32_t index);
    void OnButtonGotFocus();
    void UnloadButtons();
    void RaiseEndDialog();
    std::int32_t LoadedButtons() const { return static_cast<std::int32_t>(form_->Indexes(u"cmd_btn").size()); }

    bool embedded_;
    std::unique_ptr<Form> form_;
    clssGlobals_* settings_ = nullptr;
    FrameEvents events_;
    FrameLine dark_{0, 0, 0, 0, 0x404040}, light_{0, 0, 0, 0, 0x808080};
    std::int16_t activations_ = 0;
    bool ended_ = false;
    WNDPROC previous_ = nullptr;
    Form* content_ = nullptr;
};

// Whole twips of a frame coordinate, halves to the even number.
std::int32_t RoundTwips(float value);

class clsxmlMain {
public:
    clsxmlMain() = default;
    ~clsxmlMain();
    clsxmlMain(const clsxmlMain&) = delete;
    clsxmlMain& operator=(const clsxmlMain&) = delete;

    // Set before Init.
    void setOCX(bool bEmbedded) { ocx_ = bEmbedded; }
    bool OCX() const { return ocx_; }
    // Creates the selected frame.
    void Init();
    void clsBase(XFDef& base) { frame_->clsBase(base); }
    void setSettings(clssGlobals_* settings) { frame_->setSettings(settings); }
    // The wrapper's events: the frame's, except EndPrompt and SetCtrlFocus
    // of the embedded frame.
    FrameEvents events;

    // 1: modal (returns when the frame has closed); 0: modeless. The
    // embedded frame shows without activation and ignores the flag.
    void show(std::int16_t nModal);
    std::int32_t hWnd() const { return frame_->Window().hWnd(); }
    // The frame's device context, kept until the wrapper goes.
    HDC hDC();
    void setCaption(std::u16string_view szCaption) { frame_->Window().SetCaption(szCaption); }
    Form& form() { return frame_->Window(); }
    xmlMainFrame& frame() { return *frame_; }
    Control& CmdBtn(std::int16_t nIndex) { return frame_->CmdBtn(nIndex); }
    FrameLine& DarkLine() { return frame_->DarkLine(); }
    FrameLine& LightLine() { return frame_->LightLine(); }
    void setLeft(std::int32_t v);
    void setWidth(std::int32_t v);
    void setHeight(std::int32_t v);
    void setTop(std::int32_t v);
    std::int32_t Left() const;
    std::int32_t width() const;
    std::int32_t Height() const;
    std::int32_t Top() const;
    void AddCmdBtn(std::int16_t nIndex) { frame_->AddCmdBtn(nIndex); }
    void KeyDown(std::int16_t& keyCode, std::int16_t& shift) { frame_->KeyDown(keyCode, shift); }
    void ExtrnOCXQueryUnload();
    void SetCtrlFocus(bool bCtrlFirst);

private:
    bool ocx_ = false;
    std::unique_ptr<xmlMainFrame> frame_;
    HDC dc_ = nullptr;
    HWND dcWindow_ = nullptr;
    // The frame's outer rectangle in twips as last set.
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    void ApplyPlace();
};

}  // namespace forms
