// The tool framework driven the way the host drives it: the factory, the
// parameter array, dialog-style validation over the Ontario map document,
// and execution with its messages.
#include "gptools/GpUtils/GpFunctionFactory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "gptools/Basemap/BasemapParameters.h"
#include "gptools/GpUtils/GpKinds.h"
#include "gptools/GpUtils/PathHelpers.h"
#include "tests/gptools/GpUtils/TestData.h"
#include "tests/support/TempDir.h"

using namespace gputils;
using namespace gptest;
using hostgp::Text;
namespace fs = std::filesystem;

namespace {

// The basemap tool's parameter set (the tool's own definition), validation
// hooks and error table, with a run that only checks for existing outputs
// (the output path + ".kvo" of each chosen layer).
class BasemapTool : public GpFunction<BasemapTool>, public vantorq::BasemapParameters {
public:
    // One record for the whole program, built on the first call. Registration below uses it, and
    // the name, help file and help context that the tests read back from the factory and the tool
    // are the ones written here.
    static const GpToolRecord& Record() {
        static const GpToolRecord r{u"CreateMobileBasemap", 202, 204, 203, 20000001, u"MarventMain.chm"};
        return r;
    }

    // Registers the shared parameter definitions with this tool. Their order fixes the positions
    // that the hooks below and the tests use: 0 is the document, 1 the folder, 2 the data frame, 5
    // the layers and 6 the derived output.
    BasemapTool() { Define(*this); }

    // Goes between the tool's name and the extension, which gives CreateMobileBasemap_mobile.xml.
    str_t GetMetadataSuffix() override { return str_t(u"_mobile"); }
    // Translates the number thrown by Run into the code the host's message carries. The two must
    // change together: 233 becomes 70001, and other numbers have no code.
    int GetErrorCode(int n) override { return n == 233 ? 70001 : 0; }

    // Puts the error on the folder's own message. A path that exists but is a file fails as well,
    // because the test is for a directory; the "file as folder" case below relies on that.
    void PreValidate(GpValidationContext& context) override {
        str_t path = PathTextAt(context, folder.Position());
        if (!path::IsDirectory(path)) folder.SetError(context, FormatText(LoadMessage(kMsgPathMissing), {path}), 110);
    }

    // Fills the derived output from the folder once a frame is known, so without a frame name the
    // output keeps its former value. The document's altered mark is cleared here too, which is why
    // a test finds it unset right after setting the document.
    void PostValidate(GpValidationContext& context) override {
        str_t name = frame.GetEnumValue(context);
        str_t path = PathTextAt(context, folder.Position());
        if (!name.empty() && !path.empty()) output.SetValueText(context, path);
        if (auto p = context.GetParameter(document.Position())) p->SetAltered(false);
    }

    // Looks for the outputs a real run would write, one per layer of the chosen frame, and stops
    // at the first that exists. Without a map it returns quietly, with neither an error nor a
    // message.
    void Run(GpValueContext& context, CancelChecker& checker, Messages& messages) override {
        // Comes before any other work, so a run cancelled in advance reports the cancellation and
        // adds no other message.
        checker.Check();
        str_t out = folder.GetPath(context);
        auto map = FindFrameMap(document.GetDocument(context), frame.GetEnumValue(context));
        if (!map) return;
        // The environment may be null; existing outputs then count as errors, as if overwriting
        // were off.
        bool overwrite = context.environment && context.environment->OverwriteOutput();
        for (const auto& l : map->GetLayers()) {
            str_t target = out + u"\\" + ToStr(l->GetName()) + u".kvo";
            // Thrown as a plain int, which the framework passes through GetErrorCode. For a layer
            // named Places the target is the folder's path followed by \Places.kvo.
            if (!overwrite && path::Exists(target)) throw 233;
        }
        messages.AddMessage(str_t(u"Nothing to extract"));
    }
};

// Registers the tools while the program's globals are initialized, so they are in place before a
// test asks the factory for them. The first can be built, the second throws while being built, and
// the third yields a null tool.
const bool kRegistered = [] {
    GpFunctionRegistry::Register(BasemapTool::Record(), [](const Ref<GpFunctionFactory>&) {
        return Ref<GpFunctionBase>(new BasemapTool());
    });
    GpFunctionRegistry::Register({u"Broken", 0, 0, 0, 0, nullptr}, [](const Ref<GpFunctionFactory>&) -> Ref<GpFunctionBase> {
        throw gp_exception(str_t(u"cannot build the tool"), 0, 100);
    });
    GpFunctionRegistry::Register({u"AEmpty", 0, 0, 0, 0, nullptr},
                                 [](const Ref<GpFunctionFactory>&) { return Ref<GpFunctionBase>(); });
    return true;
}();

// Covers the factory's answers for good, unknown, null and failing requests. Names match by exact
// case, and an exception from a tool's maker comes back as E_FAIL with error info, not as a C++
// exception.
TEST(GpFunctionFactory, FindsToolsByExactNameAndKeepsExceptionsInside) {
    ASSERT_TRUE(kRegistered);
    Ref<GpFunctionFactory> f = GpFunctionFactory::Instance();
    EXPECT_EQ(f, GpFunctionFactory::Instance());
    str_t a, b;
    EXPECT_EQ(f->GetName(&a), S_OK);
    EXPECT_EQ(f->GetSecondName(&b), S_OK);
    EXPECT_EQ(U(a), u"Mobile Tools");
    EXPECT_EQ(U(a), U(b));
    EXPECT_EQ(f->GetCLSID(&a), S_OK);
    EXPECT_EQ(U(a), u"{57D06290-905A-44CA-A982-D0501C215997}");

    Ref<GpFunctionBase> tool;
    str_t name(u"CreateMobileBasemap"), other(u"createmobilebasemap"), broken(u"Broken"), empty(u"AEmpty");
    EXPECT_EQ(f->GetFunction(&name, &tool), S_OK);
    ASSERT_TRUE(tool);
    EXPECT_EQ(f->GetFunction(&other, &tool), E_FAIL);
    // The name is registered, but its maker returns null, and the factory reports that as a
    // failure instead of returning S_OK with no tool.
    EXPECT_EQ(f->GetFunction(&empty, &tool), E_FAIL);
    EXPECT_EQ(f->GetFunction(nullptr, &tool), E_INVALIDARG);
    EXPECT_EQ(f->GetFunction(&name, nullptr), E_POINTER);
    ErrorInfo info;
    // Takes whatever error info the failed calls above left on this thread, so that the text
    // checked below can only come from the broken tool.
    TakeThreadErrorInfo(info);
    EXPECT_EQ(f->GetFunction(&broken, &tool), E_FAIL);
    ASSERT_TRUE(TakeThreadErrorInfo(info));
    EXPECT_EQ(U(info.description), u"cannot build the tool");

    Ref<FunctionNameList> names;
    ASSERT_EQ(f->GetFunctionNames(&names), S_OK);
    // The list comes sorted by name, not in order of registration: AEmpty was registered last and
    // stands first. Another tool registered in this program would shift these indexes and the
    // count.
    ASSERT_EQ(names->names.size(), 3u);
    EXPECT_EQ(U(names->names[0]->name), u"AEmpty");
    EXPECT_EQ(U(names->names[2]->name), u"CreateMobileBasemap");
    const FunctionName& n = *names->names[2];
    EXPECT_EQ(U(n.displayName), u"Create Mobile Basemap");
    EXPECT_TRUE(n.thirdText.empty());
    EXPECT_EQ(n.helpContext, 20000001);
    EXPECT_EQ(U(n.helpFile), u"MarventMain.chm");
    EXPECT_EQ(GpFunctionFactory::InterfaceSupportsErrorInfo(str_t(u"IGPFunctionFactory")), S_OK);
    EXPECT_EQ(GpFunctionFactory::InterfaceSupportsErrorInfo(str_t(u"IUnknown")), S_FALSE);
    Ref<Object> environments;
    // S_OK with a null result: having no environments is not a failure.
    EXPECT_EQ(f->GetFunctionEnvironments(&environments), S_OK);
    EXPECT_FALSE(environments);
}

// Follows one tool from its bare state to a full parameter array, then validates arrays that are
// too long and too short.
TEST(GpFunctionBase, AnswersIdentityAndBuildsTheParameterArray) {
    Ref<BasemapTool> tool(new BasemapTool());
    str_t text;
    EXPECT_EQ(tool->GetMetadataFile(&text), S_OK);
    EXPECT_EQ(U(text), u"CreateMobileBasemap_mobile.xml");
    EXPECT_EQ(tool->GetName(&text), S_OK);
    EXPECT_EQ(U(text), u"CreateMobileBasemap");
    EXPECT_EQ(tool->GetName(nullptr), E_POINTER);
    Ref<FunctionName> full;
    EXPECT_EQ(tool->GetFullName(&full), E_POINTER) << "no factory yet";
    tool->SetFunctionFactory(GpFunctionFactory::Instance());
    EXPECT_EQ(tool->GetFullName(&full), S_OK);
    // The document and the folder. The derived output isn't counted, though its row comes last in
    // the array.
    EXPECT_EQ(tool->Parameters().RequiredCount(), 2);

    Ref<hostgp::Array> array;
    ASSERT_EQ(tool->GetParameterInfo(&array), S_OK);
    ASSERT_EQ(array->Count(), 7);
    const struct {
        const char16_t* name;
        int type;
        int direction;
        // The order is separate from the position: 2 is left out, so the frame at position 2 has
        // order 3, and the derived output has -1.
        int order;
    } expected[] = {
        {u"in_map_document", hostgp::kRequired, hostgp::kInput, 0},
        {u"out_folder", hostgp::kRequired, hostgp::kInput, 1},
        {u"in_data_frame", hostgp::kOptional, hostgp::kInput, 3},
        {u"extract_extent", hostgp::kOptional, hostgp::kInput, 4},
        {u"extract_boundary", hostgp::kOptional, hostgp::kInput, 5},
        {u"in_layer", hostgp::kOptional, hostgp::kInput, 6},
        {u"out_mobile_data_folder", hostgp::kDerived, hostgp::kOutput, -1},
    };
    // Ties this table to the tool's own definition, so a parameter added there fails here before
    // the loop compares rows.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(vantorq::kBasemapParameterCount));
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        auto p = array->Element(i).As<hostgp::Parameter>();
        EXPECT_EQ(p->Name(), expected[i].name);
        EXPECT_EQ(p->Type(), expected[i].type);
        EXPECT_EQ(p->Direction(), expected[i].direction);
        EXPECT_EQ(p->Order(), expected[i].order);
        // The built parameter is the definition's row.
        const vantorq::BasemapParameterRow& row = vantorq::kBasemapParameters[i];
        EXPECT_EQ(p->Name(), ToText(LoadMessage(row.name)));
        EXPECT_EQ(p->Type(), row.type);
        EXPECT_EQ(p->Direction(), row.direction);
        EXPECT_EQ(p->Order(), row.order);
    }
    auto layers = array->Element(5).As<hostgp::Parameter>();
    EXPECT_EQ(layers->ControlId(), u"GeoprocessingUI.MdListCtrl");
    EXPECT_EQ(layers->Category(), u"Extraction Layers");
    // Dependencies are held by parameter name, so renaming the document or the frame must be
    // carried into this list as well.
    EXPECT_EQ(layers->Dependencies(), (std::vector<Text>{u"in_map_document", u"in_data_frame"}));
    EXPECT_EQ(array->Element(6).As<hostgp::Parameter>()->Direction(), hostgp::kOutput);
    EXPECT_EQ(array->Element(3).As<hostgp::Parameter>()->ControlId(), u"GeoprocessingUI.MdExtent2Ctrl");
    EXPECT_TRUE(array->Element(4).As<hostgp::Parameter>()->GetDomain());

    // More values than parameters: only the registered positions are checked.
    Ref<hostgp::Array> more = Make<hostgp::Array>();
    for (int i = 0; i < 7; ++i) more->Add(array->Element(i));
    // An eighth value without a definition behind it. Validation still succeeds and returns seven
    // messages, one for each registered parameter.
    more->Add(Make<hostgp::StringValue>(u"extra"));
    Ref<hostgp::Messages> checked;
    EXPECT_EQ(tool->Validate(more, false, nullptr, &checked), S_OK);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->Count(), 7);

    // Fewer values than required: E_FAIL, the text as error info, no messages.
    Ref<hostgp::Array> one = Make<hostgp::Array>();
    // Holds the document alone, while the folder is required too. The count is checked before
    // messages are made, so the output pointer stays null.
    one->Add(array->Element(0));
    Ref<hostgp::Messages> messages;
    EXPECT_EQ(tool->Validate(one, true, nullptr, &messages), E_FAIL);
    EXPECT_FALSE(messages);
    ErrorInfo info;
    ASSERT_TRUE(TakeThreadErrorInfo(info));
    EXPECT_EQ(U(info.source), u"Vosk GeoProcessor");
    EXPECT_EQ(info.iid, IID_IGPFunction);
    EXPECT_EQ(U(info.helpFile), u"MarventMain.chm");
    EXPECT_EQ(info.helpContext, 20000001);
    EXPECT_EQ(U(info.description), u"Not enough parameter values: 1 given, 2 required.");
}

// Drives validation as a dialog does: the values others depend on first,
// with updates allowed, then every value.
class DialogValidation : public ::testing::Test {
protected:
    // Also called by a test's own loop to start over: it replaces the tool and the array, while
    // the folder, the environment and the document path stay the same.
    void SetUp() override {
        if (!HaveOntario()) GTEST_SKIP() << "tests/data/ontario is not present";
        out_ = scratch_.Path();
        tool_ = Ref<BasemapTool>(new BasemapTool());
        ASSERT_EQ(tool_->GetParameterInfo(&array_), S_OK);
    }

    Ref<hostgp::Parameter> P(int i) const { return array_->Element(i).As<hostgp::Parameter>(); }

    // Makes the value through the parameter's own data type, as text typed by a user would be. If
    // that fails, the assertion leaves only this helper, and the parameter keeps its old value.
    void SetText(int i, const Text& text) {
        Ref<hostgp::Value> v;
        ASSERT_EQ(P(i)->GetDataType()->CreateValue(text, v), S_OK) << hostgp::ToUtf8(text);
        P(i)->SetValue(v);
    }

    // texts by position; an absent entry keeps the parameter's value.
    Ref<hostgp::Messages> Validate(const std::map<int, Text>& texts) {
        Ref<hostgp::Messages> m;
        // The document and then the frame, because the frame's choices come from the document, and
        // the extent and layers come from both. Both passes run even if the caller gave no text
        // for them, and each replaces the messages of the one before.
        for (int dependedOn : {0, 2}) {
            auto it = texts.find(dependedOn);
            if (it != texts.end()) SetText(dependedOn, it->second);
            EXPECT_EQ(tool_->Validate(array_, true, env_, &m), S_OK);
        }
        // Sets the typed values again, since the passes with updates may have put proposals in
        // their place. The last pass runs without updates, so it judges what was typed, and its
        // messages are the ones returned.
        for (const auto& [i, t] : texts) SetText(i, t);
        EXPECT_EQ(tool_->Validate(array_, false, env_, &m), S_OK);
        return m;
    }

    // The domain's labels in their order. A missing domain, or one that isn't a list of coded
    // values, gives an empty result instead of a failure.
    std::vector<Text> DomainLabels(int i) const {
        std::vector<Text> out;
        auto d = P(i)->GetDomain().As<hostgp::CodedValueDomain>();
        for (int k = 0; d && k < d->CodeCount(); ++k) out.push_back(d->CodeAt(k).name);
        return out;
    }

    testsupport::TempDir scratch_{"gptools_validation"};
    fs::path out_;
    Ref<BasemapTool> tool_;
    Ref<hostgp::Array> array_;
    // Shared by the calls within one test, so a changed overwrite setting stays in force until the
    // test ends.
    Ref<hostgp::Environment> env_ = Make<hostgp::Environment>();
    const Text doc_ = Win(kData / "mapdocs" / "ontario.dyx");
};

TEST_F(DialogValidation, OffersFramesExtentAndLayersOfTheDocument) {
    Ref<hostgp::Messages> m = Validate({{0, doc_}, {1, Win(out_)}});
    // Type 0 is a message without a finding; each parameter has to come out that way.
    for (int i = 0; i < m->Count(); ++i)
        EXPECT_EQ(m->At(i)->Type(), 0) << i << ": " << hostgp::ToUtf8(m->At(i)->Description());
    EXPECT_EQ(P(2)->GetValue()->GetAsText(), u"Ontario") << "the active frame is the default";
    // Frames are listed in the order Overview, Ontario, although the second is the active one and
    // becomes the default.
    EXPECT_EQ(DomainLabels(2), (std::vector<Text>{u"Overview", u"Ontario"}));
    EXPECT_EQ(P(3)->GetValue()->GetAsText(), u"1390000.000000 -260000.000000 1720000.000000 -10000.000000");
    // Groups are listed as entries of their own and marked as such, and a layer inside a group
    // shows that group in brackets. Places lies in no group, so its name stands alone.
    EXPECT_EQ(DomainLabels(5), (std::vector<Text>{
                                   u"Places",
                                   u"Transport [*Group Layer*]",
                                   u"Roads (Transport /)",
                                   u"Water [*Group Layer*]",
                                   u"Ontario drainage (Water /)",
                                   u"Quebec drainage (Water /)",
                                   u"Base [*Group Layer*]",
                                   u"Boundary lines (Base /)",
                                   u"Provinces (Base /)",
                               }));
    EXPECT_EQ(P(6)->GetValue()->GetAsText(), Win(out_)) << "the derived output follows the folder";
    EXPECT_FALSE(P(0)->Altered());

    // Another frame typed by the user: its extent and layers are proposed.
    m = Validate({{2, u"Overview"}});
    // The typed frame is kept, while the extent and the layer list are made anew for it.
    EXPECT_EQ(P(2)->GetValue()->GetAsText(), u"Overview");
    EXPECT_EQ(P(3)->GetValue()->GetAsText(), u"-11121.690000 -724724.220000 2463000.680000 1649661.270000");
    EXPECT_EQ(DomainLabels(5), (std::vector<Text>{u"Provinces"}));
    // A typed extent survives while document and frame stay.
    m = Validate({{3, u"1 2 3 4"}});
    EXPECT_EQ(P(3)->GetValue()->GetAsText(), u"1.000000 2.000000 3.000000 4.000000");
}

TEST_F(DialogValidation, ChangesSeenWithoutUpdatesAreProposedLater) {
    // The host hands the document over while updates are off first.
    SetText(0, doc_);
    SetText(1, Win(out_));
    Ref<hostgp::Messages> m;
    // With updates off the new document is only noticed, and no frames are offered yet. The next
    // call passes the same values with updates on and must still treat the document as new; if the
    // first call had used up the change, the lists would stay empty.
    ASSERT_EQ(tool_->Validate(array_, false, env_, &m), S_OK);
    EXPECT_TRUE(DomainLabels(2).empty() || DomainLabels(2) == std::vector<Text>{u""});
    ASSERT_EQ(tool_->Validate(array_, true, env_, &m), S_OK);
    EXPECT_EQ(DomainLabels(2), (std::vector<Text>{u"Overview", u"Ontario"}));
    EXPECT_EQ(P(3)->GetValue()->GetAsText(), u"1390000.000000 -260000.000000 1720000.000000 -10000.000000");
}

// Each case spoils one parameter and looks at the message in that parameter's position, which must
// have the error type, the host code and a text naming the culprit.
TEST_F(DialogValidation, ErrorsCarryTheirCodesAndTexts) {
    const Text missingFolder = Win(out_ / "missing");
    const Text missingDoc = Win(kData / "mapdocs" / "missing.dyx");
    const Text notDoc = Win(kData / "mapdocs" / "README.md");
    struct Case {
        const char* what;
        std::map<int, Text> texts;
        int position;
        int type;
        int code;
        Text contains;
    };
    const Case cases[] = {
        {"missing folder", {{0, doc_}, {1, missingFolder}}, 1, 100, 110, missingFolder},
        {"file as folder", {{0, doc_}, {1, doc_}}, 1, 100, 110, doc_},
        {"missing document", {{0, missingDoc}, {1, Win(out_)}}, 0, 100, 110, missingDoc},
        {"not a document", {{0, notDoc}, {1, Win(out_)}}, 0, 100, 711, notDoc},
        {"no document", {{1, Win(out_)}}, 0, 100, 530, u"Map document: "},
        {"unknown layer", {{0, doc_}, {1, Win(out_)}, {5, u"Roads;Nope"}}, 5, 100, 0, u"Nope"},
        {"line boundary", {{0, doc_}, {1, Win(out_)}, {4, Win(kData / "ontario" / "roads.shp")}}, 4, 100, 802,
         u"roads.shp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a new tool and array. Without it, the document or the boundary set by
        // one case would still be there in the next.
        SetUp();
        Ref<hostgp::Messages> m = Validate(c.texts);
        ASSERT_TRUE(m);
        auto msg = m->At(c.position);
        EXPECT_EQ(msg->Type(), c.type);
        EXPECT_EQ(msg->ErrorCode(), c.code);
        // Only a part is compared, since the rest of the text comes from the message catalog or
        // from the layer check.
        EXPECT_NE(msg->Description().find(c.contains), Text::npos) << hostgp::ToUtf8(msg->Description());
        EXPECT_FALSE(msg->Description().empty());
    }
}

TEST_F(DialogValidation, AnExistingOutputNeedsOverwriting) {
    Validate({{0, doc_}, {1, Win(out_)}});
    // The stream is a temporary, so the file is written and closed by the end of this line. Places
    // is a layer of the active frame, which makes this the name Run looks for.
    std::ofstream(out_ / "Places.kvo") << "x";
    Ref<hostgp::Messages> run = Make<hostgp::Messages>();
    EXPECT_EQ(tool_->Execute(array_, nullptr, env_, run), E_FAIL);
    ASSERT_EQ(run->Count(), 1);
    EXPECT_EQ(run->At(0)->Type(), 100);
    EXPECT_EQ(run->At(0)->ErrorCode(), 70001);
    // Run throws only a number, so the text is looked up in the catalog by the translated code.
    EXPECT_EQ(run->At(0)->Description(), hostgp::MessageCatalog().TextOf(70001));

    env_->SetOverwriteOutput(true);
    // New messages for each run, because the counts below expect just the one message of that run.
    run = Make<hostgp::Messages>();
    EXPECT_EQ(tool_->Execute(array_, nullptr, env_, run), S_OK);
    ASSERT_EQ(run->Count(), 1);
    EXPECT_EQ(run->At(0)->Type(), 0);

    Ref<hostgp::TrackCancel> tracker = Make<hostgp::TrackCancel>();
    // Cancelled before the start, so the first check in Run ends it. Overwriting is still on from
    // above, which rules out the existing file as the cause.
    tracker->Cancel();
    run = Make<hostgp::Messages>();
    EXPECT_EQ(tool_->Execute(array_, tracker, env_, run), E_ABORT);
    ASSERT_EQ(run->Count(), 1);
    EXPECT_EQ(run->At(0)->Type(), 200);
    EXPECT_EQ(run->At(0)->Description(), u"Cancelled function");
}

// An output folder that exists: an error unless overwriting is allowed, then
// a warning; never anything for an input.
TEST(GpDatasetBase, ExistingOutputsByOverwriteSetting) {
    const testsupport::TempDir scratch("gptools_dataset_base");
    const fs::path dir = scratch.Path();
    struct {
        int direction;
        bool overwrite;
        int type;
        int code;
    } cases[] = {
        {hostgp::kOutput, false, 100, 12},
        {hostgp::kOutput, true, 50, 12},
        {hostgp::kInput, false, 0, 0},
    };
    for (const auto& c : cases) {
        GpFolder f(str_t(u"f"), str_t(u"Folder"), hostgp::kRequired, c.direction);
        GpParameterList list;
        // The definition takes its place in the list before it is used with the context, and that
        // place must match the index of its parameter in the values and of its message.
        list.Add(f);
        GpValidationContext context;
        context.values = Make<hostgp::Array>();
        context.values->Add(f.CreateHostParameter());
        context.utilities = Make<hostgp::Utilities>();
        context.environment = Make<hostgp::Environment>();
        context.environment->SetOverwriteOutput(c.overwrite);
        context.messages = Make<hostgp::Messages>();
        // Makes the one slot that the check fills. The tool isn't involved here, so the test sets
        // up the messages itself.
        context.messages->SetSize(1);
        f.SetValueText(context, ToStr(Win(dir)));
        f.ValidateParameter(context);
        auto m = context.messages->At(0);
        EXPECT_EQ(m->Type(), c.type);
        EXPECT_EQ(m->ErrorCode(), c.code);
        // The input case leaves its message untouched, so there is no text to compare.
        if (c.code) {
            EXPECT_EQ(m->Description(), u"Folder: " + Win(dir) + u" already exists.");
        }
    }
    fs::remove_all(dir);
}

}  // namespace
