// A form with one control of each kind, enabled above and disabled below,
// rendered with test fonts and compared with the reviewed picture
// tests/data/ui/png/forms/all-kinds.png (UI_UPDATE_GOLDENS=1 rewrites it;
// look at it again before committing).
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/render.h"
#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

TEST(FormsRuntimeRender, EveryKindEnabledAndDisabled) {
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    {
        ui::test::Session session;
        forms::Form form(u"frmKinds", u"Every kind", 13800, 1680);
        using forms::ControlKind;
        const ControlKind kinds[] = {ControlKind::TextBox,      ControlKind::ComboBox,      ControlKind::ListBox,
                                     ControlKind::CheckBox,     ControlKind::OptionButton,  ControlKind::CommandButton,
                                     ControlKind::PictureBox,   ControlKind::Frame,         ControlKind::Label};
        for (int row = 0; row < 2; ++row) {
            int column = 0;
            for (ControlKind kind : kinds) {
                const std::u16string type(forms::TypeName(kind));
                forms::ControlDesc desc{kind, type + (row ? u"Off" : u"On"), false,
                                        120.0f + 1515.0f * static_cast<float>(column++), 120.0f + 780.0f * row, 1440, 660,
                                        u""};
                desc.enabled = row == 0;
                const bool caption = kind != ControlKind::TextBox && kind != ControlKind::ComboBox &&
                                     kind != ControlKind::ListBox && kind != ControlKind::PictureBox;
                if (caption) desc.text = type;
                if (kind == ControlKind::CommandButton) desc.isDefault = row == 0;
                forms::Control& c = form.Add(desc);
                if (kind == ControlKind::TextBox || kind == ControlKind::ComboBox) c.SetText(type);
                if (kind == ControlKind::ComboBox || kind == ControlKind::ListBox) {
                    c.AddItem(u"alpha");
                    c.AddItem(u"beta");
                    c.SetListIndex(1);
                }
                if (kind == ControlKind::CheckBox) c.SetValue(row ? 2 : 1);  // checked, grey
                if (kind == ControlKind::OptionButton && row == 0) c.SetValue(-1);
            }
        }
        form.Show();
        session.RunUntilIdle();
        HBITMAP bmp = ui::Render(form.Window());
        ASSERT_NE(bmp, nullptr);
        const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/forms/all-kinds.png";
        std::string why;
        if (std::getenv("UI_UPDATE_GOLDENS")) {
            EXPECT_TRUE(gdi::WritePng(bmp, path, why)) << why;
        }
        gdi::Image image;
        ASSERT_TRUE(gdi::ReadImageFile(path, image, why)) << why;
        HBITMAP golden = gdi::CreateBitmapOfImage(image);
        EXPECT_EQ(gdi::PixelHash(bmp), gdi::PixelHash(golden)) << "the render differs from " << path;
        DeleteObject(golden);
        DeleteObject(bmp);
    }
    ui::test::SetFailureReporter(nullptr);
    EXPECT_EQ(forms::CountObjects().controls, 0u);
}

}  // namespace
}  // namespace formstest
