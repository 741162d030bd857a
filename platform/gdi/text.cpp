// Text through FreeType: the fixed-cell test fonts by default, fontconfig's
// DejaVu Sans on request; TextOut, DrawText, extents and metrics.
#include <dlfcn.h>

#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/gdi/detail/objects.h"
#include "platform/win32/codepage.h"

#include "platform/gdi/detail/outside_on_demand.h"

using namespace gdi::detail;

namespace gdi::detail {

// Measures UTF-16 text and paints it onto a Surface, one glyph bitmap at a time. Each request
// turns the Dc's selected font and the current font mode into a FontFace, which is opened once per
// file and pixel size and then shared. Glyphs are rasterised when first met and kept as one byte
// per pixel; measuring and drawing add up the same advances, so extents agree with what is
// painted. DrawText input passes through prefix removal and line splitting before its runs are
// drawn. The public wide-character calls take the lock and use helpers that expect it held, while
// the narrow ones convert first and call the wide ones without locking.
struct Glyph {
    int left = 0, top = 0, w = 0, h = 0, advance = 0;
    std::vector<std::uint8_t> on;  // w × h, 1 where set
};

// One opened font at one size, with its metrics in whole pixels. The glyph map only grows, and an
// unordered_map keeps its elements in place when it rehashes, so a reference from Get stays good
// while further glyphs are added.
struct FontFace {
    FT_Face face = nullptr;
    int ascent = 0, descent = 0, aveWidth = 0, maxWidth = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
    int Height() const { return ascent + descent; }
    const Glyph& Get(char32_t c);
};

// Returns the cached glyph or renders it now. A character the font lacks gets index 0, the font's
// own missing-glyph shape. A glyph that fails to load is cached too, as an empty bitmap that still
// moves the pen by aveWidth.
const Glyph& FontFace::Get(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.w = static_cast<int>(b.width);
        g.h = static_cast<int>(b.rows);
        // FreeType advances are in 1/64 pixel, so 448 becomes 7.
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.on.resize(static_cast<std::size_t>(g.w) * g.h);
        for (int y = 0; y < g.h; ++y) {
            // Rows are pitch bytes apart, which may include padding, so the offset cannot be
            // worked out from the width.
            const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
            for (int x = 0; x < g.w; ++x) {
                // Monochrome rows pack eight pixels to a byte, leftmost in the high bit: x = 10
                // reads byte 1 shifted right by 5. Other bitmaps are read as one byte per pixel
                // and cut at half coverage.
                const bool set = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7)) & 1)
                                                                      : row[x] >= 128;
                g.on[static_cast<std::size_t>(y) * g.w + x] = set;
            }
        }
    } else {
        g.advance = aveWidth;
    }
    return glyphs.emplace(c, std::move(g)).first->second;
}

}  // namespace gdi::detail

namespace {

// Read and changed under the lock. Opened faces are keyed by file, so a change of mode needs no
// clearing of the cache.
gdi::FontMode mode = gdi::FontMode::Test;

struct Fonts {
    FT_Library lib = nullptr;
    FcConfig* config = nullptr;  // made on the first system-mode match
    // A std::map does not move its elements, so the FontFace pointers Open hands out survive later
    // insertions.
    std::map<std::string, FontFace> faces;  // by file and pixel size
};

// The fonts once made (FreeType started on the first use of a font).
Fonts* madeFonts = nullptr;

// Built on the first call and left on the heap, so it outlives static destruction. madeFonts is
// set here so that the exit code can see whether fonts were ever used without creating them.
Fonts& TheFonts() {
    static Fonts* f = [] {
        auto* fonts = new Fonts;
        FT_Init_FreeType(&fonts->lib);
        madeFonts = fonts;
        return fonts;
    }();
    return *f;
}

// The test fonts: cell width, height, and a bold form.
struct Cell {
    int w, h;
    bool bold;
};
// Must stay in rising order of height: FaceOf takes the first cell that is tall enough, and falls
// back to the last one as the largest.
constexpr Cell kCells[] = {{6, 13, true}, {7, 14, true}, {9, 15, true}, {8, 16, false},
                           {9, 18, true}, {10, 20, false}, {12, 24, false}};

// Returns the face for a file at a pixel size, or null if it cannot be opened. The key joins both,
// as in "path@13", so one file at two sizes is two faces with separate glyph caches.
FontFace* Open(const std::string& file, int pixels) {
    Fonts& f = TheFonts();
    const std::string key = file + "@" + std::to_string(pixels);
    auto it = f.faces.find(key);
    if (it != f.faces.end()) return it->second.face ? &it->second : nullptr;
    // The entry is made before the file is tried, so a failure leaves a null face behind and later
    // calls return null at once instead of trying the file again.
    FontFace& face = f.faces[key];
    if (f.lib == nullptr || FT_New_Face(f.lib, file.c_str(), 0, &face.face) != 0) {
        face.face = nullptr;
        return nullptr;
    }
    // A font with fixed bitmap sizes takes its first one, whatever `pixels` says. A scalable font
    // is set to the wanted height, where a width of 0 means the same as the height.
    if (face.face->num_fixed_sizes > 0) FT_Select_Size(face.face, 0);
    else FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixels));
    const FT_Size_Metrics& m = face.face->size->metrics;
    // Metrics are in 1/64 pixel and are rounded up so no row is cut off: 704 gives 11, and 705
    // gives 12. The descender is negative below the baseline, so it is negated first.
    face.ascent = static_cast<int>((m.ascender + 63) >> 6);
    face.descent = static_cast<int>((-m.descender + 63) >> 6);
    face.maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
    // The advance of a lowercase x stands for the average width. aveWidth is still 0 during this
    // call, so an x that fails to load yields 0 and the next line uses the widest advance instead.
    face.aveWidth = face.Get(U'x').advance;
    if (face.aveWidth <= 0) face.aveWidth = face.maxWidth;
    return &face;
}

// fontconfig's state, given back at exit (it keeps caches a match leaves
// behind otherwise).
struct FontconfigRelease {
    ~FontconfigRelease() {
        // Looks at madeFonts rather than calling TheFonts, which would start FreeType at exit just
        // to find nothing to release.
        if (madeFonts == nullptr || madeFonts->config == nullptr) return;
        FcConfigDestroy(madeFonts->config);
        madeFonts->config = nullptr;
        FcFini();
    }
} fontconfigRelease;

// Asks fontconfig for the file that best fits the weight and slant; an empty string means no
// configuration or no match. Matching picks the nearest font, so another family can come back when
// the named one is not installed.
std::string SystemFile(bool bold, bool italic) {
    Fonts& fonts = TheFonts();
    if (fonts.config == nullptr) fonts.config = FcInitLoadConfigAndFonts();
    if (fonts.config == nullptr) return {};
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions; without them the
    // match can be wrong.
    FcConfigSubstitute(fonts.config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(fonts.config, pat, &result);
    std::string file;
    FcChar8* path = nullptr;
    // The path belongs to the match pattern, so it is copied into the string before the pattern is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return file;
}

// The test fonts: installed beside the library's prefix
// (lib/quillon/../../share/quillon/fonts), else the source tree's.
const std::string& FontFolder() {
    static const std::string folder = [] {
        Dl_info self{};
        // The address of a function in this library makes dladdr report the library's own file,
        // from which the installed folder is found.
        if (dladdr(reinterpret_cast<void*>(&FontFolder), &self) && self.dli_fname) {
            std::error_code ec;
            const std::filesystem::path lib = std::filesystem::canonical(self.dli_fname, ec).parent_path();
            const std::filesystem::path installed = lib / ".." / ".." / "share" / "quillon" / "fonts";
            // One known font stands as the sign that the whole folder is installed. A failed
            // canonical call leaves ec set, which also leads to the source tree's folder.
            if (!ec && std::filesystem::exists(installed / "6x13.pcf.gz", ec)) return installed.lexically_normal().string();
        }
        return std::string(QUILLON_FONT_DIR);
    }();
    return folder;
}

// Picks the face for the Dc's font, or null if no file opens. With no font selected the zeroed
// LOGFONTW leads to a regular face of height 13.
FontFace* FaceOf(Dc& dc) {
    Font* font = FindAs<Font>(dc.state.font, Kind::Font);
    LOGFONTW lf{};
    if (font) lf = font->log;
    const int h = lf.lfHeight == 0 ? 13 : std::abs(static_cast<int>(lf.lfHeight));
    const bool bold = lf.lfWeight >= 600;
    if (mode == gdi::FontMode::System) {
        const std::string file = SystemFile(bold, lf.lfItalic);
        // A positive lfHeight is the height of the whole cell, so four fifths of it is used as the
        // character size: 20 asks for 16 pixels, while -16 asks for 16 directly. If nothing opens,
        // the test fonts below are used.
        if (FontFace* f = file.empty() ? nullptr : Open(file, lf.lfHeight > 0 ? h * 4 / 5 : h)) return f;
    }
    // Starts at the largest cell so that heights above 24 still get 12x24. A height of 17 stops at
    // 9x18, the first cell not smaller than it.
    const Cell* pick = &kCells[std::size(kCells) - 1];
    for (const Cell& c : kCells)
        if (c.h >= h) {
            pick = &c;
            break;
        }
    std::string name = std::to_string(pick->w) + "x" + std::to_string(pick->h);
    if (lf.lfWidth == 8 && pick->h == 13) name = "8x13";
    // The suffix is added only where a bold form is listed: weight 700 at height 13 gives 6x13B,
    // but at height 16 it stays 8x16.
    if (bold && (pick->bold || name == "8x13")) name += "B";
    return Open(FontFolder() + "/" + name + ".pcf.gz", pick->h);
}

// Reads one code point and moves i past it, by two units for a surrogate pair; i must be below
// s.size(). D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is returned
// as it is.
char32_t Next(std::u16string_view s, std::size_t& i) {
    const char16_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
    return c;
}

// Visible text with, per unit, whether it is underlined (a prefix).
struct Run {
    // text and under have one entry per UTF-16 unit and must grow and shrink together.
    std::u16string text;
    std::vector<bool> under;
};

// Removes prefix marks: "&File" becomes "File" with the F underlined, "A&&B" becomes "A&B", and a
// lone & at the end is dropped. With DT_NOPREFIX each & stays as text.
Run Prefixed(std::u16string_view s, UINT format) {
    Run r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!(format & DT_NOPREFIX) && s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                r.text += u'&';
                r.under.push_back(false);
                ++i;
            } else if (i + 1 < s.size()) {
                r.text += s[i + 1];
                // DT_HIDEPREFIX drops only the underline; the & itself is still removed.
                r.under.push_back(!(format & DT_HIDEPREFIX));
                ++i;
            }
            continue;
        }
        r.text += s[i];
        r.under.push_back(false);
    }
    return r;
}

int Width(FontFace& f, std::u16string_view s) {
    int w = 0;
    for (std::size_t i = 0; i < s.size();) w += f.Get(Next(s, i)).advance;
    return w;
}

// Draws the run with its cell's top-left at device (x, y): the background
// first when opaque, then the glyphs and underlines.
void DrawRun(Surface& s, const RECT& bounds, FontFace& f, int x, int y, const Run& run, const Paint& ink,
             const Paint* back, bool underlineAll) {
    const int w = Width(f, run.text);
    // The background covers the full advance width and cell height, and has to go first or it
    // would paint over the glyphs.
    if (back) FillDeviceRect(s, bounds, RECT{x, y, x + w, y + f.Height()}, *back, 0xF0);
    const int base = y + f.ascent;
    // The underline sits one row below the baseline but is held inside the cell, so a font with a
    // descent of 1 or less still gets one on its last row.
    const int underY = std::min(base + 1, y + f.Height() - 1);
    int pen = x;
    for (std::size_t i = 0; i < run.text.size();) {
        // Next moves i, perhaps by two units, so the starting unit is kept for the look-up in
        // under.
        const std::size_t at = i;
        const Glyph& g = f.Get(Next(run.text, i));
        for (int gy = 0; gy < g.h; ++gy)
            for (int gx = 0; gx < g.w; ++gx)
                if (g.on[static_cast<std::size_t>(gy) * g.w + gx])
                    PutClipped(s, bounds, pen + g.left + gx, base - g.top + gy, ink, 0xF0);
        // The line spans the whole advance rather than the bitmap, so neighbouring underlined
        // characters join without gaps.
        if (underlineAll || (at < run.under.size() && run.under[at]))
            for (int ux = pen; ux < pen + g.advance; ++ux) PutClipped(s, bounds, ux, underY, ink, 0xF0);
        pen += g.advance;
    }
}

bool FontUnderlined(Dc& dc) {
    Font* font = FindAs<Font>(dc.state.font, Kind::Font);
    return font && font->log.lfUnderline;
}

// Splits into lines (CR LF, LF, CR) unless single-line, then breaks words
// wider than `width`.
std::vector<Run> Lines(FontFace& f, const Run& all, UINT format, int width) {
    // Starting with one run means empty text still counts as one line in height.
    std::vector<Run> lines(1);
    for (std::size_t i = 0; i < all.text.size(); ++i) {
        const char16_t c = all.text[i];
        if (!(format & DT_SINGLELINE) && (c == u'\n' || c == u'\r')) {
            if (c == u'\r' && i + 1 < all.text.size() && all.text[i + 1] == u'\n') ++i;
            lines.emplace_back();
            continue;
        }
        if (c == u'\t' && (format & DT_EXPANDTABS)) {
            // Tab stops are eight average widths apart and become spaces. With widths of 6 the
            // stops are 48 apart, so text ending at 30 gets (48 - 30) / 6 = 3 spaces, and text
            // ending on a stop gets 8.
            const int tab = 8 * f.aveWidth;
            const int now = Width(f, lines.back().text);
            const int spaces = std::max(1, (tab - now % tab) / std::max(1, f.Get(U' ').advance));
            for (int k = 0; k < spaces; ++k) {
                lines.back().text += u' ';
                lines.back().under.push_back(false);
            }
            continue;
        }
        lines.back().text += c;
        lines.back().under.push_back(all.under[i]);
    }
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return lines;
    std::vector<Run> out;
    for (const Run& line : lines) {
        Run cur;
        std::size_t i = 0;
        while (i < line.text.size()) {
            std::size_t j = i;
            while (j < line.text.size() && line.text[j] != u' ') ++j;
            std::size_t k = j;
            while (k < line.text.size() && line.text[k] == u' ') ++k;
            const std::u16string word = line.text.substr(i, j - i);
            const std::u16string trial = cur.text + word;
            // Only the word is measured, not the spaces after it, so trailing spaces do not force
            // a break. A word wider than `width` on an empty line is kept whole.
            if (!cur.text.empty() && Width(f, trial) > width) {
                while (!cur.text.empty() && cur.text.back() == u' ') {
                    cur.text.pop_back();
                    cur.under.pop_back();
                }
                out.push_back(std::move(cur));
                cur = Run{};
            }
            for (std::size_t m = i; m < k; ++m) {
                cur.text += line.text[m];
                cur.under.push_back(line.under[m]);
            }
            i = k;
        }
        // Trailing spaces are cut so they do not shift centred or right-aligned lines or widen a
        // DT_CALCRECT result. A line left empty is still kept, which preserves blank lines.
        while (!cur.text.empty() && cur.text.back() == u' ') {
            cur.text.pop_back();
            cur.under.pop_back();
        }
        out.push_back(std::move(cur));
    }
    return out;
}

}  // namespace

namespace gdi::detail {

SIZE TextExtent(Dc& dc, std::u16string_view text) {
    FontFace* f = FaceOf(dc);
    if (f == nullptr) return SIZE{0, 0};
    return SIZE{Width(*f, text), f->Height()};
}

// Draws the text without a background into a scratch surface and reads back which pixels were set.
// The caller must hold the lock.
TextShape ShapeOfText(Dc& dc, std::u16string_view text, bool prefixes) {
    TextShape out;
    FontFace* f = FaceOf(dc);
    if (f == nullptr) return out;
    const Run run = Prefixed(text, prefixes ? 0 : DT_NOPREFIX);
    // At least one column wide, so empty text still gives a surface and a bit array of usable
    // size.
    out.cx = std::max(1, Width(*f, run.text));
    out.cy = f->Height();
    Surface s;
    s.Allocate(out.cx, out.cy, 1);
    Paint ink;
    ink.value = 0xFFFFFF;
    DrawRun(s, RECT{0, 0, out.cx, out.cy}, *f, 0, 0, run, ink, nullptr, FontUnderlined(dc));
    out.bits.resize(static_cast<std::size_t>(out.cx) * out.cy);
    for (int y = 0; y < out.cy; ++y)
        for (int x = 0; x < out.cx; ++x) out.bits[static_cast<std::size_t>(y) * out.cx + x] = s.Value(x, y) != 0;
    return out;
}

// Lays out and draws, or only measures with DT_CALCRECT, which changes the right and bottom of rc
// and paints nothing. The caller must hold the lock. Returns 0 if there is no font.
int DrawTextLocked(Dc& dc, std::u16string_view text, RECT& rc, UINT format) {
    FontFace* f = FaceOf(dc);
    if (f == nullptr) return 0;
    const std::vector<Run> lines = Lines(*f, Prefixed(text, format), format, rc.right - rc.left);
    const int lh = f->Height();
    const int total = static_cast<int>(lines.size()) * lh;
    if (format & DT_CALCRECT) {
        int w = 0;
        for (const Run& l : lines) w = std::max(w, Width(*f, l.text));
        rc.right = rc.left + w;
        rc.bottom = rc.top + total;
        return total;
    }
    int y = rc.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rc.top + (rc.bottom - rc.top - lh) / 2;
        else if (format & DT_BOTTOM) y = rc.bottom - lh;
    }
    Surface* s = SurfaceOf(dc);
    if (s == nullptr) return total;
    RECT bounds = DrawBounds(dc);
    // rc is relative to the Dc's origin while bounds is in device coordinates, so the clip is
    // shifted before the two are intersected.
    if (!(format & DT_NOCLIP)) {
        RECT clip = rc;
        OffsetRect(&clip, dc.origin.x, dc.origin.y);
        IntersectRect(&bounds, &bounds, &clip);
    }
    const Paint ink = SolidPaint(dc, dc.state.text);
    const Paint back = SolidPaint(dc, dc.state.bk);
    const bool opaque = dc.state.bkMode == OPAQUE;
    const bool underline = FontUnderlined(dc);
    int at = y;
    for (const Run& l : lines) {
        const int w = Width(*f, l.text);
        int x = rc.left;
        // A line wider than the rectangle starts left of it: 60 in a width of 40 begins 10 pixels
        // before rc.left.
        if (format & DT_CENTER) x = rc.left + (rc.right - rc.left - w) / 2;
        else if (format & DT_RIGHT) x = rc.right - w;
        if (!(format & DT_PREFIXONLY))
            DrawRun(*s, bounds, *f, x + dc.origin.x, at + dc.origin.y, l, ink, opaque ? &back : nullptr, underline);
        at += lh;
    }
    // For a line placed at the middle or bottom the result runs from rc.top to the line's lower
    // edge: a height of 13 centred in 30 starts at 8 and returns 21.
    return (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? at - rc.top : total;
}

}  // namespace gdi::detail

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || (lpString == nullptr && c > 0) || c < 0) return FALSE;
    FontFace* f = FaceOf(*dc);
    Surface* s = SurfaceOf(*dc);
    if (f == nullptr || s == nullptr) return FALSE;
    Run run;
    run.text.assign(lpString, static_cast<std::size_t>(c));
    // There is no prefix handling here, so an & is drawn as an ordinary character.
    run.under.assign(run.text.size(), false);
    const int w = Width(*f, run.text);
    const UINT align = dc->state.align;
    // TA_CENTER contains the TA_RIGHT bit, so the full mask has to be tested first or centred text
    // would be taken for right-aligned. The same holds for TA_BASELINE and TA_BOTTOM below.
    if ((align & TA_CENTER) == TA_CENTER) x -= w / 2;
    else if (align & TA_RIGHT) x -= w;
    if ((align & TA_BASELINE) == TA_BASELINE) y -= f->ascent;
    else if (align & TA_BOTTOM) y -= f->Height();
    const Paint back = SolidPaint(*dc, dc->state.bk);
    DrawRun(*s, DrawBounds(*dc), *f, x + dc->origin.x, y + dc->origin.y, run, SolidPaint(*dc, dc->state.text),
            dc->state.bkMode == OPAQUE ? &back : nullptr, FontUnderlined(*dc));
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || psizl == nullptr || c < 0 || (lpString == nullptr && c > 0)) return FALSE;
    *psizl = TextExtent(*dc, std::u16string_view(lpString ? lpString : u"", static_cast<std::size_t>(c)));
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    FontFace* f = dc ? FaceOf(*dc) : nullptr;
    if (f == nullptr || tm == nullptr) return FALSE;
    Font* font = FindAs<Font>(dc->state.font, Kind::Font);
    *tm = TEXTMETRICW{};
    tm->tmHeight = f->Height();
    tm->tmAscent = f->ascent;
    tm->tmDescent = f->descent;
    tm->tmAveCharWidth = f->aveWidth;
    tm->tmMaxCharWidth = f->maxWidth;
    // A weight of 0 in the font means no preference and is reported as 400, the normal weight.
    tm->tmWeight = font && font->log.lfWeight ? font->log.lfWeight : 400;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFD;
    tm->tmDefaultChar = u'?';
    tm->tmBreakChar = u' ';
    tm->tmItalic = font ? font->log.lfItalic : 0;
    tm->tmUnderlined = font ? font->log.lfUnderline : 0;
    tm->tmPitchAndFamily = mode == gdi::FontMode::Test ? 0x30 : 0x27;
    return TRUE;
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || lprc == nullptr || lpchText == nullptr) return 0;
    // A negative count means the text runs to its terminator.
    const std::size_t n = cchText < 0 ? std::char_traits<char16_t>::length(lpchText) : static_cast<std::size_t>(cchText);
    return DrawTextLocked(*dc, std::u16string_view(lpchText, n), *lprc, format);
}

namespace {

// Narrow text (a length below 0: up to its terminator) in UTF-16.
std::u16string Wide(LPCSTR text, int c) {
    if (text == nullptr) return {};
    const int n = c < 0 ? static_cast<int>(std::char_traits<char>::length(text)) : c;
    if (n == 0) return {};
    // The first call has no buffer and only returns the number of units needed; the second fills a
    // string of that size.
    const int units = MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0);
    std::u16string out(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, text, n, out.data(), units);
    return out;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    // Refused here because Wide would read a negative count as "up to the terminator".
    if (c < 0) return FALSE;
    const std::u16string w = Wide(lpString, c);
    // The converted length is passed on, since the number of UTF-16 units can differ from the
    // number of bytes.
    return TextOutW(hdc, x, y, w.c_str(), static_cast<int>(w.size()));
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    if (c < 0) return FALSE;
    const std::u16string w = Wide(lpString, c);
    return GetTextExtentPoint32W(hdc, w.c_str(), static_cast<int>(w.size()), psizl);
}

int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    // Checked before converting, because Wide turns null into an empty string that DrawTextW would
    // accept.
    if (lpchText == nullptr) return 0;
    const std::u16string w = Wide(lpchText, cchText);
    return DrawTextW(hdc, w.c_str(), static_cast<int>(w.size()), lprc, format);
}

namespace gdi {

void SetFontMode(FontMode m) {
    std::lock_guard<std::mutex> lock(Lock());
    mode = m;
}

FontMode GetFontMode() {
    std::lock_guard<std::mutex> lock(Lock());
    return mode;
}

}  // namespace gdi
