// The picture and font objects' drawing calls: the library they open is
// the one the process already has, so their handles live in its one table.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/detail/drawing.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ComDrawing, OpensTheDrawingLibraryTheProcessHas) {
    const gdi::Calls& d = com::detail::Drawing();
    EXPECT_TRUE(com::detail::DrawingLoaded());
    EXPECT_EQ(&d, &com::detail::Drawing());
    EXPECT_EQ(d.CreateCompatibleDC, &::CreateCompatibleDC);
    EXPECT_EQ(d.DeleteDC, &::DeleteDC);
    EXPECT_EQ(d.CreateBitmap, &::CreateBitmap);
    EXPECT_EQ(d.GetObjectW, &::GetObjectW);
    EXPECT_EQ(d.SelectObject, static_cast<HGDIOBJ (*)(HDC, HGDIOBJ)>(&::SelectObject));
    EXPECT_EQ(d.BitBlt, &::BitBlt);
    EXPECT_EQ(d.StretchBlt, &::StretchBlt);
    EXPECT_EQ(d.DrawIconEx, &::DrawIconEx);
    EXPECT_EQ(d.CreateFontIndirectW, &::CreateFontIndirectW);
    EXPECT_EQ(d.ReadBmp, &gdi::ReadBmp);
    EXPECT_EQ(d.ImageOfDib, &gdi::ImageOfDib);
    EXPECT_EQ(d.CreateBitmapOfImage, &gdi::CreateBitmapOfImage);
    EXPECT_EQ(d.PlayMetafile, &gdi::PlayMetafile);
}

// A process that has no drawing library maps it on the first drawing call
// and not before: the runtime loaded alone (by Python's loader) maps it only
// once Drawing() is called, and finds it from the build tree.
TEST(ComDrawing, AProcessWithoutTheDrawingLibraryOpensItOnFirstUse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime does not load into a program built without it";
#endif
    testsupport::TempDir dir;
    dir.Write("probe.py",
              "import ctypes, sys\n"
              "com = ctypes.CDLL(sys.argv[1])\n"
              "mapped = lambda: int('/libgdi.so' in open('/proc/self/maps').read())\n"
              "drawing, loaded = com._ZN3com6detail7DrawingEv, com._ZN3com6detail13DrawingLoadedEv\n"
              "drawing.restype, loaded.restype = ctypes.c_void_p, ctypes.c_bool\n"
              "before = (mapped(), int(loaded()))\n"
              "table = drawing()\n"
              "print(*before, int(bool(table)), int(loaded()), mapped())\n");
    const testsupport::ToolRun r =
        testsupport::RunTool("python3 " + dir.File("probe.py") + " " + QUILLON_COM_LIBRARY, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 1 1 1\n") << r.err;
}

}  // namespace
