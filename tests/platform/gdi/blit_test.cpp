// Ternary raster operations from their truth tables, mono and colour
// blits, and StretchBlt's nearest-pixel rule.
#include <random>

#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

// The truth-table bit of code for one pattern, source and destination bit.
int TableBit(int code, int p, int s, int d) { return code >> (p << 2 | s << 1 | d) & 1; }

// Builds the colour a ternary code must give, one bit at a time. The three input bits index the
// code: with 0xB8, p=1, s=0 and d=1 give index 5, and bit 5 of 0xB8 is 1. Only 24 bits are filled,
// so the top byte stays 0.
COLORREF Expected(int code, COLORREF p, COLORREF s, COLORREF d) {
    COLORREF out = 0;
    for (int bit = 0; bit < 24; ++bit)
        out |= static_cast<COLORREF>(TableBit(code, p >> bit & 1, s >> bit & 1, d >> bit & 1)) << bit;
    return out;
}

struct Grid {
    COLORREF px[8][8];
};

// The mask clears the top byte, which in a COLORREF selects the palette forms instead of plain
// RGB.
Grid RandomGrid(std::mt19937& rng) {
    Grid g;
    for (auto& row : g.px)
        for (auto& v : row) v = rng() & 0xFFFFFF;
    return g;
}

void Paint(HDC dc, const Grid& g) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, g.px[y][x]);
}

TEST_F(Gdi, AllTernaryCodesFollowTheirTruthTable) {
    std::mt19937 rng(96);
    // 64 pixels of 24 bits give 1536 bit triples, so random data is practically sure to reach all
    // eight entries of a table. The fixed seed makes a failure repeat.
    const Grid P = RandomGrid(rng), S = RandomGrid(rng), D = RandomGrid(rng);
    HBITMAP patBitmap;
    HDC pat = Surface(8, 8, 32, 0, &patBitmap);
    Paint(pat, P);
    // The brush keeps a copy of the bitmap, so the pattern has to be painted before this call.
    HBRUSH brush = Keep(CreatePatternBrush(patBitmap));
    HDC src = Surface(8, 8);
    Paint(src, S);
    HDC dst = Surface(8, 8);
    HGDIOBJ old = SelectObject(dst, brush);
    // Counts each mismatch, but only the first five print a line: wrong++ runs only after the
    // comparison has failed.
    int wrong = 0;
    for (int code = 0; code < 256; ++code) {
        // Codes may read the destination, and the previous one has overwritten it, so it is
        // painted afresh.
        Paint(dst, D);
        ASSERT_TRUE(BitBlt(dst, 0, 0, 8, 8, src, 0, 0, static_cast<DWORD>(code) << 16));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (GetPixel(dst, x, y) != Expected(code, P.px[y][x], S.px[y][x], D.px[y][x]) && wrong++ < 5)
                    ADD_FAILURE() << "code " << code << " at " << x << "," << y;
    }
    EXPECT_EQ(wrong, 0);
    // PatBlt takes the codes without a source the same way.
    for (int code : {0x00, 0x05, 0x0F, 0x50, 0x55, 0x5A, 0xA0, 0xAF, 0xF0, 0xFA, 0xFF}) {
        Paint(dst, D);
        ASSERT_TRUE(PatBlt(dst, 0, 0, 8, 8, static_cast<DWORD>(code) << 16));
        // Source 0 stands for either value, because these codes repeat each pair of bits: 0x5A is
        // 01 01 10 10, so s=0 and s=1 pick equal entries.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(GetPixel(dst, x, y), Expected(code, P.px[y][x], 0, D.px[y][x])) << code;
    }
    SelectObject(dst, old);
}

// A code computed as another one must show: 0xB8 and 0xE2 differ.
TEST_F(Gdi, CodeB8IsNotE2) {
    HBITMAP pb;
    HDC pat = Surface(8, 8, 32, 0, &pb);
    SetPixel(pat, 0, 0, RGB(255, 255, 255));
    HBRUSH brush = Keep(CreatePatternBrush(pb));
    HDC src = Surface(8, 8, 32, RGB(255, 0, 0));
    HDC dst = Surface(8, 8, 32, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dst, brush);
    BitBlt(dst, 0, 0, 8, 8, src, 0, 0, 0x00B8074Au);
    // Under the white pattern pixel 0xB8 gives cyan and 0xE2 magenta; under the black one 0xB8
    // gives black and 0xE2 blue. Both columns therefore tell the codes apart.
    for (int x : {0, 1}) {
        const COLORREF p = x == 0 ? RGB(255, 255, 255) : 0;
        EXPECT_EQ(GetPixel(dst, x, 0), Expected(0xB8, p, RGB(255, 0, 0), RGB(0, 0, 255)));
        EXPECT_NE(GetPixel(dst, x, 0), Expected(0xE2, p, RGB(255, 0, 0), RGB(0, 0, 255)));
    }
    SelectObject(dst, old);
}

TEST_F(Gdi, MonoToColourTakesTextAndBackgroundColours) {
    HDC mono = Surface(8, 1, 1);
    for (int x = 0; x < 8; x += 2) SetPixel(mono, x, 0, RGB(255, 255, 255));  // 1 bits
    HDC dst = Surface(8, 1);
    // The colours belong to the destination DC when a mono source is expanded: 1 bits, the even
    // columns, take its background and 0 bits its text colour.
    SetTextColor(dst, RGB(10, 20, 30));
    SetBkColor(dst, RGB(200, 100, 50));
    BitBlt(dst, 0, 0, 8, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dst, 1, 0), RGB(10, 20, 30));
    // The background colour decides: a blit ignoring it shows here.
    SetBkColor(dst, RGB(1, 2, 3));
    BitBlt(dst, 0, 0, 8, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(1, 2, 3));
}

TEST_F(Gdi, ColourToMonoMarksTheSourceBackgroundColour) {
    HDC src = Surface(4, 1, 32, RGB(9, 9, 9));
    SetPixel(src, 1, 0, RGB(255, 0, 255));
    SetPixel(src, 3, 0, RGB(255, 0, 255));
    HDC mono = Surface(4, 1, 1);
    // In this direction the source DC's background colour counts: pixels equal to it become 1 and
    // the others 0. Columns 1 and 3 match, hence ".#.#"; the later change to RGB(9, 9, 9) inverts
    // the mask.
    SetBkColor(src, RGB(255, 0, 255));
    BitBlt(mono, 0, 0, 4, 1, src, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(mono, 4, 1, RGB(0, 0, 0)), ".#.#\n");
    SetBkColor(src, RGB(9, 9, 9));
    BitBlt(mono, 0, 0, 4, 1, src, 0, 0, SRCCOPY);
    EXPECT_EQ(Picture(mono, 4, 1, RGB(0, 0, 0)), "#.#.\n");
    // The mask idiom: SRCINVERT, SRCAND, SRCINVERT keeps the background
    // where the mask is 1 and shows the image where it is 0.
    HDC image = Surface(4, 1, 32, RGB(0, 200, 0));
    HDC back = Surface(4, 1, 32, RGB(50, 50, 50));
    // White for 1 and black for 0 make SRCAND keep or clear a whole pixel. In green, column 0 goes
    // 50 ^ 200 = 250, & 255 = 250, ^ 200 = 50; column 1 is cleared to 0 and ends as 200.
    SetBkColor(back, RGB(255, 255, 255));
    SetTextColor(back, RGB(0, 0, 0));
    BitBlt(back, 0, 0, 4, 1, image, 0, 0, SRCINVERT);
    BitBlt(back, 0, 0, 4, 1, mono, 0, 0, SRCAND);
    BitBlt(back, 0, 0, 4, 1, image, 0, 0, SRCINVERT);
    EXPECT_EQ(GetPixel(back, 0, 0), RGB(50, 50, 50));
    EXPECT_EQ(GetPixel(back, 1, 0), RGB(0, 200, 0));
}

TEST_F(Gdi, MonoPatternBrushTakesTextForZeroAndBackgroundForOne) {
    const BYTE rows[4] = {0x80, 0x00, 0x40, 0x00};  // a 2 x 2 checker, word-aligned rows
    HBITMAP checker = CreateBitmap(2, 2, 1, 1, rows);
    HBRUSH brush = Keep(CreatePatternBrush(checker));
    EXPECT_TRUE(DeleteObject(checker));  // the brush keeps its own copy
    HDC dc = Surface(4, 2);
    // The colours are the reverse of the usual look, so swapped roles would show. Row 0 holds bits
    // 1, 0 and comes out black, white, which Picture prints as ".#".
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    RECT r{0, 0, 4, 2};
    FillRect(dc, &r, brush);
    EXPECT_EQ(Picture(dc, 4, 2, RGB(0, 0, 0)), ".#.#\n#.#.\n");
}

TEST_F(Gdi, StretchNearestPixelAtTheRatios) {
    struct Case {
        int from, to;
        std::vector<int> picks;  // the source column of each destination column
    };
    // All four lists fit one rule: take the source pixel under the destination pixel's centre, and
    // the left one when the centre falls on a boundary. For 7 to 3 the centres are 1.17, 3.5 and
    // 5.83, giving 1, 3, 5; for 8 to 4 they are exactly 1, 3, 5, 7, giving 0, 2, 4, 6.
    const Case cases[] = {{4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {8, 4, {0, 2, 4, 6}}, {3, 7, {0, 0, 1, 1, 1, 2, 2}},
                          {7, 3, {1, 3, 5}}};
    for (const Case& c : cases) {
        HDC src = Surface(c.from, 1);
        for (int x = 0; x < c.from; ++x) SetPixel(src, x, 0, RGB(x * 10, 0, 0));
        HDC dst = Surface(c.to, c.to);
        // Without this mode shrinking would combine the dropped pixels with the kept ones instead
        // of leaving them out.
        SetStretchBltMode(dst, COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(dst, 0, 0, c.to, c.to, src, 0, 0, c.from, 1, SRCCOPY));
        for (int x = 0; x < c.to; ++x)
            for (int y : {0, c.to - 1}) EXPECT_EQ(GetPixel(dst, x, y), RGB(c.picks[x] * 10, 0, 0)) << c.from << "->" << c.to;
    }
}

TEST_F(Gdi, StretchMirrorsOnANegativeWidth) {
    HDC src = Surface(3, 1);
    for (int x = 0; x < 3; ++x) SetPixel(src, x, 0, RGB(x + 1, 0, 0));
    HDC dst = Surface(3, 1);
    SetStretchBltMode(dst, COLORONCOLOR);
    // From x = 3 a width of -3 covers columns 2 down to 0, so source column 0 lands in column 2.
    StretchBlt(dst, 3, 0, -3, 1, src, 0, 0, 3, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst, 0, 0), RGB(3, 0, 0));
    EXPECT_EQ(GetPixel(dst, 2, 0), RGB(1, 0, 0));
}

TEST_F(Gdi, BlitWithinOneBitmapReadsTheOldPixels) {
    HDC dc = Surface(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(dc, x, 0, RGB(x + 1, 0, 0));
    // Source and destination overlap by two columns. Copying left to right in place would spread
    // the first pixel's 1 over columns 1 to 3 instead of giving 1, 2, 3.
    BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, 0), RGB(x, 0, 0));
}

}  // namespace

namespace {

// A bottom-up DIB section's first row in memory is the bitmap's last.
TEST_F(Gdi, BottomUpSectionRowsFromTheBottom) {
    BITMAPINFO bi{};
    // The positive height of 2 makes the section bottom-up, so memory row 0 is y = 1.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = Keep(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_NE(bits, nullptr);
    static_cast<std::uint8_t*>(bits)[2] = 0xFF;  // memory row 0, pixel 0: red
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Drawing on a 1-bit bitmap picks the nearer of its two colours; a fresh
// memory DC holds a 1 x 1 one-bit bitmap, so its compatible bitmaps are 1-bit.
TEST_F(Gdi, MonoSurfacesTakeTheNearerColour) {
    HDC dc = Surface(2, 1, 1);
    HBRUSH light = Keep(CreateSolidBrush(RGB(200, 200, 200))), dark = Keep(CreateSolidBrush(RGB(60, 60, 60)));
    RECT a{0, 0, 1, 1}, b{1, 0, 2, 1};
    FillRect(dc, &a, light);
    FillRect(dc, &b, dark);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP c = Keep(CreateCompatibleBitmap(fresh, 4, 4));
    BITMAP info{};
    GetObjectW(c, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    DeleteDC(fresh);
}

}  // namespace
