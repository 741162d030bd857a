#include <gtest/gtest.h>

#include "platform/ui/controls/listview.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/panes/ObjectListPane.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/SurveyFakes.h"
#include "tests/survey/support/UiFixture.h"

using namespace survey;

namespace {

std::u16string CellText(HWND list, int row, int column) {
    char16_t buf[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 128;
    const auto n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::u16string(buf, static_cast<std::size_t>(n));
}

class ObjectListWindow : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        BramwickServer();
        fakes::RegisterFilterClasses();
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        bramwick = _com_ptr_t<IBramwick>(unk);
        fakes::Table t;
        for (LONG id = 101; id <= 140; ++id) t.rows.push_back({id, 0});
        cls.Attach(new fakes::FakeClass(t));
        cls->name = u"Parcel";
        std::vector<LONG> ids;
        for (LONG id = 101; id <= 112; ++id) ids.push_back(id);
        _com_ptr_t<IUnknown> d;
        CreateMultiObjResSetDef(&d);
        _com_ptr_t<IMultiObjResSetDef> def(d);
        BSTR group = NewBstr(u"Parcels");
        def->Add(group, cls, nullptr, fakes::MakeIDSet(ids), VARIANT_FALSE);
        SysFreeString(group);
        BSTR name = NewBstr(u"Twelve parcels");
        ASSERT_EQ(bramwick->Add(name, _com_ptr_t<IResultSetDef>(def), 1, &itemId), S_OK);
        SysFreeString(name);
        parent = Plain(u"", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300);
    }
    void TearDown() override {
        pane.reset();
        DestroyWindow(parent);
        bramwick = nullptr;
        UiTest::TearDown();
    }
    ObjectListPane& MakePane() {
        ListPaneOwner owner;
        owner.currentItem = [this] { return CurrentExplorerItem(bramwick); };
        owner.objectIndex = [this](LONG* i) { return bramwick->GetObjectIndex(i); };
        owner.refreshHighlight = [this] { ++highlights; };
        _com_ptr_t<IUnknown> simple;
        CreateSimpleListRow(&simple);
        owner.defaultRenderer = _com_ptr_t<IListRowRenderer>(simple);
        pane = std::make_unique<ObjectListPane>(std::move(owner), bramwick);
        HWND w = pane->CreatePane(parent);
        EXPECT_NE(w, nullptr);
        MoveWindow(w, 0, 0, 420, 300, TRUE);
        ShowWindow(w, SW_SHOW);
        return *pane;
    }

    _com_ptr_t<IBramwick> bramwick;
    _com_ptr_t<fakes::FakeClass> cls;
    LONG itemId = -1;
    HWND parent = nullptr;
    std::unique_ptr<ObjectListPane> pane;
    int highlights = 0;
};

TEST_F(ObjectListWindow, TwelveRowsWithTheirCellsAndTheCurrentObjectSelected) {
    ASSERT_EQ(bramwick->SetObjectIndex(2), S_OK);
    ObjectListPane& p = MakePane();
    p.Show(itemId, nullptr);
    session->RunUntilIdle();
    HWND list = p.Grid();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 12);
    EXPECT_EQ(CellText(list, 0, 0), u"Parcels");
    EXPECT_EQ(CellText(list, 0, 1), u"101");
    EXPECT_EQ(CellText(list, 11, 1), u"112");
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
    EXPECT_EQ(highlights, 0);  // the list's own move is no user's

    // The layout: the grid above the separator and the hidden state bar's band.
    RECT r{};
    GetWindowRect(list, &r);
    RECT client{};
    GetClientRect(p.Window(), &client);
    EXPECT_EQ(r.bottom - r.top, client.bottom - 16 - 2);

    // A click on a row makes it the current object, once the deferred click arrives.
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&row));
    ASSERT_TRUE(session->ClickAt(list, POINT{row.left + 30, (row.top + row.bottom) / 2}));
    session->RunUntilIdle();
    LONG index = -1;
    bramwick->GetObjectIndex(&index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(highlights, 1);

    // The extension moving on is followed by the list.
    ASSERT_EQ(bramwick->SetObjectIndex(9), S_OK);
    p.Refresh();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 9);
    char16_t label[64] = {};
    GetWindowTextW(GetDlgItem(p.Window(), ObjectListPane::kPositionLabel), label, 64);
    EXPECT_EQ(std::u16string(label), u"Object 10 of 12 ");

    session->RunUntilIdle();
    HBITMAP bitmap = ui::Render(p.Window());
    surveyui::ExpectPng(bitmap, "explorer-list-12-rows");
    DeleteObject(bitmap);
}

TEST_F(ObjectListWindow, StateSavedOnLeavingIsShownAgain) {
    ASSERT_EQ(bramwick->SetObjectIndex(7), S_OK);
    ObjectListPane& p = MakePane();
    p.Show(itemId, nullptr);
    _com_ptr_t<IStream> state;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &state), S_OK);
    p.SaveState(state);
    LARGE_INTEGER zero{};
    state->Seek(zero, STREAM_SEEK_SET, nullptr);
    p.Show(itemId, state);
    EXPECT_EQ(SendMessageW(p.Grid(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 7);
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(p.HasSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    _com_ptr_t<IUnknown> selection;
    ASSERT_EQ(p.GetSelection(&selection), S_OK);
    _com_ptr_t<IMultiObjResSetDef> def(selection);
    ASSERT_TRUE(def);
    LONG groups = 0;
    def->GetCount(&groups);
    EXPECT_EQ(groups, 1);
    _com_ptr_t<ISurveyObject> active;
    ASSERT_EQ(p.GetActiveSurveyObject(&active), S_OK);
    ASSERT_TRUE(active);
    LONG id = 0;
    active->get_ID(&id);
    EXPECT_EQ(id, 108);
}

}  // namespace
