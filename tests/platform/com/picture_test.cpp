// Pictures: bitmaps and icons made and loaded, drawn as the drawing
// library's own blits draw them; streams whose claims exceed their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/picture.h"
#include "platform/com/ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"

namespace {

// Red sits in the low byte: Rgb(250, 100, 0) is 0x0064FA, the order GetPixel returns.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | g << 8 | b << 16); }

// A 32-bit bitmap of w × h with a colour per pixel.
HBITMAP Pattern(int w, int h) {
    // The bitmap is passed to the caller, who must delete it. For the 8 × 6 size used here the
    // largest components are 210, 200 and 120, so no channel spills into the next.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(dc, x, y, Rgb(x * 30, y * 40, (x + y) * 10));
    // A bitmap can be selected into one device context at a time, so it is released here before
    // others select it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

// Draws into a fresh 32 × 32 white surface; its pixel hash.
template <class Draw>
std::uint64_t Drawn(Draw draw) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 32, 32};
    // A known background makes hashes comparable: pixels the callback leaves alone are white in
    // every run.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(dc);
    // The target has to leave the context before it can be hashed from outside and deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::uint64_t h = gdi::PixelHash(target);
    DeleteObject(target);
    return h;
}

// The expected side of the bitmap tests: draws the source with plain blits, where sw and sh are
// its size in pixels.
std::uint64_t Blitted(HBITMAP source, int x, int y, int cx, int cy, int sw, int sh) {
    return Drawn([&](HDC dc) {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, source);
        // Equal sizes must match an exact copy, so StretchBlt is used only when there is real
        // scaling.
        if (cx == sw && cy == sh)
            BitBlt(dc, x, y, cx, cy, mem, 0, 0, SRCCOPY);
        else
            StretchBlt(dc, x, y, cx, cy, mem, 0, 0, sw, sh, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    });
}

// The actual side: draws the whole picture into the given pixel rectangle on the same white
// surface that Blitted uses.
std::uint64_t Rendered(IPicture* p, int x, int y, int cx, int cy) {
    LONG w = 0, h = 0;
    p->get_Width(&w);
    p->get_Height(&h);
    // Picture space is in HIMETRIC with y pointing up, so the source starts at the top edge h and
    // runs down by -h. For 8 × 6 pixels that is 0, 159, 212, -159. A positive height would turn
    // the image upside down.
    return Drawn([&](HDC dc) { EXPECT_EQ(p->Render(dc, x, y, cx, cy, 0, h, w, -h, nullptr), S_OK); });
}

// A 4 × 4 32-bit icon file: colours by place, the left column masked out.
std::vector<std::uint8_t> IconFile() {
    // The tests patch this layout by byte position: the image count is at 4 and the image's offset
    // at 18, so fields must not move without changing ClaimsBeyondTheStreamAreRefused.
    win32::ByteWriter w;
    w.U16(0);
    w.U16(1);
    w.U16(1);
    w.U8(4);
    w.U8(4);
    w.U8(0);
    w.U8(0);
    w.U16(1);
    w.U16(32);
    // A 40-byte header, 4 × 4 pixels of 4 bytes, and a mask of 4 rows padded to 4 bytes each: 120
    // in all.
    w.U32(40 + 64 + 16);
    // The image begins after the 6-byte file header and one 16-byte directory entry.
    w.U32(22);
    w.U32(40);
    w.U32(4);
    w.U32(8);  // image and mask
    w.U16(1);
    w.U16(32);
    for (int i = 0; i < 6; ++i) w.U32(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Bytes go blue, green, red, alpha: the pixel at x 1, y 2 of the file is blue 60,
            // green 120, red 200.
            w.U8(static_cast<std::uint8_t>(x * 60));
            w.U8(static_cast<std::uint8_t>(y * 60));
            w.U8(200);
            w.U8(255);
        }
    // Written little-endian, 0x80 becomes the row's first byte, and its top bit is the leftmost
    // pixel.
    for (int y = 0; y < 4; ++y) w.U32(0x80);  // the leftmost pixel of each row transparent
    return w.Take();
}

// A 3 × 2 24-bit BMP file, bottom-up.
std::vector<std::uint8_t> BmpFile() {
    win32::ByteWriter w;
    w.U8('B');
    w.U8('M');
    // Each row is 3 × 3 = 9 bytes padded to 12, so two rows take 24 and the file is 78 bytes long.
    // This field occupies bytes 2 to 5, which bigBmp overwrites.
    w.U32(14 + 40 + 24);
    w.U32(0);
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    w.U32(54);
    w.U32(40);
    w.U32(3);
    w.U32(2);
    w.U16(1);
    w.U16(24);
    for (int i = 0; i < 6; ++i) w.U32(0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            w.U8(static_cast<std::uint8_t>(10 * x));  // blue
            w.U8(static_cast<std::uint8_t>(100 * y)); // green
            w.U8(250);                                // red
        }
        // Rows must end on a 4-byte boundary, so three zero bytes follow the nine of colour.
        w.U8(0);
        w.U8(0);
        w.U8(0);
    }
    return w.Take();
}

_com_ptr_t<IStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
    _com_ptr_t<IStream> s;
    EXPECT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &s), S_OK);
    return s;
}

// Puts an 8-byte header before the body: two letters, a zero word and the byte count. The count is
// passed separately from the body so that a test can make it disagree with the bytes that follow.
std::vector<std::uint8_t> Persisted(std::vector<std::uint8_t> body, std::uint32_t claim) {
    win32::ByteWriter w;
    w.U8('l');
    w.U8('t');
    w.U16(0);
    w.U32(claim);
    w.Bytes(body.data(), body.size());
    return w.Take();
}

// A stream that records the largest read asked of it.
class Watched final : public com::Object<IStream> {
public:
    explicit Watched(IStream* inner) : inner_(inner) {}
    ULONG largest = 0;
    // Records the request before forwarding it, so a read that fails or comes up short counts with
    // its full size.
    HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
        largest = std::max(largest, cb);
        return inner_->Read(pv, cb, got);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* n) override { return inner_->Write(pv, cb, n); }
    HRESULT Seek(LARGE_INTEGER d, DWORD o, ULARGE_INTEGER* p) override { return inner_->Seek(d, o, p); }
    HRESULT SetSize(ULARGE_INTEGER n) override { return inner_->SetSize(n); }
    // The copy runs on the inner stream, so reads made for it do not show up in largest. The same
    // holds for reads on a clone.
    HRESULT CopyTo(IStream* s, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override {
        return inner_->CopyTo(s, cb, r, w);
    }
    HRESULT Commit(DWORD f) override { return inner_->Commit(f); }
    HRESULT Revert() override { return inner_->Revert(); }
    HRESULT LockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override { return inner_->LockRegion(a, b, c); }
    HRESULT UnlockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override {
        return inner_->UnlockRegion(a, b, c);
    }
    HRESULT Stat(STATSTG* s, DWORD f) override { return inner_->Stat(s, f); }
    HRESULT Clone(IStream** s) override { return inner_->Clone(s); }

private:
    // Holds a reference of its own, needed because the caller passes a temporary pointer that is
    // gone after the constructor's statement.
    _com_ptr_t<IStream> inner_;
};

TEST(Picture, HimetricOfPixels) {
    // At 96 pixels and 2540 HIMETRIC to the inch, 8 pixels are 211.67, rounded to 212, and 212
    // converts back to 8.01, rounded to 8. The loop checks both directions, and the negative case
    // shows rounding symmetric about zero.
    const struct {
        LONG pixels, himetric;
    } cases[] = {{0, 0}, {1, 26}, {8, 212}, {32, 847}, {96, 2540}, {-8, -212}};
    for (const auto& c : cases) {
        EXPECT_EQ(com::PixelsToHimetric(c.pixels), c.himetric) << c.pixels;
        EXPECT_EQ(com::HimetricToPixels(c.himetric), c.pixels) << c.himetric;
    }
}

// A bitmap picture at 1:1 and scaled equals BitBlt and StretchBlt of the
// same bitmap; fOwn decides who deletes it.
TEST(Picture, BitmapRendersAsTheBlits) {
    const std::size_t objects = gdi::LiveObjects();
    HBITMAP bmp = Pattern(8, 6);
    PICTDESC d{};
    d.cbSizeofstruct = sizeof d;
    d.picType = PICTYPE_BITMAP;
    d.bmp.hbitmap = bmp;
    {
        _com_ptr_t<IPicture> p;
        ASSERT_EQ(OleCreatePictureIndirect(&d, IID_IPicture, FALSE, reinterpret_cast<void**>(&p)), S_OK);
        LONG w = 0, h = 0;
        SHORT type = 0;
        p->get_Width(&w);
        p->get_Height(&h);
        p->get_Type(&type);
        EXPECT_EQ(w, 212);
        // 6 × 2540 / 96 = 158.75, rounded to 159.
        EXPECT_EQ(h, 159);
        EXPECT_EQ(type, PICTYPE_BITMAP);
        OLE_HANDLE handle = 0;
        p->get_Handle(&handle);
        EXPECT_EQ(handle, static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(bmp)));
        const struct {
            // Covers the plain copy at the origin and moved, exact doubling, an uneven stretch,
            // and shrinking. All rectangles stay inside the 32 × 32 target.
            int x, y, cx, cy;
        } places[] = {{0, 0, 8, 6}, {5, 7, 8, 6}, {2, 3, 16, 12}, {1, 1, 30, 20}, {4, 4, 5, 3}};
        // The hash of an untouched surface. Without comparing against it, two sides that both drew
        // nothing would pass as equal.
        const std::uint64_t blank = Drawn([](HDC) {});
        for (const auto& c : places) {
            EXPECT_NE(Rendered(p, c.x, c.y, c.cx, c.cy), blank);
            EXPECT_EQ(Rendered(p, c.x, c.y, c.cx, c.cy), Blitted(bmp, c.x, c.y, c.cx, c.cy, 8, 6))
                << c.x << "," << c.y << " " << c.cx << "x" << c.cy;
        }
    }
    EXPECT_EQ(gdi::LiveObjects(), objects + 1);  // not owned: still the caller's
    {
        _com_ptr_t<IPicture> p;
        // With TRUE the picture takes over bmp and deletes it when p goes out of scope, so the
        // handle is dead after this block.
        ASSERT_EQ(OleCreatePictureIndirect(&d, IID_IPicture, TRUE, reinterpret_cast<void**>(&p)), S_OK);
    }
    EXPECT_EQ(gdi::LiveObjects(), objects);
    // d still names the deleted bitmap, so this call must be refused for the structure size before
    // the handle is touched.
    d.cbSizeofstruct = 3;
    // Starts as a non-null value to prove that the failing call itself clears the result.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(OleCreatePictureIndirect(&d, IID_IPicture, FALSE, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

// An icon from a stream draws as DrawIconEx draws its handle, at 1:1 and
// scaled; the dispatch side answers the same sizes.
TEST(Picture, IconFromStreamRendersAsDrawIconEx) {
    _com_ptr_t<IStream> s = StreamOf(IconFile());
    _com_ptr_t<IPicture> p;
    ASSERT_EQ(OleLoadPicture(s, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&p)), S_OK);
    SHORT type = 0;
    p->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ICON);
    OLE_HANDLE handle = 0;
    p->get_Handle(&handle);
    // The icon still belongs to the picture; the handle is borrowed and good only while p lives.
    HICON icon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(handle));
    for (const auto& [x, y, cx, cy] : std::vector<std::array<int, 4>>{{0, 0, 4, 4}, {3, 5, 4, 4}, {1, 2, 16, 16}}) {
        const std::uint64_t want = Drawn([&](HDC dc) { DrawIconEx(dc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL); });
        EXPECT_EQ(Rendered(p, x, y, cx, cy), want) << cx;
        // Guards against an icon that draws nothing on either side.
        EXPECT_NE(want, Drawn([](HDC) {}));
    }
    _com_ptr_t<IDispatch> disp(p);
    ASSERT_TRUE(disp);
    DISPPARAMS none{};
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(disp->Invoke(3, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
    EXPECT_EQ(v.lVal, 106);  // 4 px
}

// A BMP file alone or after the persisted header: its pixels, and the
// stream left after the picture.
TEST(Picture, BitmapFromStream) {
    const std::vector<std::uint8_t> bmp = BmpFile();
    for (const bool persisted : {false, true}) {
        SCOPED_TRACE(persisted);
        std::vector<std::uint8_t> bytes = persisted ? Persisted(bmp, static_cast<std::uint32_t>(bmp.size())) : bmp;
        // The loader must stop exactly at the picture's end, after 78 bytes or 86 with the header.
        // Reading further would swallow this byte, and the read below would not return it.
        bytes.push_back(0xEE);  // what follows the picture
        _com_ptr_t<IStream> s = StreamOf(bytes);
        _com_ptr_t<IPicture> p;
        ASSERT_EQ(OleLoadPicture(s, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&p)), S_OK);
        std::uint8_t next = 0;
        ULONG got = 0;
        s->Read(&next, 1, &got);
        EXPECT_EQ(next, 0xEE);
        OLE_HANDLE handle = 0;
        p->get_Handle(&handle);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(handle)));
        EXPECT_EQ(GetPixel(dc, 0, 0), Rgb(250, 100, 0));  // the top row is the file's last
        // The second row on screen is the file's first, y 0, so green is 0, and x 2 gives blue 20.
        EXPECT_EQ(GetPixel(dc, 2, 1), Rgb(250, 0, 20));
        // The bitmap belongs to the picture and must be out of the context before p is released
        // and deletes it.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
}

// A small enhanced metafile: a frame of 529 HIMETRIC, a blue rectangle.
std::vector<std::uint8_t> Metafile() {
    // Each record starts with its type and its length in bytes, the length including those 8
    // bytes. A change to a record's fields must change its second number too.
    win32::ByteWriter w;
    w.U32(1);
    w.U32(88);
    for (std::uint32_t v : {0u, 0u, 19u, 19u}) w.U32(v);    // bounds
    // 20 pixels at 96 to the inch are 529.17 HIMETRIC, so the frame matches the 0 to 19 pixel
    // bounds above.
    for (std::uint32_t v : {0u, 0u, 529u, 529u}) w.U32(v);  // frame, 0.01 mm
    w.U32(0x464D4520);
    w.U32(0x10000);
    w.U32(0);  // bytes, patched
    w.U32(3);  // records
    w.U16(2);
    w.U16(0);
    for (int i = 0; i < 7; ++i) w.U32(0);
    for (std::uint32_t v : {39u, 24u, 1u, 0u, 0x00FF0000u, 0u}) w.U32(v);  // CREATEBRUSHINDIRECT 1, blue
    for (std::uint32_t v : {37u, 12u, 1u}) w.U32(v);                       // SELECTOBJECT 1
    for (std::uint32_t v : {43u, 24u, 2u, 2u, 15u, 12u}) w.U32(v);         // RECTANGLE
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) w.U32(v);             // EOF
    std::vector<std::uint8_t> b = w.Take();
    // The total is known only once the records are written. Here it is 88 + 24 + 12 + 24 + 20 =
    // 168, stored low byte first at offset 48.
    for (int i = 0; i < 4; ++i) b[48 + i] = static_cast<std::uint8_t>(b.size() >> (8 * i));
    return b;
}

// A metafile from a stream: its frame is its size, and it renders as its
// records play.
TEST(Picture, MetafileFromStreamPlaysItsRecords) {
    const std::vector<std::uint8_t> emf = Metafile();
    _com_ptr_t<IStream> s = StreamOf(emf);
    _com_ptr_t<IPicture> p;
    ASSERT_EQ(OleLoadPicture(s, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&p)), S_OK);
    SHORT type = 0;
    LONG w = 0;
    p->get_Type(&type);
    p->get_Width(&w);
    EXPECT_EQ(type, PICTYPE_ENHMETAFILE);
    EXPECT_EQ(w, 529);
    // One place at the frame's own size and one that squeezes the width and stretches the height,
    // so scaling by axis is checked.
    for (const auto& [x, y, cx, cy] : std::vector<std::array<int, 4>>{{0, 0, 20, 20}, {3, 4, 10, 25}}) {
        std::string why;
        const std::uint64_t want = Drawn([&](HDC dc) {
            // Plays the raw bytes directly, without the picture object, into the rectangle given
            // by its edges.
            EXPECT_TRUE(gdi::PlayMetafile(dc, emf.data(), emf.size(), RECT{x, y, x + cx, y + cy}, why)) << why;
        });
        EXPECT_EQ(Rendered(p, x, y, cx, cy), want);
        EXPECT_NE(want, Drawn([](HDC) {}));
    }
}

// Claims beyond the stream are refused before anything is read for them.
TEST(Picture, ClaimsBeyondTheStreamAreRefused) {
    std::vector<std::uint8_t> bigBmp = BmpFile();
    // Makes the size field 0x3FFFFFFF, while the stream still holds 78 bytes.
    bigBmp[2] = 0xFF;
    bigBmp[3] = 0xFF;
    bigBmp[4] = 0xFF;
    bigBmp[5] = 0x3F;
    std::vector<std::uint8_t> farIcon = IconFile();
    // Raises the image's offset from 22 to 0xFFFFFF, far past the 142 bytes present.
    farIcon[18] = 0xFF;  // the image's offset
    farIcon[19] = 0xFF;
    farIcon[20] = 0xFF;
    std::vector<std::uint8_t> manyIcons = IconFile();
    manyIcons[4] = 0xFF;
    manyIcons[5] = 0xFF;
    std::vector<std::uint8_t> shortBmp = BmpFile();
    // Leaves both headers whole and 6 of the 24 pixel bytes.
    shortBmp.resize(60);
    // size is the length passed to OleLoadPicture. The persisted claim of 79 is the tightest case,
    // one more than the 78 bytes that follow the header.
    const struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        LONG size;
    } cases[] = {
        {"persisted count of a gigabyte", Persisted(BmpFile(), 0x40000000u), 0},
        {"persisted count one past", Persisted(BmpFile(), 79u), 0},
        {"bitmap file size of a gigabyte", bigBmp, 0},
        {"bitmap cut short", shortBmp, 0},
        {"icon image beyond the stream", farIcon, 0},
        {"icon directory of 65535 images", manyIcons, 0},
        {"a size beyond the stream", BmpFile(), 1000},
        {"no known format", std::vector<std::uint8_t>(64, 0x41), 0},
        {"five bytes", std::vector<std::uint8_t>(5, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wrapper starts with one reference, which s adopts; false stops it from adding
        // another.
        _com_ptr_t<Watched> s(new Watched(StreamOf(c.bytes)), false);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(OleLoadPicture(s, c.size, FALSE, IID_IPicture, &out), CTL_E_INVALIDPICTURE);
        EXPECT_EQ(out, nullptr);
        // A claimed size must not turn into a read of that size. The bound is the stream's own
        // length but at least 88, so the five-byte case may still ask for 88.
        EXPECT_LE(s->largest, std::max<ULONG>(88, static_cast<ULONG>(c.bytes.size())));
        _com_ptr_t<IErrorInfo> info;
        // Taking the info also empties the thread's slot, so each case has to supply its own
        // message.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR text = nullptr;
        info->GetDescription(&text);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(std::u16string(text).rfind(u"The picture cannot be read: ", 0), 0u);
        SysFreeString(text);
    }
}

}  // namespace
