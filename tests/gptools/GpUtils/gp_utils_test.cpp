/*
 * Checks the error, message and cancellation helpers by comparing what they leave in a host
 * message list, an exception or an output argument with fixed expected values. Failed HRESULTs and
 * gp_exception objects become text and codes, and QoMessages turns severity levels into host
 * message types in the same kind of list. The cancellation tests replace the Windows tick count
 * with a counter owned by their fixture, so time moves only when a test adds to it.
 */
#include "gptools/GpUtils/GpUtils.h"

#include <gtest/gtest.h>

#include "gptools/GpUtils/GpMessages.h"
#include "platform/win32/threads.h"

using namespace gputils;
using hostgp::Text;

namespace {

std::u16string U(const str_t& s) { return s.w_str(); }

TEST(GpUtils, CheckHResultPassesSuccessAndRaisesFailureWithSourceAndCode) {
    EXPECT_NO_THROW(CheckHResult(S_OK, "x", 1));
    EXPECT_NO_THROW(CheckHResult(S_FALSE, "x", 1));
    // Only the sign bit decides: 0x7FFFFFFF is the largest non-negative HRESULT, so it passes just
    // as S_FALSE does.
    EXPECT_NO_THROW(CheckHResult(0x7FFFFFFF, "x", 1));
    struct {
        HRESULT hr;
        const char16_t* message;
    } cases[] = {
        {E_POINTER, u"Invalid pointer;  (code 80004003)\n"},
        {static_cast<HRESULT>(0x80040205u), u"IDispatch error #5;  (code 80040205)\n"},
        {static_cast<HRESULT>(0x80990001u), u"Unknown error 0x80990001;  (code 80990001)\n"},
    };
    for (const auto& c : cases) {
        try {
            CheckHResult(c.hr, "GpUtils/GpLayerList", 42);
            ADD_FAILURE() << "no exception";
        } catch (const decore::Exception& e) {
            EXPECT_EQ(U(e.Message()), c.message);
            EXPECT_EQ(U(e.Where().file), u"GpUtils/GpLayerList");
            EXPECT_EQ(e.Where().line, 42);
        }
    }
}

TEST(GpUtils, MessageTextsComeFromTheCatalogueOrTheOwnTable) {
    EXPECT_EQ(HostErrorCode(kMsgRequired), 530);
    EXPECT_EQ(HostErrorCode(254), 0);
    EXPECT_EQ(U(LoadMessage(kMsgRequired)), hostgp::MessageCatalog().TextOf(530));
    EXPECT_EQ(U(LoadMessage(kMsgGroupLayer)), u"[*Group Layer*]");
    EXPECT_EQ(U(LoadMessage(kMsgCancelled)), u"Cancelled function");
    EXPECT_TRUE(LoadMessage(254).empty());
    EXPECT_EQ(U(LoadMessage(202)), u"Create Mobile Basemap");
}

TEST(GpUtils, ReportWritesPrefixAndCodeIntoTheParametersMessage) {
    Ref<hostgp::Messages> list = Make<hostgp::Messages>();
    list->SetSize(3);
    gp_exception(str_t(u"bare"), 0, 50).Report(str_t(), 0, list.get());
    gp_exception(str_t(u"missing"), kMsgPathMissing, 100).Report(str_t(u"Output folder"), 1, list.get());
    gp_exception(str_t(u"x"), 16000, 100).Report(str_t(u"P"), 2, list.get());
    EXPECT_EQ(list->At(0)->Description(), u"bare");
    EXPECT_EQ(list->At(0)->Type(), 50);
    EXPECT_EQ(list->At(0)->ErrorCode(), 0);
    EXPECT_EQ(list->At(1)->Description(), u"Output folder: missing");
    EXPECT_EQ(list->At(1)->ErrorCode(), 110);
    EXPECT_EQ(list->At(1)->IsError(), -1);
    EXPECT_EQ(list->At(2)->ErrorCode(), 0);
    // The list has three slots, so index 9 is out of range and raises decore::Exception, while a
    // null list raises com_error.
    EXPECT_THROW(gp_exception(str_t(u"x"), 0, 100).Report(str_t(), 9, list.get()), decore::Exception);
    EXPECT_THROW(gp_exception(str_t(u"x"), 0, 100).Report(str_t(), 0, nullptr), com_error);
}

// Each byte carries seven value bits, lowest group first, and its top bit says that another
// follows: AC 02 gives 0x2C + (2 << 7) = 300. A fifth byte has room for four bits only, so 0F
// completes 0xFFFFFFFF and 1F is refused.
TEST(GpUtils, ReadVarUIntIsBounded) {
    struct {
        std::vector<std::uint8_t> bytes;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {{0xAC, 0x02}, true, 300},
        {{0x7F}, true, 127},
        {{0x00}, true, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFFu},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, false, 0},
        {{0x80}, false, 0},
        {{}, false, 0},
    };
    for (const auto& c : cases) {
        const std::uint8_t* p = c.bytes.data();
        std::uint32_t v = 7;
        EXPECT_EQ(ReadVarUInt(p, c.bytes.data() + c.bytes.size(), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
        } else {
            // A refused read leaves the pointer where it was, so nothing counts as consumed.
            EXPECT_EQ(p, c.bytes.data());
        }
    }
}

TEST(GpMessages, LevelsBecomeHostTypes) {
    Ref<hostgp::Messages> list = Make<hostgp::Messages>();
    QoMessages sink(list, Make<hostgp::Utilities>());
    sink.PostCode(1, 999999);
    for (int level : {0, 2, 3, 7, -1}) sink.Post(level, str_t(u"t"), 5);
    sink.AddWarning(str_t(u"w"));
    sink.AddError(12, str_t(u"e"));
    sink.PostCoded1(1, 110, str_t(u"C:\\x"));
    sink.PostCoded3(2, 70008, str_t(u"a"), str_t(u"b"), str_t(u"c"));
    // Types follow the order of posting: level 1 gives 100, 0 gives 0, 2 gives 50, 3 gives 200,
    // and 7 and -1, which have no type of their own, both give 101. AddWarning matches level 2 and
    // AddError matches level 1.
    const int types[] = {100, 0, 50, 200, 101, 101, 50, 100, 100, 50};
    ASSERT_EQ(list->Count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list->At(i)->Type(), types[i]) << i;
    EXPECT_EQ(list->At(0)->ErrorCode(), 999999);
    EXPECT_EQ(list->At(0)->Description(), hostgp::MessageCatalog().TextOf(999999));
    EXPECT_EQ(list->At(8)->Description(), u"C:\\x does not exist or is not supported.");
    EXPECT_EQ(list->At(9)->Description(), u"Internal error: a");

    QoMessages silent(nullptr, nullptr);
    EXPECT_NO_THROW(silent.AddError(1, str_t(u"x")));
    EXPECT_NO_THROW(silent.PostCode(1, 110));
    EXPECT_TRUE(silent.GetCodeText(110).empty());
}

class CancelClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        win32::testing::SetTickCountSource([this] { return now_; });
    }
    void TearDown() override { win32::testing::SetTickCountSource(nullptr); }
    ULONGLONG now_ = 5000;
};

TEST_F(CancelClock, AsksTheHostAtMostOncePerSecond) {
    Ref<hostgp::TrackCancel> tracker = Make<hostgp::TrackCancel>();
    QoCancelChecker checker(tracker);
    EXPECT_FALSE(checker.IsCancelled());
    EXPECT_EQ(tracker->TimesAsked(), 1) << "the first call always asks";
    tracker->Cancel();
    now_ += 200;
    EXPECT_FALSE(checker.IsCancelled());
    now_ += 800;  // exactly 1000 ms after the question
    EXPECT_FALSE(checker.IsCancelled());
    EXPECT_EQ(tracker->TimesAsked(), 1);
    // 1001 ms have now passed, more than the 1000 ms limit, so the tracker is asked again and its
    // cancel is finally seen.
    now_ += 1;
    EXPECT_TRUE(checker.IsCancelled());
    EXPECT_EQ(tracker->TimesAsked(), 2);
    EXPECT_THROW(checker.Check(), OperationCancelledException);
    tracker->Resume();
    now_ += 1001;
    EXPECT_FALSE(checker.IsCancelled()) << "a later answer may allow the run again";

    QoCancelChecker without(nullptr);
    // Each round moves 5000 ms on, well past the interval, so the null tracker is tried at times
    // when a question would be due.
    for (int i = 0; i < 3; ++i, now_ += 5000) EXPECT_FALSE(without.IsCancelled());
    EXPECT_STREQ(OperationCancelledException().what(), "Operation was cancelled");
}

}  // namespace
