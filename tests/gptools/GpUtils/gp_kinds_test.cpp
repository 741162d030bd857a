// The parameter kinds and the per-parameter validation, each over a small
// hand-built context.
#include "gptools/GpUtils/GpKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/gptools/GpUtils/TestData.h"

using namespace gputils;
using namespace gptest;
using hostgp::Text;
namespace fs = std::filesystem;

namespace {

// A context over the host parameters of the given definitions.
struct Harness {
    // Refers to the caller's definitions and doesn't copy them: the counters the tests read on
    // their own objects change when the list is validated. The definitions must outlive the
    // harness.
    GpParameterList list;
    GpValidationContext context;

    // Adds each definition and its host parameter in the same step, so that index i means the same
    // parameter in the list, the values and the messages.
    explicit Harness(std::initializer_list<GpParameterDef*> defs, bool updating = true) {
        context.values = Make<hostgp::Array>();
        for (GpParameterDef* d : defs) {
            list.Add(*d);
            context.values->Add(d->CreateHostParameter());
        }
        context.utilities = Make<hostgp::Utilities>();
        context.environment = Make<hostgp::Environment>();
        context.updating = updating;
        // The two flags are kept as opposites. A test that changes one later has to change the
        // other as well.
        context.notUpdating = !updating;
        // Has to come after the loop, because the number of messages is taken from the list.
        Reset();
    }
    // Starts a new pass with blank messages, while values, domains and what the definitions
    // remember stay. Without it, a message from an earlier pass could be taken for a new one.
    void Reset() {
        context.messages = Make<hostgp::Messages>();
        context.messages->SetSize(list.Count());
    }
    Ref<hostgp::Parameter> P(int i) const { return context.GetParameter(i); }
    Ref<hostgp::Message> M(int i) const { return context.messages->At(i); }
    void Set(int i, const Ref<hostgp::Value>& v) { P(i)->SetValue(v); }
    // Goes through the parameter's data type, as typed text does. Tests that need a value of the
    // wrong kind call Set instead, which checks nothing.
    void SetText(int i, const Text& t) {
        Ref<hostgp::Value> v;
        ASSERT_EQ(P(i)->GetDataType()->CreateValue(t, v), S_OK);
        Set(i, v);
    }
    // Runs in the order of the list, so a definition must stand after those it depends on. A frame
    // chosen in this pass is then already there when the layer list is checked.
    void ValidateAll() {
        for (int i = 0; i < list.Count(); ++i) list.At(i)->ValidateParameter(context);
    }
};

// Gives an empty list for a null domain as well as for one that has no coded values.
std::vector<Text> Labels(const Ref<hostgp::Domain>& d) {
    std::vector<Text> out;
    auto c = d.As<hostgp::CodedValueDomain>();
    for (int i = 0; c && i < c->CodeCount(); ++i) out.push_back(c->CodeAt(i).name);
    return out;
}

TEST(GpBoolean, DomainWordsAndReadingTheValue) {
    struct {
        const char16_t* t;
        const char16_t* f;
        std::vector<Text> labels;
    } cases[] = {
        {u"", u"", {}},
        {u"", u"NO_ERASE", {u"true", u"NO_ERASE"}},
        {u"ERASE", u"NO_ERASE", {u"ERASE", u"NO_ERASE"}},
    };
    for (const auto& c : cases) {
        GpBoolean b(str_t(u"b"), str_t(u"B"), hostgp::kOptional, str_t(c.t), str_t(c.f));
        Ref<hostgp::Domain> d = b.CreateDomain();
        EXPECT_EQ(bool(d), !c.labels.empty());
        EXPECT_EQ(Labels(d), c.labels);
    }
    GpBoolean opt(str_t(u"o"), str_t(u"O"), hostgp::kOptional);
    GpBoolean req(str_t(u"r"), str_t(u"R"), hostgp::kRequired);
    Harness h({&opt, &req});
    EXPECT_FALSE(opt.GetBoolValue(h.context)) << "the default for no value";
    // Set directly, so a string lies where a boolean belongs. Its text says true, yet it isn't
    // parsed, and the default is returned.
    h.Set(0, Make<hostgp::StringValue>(u"true"));
    EXPECT_FALSE(opt.GetBoolValue(h.context)) << "a foreign value reads as the default";
    h.Set(0, Make<hostgp::BooleanValue>(true));
    EXPECT_TRUE(opt.GetBoolValue(h.context));
    // A boolean value that holds nothing. Reading it throws for a required parameter, where an
    // optional one would give its default.
    h.Set(1, Make<hostgp::BooleanValue>());
    EXPECT_THROW(req.GetBoolValue(h.context), gp_exception);
    EXPECT_EQ(opt.Direction(), hostgp::kInput);
    // No direction is passed in these constructors; it follows from the type, and only the derived
    // parameter is an output.
    EXPECT_EQ(GpBoolean(str_t(u"d"), str_t(u"D"), hostgp::kDerived).Direction(), hostgp::kOutput);
}

TEST(GpCustomizableEnum, ChoicesDefaultsAndExactLookup) {
    GpCustomizableEnum e(str_t(u"e"), str_t(u"E"), hostgp::kOptional);
    Harness h({&e});
    EXPECT_TRUE(Labels(e.CreateDomain()).empty());
    EXPECT_EQ(e.CreateDefaultValue()->GetAsText(), u"");
    e.AddChoice(str_t(u"One"), str_t(u"1"));
    // Names needn't be unique. Both entries appear in the domain, but a lookup by name stops at
    // the first, so "One" reads as "1" and never as "first-dup".
    e.AddChoice(str_t(u"One"), str_t(u"first-dup"));
    e.AddChoice(str_t(u"Two"), str_t(u"2"));
    EXPECT_EQ(Labels(e.CreateDomain()), (std::vector<Text>{u"One", u"One", u"Two"}));
    // The default is given as a choice's value, not its name: "9" belongs to no choice and yields
    // empty text, while "2" yields the name "Two".
    e.SetDefaultValue(str_t(u"9"));
    EXPECT_EQ(e.CreateDefaultValue()->GetAsText(), u"") << "a default no choice has";
    e.SetDefaultValue(str_t(u"2"));
    EXPECT_EQ(e.CreateDefaultValue()->GetAsText(), u"Two");
    // Anything that doesn't match a choice exactly reads as the default "2": no value, a name in
    // another case, an unknown name or a value of another kind.
    struct {
        Ref<hostgp::Value> value;
        const char16_t* expected;
    } reads[] = {
        {nullptr, u"2"},
        {Make<hostgp::StringValue>(u"One"), u"1"},
        {Make<hostgp::StringValue>(u"one"), u"2"},
        {Make<hostgp::StringValue>(u"Three"), u"2"},
        {Make<hostgp::BooleanValue>(true), u"2"},
    };
    for (const auto& r : reads) {
        h.Set(0, r.value);
        EXPECT_EQ(U(e.GetEnumValue(h.context)), r.expected);
    }
    EXPECT_EQ(e.GetChoiceValues().size(), 3u);
}

// Goes through the steps of a parameter's validation in order: the pre action, the check for a
// missing value, the domain, the kind's own check and the post action. The counters show which
// steps were reached.
TEST(GpParameterDef, ValidationStepsAndActions) {
    // Counts how often the kind's own check runs. Fail has the signature a member function action
    // calls, so it can serve as a pre action on the same object.
    struct Recorder : GpBoolean {
        using GpBoolean::GpBoolean;
        int validated = 0;
        void Validate(GpValidationContext&, hostgp::Message*) override { ++validated; }
        void Fail(GpValidationContext&, hostgp::Message* m) {
            m->SetType(hostgp::kMessageError);
            m->SetDescription(u"from the action");
        }
    };
    Recorder derived(str_t(u"d"), str_t(u"Derived"), hostgp::kDerived);
    Recorder required(str_t(u"r"), str_t(u"Required"), hostgp::kRequired);
    Recorder optional(str_t(u"o"), str_t(u"Optional"), hostgp::kOptional, str_t(u"YES"), str_t(u"NO"));
    Harness h({&derived, &required, &optional});
    h.Set(0, Make<hostgp::StringValue>(u"anything"));
    h.Set(1, Make<hostgp::BooleanValue>());
    // Planted before the pass to show whether a successful check writes over a message that is
    // already there.
    h.M(2)->SetDescription(u"kept");
    h.ValidateAll();
    EXPECT_EQ(h.M(0)->Type(), 0) << "derived parameters get no message";
    EXPECT_EQ(h.M(1)->Type(), 100);
    EXPECT_EQ(h.M(1)->ErrorCode(), 530);
    EXPECT_EQ(h.M(1)->Description(), u"Required: " + hostgp::MessageCatalog().TextOf(530));
    // The optional boolean holds its default (false), a member of its domain.
    EXPECT_EQ(h.M(2)->Description(), u"kept") << "a clean domain check keeps the message";
    EXPECT_EQ(optional.validated, 1);

    // A value outside the domain: the domain's error, and the kind's own
    // check is skipped.
    h.Reset();
    h.Set(1, Make<hostgp::BooleanValue>(true));
    // A string outside YES and NO. The count for the optional parameter stays at 1 from the first
    // pass, while the required one, which was empty then, reaches its own check for the first
    // time.
    h.Set(2, Make<hostgp::StringValue>(u"maybe"));
    h.ValidateAll();
    EXPECT_EQ(h.M(2)->Type(), 100);
    EXPECT_EQ(h.M(2)->ErrorCode(), hostgp::kInvalidValueCode);
    EXPECT_EQ(optional.validated, 1);
    EXPECT_EQ(required.validated, 1);

    // A pre-validation error stops the checks; the post action still runs.
    int posts = 0;
    struct Counter : GpParameterValidateActionBase {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void Run(GpValidationContext&, hostgp::Message*) override { ++*n; }
    };
    // The definition takes over the action passed as a raw pointer, so the test doesn't delete it.
    required.SetPreValidateAction(new GpParameterMemFunAction<Recorder>(&required, &Recorder::Fail));
    required.SetPostValidateAction(new Counter(&posts));
    h.Reset();
    h.ValidateAll();
    EXPECT_EQ(h.M(1)->Description(), u"from the action");
    // Still 1 from the pass before: the error set by the pre action kept the kind's check from
    // running a second time.
    EXPECT_EQ(required.validated, 1);
    EXPECT_EQ(posts, 1);

    // Replacing an action with itself keeps it alive.
    auto* action = new Counter(&posts);
    optional.SetPostValidateAction(action);
    optional.SetPostValidateAction(action);
    h.Reset();
    // Validates this one parameter only, so the count goes from 1 to 2. Its value is still
    // "maybe", and the post action runs despite the domain error.
    optional.ValidateParameter(h.context);
    EXPECT_EQ(posts, 2);
}

TEST(GpParameterDef, AnElementThatIsNoParameterIsReported) {
    GpBoolean b(str_t(u"b"), str_t(u"B"), hostgp::kOptional);
    Harness h({&b});
    // The element at the position is a plain value, not a parameter: the
    // check reports, it does not end the process.
    Ref<hostgp::Array> values = Make<hostgp::Array>();
    values->Add(Make<hostgp::BooleanValue>(true));
    // A copy with its own values, so the harness keeps its proper parameter while the check meets
    // the plain value.
    GpValidationContext c = h.context;
    c.values = values;
    b.ValidateParameter(c);
    EXPECT_EQ(c.messages->At(0)->IsError(), hostgp::kVariantTrue);
    EXPECT_NE(c.messages->At(0)->Description().find(u"B: Invalid pointer"), Text::npos);
}

// What escapes a parameter's checks lands on its own message, typed and
// coded by the kind of failure.
TEST(GpParameterDef, FailuresBecomeTheParametersMessage) {
    // Used as a pre action, so that each failure arises inside the checks, where it has to be
    // caught and turned into a message.
    struct Thrower : GpParameterValidateActionBase {
        std::function<void()> fn;
        explicit Thrower(std::function<void()> f) : fn(std::move(f)) {}
        void Run(GpValidationContext&, hostgp::Message*) override { fn(); }
    };
    struct {
        std::function<void()> fn;
        int type;
        int code;
        // The start of the expected text, or null where the text isn't compared, as for the thrown
        // int, which carries no description.
        const char16_t* text;
    } cases[] = {
        {[] { throw OperationCancelledException(); }, 200, 0, u"P: Cancelled function"},
        // The HRESULT is the message number, which has no host code.
        {[] { throw com_error(E_OUTOFMEMORY); }, 100, 0,
         u"P: Not enough memory resources are available to complete this operation."},
        {[] { throw std::runtime_error("broken"); }, 100, 0, u"P: broken"},
        {[] { throw gp_exception(str_t(u"missing"), kMsgPathMissing, 50); }, 50, 110, u"P: missing"},
        {[] { throw 7; }, 100, 999999, nullptr},
        {[] { CheckHResult(E_FAIL, "GpUtils/GpExtent", 9); }, 100, 0, u"P: Unspecified error;  (code 80004005)\n"},
    };
    for (const auto& c : cases) {
        GpBoolean b(str_t(u"b"), str_t(u"P"), hostgp::kOptional);
        b.SetPreValidateAction(new Thrower(c.fn));
        Harness h({&b});
        b.ValidateParameter(h.context);
        EXPECT_EQ(h.M(0)->Type(), c.type);
        EXPECT_EQ(h.M(0)->ErrorCode(), c.code);
        if (c.text) {
            // Searching backwards from position 0 matches only at the start, so this is a prefix
            // test. Longer texts pass, and each starts with the display name "P".
            EXPECT_EQ(h.M(0)->Description().rfind(c.text, 0), 0u) << hostgp::ToUtf8(h.M(0)->Description());
        }
    }
}

// The default value is found in steps: a copy of the prototype if there is one, else an empty
// value of the data type, else null.
TEST(GpCustomParameterDef, ClonesItsPrototype) {
    GpCustomParameterDef c(str_t(u"c"), str_t(u"C"), hostgp::kOptional, hostgp::kInput);
    EXPECT_FALSE(c.CreateDataType());
    EXPECT_FALSE(c.CreateDomain());
    EXPECT_FALSE(c.CreateDefaultValue()) << "no prototype, no data type: none";
    c.dataType = Make<hostgp::StringType>();
    EXPECT_TRUE(c.CreateDefaultValue()->IsEmpty());
    Ref<hostgp::StringValue> proto = Make<hostgp::StringValue>(u"p");
    c.defaultPrototype = proto;
    Ref<hostgp::Value> a = c.CreateDefaultValue(), b = c.CreateDefaultValue();
    // Each call gives a new object. If the prototype itself were handed out, the change made below
    // would alter the default of later calls.
    EXPECT_NE(a.get(), b.get());
    a->SetAsText(u"changed");
    EXPECT_EQ(proto->GetValue(), u"p");
}

class KindsOverDocument : public ::testing::Test {
protected:
    // These tests read real map documents, so without the data folder they are skipped and not
    // failed.
    void SetUp() override {
        if (!HaveOntario()) GTEST_SKIP() << "tests/data/ontario is not present";
    }
};

TEST_F(KindsOverDocument, MapDocumentOpensANewDocumentEachTime) {
    GpMapDocument d(str_t(u"d"), str_t(u"Map document"), hostgp::kOptional);
    Harness h({&d});
    EXPECT_TRUE(d.GetPath(h.context).empty());
    EXPECT_FALSE(d.GetDocument(h.context));
    h.SetText(0, Win(kData / "mapdocs" / "ontario.dyx"));
    // Nothing is cached: two calls for the same path give two separate documents, so a caller that
    // needs one object throughout has to hold on to it.
    auto a = d.GetDocument(h.context), b = d.GetDocument(h.context);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // An empty frame name selects the active frame. A name that is given must match in case, so
    // "overview" finds nothing.
    EXPECT_EQ(U(FindFrameMap(a, str_t()) ? ToStr(FindFrameMap(a, str_t())->GetName()) : str_t()), u"Ontario");
    EXPECT_EQ(ToStr(FindFrameMap(a, str_t(u"Overview"))->GetName()), str_t(u"Overview"));
    EXPECT_FALSE(FindFrameMap(a, str_t(u"overview")));
    h.SetText(0, Win(kData / "mapdocs" / "not_a_document.dyx"));
    // A file that can't be opened as a map document gives null here and no exception, so callers
    // have to test the result.
    EXPECT_FALSE(d.GetDocument(h.context));
}

TEST_F(KindsOverDocument, LayerListKeepsOrDropsPickedValues) {
    GpMapDocument doc(str_t(u"in_map_document"), str_t(u"Map document"), hostgp::kRequired);
    GpMapDataframe frame(str_t(u"in_data_frame"), str_t(u"Data frame"), hostgp::kOptional);
    GpLayerList layers(str_t(u"in_layer"), str_t(u"Layers to extract"), hostgp::kOptional);
    // The links are made by name and follow the order of the harness below: document, frame,
    // layers.
    frame.AddDependency(doc.Name());
    layers.AddDependency(doc.Name());
    layers.AddDependency(frame.Name());
    // Starts with updates off, so the first passes may note changes and report errors but not
    // replace a value.
    Harness h({&doc, &frame, &layers}, false);
    h.SetText(2, u"Roads;Gone");
    // Without a document nothing is replaced, but the paths are recorded.
    h.ValidateAll();
    // The layer choices come from the document. Without one no domain is set, and the picked names
    // can't be judged yet.
    EXPECT_FALSE(h.P(2)->GetDomain());
    EXPECT_EQ(h.P(2)->GetValue()->GetAsText(), u"Roads;Gone");

    // A document seen while updates are off: the stale value stays.
    h.SetText(0, Win(kData / "mapdocs" / "ontario.dyx"));
    h.Reset();
    h.ValidateAll();
    EXPECT_EQ(h.P(2)->GetValue()->GetAsText(), u"Roads;Gone");
    EXPECT_EQ(h.M(2)->IsError(), hostgp::kVariantTrue);
    EXPECT_NE(h.M(2)->Description().find(u"Gone"), Text::npos) << hostgp::ToUtf8(h.M(2)->Description());
    // One fewer than the nine entries the basemap tool offers for the same frame.
    EXPECT_EQ(Labels(h.P(2)->GetDomain()).size(), 8u) << "only visible layers by default";
    // Updates on: the frame list is made and its frame chosen, which is a
    // change for the layer list, so the stale pick goes.
    h.context.updating = true;
    h.context.notUpdating = false;
    h.Reset();
    h.ValidateAll();
    EXPECT_EQ(h.P(1)->GetValue()->GetAsText(), u"Ontario");
    // Only the name that is no longer offered is taken out; Roads is kept, so the user's other
    // picks survive the change. With Gone removed, the message is free of errors in the same pass.
    EXPECT_EQ(h.P(2)->GetValue()->GetAsText(), u"Roads");
    EXPECT_EQ(h.M(2)->Type(), 0);
    // Nothing changed since: a pick no longer offered stays and is reported.
    h.SetText(2, u"Roads;Gone");
    h.Reset();
    h.ValidateAll();
    EXPECT_EQ(h.P(2)->GetValue()->GetAsText(), u"Roads;Gone");
    EXPECT_EQ(h.M(2)->IsError(), hostgp::kVariantTrue);
    // Another frame with updates on: the stale pick is dropped.
    h.SetText(1, u"Overview");
    h.Reset();
    h.ValidateAll();
    EXPECT_EQ(h.P(1)->GetValue()->GetAsText(), u"Overview");
    EXPECT_EQ(Labels(h.P(2)->GetDomain()), (std::vector<Text>{u"Provinces"}));
    // Roads isn't in this frame either, so both picks go. The empty result raises no error because
    // the layers are optional.
    EXPECT_EQ(h.P(2)->GetValue()->GetAsText(), u"");
    EXPECT_EQ(h.M(2)->Type(), 0);
}

}  // namespace
