// The pane the explorer shows with no current entry: a picture, and a
// credits text that a Ctrl+Shift double-click sets scrolling upwards over
// it, one pixel per repaint, driven by one worker thread that repaints the
// pane every 50 ms while the pane is shown.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"
#include "survey/explorer/Messages.h"

namespace survey {

// A manual-reset event.
class Signal {
public:
    void Set();
    void Reset();
    bool IsSet();
    // Waits until this or other is set, at most ms (negative: no limit).
    static void WaitEither(Signal& a, Signal& b, int ms);

private:
    static std::mutex& Mutex();
    static std::condition_variable& Changed();
    bool set_ = false;
};

class BlankPane : public CDialogImpl<BlankPane> {
public:
    enum { IDD = 11089 };
    BlankPane();
    ~BlankPane() override;

    HWND Create(HWND parent);
    // String 11007.
    BSTR GetTitle() const;
    void Focus() {}
    // Stops the credits (the worker joined) and destroys the window.
    void Close();

    bool Running() const { return running_; }
    const std::u16string& Text() const { return text_; }
    // The process's scroll offset in pixels.
    static unsigned ScrollOffset();
    static void SetScrollOffset(unsigned offset);
    // Whether the worker thread lives.
    bool WorkerRunning() const { return worker_.joinable(); }
    // Credits workers alive in the process.
    static int LiveWorkers();
    // Loads the credits text; S_OK, or why it could not.
    HRESULT LoadText();

    BEGIN_MSG_MAP(BlankPane)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(kOfferKey, OnOfferKey)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOfferKey(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

    void SwitchOn();
    void SwitchOff();
    // Ends the worker and waits for it, serving its paint requests meanwhile.
    void StopWorker();
    static void Work(HWND pane, Signal* stop, Signal* run, std::atomic<bool>* ended);

    HBITMAP picture_ = nullptr;
    HFONT font_ = nullptr;
    bool running_ = false;
    std::u16string text_;
    std::thread worker_;
    std::atomic<bool> workerEnded_{false};
    Signal stop_, run_;
};

}  // namespace survey
