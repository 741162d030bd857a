/*
 * Checks how inserts such as %1 are filled into message patterns, and how the answer of
 * MessageBoxW can be replaced. The insert tests go through Fill(), which calls FormatInserts() and
 * hands back the text along with the success flag. The message box test installs a policy of its
 * own, which is shared state, and puts the old one back at the end.
 */
#include "platform/win32/message.h"

#include <gtest/gtest.h>

#include "platform/win32/dialog.h"

namespace {

std::u16string Fill(std::u16string_view pattern, std::initializer_list<win32::MessageArg> args, bool* ok = nullptr) {
    std::vector<win32::MessageArg> a(args);
    std::u16string out;
    bool r = win32::FormatInserts(pattern, a.data(), a.size(), out);
    if (ok) *ok = r;
    return out;
}

TEST(MessageInserts, FillsTextsAndIntegersInTheirFields) {
    EXPECT_EQ(Fill(u"Point %1!d! has bad co-ordinates", {42}), u"Point 42 has bad co-ordinates");
    // Width 7 puts four blanks before 123; the fifth blank is the pattern's own.
    EXPECT_EQ(Fill(u"Matrix Size = %1!7d!", {123}), u"Matrix Size =     123");
    EXPECT_EQ(Fill(u"Points %1!5d! %2!5d!  are %3 apart", {7, 12, u"0.010"}), u"Points     7    12  are 0.010 apart");
    EXPECT_EQ(Fill(u"%2 before %1", {u"one", u"two"}), u"two before one");
    // %% gives one percent sign, %n gives CR LF, and %0 ends the message, so the text after it is
    // dropped.
    EXPECT_EQ(Fill(u"100%% done%n%0ignored", {}), u"100% done\r\n");
    EXPECT_EQ(Fill(u"[%1!-4s!]", {u"ab"}), u"[ab  ]");
    EXPECT_EQ(Fill(u"%1!x!", {-1}), u"ffffffff");
}

TEST(MessageInserts, ArgumentsAreNeverFormats) {
    EXPECT_EQ(Fill(u"%1", {u"%s %n %1!d!"}), u"%s %n %1!d!");
    std::u16string wide(5000, u'x');
    EXPECT_EQ(Fill(u"<%1>", {wide.c_str()}).size(), 5002u);
}

TEST(MessageInserts, RefusesInsertsThatDoNotFit) {
    bool ok = true;
    // A missing argument, an argument of the wrong kind, the conversion n and an unclosed ! are
    // refused. %0 succeeds although its argument stays unused.
    for (auto [pattern, arg] : {std::pair<const char16_t*, win32::MessageArg>{u"%2", 1}, {u"%1!d!", u"text"},
                                {u"%1", 5}, {u"%1!n!", 5}, {u"%1!d", 5}, {u"%0", 5}}) {
        std::u16string out = Fill(pattern, {arg}, &ok);
        if (std::u16string_view(pattern) == u"%0") {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, u"");
            continue;
        }
        EXPECT_FALSE(ok) << std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern));
        EXPECT_EQ(out, u"");
    }
}

TEST(MessageBoxPolicy, DefaultAnswersAndThePolicyFrontEndsSet) {
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"t", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"t", MB_OK), IDOK);
    std::u16string seen;
    auto old = win32::SetMessageBoxPolicy([&](HWND, std::u16string_view text, std::u16string_view caption, UINT) {
        seen = std::u16string(caption) + u":" + std::u16string(text);
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"body", u"cap", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(seen, u"cap:body");
    // The policy holds a reference to seen, so it must be replaced before seen goes out of scope.
    win32::SetMessageBoxPolicy(old);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"t", MB_YESNOCANCEL), IDYES);
}

}  // namespace
