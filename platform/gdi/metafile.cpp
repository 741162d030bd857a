// Enhanced metafiles: the record subset picture pages draw, played through
// the drawing calls with the header's bounds mapped onto a rectangle.
#include <algorithm>
#include <vector>

#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"

namespace {

// The type number that opens each record. PlayMetafile handles kHeader and kEof itself, so a
// second header inside the file reaches Record's default case and fails.
enum : std::uint32_t {
    kHeader = 1,
    kPolygon = 3,
    kPolyline = 4,
    kEof = 14,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveTo = 27,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kLineTo = 54,
    kBitBlt = 76,
    kStretchDiBits = 81,
    kCreateFont = 82,
    kExtTextOutW = 84,
    kPolygon16 = 86,
    kPolyline16 = 87,
};

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// Set in an object index that names a stock object rather than a slot of the table: 0x80000005 is
// stock object 5.
constexpr std::uint32_t kStockBit = 0x80000000u;
// Caps the point array of one record, and keeps the byte count worked out in Points small.
constexpr std::size_t kMaxPoints = 1u << 20;

// A coordinate within ±2^27, as the drawing calls take them.
int Coord(std::int64_t v) {
    // Clamping happens in 64 bits before the narrowing cast, so a far-off point stays on its own
    // side instead of wrapping round.
    constexpr std::int64_t kMax = std::int64_t{1} << 27;
    return static_cast<int>(std::clamp(v, -kMax, kMax));
}

// State of one playback. A record's object index is used directly as the position in objects, and
// slot 0 stays null because Store refuses it. Objects still in the table at the end are deleted by
// PlayMetafile, not by a destructor.
struct Player {
    HDC dc = nullptr;
    RECT bounds{};  // the header's, inclusive
    RECT frame{};
    std::vector<HGDIOBJ> objects;
    std::string why;

    // Maps linearly from the bounds to the frame. Bounds 0 to 99 are 100 wide because both ends
    // count; with a frame from 10 to 60, x = 50 gives 10 + 50 * 50 / 100 = 35. The minimum of 1
    // keeps empty or reversed bounds from dividing by zero or flipping the picture.
    int X(std::int64_t x) const {
        const std::int64_t bw = std::max<std::int64_t>(1, std::int64_t{bounds.right} - bounds.left + 1);
        return Coord(frame.left + (x - bounds.left) * (std::int64_t{frame.right} - frame.left) / bw);
    }
    int Y(std::int64_t y) const {
        const std::int64_t bh = std::max<std::int64_t>(1, std::int64_t{bounds.bottom} - bounds.top + 1);
        return Coord(frame.top + (y - bounds.top) * (std::int64_t{frame.bottom} - frame.top) / bh);
    }
    // A length is the distance between two mapped points, measured from the left bound. With the
    // numbers above, 50 gives 35 - 10 = 25. A negative length stays negative.
    int W(std::int64_t w) const { return X(std::int64_t{bounds.left} + w) - X(bounds.left); }
    int H(std::int64_t h) const { return Y(std::int64_t{bounds.top} + h) - Y(bounds.top); }

    // Returns false so that callers can write "return Fail(...)". PlayMetafile puts "metafile "
    // before the text.
    bool Fail(const std::string& what) {
        why = what;
        return false;
    }
    // The object slot of a record's index, or null when out of range.
    HGDIOBJ* Slot(std::uint32_t index) { return index < objects.size() ? &objects[index] : nullptr; }
    // Takes ownership of object even when it fails, so the create records need no cleanup of their
    // own. Index 0 is reserved in the format: a table of 4 handles accepts 1 to 3.
    bool Store(std::uint32_t index, HGDIOBJ object) {
        HGDIOBJ* slot = Slot(index);
        if (slot == nullptr || index == 0) {
            if (object) DeleteObject(object);
            return Fail("object index " + std::to_string(index) + " outside the header's table");
        }
        // A record may reuse an index without deleting it first; the earlier object would
        // otherwise leak.
        if (*slot) DeleteObject(*slot);
        *slot = object;
        return object != nullptr || Fail("object " + std::to_string(index) + " cannot be made");
    }

    // Shared by the 16-bit and 32-bit point records; type decides whether the shape is a closed
    // polygon or an open line. The first 16 bytes, the record's own bounds, are skipped.
    bool Points(win32::ByteReader& r, std::uint32_t type, bool small) {
        r.Bytes(16);
        const std::uint32_t n = r.U32();
        // The count is checked against the bytes left before the array is allocated: 3 small
        // points need 12 bytes, 3 large ones 24. The cap is tested first, so the product stays in
        // range.
        if (!r.Ok() || n > kMaxPoints || n * std::size_t{small ? 4u : 8u} > r.Left())
            return Fail("record " + std::to_string(type) + " of " + std::to_string(n) + " points cut short");
        std::vector<POINT> pts(n);
        for (POINT& p : pts) {
            // The cast through int16 keeps the sign, so 0xFFFF is -1 and not 65535. x and y are
            // read in separate statements because each read moves the reader on.
            const std::int32_t x = small ? static_cast<std::int16_t>(r.U16()) : static_cast<std::int32_t>(r.U32());
            const std::int32_t y = small ? static_cast<std::int16_t>(r.U16()) : static_cast<std::int32_t>(r.U32());
            p = POINT{X(x), Y(y)};
        }
        if (type == kPolygon || type == kPolygon16) Polygon(dc, pts.data(), static_cast<int>(n));
        else Polyline(dc, pts.data(), static_cast<int>(n));
        return true;
    }

    // A DIB inside the record (header at offBmi, rows at offBits) drawn into
    // the destination by the code.
    bool Dib(const std::uint8_t* rec, std::size_t size, std::uint32_t offBmi, std::uint32_t cbBmi,
             std::uint32_t offBits, std::uint32_t cbBits, int x, int y, int cx, int cy, int sx, int sy, int scx,
             int scy, DWORD rop) {
        // A record without a bitmap is a plain fill: the raster operation is applied with the
        // current brush alone.
        if (cbBmi == 0) {
            PatBlt(dc, x, y, cx, cy, rop);
            return true;
        }
        // Offsets count from the start of the record, including its type and size. Requiring
        // offBits >= offBmi keeps the subtractions below from wrapping. For offBmi 100, offBits
        // 140 and cbBits 400, ReadDib gets 440 bytes with the rows at 40.
        if (std::uint64_t{offBmi} + cbBmi > size || std::uint64_t{offBits} + cbBits > size || offBits < offBmi)
            return Fail("bitmap outside its record");
        win32::DibImage image;
        std::string cause;
        if (!win32::ReadDib(rec + offBmi, offBits + cbBits - offBmi, false, image, cause, offBits - offBmi))
            return Fail(cause);
        gdi::Image pixels;
        if (!gdi::ImageOfDib(image, pixels)) return Fail("bitmap of an unknown form");
        HBITMAP b = gdi::CreateBitmapOfImage(pixels);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, b);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, cx, cy, src, sx, sy, scx, scy, rop);
        // A bitmap must not be deleted while selected into a DC, so the old one goes back first,
        // then the DC and the bitmap are released.
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(b);
        return true;
    }

    // size must be at least 8, which PlayMetafile checks. The reader starts after type and size,
    // while rec keeps pointing at the record's start for the offsets stored inside it. Cases that
    // break end at the common length check at the bottom.
    bool Record(std::uint32_t type, const std::uint8_t* rec, std::size_t size) {
        win32::ByteReader r(rec + 8, size - 8);
        switch (type) {
            case kPolygon:
            case kPolyline: return Points(r, type, false);
            case kPolygon16:
            case kPolyline16: return Points(r, type, true);
            case kSetBkMode: SetBkMode(dc, static_cast<int>(r.U32())); break;
            case kSetPolyFillMode: SetPolyFillMode(dc, static_cast<int>(r.U32())); break;
            case kSetRop2: SetROP2(dc, static_cast<int>(r.U32())); break;
            case kSetTextAlign: SetTextAlign(dc, r.U32()); break;
            case kSetTextColor: SetTextColor(dc, r.U32()); break;
            case kSetBkColor: SetBkColor(dc, r.U32()); break;
            case kMoveTo: {
                // Declarators in one declaration are initialised left to right, so x is read
                // before y. The same holds for the longer lists below.
                const auto x = static_cast<std::int32_t>(r.U32()), y = static_cast<std::int32_t>(r.U32());
                MoveToEx(dc, X(x), Y(y), nullptr);
                break;
            }
            case kLineTo: {
                const auto x = static_cast<std::int32_t>(r.U32()), y = static_cast<std::int32_t>(r.U32());
                LineTo(dc, X(x), Y(y));
                break;
            }
            case kSaveDc: SaveDC(dc); break;
            // The cast turns 0xFFFFFFFF into -1, which means the most recently saved state.
            case kRestoreDc: RestoreDC(dc, static_cast<int>(r.U32())); break;
            case kSelectObject: {
                const std::uint32_t index = r.U32();
                // With the high bit removed, the rest is a stock object number, accepted up to
                // DC_PEN. Such objects never enter the table, so they are never deleted here.
                if (index & kStockBit) {
                    const std::uint32_t stock = index & ~kStockBit;
                    if (stock > DC_PEN) return Fail("stock object " + std::to_string(stock) + " unknown");
                    SelectObject(dc, GetStockObject(static_cast<int>(stock)));
                    break;
                }
                HGDIOBJ* slot = Slot(index);
                if (slot == nullptr || *slot == nullptr) return Fail("object " + std::to_string(index) + " not made");
                SelectObject(dc, *slot);
                break;
            }
            case kDeleteObject: {
                const std::uint32_t index = r.U32();
                HGDIOBJ* slot = Slot(index);
                if (slot == nullptr || *slot == nullptr) return Fail("object " + std::to_string(index) + " not made");
                // A selected object gives way to the stock one of its kind first.
                const DWORD kind = GetObjectType(*slot);
                // The table only ever receives pens, brushes and fonts, so whatever is neither pen
                // nor brush is treated as a font.
                if (GetCurrentObject(dc, kind) == *slot)
                    SelectObject(dc, GetStockObject(kind == OBJ_PEN ? BLACK_PEN : kind == OBJ_BRUSH ? WHITE_BRUSH : SYSTEM_FONT));
                // Clearing the slot afterwards stops the cleanup in PlayMetafile from deleting the
                // object twice, and makes a later selection fail as "not made".
                DeleteObject(*slot);
                *slot = nullptr;
                break;
            }
            case kCreatePen: {
                const std::uint32_t index = r.U32();
                // Braces guarantee left-to-right evaluation, so style, both width values and
                // colour come off the reader in record order. Function arguments would not promise
                // that.
                LOGPEN lp{r.U32(), POINT{static_cast<LONG>(r.U32()), static_cast<LONG>(r.U32())}, r.U32()};
                // Leaves the switch without making an object; the check at the end then reports
                // the record as cut short.
                if (!r.Ok()) break;
                return Store(index, reinterpret_cast<HGDIOBJ>(CreatePenIndirect(&lp)));
            }
            case kCreateBrush: {
                const std::uint32_t index = r.U32();
                LOGBRUSH lb{r.U32(), r.U32(), r.U32()};
                if (!r.Ok()) break;
                // Hatched and patterned brushes fail the whole picture rather than being drawn as
                // something else.
                if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL) return Fail("brush style " + std::to_string(lb.lbStyle) + " cannot draw");
                return Store(index, reinterpret_cast<HGDIOBJ>(CreateBrushIndirect(&lb)));
            }
            case kCreateFont: {
                const std::uint32_t index = r.U32();
                LOGFONTW lf{};
                lf.lfHeight = static_cast<LONG>(r.U32());
                lf.lfWidth = static_cast<LONG>(r.U32());
                lf.lfEscapement = static_cast<LONG>(r.U32());
                lf.lfOrientation = static_cast<LONG>(r.U32());
                lf.lfWeight = static_cast<LONG>(r.U32());
                lf.lfItalic = r.U8();
                lf.lfUnderline = r.U8();
                lf.lfStrikeOut = r.U8();
                lf.lfCharSet = r.U8();
                // Skips output precision, clip precision, quality and pitch, which stay 0 from the
                // initialiser. The face name follows directly.
                r.Bytes(4);
                for (WCHAR& c : lf.lfFaceName) c = r.U16();
                if (!r.Ok()) break;
                return Store(index, reinterpret_cast<HGDIOBJ>(CreateFontIndirectW(&lf)));
            }
            case kRectangle:
            case kEllipse: {
                const auto l = static_cast<std::int32_t>(r.U32()), t = static_cast<std::int32_t>(r.U32());
                const auto rt = static_cast<std::int32_t>(r.U32()), b = static_cast<std::int32_t>(r.U32());
                if (!r.Ok()) break;
                if (type == kRectangle) Rectangle(dc, X(l), Y(t), X(rt), Y(b));
                else Ellipse(dc, X(l), Y(t), X(rt), Y(b));
                break;
            }
            case kExtTextOutW: {
                // Passes over the bounds (16 bytes) and the graphics mode with its two scales
                // (12). The reference point, character count and string offset come next.
                r.Bytes(16 + 12);
                const auto x = static_cast<std::int32_t>(r.U32()), y = static_cast<std::int32_t>(r.U32());
                const std::uint32_t n = r.U32(), off = r.U32();
                // The offset counts from the record's start and each character takes two bytes:
                // offset 76 with 5 characters ends at 86. The 64-bit sum cannot wrap, and passing
                // it also limits the allocation of text.
                if (!r.Ok() || off < 8 || std::uint64_t{off} + 2ull * n > size) return Fail("text outside its record");
                std::u16string text(n, u'\0');
                // Joins the bytes by hand, low byte first, so the string may start at an odd
                // address.
                for (std::uint32_t i = 0; i < n; ++i)
                    text[i] = static_cast<char16_t>(rec[off + 2 * i] | rec[off + 2 * i + 1] << 8);
                TextOutW(dc, X(x), Y(y), text.data(), static_cast<int>(n));
                break;
            }
            case kBitBlt: {
                r.Bytes(16);
                const auto x = static_cast<std::int32_t>(r.U32()), y = static_cast<std::int32_t>(r.U32());
                const auto cx = static_cast<std::int32_t>(r.U32()), cy = static_cast<std::int32_t>(r.U32());
                const DWORD rop = r.U32();
                const auto sx = static_cast<std::int32_t>(r.U32()), sy = static_cast<std::int32_t>(r.U32());
                r.Bytes(24 + 4 + 4);
                const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
                if (!r.Ok()) break;
                // This record has one size for both sides. The source keeps it in bitmap pixels
                // while the destination is scaled to the frame, so an equal-sized copy becomes a
                // stretch.
                return Dib(rec, size, offBmi, cbBmi, offBits, cbBits, X(x), Y(y), W(cx), H(cy), sx, sy, cx, cy, rop);
            }
            case kStretchDiBits: {
                // Here the source rectangle comes before the bitmap offsets, and the destination
                // size comes last, after the raster operation. The value skipped in between is the
                // colour usage.
                r.Bytes(16);
                const auto x = static_cast<std::int32_t>(r.U32()), y = static_cast<std::int32_t>(r.U32());
                const auto sx = static_cast<std::int32_t>(r.U32()), sy = static_cast<std::int32_t>(r.U32());
                const auto scx = static_cast<std::int32_t>(r.U32()), scy = static_cast<std::int32_t>(r.U32());
                const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
                r.U32();
                const DWORD rop = r.U32();
                const auto cx = static_cast<std::int32_t>(r.U32()), cy = static_cast<std::int32_t>(r.U32());
                if (!r.Ok()) break;
                return Dib(rec, size, offBmi, cbBmi, offBits, cbBits, X(x), Y(y), W(cx), H(cy), sx, sy, scx, scy, rop);
            }
            default: return Fail("cannot draw record type " + std::to_string(type));
        }
        // Reads past the end are caught here for the cases that did not test the reader
        // themselves.
        return r.Ok() || Fail("record " + std::to_string(type) + " cut short");
    }
};

}  // namespace

namespace gdi {

// Checks the header, then plays record after record until the end record. Each record is drawn as
// it is met, so after a failure whatever came before it is already on the DC.
bool PlayMetafile(HDC hdc, const std::uint8_t* data, std::size_t size, const RECT& frame, std::string& why) {
    win32::ByteReader h(data, size);
    const std::uint32_t type = h.U32(), recordSize = h.U32();
    Player p;
    p.dc = hdc;
    p.bounds.left = static_cast<LONG>(h.U32());
    p.bounds.top = static_cast<LONG>(h.U32());
    p.bounds.right = static_cast<LONG>(h.U32());
    p.bounds.bottom = static_cast<LONG>(h.U32());
    h.Bytes(16);
    const std::uint32_t signature = h.U32();
    // Version, total bytes and record count are passed over; the loop goes by the real size and
    // the end record instead.
    h.U32();
    h.U32();
    h.U32();
    const std::uint16_t handles = h.U16();
    // 88 bytes is the shortest header form. Longer ones are accepted, since playback starts at
    // recordSize, wherever the header says it ends.
    if (!h.Ok() || type != kHeader || signature != kSignature || recordSize < 88 || recordSize > size ||
        recordSize % 4) {
        why = "not an enhanced metafile";
        return false;
    }
    p.frame = frame;
    // The header's handle count includes the reserved index 0. At least one slot is made even if
    // it says 0.
    p.objects.assign(std::max<std::size_t>(handles, 1), nullptr);
    const int saved = SaveDC(hdc);
    bool ok = true;
    std::size_t at = recordSize;
    bool ended = false;
    while (ok && at < size && !ended) {
        win32::ByteReader r(data + at, size - at);
        const std::uint32_t t = r.U32(), n = r.U32();
        // A size under 8 could stall the loop or wrap the size - 8 in Record. at < size holds
        // here, so size - at is at least 1.
        if (!r.Ok() || n < 8 || n % 4 || n > size - at) {
            ok = p.Fail("record at " + std::to_string(at) + " cut short");
            break;
        }
        if (t == kEof) ended = true;
        else ok = p.Record(t, data + at, n);
        at += n;
    }
    if (ok && !ended) ok = p.Fail("no end-of-file record");
    // Must come before the deletions: restoring the DC brings back its earlier objects, so the
    // ones made by the records are no longer selected. The saved level also undoes saves the
    // records left open.
    RestoreDC(hdc, saved);
    for (HGDIOBJ o : p.objects)
        if (o) DeleteObject(o);
    if (!ok) why = "metafile " + p.why;
    return ok;
}

}  // namespace gdi
