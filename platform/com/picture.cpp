/*
 * Builds pictures from handles or stream bytes and serves them through IPicture and IDispatch.
 * OleLoadPicture measures what the stream holds, lets ClaimedSize work out the picture's length
 * from its header, gathers exactly that many bytes and passes them to MakeFromBytes, which decodes
 * them. OleCreatePictureIndirect instead wraps a handle the caller already has. Both end in Hand,
 * which trades the creation reference for the interface asked for. Sizes are kept in HIMETRIC from
 * construction on, and Render turns them back into pixels for bitmaps.
 */
#include "platform/com/picture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/detail/drawing.h"
#include "platform/com/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource_objects.h"

namespace {

// The product is taken in 64 bits, so a large LONG times 2540 does not overflow. Adding half the
// divisor rounds to nearest, and negatives are negated first so that they round symmetrically: 32
// × 2540 / 96 is 846.67 and gives 847, and -32 gives -847. The divisor must be positive.
LONG MulDivRound(LONG v, LONG mul, LONG div) {
    const long long p = static_cast<long long>(v) * mul;
    return static_cast<LONG>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

// Only the low 32 bits of the handle survive, because OLE_HANDLE is a UINT even where pointers are
// wider.
UINT HandleValue(const void* h) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(h)); }

// type_ decides which storage counts: handle_ for a bitmap or icon, metafile_ for an enhanced
// metafile, neither for PICTYPE_NONE. Hand relies on a new object starting with one reference.
class Picture final : public com::Dispatch<Picture, IPictureDisp, IPicture> {
public:
    // Takes the size in pixels and stores it converted, unlike the metafile constructor, whose
    // size is already HIMETRIC.
    Picture(SHORT type, HANDLE handle, bool own, LONG widthPx, LONG heightPx)
        : type_(type), handle_(handle), own_(own), width_(com::PixelsToHimetric(widthPx)),
          height_(com::PixelsToHimetric(heightPx)) {}
    Picture(std::vector<std::uint8_t> metafile, LONG widthHm, LONG heightHm)
        : type_(PICTYPE_ENHMETAFILE), width_(widthHm), height_(heightHm), metafile_(std::move(metafile)) {}
    ~Picture() override {
        // A handle that is not owned stays the caller's to delete. Metafile pictures leave here
        // too, since their bytes go with the vector.
        if (!own_ || !handle_) return;
        // Icons have their own destroy call; DeleteObject is for GDI objects such as bitmaps.
        if (type_ == PICTYPE_ICON)
            DestroyIcon(static_cast<HICON>(handle_));
        else
            DeleteObject(handle_);
    }

    static const com::DispatchTable& Table();

    HRESULT get_Handle(OLE_HANDLE* h) override {
        if (!h) return E_POINTER;
        *h = HandleValue(handle_);
        return S_OK;
    }
    HRESULT get_hPal(OLE_HANDLE* p) override {
        if (!p) return E_POINTER;
        *p = 0;
        return S_OK;
    }
    HRESULT get_Type(SHORT* t) override {
        if (!t) return E_POINTER;
        *t = type_;
        return S_OK;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* w) override {
        if (!w) return E_POINTER;
        *w = width_;
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* h) override {
        if (!h) return E_POINTER;
        *h = height_;
        return S_OK;
    }
    HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                   OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
        if (!hdc) return E_INVALIDARG;
        // An empty destination counts as drawn, whatever the picture's type.
        if (cx == 0 || cy == 0) return S_OK;
        switch (type_) {
            case PICTYPE_NONE:
                return S_OK;
            case PICTYPE_BITMAP: {
                // HIMETRIC source from the bottom (cySrc < 0) or from the top.
                const LONG top = cySrc < 0 ? height_ - ySrc : ySrc;
                // With a picture 847 high, the usual call passes ySrc 847 and cySrc -847, so top
                // is 847 - 847 = 0 and the source starts at pixel row 0; the height 847 becomes 32
                // rows.
                const LONG sx = com::HimetricToPixels(xSrc), sy = com::HimetricToPixels(top);
                const LONG sw = com::HimetricToPixels(cxSrc), sh = com::HimetricToPixels(std::labs(cySrc));
                const gdi::Calls& d = com::detail::Drawing();
                HDC mem = d.CreateCompatibleDC(hdc);
                if (!mem) return E_OUTOFMEMORY;
                // The previous object is kept because the bitmap must be deselected before the
                // memory DC is deleted: it outlives this call and will be selected again by the
                // next Render.
                HGDIOBJ old = d.SelectObject(mem, reinterpret_cast<HGDIOBJ>(static_cast<HBITMAP>(handle_)));
                // Equal sizes in pixels allow a plain copy; another size, or a negative
                // destination extent, takes the stretching path.
                const BOOL ok = (sw == cx && sh == cy) ? d.BitBlt(hdc, x, y, cx, cy, mem, sx, sy, SRCCOPY)
                                                       : d.StretchBlt(hdc, x, y, cx, cy, mem, sx, sy, sw, sh, SRCCOPY);
                d.SelectObject(mem, old);
                d.DeleteDC(mem);
                return ok ? S_OK : E_FAIL;
            }
            // The source rectangle is ignored here: the whole icon is scaled to cx by cy.
            case PICTYPE_ICON:
                return com::detail::Drawing().DrawIconEx(hdc, x, y, static_cast<HICON>(handle_), cx, cy, 0, nullptr,
                                                         DI_NORMAL)
                           ? S_OK
                           : E_FAIL;
            // The source rectangle plays no part here either; the metafile is fitted to the
            // destination given as edges rather than extents. A failure's text goes into the error
            // information.
            case PICTYPE_ENHMETAFILE: {
                std::string why;
                const RECT frame{x, y, x + cx, y + cy};
                if (com::detail::Drawing().PlayMetafile(hdc, metafile_.data(), metafile_.size(), frame, why))
                    return S_OK;
                return com::ReportError(E_FAIL, IID_IPicture, u"Picture", win32::Utf16FromUtf8(why));
            }
            default:
                return E_UNEXPECTED;
        }
    }
    HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT get_CurDC(HDC* hdc) override {
        if (!hdc) return E_POINTER;
        *hdc = nullptr;
        return S_OK;
    }
    HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_KeepOriginalFormat(BOOL* keep) override {
        if (!keep) return E_POINTER;
        *keep = keep_;
        return S_OK;
    }
    HRESULT put_KeepOriginalFormat(BOOL keep) override {
        // Any nonzero value is stored as TRUE. The flag is only remembered for
        // get_KeepOriginalFormat and changes nothing in drawing.
        keep_ = keep ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT PictureChanged() override { return S_OK; }
    HRESULT SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT get_Attributes(DWORD* a) override {
        if (!a) return E_POINTER;
        *a = type_ == PICTYPE_ICON || type_ == PICTYPE_ENHMETAFILE ? 0x2u /* PICTURE_TRANSPARENT */ : 0u;
        // Added to the transparent bit above, so a metafile reports 3, an icon 2 and a bitmap or
        // empty picture 0.
        if (type_ == PICTYPE_ENHMETAFILE) *a |= 0x1u;  // PICTURE_SCALABLE
        return S_OK;
    }

private:
    SHORT type_;
    // Null for an empty picture and for a metafile.
    HANDLE handle_ = nullptr;
    bool own_ = false;
    // In HIMETRIC, whichever constructor ran.
    LONG width_ = 0, height_ = 0;
    // The complete metafile, replayed at each Render; empty for the other types.
    std::vector<std::uint8_t> metafile_;
    BOOL keep_ = TRUE;
};

const com::DispatchTable& Picture::Table() {
    // Each entry sets the VARIANT's type and lets the COM getter write straight into its union, so
    // the vt must match the getter's width: VT_I4 with lVal for 32-bit values, VT_I2 with iVal for
    // the SHORT type. The void pointer must be a Picture pointer, as the casts do no adjustment
    // from another base.
    static const com::Member members[] = {
        {u"Handle", 0, com::MemberKind::Get, {}, VT_I4,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I4;
             return static_cast<Picture*>(s)->get_Handle(reinterpret_cast<OLE_HANDLE*>(&r->lVal));
         }},
        {u"hPal", 2, com::MemberKind::Get, {}, VT_I4,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I4;
             return static_cast<Picture*>(s)->get_hPal(reinterpret_cast<OLE_HANDLE*>(&r->lVal));
         }},
        {u"Type", 5, com::MemberKind::Get, {}, VT_I2,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I2;
             return static_cast<Picture*>(s)->get_Type(&r->iVal);
         }},
        {u"Width", 3, com::MemberKind::Get, {}, VT_I4,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I4;
             return static_cast<Picture*>(s)->get_Width(&r->lVal);
         }},
        {u"Height", 4, com::MemberKind::Get, {}, VT_I4,
         [](void* s, VARIANT*, VARIANT* r) {
             r->vt = VT_I4;
             return static_cast<Picture*>(s)->get_Height(&r->lVal);
         }},
    };
    static const com::DispatchTable table(members, u"Picture", IID_IPictureDisp);
    return table;
}

HRESULT Refuse(const std::string& why) {
    return com::ReportError(CTL_E_INVALIDPICTURE, IID_IPicture, u"OleLoadPicture",
                            u"The picture cannot be read: " + win32::Utf16FromUtf8(why));
}

// QueryInterface adds the caller's reference and Release drops the creation one. If the query
// fails, that Release was the last reference, so the picture is destroyed, together with a handle
// it owns.
HRESULT Hand(Picture* p, REFIID riid, void** out) {
    const HRESULT hr = p->QueryInterface(riid, out);
    p->Release();
    return hr;
}

// Assembles little-endian bytes one at a time, so p needs no alignment: 36 00 00 00 in hex gives
// 54. The caller must know that four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Exactly n bytes of the stream.
HRESULT ReadExactly(IStream* s, std::uint8_t* to, std::size_t n) {
    ULONG got = 0;
    const HRESULT hr = s->Read(to, static_cast<ULONG>(n), &got);
    if (FAILED(hr)) return hr;
    // A stream may succeed with fewer bytes than asked, so a short read is turned into an error
    // here.
    return got == n ? S_OK : STG_E_READFAULT;
}

// The bytes an image's own header claims, from its first bytes (at least
// 6, at most 88 of them given in head); 0 with why for an unknown format.
std::size_t ClaimedSize(const std::uint8_t* head, std::size_t have, IStream* s, std::size_t left,
                        std::vector<std::uint8_t>& prefix, std::string& why) {
    // The file size field of the BMP header, returned as claimed; OleLoadPicture compares it with
    // the stream.
    if (have >= 6 && head[0] == 'B' && head[1] == 'M') return U32(head + 2);
    if (have >= 6 && U16(head) == 0 && U16(head + 2) == 1) {
        // An icon directory: its entries bound the file.
        const std::size_t count = U16(head + 4);
        if (count == 0) {
            why = "the icon file has no image";
            return 0;
        }
        // A 6-byte header and 16 bytes per entry: two images make 38. A 16-bit count keeps this
        // near one megabyte at most.
        const std::size_t dir = 6 + 16 * count;
        if (dir > left) {
            why = "the icon directory claims " + std::to_string(count) + " images, more than the stream holds";
            return 0;
        }
        // The bytes already taken from the stream come first, then the rest of the directory is
        // read after them. The caller gets prefix back and continues from its end, so it must hold
        // all that was consumed.
        prefix.assign(head, head + have);
        prefix.resize(dir);
        if (dir > have && FAILED(ReadExactly(s, prefix.data() + have, dir - have))) {
            why = "the icon directory ends early";
            return 0;
        }
        std::size_t end = dir;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = prefix.data() + 6 + 16 * i;
            // Size plus offset, summed in 64 bits so that two large 32-bit fields cannot wrap
            // round and pass the check.
            const std::uint64_t last = static_cast<std::uint64_t>(U32(e + 8)) + U32(e + 12);
            if (last > left) {
                why = "icon image " + std::to_string(i) + " lies beyond the stream";
                return 0;
            }
            // The file reaches as far as its furthest image, in whatever order they lie. With a
            // 38-byte directory, 1000 bytes at 38 and 500 at 1038 give 1538.
            end = std::max<std::size_t>(end, static_cast<std::size_t>(last));
        }
        return end;
    }
    if (have >= 56 && U32(head) == 1 && U32(head + 40) == 0x464D4520) return U32(head + 48);  // " EMF"
    why = "not a bitmap, icon or enhanced metafile";
    return 0;
}

// The icon directory's entry nearest 32 × 32, deepest colours among equals.
std::size_t NearestIcon(const std::vector<std::uint8_t>& file) {
    // Needs a complete directory with at least one entry, which ClaimedSize has established.
    const std::size_t count = U16(file.data() + 4);
    std::size_t best = 0;
    long bestScore = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = file.data() + 6 + 16 * i;
        // A size byte cannot hold 256, so the format writes it as 0.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // Each pixel of distance costs 1000, far more than the usual colour depths add. A 32 × 32
        // image at 32 bits scores 1000032, at 8 bits 1000008, and 48 × 48 at 32 bits 968032.
        const long score = 1000000L - (std::labs(w - 32) + std::labs(h - 32)) * 1000L + U16(e + 6);
        // Strictly greater, so the first of equal entries wins.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

HRESULT MakeFromBytes(std::vector<std::uint8_t> file, REFIID riid, void** out) {
    std::string why;
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        const gdi::Calls& d = com::detail::Drawing();
        win32::DibImage dib;
        gdi::Image image;
        if (!d.ReadBmp(file.data(), file.size(), dib, why)) return Refuse(why);
        if (!d.ImageOfDib(dib, image)) return Refuse("the bitmap's pixels cannot be read");
        HBITMAP bmp = d.CreateBitmapOfImage(image);
        if (!bmp) return E_OUTOFMEMORY;
        return Hand(new Picture(PICTYPE_BITMAP, bmp, true, image.width, image.height), riid, out);
    }
    if (file.size() >= 6 && U16(file.data()) == 0 && U16(file.data() + 2) == 1) {
        const std::uint8_t* e = file.data() + 6 + 16 * NearestIcon(file);
        // ClaimedSize took the furthest image end as the file's length, so this range lies inside
        // the vector.
        const std::size_t at = U32(e + 12), n = U32(e + 8);
        win32::DibImage dib;
        if (!win32::ReadDib(file.data() + at, n, true, dib, why)) return Refuse("icon image: " + why);
        // The size is read before the image is moved into the icon. A DIB's height may be negative
        // to mark top-down rows, hence the absolute value.
        const LONG w = dib.width, h = std::labs(dib.height);
        HICON icon = win32::CreateIconOfDib(std::move(dib));
        if (!icon) return Refuse("the icon image has no pixels");
        return Hand(new Picture(PICTYPE_ICON, icon, true, w, h), riid, out);
    }
    // An enhanced metafile: its frame (0.01 mm) is the size; it must play.
    // The frame's edges are signed 32-bit; their differences need 64 bits.
    const auto edge = [&](std::size_t at) { return static_cast<std::int64_t>(static_cast<std::int32_t>(U32(file.data() + at))); };
    // Right minus left, then bottom minus top. Edges of -2147483648 and 2147483647 give
    // 4294967295, which the limit below refuses before the narrowing to LONG.
    const std::int64_t w64 = edge(32) - edge(24), h64 = edge(36) - edge(28);
    if (w64 <= 0 || h64 <= 0) return Refuse("the metafile's frame is empty");
    if (w64 > std::numeric_limits<std::int32_t>::max() || h64 > std::numeric_limits<std::int32_t>::max())
        return Refuse("the metafile's frame is too large");
    const LONG w = static_cast<LONG>(w64), h = static_cast<LONG>(h64);
    const gdi::Calls& d = com::detail::Drawing();
    // A trial run on a one-pixel bitmap: only whether the records play matters, and the pixels are
    // thrown away. Damaged records are thus refused at load time rather than at the first Render.
    HBITMAP probe = d.CreateBitmap(1, 1, 1, 32, nullptr);
    HDC dc = d.CreateCompatibleDC(nullptr);
    HGDIOBJ old = d.SelectObject(dc, reinterpret_cast<HGDIOBJ>(probe));
    const bool plays = d.PlayMetafile(dc, file.data(), file.size(), RECT{0, 0, 1, 1}, why);
    d.SelectObject(dc, old);
    d.DeleteDC(dc);
    DeleteObject(probe);
    if (!plays) return Refuse(why);
    return Hand(new Picture(std::move(file), w, h), riid, out);
}

}  // namespace

namespace com {

LONG PixelsToHimetric(LONG pixels) { return MulDivRound(pixels, 2540, 96); }
// Not an exact inverse for small values: 847 gives 32 pixels, but 1 gives 0.
LONG HimetricToPixels(LONG himetric) { return MulDivRound(himetric, 96, 2540); }

}  // namespace com

HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID riid, BOOL fOwn, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!desc) return Hand(new Picture(PICTYPE_NONE, nullptr, false, 0, 0), riid, out);
    if (desc->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
    switch (desc->picType) {
        case PICTYPE_BITMAP: {
            BITMAP bm{};
            // The query both tests the handle and fetches the size in pixels; an answer of another
            // length means it is not a bitmap.
            if (!desc->bmp.hbitmap ||
                com::detail::Drawing().GetObjectW(desc->bmp.hbitmap, sizeof bm, &bm) != sizeof bm)
                return E_INVALIDARG;
            return Hand(new Picture(PICTYPE_BITMAP, desc->bmp.hbitmap, fOwn != FALSE, bm.bmWidth, bm.bmHeight), riid,
                        out);
        }
        case PICTYPE_ICON: {
            // The icon's size comes from the image kept for its handle; a handle without one is
            // refused. No picture exists yet at that point, so the handle stays the caller's even
            // with fOwn set.
            const win32::DibImage* image = win32::ImageOf(desc->icon.hicon);
            if (!image) return E_INVALIDARG;
            return Hand(new Picture(PICTYPE_ICON, desc->icon.hicon, fOwn != FALSE, image->width, std::labs(image->height)),
                        riid, out);
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT OleLoadPicture(IStream* stream, LONG lSize, BOOL, REFIID riid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!stream || lSize < 0) return E_INVALIDARG;
    // The bytes the stream has left bound every claim.
    ULARGE_INTEGER here{}, end{};
    LARGE_INTEGER zero{};
    // Moving by zero from the current position and then from the end yields both offsets; the
    // stream is then put back where it was before any byte is read.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &here)) || FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)))
        return E_INVALIDARG;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    std::uint64_t left = end.QuadPart - here.QuadPart;
    if (lSize > 0) {
        if (static_cast<std::uint64_t>(lSize) > left)
            return Refuse("the size given, " + std::to_string(lSize) + " bytes, is more than the stream holds");
        // A size given by the caller narrows the limit for everything that follows.
        left = static_cast<std::uint64_t>(lSize);
    }
    std::uint8_t head[88];
    // Eight bytes cover the persisted header, and six are enough to recognise a BMP or an icon
    // directory.
    std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(left, 8));
    if (have < 6 || FAILED(ReadExactly(stream, head, have))) return Refuse("the stream is too short for a picture");
    if (head[0] == 'l' && head[1] == 't' && have == 8) {  // the persisted header and its count
        const std::uint64_t n = U32(head + 4);
        // Having read 8 bytes means left is at least 8, so the subtraction cannot wrap.
        if (n > left - 8)
            return Refuse("the header claims " + std::to_string(n) + " bytes, more than the stream's " +
                          std::to_string(left - 8));
        // From here on the limit is the count in the header, and head is refilled with the
        // picture's own first bytes. With 1000 bytes left, a count up to 992 is accepted.
        left = n;
        have = static_cast<std::size_t>(std::min<std::uint64_t>(left, 8));
        if (have < 6 || FAILED(ReadExactly(stream, head, have))) return Refuse("the picture's bytes are too few");
    }
    // Enough of the header to know the format and its size.
    const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof head)) - have;
    // Bitmaps and icons are already recognisable, so only other formats read on, up to 88 bytes in
    // all. For an icon this keeps head shorter than the smallest directory of 22 bytes, so
    // ClaimedSize never cuts off bytes it was given.
    if (!(head[0] == 'B' && head[1] == 'M') && !(U16(head) == 0 && U16(head + 2) == 1) && more > 0) {
        if (FAILED(ReadExactly(stream, head + have, more))) return Refuse("the picture's header ends early");
        have += more;
    }
    std::vector<std::uint8_t> prefix;
    std::string why;
    const std::size_t claimed = ClaimedSize(head, have, stream, static_cast<std::size_t>(left), prefix, why);
    if (claimed == 0) return Refuse(why);
    if (claimed > left)
        return Refuse("the header claims " + std::to_string(claimed) + " bytes, more than the stream's " +
                      std::to_string(left));
    // Only the icon path fills prefix. Either way it now holds exactly the picture's bytes taken
    // from the stream so far.
    if (prefix.empty()) prefix.assign(head, head + have);
    // Without this the resize below would cut bytes off, and claimed - already would wrap to a
    // huge count.
    if (claimed < prefix.size()) return Refuse("the header claims fewer bytes than it spans");
    const std::size_t already = prefix.size();
    // The allocation comes after the checks against left, so a false size in the header cannot
    // make it larger than the stream's remainder.
    prefix.resize(claimed);
    if (FAILED(ReadExactly(stream, prefix.data() + already, claimed - already)))
        return Refuse("the stream ends before the picture's " + std::to_string(claimed) + " bytes");
    return MakeFromBytes(std::move(prefix), riid, out);
}
