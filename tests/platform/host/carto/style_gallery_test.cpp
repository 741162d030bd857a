// The host's in-memory style gallery: items go to the class of their
// symbol's kind, are listed by class and category in the order added, and
// an update with no name or a name taken in its class and category is
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/SymbolObjects.h"

using namespace hostcarto;

namespace {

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

std::vector<std::u16string> Names(IHostStyleGallery* gallery, const char16_t* cls, const char16_t* category) {
    BSTR c = SysAllocString(cls), k = SysAllocString(category);
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    EXPECT_EQ(gallery->get_Items(c, nullptr, k, &items), S_OK);
    SysFreeString(c);
    SysFreeString(k);
    std::vector<std::u16string> out;
    for (;;) {
        _com_ptr_t<IHostStyleGalleryItem> item;
        if (items->Next(&item) != S_OK) break;
        BSTR n = nullptr;
        item->get_Name(&n);
        out.emplace_back(n ? n : u"");
        SysFreeString(n);
    }
    _com_ptr_t<IHostStyleGalleryItem> none;
    EXPECT_EQ(items->Next(&none), S_FALSE);
    EXPECT_FALSE(none);
    return out;
}

TEST(StyleGallery, ItemsByClassCategoryAndUpdates) {
    RegisterStyleGalleryClasses();
    ClearStyleGallery();
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Line Symbols", IID_IHostLineSymbol), false));
    AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new KindClass(u"Fill Symbols", IID_IHostFillSymbol), false));
    _com_ptr_t<IHostStyleGallery> gallery, other;
    ASSERT_EQ(gallery.CreateInstance(CLSID_HostStyleGallery), S_OK);
    ASSERT_EQ(other.CreateInstance(CLSID_HostStyleGallery), S_OK);
    LONG count = 0;
    EXPECT_EQ(other->get_ClassCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    _com_ptr_t<IHostStyleGalleryClass> c;
    EXPECT_EQ(gallery->get_Class(2, &c), E_INVALIDARG);

    _com_ptr_t<IHostStyleGalleryItem> road = Item(SymbolKind::SimpleLine, u"Road", u"Transport");
    EXPECT_EQ(gallery->AddItem(road), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleLine, u"River", u"Water")), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleFill, u"Lake", u"Water")), S_OK);
    EXPECT_EQ(gallery->AddItem(Item(SymbolKind::SimpleMarker, u"Town", u"")), E_INVALIDARG);  // no class
    EXPECT_EQ(gallery->AddItem(nullptr), E_POINTER);

    EXPECT_EQ(Names(other, u"Line Symbols", u""), (std::vector<std::u16string>{u"Road", u"River"}));
    EXPECT_EQ(Names(other, u"Line Symbols", u"Water"), (std::vector<std::u16string>{u"River"}));
    EXPECT_EQ(Names(other, u"Fill Symbols", u"Water"), (std::vector<std::u16string>{u"Lake"}));
    EXPECT_TRUE(Names(other, u"Marker Symbols", u"").empty());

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

    EXPECT_EQ(gallery->RemoveItem(road), S_OK);
    EXPECT_EQ(gallery->RemoveItem(road), E_INVALIDARG);
    EXPECT_EQ(Names(other, u"Line Symbols", u""), (std::vector<std::u16string>{u"River"}));
    ClearStyleGallery();
    EXPECT_EQ(other->get_ClassCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

}  // namespace
