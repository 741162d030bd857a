// The template page: squares from a template's elements and elements from
// squares (a table of patterns), and the page in a frame over the host's
// template: clicks on squares, the handle dragged, Clear, the interval.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/carto/TemplateObjects.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/TemplatePage.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CTemplatePage;
using Elements = std::vector<std::pair<double, double>>;

const CLSID kTemplatePage = {0xEC0098F0, 0x0167, 0x11D2, {0x97, 0x63, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

Elements ElementsOf(IHostTemplate* t) {
    Elements out;
    LONG n = 0;
    t->get_PatternElementCount(&n);
    for (LONG i = 0; i < n; ++i) {
        double mark = -1, gap = -1;
        t->QueryPatternElement(i, &mark, &gap);
        out.emplace_back(mark, gap);
    }
    return out;
}

}  // namespace

// Squares to elements: runs of marks with the gaps after them, the last
// gap kept; a pattern starting with a gap has a first mark of 0. Elements
// to squares: a square per whole step below each length.
TEST(TemplatePatterns, SquaresAndElements) {
    const struct {
        std::vector<int> squares;
        Elements elements;
    } cases[] = {
        {{1, 1, 0}, {{2, 1}}},
        {{1, 1, 0, 0}, {{2, 2}}},
        {{1, 0, 1}, {{1, 1}, {1, 0}}},
        {{0, 1}, {{0, 1}, {1, 0}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symbology::ElementsOfSquares(c.squares), c.elements) << c.squares.size();
        EXPECT_EQ(symbology::SquaresOfElements(c.elements), c.squares) << c.squares.size();
    }
    EXPECT_EQ(symbology::SquaresOfElements({{1.5, 0.5}}), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(symbology::SquaresOfElements({{0, 0}}), std::vector<int>{});
}

class TemplatePage : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        hostcarto::RegisterTemplateClass();
    }
    void TearDown() override {
        hostcarto::UnregisterTemplateClass();
        PageSite::TearDown();
    }
    // The squares frame's rectangle in the page's client coordinates.
    static RECT SquaresRect(HWND dlg) {
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, CTemplatePage::kSquares), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// A template of (1.5, 0.5) shows mark, mark, gap; clicking the gap makes
// it a mark, dragging the handle two squares on adds two gaps, Clear
// empties the pattern; each change is in the template at once. The page as
// reviewed, with the pattern mark, mark, gap, gap and interval 4.
TEST_F(TemplatePage, SquaresEditTheTemplate) {
    _com_ptr_t<IHostTemplate> t = hostcarto::NewTemplate();
    t->AddPatternElement(1.5, 0.5);
    t->put_Interval(4);
    HWND dlg = OpenPage(kTemplatePage, t, 2, CTemplatePage::kSquares);
    ASSERT_NE(dlg, nullptr);
    auto* page = dynamic_cast<CTemplatePage*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Squares(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(ElementsOf(t), (Elements{{2, 1}}));  // written on the first activation
    EXPECT_EQ(Text(dlg, CTemplatePage::kInterval), u"4");
    const RECT r = SquaresRect(dlg);
    const LONG y = (r.top + r.bottom) / 2;

    session->ClickAt(dlg, POINT{r.left + 25, y});
    EXPECT_EQ(ElementsOf(t), (Elements{{3, 0}}));
    session->ClickAt(dlg, POINT{r.left + 25, y});
    EXPECT_EQ(ElementsOf(t), (Elements{{2, 1}}));

    session->Press(dlg, POINT{r.left + 35, y});  // the handle
    session->MoveTo(dlg, POINT{r.left + 45, y});
    session->MoveTo(dlg, POINT{r.left + 55, y});
    session->Release(dlg, POINT{r.left + 55, y});
    EXPECT_EQ(page->Squares(), (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(ElementsOf(t), (Elements{{2, 3}}));
    session->Press(dlg, POINT{r.left + 55, y});
    session->MoveTo(dlg, POINT{r.left + 42, y});
    session->Release(dlg, POINT{r.left + 42, y});
    EXPECT_EQ(ElementsOf(t), (Elements{{2, 2}}));
    session->RunUntilIdle();
    ExpectLooksAsReviewed(dlg, "template_page");

    session->Click(GetDlgItem(dlg, CTemplatePage::kClear));
    EXPECT_TRUE(page->Squares().empty());
    EXPECT_EQ(ElementsOf(t), Elements{});
}
