// The bytes as a sequence of steps on a keyed repeated group: ADD with a
// typed key, REMOVE of a selected line, a key typed over the current
// entry's, focus moves and Tab presses. After every step the selector's
// lines, the group's model entries and the updated XML hold the same keys
// in the same order, and no two keys differ only in letter case.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "fuzz/FuzzTarget.h"
#include "platform/ui/input.h"
#include "platform/ui/test/session.h"

namespace {

using namespace forms;

constexpr char16_t kGroup[] = u"/#document/r/grp";
constexpr std::size_t kMaxSteps = 64;

void Require(bool ok) {
    if (!ok) std::abort();
}

std::shared_ptr<xmlInstance> Entry(const std::u16string& key) {
    auto e = std::make_shared<xmlInstance>();
    e->nFlags = kInstanceGroupEntry | kInstanceKeyedEntry;
    e->szKey = u"v";
    auto n = std::make_shared<NodeInfo>();
    n->szName = u"v";
    n->szValue = key;
    n->szParents = u"/#document/r/grp/v";
    e->cNodes_.push_back(n);
    e->nChild = 1;
    return e;
}

struct KeyedGroup {
    clssGlobals_ settings;
    xmlWin w;
    Control* selector = nullptr;
    Control* add = nullptr;
    Control* remove = nullptr;
    Control* note = nullptr;

    KeyedGroup() {
        const std::vector<std::u16string> keys = {u"K1", u"K2", u"k3"};
        settings.colSP = std::make_shared<TextCollection>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.colGrps_xad = std::make_shared<clsGrpNames>();
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        settings.xml = dom::NewDocument();
        std::u16string xml = u"<r><n>x</n>";
        for (const std::u16string& k : keys) xml += u"<grp><v>" + k + u"</v></grp>";
        Require(dom::LoadText(settings.xml, xml + u"</r>"));
        settings.colGrps_xad->addNode(kGroup, Entry(u""));
        // The dialog's main entry: the record outside the group.
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        Require(dom::Select(settings.xml, u"/r/n", found) && found.size() == 1);
        auto main = std::make_shared<xmlInstance>();
        auto n = std::make_shared<NodeInfo>();
        n->szName = u"n";
        n->szValue = u"x";
        n->szParents = u"/#document/r/n";
        n->xmlNode_ = dom::FirstChildOf(found[0]);
        main->cNodes_.push_back(n);
        main->nChild = 1;
        settings.colNodes_->push_back(main);
        Require(dom::Select(settings.xml, u"/r/grp/v", found) && found.size() == keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto e = Entry(keys[i]);
            e->cNodes_[0]->xmlNode_ = dom::FirstChildOf(found[i]);
            settings.colGrps_xml->addNode(kGroup, e);
        }
        w.setSettings(&settings);
        selector = &w.AddControl(u"ctrl_cb_ns", 1, MakeValueTag({.name = u"grp", .path = kGroup, .group = 10}));
        for (const std::u16string& k : keys) selector->AddItem(k);
        selector->SetListIndex(0);
        w.SetCurrentEntryLine(0);
        add = &w.AddControl(u"ctrl_btn", 1, MakeGroupButtonTag(selector->hWnd(), 10, kGroup, true));
        remove = &w.AddControl(u"ctrl_btn", 2, MakeGroupButtonTag(selector->hWnd(), 10, kGroup, false));
        note = &w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"n", .path = u"/#document/r/n"}));
        w.Window().Show();
    }

    // Lines, model entries and the updated XML agree.
    void Check() {
        std::shared_ptr<clsColNames> group;
        Require(settings.colGrps_xml->getColGrp(kGroup, group));
        const InstanceCollection& entries = group->getColxmlInst();
        w.setUpdates();
        auto out = dom::NewDocument();
        Require(dom::LoadText(out, settings.gszXMLOut));
        std::vector<_com_ptr_t<IXMLDOMNode>> elements;
        dom::Select(out, u"/r/grp/v", elements);
        const auto lines = static_cast<std::size_t>(selector->ListCount());
        Require(!entries.empty() && entries.size() == lines && elements.size() == lines);
        for (std::size_t i = 0; i < lines; ++i) {
            const std::u16string line = selector->List(static_cast<std::int32_t>(i));
            Require(entries[i] && !entries[i]->cNodes_.empty() && entries[i]->cNodes_[0]->szValue == line);
            Require(dom::TextOf(elements[i]) == line);
            for (std::size_t j = 0; j < i; ++j)
                Require(!SameKey(selector->List(static_cast<std::int32_t>(j)), line));
        }
    }
};

std::u16string KeyText(fuzz::Input& in) {
    static constexpr char16_t kLetters[] = u"Kk123 a";
    std::u16string key;
    for (std::uint32_t n = in.U8() % 5; n > 0; --n) key += kLetters[in.U8() % 7];
    return key;
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_group) {
    fuzz::Input in{data, size};
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        KeyedGroup g;
        g.Check();
        for (std::size_t step = 0; step < kMaxSteps && in.size > 0; ++step) {
            const std::uint32_t op = in.U8() % 5;
            const auto line = static_cast<std::int32_t>(in.U8() % (g.selector->ListCount() + 1)) - 1;
            switch (op) {
                case 0:  // ADD with a typed key
                    g.selector->SetText(KeyText(in));
                    g.w.CompanionClick(*g.add);
                    break;
                case 1:  // REMOVE of a line, or of none
                    g.selector->SetListIndex(line);
                    g.w.CompanionClick(*g.remove);
                    break;
                case 2:  // a key typed over the picked entry's
                    g.selector->SetListIndex(line);
                    g.w.SetCurrentEntryLine(line);
                    g.selector->SetText(KeyText(in));
                    g.w.CheckGroupKeyNew(*g.selector);
                    break;
                case 3: {  // the focus to a control
                    Control* to[] = {g.selector, g.add, g.remove, g.note};
                    to[in.U8() % 4]->SetFocus();
                    break;
                }
                default:  // Tab or Shift+Tab
                    g.w.TabKey((in.U8() & 1) != 0);
                    break;
            }
            session.RunUntilIdle();
            g.Check();
        }
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_group) {
    // ADD "K4"; REMOVE line 1; rename line 0 to "k2" (refused) and "A"; Tab.
    w.Put("forms_group", {0, 0, 2, 0, 4,  1, 2,  2, 1, 2, 1, 2,  2, 1, 1, 6,  3, 0, 3,  4, 0, 0});
    // Focus walks over the buttons with a typed key, then ADD twice.
    w.Put("forms_group", {3, 0, 0, 3, 0, 1, 3, 0, 2, 3, 0, 3, 0, 0, 1, 0, 0, 0, 1, 0});
}
