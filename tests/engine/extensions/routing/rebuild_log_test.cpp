/*
 * Sends entries through the log to a messenger over a recording host, then compares the level,
 * message id and text that arrived. The log's own codes are mapped to host ids on the way, and a
 * code without a mapping arrives as 0. Return values are checked too: 1 when nothing went wrong, 0
 * when the host throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/extensions/routing/RebuildLog.h"
#include "platform/mfc/exceptions.h"

namespace {

class Host : public dda::IDDAMessanger, public dda::IDDATrackCancel {
public:
    void AddRef() override {}
    void Release() override {}
    bool Continue() override { return true; }
    void OnCancel() override {}
    const WCHAR* GetMessage(int) override { return nullptr; }
    void Post(int, int) override {}
    void PostText(int level, int id, const WCHAR* t) override {
        // The throw comes before the entry is stored, so a failed post leaves no trace in posts.
        if (fail) AfxThrowNotSupportedException();
        posts.emplace_back(level, id, t);
    }
    void Post1(int, int, const WCHAR*) override {}
    void Post2(int, int, const WCHAR*, const WCHAR*) override {}
    void Post3(int, int, const WCHAR*, const WCHAR*, const WCHAR*) override {}
    bool fail = false;
    std::vector<std::tuple<int, int, std::u16string>> posts;
};

}  // namespace

TEST(RebuildLog, EntriesReachTheTrackerWithLevelAndCode) {
    Host host;
    CMyUnkPtr<ext::CIBMessanger> messenger;
    ASSERT_TRUE(ext::CreateIBMessanger(&host, messenger));
    routingext::CRTLogFileImpl log(messenger.Object());
    EXPECT_EQ(log.Status(u"info"), 1);          // level 0, code 0
    EXPECT_EQ(log.Warning(u"warn", 3034), 1);  // level 1, mapped
    EXPECT_EQ(log.Message(u"err", 3034), 1);     // level 2, mapped
    EXPECT_EQ(log.MessageDefault(u"plain"), 1);        // code 33
    EXPECT_EQ(log.Message(u"unmapped", 1), 1);   // no id: 0
    EXPECT_EQ(log.Note(u"", 7), 1);                    // empty: nothing posted
    EXPECT_EQ(log.GetMessageLimit(), 10);
    // Six calls leave five posts, in call order, because the empty note is dropped.
    EXPECT_EQ(host.posts, (std::vector<std::tuple<int, int, std::u16string>>{
                              {0, 0, u"info"}, {1, 15128, u"warn"}, {2, 15128, u"err"}, {2, 15183, u"plain"},
                              {2, 0, u"unmapped"}}));
    host.fail = true;
    // The host's exception does not leave the log; it is turned into the result 0.
    EXPECT_EQ(log.WarningDefault(u"lost"), 0);
    routingext::CRTLogFileImpl none(nullptr);
    // Having no messenger does not count as a failure.
    EXPECT_EQ(none.MessageDefault(u"x"), 1);
}
