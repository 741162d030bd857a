// Primitive goldens drawn by hand from the integer rules, and the objects'
// ownership rules.
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;
// Untouched surface pixels have this colour, and Picture prints it as '.'.
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The start point is drawn and the end point is not: 0 to 5 sets columns 0 to 4, and a line ending
// where it starts sets nothing.
TEST_F(Gdi, LineLeavesOutItsLastPixel) {
    HDC dc = Surface(8, 3);
    HPEN pen = Keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 5, 0);
    MoveToEx(dc, 0, 2, nullptr);
    LineTo(dc, 0, 2);  // no pixel at all
    EXPECT_EQ(Picture(dc, 8, 3, kBlack), "#####...\n........\n........\n");
    SelectObject(dc, old);
}

// Far-off coordinates cost the visible pixels only, and land where the
// whole line would.
TEST_F(Gdi, FarLinesAndEllipsesDrawOnlyWhatShows) {
    HDC dc = Surface(8, 4);
    HPEN pen = Keep(CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
    HGDIOBJ old = SelectObject(dc, pen);
    // The pen is 3 wide and centred on y = 1, so rows 0 to 2 are covered and row 3 stays black.
    MoveToEx(dc, -1000000000, 1, nullptr);
    LineTo(dc, 1000000000, 1);
    EXPECT_EQ(Picture(dc, 8, 4, kBlack), "########\n########\n########\n........\n");
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // These bounds are 4,000,000,000 apart, more than a signed 32-bit int holds, so the extents
    // need wider arithmetic.
    Ellipse(dc, -2000000000, -2000000000, 2000000000, 2000000000);
    SelectObject(dc, old);
    // A diagonal starting far off: its visible pixels are those of x = y.
    HDC d2 = Surface(4, 4);
    SelectObject(d2, GetStockObject(WHITE_PEN));
    // Both ends lie on x = y, so clipping must not shift the line by even one pixel; stepping from
    // the wrong entry point would break the diagonal.
    MoveToEx(d2, -100000, -100000, nullptr);
    LineTo(d2, 100000, 100000);
    EXPECT_EQ(Picture(d2, 4, 4, kBlack), "#...\n.#..\n..#.\n...#\n");
    SelectObject(d2, GetStockObject(BLACK_PEN));
}

TEST_F(Gdi, RectangleFramesItsSizeAndNullPenFillsOneLess) {
    HDC dc = Surface(6, 4);
    HPEN pen = Keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the inside untouched, so only the frame shows. The right and bottom
    // bounds are exclusive: 4 by 3 covers columns 0 to 3 and rows 0 to 2.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, 4, 3);
    EXPECT_EQ(Picture(dc, 6, 4, kBlack), "####..\n#..#..\n####..\n......\n");
    HDC dc2 = Surface(6, 4);
    SelectObject(dc2, GetStockObject(NULL_PEN));
    SelectObject(dc2, GetStockObject(WHITE_BRUSH));
    // No border is drawn, yet the column and row it would have used stay unfilled: the fill covers
    // [0, 3) x [0, 2).
    Rectangle(dc2, 0, 0, 4, 3);
    EXPECT_EQ(Picture(dc2, 6, 4, kBlack), "###...\n###...\n......\n......\n");
    SelectObject(dc2, GetStockObject(BLACK_PEN));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

TEST_F(Gdi, PolygonAlternateAndWinding) {
    // A pentagram-like self-crossing outline: two overlapping squares drawn
    // as one path; the overlap is a hole under ALTERNATE only.
    const POINT pts[] = {{0, 0}, {6, 0}, {6, 4}, {2, 4}, {2, 2}, {8, 2}, {8, 6}, {0, 6}};
    // The overlap is columns 2 to 5 of rows 2 and 3. A ray leaving it to the right crosses two
    // edges, an even number, so ALTERNATE leaves it empty; both edges run the same way, so the
    // winding number is 2 and WINDING fills it.
    for (int mode : {ALTERNATE, WINDING}) {
        HDC dc = Surface(9, 7);
        SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SetPolyFillMode(dc, mode);
        Polygon(dc, pts, 8);
        const std::string want = mode == ALTERNATE ? "######...\n######...\n##....##.\n##....##.\n########.\n########.\n.........\n"
                                                   : "######...\n######...\n########.\n########.\n########.\n########.\n.........\n";
        EXPECT_EQ(Picture(dc, 9, 7, kBlack), want) << mode;
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, oldBrush);
    }
}

// DrawEdge's rings by system colour: outer ring first, inner inside it; the
// bottom-right colour takes the top-right and bottom-left corners.
std::string Colours(HDC dc, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // The comparisons run in order, so where two system colours are equal the earlier
            // letter wins, and plain black counts only after all of them. A '?' occurs in no
            // expected picture, so an unknown colour fails the test.
            char k = '?';
            if (c == GetSysColor(COLOR_BTNHIGHLIGHT)) k = 'H';
            else if (c == GetSysColor(COLOR_BTNSHADOW)) k = 'S';
            else if (c == GetSysColor(COLOR_3DDKSHADOW)) k = 'D';
            else if (c == GetSysColor(COLOR_3DLIGHT)) k = 'L';
            else if (c == GetSysColor(COLOR_BTNFACE)) k = 'F';
            else if (c == kBlack) k = '.';
            out += k;
        }
        out += '\n';
    }
    return out;
}

TEST_F(Gdi, DrawEdgeRings) {
    struct Case {
        UINT edge, flags;
        const char* want;
    };
    // Each picture is read from the outside in. BF_RECT alone leaves the middle untouched ('.'),
    // BF_MIDDLE fills it with the face colour, and BF_LEFT draws just the left column of each ring
    // over the full height.
    const Case cases[] = {
        {BDR_SUNKENOUTER, BF_RECT, "SSSH\nS..H\nS..H\nHHHH\n"},
        {BDR_RAISEDINNER, BF_RECT, "HHHS\nH..S\nH..S\nSSSS\n"},
        {EDGE_ETCHED, BF_RECT, "SSSSH\nSHHSH\nSH.SH\nSSSSH\nHHHHH\n"},
        {EDGE_ETCHED, BF_RECT | BF_FLAT, "SSSSS\nSFFFS\nSF.FS\nSFFFS\nSSSSS\n"},
        {EDGE_SUNKEN, BF_LEFT, "SD...\nSD...\nSD...\nSD...\nSD...\n"},
        {EDGE_RAISED, BF_RECT | BF_MIDDLE, "LLLLD\nLHHSD\nLHFSD\nLSSSD\nDDDDD\n"},
    };
    for (const Case& c : cases) {
        // The pictures are square, so the first line's length serves as width and height: "SSSH"
        // gives 4.
        const int n = std::string(c.want).find('\n');
        HDC dc = Surface(n, n);
        RECT r{0, 0, n, n};
        DrawEdge(dc, &r, c.edge, c.flags);
        EXPECT_EQ(Colours(dc, n, n), c.want) << c.edge << " " << c.flags;
    }
    HDC dc = Surface(5, 5);
    RECT r{0, 0, 5, 5};
    // BF_ADJUST shrinks the rectangle past both rings, one pixel each per side, so left goes from
    // 0 to 2 and bottom from 5 to 3.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 3);
}

TEST_F(Gdi, FrameControlPushButton) {
    HDC dc = Surface(5, 4);
    RECT r{0, 0, 5, 4};
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    EXPECT_EQ(Colours(dc, 5, 4), "HHHHD\nHLLSD\nHSSSD\nDDDDD\n");
    // Drawn over the first button without clearing. In 5 x 4 the two rings take up every pixel, so
    // nothing of the raised state may remain and no face colour shows.
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_EQ(Colours(dc, 5, 4), "SSSSH\nSSSLH\nSLLLH\nHHHHH\n");
}

TEST_F(Gdi, DrawStateDisabledAndMono) {
    HBITMAP shape;
    HDC src = Surface(3, 3, 32, RGB(255, 255, 255), &shape);
    SetPixel(src, 1, 1, RGB(0, 0, 0));
    HDC dc = Surface(5, 5);
    // The shape's black centre pixel (1, 1) lands at (2, 2) because of the offset. White pixels of
    // the shape draw nothing, which is why (1, 1) is still black afterwards.
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(shape), 0, 1, 1, 0, 0, DST_BITMAP | DSS_DISABLED);
    // Highlight one pixel down and right, the shadow over the shape itself.
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 3, 3), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 1, 1), kBlack);
    HBRUSH red = Keep(CreateSolidBrush(RGB(255, 0, 0)));
    HDC dc2 = Surface(5, 5);
    // With DSS_MONO the brush colours the shape's dark pixels; only the centre is dark, so a
    // single red pixel appears.
    DrawStateW(dc2, red, nullptr, reinterpret_cast<LPARAM>(shape), 0, 0, 0, 0, 0, DST_BITMAP | DSS_MONO);
    EXPECT_EQ(Picture(dc2, 5, 5, kBlack), ".....\n.#...\n.....\n.....\n.....\n");
    EXPECT_EQ(GetPixel(dc2, 1, 1), RGB(255, 0, 0));
}

TEST_F(Gdi, SelectedObjectsAreNotFreedAndReleaseRestoresStock) {
    HDC dc = Surface(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, brush);
    EXPECT_FALSE(DeleteObject(brush));  // selected: refused, still usable
    RECT r{0, 0, 1, 1};
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // The black pen takes the outline of the 3 x 3 area, so (1, 1) is the one pixel that shows the
    // brush.
    Rectangle(dc, 0, 0, 3, 3);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(1, 2, 3));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));  // stale
    EXPECT_EQ(FillRect(dc, &r, brush), 0);

    // A surface DC released with objects selected: they come back unselected.
    HBITMAP b = Keep(CreateBitmap(4, 4, 1, 32, nullptr));
    // The point puts the DC's origin at bitmap pixel (1, 1), while the clip rectangle is in bitmap
    // coordinates. Logical (0, 0) is thus bitmap pixel (1, 1), and the exclusive right and bottom
    // of 3 leave logical 0 and 1 drawable.
    HDC s = gdi::CreateSurfaceDC(b, POINT{1, 1}, RECT{0, 0, 3, 3});
    ASSERT_NE(s, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    SelectObject(s, pen);
    SetPixel(s, 0, 0, RGB(7, 7, 7));
    EXPECT_EQ(SetPixel(s, 2, 2, RGB(7, 7, 7)), CLR_INVALID);  // device 3,3: outside the clip
    // The pen is still selected here. The release has to deselect it, or the DeleteObject that
    // follows would be refused like the brush's above.
    EXPECT_TRUE(gdi::ReleaseSurfaceDC(s));
    EXPECT_TRUE(DeleteObject(pen));
    // Its bitmap is free for another DC, and the pixel sits at the origin.
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ mo = SelectObject(m, b);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(GetPixel(m, 1, 1), RGB(7, 7, 7));
    SelectObject(m, mo);
    DeleteDC(m);
}

TEST_F(Gdi, SurfaceDcsShareTheirBitmap) {
    HBITMAP b = Keep(CreateBitmap(6, 2, 1, 32, nullptr));
    HDC left = gdi::CreateSurfaceDC(b, POINT{0, 0}, RECT{0, 0, 3, 2});
    // Two surfaces may hold one bitmap at the same time, unlike memory DCs. This one's column 0 is
    // bitmap column 3.
    HDC right = gdi::CreateSurfaceDC(b, POINT{3, 0}, RECT{3, 0, 6, 2});
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    HBRUSH white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Six columns from this DC's origin would reach bitmap columns 3 to 8; the clip cuts them to 3
    // to 5. Only row 0 is filled, so row 1 stays black.
    RECT all{0, 0, 6, 1};
    FillRect(right, &all, white);  // clipped to its three columns
    EXPECT_EQ(GetPixel(left, 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(left, 3, 0), CLR_INVALID);  // outside its clip
    EXPECT_EQ(GetPixel(right, 0, 0), RGB(255, 255, 255));
    HDC m = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(m, b), nullptr);  // held by the surfaces
    EXPECT_FALSE(DeleteObject(b));
    HBITMAP other = Keep(CreateBitmap(1, 1, 1, 32, nullptr));
    EXPECT_EQ(SelectObject(left, other), nullptr);  // a surface keeps its bitmap
    EXPECT_TRUE(gdi::ReleaseSurfaceDC(left));
    EXPECT_TRUE(gdi::ReleaseSurfaceDC(right));
    // Selecting works now that both surfaces have let go of the bitmap.
    HGDIOBJ old = SelectObject(m, b);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetPixel(m, 4, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m, 4, 1), RGB(0, 0, 0));
    SelectObject(m, old);
    DeleteDC(m);
}

TEST_F(Gdi, BitmapSelectedIntoOneDcOnly) {
    HBITMAP b = Keep(CreateBitmap(2, 2, 1, 32, nullptr));
    HDC a = CreateCompatibleDC(nullptr), c = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(a, b);
    EXPECT_EQ(SelectObject(c, b), nullptr);
    EXPECT_FALSE(DeleteObject(b));
    DeleteDC(a);  // deselects it
    EXPECT_NE(SelectObject(c, b), nullptr);
    DeleteDC(c);
    (void)old;
}

TEST_F(Gdi, SaveAndRestoreState) {
    HDC dc = Surface(2, 2);
    SetTextColor(dc, RGB(1, 1, 1));
    const int level = SaveDC(dc);
    HPEN pen = Keep(CreatePen(PS_SOLID, 1, RGB(2, 2, 2)));
    SelectObject(dc, pen);
    SetTextColor(dc, RGB(3, 3, 3));
    // A second level on top of the first. Restoring to the first level drops both, which is why
    // the RestoreDC(-1) at the end has nothing to return to.
    SaveDC(dc);
    EXPECT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_FALSE(RestoreDC(dc, -1));  // nothing left saved
}

TEST_F(Gdi, PaletteRelativeAndIndexColours) {
    HDC dc = Surface(2, 1);
    SetPixel(dc, 0, 0, PALETTERGB(10, 20, 30));
    // No palette is selected, so the index refers to the default palette, where entry 13 is pure
    // red.
    SetPixel(dc, 1, 0, PALETTEINDEX(13));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
}

}  // namespace
