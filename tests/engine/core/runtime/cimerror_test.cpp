/*
 * Checks how an error code and two texts travel into an error record, from a caught exception or
 * from a direct fill call. Most tests build or throw an exception, pass it to
 * CIMExceptionEx::ReportTo and compare the record with literals or with strings loaded from the
 * mirrowen module. LoggingRecord adds the order of the setter calls, and WithMessage lets
 * class-library exceptions with and without a text share one table. Exceptions travel as pointers,
 * so a test that catches or creates one on the heap also has to delete it, unless Guarded does so.
 */
#include "engine/core/runtime/CIMError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"
#include "platform/mirrowen/mirrowen.h"
#include "platform/win32/module.h"

namespace {

std::u16string Message(UINT id) {
    mirrowen::EnsureRegistered();
    WCHAR buffer[512];
    int n = LoadStringW(GetModuleHandleW(mirrowen::kModuleName), id, buffer, 512);
    // LoadStringW returns the number of units copied, without the terminator, and 0 for an id it
    // cannot find. A missing string therefore becomes an empty result, so the tests check that
    // expected texts are not empty; otherwise two empty strings would match.
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A record that logs the calls it receives, in order.
class LoggingRecord : public CIMErrorInfo {
public:
    // Logs first and then forwards to the base, so the record still stores the value and a test
    // can check contents and call order on one object.
    void SetText1(LPCWSTR text) override {
        log.push_back("text1");
        CIMErrorInfo::SetText1(text);
    }
    void SetText2(LPCWSTR text) override {
        log.push_back("text2");
        CIMErrorInfo::SetText2(text);
    }
    void SetCode(LONG code) override {
        log.push_back("code");
        CIMErrorInfo::SetCode(code);
    }
    std::vector<std::string> log;
};

// A class-library exception with a message of its own.
template <class Base>
class WithMessage : public Base {
public:
    // The argument types are deduced, so DWORD{12029} in the table below reaches the base
    // constructor as a DWORD and not as an int.
    template <class... Args>
    explicit WithMessage(Args... args) : Base(args...) {}
    BOOL GetErrorMessage(LPWSTR buffer, UINT size, UINT* help) const override {
        if (help) *help = 0;
        std::u16string m = u"own message";
        // The size has to cover the terminator: the 11 units of text need a buffer of at least 12,
        // and a size of 11 returns FALSE with the buffer untouched.
        if (size <= m.size()) return FALSE;
        m.copy(buffer, m.size());
        buffer[m.size()] = 0;
        return TRUE;
    }
};

TEST(CIMErrorTest, NewRecordIsEmptyWithCodeMinusOne) {
    CIMErrorInfo record;
    EXPECT_EQ(record.Code(), -1);
    EXPECT_EQ(record.Text1()[0], 0);
    EXPECT_EQ(record.Text2()[0], 0);
}

// The limit is 256 units, lowered to 255 when the cut would fall between the halves of a surrogate
// pair. With 255 x and a pair the text has 257 units, and a plain cut at 256 would leave a lone
// high half, so the pair goes as a whole.
TEST(CIMErrorTest, TextsAreCutAt256UnitsWithoutSplittingPairs) {
    struct Case {
        const char* name;
        std::u16string text;
        std::size_t expectedLength;
    };
    std::u16string pairAtEnd(255, u'x');  // a pair at units 255-256 does not fit
    pairAtEnd += u"\xD83D\xDE00";
    std::u16string pairInside(254, u'x');  // a pair at units 254-255 fits
    pairInside += u"\xD83D\xDE00zz";
    const Case cases[] = {
        {"300 units", std::u16string(300, u'a'), 256},
        {"exactly 256", std::u16string(256, u'b'), 256},
        {"pair dropped whole", pairAtEnd, 255},
        {"pair kept", pairInside, 256},
        {"lone high surrogate at the end counts as one unit", std::u16string(255, u'y') + u'\xD83D', 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIMErrorInfo record;
        record.SetText1(c.text.c_str());
        record.SetText2(c.text.c_str());
        std::u16string got(record.Text1());
        EXPECT_EQ(got.size(), c.expectedLength);
        // The kept part must be an unchanged prefix; the length alone would not show a replaced
        // unit.
        EXPECT_EQ(got, c.text.substr(0, c.expectedLength));
        EXPECT_EQ(std::u16string(record.Text2()), got);
    }
    CIMErrorInfo record;
    record.SetText1(u"abc");
    // Null clears the text instead of leaving the earlier "abc" in place.
    record.SetText1(nullptr);
    EXPECT_EQ(record.Text1()[0], 0);
}

TEST(CIMErrorTest, IMExceptionReachesRecordInCallOrder) {
    CException* caught = nullptr;
    try {
        ThrowIMException(-14, u"", u"c:\\data\\a.txt is missing");
    } catch (CException* e) {
        // The throw was by pointer, so leaving the catch block does not destroy the object. It
        // stays valid until the Delete call at the end.
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    LoggingRecord record;
    CIMExceptionEx::ReportTo(caught, &record);
    // This exception type reports its code first, whereas the class-library exceptions in the
    // table further down must set it last.
    EXPECT_EQ(record.log, (std::vector<std::string>{"code", "text1", "text2"}));
    EXPECT_EQ(record.Code(), -14);
    EXPECT_FALSE(Message(mirrowen::EngineMessageId(-14)).empty());
    EXPECT_EQ(std::u16string(record.Text1()), Message(mirrowen::EngineMessageId(-14)));
    EXPECT_EQ(std::u16string(record.Text2()), u"c:\\data\\a.txt is missing");
    CIMExceptionEx::ReportTo(caught, nullptr);  // no record: nothing
    caught->Delete();
}

TEST(CIMErrorTest, IMExceptionIsItsOwnRuntimeClassAndGivesText2AsMessage) {
    CIMExceptionEx e(u"short", u"the full message", -4);
    EXPECT_STREQ(e.GetRuntimeClass()->m_lpszClassName, "CIMExceptionEx");
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
    // The object would be deleted by Delete() although this one is on the stack, so the test lets
    // the scope destroy it.
    EXPECT_GT(e.m_bAutoDelete, 0);

    WCHAR buffer[32];
    // Starts at a value other than 0 so that the check below proves the call wrote to it.
    UINT help = 99;
    EXPECT_TRUE(e.GetErrorMessage(buffer, 32, &help));
    EXPECT_EQ(help, 0u);
    EXPECT_EQ(std::u16string(buffer), u"the full message");
    // Room for 5 units means four of text and the terminator. The text is cut to "the " and the
    // result is still TRUE, unlike in WithMessage above.
    EXPECT_TRUE(e.GetErrorMessage(buffer, 5));
    EXPECT_EQ(std::u16string(buffer), u"the ");
    // A marker: with size 0 not even a terminator may be written, so the q has to survive.
    buffer[0] = u'q';
    EXPECT_TRUE(e.GetErrorMessage(buffer, 0));
    EXPECT_EQ(buffer[0], u'q');
    EXPECT_TRUE(e.GetErrorMessage(nullptr, 10));
}

TEST(CIMErrorTest, ClassLibraryExceptionsTranslateToCodes) {
    const std::u16string outOfMemory = Message(mirrowen::kOutOfMemory);
    const std::u16string internet = Message(mirrowen::kInternetFailure);
    ASSERT_FALSE(outOfMemory.empty());
    ASSERT_FALSE(internet.empty());
    struct Case {
        const char* name;
        std::function<CException*()> make;  // a heap object, deleted here
        LONG code;
        std::u16string text1, text2;
    };
    // For file exceptions the cause picks the code: fileNotFound and badPath give -14, diskFull
    // -15, endOfFile -7 and accessDenied -11. Their second text stays empty, while the first takes
    // the file name or, for the disk full row, the exception's own message. The generic archive
    // row expects both texts empty although its exception has a message.
    const Case cases[] = {
        {"memory", [] { return new CMemoryException(); }, -3, outOfMemory, outOfMemory},
        {"not supported", [] { return new CNotSupportedException(); }, -5, u"", u""},
        {"not supported, own message", [] { return new WithMessage<CNotSupportedException>(); }, -5,
         u"own message", u"own message"},
        {"file not found", [] { return new CFileException(CFileException::fileNotFound, 2, u"c:\\data\\a.txt"); },
         -14, u"c:\\data\\a.txt", u""},
        {"bad path", [] { return new CFileException(CFileException::badPath, 3, u"x:\\"); }, -14, u"x:\\", u""},
        {"disk full", [] { return new WithMessage<CFileException>(CFileException::diskFull); }, -15,
         u"own message", u""},
        {"end of file", [] { return new CFileException(CFileException::endOfFile); }, -7, u"", u""},
        {"other file cause", [] { return new CFileException(CFileException::accessDenied); }, -11, u"", u""},
        {"archive end of file", [] { return new CArchiveException(CArchiveException::endOfFile); }, -7, u"", u""},
        {"archive generic", [] { return new WithMessage<CArchiveException>(CArchiveException::genericException); },
         -10, u"", u""},
        {"resource", [] { return new CResourceException(); }, -12, u"", u""},
        {"user", [] { return new WithMessage<CUserException>(); }, -13, u"own message", u"own message"},
        {"internet", [] { return new CInternetException(12029); }, -17, internet, internet},
        {"internet, own message", [] { return new WithMessage<CInternetException>(DWORD{12029}); }, -17,
         u"own message", u"own message"},
        {"plain", [] { return new CException(); }, -1, u"", u""},
        {"other class keeps its message", [] { return new WithMessage<CException>(); }, -1, u"own message",
         u"own message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CException> e(c.make());
        LoggingRecord record;
        // No row expects 99, so a report that never sets the code would show. The log is cleared
        // afterwards to keep this call out of the order check.
        record.SetCode(99);
        record.log.clear();
        CIMExceptionEx::ReportTo(e.get(), &record);
        EXPECT_EQ(record.Code(), c.code);
        EXPECT_EQ(std::u16string(record.Text1()), c.text1);
        EXPECT_EQ(std::u16string(record.Text2()), c.text2);
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(record.log.empty());
        EXPECT_EQ(record.log.back(), "code");  // the code is set last
    }
}

TEST(CIMErrorTest, FillErrorRecordForms) {
    FillErrorRecord(nullptr, -5, nullptr, nullptr);  // ignored
    FillErrorRecord(nullptr);

    LoggingRecord record;
    // With only a record given, the code defaults to -1 and both texts to its standard message.
    // The message id is 151 minus the code in both cases checked here: -1 gives 152 and -19 gives
    // 170.
    FillErrorRecord(&record);
    EXPECT_EQ(record.log, (std::vector<std::string>{"code", "text1", "text2"}));
    EXPECT_EQ(record.Code(), -1);
    EXPECT_FALSE(Message(152).empty());
    EXPECT_EQ(std::u16string(record.Text1()), Message(152));
    EXPECT_EQ(std::u16string(record.Text2()), Message(152));

    CIMErrorInfo other;
    // Each text gets its default separately: the given name stays, and only the null second text
    // is replaced.
    FillErrorRecord(&other, -19, u"name", nullptr);
    EXPECT_EQ(std::u16string(other.Text1()), u"name");
    EXPECT_EQ(std::u16string(other.Text2()), Message(170));

    CIMErrorInfo zero;
    FillErrorRecord(&zero, 0, nullptr, nullptr);  // no standard text for codes >= 0
    EXPECT_EQ(zero.Code(), 0);
    EXPECT_EQ(zero.Text1()[0], 0);
}

TEST(CIMErrorTest, GuardedBlockReportsToRecord) {
    CIMErrorInfo record;
    // The body always throws, so its return type has to be written out, and the handler's FALSE
    // becomes the result of Guarded.
    BOOL ok = Guarded(
        []() -> BOOL { AfxThrowFileException(CFileException::fileNotFound, 2, u"c:\\data\\a.txt"); },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, &record);
            return FALSE;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(record.Code(), -14);
    EXPECT_EQ(std::u16string(record.Text1()), u"c:\\data\\a.txt");
}

}  // namespace
