#include "survey/commands/CommandBars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"
#include "tests/survey/support/ExtensionFakes.h"

namespace {

// What the host's item record is told.
class ItemInfo final : public com::Object<IHostItemInfo> {
public:
    HRESULT SetCommandClass(BSTR clsid) override {
        calls.push_back(survey::BstrText(clsid));
        return S_OK;
    }
    HRESULT SetFlag(VARIANT_BOOL flag) override {
        calls.push_back(flag ? u"TRUE" : u"FALSE");
        return S_OK;
    }
    std::vector<std::u16string> calls;
};

class CommandBarDefinitions : public ::testing::Test {
protected:
    void SetUp() override {
        survey::fakes::RegisterPlugins(0);
        survey::fakes::ListedClasses().clear();
    }
    void TearDown() override { survey::fakes::ListedClasses().clear(); }
};

template <class I>
_com_ptr_t<I> Make(HRESULT (*create)(IUnknown**)) {
    IUnknown* u = nullptr;
    EXPECT_EQ(create(&u), S_OK);
    _com_ptr_t<I> p;
    u->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    u->Release();
    return p;
}

const CLSID kA = TessalyGuid(0xAAAA0001, 1, 2, 3), kB = TessalyGuid(0xBBBB0002, 4, 5, 6);

TEST_F(CommandBarDefinitions, NamesCaptionsAndInterfaces) {
    auto menu = Make<IHostMenuDefinition>(survey::CreateListViewLColMenu);
    auto bar = Make<IHostToolbarDefinition>(survey::CreateSurveyExplorerTbr);
    ASSERT_TRUE(menu && bar);
    _com_ptr_t<IHostRootMenuMarker> marker;
    EXPECT_EQ(menu->QueryInterface(IID_IHostRootMenuMarker, reinterpret_cast<void**>(&marker)), S_OK);
    auto texts = [](auto* definition) {
        BSTR n = nullptr, c = nullptr;
        definition->GetName(&n);
        definition->GetCaption(&c);
        const std::u16string both = survey::BstrText(n) + u"|" + survey::BstrText(c);
        SysFreeString(n);
        SysFreeString(c);
        return both;
    };
    EXPECT_EQ(texts(menu.GetInterfacePtr()), u"SurveyExplorer_ListViewMenu|Survey Explorer List Left Column Menu");
    EXPECT_EQ(texts(bar.GetInterfacePtr()), u"SurveyExplorer_Toolbar|Survey Explorer");
    EXPECT_EQ(menu->GetName(nullptr), E_POINTER);
    EXPECT_EQ(bar->GetItemCount(nullptr), E_POINTER);
}

TEST_F(CommandBarDefinitions, ItemsFromTheCategoryAtEveryCount) {
    auto bar = Make<IHostToolbarDefinition>(survey::CreateSurveyExplorerTbr);
    ItemInfo* info = new ItemInfo;
    // Before a count, and with an empty category: nothing to describe.
    EXPECT_EQ(bar->DescribeItem(0, info), E_FAIL);
    LONG count = -1;
    ASSERT_EQ(bar->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bar->DescribeItem(0, info), E_FAIL);
    // Listed classes whose server is missing still count, in the category's order.
    survey::fakes::ListedClasses() = {{CATID_ExplorerToolbarItems, {kB, kA}}, {CATID_ListLeftColumnMenuItems, {kA}}};
    ASSERT_EQ(bar->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bar->DescribeItem(1, info), S_OK);
    EXPECT_EQ(bar->DescribeItem(-1, info), E_FAIL);
    EXPECT_EQ(bar->DescribeItem(2, info), E_FAIL);
    EXPECT_EQ(bar->DescribeItem(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(info->calls, (std::vector<std::u16string>{com::GuidText(kA), u"FALSE"}));
    info->Release();
}

}  // namespace
