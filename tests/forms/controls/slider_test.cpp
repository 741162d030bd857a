#include "forms/controls/Slider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/forms/form.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// A thumb (16 x 8 across a horizontal track, 8 x 16 along a vertical
// one): dark red with a lighter middle line.
HBITMAP Thumb(int w, int h) {
    gdi::Image image;
    image.width = w;
    image.height = h;
    image.argb.assign(static_cast<std::size_t>(w * h), 0xFF901010u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((w > h ? x : y) == 7) image.argb[static_cast<std::size_t>(y * w + x)] = 0xFFF0A0A0u;
    return gdi::CreateBitmapOfImage(image);
}

struct Fixture {
    formstest::WindowScope scope;
    Form form{u"host", u"host", 6000, 4500};
    // A bitmap is selected into one device context at a time: one each.
    std::vector<HBITMAP> thumbs;
    std::vector<std::string> log;
    Fixture() {
        form.Show();
        scope.session().RunUntilIdle();
    }
    ~Fixture() {
        for (HBITMAP b : thumbs) DeleteObject(b);
    }
    std::unique_ptr<mSlider> Make(int w, int h, int x = 10, int y = 10) {
        auto s = std::make_unique<mSlider>(form.Window(), x, y, w, h);
        thumbs.push_back(w < h ? Thumb(8, 16) : Thumb(16, 8));
        s->SetBitmap(thumbs.back());
        s->Scroll = [this] { log.push_back("Scroll"); };
        s->MouseUp = [this](std::int16_t b, std::int16_t, float x, float) {
            log.push_back("MouseUp " + std::to_string(b) + " " + std::to_string(static_cast<int>(x)));
        };
        return s;
    }
};

TEST(FormsSlider, ValuesClampWithoutChangingTheCallersValue) {
    Fixture f;
    auto s = f.Make(200, 20);
    EXPECT_EQ(s->Orientation(), 0);
    EXPECT_EQ(s->Length(), 184);
    EXPECT_EQ(s->Max(), 184);
    struct Case {
        std::int16_t set, value;
    };
    for (const Case c : {Case{300, 184}, Case{-5, 0}, Case{184, 184}, Case{17, 17}}) {
        std::int16_t v = c.set;
        s->SetValue(v);
        EXPECT_EQ(v, c.set);  // the caller's variable stays as it was
        EXPECT_EQ(s->Value(), c.value) << c.set;
        EXPECT_EQ(s->Position(), c.value);
        EXPECT_EQ(s->CurrValue(), 0);
    }
}

TEST(FormsSlider, AScaleMapsValuesToPixelsHalvesToEven) {
    Fixture f;
    auto s = f.Make(200, 20);
    s->SetScale(100);
    EXPECT_EQ(s->Max(), 100);
    s->SetValue(50);
    EXPECT_EQ(s->Position(), 92);
    EXPECT_EQ(s->Value(), 50);
    s->SetValue(250);
    EXPECT_EQ(s->Position(), 184);
    EXPECT_EQ(s->Value(), 100);
    // 184 / 16 = 11.5 per step: 1 -> 11.5 -> 12, 3 -> 34.5 -> 34.
    s->SetScale(16);
    s->SetValue(1);
    EXPECT_EQ(s->Position(), 12);
    s->SetValue(3);
    EXPECT_EQ(s->Position(), 34);
}

TEST(FormsSlider, ATallControlIsVerticalWithZeroAtTheBottom) {
    Fixture f;
    auto s = f.Make(20, 200);
    EXPECT_EQ(s->Orientation(), 1);
    s->SetValue(0);
    EXPECT_EQ(s->Position(), s->Length());
    EXPECT_EQ(s->Value(), 0);
    s->SetValue(40);
    EXPECT_EQ(s->Position(), 144);
    EXPECT_EQ(s->Value(), 40);
    // It stays vertical when made wide again.
    MoveWindow(s->Window(), 10, 10, 300, 20, TRUE);
    EXPECT_EQ(s->Orientation(), 1);
    EXPECT_EQ(s->Length(), 284);
}

TEST(FormsSlider, OnlyALeftDragOnAnEnabledSliderMovesTheThumb) {
    Fixture f;
    auto s = f.Make(200, 20);
    auto& session = f.scope.session();
    session.Press(s->Window(), POINT{50, 5});
    session.MoveTo(s->Window(), POINT{120, 5});
    session.MoveTo(s->Window(), POINT{400, 5});  // beyond the end: clamped
    session.Release(s->Window(), POINT{400, 5});
    session.RunUntilIdle();
    EXPECT_EQ(s->Position(), 184);
    session.Press(s->Window(), POINT{3, 5});
    session.Release(s->Window(), POINT{3, 5});
    session.RunUntilIdle();
    EXPECT_EQ(s->Position(), 0);
    // A press, each move with the button down and the move to the release
    // point each scroll.
    const std::vector<std::string> log = {"Scroll", "Scroll", "Scroll",      "Scroll",
                                          "MouseUp 1 400", "Scroll", "Scroll", "MouseUp 1 3"};
    EXPECT_EQ(f.log, log);
    f.log.clear();
    // The right button: no move, no Scroll; its release is still told.
    session.ClickAt(s->Window(), POINT{100, 5}, true);
    session.RunUntilIdle();
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(f.log, std::vector<std::string>{"MouseUp 2 100"});
    f.log.clear();
    // Disabled: nothing moves, nothing is raised; a value still takes.
    s->SetEnabled(false);
    session.Press(s->Window(), POINT{100, 5});
    session.MoveTo(s->Window(), POINT{150, 5});
    session.Release(s->Window(), POINT{150, 5});
    session.RunUntilIdle();
    EXPECT_EQ(s->Position(), 0);
    EXPECT_TRUE(f.log.empty());
    s->SetValue(60);
    EXPECT_EQ(s->Value(), 60);
}

TEST(FormsSlider, AScaleOnATrackNoLongerThanTheThumbReadsZero) {
    Fixture f;
    auto s = f.Make(16, 10);
    EXPECT_EQ(s->Length(), 0);
    s->SetScale(100);
    s->SetValue(50);
    EXPECT_EQ(s->Value(), 0);
}

TEST(FormsSlider, RendersAtZeroHalfAndFullBothWays) {
    Fixture f;
    std::vector<std::unique_ptr<mSlider>> sliders;
    const std::int16_t values[] = {0, 50, 100};
    for (int i = 0; i < 3; ++i) {
        sliders.push_back(f.Make(200, 20, 10, 10 + i * 30));
        sliders.push_back(f.Make(20, 200, 240 + i * 40, 10));
    }
    for (int i = 0; i < 6; ++i) {
        sliders[static_cast<std::size_t>(i)]->SetScale(100);
        sliders[static_cast<std::size_t>(i)]->SetValue(values[i / 2]);
    }
    f.scope.session().RunUntilIdle();
    formstest::ExpectRender(f.scope.session(), f.form.Window(), "sliders");
}

}  // namespace
}  // namespace forms
