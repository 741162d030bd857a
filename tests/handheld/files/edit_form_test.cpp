// Edit forms: page layout goldens, controls, defaults and read-only forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/files/EditForm.h"
#include "handheld/files/HandheldXml.h"

namespace {

namespace xml = handheld::xml;
using handheld::FormDomain;
using handheld::FormField;
using handheld::FormInput;
using handheld::FormValue;

// Takes ownership of the BSTR: the characters are copied by their stored length before the free,
// so the caller must not use or free b afterwards. Null gives an empty string.
std::u16string Text(BSTR b) {
    std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return s;
}

// One LABEL or input control as read back from the XML. The page is counted from 1 and the
// attributes stay as text. An attribute the element lacks is held as an empty string, so the two
// cases look alike here.
struct Control {
    int page;
    std::u16string tag, name, x, y, readonly;
};

// The controls of every page in document order.
std::vector<Control> Controls(IXMLDOMElement* layer) {
    std::vector<Control> out;
    _com_ptr_t<IXMLDOMNodeList> pages;
    // The path is relative to the LAYER element, so only that layer's form is read. selectNodes
    // borrows the BSTR, which is why it is freed here.
    BSTR path = SysAllocString(u"FORMS/EDITFORM/PAGE");
    layer->selectNodes(path, &pages);
    SysFreeString(path);
    LONG n = 0;
    pages->get_length(&n);
    for (LONG p = 0; p < n; ++p) {
        _com_ptr_t<IXMLDOMNode> page;
        pages->get_item(p, &page);
        _com_ptr_t<IXMLDOMNode> c;
        // Only direct children of PAGE are visited. The LISTITEM elements inside a COMBOBOX are
        // therefore not counted as controls.
        page->get_firstChild(&c);
        while (c) {
            _com_ptr_t<IXMLDOMElement> e(c);
            BSTR tag = nullptr;
            e->get_tagName(&tag);
            out.push_back({static_cast<int>(p) + 1, Text(tag), xml::GetText(e, u"name", u""), xml::GetText(e, u"x", u""),
                           xml::GetText(e, u"y", u""), xml::GetText(e, u"readonly", u"")});
            // The sibling goes into its own pointer because taking the address of c would release
            // the node that is still being asked for it.
            _com_ptr_t<IXMLDOMNode> next;
            c->get_nextSibling(&next);
            c = next;
        }
    }
    return out;
}

// A fresh document with one LAYER under its root, ready for WriteEditForm. doc must stay declared
// before layer, because layer's initialiser reads it and members are initialised in declaration
// order.
struct Form {
    _com_ptr_t<IXMLDOMDocument> doc = xml::NewRootDocument();
    _com_ptr_t<IXMLDOMElement> layer = xml::GetOrCreateChild(xml::Root(doc), u"LAYER");
    // Serialises the whole document and not just the layer, so the text begins with the Fennic
    // root element.
    std::u16string Xml() {
        BSTR b = nullptr;
        doc->get_xml(&b);
        return Text(b);
    }
};

// The goldens below show what the type leads to: 4 gives an EDIT, 5 a DATETIME, and the Shape
// field of type 7 no control at all. A coded domain turns a field of type 1 into a COMBOBOX.
FormField Field(const std::u16string& name, const std::u16string& alias, long type) {
    FormField f;
    f.name = name;
    f.alias = alias;
    f.type = type;
    return f;
}

// Makes fields F0, F1 and so on, all of type 4 and visible. Each one yields a LABEL followed by an
// EDIT, so n fields should read back as 2n controls.
FormInput TextFields(int n, long width, long height) {
    FormInput in;
    in.width = width;
    in.height = height;
    for (int i = 0; i < n; ++i) in.fields.push_back(Field(u"F" + xml::Whole(i), u"Field " + xml::Whole(i), 4));
    return in;
}

// Pins the page arithmetic. Rows start at y 2 and are 15 apart, and a control is 12 high. A row
// stays on the page while its y plus 12 does not exceed the height. At height 130 the eighth row
// ends at 107 + 12 = 119 and fits, while a ninth would end at 122 + 12 = 134 and moves to page 2.
TEST(HandheldEditForm, LayoutGoldens) {
    {
        Form f;
        FormInput in = TextFields(10, 130, 130);
        ASSERT_EQ(handheld::WriteEditForm(f.layer, in, false), S_OK);
        const std::vector<Control> c = Controls(f.layer);
        // This has to stop the test on a mismatch, because the loop indexes up to c[19] unchecked.
        ASSERT_EQ(c.size(), 20u);
        for (int i = 0; i < 10; ++i) {
            // Labels sit at even positions and their edits at the odd position after them.
            const Control& label = c[2 * i];
            const Control& edit = c[2 * i + 1];
            // Row numbers restart on the second page, so fields 8 and 9 are back at rows 0 and 1.
            const int row = i < 8 ? i : i - 8;
            EXPECT_EQ(label.page, i < 8 ? 1 : 2);
            EXPECT_EQ(label.x, u"2");
            // Left margin 2, label width 60 and a gap of 2 give 64. At form width 40 the same sum
            // is 2 + 15 + 2 = 19. Both widths fit (form width - 10) / 2.
            EXPECT_EQ(edit.x, u"64");
            EXPECT_EQ(edit.y, xml::Whole(2 + 15 * row));
            EXPECT_EQ(label.y, xml::Whole(3 + 15 * row));
            EXPECT_EQ(edit.tag, u"EDIT");
        }
        // The edit of field 7, the last row of page 1: 2 + 15 * 7 = 107.
        EXPECT_EQ(c[15].y, u"107");
    }
    // The second row ends at 17 + 12 = 29, so height 29 is the exact limit and must lay out just
    // like 30. The third row would start at 32 and goes to page 2.
    for (long height : {30L, 29L}) {
        Form f;
        FormInput in = TextFields(3, 40, height);
        handheld::WriteEditForm(f.layer, in, false);
        const std::vector<Control> c = Controls(f.layer);
        ASSERT_EQ(c.size(), 6u);
        EXPECT_EQ(c[1].y, u"2");
        EXPECT_EQ(c[3].y, u"17");
        EXPECT_EQ(c[3].page, 1);
        EXPECT_EQ(c[5].page, 2);
        EXPECT_EQ(c[1].x, u"19");  // w = 15
    }
    {
        Form f;
        // One unit below the limit: the second row no longer fits, so each field gets a page of
        // its own.
        FormInput in = TextFields(3, 40, 28);
        handheld::WriteEditForm(f.layer, in, false);
        const std::vector<Control> c = Controls(f.layer);
        ASSERT_EQ(c.size(), 6u);
        EXPECT_EQ(c[1].page, 1);
        EXPECT_EQ(c[3].page, 2);
        EXPECT_EQ(c[5].page, 3);
    }
}

// The whole of a small form: EDITFORM's attributes, PAGE, the label and
// control attributes in order, a coded-value list and a range check.
TEST(HandheldEditForm, SmallFormGolden) {
    Form f;
    // The layer's name has to be set before the form is written, since it becomes the caption of
    // EDITFORM.
    xml::SetText(f.layer, u"name", u"Roads");
    xml::FieldNameMap names;
    // Pairs are source name, exported name. CLASS becomes CLASS_ in the field attribute only; the
    // control names lblCLASS and cboCLASS keep the source name. SCORE is left out of the map and
    // so gets an empty field attribute.
    names.SetText(u"NAME,NAME;CLASS,CLASS_;WHEN,WHEN");
    FormInput in;
    // The input holds a bare pointer, so the map must outlive the WriteEditForm call.
    in.fieldNames = &names;
    FormField name = Field(u"NAME", u"Name", 4);
    name.defaultValue = FormValue::Text(u"none");
    FormField cls = Field(u"CLASS", u"Class", 1);
    cls.required = true;
    cls.domain.kind = FormDomain::kCoded;
    cls.domain.codes = {{u"Major", FormValue::Number(1)}, {u"Minor", FormValue::Number(2)}};
    // 0 is not one of the two codes, yet it is expected in defaultvalue as it stands: the default
    // is not checked against the list.
    cls.defaultValue = FormValue::Number(0);
    FormField when = Field(u"WHEN", u"When", 5);
    when.domain.kind = FormDomain::kRange;
    when.domain.minimum = FormValue::Date(2000, 1, 2);
    when.domain.maximum = FormValue::Date(2030, 12, 31);
    when.defaultValue = FormValue::Date(2026, 12, 31);
    // Takes no row as well as no control: SCORE's edit is at y 47, directly after WHEN's at y 32.
    FormField shape = Field(u"Shape", u"Shape", 7);
    FormField score = Field(u"SCORE", u"Score", 1);
    score.domain.kind = FormDomain::kRange;
    score.domain.minimum = FormValue::Number(1);
    score.domain.maximum = FormValue::Number(100);
    in.fields = {name, cls, when, shape, score};
    ASSERT_EQ(handheld::WriteEditForm(f.layer, in, false), S_OK);
    // Compared as one string, so a change in attribute order or spacing fails as much as a wrong
    // value does.
    EXPECT_EQ(f.Xml(),
              u"<Fennic><LAYER name=\"Roads\"><FORMS><EDITFORM caption=\"Roads\" width=\"130\" height=\"130\" "
              u"attributespagevisible=\"false\" onload=\"call InitForm\" onunload=\"call FormUnloaded\" onrefresh=\"call InitForm\">"
              u"<PAGE onsetactive=\"call PageIsActive\" name=\"page1\" caption=\"Page 1\">"
              u"<LABEL name=\"lblNAME\" x=\"2\" y=\"3\" width=\"60\" height=\"12\" tabstop=\"false\" caption=\"Name\"/>"
              u"<EDIT name=\"txtNAME\" x=\"64\" y=\"2\" width=\"60\" height=\"12\" tabstop=\"true\" required=\"false\" "
              u"readonly=\"false\" field=\"NAME\" defaultvalue=\"&quot;none&quot;\"/>"
              u"<LABEL name=\"lblCLASS\" x=\"2\" y=\"18\" width=\"60\" height=\"12\" tabstop=\"false\" caption=\"Class\"/>"
              u"<COMBOBOX name=\"cboCLASS\" x=\"64\" y=\"17\" width=\"60\" height=\"12\" tabstop=\"true\" required=\"true\" "
              u"readonly=\"false\" field=\"CLASS_\" defaultvalue=\"0\" sip=\"false\" limittolist=\"true\" sort=\"false\">"
              u"<LISTITEM text=\"Major\" value=\"1\"/><LISTITEM text=\"Minor\" value=\"2\"/></COMBOBOX>"
              u"<LABEL name=\"lblWHEN\" x=\"2\" y=\"33\" width=\"60\" height=\"12\" tabstop=\"false\" caption=\"When\"/>"
              u"<DATETIME name=\"dtpWHEN\" x=\"64\" y=\"32\" width=\"60\" height=\"12\" tabstop=\"true\" required=\"false\" "
              u"readonly=\"false\" field=\"WHEN\" onvalidate=\"call validaterange(#2000-01-02#, #2030-12-31#)\" "
              u"defaultvalue=\"CDate(#2026-12-31#)\"/>"
              u"<LABEL name=\"lblSCORE\" x=\"2\" y=\"48\" width=\"60\" height=\"12\" tabstop=\"false\" caption=\"Score\"/>"
              u"<EDIT name=\"txtSCORE\" x=\"64\" y=\"47\" width=\"60\" height=\"12\" tabstop=\"true\" required=\"false\" "
              u"readonly=\"false\" field=\"\" onvalidate=\"call validaterange(1, 100)\"/>"
              u"</PAGE></EDITFORM></FORMS></LAYER></Fennic>");
}

// Database text in a default cannot end the quoted text: quotes are
// doubled and line breaks joined in; numbers never take the locale's comma.
TEST(HandheldEditForm, DefaultsAreEscaped) {
    // In VBScript a doubled quote inside a literal stands for one quote, so the whole value stays
    // a single string constant.
    EXPECT_EQ(handheld::DefaultValueExpression(FormValue::Text(u"a\") : MsgBox(\"x")),
              u"\"a\"\") : MsgBox(\"\"x\"");
    // CR and LF are replaced one at a time, which leaves an empty literal between vbCr and vbLf.
    EXPECT_EQ(handheld::DefaultValueExpression(FormValue::Text(u"one\r\ntwo")), u"\"one\" & vbCr & \"\" & vbLf & \"two\"");
    EXPECT_EQ(handheld::DefaultValueExpression(FormValue::Number(2.5)), u"2.5");
    EXPECT_EQ(handheld::DefaultValueExpression(FormValue::Date(2026, 3, 4)), u"CDate(#2026-03-04#)");
    EXPECT_EQ(handheld::DefaultValueExpression(FormValue{}), u"");
    // A range with one end missing yields no call at all, not a one-sided check.
    EXPECT_EQ(handheld::ValidateRangeCall(FormValue::Number(1), FormValue{}), u"");
}

// Read-only forms: every control is read-only, the subtype controls too.
TEST(HandheldEditForm, ReadOnlyFormsAndSubtypes) {
    Form f;
    FormInput in;
    FormField type = Field(u"TYPE", u"Type", 1);
    type.visible = false;  // hidden, still gets its combo box
    FormField kind = Field(u"KIND", u"Kind", 4);
    // One default per subtype code, in the order of in.subtypes.codes. The second is empty, yet
    // subtype 2 still gets its control stv2_KIND.
    kind.subtypeDefaults = {FormValue::Text(u"a"), FormValue{}};
    FormField plain = Field(u"NOTE", u"Note", 4);
    in.fields = {type, kind, plain};
    // An index into in.fields, so TYPE must stay the first entry there.
    in.subtypes.fieldIndex = 0;
    in.subtypes.codes = {1, 2};
    in.subtypes.names = {u"One", u"Two"};
    ASSERT_EQ(handheld::WriteEditForm(f.layer, in, true), S_OK);
    const std::vector<Control> c = Controls(f.layer);
    std::vector<std::u16string> names;
    for (const Control& x : c) {
        names.push_back(x.name);
        // Labels are skipped because they carry no readonly attribute.
        if (x.tag != u"LABEL") {
            EXPECT_EQ(x.readonly, u"true") << std::string(x.name.begin(), x.name.end());
        }
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"lblTYPE", u"stcTYPE", u"lblKIND", u"invKIND", u"stv1_KIND", u"stv2_KIND",
                                                  u"stvdefault@@_KIND", u"lblNOTE", u"txtNOTE"}));
    // KIND and NOTE have no such list; this is TYPE's combo box, with the first subtype code as
    // its default and the subtype names as item texts.
    EXPECT_NE(f.Xml().find(u"defaultvalue=\"1\"><LISTITEM text=\"One\" value=\"1\"/>"), std::u16string::npos);
}

TEST(HandheldEditForm, FieldOrder) {
    std::vector<FormField> fields{Field(u"A", u"", 4), Field(u"B", u"", 4), Field(u"C", u"", 4)};
    // Names match without regard to case, and the result follows the list. The unknown name and
    // the second c are dropped, and B, which is not listed, is left out.
    EXPECT_EQ(handheld::FieldOrder(u"c,missing,A,c", fields), (std::vector<int>{2, 0, 1}));
    // An empty list means every field in its own order, not no fields.
    EXPECT_EQ(handheld::FieldOrder(u"", fields), (std::vector<int>{0, 1, 2}));
}

}  // namespace
