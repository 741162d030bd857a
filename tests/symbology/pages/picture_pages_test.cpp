// Pictures read for the picture fill page (BMP files of 1, 4 and 24 bits
// written here, damaged files, a folder) and the page over a picture fill:
// the size warning, the colours offered, the swap box, the failure message
// and the last picture folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/win32/bstr.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "symbology/pages/PictureLoading.h"
#include "symbology/pages/PicturePages.h"
#include "tests/symbology/pages/FakeHelpers.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"
#include "tests/support/TempDir.h"

namespace {

using symbology::CPictureFillPage;
using symbology::PictureFile;
using symbology_test::Get;
using symbology_test::Hand;
using symbology_test::Keep;
using symbology_test::Store;

// The class id of the fill page, which the fixture's Open hands to OpenPage. The marker and line
// pages have their own ids further down.
const CLSID kPictureFillPage = {0x3B3F0CE0, 0x1E99, 0x11D3, {0x80, 0xCF, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

// Appends the low byte first, as BMP fields are stored: 0x1234 becomes 34 12. The casts drop
// whatever lies above 16 bits, and Put32 relies on the same order by sending its low half first.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A bottom-up BMP of bits 1, 4 (16 colours) or 24 (a colour per pixel
// position, far more than 256 at these sizes).
std::vector<std::uint8_t> Bmp(int w, int h, int bits) {
    // Palette entries: 2 for one bit, 16 for four bits. A 24-bit bitmap holds its colours in the
    // pixels and has no palette.
    const int colours = bits == 24 ? 0 : 1 << bits;
    // BMP rows are padded to a multiple of four bytes. A 600 pixel row at 4 bits has 2400 bits, so
    // (2400 + 31) / 32 * 4 = 300 bytes; a 40 pixel row at 1 bit has 5 bytes of pixels and is
    // padded to 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * bits + 31) / 32 * 4;
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: at 54 for 24 bits, 62 for one bit and 118 for four bits.
    const std::uint32_t offBits = 14 + 40 + 4 * colours;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offBits + stride * h);
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    // A positive height means that the first row stored is the bottom one. The tests patch this
    // field at byte 22, so the fields before it must keep their order and size.
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, bits);
    // The six 32-bit fields that end the info header: 16 bytes are written so far and these 24
    // complete the 40. Only the fifth, the number of palette entries, is set; the zero in the
    // first one means uncompressed pixels.
    for (int i = 0; i < 6; ++i) Put32(b, i == 4 ? colours : 0);
    for (int i = 0; i < colours; ++i) {
        // Palette entries are stored blue, green, red and a zero byte. Entry 15 is blue 240, green
        // 15, red 105. Blue differs from entry to entry, so the 16 colours are distinct, which the
        // colour counts in the tests depend on.
        b.push_back(static_cast<std::uint8_t>(i * 16));  // blue
        b.push_back(static_cast<std::uint8_t>(255 - i * 16));
        b.push_back(static_cast<std::uint8_t>(i * 7));
        b.push_back(0);
    }
    for (int y = 0; y < h; ++y) {
        // The row starts zeroed at its padded length, so the 4-bit and 1-bit branches can OR their
        // pixels in and the padding stays zero.
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            if (bits == 24) {
                // Again blue, green, red. The casts wrap at 256, so at 300 x 300 pixels there are
                // still 256 * 256 different pairs of blue and green, well past the 256-colour
                // limit.
                row[3 * x] = static_cast<std::uint8_t>(x);
                row[3 * x + 1] = static_cast<std::uint8_t>(y);
                row[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);
            } else if (bits == 4) {
                // Two pixels share a byte, the left one in the high half. The pixel at x = 3, y =
                // 2 has index 5 and goes into the low half of byte 1.
                row[x / 2] |= static_cast<std::uint8_t>(((x + y) % 16) << (x % 2 ? 0 : 4));
            } else if ((x + y) % 2) {
                // Eight pixels share a byte, the leftmost in the top bit: x = 9 sets 0x40 in byte
                // 1. Pixels with an even x + y keep index 0, which gives a checkerboard.
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes that look like line ends as they are. The stream is a temporary, so
    // it is flushed and closed at the end of this statement and the file is complete when a page
    // or reader opens it next.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A fake fill symbol that only stores what the page writes. Its fields are public so that a test
// can set up the state before the page opens and look at it afterwards without going through the
// interface. The pointers start null, so a new object is a fill without picture, colours or
// outline.
struct PictureFill final : com::Object<IHostPictureFillSymbol, IHostFillSymbol> {
    _com_ptr_t<IPictureDisp> picture;
    _com_ptr_t<IHostColor> color, background, transparent;
    double angle = 0, xScale = 1, yScale = 1;
    VARIANT_BOOL swap = VARIANT_FALSE;
    // Counts calls of put_Picture, also those that pass null. A test that assigns the picture
    // field directly does not raise it, so zero means that the page never wrote a picture.
    int pictureWrites = 0;
    HRESULT get_Picture(IPictureDisp** p) override { return Hand(picture, p); }
    HRESULT put_Picture(IPictureDisp* p) override {
        picture = p;
        ++pictureWrites;
        return S_OK;
    }
    HRESULT GetBackgroundColor(IHostColor** c) override { return Hand(background, c); }
    HRESULT PutBackgroundColor(IHostColor* c) override { return Keep(background, c); }
    HRESULT PutTransparencyColor(IHostColor* c) override { return Keep(transparent, c); }
    HRESULT GetTransparencyColor(IHostColor** c) override { return Hand(transparent, c); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Store(angle, v); }
    HRESULT get_XScale(double* v) override { return Get(xScale, v); }
    HRESULT put_XScale(double v) override { return Store(xScale, v); }
    HRESULT get_YScale(double* v) override { return Get(yScale, v); }
    HRESULT put_YScale(double v) override { return Store(yScale, v); }
    HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* v) override { return Get(swap, v); }
    HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL v) override { return Store(swap, v); }
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT GetOutline(IHostLineSymbol** o) override { return Hand(outline, o); }
    HRESULT PutColor(IHostColor* c) override { return Keep(color, c); }
    HRESULT PutOutline(IHostLineSymbol* o) override { return Keep(outline, o); }
    _com_ptr_t<IHostLineSymbol> outline;

};

// Stands in for the host's application object. PictureFillLoadsAndRemembers registers it for one
// case only, in which the page is expected to show no size warning.
struct AppInfo final : com::Object<IHostAppInfo> {
    // The name is allocated as a BSTR that the caller owns and frees.
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(u"Pavolt");
        return S_OK;
    }
};

// Key under HKEY_CURRENT_USER that StoredFolder and StoreFolder share. It has to be the key the
// page itself uses, or the tests would neither steer its file dialog nor see what it stores.
const char16_t kSettings[] = u"SoftWare\\Vosk\\Dorvane\\Settings";

std::u16string StoredFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
    // Zeroed so that the function returns an empty string when the key exists but the value does
    // not; the result of the query is not looked at.
    char16_t buf[300] = {};
    // The query may fill 598 of the 600 bytes. The last character stays zero, so the text ends
    // even if the stored value has no terminator.
    DWORD type = 0, bytes = sizeof(buf) - 2;
    RegQueryValueExW(key, u"LastPictureDirectory", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &bytes);
    RegCloseKey(key);
    return buf;
}

void StoreFolder(const std::u16string& folder) {
    HKEY key = nullptr;
    // Creates the key if it is not there yet. ASSERT_EQ needs a function that returns void, and on
    // failure it leaves this helper only; the calling test goes on.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: a folder of 10 characters is written as 22
    // bytes.
    RegSetValueExW(key, u"LastPictureDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * 2));
    RegCloseKey(key);
}

// Depth, size and colours of BMPs read back; damaged bytes refused with a
// cause.
TEST(PictureLoading, BitmapsReadBack) {
    // The colour count expected is that of the colours offered, not of those in the picture. For
    // the 24-bit bitmap it is 0 because there are too many, which the last column tells apart from
    // the one-bit bitmap's 0.
    const struct Case {
        int w, h, bits;
        std::size_t colours;
        bool many;
    } cases[] = {
        {600, 400, 4, 16, false},
        {300, 300, 24, 0, true},
        {40, 30, 1, 0, false},  // one-bit bitmaps offer no colours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::vector<std::uint8_t> bytes = Bmp(c.w, c.h, c.bits);
        PictureFile pic;
        std::string why;
        // Fatal, because the checks that follow would otherwise run on a PictureFile that was not
        // filled; the reader's cause is printed with the failure.
        ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why)) << why;
        EXPECT_TRUE(pic.bitmap);
        EXPECT_EQ(pic.bitsPerPixel, c.bits);
        EXPECT_EQ(pic.width, c.w);
        EXPECT_EQ(pic.height, c.h);
        EXPECT_EQ(pic.colors.size(), c.colours);
        EXPECT_EQ(pic.manyColors, c.many);
        EXPECT_TRUE(pic.picture);
    }
    // The 16 palette colours, as the palette holds them (0x00BBGGRR).
    const std::vector<std::uint8_t> bytes = Bmp(600, 400, 4);
    PictureFile pic;
    std::string why;
    ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why));
    // Compared as sets, so the order in which the reader lists the colours does not matter.
    // Repeats would not show here; the count of 16 checked in the loop above covers them for the
    // same bitmap.
    std::set<COLORREF> want, got(pic.colors.begin(), pic.colors.end());
    // Bmp writes blue first while RGB takes red first, hence the reversed arguments. Entry 1 is
    // red 7, green 239, blue 16, which is 0x0010EF07.
    for (int i = 0; i < 16; ++i) want.insert(RGB(i * 7, 255 - i * 16, i * 16));
    EXPECT_EQ(got, want);

    // The height is at byte 22, after the 14-byte file header, the info header's size and the
    // width. With FF 7F there it reads 32767 instead of 20. Rows of 60 bytes would then need
    // almost 2 MB, but only 1200 bytes of pixels follow.
    std::vector<std::uint8_t> claims = Bmp(20, 20, 24);
    claims[22] = 0xFF;  // a height of far more rows than the bytes hold
    claims[23] = 0x7F;
    // 40 bytes end inside the info header, which runs to byte 54. The third input in the loop
    // below is the signature alone.
    const std::vector<std::uint8_t> truncated(claims.begin(), claims.begin() + 40);
    for (const auto& bad : {claims, truncated, std::vector<std::uint8_t>{'B', 'M'}}) {
        // A new object for each input, so that the null picture checked below shows that the
        // failed read left none behind.
        PictureFile untouched;
        // Cleared because the string is shared by the three inputs: a cause left from the previous
        // one would satisfy the check even if this read gave none.
        why.clear();
        EXPECT_FALSE(symbology::ReadPictureBytes(bad.data(), bad.size(), true, untouched, why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(untouched.picture);
    }
}

// The size warning's texts follow the thresholds; the line page counts
// colours by depth.
TEST(PictureLoading, SizeWarningThresholds) {
    symbology::SelvaneOwnModule();
    // The texts are compared in full, down to the two spaces between the sentences. A change of
    // wording in the module has to be repeated here and in the PIL test.
    const std::u16string big = u"The bitmap's width or height is greater then 512 pixels.  Only the first 512 pixels of the width and height will be used.";
    const std::u16string many = u"The bitmap contains more then 256 colors, it will be sampled down to 256 colors.";
    // One side over 512 is enough for the size text, as 600 x 400 shows. When both limits are
    // passed, the colour text comes first and a newline joins the two. 512 x 512 lies exactly on
    // the limit.
    const struct Case {
        int w, h, bits;
        std::u16string fill;
    } cases[] = {
        {600, 400, 4, big},
        {300, 300, 24, many},
        {600, 600, 24, many + u"\n" + big},
        {512, 512, 4, u""},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = Bmp(c.w, c.h, c.bits);
        PictureFile pic;
        std::string why;
        ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why));
        // The second argument selects the page: false for the fill page, true for the line page.
        // Both are held to the same text here.
        EXPECT_EQ(symbology::PictureSizeWarning(pic, false, symbology::SelvaneOwnModule()), c.fill) << c.w;
        EXPECT_EQ(symbology::PictureSizeWarning(pic, true, symbology::SelvaneOwnModule()), c.fill) << c.w;
    }
}

// A folder or a damaged file is refused with the file and the cause.
TEST(PictureLoading, FilesRefusedWithTheirCause) {
    testsupport::TempDir dir("picture-files");
    const std::string damaged = dir.Path() + "/damaged.bmp";
    std::vector<std::uint8_t> bytes = Bmp(20, 20, 24);
    // Keeps the 54 bytes of headers and 6 of the 1200 bytes of pixels, so the headers are in order
    // and only the pixels are short.
    bytes.resize(60);
    Write(damaged, bytes);
    const struct Case {
        std::string path;
        const char16_t* cause;
    } cases[] = {{dir.Path(), u"is a folder"}, {damaged, u""}, {dir.Path() + "/none.bmp", u"cannot be opened"}};
    for (const Case& c : cases) {
        const std::u16string path = win32::FromHostPath(c.path);
        PictureFile pic;
        std::u16string why;
        EXPECT_FALSE(symbology::ReadPictureFile(path, u"BMP", pic, why));
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the path, a colon and a space. The narrowing copy of the text serves the
        // failure output only.
        EXPECT_EQ(why.rfind(path + u": ", 0), 0u) << std::string(why.begin(), why.end());
        EXPECT_NE(why.find(c.cause), std::u16string::npos);
    }
}

// Adds to the page site what the picture tests share: opening the fill page and taking back the
// application class that one of them registers.
class PicturePages : public symbology_test::PageSite {
protected:
    // The unregistering is repeated here because a failed ASSERT leaves a test before the end of
    // its loop, and the fake application would then stay registered for the tests that follow. It
    // also runs after tests that registered nothing.
    void TearDown() override {
        PageSite::TearDown();
        com::UnregisterClass(CLSID_AppInfo);
    }
    HWND Open(PictureFill* fill) {
        // The fake implements two interfaces, and the cast names the one through which the page is
        // given the symbol.
        return OpenPage(kPictureFillPage, static_cast<IHostPictureFillSymbol*>(fill), 2, CPictureFillPage::kAngle);
    }
};

// A fill without picture opens the file dialog at once in the stored
// folder; the chosen bitmap's warning, the swap box and the transparent
// colours follow its depth; its folder is stored for the next dialog.
TEST_F(PicturePages, PictureFillLoadsAndRemembers) {
    testsupport::TempDir dir("picture-fill");
    // The last case would pass both limits of the size warning, yet no box is expected because the
    // fake application is registered. The 24-bit cases enable the transparent colour but offer 0
    // colours, since there are too many to list.
    const struct Case {
        int w, h, bits;
        const char16_t* warning;  // start of the box text; null: no box
        bool swap, transparent;
        int offered;
        bool pavolt;
    } cases[] = {
        {600, 400, 4, u"The bitmap's width", false, true, 16, false},
        {300, 300, 24, u"The bitmap contains", false, true, 0, false},
        {40, 40, 1, nullptr, true, false, 0, false},
        {600, 600, 24, nullptr, false, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        if (c.pavolt) {
            // Must come before Open, as the page loads its picture, and would show the warning,
            // while it is being opened.
            ASSERT_TRUE(com::RegisterClass(CLSID_AppInfo, u"", [](IUnknown** out) {
                *out = (new AppInfo)->Identity();
                return S_OK;
            }));
        }
        // Depth and width together give each case its own folder: the two 24-bit cases become
        // set24300 and set24600. The check of the stored folder can therefore not pass on what an
        // earlier case left.
        const std::string sub = dir.Path() + "/set" + std::to_string(c.bits) + std::to_string(c.w);
        std::filesystem::create_directories(sub);
        const std::string file = sub + "/logo.bmp";
        Write(file, Bmp(c.w, c.h, c.bits));
        // The parent folder is stored, not the one that holds the file. This separates where the
        // dialog starts from the folder the page must store after the choice.
        StoreFolder(win32::FromHostPath(dir.Path()));
        // The false makes the pointer take over the reference a new object starts with instead of
        // adding a second one, which would never be released.
        _com_ptr_t<PictureFill> fill(new PictureFill, false);
        // The answers are set up before Open because the file dialog and the message box run while
        // the page opens. Their order follows the page's: first the file, then OK for the warning
        // if one is due.
        session->Respond(u"*", win32::FromHostPath(file));
        if (c.warning) session->Respond(u"*", u"OK");
        // The list of boxes carries over from case to case, so a new box is recognised by the
        // count rising from here.
        const std::size_t before = Boxes().size();
        HWND dlg = Open(fill);
        ASSERT_NE(dlg, nullptr);
        // The dialog opened in the stored folder.
        bool openedThere = false;
        for (const ui::ModalCall& m : session->ModalCalls())
            if (m.kind != ui::ModalKind::MessageBox && m.text == win32::FromHostPath(dir.Path())) openedThere = true;
        EXPECT_TRUE(openedThere);
        ASSERT_TRUE(fill->picture);
        // Only the first ten characters are compared, so the check does not depend on how the
        // control shows the end of a long path.
        EXPECT_EQ(Text(dlg, CPictureFillPage::kPath).substr(0, 10), win32::FromHostPath(file).substr(0, 10));
        const std::vector<std::u16string> boxes = Boxes();
        if (c.warning) {
            ASSERT_EQ(boxes.size(), before + 1);
            EXPECT_EQ(boxes.back().rfind(c.warning, 0), 0u);
        } else {
            EXPECT_EQ(boxes.size(), before);
        }
        // IsWindowEnabled returns a BOOL whose true value need not be 1, so it is compared with
        // FALSE before it meets a bool.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CPictureFillPage::kSwap)) != FALSE, c.swap);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, CPictureFillPage::kTransparent)) != FALSE, c.transparent);
        // FromHandlePermanent finds only a C++ object that is attached to the control and creates
        // none. A control without one, or with one of another class, gives null, which the next
        // line catches.
        auto* transparent =
            dynamic_cast<KfColorButton*>(CWnd::FromHandlePermanent(GetDlgItem(dlg, CPictureFillPage::kTransparent)));
        ASSERT_NE(transparent, nullptr);
        EXPECT_EQ(transparent->ColorArraySize(), c.offered);
        LONG rgb = 0;
        ASSERT_TRUE(fill->transparent);
        // The mask in the check below keeps the three colour bytes and ignores the top byte of the
        // value.
        fill->transparent->GetRGB(&rgb);
        EXPECT_EQ(rgb & 0xFFFFFF, 0xFFFFFF);  // a new picture starts transparent white
        EXPECT_EQ(StoredFolder(), win32::FromHostPath(sub));
        // Drops this case's page before the next one is opened, and before the application class
        // is unregistered.
        frame.reset();
        com::UnregisterClass(CLSID_AppInfo);
    }
}

// A damaged file chosen: the failure message names the file and
// the cause, the static reads "No Picture Loaded." and the symbol keeps its
// picture; a stored folder that is gone opens the dialog in the home folder.
TEST_F(PicturePages, PictureFillFailuresKeepThePicture) {
    testsupport::TempDir dir("picture-fail");
    const std::string damaged = dir.Path() + "/damaged.bmp";
    std::vector<std::uint8_t> bytes = Bmp(50, 50, 24);
    // 54 bytes of headers and 46 of the 7600 bytes of pixels (50 rows of 152) remain, so the file
    // opens but cannot be read to its end.
    bytes.resize(100);
    Write(damaged, bytes);
    // (A folder cannot be chosen in the dialog; the reader's test refuses it.)
    for (const std::string& chosen : {damaged}) {
        SCOPED_TRACE(chosen);
        // This folder is never created, so the page finds a stored path that leads nowhere.
        StoreFolder(win32::FromHostPath(dir.Path() + "/gone"));
        _com_ptr_t<PictureFill> fill(new PictureFill, false);
        session->Respond(u"*", win32::FromHostPath(chosen));
        // Answers the failure message, which follows the file dialog.
        session->Respond(u"*", u"OK");
        HWND dlg = Open(fill);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(fill->picture);
        // The null picture alone would not rule out that the page wrote null over it; the count of
        // writes does.
        EXPECT_EQ(fill->pictureWrites, 0);
        EXPECT_EQ(Text(dlg, CPictureFillPage::kPath), u"No Picture Loaded.");
        const std::vector<std::u16string> boxes = Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().rfind(win32::FromHostPath(chosen) + u": ", 0), 0u);
        bool home = false;
        // HOME has to be set for this test: without it, home stays false and the expectation
        // fails. The loop tests h before converting it, so a missing variable does not reach
        // FromHostPath.
        const char* h = std::getenv("HOME");
        for (const ui::ModalCall& m : session->ModalCalls())
            if (m.kind != ui::ModalKind::MessageBox && h && m.text == win32::FromHostPath(h)) home = true;
        EXPECT_TRUE(home);
        frame.reset();
    }
}

}  // namespace

namespace {

// The page over a fill that has a 16-colour picture: no dialog, the
// transparent colour offered, the swap box off.
TEST_F(PicturePages, PictureFillRender) {
    const std::vector<std::uint8_t> bytes = Bmp(60, 40, 4);
    PictureFile pic;
    std::string why;
    ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why));
    _com_ptr_t<PictureFill> fill(new PictureFill, false);
    // Set directly on the fake before the page opens, so the page finds a picture and no answer
    // for a file dialog has to be prepared.
    fill->picture = pic.picture;
    // Taking the address of a smart pointer releases what it holds and exposes the raw pointer, so
    // MakeColor can fill it as an out parameter.
    ASSERT_EQ(KfColorButton::MakeColor(RGB(0, 0, 200), &fill->color), S_OK);
    ASSERT_EQ(KfColorButton::MakeColor(RGB(250, 250, 0), &fill->background), S_OK);
    HWND dlg = Open(fill);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CPictureFillPage::kPath), u"");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CPictureFillPage::kTransparent)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CPictureFillPage::kSwap)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CPictureFillPage::kForeground)));
    ExpectLooksAsReviewed(dlg, "picture_fill");
}

}  // namespace

namespace {

struct PictureMarker final : com::Object<IHostPictureMarkerSymbol, IHostMarkerSymbol> {
    _com_ptr_t<IPictureDisp> picture;
    _com_ptr_t<IHostColor> color, background, transparent;
    // The size is in points, while the page shows it in millimetres: the 8 here appears as 2.8222.
    double size = 8, angle = 0, x = 0, y = 0;
    VARIANT_BOOL swap = VARIANT_FALSE;
    HRESULT get_Picture(IPictureDisp** p) override { return Hand(picture, p); }
    HRESULT put_Picture(IPictureDisp* p) override { return Keep(picture, p); }
    HRESULT GetBackgroundColor(IHostColor** c) override { return Hand(background, c); }
    HRESULT PutBackgroundColor(IHostColor* c) override { return Keep(background, c); }
    HRESULT GetTransparencyColor(IHostColor** c) override { return Hand(transparent, c); }
    HRESULT PutTransparencyColor(IHostColor* c) override { return Keep(transparent, c); }
    HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* v) override { return Get(swap, v); }
    HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL v) override { return Store(swap, v); }
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT GetSize(double* v) override { return Get(size, v); }
    HRESULT PutColor(IHostColor* c) override { return Keep(color, c); }
    HRESULT PutSize(double v) override { return Store(size, v); }
    HRESULT get_Angle(double* v) override { return Get(angle, v); }
    HRESULT put_Angle(double v) override { return Store(angle, v); }
    HRESULT get_XOffset(double* v) override { return Get(x, v); }
    HRESULT put_XOffset(double v) override { return Store(x, v); }
    HRESULT get_YOffset(double* v) override { return Get(y, v); }
    HRESULT put_YOffset(double v) override { return Store(y, v); }

};

const CLSID kPictureMarkerPage = {0xA15CE2C1, 0x014C, 0x11D2, {0x91, 0x4D, 0x00, 0x00, 0xF8, 0x78, 0x08, 0xEE}};

// The 600 x 400 bitmap that warns in a picture fill shows no message in a
// picture marker; a one-bit bitmap offers the swap box; the size typed in
// the unit is written.
TEST_F(PicturePages, PictureMarkerLoadsWithoutWarning) {
    testsupport::TempDir dir("picture-marker");
    // Both bitmaps are 600 pixels wide and so over the limit at which the fill page warns; only
    // the depth differs, which decides between the swap box and the transparent colour.
    for (int bits : {4, 1}) {
        const std::string file = dir.Path() + "/mark" + std::to_string(bits) + ".bmp";
        Write(file, Bmp(600, 400, bits));
        _com_ptr_t<PictureMarker> marker(new PictureMarker, false);
        ASSERT_EQ(KfColorButton::MakeColor(RGB(10, 20, 30), &marker->color), S_OK);
        // Only the file dialog gets an answer. The count of boxes below confirms that no message
        // followed it.
        session->Respond(u"*", win32::FromHostPath(file));
        const std::size_t before = Boxes().size();
        HWND dlg = OpenPage(kPictureMarkerPage, static_cast<IHostPictureMarkerSymbol*>(marker), 7,
                            symbology::CPictureMarkerPage::kSize);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Boxes().size(), before);
        ASSERT_TRUE(marker->picture);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, symbology::CPictureMarkerPage::kSwap)) != FALSE, bits == 1);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, symbology::CPictureMarkerPage::kTransparent)) != FALSE, bits == 4);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, symbology::CPictureMarkerPage::kForeground)));
        // 8 points * 25.4 / 72 = 2.8222 mm, shown with four decimals.
        EXPECT_EQ(Text(dlg, symbology::CPictureMarkerPage::kSize), u"2.8222");
        TypeInto(dlg, symbology::CPictureMarkerPage::kSize, u"25.4", symbology::CPictureMarkerPage::kAngle);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // 25.4 mm are one inch, or 72 points. The tolerance allows for rounding in the conversion.
        EXPECT_NEAR(marker->size, 72, 1e-9);
        frame.reset();
    }
    // As a cartographer sees it, over a marker that has a picture.
    const std::vector<std::uint8_t> bytes = Bmp(60, 40, 4);
    PictureFile pic;
    std::string why;
    ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why));
    _com_ptr_t<PictureMarker> marker(new PictureMarker, false);
    // This marker already has its picture, so the page opens without a file dialog and no answer
    // is set up.
    marker->picture = pic.picture;
    ASSERT_EQ(KfColorButton::MakeColor(RGB(10, 20, 30), &marker->color), S_OK);
    HWND dlg = OpenPage(kPictureMarkerPage, static_cast<IHostPictureMarkerSymbol*>(marker), 7,
                        symbology::CPictureMarkerPage::kSize);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "picture_marker_mm");
}

}  // namespace

namespace {

struct PictureLine final : com::Object<IHostPictureLineSymbol, IHostLineSymbol> {
    _com_ptr_t<IPictureDisp> picture;
    _com_ptr_t<IHostColor> color, background, transparent;
    double width = 2, xScale = 1, yScale = 1;
    // rotate starts as VARIANT_TRUE, which is -1. A page that lost the flag, or wrote back a plain
    // 1, would fail the comparison at the end of the line test.
    VARIANT_BOOL swap = VARIANT_FALSE, rotate = VARIANT_TRUE;
    HRESULT get_Picture(IPictureDisp** p) override { return Hand(picture, p); }
    HRESULT put_Picture(IPictureDisp* p) override { return Keep(picture, p); }
    HRESULT GetBackgroundColor(IHostColor** c) override { return Hand(background, c); }
    HRESULT PutBackgroundColor(IHostColor* c) override { return Keep(background, c); }
    HRESULT PutTransparencyColor(IHostColor* c) override { return Keep(transparent, c); }
    HRESULT GetTransparencyColor(IHostColor** c) override { return Hand(transparent, c); }
    HRESULT get_Rotate(VARIANT_BOOL* v) override { return Get(rotate, v); }
    HRESULT put_Rotate(VARIANT_BOOL v) override { return Store(rotate, v); }
    HRESULT get_XScale(double* v) override { return Get(xScale, v); }
    HRESULT put_XScale(double v) override { return Store(xScale, v); }
    HRESULT get_YScale(double* v) override { return Get(yScale, v); }
    HRESULT put_YScale(double v) override { return Store(yScale, v); }
    HRESULT get_SwapForegroundBackgroundColor(VARIANT_BOOL* v) override { return Get(swap, v); }
    HRESULT put_SwapForegroundBackgroundColor(VARIANT_BOOL v) override { return Store(swap, v); }
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT GetWidth(double* v) override { return Get(width, v); }
    HRESULT PutColor(IHostColor* c) override { return Keep(color, c); }
    HRESULT PutWidth(double v) override { return Store(width, v); }

};

const CLSID kPictureLinePage = {0x3D05D240, 0x8672, 0x11D4, {0x83, 0x51, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

// The line page warns under its own caption, by depth; the rotate flag and
// the width go back as loaded.
TEST_F(PicturePages, PictureLineWarnsByDepth) {
    testsupport::TempDir dir("picture-line");
    const struct Case {
        int w, h, bits;
        const char16_t* warning;
    } cases[] = {{600, 400, 4, u"The bitmap's width"}, {300, 300, 24, u"The bitmap contains"}};
    for (const Case& c : cases) {
        const std::string file = dir.Path() + "/line" + std::to_string(c.bits) + ".bmp";
        Write(file, Bmp(c.w, c.h, c.bits));
        _com_ptr_t<PictureLine> line(new PictureLine, false);
        // Both cases pass a limit, so each needs two answers: the file, then OK for the warning.
        session->Respond(u"*", win32::FromHostPath(file));
        session->Respond(u"*", u"OK");
        HWND dlg = OpenPage(kPictureLinePage, static_cast<IHostPictureLineSymbol*>(line), 2,
                            symbology::CPictureLinePage::kWidth);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(line->picture);
        // The calls are searched directly because the caption counts here as well as the text. The
        // two cases expect different texts, so a warning recorded for the first cannot satisfy the
        // second.
        bool warned = false;
        for (const ui::ModalCall& m : session->ModalCalls())
            if (m.kind == ui::ModalKind::MessageBox && m.caption == u"Picture Line Symbol" && m.text.rfind(c.warning, 0) == 0)
                warned = true;
        EXPECT_TRUE(warned);
        // Only the X scale is edited. ApplyAll then writes the symbol, and the width and the
        // rotate flag must come through with the values they had.
        TypeInto(dlg, symbology::CPictureLinePage::kXScale, u"3", symbology::CPictureLinePage::kWidth);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_DOUBLE_EQ(line->xScale, 3);
        EXPECT_DOUBLE_EQ(line->width, 2);
        EXPECT_EQ(line->rotate, VARIANT_TRUE);
        frame.reset();
    }
}


// "Outline..." runs the selector over the fill's outline: OK writes the
// choice (4 points wide), Cancel leaves the very outline.
TEST_F(PicturePages, OutlineChosenOnOkOnly) {
    UseSymbolSelector();
    const std::vector<std::uint8_t> bytes = Bmp(60, 40, 4);
    PictureFile pic;
    std::string why;
    ASSERT_TRUE(symbology::ReadPictureBytes(bytes.data(), bytes.size(), true, pic, why));
    for (int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        _com_ptr_t<PictureFill> fill(new PictureFill, false);
        fill->picture = pic.picture;
        fill->outline = symbology_test::NewHostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
        // Unlike the 4 chosen in the selector, so the width tells which outline the fill ends up
        // with.
        fill->outline->PutWidth(1);
        // This second reference keeps the first outline alive. If it were freed, a new outline
        // could land at the same address and the pointer comparison below would mean nothing.
        const _com_ptr_t<IHostLineSymbol> before = fill->outline;
        HWND dlg = Open(fill);
        ASSERT_NE(dlg, nullptr);
        RunSelectorFrom(CPictureFillPage::kOutline, end, symbology_test::FourInSelector);
        // Applied after Cancel too, so the test also shows that applying the page does not replace
        // an outline nobody changed.
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        ASSERT_TRUE(fill->outline);
        double width = 0;
        fill->outline->GetWidth(&width);
        // OK must put another object in place and Cancel must leave the same one. The width check
        // adds that after Cancel the kept outline was not edited in place.
        EXPECT_EQ(fill->outline.GetInterfacePtr() == before.GetInterfacePtr(), end == IDCANCEL);
        EXPECT_EQ(width, end == IDOK ? 4 : 1);
        frame.reset();
    }
}

}  // namespace
