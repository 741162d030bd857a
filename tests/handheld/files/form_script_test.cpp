// The form script: its text against the golden, and its change-code
// routines run by the script control over a stand-in of the handheld's
// layer objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/files/FormScript.h"
#include "platform/com/dispatch.h"
#include "platform/com/ptr.h"
#include "platform/script/control.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

// One record of a table whose fields are named as given; the last one's
// value is the change code.
struct Record {
    // names and values run in parallel and are read with the same index, so they must keep equal
    // lengths. The record does not clear its VARIANTs; Script's destructor does that.
    std::vector<std::u16string> names;
    std::vector<VARIANT> values;
    int updates = 0;
};

// Shared by all five dispatch tables in this test; the script finds members by name through
// IDispatch.
inline constexpr IID kIid = {0x1D5E0C11, 0x2B7A, 0x4E19, {0x8A, 0x4D, 0x6B, 0x37, 0x91, 0x0E, 0x52, 0xC3}};

// The new string belongs to whoever receives r, who has to clear it.
HRESULT OutText(VARIANT* r, const std::u16string& s) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}

// A view of one field: it holds the record pointer and an index and copies nothing, so a Put
// through one object is seen by every later Get through another. Value has id 0, the Automation
// default member, which lets a script read or assign a field without naming Value.
class FieldObject final : public com::Dispatch<FieldObject> {
public:
    FieldObject(Record* t, std::size_t i) : t_(t), i_(i) {}
    // The statics are built on first use and shared by all instances. The handlers capture nothing
    // and get their object as a void pointer, so each cast must name the class that owns the
    // table.
    static const com::DispatchTable& Table() {
        static const com::Member members[] = {
            {u"Name", 1, com::MemberKind::Get, {}, VT_BSTR,
             [](void* s, VARIANT*, VARIANT* r) { auto* f = static_cast<FieldObject*>(s); return OutText(r, f->t_->names[f->i_]); }},
            {u"Value", 0, com::MemberKind::Get, {}, VT_VARIANT,
             [](void* s, VARIANT*, VARIANT* r) { auto* f = static_cast<FieldObject*>(s); return VariantCopy(r, &f->t_->values[f->i_]); }},
            {u"Value", 0, com::MemberKind::Put, {{u"v", VT_VARIANT}}, VT_EMPTY,
             [](void* s, VARIANT* a, VARIANT*) { auto* f = static_cast<FieldObject*>(s); return VariantCopy(&f->t_->values[f->i_], &a[0]); }},
        };
        static const com::DispatchTable table(members, u"Field", kIid);
        return table;
    }
    // Borrowed: the Record must outlive every object handed to the script.
    Record* t_;
    // Counted from 0, unlike the index a script passes to Fields.
    std::size_t i_;
};

// What Fields returns when it is given no argument. It offers Count alone, which a script can use
// as the 1-based index of the last field.
class FieldsObject final : public com::Dispatch<FieldsObject> {
public:
    explicit FieldsObject(Record* t) : t_(t) {}
    static const com::DispatchTable& Table() {
        static const com::Member members[] = {
            {u"Count", 1, com::MemberKind::Get, {}, VT_I4,
             [](void* s, VARIANT*, VARIANT* r) {
                 r->vt = VT_I4;
                 r->lVal = static_cast<LONG>(static_cast<FieldsObject*>(s)->t_->names.size());
                 return S_OK;
             }},
        };
        static const com::DispatchTable table(members, u"Fields", kIid);
        return table;
    }
    Record* t_;
};

// Stands for the layer's record set but holds a single record. Setting Bookmark is therefore
// accepted and ignored, and Update only counts its calls so that a test can tell whether the
// script saved.
class RecordsObject final : public com::Dispatch<RecordsObject> {
public:
    explicit RecordsObject(Record* t) : t_(t) {}
    static const com::DispatchTable& Table() {
        static const com::Member members[] = {
            // Fields: the collection, or with an argument the field of a
            // 1-based index or a name.
            {u"Fields", 1, com::MemberKind::Get, {{u"index", VT_VARIANT, com::kOptional}}, VT_DISPATCH,
             [](void* s, VARIANT* a, VARIANT* r) {
                 Record* t = static_cast<RecordsObject*>(s)->t_;
                 r->vt = VT_DISPATCH;
                 // An optional argument left out by the caller arrives as VT_ERROR, the Automation
                 // convention.
                 if (a[0].vt == VT_ERROR) {
                     // A new object starts with one reference, which passes to the caller in r.
                     r->pdispVal = new FieldsObject(t);
                     return S_OK;
                 }
                 // Strings are tried as names before any conversion to a number, so text such as
                 // "1" is looked up as a name. The comparison is case-sensitive.
                 if (a[0].vt == VT_BSTR) {
                     const std::u16string n(a[0].bstrVal, SysStringLen(a[0].bstrVal));
                     for (std::size_t i = 0; i < t->names.size(); ++i)
                         if (t->names[i] == n) {
                             r->pdispVal = new FieldObject(t, i);
                             return S_OK;
                         }
                     // vt was set to VT_DISPATCH above while pdispVal was still unset. It goes
                     // back to VT_EMPTY so that clearing r does not release a pointer that was
                     // never stored.
                     r->vt = VT_EMPTY;
                     return DISP_E_MEMBERNOTFOUND;
                 }
                 VARIANT i;
                 VariantInit(&i);
                 // VBScript may pass the index as a 16-bit integer or another numeric type, hence
                 // the conversion. With two fields, 1 and 2 are accepted and become positions 0
                 // and 1; 0 and 3 give DISP_E_BADINDEX.
                 if (FAILED(VariantChangeType(&i, &a[0], 0, VT_I4)) || i.lVal < 1 || i.lVal > static_cast<LONG>(t->names.size())) {
                     r->vt = VT_EMPTY;
                     return DISP_E_BADINDEX;
                 }
                 r->pdispVal = new FieldObject(t, static_cast<std::size_t>(i.lVal - 1));
                 return S_OK;
             }},
            {u"Bookmark", 2, com::MemberKind::Put, {{u"v", VT_VARIANT}}, VT_EMPTY, [](void*, VARIANT*, VARIANT*) { return S_OK; }},
            {u"Update", 3, com::MemberKind::Method, {}, VT_EMPTY,
             [](void* s, VARIANT*, VARIANT*) {
                 ++static_cast<RecordsObject*>(s)->t_->updates;
                 return S_OK;
             }},
        };
        static const com::DispatchTable table(members, u"Records", kIid);
        return table;
    }
    Record* t_;
};

// Root of the object chain the script walks: Layer, Records, Fields, then a field. Each step makes
// a new object, but all point at the same Record, so changes persist between calls.
class LayerObject final : public com::Dispatch<LayerObject> {
public:
    explicit LayerObject(Record* t) : t_(t) {}
    static const com::DispatchTable& Table() {
        static const com::Member members[] = {
            {u"Records", 1, com::MemberKind::Get, {}, VT_DISPATCH,
             [](void* s, VARIANT*, VARIANT* r) {
                 r->vt = VT_DISPATCH;
                 r->pdispVal = new RecordsObject(static_cast<LayerObject*>(s)->t_);
                 return S_OK;
             }},
        };
        static const com::DispatchTable table(members, u"Layer", kIid);
        return table;
    }
    Record* t_;
};

// Has no state: the bookmark is always 1, which is enough because RecordsObject ignores the
// bookmark it is given.
class EventObject final : public com::Dispatch<EventObject> {
public:
    static const com::DispatchTable& Table() {
        static const com::Member members[] = {
            {u"Bookmark", 1, com::MemberKind::Get, {}, VT_I4,
             [](void*, VARIANT*, VARIANT* r) {
                 r->vt = VT_I4;
                 r->lVal = 1;
                 return S_OK;
             }},
        };
        static const com::DispatchTable table(members, u"ThisEvent", kIid);
        return table;
    }
};

// The script's constants and change-code routines, as the handheld runs
// them (the rest of the script uses the handheld's own built-ins).
std::u16string ChangeCodePart(const std::string& script) {
    // Cuts two stretches out of the script and joins them: from the constants up to the first Dim,
    // and from HasChgCode up to ValidateRange. The end markers are not included. The markers must
    // stay in this order in the script, and a missing start marker makes substr throw.
    const std::size_t a = script.find("Const CHGCODE");
    const std::size_t b = script.find("Dim g_pForm");
    const std::size_t c = script.find("Function HasChgCode");
    const std::size_t d = script.find("Sub ValidateRange");
    std::string part = script.substr(a, b - a) + script.substr(c, d - c);
    // Widens byte by byte, which is right only while the script text is ASCII.
    return std::u16string(part.begin(), part.end());
}

// Runs the change-code routines against one record. The constructor fills the record and loads the
// script, Call runs one routine and returns the code left in the last field, and the record keeps
// its state between calls, so a test can play a sequence of edits.
class Script {
public:
    // names must not be empty, since the last entry receives the code. chgField goes only into the
    // script, so a test can make it differ from the record's field name.
    Script(const std::u16string& chgField, std::vector<std::u16string> names, LONG code) {
        table_.names = std::move(names);
        table_.values.resize(table_.names.size());
        for (VARIANT& v : table_.values) VariantInit(&v);
        table_.values.back().vt = VT_I4;
        table_.values.back().lVal = code;
        // The engine has to be chosen before any object or code can be added to it.
        control_.SetLanguage(u"VBScript");
        // false attaches the pointer without another AddRef, so the reference from new is the one
        // released at the end.
        _com_ptr_t<IDispatch> layer(new LayerObject(&table_), false);
        _com_ptr_t<IDispatch> event(new EventObject, false);
        // Added before the code so that its routines can use the name. The last argument false
        // keeps the members out of the global scope: the script must write Layer.Records.
        control_.AddObject(u"Layer", layer, false);
        control_.AddObject(u"ThisEvent", event, false);
        const HRESULT hr = control_.AddCode(ChangeCodePart(handheld::FormScriptText(chgField)));
        const auto& e = control_.Error();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(hr, S_OK) << std::string(e.description.begin(), e.description.end()) << " line " << e.line;
    }
    // Frees what the script stored. VariantClear leaves each value VT_EMPTY, so the control, which
    // is destroyed after this body, finds no stale pointers.
    ~Script() {
        for (VARIANT& v : table_.values) VariantClear(&v);
    }
    LONG Call(const char16_t* routine, LONG arg) {
        VARIANT a;
        VariantInit(&a);
        a.vt = VT_I4;
        a.lVal = arg;
        // Any return value is dropped; the effect is read from the record instead.
        const HRESULT hr = control_.Run(routine, std::span<const VARIANT>(&a, 1), nullptr);
        const auto& e = control_.Error();
        EXPECT_EQ(hr, S_OK) << std::string(e.description.begin(), e.description.end()) << " line " << e.line;
        VARIANT i;
        VariantInit(&i);
        // The script may have stored the code as a 16-bit integer, so it is converted before lVal
        // is read.
        VariantChangeType(&i, &table_.values.back(), 0, VT_I4);
        return i.lVal;
    }
    int Updates() const { return table_.updates; }

private:
    Record table_;
    // Declared after table_ so that it is destroyed first, while the record its objects point to
    // still exists.
    script::Control control_;
};

TEST(HandheldFormScript, TextGolden) {
    const std::string text = handheld::FormScriptText(u"__ChgCode");
    EXPECT_EQ(text, testsupport::ReadWhole(std::string(QUILLON_TEST_DATA_DIR) + "/handheld/form_script.vbs"));
    EXPECT_NE(text.find("Const CHGCODE = \"__ChgCode\"\r\n"), std::string::npos);
    // Nothing of the user's locale: no dates or decimals at all.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

// The name the export chose is the one the script keeps up to date.
TEST(HandheldFormScript, NamesTheExportedField) {
    const std::string text = handheld::FormScriptText(u"__ChgCode0");
    EXPECT_NE(text.find("Const CHGCODE = \"__ChgCode0\"\r\n"), std::string::npos);
    // The closing quote is part of the search; without it "__ChgCode0" would match too.
    EXPECT_EQ(text.find("\"__ChgCode\""), std::string::npos);
}

TEST(HandheldFormScript, ChangeCodesRun) {
    // The change-code field has to be last, as the script looks for it there.
    const std::vector<std::u16string> fields{u"NAME", u"__ChgCode0"};
    {
        Script s(u"__ChgCode0", fields, 0);
        EXPECT_EQ(s.Call(u"UpdateChgCode", 1), 1);               // added
        EXPECT_EQ(s.Call(u"HandleOnFeatureChanged", 2), 1);      // then edited: stays added
        EXPECT_EQ(s.Call(u"HandleOnFeatureChanged", 3), 1);
    }
    {
        Script s(u"__ChgCode0", fields, 2);
        // 3 replaces 2, and a later 2 does not take it back. Code 1, in the block above, gives way
        // to neither.
        EXPECT_EQ(s.Call(u"HandleOnFeatureChanged", 3), 3);      // moved after an edit
        EXPECT_EQ(s.Call(u"HandleOnFeatureChanged", 2), 3);
    }
    {
        Script s(u"__ChgCode0", fields, 0);
        EXPECT_EQ(s.Call(u"HandleOnFeatureChanged", 2), 2);
        // One change is saved with exactly one Update.
        EXPECT_EQ(s.Updates(), 1);
    }
    {
        // A table whose last field is not the change-code field never changes.
        Script s(u"__ChgCode0", {u"__ChgCode0", u"NAME"}, 0);
        EXPECT_EQ(s.Call(u"UpdateChgCode", 1), 0);
        EXPECT_EQ(s.Updates(), 0);
    }
    {
        // A script naming __ChgCode on a table whose field is __ChgCode0
        // loses every edit: the probe this settlement answers.
        Script s(u"__ChgCode", fields, 0);
        EXPECT_EQ(s.Call(u"UpdateChgCode", 1), 0);
    }
}

TEST(HandheldFormScript, WrittenWholeOrNotAtAll) {
    testsupport::TempDir dir("hh-script");
    const std::u16string path = win32::FromHostPath(dir.File("roads.vbs"));
    ASSERT_EQ(handheld::WriteFormScript(path, u"__ChgCode"), S_OK);
    EXPECT_EQ(testsupport::ReadWhole(dir.File("roads.vbs")), handheld::FormScriptText(u"__ChgCode"));
    // The folder none was never created, so the write must report failure.
    EXPECT_TRUE(FAILED(handheld::WriteFormScript(win32::FromHostPath(dir.File("none/roads.vbs")), u"__ChgCode")));
}

}  // namespace
