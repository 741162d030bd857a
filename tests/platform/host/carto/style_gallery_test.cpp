// The host's in-memory style gallery: items go to the class of their
// symbol's kind, are listed by class and category in the order added, and
// an update with no name or a name taken in its class and category is
// refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace hostcarto;

namespace {

// A minimal gallery class: a name to list items by and the interface id that a symbol must support
// to belong to it. The ratio and the empty preview are there to complete the interface. The name
// is kept as a pointer, so it must be a literal or outlive the object.
class KindClass final : public com::Object<IHostStyleGalleryClass> {
public:
    KindClass(const char16_t* name, const IID& kind) : name_(name), kind_(kind) {}
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(name_);
        return S_OK;
    }
    HRESULT get_ItemKind(IID* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT get_PreviewRatio(double* ratio) override {
        *ratio = 1;
        return S_OK;
    }
    HRESULT Preview(IUnknown*, HDC, const RECT*) override { return S_OK; }

private:
    const char16_t* name_;
    IID kind_;
};

// Builds an item that is in no gallery yet. The strings are freed as soon as they are set, so the
// item has to hold copies of its own.
_com_ptr_t<IHostStyleGalleryItem> Item(SymbolKind kind, const char16_t* name, const char16_t* category) {
    _com_ptr_t<IHostStyleGalleryItem> item;
    EXPECT_EQ(item.CreateInstance(CLSID_HostStyleGalleryItem), S_OK);
    item->put_Item(NewSymbolObject(NewSymbol(kind)));
    BSTR n = SysAllocString(name), c = SysAllocString(category);
    item->put_Name(n);
    item->put_Category(c);
    SysFreeString(n);
    SysFreeString(c);
    return item;
}

// Lists the names in a class through the enumerator. The null argument stands for any file and an
// empty category for all categories, as the expectations below show.
std::vector<std::u16string> Names(IHostStyleGallery* gallery, const char16_t* cls, const char16_t* category) {
    BSTR c = SysAllocString(cls), k = SysAllocString(category);
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    EXPECT_EQ(gallery->get_Items(c, nullptr, k, &items), S_OK);
    SysFreeString(c);
    SysFreeString(k);
    std::vector<std::u16string> out;
    for (;;) {
        _com_ptr_t<IHostStyleGalleryItem> item;
        // Any result other than S_OK ends the loop, so an error cannot make it run forever.
        if (items->Next(&item) != S_OK) break;
        BSTR n = nullptr;
        item->get_Name(&n);
        out.emplace_back(n ? n : u"");
        SysFreeString(n);
    }
    // Asking again past the end must keep giving S_FALSE and a null item.
    _com_ptr_t<IHostStyleGalleryItem> none;
    EXPECT_EQ(items->Next(&none), S_FALSE);
    EXPECT_FALSE(none);
    return out;
}

TEST(StyleGallery, ItemsByClassCategoryAndUpdates) {
    RegisterStyleGalleryClasses();
    // The gallery's contents are shared by the whole process, so whatever an earlier test left is
    // removed before the classes are added.
    ClearStyleGallery();
    // With false the smart pointer takes over the reference that the new object starts with.
    // Adding another one would leak the object.
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Line Symbols", IID_IHostLineSymbol), false));
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Fill Symbols", IID_IHostFillSymbol), false));
    _com_ptr_t<IHostStyleGallery> gallery, other;
    ASSERT_EQ(gallery.CreateInstance(CLSID_HostStyleGallery), S_OK);
    // A second instance, used for reading: what is added through the first must be seen here, as
    // both work on the same contents.
    ASSERT_EQ(other.CreateInstance(CLSID_HostStyleGallery), S_OK);
    LONG count = 0;
    EXPECT_EQ(other->get_ClassCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    _com_ptr_t<IHostStyleGalleryClass> c;
    // Indexes start at 0, so with two classes 2 is the first one out of range.
    EXPECT_EQ(gallery->get_Class(2, &c), E_INVALIDARG);

    // Kept in a variable because updating and removing work on this very item, not on one with an
    // equal name.
    _com_ptr_t<IHostStyleGalleryItem> road = Item(SymbolKind::SimpleLine, u"Road", u"Transport");
    EXPECT_EQ(gallery->AddItem(road), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleLine, u"River", u"Water")), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleFill, u"Lake", u"Water")), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleMarker, u"Town", u"")), E_INVALIDARG);  // no class
    EXPECT_EQ(gallery->AddItem(nullptr), E_POINTER);

    EXPECT_EQ(Names(other, u"Line Symbols", u""), (std::vector<std::u16string>{u"Road", u"River"}));
    EXPECT_EQ(Names(other, u"Line Symbols", u"Water"), (std::vector<std::u16string>{u"River"}));
    EXPECT_EQ(Names(other, u"Fill Symbols", u"Water"), (std::vector<std::u16string>{u"Lake"}));
    // A class name that is not there gives an empty list with S_OK, not an error.
    EXPECT_TRUE(Names(other, u"Marker Symbols", u"").empty());

    // The item is changed before the gallery is asked, so after a refusal it still carries the
    // refused name. Each call sets both name and category, so the next one does not depend on
    // that.
    const auto rename = [&](const char16_t* name, const char16_t* category) {
        BSTR n = SysAllocString(name), k = SysAllocString(category);
        road->put_Name(n);
        road->put_Category(k);
        SysFreeString(n);
        SysFreeString(k);
        return gallery->UpdateItem(road);
    };
    EXPECT_EQ(rename(u"Highway", u"Transport"), S_OK);
    EXPECT_EQ(rename(u"River", u"Water"), E_FAIL);      // taken in the class and category
    EXPECT_EQ(rename(u"River", u"Transport"), S_OK);    // another category
    EXPECT_EQ(rename(u"Lake", u"Water"), S_OK);         // another class's
    EXPECT_EQ(rename(u"", u"Water"), E_FAIL);
    EXPECT_EQ(gallery->UpdateItem(Item(SymbolKind::SimpleLine, u"Loose", u"")), E_FAIL);  // not in the gallery

    // The item still has the empty name refused above, and yet it is found: removal goes by the
    // object, not by its name.
    EXPECT_EQ(gallery->RemoveItem(road), S_OK);
    EXPECT_EQ(gallery->RemoveItem(road), E_INVALIDARG);
    EXPECT_EQ(Names(other, u"Line Symbols", u""), (std::vector<std::u16string>{u"River"}));
    ClearStyleGallery();
    EXPECT_EQ(other->get_ClassCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Style files through the gallery's storage: items added while a new file is
// the target are written there and come back when the file is referenced
// again; a file that is no style file stays referenced with its cause, gives
// no items, cannot be updated, and is never written.
TEST(StyleGallery, StyleFilesThroughTheStorage) {
    // Made first so that the folder outlives the default path that points into it.
    testsupport::TempDir dir("style-gallery");
    RegisterStyleGalleryClasses();
    ClearStyleGallery();
    SetDefaultStylePath(win32::FromHostPath(dir.Path() + "/"));
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Line Symbols", IID_IHostLineSymbol), false));
    _com_ptr_t<IHostStyleGallery> gallery;
    ASSERT_EQ(gallery.CreateInstance(CLSID_HostStyleGallery), S_OK);
    // The storage is another interface of the same gallery object, so files and items work on one
    // state.
    _com_ptr_t<IHostStyleGalleryStorage> storage(gallery);
    ASSERT_TRUE(storage);
    const auto bstr = [](const char16_t* s) { return SysAllocString(s); };
    // Takes the string over and frees it, so a BSTR passed in must not be used again. Null reads
    // as empty.
    const auto text = [](BSTR b) {
        std::u16string s = b ? b : u"";
        SysFreeString(b);
        return s;
    };

    BSTR user = bstr(u"user.style");  // a bare name: in the default folder
    EXPECT_EQ(storage->AddFile(user), S_OK);  // new: nothing to read yet
    EXPECT_EQ(storage->AddFile(user), S_FALSE);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(storage->CanUpdate(user, &can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    // From here on a new item belongs to this file. AddItem writes it at once, as the read below
    // succeeds without any call to save.
    EXPECT_EQ(storage->put_TargetFile(user), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleLine, u"Road", u"Transport")), S_OK);
    const std::string userPath = dir.Path() + "/user.style";
    std::vector<StyleFileItem> written;
    std::string why;
    // Read with the plain file reader, so that the check does not rest on what the gallery holds
    // in memory.
    ASSERT_TRUE(ReadStyleFile(userPath, written, why)) << why;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].name, u"Road");

    // Referenced again from a cleared gallery: the item is back, by file.
    ClearStyleGallery();
    // Clearing took the classes away too, so this one is put back before the file brings in an
    // item that needs it.
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Line Symbols", IID_IHostLineSymbol), false));
    // S_OK instead of S_FALSE: clearing also dropped the reference to the file.
    EXPECT_EQ(storage->AddFile(user), S_OK);
    BSTR cls = bstr(u"Line Symbols"), none = bstr(u"");
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    ASSERT_EQ(gallery->get_Items(cls, user, none, &items), S_OK);
    _com_ptr_t<IHostStyleGalleryItem> item;
    ASSERT_EQ(items->Next(&item), S_OK);
    BSTR name = nullptr, category = nullptr;
    item->get_Name(&name);
    item->get_Category(&category);
    EXPECT_EQ(text(name), u"Road");
    EXPECT_EQ(text(category), u"Transport");

    // Not a style file: referenced with its cause, no items, never written.
    const std::string badPath = dir.Path() + "/bad.style";
    { std::ofstream(badPath) << "plain text, no database"; }
    BSTR bad = bstr(win32::FromHostPath(badPath).c_str());
    // S_FALSE has two meanings here: the file was referenced already, or it is referenced now but
    // could not be read. The file count and the file error tell them apart.
    EXPECT_EQ(storage->AddFile(bad), S_FALSE);
    LONG files = 0;
    EXPECT_EQ(storage->get_FileCount(&files), S_OK);
    ASSERT_EQ(files, 2);
    BSTR cause = nullptr;
    // Files are numbered from 0 in the order they were added: 0 is the good one with an empty
    // cause, 1 the unreadable one.
    EXPECT_EQ(storage->get_FileError(1, &cause), S_OK);
    EXPECT_EQ(text(cause).rfind(win32::FromHostPath(badPath) + u": not a style file", 0), 0u);
    EXPECT_EQ(storage->get_FileError(0, &cause), S_OK);
    EXPECT_EQ(text(cause), u"");
    items = nullptr;
    ASSERT_EQ(gallery->get_Items(cls, bad, none, &items), S_OK);
    _com_ptr_t<IHostStyleGalleryItem> nothing;
    EXPECT_EQ(items->Next(&nothing), S_FALSE);
    EXPECT_EQ(storage->CanUpdate(bad, &can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);
    // Choosing the unreadable file as target is accepted. The refusal comes only when an item is
    // to be written, as E_FAIL from AddItem.
    EXPECT_EQ(storage->put_TargetFile(bad), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleLine, u"River", u"")), E_FAIL);
    std::ifstream in(badPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plain text, no database");

    EXPECT_EQ(storage->RemoveFile(bad), S_OK);
    EXPECT_EQ(storage->RemoveFile(bad), S_FALSE);
    // Only the strings made as arguments are left to free, since text has already released those
    // that were returned.
    for (BSTR b : {user, cls, none, bad}) SysFreeString(b);
    // The contents and the default path belong to the process, so they are reset here for the
    // tests that follow.
    ClearStyleGallery();
    SetDefaultStylePath(u"");
}

}  // namespace


namespace {

// A client that put its own gallery class in place and took it out again
// gets the host's back from the next registration.
TEST(StyleGallery, RegistrationPutsBackATakenClass) {
    hostcarto::RegisterStyleGalleryClasses();
    // Checking for true proves that a class was there to take out, so the failed creation below
    // has only one cause.
    ASSERT_TRUE(com::UnregisterClass(CLSID_HostStyleGallery));
    _com_ptr_t<IHostStyleGallery> gallery;
    EXPECT_NE(gallery.CreateInstance(CLSID_HostStyleGallery), S_OK);
    // Registering a second time must look at whether the class is present. A flag that says
    // "already done" would leave it missing, and the creation below would fail.
    hostcarto::RegisterStyleGalleryClasses();
    EXPECT_EQ(gallery.CreateInstance(CLSID_HostStyleGallery), S_OK);
    EXPECT_TRUE(gallery);
}

}  // namespace
