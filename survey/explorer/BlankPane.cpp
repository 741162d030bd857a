/*
 * Paints a stretched picture and, once switched on, a text scrolling over it. A worker thread sets
 * the pace: it makes the window repaint, and each repaint on the window's own thread advances the
 * shared offset by one. Two signals steer the worker, run_ to go on or pause and stop_ to end. The
 * worker holds raw pointers to members of the pane, so StopWorker must have finished before the
 * pane goes, and every path that ends the pane or its window calls it.
 */
#include "survey/explorer/BlankPane.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/files.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_objects.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

namespace {

constexpr UINT kCreditsId = 11143, kPictureId = 11109, kTitleId = 11007;

// Both counters belong to the process: panes that run at the same time advance one common offset,
// and a pane switched on later goes on from where the last one stopped.
std::atomic<unsigned> g_offset{0};
std::atomic<int> g_workers{0};

// Closes a file handle when it goes.
struct FileCloser {
    HANDLE h;
    ~FileCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

// One mutex and one condition variable serve all signals, which is what lets WaitEither wait on
// two of them at once.
std::mutex& Signal::Mutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& Signal::Changed() {
    static std::condition_variable c;
    return c;
}
void Signal::Set() {
    {
        std::lock_guard<std::mutex> lock(Mutex());
        set_ = true;
    }
    // Waiters on different signals share the condition variable, so all are woken and each tests
    // its own pair again.
    Changed().notify_all();
}
void Signal::Reset() {
    std::lock_guard<std::mutex> lock(Mutex());
    set_ = false;
}
bool Signal::IsSet() {
    std::lock_guard<std::mutex> lock(Mutex());
    return set_;
}
void Signal::WaitEither(Signal& a, Signal& b, int ms) {
    std::unique_lock<std::mutex> lock(Mutex());
    // The flags are tested under the lock that Set takes, so a Set just before the wait is not
    // missed and a wake-up meant for another signal only leads back to waiting.
    auto either = [&] { return a.set_ || b.set_; };
    if (ms < 0)
        Changed().wait(lock, either);
    else
        Changed().wait_for(lock, std::chrono::milliseconds(ms), either);
}

unsigned BlankPane::ScrollOffset() { return g_offset.load(); }
void BlankPane::SetScrollOffset(unsigned offset) { g_offset.store(offset); }

BlankPane::BlankPane() { picture_ = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kPictureId)); }

BlankPane::~BlankPane() {
    // The worker goes first because it uses this object's signals, then the window, and last the
    // font and picture that painting selects.
    StopWorker();
    if (m_hWnd) DestroyWindow();
    if (font_) DeleteObject(font_);
    if (picture_) DeleteObject(picture_);
}

HWND BlankPane::Create(HWND parent) { return CDialogImpl::Create(parent, ResourceInstance()); }

BSTR BlankPane::GetTitle() const { return NewBstr(ModuleText(kTitleId)); }

void BlankPane::Close() {
    run_.Reset();
    StopWorker();
    running_ = false;
    if (m_hWnd) DestroyWindow();
}

HRESULT BlankPane::LoadText() {
    // A loaded text is kept for the life of the pane; after a failure it is still empty, so the
    // next call tries again.
    if (!text_.empty()) return S_OK;
    HMODULE own = ModuleInstance();
    HRSRC found = FindResourceW(own, MAKEINTRESOURCEW(kCreditsId), u"REGISTRY");
    HGLOBAL loaded = found ? LoadResource(own, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(own, found) : 0;
    if (!bytes) return E_FAIL;

    // Through a file of our own: a new name created exclusively in the
    // temporary folder, never one that already exists, removed after use.
    char16_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return E_FAIL;
    std::u16string path;
    if (win32::TempFileName(folder, u"Svy", 0, path) == 0) return E_FAIL;
    std::vector<char> ansi;
    {
        // TempFileName has already created the file, hence OPEN_EXISTING; the share mode of 0
        // keeps others from opening it meanwhile.
        FileCloser file{CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
        DWORD done = 0;
        if (file.h == INVALID_HANDLE_VALUE || !WriteFile(file.h, bytes, size, &done, nullptr) || done != size) {
            DeleteFileW(path.c_str());
            return E_FAIL;
        }
        SetFilePointer(file.h, 0, nullptr, FILE_BEGIN);
        const DWORD length = GetFileSize(file.h, nullptr);
        try {
            // The extra byte leaves room for the terminator that the conversion below relies on.
            ansi.assign(static_cast<std::size_t>(length) + 1, '\0');
        } catch (...) {
            DeleteFileW(path.c_str());
            return E_OUTOFMEMORY;
        }
        done = 0;
        ReadFile(file.h, ansi.data(), length, &done, nullptr);
        ansi[done] = '\0';
    }
    DeleteFileW(path.c_str());

    // Into a buffer of its own (never converted in place).
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, ansi.data(), -1, nullptr, 0);
    if (units <= 0) return E_FAIL;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, ansi.data(), -1, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units) - 1);
    text_ = std::move(wide);
    return S_OK;
}

LRESULT BlankPane::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
    // No erase is needed, as painting copies a full client-sized buffer; the whole picture is
    // redrawn because its scale depends on the size.
    Invalidate(FALSE);
    return 0;
}

LRESULT BlankPane::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    HDC mem = CreateCompatibleDC(dc);
    // Everything is drawn into this bitmap and copied to the window in one step, so the moving
    // text does not flicker.
    HBITMAP buffer = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBuffer = SelectObject(mem, buffer);
    SetBkMode(mem, TRANSPARENT);
    if (picture_) {
        BITMAP info{};
        GetObjectW(picture_, sizeof info, &info);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ oldSource = SelectObject(source, picture_);
        SetStretchBltMode(mem, COLORONCOLOR);
        StretchBlt(mem, 0, 0, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(source, oldSource);
        DeleteDC(source);
    }
    if (running_ && !text_.empty()) {
        HGDIOBJ oldFont = font_ ? SelectObject(mem, font_) : nullptr;
        RECT measure = client;
        // DT_CALCRECT only measures the text and draws nothing.
        DrawTextW(mem, text_.c_str(), static_cast<int>(text_.size()), &measure, DT_CALCRECT);
        const unsigned textHeight = static_cast<unsigned>(measure.bottom - measure.top);
        const unsigned old = g_offset.load();
        unsigned offset = old + 1;
        // The text starts just below the pane and wraps once it has left at the top. With a height
        // of 300 and a text of 500, offset 0 puts its top at 300 and offset 800 at -500; the next
        // paint starts again at 0.
        if (old >= static_cast<unsigned>(h) + textHeight) offset = 0;
        g_offset.store(offset);
        RECT r{client.left + 20, client.bottom - static_cast<int>(offset), client.right - 20, client.bottom};
        DrawTextW(mem, text_.c_str(), static_cast<int>(text_.size()), &r, 0);
        if (oldFont) SelectObject(mem, oldFont);
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, oldBuffer);
    DeleteObject(buffer);
    DeleteDC(mem);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT BlankPane::OnDoubleClick(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    // GetKeyState returns a negative value while the key is down.
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0) {
        if (running_)
            SwitchOff();
        else
            SwitchOn();
    }
    return 0;
}

void BlankPane::SwitchOn() {
    running_ = true;
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The stop signal stays set after an earlier StopWorker and would end a new worker at once.
    stop_.Reset();
    LoadText();
    if (!font_) {
        LOGFONTW lf{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfWeight = 700;  // bold
        font_ = CreateFontIndirectW(&lf);
    }
    // One worker at most: a paused one from an earlier switch-on goes on.
    if (!worker_.joinable()) {
        ++g_workers;  // counted from its start; the worker counts its end
        worker_ = std::thread(Work, m_hWnd, &stop_, &run_, &workerEnded_);
    }
    // Set last, so the worker begins to repaint only when text and font are ready.
    run_.Set();
    SetCursor(old);
}

void BlankPane::SwitchOff() {
    // Cleared before the final repaint, which therefore shows the picture without the text.
    running_ = false;
    run_.Reset();
    StopWorker();
    Invalidate(FALSE);
    UpdateWindow();
}

void BlankPane::StopWorker() {
    if (!worker_.joinable()) return;
    stop_.Set();
    // The worker may be waiting for this thread to paint: its sends are
    // served until it has ended.
    while (!workerEnded_.load()) {
        MSG m;
        // The worker's UpdateWindow sends WM_PAINT to this thread and blocks until it is handled,
        // so a bare join could leave both waiting for each other. PeekMessageW delivers such sent
        // messages, while PM_NOREMOVE leaves posted ones in the queue.
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    worker_.join();
    // Cleared for the next worker; left true, it would let a later StopWorker skip the loop and go
    // straight to join.
    workerEnded_.store(false);
}

LRESULT BlankPane::OnShowWindow(UINT, WPARAM shown, LPARAM, BOOL& handled) {
    handled = FALSE;
    // Hiding only pauses the worker: running_ stays true, so showing the pane again resumes the
    // scrolling.
    if (running_) {
        if (shown)
            run_.Set();
        else
            run_.Reset();
    }
    return 0;
}

LRESULT BlankPane::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    run_.Reset();
    // Close and the destructor have already stopped the worker when they destroy the window, and
    // then this returns at once; it matters when the window is destroyed by other means.
    StopWorker();
    running_ = false;
    return 0;
}

int BlankPane::LiveWorkers() { return g_workers.load(); }

void BlankPane::Work(HWND pane, Signal* stop, Signal* run, std::atomic<bool>* ended) {
    for (;;) {
        if (stop->IsSet()) break;
        if (run->IsSet()) {
            if (!::IsWindow(pane)) break;
            ::InvalidateRect(pane, nullptr, FALSE);
            ::UpdateWindow(pane);
            // The stop signal is passed twice to make a pause of 50 ms that a stop cuts short.
            Signal::WaitEither(*stop, *stop, 50);
            continue;
        }
        // While paused the worker sleeps without a limit, until it is resumed or told to stop.
        Signal::WaitEither(*stop, *run, -1);
    }
    // Counted down before the end is announced, so LiveWorkers no longer includes this worker once
    // StopWorker returns. The store is the last use of the pane's members.
    --g_workers;
    ended->store(true);
}

}  // namespace survey
