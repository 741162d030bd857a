/*
 * Checks how codes become message ids and texts, how a messenger wrapper passes posts on to the
 * host, and how a project's tree of tasks is flattened. A fake host looks up texts by id and
 * records each post, so a test can compare exactly what got through. The fake groups and the fake
 * project add a reference to each task they hand out, which lets the iterator test count who still
 * holds one. The fakes live on the stack and only count references; dropping to zero deletes
 * nothing.
 */
#include "engine/extensions/Messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/extensions/TaskIterator.h"
#include "tests/engine/extensions/fake_tasks.h"

namespace {

using ext::CMessageCodeMap;

// A host messenger that records what it is given and answers texts by id.
class FakeMessenger : public dda::IDDAMessanger, public dda::IDDATrackCancel {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool Continue() override { return true; }
    void OnCancel() override {}
    // The pointer leads into the stored string and is good only until that entry changes. An id
    // without an entry gives null.
    const WCHAR* GetMessage(int id) override {
        auto it = texts.find(id);
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    void Post(int level, int id) override { posts.emplace_back(level, id, u""); }
    void PostText(int level, int id, const WCHAR* t) override { posts.emplace_back(level, id, t); }
    void Post1(int level, int id, const WCHAR* a) override { posts.emplace_back(level, id, a); }
    // Only the first argument is recorded here and in Post3, so a test cannot see the others.
    void Post2(int level, int id, const WCHAR* a, const WCHAR*) override { posts.emplace_back(level, id, a); }
    void Post3(int level, int id, const WCHAR* a, const WCHAR*, const WCHAR*) override { posts.emplace_back(level, id, a); }
    int refs = 1;
    std::map<int, std::u16string> texts;
    std::vector<std::tuple<int, int, std::u16string>> posts;
};

TEST(MessageCodeMapTest, MapsCodesOfTheTable) {
    CMessageCodeMap m;
    // Pins the size of the table: adding or removing a mapping means changing this number.
    EXPECT_EQ(CMessageCodeMap::TableSize(), 179);
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {2, 15019}, {1226, 15113}, {267, 15018}, {3034, 15128}, {3039, 15132}, {3021, 15121},
        {1, 0}, {3040, 0}, {5, 0}, {0, 0}, {0xFFFFFFFFu, 0},
    };
    // An id of 0 means the code has no mapping. 3040 lies just past the mapped 3039.
    for (auto [code, id] : cases) EXPECT_EQ(m.MapCode(code), id) << code;
}

TEST(MessageCodeMapTest, TextsAndMessengerPosts) {
    FakeMessenger host;
    host.texts[15128] = u"Creating ROAMVIEW file";
    host.texts[15117] = std::u16string(300, u'x');
    {
        CMyUnkPtr<ext::CGetCodeRtImpl> codes(new ext::CGetCodeRtImpl(&host));
        // One reference is the host's own, the other is held by the code object.
        EXPECT_EQ(host.refs, 2);
        WCHAR buffer[256];
        EXPECT_TRUE(codes->GetText(3034, 255, buffer));
        EXPECT_EQ(std::u16string(buffer), u"Creating ROAMVIEW file");
        EXPECT_TRUE(codes->GetText(3005, 255, buffer));
        // The text of 300 characters is cut to the 255 asked for, and the terminator takes the
        // last place of the 256 in the buffer.
        EXPECT_EQ(std::u16string(buffer).size(), 255u);
        EXPECT_FALSE(codes->GetText(3002, 255, buffer));  // id without text
        // The call before left 255 characters in the buffer, so a failed lookup must have emptied
        // it.
        EXPECT_EQ(buffer[0], 0);
        EXPECT_FALSE(codes->GetText(7, 255, buffer));  // neither a build code nor mapped
        // The build's codes have the catalogue's texts, before the host's.
        EXPECT_TRUE(codes->GetText(1, 255, buffer));
        EXPECT_EQ(std::u16string(buffer), u"Unknown exception");
        host.texts[15019] = u"host text";
        EXPECT_TRUE(codes->GetText(2, 255, buffer));  // mapped, not a build code
        EXPECT_EQ(std::u16string(buffer), u"host text");
        EXPECT_TRUE(codes->GetText(3, 255, buffer));  // mapped and a build code
        EXPECT_NE(std::u16string(buffer), u"host text");
        EXPECT_FALSE(codes->GetText(85, 255, buffer));  // a build code without a text
        EXPECT_EQ(buffer[0], 0);

        CMyUnkPtr<ext::CIBMessanger> m;
        ASSERT_TRUE(ext::CreateIBMessanger(&host, m));
        m->Post(1, 1);              // unmapped: dropped
        // Code 1 has no mapping. Post drops such a message, but a post that brings its own text is
        // kept and goes out with id 0.
        m->PostText(2, 1, u"t");    // posted with id 0
        m->PostText(2, 3002, u"");  // empty: dropped
        m->Post1(0, 3005, u"Roads");
        m->PostText(1, 0, u"z");
        EXPECT_EQ(host.posts, (std::vector<std::tuple<int, int, std::u16string>>{
                                  {2, 0, u"t"}, {0, 15117, u"Roads"}, {1, 0, u"z"}}));
    }
    // The block has ended, so the code object and the messenger have given back their references.
    EXPECT_EQ(host.refs, 1);
    CMyUnkPtr<ext::CGetCodeRtImpl> none(new ext::CGetCodeRtImpl(nullptr));
    WCHAR buffer[8];
    // The code has a mapping, but without a host there is nobody to supply the text, so the lookup
    // fails.
    EXPECT_FALSE(none->GetText(3034, 7, buffer));
}

// Tasks and groups of a fake project.
using dda_test::TaskOf;
using Leaf = TaskOf<dda::IDDATask>;

struct Group : TaskOf<dda::IDDAGroupTask> {
    void AddTask(dda::IDDATask* t) override { children.push_back(t); }
    int GetTaskCount() override { return static_cast<int>(children.size()); }
    // The caller receives a reference of its own and has to release it. The index is not checked.
    dda::IDDATask* GetTask(int i) override {
        children[static_cast<size_t>(i)]->AddRef();
        return children[static_cast<size_t>(i)];
    }
    std::vector<dda::IDDATask*> children;
};

class FakeProject : public dda::IDDAProject {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    int GetTaskCount() override { return static_cast<int>(tasks.size()); }
    dda::IDDATask* GetTask(int i) override {
        tasks[static_cast<size_t>(i)]->AddRef();
        return tasks[static_cast<size_t>(i)];
    }
    // The pointer is stored without a reference, so the tasks have to outlive their use through
    // the project.
    bool AddTask(dda::IDDATask* t) override {
        tasks.push_back(t);
        return true;
    }
    dda::IDDAPropertySet* GetProperties() override { return nullptr; }
    dda::IDDAGeometry* GetBoundary() override { return nullptr; }
    int refs = 1;
    std::vector<dda::IDDATask*> tasks;
};

TEST(TaskIteratorTest, FlattensGroupsDepthFirstAndKeepsTheSnapshot) {
    Group outer, inner;
    Leaf a, b, c, d;
    inner.AddTask(&b);
    inner.AddTask(&c);
    outer.AddTask(&a);
    outer.AddTask(&inner);
    FakeProject project;
    project.AddTask(&outer);
    project.AddTask(&d);

    ext::CTaskIterator it;
    // An address that is no task serves as a mark, to show whether Next writes to its argument. It
    // is never dereferenced.
    dda::IDDATask* t = reinterpret_cast<dda::IDDATask*>(&it);
    EXPECT_FALSE(it.Next(&t));  // not started: out untouched
    EXPECT_EQ(t, reinterpret_cast<dda::IDDATask*>(&it));
    EXPECT_FALSE(it.Start(nullptr));
    ASSERT_TRUE(it.Start(&project));
    std::vector<dda::IDDATask*> seen;
    while (it.Next(&t)) {
        seen.push_back(t);
        t->Release();
    }
    // At the end of the list Next sets the pointer to null, unlike the call before Start, which
    // left it alone.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(seen, (std::vector<dda::IDDATask*>{&a, &b, &c, &d}));
    // The loop released each reference that Next gave out, so what remains is the task's own and
    // the iterator's.
    EXPECT_EQ(a.refs, 2);  // the snapshot's reference
    // Groups are not kept in the snapshot, so their count is back where it began.
    EXPECT_EQ(outer.refs, 1);
    // With the project emptied, Reset can only go back over the stored tasks; reading the project
    // again would find nothing.
    project.tasks.clear();
    it.Reset();
    ASSERT_TRUE(it.Next(&t));
    EXPECT_EQ(t, &a);
    t->Release();

    FakeProject empty;
    ext::CTaskIterator e;
    // An empty project is a valid start, unlike a null one; there is just no task to return.
    EXPECT_TRUE(e.Start(&empty));
    EXPECT_FALSE(e.Next(&t));
}

}  // namespace
