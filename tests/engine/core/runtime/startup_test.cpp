/*
 * Registers four startup steps that log one letter apiece, and checks that they run in stage order
 * during static initialisation, stop in reverse and can be started again. The shared log is
 * emptied into a string once the steps are registered, then read after a stop and after a restart.
 * Further tests cover late registration, the counted hold on the XML platform and some module
 * constants. Library state belongs to the process, so the test that stops the library starts it
 * again before later tests load XML.
 */
#include "engine/core/runtime/Startup.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/xml/XMLParser.h"
#include "engine/core/xml/XMLStorage.h"
#include "tests/support/TempDir.h"

namespace {

// What the steps of this file did, in order: 'a'/'z' starts, 'A'/'Z' stops.
constinit char g_log[64] = {};
// Constant initialisation puts both log variables in place before dynamic initialisers run, so
// steps can write during loading and nothing wipes their letters afterwards.
constinit int g_logLength = 0;
void Log(char c) {
    if (g_logLength < 63) g_log[g_logLength++] = c;
}
std::string TakeLog() {
    // The length bounds the copy because a reset leaves old letters behind: after "aftz", logging
    // Z and A leaves "ZAtz" in the array, and the result is "ZA".
    std::string s(g_log, static_cast<size_t>(g_logLength));
    g_logLength = 0;
    return s;
}

bool StartEarly() { return Log('a'), true; }
void StopEarly() { Log('A'); }
bool StartLate() { return Log('z'), true; }
void StopLate() { Log('Z'); }
bool StartFailing() { return Log('f'), false; }
// An F in the log would mean that a step whose start returned false was stopped anyway.
void StopFailing() { Log('F'); }
bool StartThrowing() {
    Log('t');
    throw 1;
}

// Registered in the reverse of their stage order.
QUILLON_STARTUP_STEP(late, StartupStage::Projections, "late test step", &StartLate, &StopLate);
QUILLON_STARTUP_STEP(failing, StartupStage::StorageEngine, "failing test step", &StartFailing, &StopFailing);
QUILLON_STARTUP_STEP(throwing, StartupStage::FormulaLanguage, "throwing test step", &StartThrowing, nullptr);
QUILLON_STARTUP_STEP(early, StartupStage::XmlPlatform, "early test step", &StartEarly, &StopEarly);

// What the steps did while the library loaded.
const std::string g_loadLog = TakeLog();

bool LoadsXml(const testsupport::TempDir& dir) {
    dir.Write("s.xml", "<r a=\"1\"/>");
    CXMLStorage storage;
    return storage.LoadFile(dir.Win("s.xml").c_str());
}

TEST(Startup, StepsRunAtLoadInStageOrderAndStopInReverse) {
    ASSERT_TRUE(IsLibraryStarted());
    EXPECT_EQ(g_loadLog, "aftz");  // failing and throwing steps count as not started
    TakeLog();
    testsupport::TempDir dir;
    EXPECT_TRUE(LoadsXml(dir));  // no explicit initialisation needed

    StopLibrary();
    EXPECT_FALSE(IsLibraryStarted());
    EXPECT_EQ(TakeLog(), "ZA");  // only started steps, last first
    EXPECT_FALSE(LoadsXml(dir));  // the XML platform went with its step
    EXPECT_FALSE(IsXmlPlatformReady());
    try {
        // The delete frees the parser should creation unexpectedly succeed; the expected path
        // throws a CException pointer, which the handler disposes of through Delete().
        delete CXMLDOMParser::Create();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        auto* im = dynamic_cast<CIMExceptionEx*>(e);
        EXPECT_TRUE(im && im->Code() == -19);
        e->Delete();
    }

    StartLibrary();
    EXPECT_TRUE(IsLibraryStarted());
    EXPECT_EQ(TakeLog(), "aftz");
    EXPECT_TRUE(LoadsXml(dir));
}

int g_lateStarts = 0;

TEST(Startup, StepRegisteredAfterTheStartRunsAtOnce) {
    static CStartupStep step{StartupStage::XmlPlatform, "registered late", [] { return ++g_lateStarts, true; },
                             nullptr};
    CStartupRegistrar registrar(step);
    EXPECT_TRUE(step.started);
    EXPECT_GE(g_lateStarts, 1);
    const int starts = g_lateStarts;
    CStartupRegistrar again(step);  // once only
    EXPECT_EQ(g_lateStarts, starts);
}

TEST(Startup, XmlPlatformIsCountedAcrossUsers) {
    ASSERT_TRUE(AcquireXmlPlatform());
    ASSERT_TRUE(AcquireXmlPlatform());
    ReleaseXmlPlatform();
    ReleaseXmlPlatform();  // the library's own hold remains
    testsupport::TempDir dir;
    EXPECT_TRUE(LoadsXml(dir));

    CXMLPlatformGuard guard;
    EXPECT_FALSE(guard.IsReady());
    EXPECT_TRUE(guard.Start());
    // The second Start succeeds without adding a hold, so the single Stop below gives back what
    // this guard took and the library's own hold still lets XML load.
    EXPECT_TRUE(guard.Start());  // holds once
    guard.Stop();
    EXPECT_FALSE(guard.IsReady());
    EXPECT_TRUE(LoadsXml(dir));
}

TEST(Startup, ModuleConstants) {
    // An empty extent grown by a point becomes that point.
    SExtent e = kEmptyExtent;
    const double x = -12.5, y = 7.25;
    // The right side is computed in full before e changes. It works because the empty extent's
    // minimums are not below the point and its maximums not above it, so min and max both pick the
    // point.
    e = {std::min(e.xmin, x), std::min(e.ymin, y), std::max(e.xmax, x), std::max(e.ymax, y)};
    EXPECT_EQ(e.xmin, x);
    EXPECT_EQ(e.xmax, x);
    EXPECT_EQ(e.ymin, y);
    EXPECT_EQ(e.ymax, y);
    EXPECT_LE(kWholePlaneExtent.xmin, -DBL_MAX);
    EXPECT_GE(kWholePlaneExtent.ymax, DBL_MAX);
    EXPECT_DOUBLE_EQ(kDegreesToRadians * 180.0, 3.141592653589793);

    EXPECT_STREQ(kRoutingFieldNames[0], "FromX");
    EXPECT_STREQ(kRoutingFieldNames[9], "Direction");
    EXPECT_STREQ(kRoutingFieldNames[kRoutingFieldCount - 1], "ToStaticValency");
    for (const SRoutingFieldPair& p : kRoutingFieldPairs) {
        bool known = false;
        for (const char* name : kRoutingFieldNames) known = known || std::strcmp(name, p.counterpart) == 0;
        EXPECT_TRUE(known) << p.counterpart;
        // The flag must agree with a capital X or Y at the end of the field name: "FromX" would
        // count as a coordinate, "ToStaticValency" would not. An empty name would make the index
        // wrap.
        EXPECT_EQ(p.coordinate, p.field[std::strlen(p.field) - 1] == 'X' || p.field[std::strlen(p.field) - 1] == 'Y');
    }
}

}  // namespace
