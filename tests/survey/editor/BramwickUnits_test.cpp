// The extension's unit interface: UOM types and their category identifiers,
// default formats, the change notice and the metre of projected systems.
#include <gtest/gtest.h>

#include "platform/host/sr/interfaces.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/uom/Environment.h"
#include "tests/survey/support/ExtensionFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

class Reference final : public com::Object<IHostSpatialReference> {
public:
    explicit Reference(bool geographic) : geographic_(geographic) {}
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"Grid"); }
    HRESULT GetUnitFactor(double* f) override { return *f = 1, S_OK; }
    HRESULT IsGeographic(VARIANT_BOOL* g) override { return *g = geographic_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }

private:
    bool geographic_;
};

class BramwickUnits : public ::testing::Test {
protected:
    void SetUp() override {
        com::RegisterComClasses();
        PluginClasses().clear();
        RegisterPlugins(0);
        _com_ptr_t<IUnknown> unk;
        ASSERT_EQ(CreateBramwick(&unk), S_OK);
        units = unk;
        ASSERT_TRUE(units);
    }
    _com_ptr_t<IBramwickUnits> units;
};

TEST_F(BramwickUnits, TypesAndCategoriesCorrespond) {
    for (LONG type = 1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        _com_ptr_t<IUID> category;
        ASSERT_EQ(units->GetCategory(type, &category), S_OK);
        EXPECT_EQ(GetGuidFromUID(category), BuiltInCategory(type));
        LONG back = 0;
        EXPECT_EQ(units->GetType(category, &back), S_OK);
        EXPECT_EQ(back, type);
        _com_ptr_t<IUOMFormat> format;
        EXPECT_EQ(units->GetDefaultFormat(type, &format), S_OK);
        EXPECT_TRUE(format);
    }
    for (LONG type : {0, 9, -1}) {
        _com_ptr_t<IUID> category;
        EXPECT_EQ(units->GetCategory(type, &category), E_INVALIDARG);
        EXPECT_FALSE(category);
        _com_ptr_t<IUOMFormat> format;
        EXPECT_EQ(units->GetDefaultFormat(type, &format), E_INVALIDARG);
    }
    _com_ptr_t<IUID> other;
    ASSERT_EQ(other.CreateInstance(CLSID_UID), S_OK);
    ASSERT_EQ(PutGuidIntoUID(other, IID_IBramwick), S_OK);
    LONG type = 5;
    EXPECT_EQ(units->GetType(other, &type), E_FAIL);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(units->GetType(nullptr, &type), E_INVALIDARG);
    EXPECT_EQ(units->GetType(other, nullptr), E_POINTER);
    EXPECT_EQ(units->GetCategory(1, nullptr), E_POINTER);
    EXPECT_EQ(units->GetDefaultFormat(1, nullptr), E_POINTER);
}

TEST_F(BramwickUnits, FormatChangeIsAnnouncedWithItsType) {
    _com_ptr_t<EventRecorder> sink;
    sink.Attach(new EventRecorder());
    DWORD cookie = 0;
    ASSERT_EQ(AdviseEvents(units, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie),
              S_OK);
    _com_ptr_t<IUID> angle;
    ASSERT_EQ(units->GetCategory(2, &angle), S_OK);
    EXPECT_EQ(units->NotifyFormatChanged(angle), S_OK);
    EXPECT_EQ(units->NotifyFormatChanged(nullptr), S_OK);
    EXPECT_EQ(sink->events, (std::vector<std::string>{"unit format 2", "unit format -1"}));
    UnadviseEvents(units, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie);
}

TEST_F(BramwickUnits, ProjectedSystemsInMetres) {
    _com_ptr_t<IHostSpatialReference> projected, geographic;
    projected.Attach(new Reference(false));
    geographic.Attach(new Reference(true));
    _com_ptr_t<IScalarReference> metre;
    ASSERT_EQ(units->GetScalarReference(projected, VARIANT_TRUE, &metre), S_OK);
    LONG code = 0;
    EXPECT_EQ(metre->get_UnitCode(&code), S_OK);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(units->GetScalarReference(projected, VARIANT_TRUE, nullptr), E_POINTER);
    // Without a reference and without a focus map there is nothing to read.
    _com_ptr_t<IScalarReference> none;
    EXPECT_EQ(units->GetScalarReference(nullptr, VARIANT_TRUE, &none), E_FAIL);
    EXPECT_FALSE(none);
}

}  // namespace
