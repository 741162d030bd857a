// The launcher's status window and its DDE server (service "Startwell",
// topic "system"). An execute command is taken only when it is exactly an
// open command of an existing layer file (launcher/request/OpenCommand.h);
// what goes on is the command rebuilt from the parsed path, never the text
// received. A taken command is acknowledged with 0x8000, a refused one
// with 0.
#pragma once

#include <functional>
#include <string>

#include "launcher/server/Resources.h"
#include "platform/ui/messages.h"

namespace launcher {

inline constexpr const char16_t* kServiceName = u"Startwell";
inline constexpr const char16_t* kTopicName = u"system";
inline constexpr const char16_t* kStatusClassName = u"VOSK:APPLAUNCHER_MSGWND_CLASS";
inline constexpr const char16_t* kStatusTitle = u"VOSKAppLaucherMsgWnd";
inline constexpr int kStatusWidth = 310;
inline constexpr int kStatusHeight = 46;

inline constexpr UINT kProgramIcon = 3110;
inline constexpr UINT kDocumentIcon = 3111;
inline constexpr UINT kLaunchingString = 3113;
inline constexpr UINT kLaunchingFileString = 3114;
inline constexpr UINT kOpeningFileString = 3115;
inline constexpr UINT kAnalyzingString = 3116;
inline constexpr UINT kStartingString = 3117;
inline constexpr UINT kSendingString = 3118;
inline constexpr UINT kLookingString = 3119;

// The three registered messages: the worker's exit request and the two
// line updates (wParam: the address of the text, sent, never posted).
struct LauncherMessages {
    UINT requestExit;
    UINT updateLayer;
    UINT updateMessage;
};
const LauncherMessages& Messages();

class StatusWindow {
public:
    struct Callbacks {
        // A parsed open command, rebuilt; false when it could not be queued.
        std::function<bool(const std::u16string& command)> take;
        // A refused command and why.
        std::function<void(const std::string& why)> refused;
        // Asked on the exit request: true ends the message loop.
        std::function<bool()> mayExit;
    };

    // icons: the module of icon 3110; texts: the module of the status texts.
    StatusWindow(HINSTANCE icons, HINSTANCE texts, Callbacks callbacks);
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    // Registers the class, creates the window and shows it top-most,
    // centred in the work area; false when the window cannot be made.
    bool Create();
    HWND Handle() const { return hwnd_; }

    const std::u16string& StatusLine() const { return statusLine_; }
    const std::u16string& DetailLine() const { return detailLine_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void OnInitiate(HWND client, LPARAM lp);
    void OnExecute(HWND client, LPARAM lp);
    void Paint();
    void Destroy();

    HINSTANCE icons_, texts_;
    Callbacks callbacks_;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    HFONT font_ = nullptr;
    ATOM service_ = 0, topic_ = 0;
    bool registered_ = false;
    std::u16string statusLine_, detailLine_;
};

}  // namespace launcher
