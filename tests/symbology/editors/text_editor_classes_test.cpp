// The text symbol and text background editor classes as the host reaches
// them: through the library's class objects, their settings kept across
// calls, their edit calls refusing bad arguments without touching the
// caller's object.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ptr.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "tests/symbology/editors/TextFakes.h"

namespace {

using symbology_test::FakeText;

template <class I>
_com_ptr_t<I> Make(REFCLSID clsid) {
    _com_ptr_t<IClassFactory> factory;
    EXPECT_EQ(symbology::SelvaneGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    _com_ptr_t<I> object;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, I::iid, reinterpret_cast<void**>(&object)), S_OK);
    }
    return object;
}

template <class I>
bool Answers(IUnknown* object) {
    IUnknown* p = nullptr;
    if (FAILED(object->QueryInterface(I::iid, reinterpret_cast<void**>(&p))) || !p) return false;
    p->Release();
    return true;
}

ULONG Refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// Title, show-units and read-only of one editing interface: empty title
// handed out as null, units shown, editing allowed, null outs refused, each
// value kept.
template <class I>
void CheckSettings(I* editor) {
    BSTR title = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(editor->get_Title(&title), S_OK);
    EXPECT_EQ(title, nullptr);
    EXPECT_EQ(editor->get_Title(nullptr), E_POINTER);
    BSTR given = SysAllocString(u"Label Text");
    EXPECT_EQ(editor->put_Title(given), S_OK);
    SysFreeString(given);
    EXPECT_EQ(editor->get_Title(&title), S_OK);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::u16string(title), u"Label Text");
    SysFreeString(title);
    EXPECT_EQ(editor->put_Title(nullptr), S_OK);
    title = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(editor->get_Title(&title), S_OK);
    EXPECT_EQ(title, nullptr);

    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(editor->get_ShowUnits(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_EQ(editor->get_ShowUnits(nullptr), E_POINTER);
    EXPECT_EQ(editor->put_ShowUnits(VARIANT_FALSE), S_OK);
    EXPECT_EQ(editor->get_ShowUnits(&v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);

    _com_ptr_t<IReadOnlyEditing> readOnly;
    ASSERT_EQ(editor->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&readOnly)), S_OK);
    EXPECT_EQ(readOnly->get_ReadOnly(&v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(readOnly->get_ReadOnly(nullptr), E_POINTER);
    EXPECT_EQ(readOnly->put_ReadOnly(VARIANT_TRUE), S_OK);
    EXPECT_EQ(readOnly->get_ReadOnly(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
}

TEST(TextEditorClasses, InterfacesAndSettings) {
    _com_ptr_t<ITextSymbolEditing> text = Make<ITextSymbolEditing>(CLSID_TextSymbolEditor);
    _com_ptr_t<ITextBackgroundEditing> background = Make<ITextBackgroundEditing>(CLSID_TextBackgroundEditor);
    ASSERT_TRUE(text);
    ASSERT_TRUE(background);
    CheckSettings(text.GetInterfacePtr());
    CheckSettings(background.GetInterfacePtr());
    EXPECT_TRUE(Answers<ISymbolEditorOptions>(text));
    EXPECT_FALSE(Answers<ISymbolEditorOptions>(background));
    EXPECT_FALSE(Answers<ISymbolEditing>(text));
    EXPECT_FALSE(Answers<ITextSymbolEditing>(background));
    // Settings are the object's own: a second object starts afresh.
    _com_ptr_t<ITextSymbolEditing> second = Make<ITextSymbolEditing>(CLSID_TextSymbolEditor);
    ASSERT_TRUE(second);
    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(second->get_ShowUnits(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
}

// The options object is held once however often it is given, let go when
// another replaces it, and handed out only as the marker interface.
TEST(TextEditorClasses, OptionsObjectHeldOnce) {
    _com_ptr_t<ISymbolEditorOptions> options = Make<ISymbolEditorOptions>(CLSID_TextSymbolEditor);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->putref_Options(nullptr), E_POINTER);
    IReadOnlyTextPropsMarker* marker = reinterpret_cast<IReadOnlyTextPropsMarker*>(1);
    EXPECT_EQ(options->get_Options(&marker), S_OK);
    EXPECT_EQ(marker, nullptr);
    IUnknown* props = nullptr;
    ASSERT_EQ(symbology::CreateSimpleTextPropsReadOnly(&props), S_OK);
    EXPECT_EQ(options->putref_Options(props), S_OK);
    EXPECT_EQ(options->putref_Options(props), S_OK);
    EXPECT_EQ(Refs(props), 2u);
    EXPECT_EQ(options->get_Options(&marker), S_OK);
    EXPECT_NE(marker, nullptr);
    if (marker) marker->Release();
    EXPECT_EQ(options->get_Options(nullptr), E_POINTER);

    _com_ptr_t<IHostSymbol> other;
    other.Attach(new FakeText(true));
    EXPECT_EQ(options->putref_Options(other), S_OK);
    EXPECT_EQ(Refs(props), 1u);
    marker = reinterpret_cast<IReadOnlyTextPropsMarker*>(1);
    EXPECT_EQ(options->get_Options(&marker), S_OK);
    EXPECT_EQ(marker, nullptr);  // no marker interface: S_OK, none
    props->Release();
}

// Bad arguments are refused before any dialog, the edited flag false and
// the caller's object neither replaced nor cloned (a sound call runs the
// dialog: text_editors_test.cpp).
TEST(TextEditorClasses, EditCallsRefuseBadArguments) {
    _com_ptr_t<ITextSymbolEditing> text = Make<ITextSymbolEditing>(CLSID_TextSymbolEditor);
    _com_ptr_t<ITextBackgroundEditing> background = Make<ITextBackgroundEditing>(CLSID_TextBackgroundEditor);
    ASSERT_TRUE(text);
    ASSERT_TRUE(background);

    struct Case {
        const char* name;
        bool object;     // a non-null object pointer is handed in
        bool cloneable;  // the object can be cloned
        bool flag;       // an edited flag is handed in
        HRESULT result;
    };
    const Case cases[] = {
        {"no edited flag", true, true, false, E_POINTER},
        {"no object pointer", false, true, true, E_POINTER},
        {"not cloneable", true, false, true, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        for (bool onBackground : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onBackground ? " (background)" : " (text)"));
            auto* fake = new FakeText(c.cloneable);
            IHostTextSymbol* symbolIn = fake;
            IHostTextBackground* backgroundIn = fake;
            VARIANT_BOOL edited = VARIANT_TRUE;
            VARIANT_BOOL* flag = c.flag ? &edited : nullptr;
            const HRESULT hr =
                onBackground ? background->EditBackground(c.object ? &backgroundIn : nullptr, nullptr, nullptr, flag)
                             : text->EditSymbol(c.object ? &symbolIn : nullptr, nullptr, flag);
            EXPECT_EQ(hr, c.result);
            if (c.flag) {
                EXPECT_EQ(edited, VARIANT_FALSE);
            }
            EXPECT_EQ(symbolIn, static_cast<IHostTextSymbol*>(fake));
            EXPECT_EQ(backgroundIn, static_cast<IHostTextBackground*>(fake));
            EXPECT_EQ(fake->clones, 0);
            EXPECT_EQ(Refs(symbolIn), 1u);
            symbolIn->Release();
        }
    }
    // A null object in a sound pointer.
    IHostTextSymbol* none = nullptr;
    IHostTextBackground* noBackground = nullptr;
    VARIANT_BOOL edited = VARIANT_TRUE;
    EXPECT_EQ(text->EditSymbol(&none, nullptr, &edited), E_INVALIDARG);
    EXPECT_EQ(edited, VARIANT_FALSE);
    edited = VARIANT_TRUE;
    EXPECT_EQ(background->EditBackground(&noBackground, nullptr, nullptr, &edited), E_INVALIDARG);
    EXPECT_EQ(edited, VARIANT_FALSE);
}

}  // namespace
