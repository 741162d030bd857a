// Picture streams: the input as a stream through OleLoadPicture, whole and
// with its own length given, and what it accepts rendered into 32 x 32.
// Every refusal must be clean and leave nothing behind.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/picture.h"
#include "platform/com/stream.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/bytes.h"

namespace {

void Render(IPicture* p) {
    LONG w = 0, h = 0;
    p->get_Width(&w);
    p->get_Height(&h);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    p->Render(dc, 0, 0, 32, 32, 0, h, w, -h, nullptr);
    p->Render(dc, -4, 3, 7, 40, w / 3, h / 2, w / 2, -h / 3, nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}

void Load(const std::uint8_t* data, std::size_t size, LONG given) {
    IStream* s = nullptr;
    if (FAILED(com::CreateMemoryStream(data, size, &s))) return;
    IPicture* p = nullptr;
    if (SUCCEEDED(OleLoadPicture(s, given, FALSE, IID_IPicture, reinterpret_cast<void**>(&p))) && p) {
        Render(p);
        p->Release();
    }
    s->Release();
}

std::vector<std::uint8_t> SmallBmp() {
    win32::ByteWriter b;
    b.U16(0x4D42);
    b.U32(14 + 40 + 16);
    b.U32(0);
    b.U32(14 + 40);
    b.U32(40);
    b.U32(2);
    b.U32(2);
    b.U16(1);
    b.U16(24);
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (int i = 0; i < 4; ++i) b.U32(0x00336699u + static_cast<std::uint32_t>(i));
    return b.Take();
}

}  // namespace

QUILLON_FUZZ_SEEDS(picture_stream) {
    const std::vector<std::uint8_t> bmp = SmallBmp();
    w.Put("picture_stream", bmp);
    // The persisted form: "lt", then the count.
    win32::ByteWriter lt;
    lt.U16(0x746C);
    lt.U16(0);
    lt.U32(static_cast<std::uint32_t>(bmp.size()));
    lt.Bytes(bmp.data(), bmp.size());
    w.Put("picture_stream", lt.Take());
    // A 2 x 2 32-bit icon.
    win32::ByteWriter ico;
    ico.U16(0);
    ico.U16(1);
    ico.U16(1);
    ico.U8(2);
    ico.U8(2);
    ico.U16(0);
    ico.U16(1);
    ico.U16(32);
    ico.U32(40 + 16 + 8);
    ico.U32(22);
    ico.U32(40);
    ico.U32(2);
    ico.U32(4);
    ico.U16(1);
    ico.U16(32);
    for (int i = 0; i < 6; ++i) ico.U32(0);
    for (int i = 0; i < 4; ++i) ico.U32(0xFF102030u);
    ico.U32(0x80);
    ico.U32(0);
    w.Put("picture_stream", ico.Take());
    // An enhanced metafile of one rectangle, its frame 529 HIMETRIC.
    win32::ByteWriter emf;
    for (std::uint32_t v : {1u, 88u, 0u, 0u, 19u, 19u, 0u, 0u, 529u, 529u, 0x464D4520u, 0x10000u, 88u + 24u + 20u, 3u})
        emf.U32(v);
    emf.U16(1);
    emf.U16(0);
    for (int i = 0; i < 7; ++i) emf.U32(0);
    for (std::uint32_t v : {43u, 24u, 2u, 2u, 15u, 12u, 14u, 20u, 0u, 16u, 20u}) emf.U32(v);
    w.Put("picture_stream", emf.Take());
}

QUILLON_FUZZ_TARGET(picture_stream) {
    Load(data, size, 0);
    if (size > 1) Load(data, size, static_cast<LONG>(size / 2));
    return 0;
}
