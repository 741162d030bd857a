// The check-in dialog over a real check-out: roads of a GeoPackage checked
// out to a handheld folder, edited there with ogrinfo, checked in through
// the dialog in the editor's session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handheld/dialogs/CheckinDialog.h"
#include "handheld/export/FeatureExportHelper.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/unknown.h"
#include "platform/host/HostDisplay.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::transfer::Bstr;

// A document whose active view records the redraws of its display.
struct Redraw {
    bool wholeArea;
    VARIANT_BOOL erase;
    SHORT cache;
    bool operator==(const Redraw&) const = default;
};

class View final : public com::Object<IHostActiveView, IHostScreenDisplay> {
public:
    HRESULT get_ScreenDisplay(IHostScreenDisplay** display) override {
        *display = this;
        AddRef();
        return S_OK;
    }
    HRESULT get_ScreenCacheID(LONG, LONG, SHORT* cacheId) override {
        *cacheId = 0;
        return S_OK;
    }
    HRESULT Invalidate(const RECT* area, VARIANT_BOOL erase, SHORT cacheId) override {
        redraws.push_back({area == nullptr, erase, cacheId});
        return S_OK;
    }
    std::vector<Redraw> redraws;
};

class Document final : public com::Object<IHostDocumentMaps> {
public:
    HRESULT get_ActiveView(IUnknown** view) override {
        *view = static_cast<IHostActiveView*>(view_.GetInterfacePtr());
        (*view)->AddRef();
        return S_OK;
    }
    HRESULT get_Maps(IHostMaps** maps) override {
        *maps = nullptr;
        return E_NOTIMPL;
    }
    const std::vector<Redraw>& Redraws() const { return view_->redraws; }

private:
    _com_ptr_t<View> view_{new View, false};
};

void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

class HandheldCheckinDialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        host::RegisterEditClasses();
        source = dir.File("source.gpkg");
        folder = dir.File("handheld");
        std::filesystem::create_directory(folder);
        Shell("ogr2ogr -f GPKG '" + source + "' '" QUILLON_TEST_DATA_DIR "/ontario/roads.shp' -nln roads");
        _com_ptr_t<IHostWorkspaceFactory> f;
        ASSERT_EQ(f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
        ASSERT_EQ(f->OpenFromFile(Bstr(win32::FromHostPath(source)), 0, &workspace), S_OK);
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(workspace)->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
        _com_ptr_t<IHostName> full;
        _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
        _com_ptr_t<IHostDatasetName> sourceName(full);
        output = host::NewDatasetName(u"roads", host::NewWorkspaceName(win32::FromHostPath(folder)));
        handheld::FeatureExportHelper h;
        ASSERT_EQ(h.Run(sourceName, nullptr, nullptr, output, false, true), S_OK);
        oidField = h.OriginalIdFieldName();
        changeField = h.ChangeCodeFieldName();
        IUnknown* raw = nullptr;
        ASSERT_EQ(handheld::CreateCheckoutLog(win32::FromHostPath(dir.File("VzTrans.log")), &raw), S_OK);
        log.Attach(raw);
        VARIANT ids, date;
        VariantInit(&ids);
        VariantInit(&date);
        ids.vt = VT_ARRAY | VT_I4;
        ids.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(h.ExportedIds().Count()));
        for (LONG i = 0; i < h.ExportedIds().Count(); ++i) {
            LONG v = h.ExportedIds()[static_cast<int>(i)];
            SafeArrayPutElement(ids.parray, &i, &v);
        }
        ASSERT_EQ(_com_ptr_t<IVzTransLog>(log)->AddEntry(Bstr(u"crew 1"), sourceName, Bstr(u""), output, ids,
                                                         Bstr(h.FieldMapText()), Bstr(oidField), Bstr(changeField),
                                                         date),
                  S_OK);
        VariantClear(&ids);
        editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(workspace), S_OK);
    }
    void TearDown() override {
        if (editor) editor->StopEditing(VARIANT_TRUE);
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Handheld(const std::string& sql) {
        const std::string out = testsupport::CommandOutput("ogrinfo -q '" + folder + "/roads.shp' -dialect SQLite -sql \"" +
                                                           sql + "\" 2>&1");
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << sql << "\n" << out;
    }
    std::string SourceName(int fid) {
        return testsupport::CommandOutput("ogrinfo -q -ro '" + source + "' -sql \"SELECT NAME FROM roads WHERE fid = " +
                                          std::to_string(fid) + "\" 2>&1");
    }
    LONG Entries() {
        LONG n = -1;
        _com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&n);
        return n;
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (; seen < session->ModalCalls().size(); ++seen)
            out.push_back(session->ModalCalls()[seen].caption + u"|" + session->ModalCalls()[seen].text);
        return out;
    }
    // Ticks every row and checks in, answering the boxes in order.
    void CheckIn(handheld::CheckinDialog& dlg, const std::vector<const char16_t*>& answers) {
        session->Click(dlg.GetDlgItem(handheld::kSelectAllButton));
        for (const char16_t* a : answers) session->Respond(u"Check In Data For Fennic", a);
        session->Click(dlg.GetDlgItem(handheld::kCheckinButton));
        session->RunUntilIdle();
    }

    testsupport::TempDir dir{"hhcheckindlg"};
    std::unique_ptr<ui::test::Session> session;
    std::string source, folder;
    std::u16string oidField, changeField;
    _com_ptr_t<IHostWorkspace> workspace;
    _com_ptr_t<IHostDatasetName> output;
    _com_ptr_t<IUnknown> log;
    _com_ptr_t<IHostEditor> editor;
    std::size_t seen = 0;
};

TEST_F(HandheldCheckinDialogRun, EditsReachTheSourceAndTheEntryGoes) {
    const std::string oid = win32::HostPath(oidField), code = win32::HostPath(changeField);
    Handheld("UPDATE roads SET NAME = 'Edited', " + code + " = 2 WHERE " + oid + " + 0 = 5");
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::CheckinDialog dlg(log, editor);
    _com_ptr_t<Document> document(new Document, false);
    dlg.SetDocument(static_cast<IHostDocumentMaps*>(document.GetInterfacePtr()));
    ASSERT_TRUE(dlg.Create(handheld::kCheckinDialog));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    ASSERT_EQ(dlg.Rows().size(), 1u);
    CheckIn(dlg, {u"Yes", u"OK"});
    // The map redrawn whole, every cache, after the edits went in.
    EXPECT_EQ(document->Redraws(), (std::vector<Redraw>{{true, VARIANT_TRUE, -2}}));
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{
                           u"Check In Data For Fennic|Are you sure you want to check in the selected item(s)?",
                           u"Check In Data For Fennic|Operation successful"}));
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(dlg.Rows().empty());  // refilled
    LONG operations = 0;
    editor->GetOperationCount(&operations);
    ASSERT_EQ(operations, 1);
    BSTR text = nullptr;
    editor->GetOperationText(0, &text);
    EXPECT_EQ(std::u16string(text), u"Fennic Check in: roads");
    SysFreeString(text);
    editor->StopEditing(VARIANT_TRUE);
    editor = nullptr;
    EXPECT_NE(SourceName(5).find("NAME (String) = Edited"), std::string::npos) << SourceName(5);
    dlg.DestroyWindow();
}

TEST_F(HandheldCheckinDialogRun, NoUpdatesAsksAndKeepsOrRemovesTheEntry) {
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::CheckinDialog dlg(log, editor);
    _com_ptr_t<Document> document(new Document, false);
    dlg.SetDocument(static_cast<IHostDocumentMaps*>(document.GetInterfacePtr()));
    ASSERT_TRUE(dlg.Create(handheld::kCheckinDialog));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    const std::u16string ask = u"Check In Data For Fennic|Are you sure you want to check in the selected item(s)?";
    const std::u16string none = u"Check In Data For Fennic|The roads check in has no feature updates.\nDo you still "
                                u"want to check this in?";
    const std::u16string summary = u"Check In Data For Fennic|There were no updates to check in";
    const struct {
        const char16_t* keep;  // the answer to the question of no updates
        LONG entries;
    } cases[] = {{u"No", 1}, {u"Yes", 0}};
    for (const auto& c : cases) {
        CheckIn(dlg, {u"Yes", c.keep, u"OK"});
        EXPECT_EQ(Boxes(), (std::vector<std::u16string>{ask, none, summary}));
        EXPECT_EQ(Entries(), c.entries);
        EXPECT_EQ(static_cast<LONG>(dlg.Rows().size()), c.entries);
    }
    LONG operations = -1;
    editor->GetOperationCount(&operations);
    EXPECT_EQ(operations, 0);  // aborted both times
    EXPECT_TRUE(document->Redraws().empty());  // nothing changed to draw
    dlg.DestroyWindow();
}

}  // namespace
