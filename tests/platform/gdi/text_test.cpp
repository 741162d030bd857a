// Text with the fixed-cell test fonts: extents n × cell, TextOut,
// DrawText's alignments, prefixes and CALCRECT.
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;
constexpr COLORREF kBlack = RGB(0, 0, 0);

TEST_F(Gdi, ExtentsAreCellMultiples) {
    HDC dc = Surface(4, 4);
    struct Case {
        int height, weight, cw, ch;
    };
    // Heights -11 and 13 lead to the same 6 x 13 cell, and the bold weight of the second must not
    // widen it.
    for (const Case c : {Case{-11, 400, 6, 13}, Case{13, 700, 6, 13}, Case{14, 400, 7, 14}, Case{-16, 400, 8, 16},
                         Case{20, 400, 10, 20}, Case{24, 400, 12, 24}}) {
        HFONT f = CreateFontW(c.height, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
        HGDIOBJ old = SelectObject(dc, f);
        SIZE s{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hello, W", 8, &s));
        EXPECT_EQ(s.cx, 8 * c.cw) << c.height;
        EXPECT_EQ(s.cy, c.ch) << c.height;
        SIZE narrow{};
        // The narrow call counts bytes; the accented letter is one byte here and so takes one
        // cell, like the other two.
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "IJ\xe9", 3, &narrow));  // é in the ANSI code page
        EXPECT_EQ(narrow.cx, 3 * c.cw);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        EXPECT_EQ(tm.tmHeight, c.ch);
        EXPECT_EQ(tm.tmAveCharWidth, c.cw);
        // The font leaves the context before it is deleted, and the context is clean for the next
        // case.
        SelectObject(dc, old);
        DeleteObject(f);
    }
}

// The 6x13 cells of "A&" at (0, 0), transparent: the font's own glyphs.
TEST_F(Gdi, TextOutGlyphGolden) {
    // Exactly two cells wide and one high, so the picture below holds the whole of both glyphs and
    // nothing else.
    HDC dc = Surface(12, 13);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 0, 0, u"A&", 2);
    EXPECT_EQ(Picture(dc, 12, 13, kBlack),
              "............\n"
              "............\n"
              "..#.........\n"
              ".#.#...#....\n"
              "#...#.#.#...\n"
              "#...#.#.#...\n"
              "#...#..#....\n"
              "#####.#.#...\n"
              "#...#.#..##.\n"
              "#...#.#..#..\n"
              "#...#..##.#.\n"
              "............\n"
              "............\n");
}

TEST_F(Gdi, TextOutOpaqueAndTransparent) {
    HDC dc = Surface(20, 13, 32, RGB(0, 0, 255));
    // A new context draws text opaque, so the background colour fills each whole cell, columns 0
    // to 11 for two letters. Column 12 is the first that must keep the blue.
    SetBkColor(dc, RGB(0, 255, 0));
    TextOutW(dc, 0, 0, u"ab", 2);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));   // the cell's background
    EXPECT_EQ(GetPixel(dc, 12, 0), RGB(0, 0, 255));  // beyond two cells
    HDC dc2 = Surface(20, 13, 32, RGB(0, 0, 255));
    SetBkMode(dc2, TRANSPARENT);
    SetTextColor(dc2, RGB(255, 255, 255));
    TextOutW(dc2, 0, 0, u"l", 1);
    EXPECT_EQ(GetPixel(dc2, 0, 0), RGB(0, 0, 255));
    // Counts the letter's pixels inside its one cell. A lower limit proves that something was
    // drawn without fixing the glyph's shape.
    int ink = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 6; ++x) ink += GetPixel(dc2, x, y) == RGB(255, 255, 255);
    EXPECT_GT(ink, 4);
}

// Draws the text once with DrawText and once with TextOut at the expected place, then compares the
// whole surfaces, so a stray pixel anywhere fails too.
TEST_F(Gdi, DrawTextAlignments) {
    // The places follow from the free space around the text: centred (60 - 18) / 2 = 21, right 60
    // - 18 = 42, middle (40 - 13) / 2 = 13 rounded down, bottom 40 - 13 = 27.
    struct Case {
        UINT format;
        int left;  // the text's cell start
        int top;
    };
    // 60 x 40 rectangle, "MMM" is 18 x 13.
    for (const Case c : {Case{DT_LEFT | DT_SINGLELINE, 0, 0}, Case{DT_CENTER | DT_SINGLELINE, 21, 0},
                         Case{DT_RIGHT | DT_SINGLELINE, 42, 0}, Case{DT_CENTER | DT_VCENTER | DT_SINGLELINE, 21, 13},
                         Case{DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 42, 27}}) {
        HDC dc = Surface(60, 40);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        RECT r{0, 0, 60, 40};
        const int h = DrawTextW(dc, u"MMM", 3, &r, c.format);
        // The height returned runs from the rectangle's top to the text's bottom, not just over
        // the line: 13 at the top, 26 in the middle, 40 at the bottom.
        EXPECT_EQ(h, c.top + 13) << c.format;
        HDC ref = Surface(60, 40);
        SetTextColor(ref, RGB(255, 255, 255));
        SetBkMode(ref, TRANSPARENT);
        TextOutW(ref, c.left, c.top, u"MMM", 3);
        EXPECT_EQ(gdi::PixelHash(reinterpret_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP))),
                  gdi::PixelHash(reinterpret_cast<HBITMAP>(GetCurrentObject(ref, OBJ_BITMAP))))
            << c.format;
    }
}

TEST_F(Gdi, CalcRectWritesNoPixels) {
    HDC dc = Surface(40, 40);
    RECT r{2, 3, 40, 40};
    SetTextColor(dc, RGB(255, 255, 255));
    // Two lines of 13 make 26, and the longer one, four cells of 6, makes 24. The rectangle keeps
    // its left and top, so its right becomes 26 and its bottom 29.
    const int h = DrawTextW(dc, u"ab\ncdef", -1, &r, DT_CALCRECT);
    EXPECT_EQ(h, 26);
    EXPECT_EQ(r.right, 2 + 24);
    EXPECT_EQ(r.bottom, 3 + 26);
    EXPECT_EQ(Picture(dc, 40, 40, kBlack), Picture(Surface(40, 40), 40, 40, kBlack));
    // Word breaking within the width.
    RECT w{0, 0, 30, 0};
    // Thirty pixels hold five cells, just enough for "aa bb"; "cc" goes to a second line. The
    // width stays at 30 and the bottom grows from 0 to 26.
    DrawTextW(dc, u"aa bb cc", -1, &w, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(w.bottom, 26);
    EXPECT_EQ(w.right, 30);
}

TEST_F(Gdi, PrefixesUnderlinedHiddenOrShown) {
    // The underline sits on the row below the baseline (6x13: ascent 11).
    auto underRow = [&](UINT format, const char16_t* text) {
        HDC dc = Surface(30, 13);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        RECT r{0, 0, 30, 13};
        DrawTextW(dc, text, -1, &r, format | DT_SINGLELINE);
        std::string row;
        // Looks at row 12 over three cells. In "abc" the marked letter b fills columns 6 to 11, so
        // an underline shows as the middle six marks.
        for (int x = 0; x < 18; ++x) row += GetPixel(dc, x, 12) != kBlack ? '#' : '.';
        return row;
    };
    EXPECT_EQ(underRow(0, u"a&bc"), "......######......");
    EXPECT_EQ(underRow(DT_HIDEPREFIX, u"a&bc"), "..................");
    EXPECT_EQ(underRow(DT_NOPREFIX, u"a&bc"), "..................");
    // Under DT_NOPREFIX the ampersand shows: four cells wide.
    HDC dc = Surface(4, 4);
    RECT r{0, 0, 100, 100};
    DrawTextW(dc, u"a&bc", -1, &r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.right, 24);
    // A doubled ampersand shows as one and a single one only marks the next letter, so "a&b" and
    // "c" remain: four cells, 24 pixels.
    RECT p{0, 0, 100, 100};
    DrawTextW(dc, u"a&&b&c", -1, &p, DT_CALCRECT);
    EXPECT_EQ(p.right, 24);
}

}  // namespace

namespace {

// The system mode (for people only): fontconfig's face gives text at all,
// and the test mode comes back with its cells.
TEST_F(Gdi, SystemFontModeDrawsAndTestModeReturns) {
    HDC dc = Surface(60, 20);
    // The mode is not tied to a context, and the other tests count on the fixed cells. It is
    // therefore set back before the first check below.
    gdi::SetFontMode(gdi::FontMode::System);
    SIZE s{};
    GetTextExtentPoint32W(dc, u"Hello", 5, &s);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, 0, 0, u"Hello", 5);
    gdi::SetFontMode(gdi::FontMode::Test);
    // The face depends on the machine, so only the presence of a size and of ink can be checked,
    // not exact numbers.
    EXPECT_GT(s.cx, 0);
    EXPECT_GT(s.cy, 0);
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) ink += GetPixel(dc, x, y) == RGB(255, 255, 255);
    EXPECT_GT(ink, 10);
    // The same context is measured again and must give 5 * 6 = 30, so it may not hold on to sizes
    // from the system face.
    GetTextExtentPoint32W(dc, u"Hello", 5, &s);
    EXPECT_EQ(s.cx, 30);
}

}  // namespace
