// Check-in of a checked-out layer: roads copied into a GeoPackage, checked
// out through the export, edited on the "handheld" with GDAL's SQL, checked
// in; the source then equals the table that GDAL alone builds from the
// original and the same edits. Failures leave source and log as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "handheld/export/FeatureExportHelper.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinEdits.h"
#include "handheld/transfer/CheckinRun.h"
#include "handheld/transfer/ComText.h"
#include "handheld/transfer/IdHashTable.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kData = QUILLON_TEST_DATA_DIR;

using handheld::transfer::Bstr;
using transfertest::FirstDifference;

std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

class Checkin : public ::testing::Test {
protected:
    void SetUp() override {
        host::RegisterEditClasses();
        source_ = dir_.File("source.gpkg");
        folder_ = dir_.File("handheld");
        std::filesystem::create_directory(folder_);
        Shell("ogr2ogr -f GPKG '" + source_ + "' '" + kData + "/ontario/" + layer_ + ".shp' -nln " + layer_ +
              " -lco GEOMETRY_NAME=Shape");
        // A source field of the change-code field's name: the export renames
        // its own to "__ChgCode0".
        Sql(source_, "ALTER TABLE " + layer_ + " ADD COLUMN __ChgCode INTEGER");
        Sql(source_, "UPDATE " + layer_ + " SET __ChgCode = fid % 5");
        CheckOut();
    }

    // ogrinfo answers 0 for a statement it could not run: its messages tell.
    static void Sql(const std::string& file, const std::string& sql, const std::string& dialect = "") {
        const std::string out =
            testsupport::CommandOutput("ogrinfo -q '" + file + "' " + dialect + " -sql \"" + sql + "\" 2>&1");
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << sql << "\n" << out;
    }
    void Handheld(const std::string& sql) { Sql(Shapefile(), sql, "-dialect SQLite"); }
    std::string Shapefile() const { return folder_ + "/" + layer_ + ".shp"; }
    static std::string Listing(const std::string& file) {
        return testsupport::CommandOutput("ogrinfo -q -ro -al '" + file + "' 2>&1");
    }

    _com_ptr_t<IHostWorkspace> Workspace() {
        _com_ptr_t<IHostWorkspaceFactory> f;
        EXPECT_EQ(f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        EXPECT_EQ(f->OpenFromFile(Bstr(win32::FromHostPath(source_)), 0, &ws), S_OK);
        return ws;
    }

    // The export in check-out mode and its log entry.
    void CheckOut() {
        _com_ptr_t<IHostWorkspace> ws = Workspace();
        _com_ptr_t<IHostFeatureClass> fc;
        ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(win32::Utf16FromUtf8(layer_)), &fc), S_OK);
        _com_ptr_t<IHostName> full;
        _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
        _com_ptr_t<IHostDatasetName> sourceName(full);
        // Names made directly: other suites put a stand-in in the class
        // table's place.
        output_ = host::NewDatasetName(win32::Utf16FromUtf8(layer_), host::NewWorkspaceName(win32::FromHostPath(folder_)));
        handheld::FeatureExportHelper h;
        ASSERT_EQ(h.Run(sourceName, nullptr, nullptr, output_, false, true), S_OK);
        ASSERT_EQ(h.ChangeCodeFieldName(), u"__ChgCode0");
        oidField_ = Utf8(h.OriginalIdFieldName());

        ASSERT_EQ(handheld::CreateCheckoutLog(win32::FromHostPath(dir_.File("VzTrans.log")), &log_), S_OK);
        VARIANT ids;
        VariantInit(&ids);
        ids.vt = VT_ARRAY | VT_I4;
        ids.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(h.ExportedIds().Count()));
        for (LONG i = 0; i < h.ExportedIds().Count(); ++i) {
            LONG v = h.ExportedIds()[static_cast<int>(i)];
            SafeArrayPutElement(ids.parray, &i, &v);
        }
        VARIANT date;
        VariantInit(&date);
        ASSERT_EQ(_com_ptr_t<IVzTransLog>(log_)->AddEntry(Bstr(u"crew 1"), sourceName, Bstr(u""), output_, ids,
                                                          Bstr(h.FieldMapText()), Bstr(h.OriginalIdFieldName()),
                                                          Bstr(h.ChangeCodeFieldName()), date),
                  S_OK);
        VariantClear(&ids);
    }

    LONG Entries() {
        LONG n = -1;
        _com_ptr_t<IVzTransLogEntries>(log_)->GetEntryCount(&n);
        return n;
    }

    // The check-in as the extension runs it: the editor's session on the
    // source's workspace, no operation open.
    HRESULT CheckIn(std::uint8_t& editable, std::uint8_t& changed, const handheld::CheckinOptions& options = {},
                    IHostEditor* editor = nullptr) {
        _com_ptr_t<IHostWorkspace> ws = Workspace();
        _com_ptr_t<IHostEditor> own = host::NewEditor();
        if (!editor) editor = own;
        EXPECT_EQ(editor->StartEditing(ws), S_OK);
        _com_ptr_t<IUnknown> out;
        const HRESULT hr = handheld::CheckinEdits(editor, output_, log_, &out, &editable, &changed, options);
        error_ = testsupport::TakeErrorText();
        EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(out));
        if (SUCCEEDED(hr)) {
            EXPECT_TRUE(out == _com_ptr_t<IUnknown>(output_));
        }
        LONG operations = 0;
        editor->GetOperationCount(&operations);
        operations_ = operations;
        if (operations > 0) {
            BSTR text = nullptr;
            editor->GetOperationText(0, &text);
            lastText_ = text ? std::u16string(text) : u"";
            SysFreeString(text);
        }
        editor->StopEditing(VARIANT_TRUE);
        return hr;
    }

    // The crew's edits on the handheld, and the same edits made by GDAL on
    // a copy of the original source: the expected source.
    std::string EditBoth() {
        const std::string expected = dir_.File("expected.gpkg");
        std::filesystem::copy_file(source_, expected);
        const std::string id = oidField_;
        // Code 2: attribute edits, a null set and one cleared; the geometry
        // moved on the handheld stays as it was in the source.
        Handheld("UPDATE roads SET NAME = 'Edited', CLASS = NULL, __ChgCode0 = 2 WHERE " + id + " + 0 = 5");
        Handheld("UPDATE roads SET NAME = 'Named now', GEOMETRY = ST_Translate(GEOMETRY, 50, 50, 0), __ChgCode0 = 2 "
                 "WHERE " + id + " + 0 = 6");
        Sql(expected, "UPDATE roads SET NAME = 'Edited', CLASS = NULL WHERE fid = 5");
        Sql(expected, "UPDATE roads SET NAME = 'Named now' WHERE fid = 6");
        // Code 3: moved, with an attribute change.
        Handheld("UPDATE roads SET GEOMETRY = ST_Translate(GEOMETRY, 10, -20, 0), TCH = 7, __ChgCode0 = 3 WHERE " + id +
                 " + 0 IN (8, 9)");
        Sql(expected, "UPDATE roads SET Shape = ST_Translate(Shape, 10, -20, 0), TCH = 7 WHERE fid IN (8, 9)");
        // Deleted on the handheld.
        Handheld("DELETE FROM roads WHERE " + id + " + 0 IN (3, 11, 4000)");
        Sql(Shapefile(), "REPACK roads");
        Sql(expected, "DELETE FROM roads WHERE fid IN (3, 11)");
        // Code 1: added on the handheld, without an original id.
        const std::string line = "LINESTRING(1650000 -33000, 1650100 -33100, 1650200 -33050)";
        Handheld("INSERT INTO roads (GEOMETRY, NAME, CLASS, __ChgCode0) VALUES (ST_GeomFromText('" + line +
                 "'), 'Added road', 3, 1)");
        Shell("ogr2ogr -append -update '" + expected + "' '" + Shapefile() + "' -nln roads -dialect SQLite -sql "
            "\"SELECT ST_GeomFromText('" + line + "') AS Shape, 'Added road' AS NAME, CAST(3 AS INTEGER) AS CLASS "
            "FROM roads LIMIT 1\"");
        // Code 4 (not a change code) counts as unchanged.
        Handheld("UPDATE roads SET NAME = 'Ignored', __ChgCode0 = 4 WHERE " + id + " + 0 = 12");
        return expected;
    }

    testsupport::TempDir dir_{"checkin"};
    std::string layer_ = "roads";
    std::string source_, folder_, oidField_;
    _com_ptr_t<IHostDatasetName> output_;
    _com_ptr_t<IUnknown> log_;
    std::u16string error_, lastText_;
    LONG operations_ = 0;
};

// Adds, attribute edits, moves, deletions and nulls reach the source as GDAL
// makes them on a copy; nothing else changes; one operation named after the
// shapefile. The id table's size does not change the outcome.
TEST_F(Checkin, SourceEqualsExpectedTable) {
    const std::string expected = EditBoth();
    const std::string handheldCopy = dir_.File("handheld-copy");
    std::filesystem::copy(folder_, handheldCopy);
    const std::string original = dir_.File("original.gpkg");
    std::filesystem::copy_file(source_, original);
    for (std::size_t buckets : {std::size_t{0}, std::size_t{17}, std::size_t{1}}) {
        SCOPED_TRACE(buckets);
        std::filesystem::copy_file(original, source_, std::filesystem::copy_options::overwrite_existing);
        std::uint8_t editable = 9, changed = 9;
        ASSERT_EQ(CheckIn(editable, changed, {buckets}), S_OK) << Utf8(error_);
        EXPECT_EQ(editable, 1);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(operations_, 1);
        EXPECT_EQ(lastText_, u"Fennic Check in: roads");
        EXPECT_EQ(FirstDifference(Listing(source_), Listing(expected)), "");
        EXPECT_EQ(Entries(), 1);  // the caller removes the entry
    }
}

// A store the source refuses: the operation is aborted, the source is as
// before, the failure names the shapefile and the feature; the entry stays.
TEST_F(Checkin, FailedStoreLeavesSourceAsBefore) {
    EditBoth();
    Sql(source_, "CREATE TRIGGER refuse BEFORE UPDATE ON roads WHEN NEW.CLASS = 999 "
                 "BEGIN SELECT RAISE(ABORT, 'class 999 refused'); END");
    Handheld("UPDATE roads SET CLASS = 999, __ChgCode0 = 2 WHERE " + oidField_ + " + 0 = 20");
    const std::string before = Listing(source_);
    std::uint8_t editable = 9, changed = 9;
    EXPECT_EQ(CheckIn(editable, changed), E_FAIL);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(operations_, 0);
    EXPECT_NE(error_.find(u"roads.shp: feature 20 was not written"), std::u16string::npos) << Utf8(error_);
    EXPECT_NE(error_.find(u"class 999 refused"), std::u16string::npos) << Utf8(error_);
    EXPECT_EQ(FirstDifference(Listing(source_), before), "");
    EXPECT_EQ(Entries(), 1);
}

// An editor that dies before the operation is stopped: the source is as
// before (the operation never reached the file).
class DyingEditor final : public com::Object<IHostEditor> {
public:
    explicit DyingEditor(_com_ptr_t<IHostEditor> inner) : inner_(std::move(inner)) {}
    HRESULT StartEditing(IHostWorkspace* w) override { return inner_->StartEditing(w); }
    HRESULT StopEditing(VARIANT_BOOL s) override { return inner_->StopEditing(s); }
    HRESULT GetEditWorkspace(IHostWorkspace** w) override { return inner_->GetEditWorkspace(w); }
    HRESULT StartOperation() override { return inner_->StartOperation(); }
    HRESULT StopOperation(BSTR) override { std::_Exit(7); }
    HRESULT AbortOperation() override { return inner_->AbortOperation(); }
    HRESULT GetOperationCount(LONG* c) override { return inner_->GetOperationCount(c); }
    HRESULT GetOperationText(LONG i, BSTR* t) override { return inner_->GetOperationText(i, t); }

private:
    _com_ptr_t<IHostEditor> inner_;
};

TEST_F(Checkin, InterruptedCheckinLeavesSourceAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EditBoth();
    const std::string before = Listing(source_);
    const auto run = [this] {
        std::uint8_t editable = 0, changed = 0;
        _com_ptr_t<IHostEditor> dying(new DyingEditor(host::NewEditor()), false);
        CheckIn(editable, changed, {}, dying);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(FirstDifference(Listing(source_), before), "");
}

// Refusals before anything is written: which case it was, and the source
// untouched.
TEST_F(Checkin, RefusalsBeforeWriting) {
    EditBoth();
    const std::string before = Listing(source_);
    std::uint8_t editable = 9, changed = 9;
    // No such entry.
    _com_ptr_t<IHostDatasetName> other = host::NewDatasetName(u"roads", host::NewWorkspaceName(u"C:\\elsewhere"));
    _com_ptr_t<IUnknown> out;
    EXPECT_EQ(handheld::CheckinEdits(host::NewEditor(), other, log_, &out, &editable, &changed), E_FAIL);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(handheld::CheckinEdits(host::NewEditor(), nullptr, log_, &out, &editable, &changed), E_POINTER);
    // No edit session: no operation can be opened.
    EXPECT_EQ(handheld::CheckinEdits(host::NewEditor(), output_, log_, &out, &editable, &changed), E_FAIL);
    EXPECT_NE(testsupport::TakeErrorText().find(u"no edit operation"), std::u16string::npos);
    // The editor edits another workspace: its operation would not cover
    // the source.
    {
        const std::string elsewhere = dir_.File("elsewhere.gpkg");
        std::filesystem::copy_file(source_, elsewhere);
        _com_ptr_t<IHostWorkspaceFactory> f;
        f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7);
        _com_ptr_t<IHostWorkspace> other;
        ASSERT_EQ(f->OpenFromFile(Bstr(win32::FromHostPath(elsewhere)), 0, &other), S_OK);
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(other), S_OK);
        EXPECT_EQ(handheld::CheckinEdits(editor, output_, log_, &out, &editable, &changed), E_FAIL);
        EXPECT_NE(testsupport::TakeErrorText().find(u"not in the workspace being edited"), std::u16string::npos);
        editor->StopEditing(VARIANT_FALSE);
        EXPECT_EQ(FirstDifference(Listing(source_), before), "");
    }
    // The shapefile is gone: the failure names it.
    for (const char* ext : {".shp", ".shx", ".dbf"}) std::filesystem::remove(folder_ + "/roads" + ext);
    EXPECT_EQ(CheckIn(editable, changed), E_FAIL);
    EXPECT_EQ(editable, 1);
    EXPECT_NE(error_.find(win32::FromHostPath(folder_) + u"\\roads.shp: the shapefile cannot be opened"),
              std::u16string::npos)
        << Utf8(error_);
    EXPECT_EQ(FirstDifference(Listing(source_), before), "");
}

// A handheld shapefile with no change: S_OK, changed 0, the source as it
// was, the operation stopped under its name.
TEST_F(Checkin, NoChangeLeavesSourceUntouched) {
    const std::string before = Listing(source_);
    std::uint8_t editable = 9, changed = 9;
    EXPECT_EQ(CheckIn(editable, changed), S_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(operations_, 1);
    EXPECT_EQ(FirstDifference(Listing(source_), before), "");
}

// The check-in dialog's run: the edits reach the source in one operation of
// the run's own, the entry goes and the log file keeps that.
TEST_F(Checkin, DialogRunRemovesCheckedInEntry) {
    const std::string expected = EditBoth();
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    ASSERT_EQ(editor->StartEditing(Workspace()), S_OK);
    const handheld::CheckinSummary s = handheld::CheckInCheckouts(editor, log_, {{output_, u""}}, nullptr);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].result, S_OK) << Utf8(s.rows[0].error);
    EXPECT_TRUE(s.rows[0].checkedIn);
    EXPECT_TRUE(s.rows[0].removed);
    EXPECT_EQ(s.message, handheld::kMessageOperationSuccessful);
    EXPECT_EQ(s.saved, S_OK);
    LONG operations = 0;
    editor->GetOperationCount(&operations);
    EXPECT_EQ(operations, 1);
    editor->StopEditing(VARIANT_TRUE);
    EXPECT_EQ(FirstDifference(Listing(source_), Listing(expected)), "");
    // The log file read again has no entry left.
    _com_ptr_t<IUnknown> reread;
    ASSERT_EQ(handheld::CreateCheckoutLog(win32::FromHostPath(dir_.File("VzTrans.log")), &reread), S_OK);
    ASSERT_EQ(_com_ptr_t<IVzTransLogFile>(reread)->LoadFromFile(), S_OK);
    LONG n = -1;
    _com_ptr_t<IVzTransLogEntries>(reread)->GetEntryCount(&n);
    EXPECT_EQ(n, 0);
}

// Outcomes of the dialog's run that keep the entry or report a failure.
TEST_F(Checkin, DialogRunKeepsEntryUnlessCheckedIn) {
    struct Case {
        const char* what;
        bool failingStore, answer;
        int message;
        bool removed;
    } cases[] = {
        {"failed store", true, true, handheld::kMessageOperationFailed, false},
        {"no updates, kept", false, false, handheld::kMessageNoUpdates, false},
        {"no updates, checked in all the same", false, true, handheld::kMessageNoUpdates, true},
    };
    const std::string original = dir_.File("original.gpkg");
    std::filesystem::copy_file(source_, original);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.failingStore) {
            Sql(source_, "CREATE TRIGGER refuse BEFORE UPDATE ON roads WHEN NEW.CLASS = 999 "
                         "BEGIN SELECT RAISE(ABORT, 'class 999 refused'); END");
            Handheld("UPDATE roads SET CLASS = 999, __ChgCode0 = 2 WHERE " + oidField_ + " + 0 = 20");
        }
        const std::string before = Listing(source_);
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        ASSERT_EQ(editor->StartEditing(Workspace()), S_OK);
        std::u16string asked;
        const handheld::CheckinSummary s =
            handheld::CheckInCheckouts(editor, log_, {{output_, u""}}, [&](const std::u16string& name) {
                asked = name;
                return c.answer;
            });
        editor->StopEditing(VARIANT_TRUE);
        ASSERT_EQ(s.rows.size(), 1u);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.rows[0].removed, c.removed);
        EXPECT_EQ(Entries(), c.removed ? 0 : 1);
        EXPECT_EQ(asked, c.failingStore ? u"" : u"roads");
        if (c.failingStore) {
            EXPECT_NE(s.rows[0].error.find(u"feature 20 was not written"), std::u16string::npos);
        }
        EXPECT_EQ(FirstDifference(Listing(source_), before), "");
        if (c.failingStore) {
            // Back to the original source and shapefile for the next cases.
            std::filesystem::copy_file(original, source_, std::filesystem::copy_options::overwrite_existing);
            Handheld("UPDATE roads SET __ChgCode0 = NULL");
        }
    }
}

// The extension's check-in answers: a shapefile that cannot be opened is
// named, not reported as having no changed rows.
TEST_F(Checkin, AutomationAnswers) {
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    ASSERT_EQ(editor->StartEditing(Workspace()), S_OK);
    EXPECT_EQ(handheld::CheckInForAutomation(editor, log_, output_), handheld::kCheckinNoChangedRows);
    EXPECT_EQ(testsupport::TakeErrorText(), u"No changed rows.");
    Handheld("UPDATE roads SET NAME = 'Edited', __ChgCode0 = 2 WHERE " + oidField_ + " + 0 = 5");
    EXPECT_EQ(handheld::CheckInForAutomation(editor, log_, output_), S_OK);
    for (const char* ext : {".shp", ".shx", ".dbf"}) std::filesystem::remove(folder_ + "/roads" + ext);
    EXPECT_EQ(handheld::CheckInForAutomation(editor, log_, output_), E_FAIL);
    EXPECT_NE(testsupport::TakeErrorText().find(u"roads.shp: the shapefile cannot be opened"), std::u16string::npos);
    editor->StopEditing(VARIANT_TRUE);
}

// The check-out recorded in the log file and read back by a new log object:
// its names open source and shapefile, and the check-in runs from them.
TEST_F(Checkin, CheckinFromLogReadBack) {
    {
        // Names are read back through the class table, where a suite run
        // earlier in this process may have put its stand-in.
        _com_ptr_t<IUnknown> probe;
        probe.CreateInstance(CLSID_FeatureClassName, nullptr, 7);
        if (!_com_ptr_t<IHostName>(probe)) GTEST_SKIP() << "the class table holds a stand-in name class";
    }
    const std::string expected = EditBoth();
    ASSERT_EQ(_com_ptr_t<IVzTransLog>(log_)->Save(), S_OK);
    _com_ptr_t<IUnknown> reread;
    ASSERT_EQ(handheld::CreateCheckoutLog(win32::FromHostPath(dir_.File("VzTrans.log")), &reread), S_OK);
    ASSERT_EQ(_com_ptr_t<IVzTransLogFile>(reread)->LoadFromFile(), S_OK);
    BSTR a = nullptr, b = nullptr, c = nullptr, d = nullptr, e = nullptr;
    _com_ptr_t<IUnknown> sourceName, outputName;
    VARIANT date;
    VariantInit(&date);
    ASSERT_EQ(_com_ptr_t<IVzTransLogEntries>(reread)->GetEntry(0, &a, &sourceName, &b, &outputName, &c, &d, &e, &date),
              S_OK);
    for (BSTR t : {a, b, c, d, e}) SysFreeString(t);
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    ASSERT_EQ(editor->StartEditing(Workspace()), S_OK);
    EXPECT_EQ(handheld::CheckInForAutomation(editor, reread, outputName), S_OK) << Utf8(testsupport::TakeErrorText());
    editor->StopEditing(VARIANT_TRUE);
    EXPECT_EQ(FirstDifference(Listing(source_), Listing(expected)), "");
}

// Undo touches the log only; an entry not found (gone, or of another
// version) fails the run.
TEST_F(Checkin, UndoRemovesOnlyTheLogEntry) {
    EditBoth();
    const std::string source = Listing(source_), handheld = Listing(Shapefile());
    HRESULT saved = E_FAIL;
    EXPECT_EQ(handheld::UndoCheckouts(log_, {{output_, u"other version"}}, &saved), handheld::kMessageOperationFailed);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(handheld::UndoCheckouts(log_, {{output_, u""}}, &saved), handheld::kMessageOperationSuccessful);
    EXPECT_EQ(saved, S_OK);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(handheld::UndoCheckouts(log_, {{output_, u""}}), handheld::kMessageOperationFailed);
    EXPECT_EQ(FirstDifference(Listing(source_), source), "");
    EXPECT_EQ(FirstDifference(Listing(Shapefile()), handheld), "");
}

// Points: moved (code 3), renamed (code 2), deleted and added (code 1).
class CheckinPoints : public Checkin {
protected:
    CheckinPoints() { layer_ = "popplaces"; }
};

TEST_F(CheckinPoints, SourceEqualsExpectedTable) {
    const std::string expected = dir_.File("expected.gpkg");
    std::filesystem::copy_file(source_, expected);
    const std::string id = oidField_;
    Handheld("UPDATE popplaces SET GEOMETRY = ST_Translate(GEOMETRY, -250, 125.5, 0), __ChgCode0 = 3 WHERE " + id +
             " + 0 IN (1, 50)");
    Sql(expected, "UPDATE popplaces SET Shape = ST_Translate(Shape, -250, 125.5, 0) WHERE fid IN (1, 50)");
    Handheld("UPDATE popplaces SET GEONAME = 'Renamed', POP_CAT = NULL, __ChgCode0 = 2 WHERE " + id + " + 0 = 7");
    Sql(expected, "UPDATE popplaces SET GEONAME = 'Renamed', POP_CAT = NULL WHERE fid = 7");
    Handheld("DELETE FROM popplaces WHERE " + id + " + 0 = 100");
    Sql(Shapefile(), "REPACK popplaces");
    Sql(expected, "DELETE FROM popplaces WHERE fid = 100");
    Handheld("INSERT INTO popplaces (GEOMETRY, GEONAME, __ChgCode0) VALUES (ST_GeomFromText('POINT(1650000.25 -33000.5)'), "
             "'New place', 1)");
    Shell("ogr2ogr -append -update '" + expected + "' '" + Shapefile() + "' -nln popplaces -dialect SQLite -sql "
          "\"SELECT ST_GeomFromText('POINT(1650000.25 -33000.5)') AS Shape, 'New place' AS GEONAME FROM popplaces LIMIT 1\"");
    std::uint8_t editable = 9, changed = 9;
    ASSERT_EQ(CheckIn(editable, changed), S_OK) << Utf8(error_);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(lastText_, u"Fennic Check in: popplaces");
    EXPECT_EQ(FirstDifference(Listing(source_), Listing(expected)), "");
}

// The id table: the same answers whatever its bucket count.
TEST(IdHashTable, SameLookupsForEveryBucketCount) {
    const std::vector<std::uint32_t> ids = {0, 17, 34, 5, 22, 4294967295u, 3, 17, 100000};
    std::map<std::uint32_t, int> want;
    for (std::size_t k = 0; k < ids.size(); ++k) want[ids[k]] = static_cast<int>(k);
    for (std::size_t buckets : {std::size_t{1}, std::size_t{17}, std::size_t{1000}}) {
        SCOPED_TRACE(buckets);
        handheld::IdHashTable<int> t(buckets);
        for (std::size_t k = 0; k < ids.size(); ++k) t.Insert(ids[k], static_cast<int>(k));
        EXPECT_EQ(t.Size(), want.size());
        for (const auto& [id, v] : want) {
            ASSERT_TRUE(t.Find(id));
            EXPECT_EQ(*t.Find(id), v);  // the last insert of an id holds
        }
        EXPECT_FALSE(t.Find(1));
        std::vector<std::uint32_t> walked;
        std::uint32_t last = 0;
        std::size_t bucket = SIZE_MAX;
        t.ForEach([&](std::uint32_t id, int) {
            if (id % buckets == bucket) {
                EXPECT_LT(last, id);  // ascending in a bucket
            }
            bucket = id % buckets, last = id;
            walked.push_back(id);
        });
        EXPECT_EQ(walked.size(), want.size());
        EXPECT_TRUE(t.Remove(17));
        EXPECT_FALSE(t.Remove(17));
        EXPECT_FALSE(t.Find(17));
        EXPECT_EQ(t.Size(), want.size() - 1);
    }
    EXPECT_EQ(handheld::IdHashTable<int>::BucketsFor(5), 17u);
    EXPECT_EQ(handheld::IdHashTable<int>::BucketsFor(100000), 100000u);
}

}  // namespace
