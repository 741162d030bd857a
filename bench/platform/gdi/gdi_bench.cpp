// The drawing library beside pixman and plain libpng in one process:
// BitBlt SRCCOPY of 1024 x 1024, FillRect of 10^5 small rectangles, and a
// PNG write of 1280 x 1024 against libpng writing the same rows, and a
// whole dialog (made from its template, rendered, written as a PNG) against
// libpng writing its pixels. Prints each side's median time and the ratio.
#include <pixman.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "bench/support/DialogTemplate.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

double Ms(const std::function<void()>& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// Sorts its own copy and takes the middle element: index 7 of 15 runs, 4 of 9. The list must not
// be empty.
double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Both sides' medians over runs taken in turns, so that a load that comes
// and goes meets both alike.
std::pair<double, double> Medians(const std::function<void()>& ours, const std::function<void()>& anchor,
                                  int runs = 15) {
    std::vector<double> a, b;
    // One untimed call of each side first, so the cost of a first run, such as cold caches, stays
    // out of the medians.
    ours();
    anchor();
    for (int i = 0; i < runs; ++i) {
        a.push_back(Ms(ours));
        b.push_back(Ms(anchor));
    }
    return {Median(a), Median(b)};
}

void Report(const char* what, double ours, double anchor, double limit) {
    std::printf("%-40s ours %8.3f ms  anchor %8.3f ms  ratio %.2f (limit %.2f)\n", what, ours, anchor, ours / anchor,
                limit);
}

// The negative height makes the bitmap top-down, so row 0 comes first in memory. At 32 bits a
// pixel the rows have no padding and row y starts at y * w * 4 bytes, which the libpng and pixman
// sides rely on. The bits belong to the bitmap and are gone after DeleteObject.
HBITMAP Dib(int w, int h, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

void PlainPngWrite(png_structp png, png_infop info, int w, int h, png_bytep* rows) {
    // libpng reports errors by jumping back here, and the function then just returns. Keeping the
    // calls in a function without objects that need destructors means the jump skips no cleanup;
    // the caller still destroys the png structures.
    if (setjmp(png_jmpbuf(png))) return;
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels lie in memory as blue, green, red and an unused byte. This call swaps the colour
    // order and the next drops the fourth byte, giving the three-byte RGB announced in the header.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
}

// libpng hands over the output in pieces, so each is appended. The io pointer is the vector that
// PlainPngFile passed to png_set_write_fn.
void Sink(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Must be passed even though it does nothing: for a null flush function libpng puts in its stdio
// one, which would take the io pointer for a FILE.
void NoFlush(png_structp) {}

// libpng writing the rows to memory, then the bytes to the file.
void PlainPngFile(int w, int h, std::vector<png_bytep>& rows, const char* path) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Sink, NoFlush);
    PlainPngWrite(png, info, w, h, rows.data());
    png_destroy_write_struct(&png, &info);
    FILE* f = std::fopen(path, "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// Controls for the dialog: labels and push buttons drawn as the standard
// ones draw.
LRESULT CALLBACK BenchControl(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Everything but painting goes to the default procedure, which also keeps the window text that
    // is read back below.
    if (m != WM_PAINT) return DefWindowProcW(h, m, wp, lp);
    PAINTSTRUCT ps;
    // BeginPaint marks the area as painted. Without it and the matching EndPaint the window would
    // go on receiving WM_PAINT.
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    char16_t text[64];
    const int n = GetWindowTextW(h, text, 64);
    // The id decides the look: 2000 and above are drawn as push buttons, lower ones as labels, so
    // the dialog template has to number its controls to match.
    const bool button = GetWindowLongW(h, GWL_ID) >= 2000;
    if (button) DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    // Without this the text would be drawn over a filled background box that covers part of the
    // button's face.
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, n, &r, (button ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
    EndPaint(h, &ps);
    return 0;
}

}  // namespace

int main() {
    // A fixed seed gives the same pixels and rectangles in each run. The blocks draw from one
    // sequence, so a change to the draws for the bitmap also changes the rectangles.
    std::mt19937 rng(96);
    // BitBlt SRCCOPY 1024 x 1024.
    {
        const int n = 1024;
        void *sb = nullptr, *db = nullptr;
        HBITMAP s = Dib(n, n, &sb), d = Dib(n, n, &db);
        HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
        SelectObject(sdc, s);
        SelectObject(ddc, d);
        auto* sp = static_cast<std::uint32_t*>(sb);
        // The mask clears the top byte, which the x8r8g8b8 format treats as unused.
        for (int i = 0; i < n * n; ++i) sp[i] = rng() & 0xFFFFFF;
        // pixman over the same two bitmaps' rows.
        pixman_image_t* pa = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, n, sp, n * 4);
        pixman_image_t* pb = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, n, static_cast<std::uint32_t*>(db), n * 4);
        const auto [ours, anchor] =
            Medians([&] { BitBlt(ddc, 0, 0, n, n, sdc, 0, 0, SRCCOPY); },
                    [&] { pixman_image_composite32(PIXMAN_OP_SRC, pa, nullptr, pb, 0, 0, 0, 0, 0, 0, n, n); });
        Report("BitBlt SRCCOPY 1024x1024", ours, anchor, 1.5);
        // The pixman images only borrow the bitmaps' memory, so they are let go before the bitmaps
        // are deleted.
        pixman_image_unref(pa);
        pixman_image_unref(pb);
        // The device contexts go first, because a bitmap still selected into one cannot be
        // deleted.
        DeleteDC(sdc);
        DeleteDC(ddc);
        DeleteObject(s);
        DeleteObject(d);
    }
    // FillRect of 10^5 rectangles up to 16 x 16.
    {
        const int w = 1024, h = 1024, count = 100000;
        void* db = nullptr;
        HBITMAP d = Dib(w, h, &db);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, d);
        std::vector<RECT> rects(count);
        // Positions end at 1007 and sizes at 16, so the right and bottom edges reach 1023 at most.
        // Every rectangle lies inside the bitmap, as pixman_fill needs, since it writes to the
        // memory without clipping. The width serves for both axes because the bitmap is square.
        std::uniform_int_distribution<int> pos(0, w - 17), size(1, 16);
        for (RECT& r : rects) {
            r.left = pos(rng);
            r.top = pos(rng);
            r.right = r.left + size(rng);
            r.bottom = r.top + size(rng);
        }
        auto* ref = static_cast<std::uint32_t*>(db);
        // The same colour as the 0x0AC81E given to pixman: 10, 200 and 30 are 0A, C8 and 1E. The
        // number is written out there because RGB() puts red in the lowest byte, while the pixel
        // word has it in bits 16 to 23.
        HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
        const auto [ours, anchor] = Medians(
            [&] {
                for (const RECT& r : rects) FillRect(dc, &r, brush);
            },
            [&] {
                // Here the stride counts 32-bit words and is therefore w, unlike the byte stride n
                // * 4 given to the pixman images above.
                for (const RECT& r : rects)
                    pixman_fill(ref, w, 32, r.left, r.top, r.right - r.left, r.bottom - r.top, 0x0AC81E);
            });
        Report("FillRect 10^5 small rectangles", ours, anchor, 1.5);
        DeleteObject(brush);
        DeleteDC(dc);
        DeleteObject(d);
    }
    // PNG write of 1280 x 1024.
    {
        const int w = 1280, h = 1024;
        void* db = nullptr;
        HBITMAP d = Dib(w, h, &db);
        // The largest possible pixel is 0x404040 + 0x808080 = 0xC0C0C0, so the sum below does not
        // carry from one colour channel into the next.
        auto* p = static_cast<std::uint32_t*>(db);
        // A dialog-like picture: flat areas with some detail.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * w + x] = ((x / 64 + y / 48) % 3) * 0x202020 + ((x * y) % 97 == 0 ? 0x808080 : 0);
        const char* path = "/tmp/gdi_bench.png";
        std::string why;
        std::vector<png_bytep> rows(h);
        // The row pointers lead straight into the bitmap's memory, so both sides encode the same
        // pixels and the bitmap has to outlive them.
        for (int y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(p + y * w);
        const auto [ours, anchor] = Medians(
            [&] { gdi::WritePng(d, path, why); },
            [&] { PlainPngFile(w, h, rows, "/tmp/gdi_bench_plain.png"); },
            9);
        Report("PNG write 1280x1024", ours, anchor, 1.1);
        std::remove(path);
        std::remove("/tmp/gdi_bench_plain.png");
        DeleteObject(d);
    }
    // A whole dialog rendered to a PNG against libpng writing its pixels.
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BenchControl;
        wc.lpszClassName = u"BenchControl";
        // The controls in the template name this class, so it has to exist before the dialog is
        // created.
        RegisterClassExW(&wc);
        const std::vector<std::uint8_t> bytes = bench::DialogTemplate(u"BenchControl", u"Station &name:", true);
        HWND dlg = ui::CreateDialogFromTemplate(nullptr, bytes.data(), bytes.size(), nullptr, 0, nullptr, nullptr, 0);
        ShowWindow(dlg, SW_SHOWNORMAL);
        // One render outside the clock supplies the size and the pixels for the libpng side.
        HBITMAP once = ui::Render(dlg);
        BITMAP bm{};
        GetObjectW(once, sizeof bm, &bm);
        const int w = bm.bmWidth, h = bm.bmHeight;
        void* db = nullptr;
        HBITMAP copy = Dib(w, h, &db);
        HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
        SelectObject(from, once);
        SelectObject(to, copy);
        // Copying into a bitmap from Dib fixes the layout: whatever form the rendered bitmap has,
        // the rows below can count on top-down lines of w * 4 bytes.
        BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(once);
        std::vector<png_bytep> rows(h);
        // The offset is in bytes and worked out in size_t, so the product is not formed in int.
        for (int y = 0; y < h; ++y) rows[y] = static_cast<png_bytep>(db) + static_cast<std::size_t>(y) * w * 4;
        const char* path = "/tmp/gdi_bench_dialog.png";
        std::string why;
        const auto [ours, anchor] = Medians(
            [&] {
                // Each run makes a new bitmap and has to delete it, or one would be left behind
                // for every call. The other side writes ready pixels without rendering, so the two
                // do different amounts of work and the ratio has no limit.
                HBITMAP b = ui::Render(dlg);
                gdi::WritePng(b, path, why);
                DeleteObject(b);
            },
            [&] { PlainPngFile(w, h, rows, "/tmp/gdi_bench_dialog_plain.png"); },
            9);
        std::printf("%-40s ours %8.3f ms  anchor %8.3f ms  ratio %.2f (reported)\n", "dialog (60 controls) render to PNG",
                    ours, anchor, ours / anchor);
        std::remove(path);
        std::remove("/tmp/gdi_bench_dialog_plain.png");
        DeleteObject(copy);
        // The dialog goes before its control class, which cannot be unregistered while windows of
        // it exist.
        DestroyWindow(dlg);
        UnregisterClassW(u"BenchControl", nullptr);
    }
    // The ratios do not affect the exit code; a value over its limit shows in the printed line
    // alone.
    return 0;
}
