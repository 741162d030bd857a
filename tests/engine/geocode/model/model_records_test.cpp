// Candidate lists and enumerators, the formatter, field descriptions and
// result records.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/geocode/model/ModelRecords.h"

namespace {

using namespace geocode;

// Gives its texts; with failAt, fails to read text failAt.
class CVectorCursor final : public CTextCursorI {
public:
    explicit CVectorCursor(std::vector<std::u16string> texts, std::size_t failAt = SIZE_MAX)
        : m_texts(std::move(texts)), m_failAt(failAt) {}
    bool Start() override {
        m_next = 0;
        m_failed = false;
        return true;
    }
    bool Next(std::u16string& text) override {
        m_failed = m_next == m_failAt;
        if (m_failed || m_next >= m_texts.size()) return false;
        text = m_texts[m_next++];
        return true;
    }
    bool IsDone() const override { return m_failed || m_next >= m_texts.size(); }
    bool Failed() const override { return m_failed; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CVectorCursor> m_member{this, FALSE};
    std::vector<std::u16string> m_texts;
    std::size_t m_next = 0, m_failAt;
    bool m_failed = false;
};

// A cursor that fails ends the candidates as failed, not as complete.
TEST(CandidateEnum, AFailedReadIsNotTheEnd) {
    for (const std::size_t failAt : {std::size_t(1), SIZE_MAX}) {
        CMyUnkPtr<CTextCursorI> cursor;
        CreateCounted<CVectorCursor>(cursor, std::vector<std::u16string>{u"A\rB", u"C\rD"}, failAt);
        CCandidateEnumFactory factory;
        factory.SetNames({u"X"}, 0);
        CMyUnkPtr<CCandidateEnumI> e;
        ASSERT_TRUE(factory.CreateEnum(cursor, e));
        ASSERT_TRUE(e->Start());
        CMyUnkPtr<CCandidateList> list;
        std::size_t n = 0;
        while (e->Next(list)) ++n;
        EXPECT_EQ(n, failAt == 1 ? 1u : 2u);
        EXPECT_EQ(e->Failed(), failAt == 1);
    }
}

TEST(CandidateEnum, EmptyCursorGivesEmptyEnum) {
    CCandidateEnumFactory factory;
    CMyUnkPtr<CCandidateEnumI> e;
    ASSERT_TRUE(factory.CreateEnum({}, e));
    EXPECT_TRUE(e->Start());
    EXPECT_TRUE(e->IsDone());
    CMyUnkPtr<CCandidateList> list;
    EXPECT_FALSE(e->Next(list));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CandidateEnum, TokensFromFirstToken) {
    for (std::uint32_t first : {1u, 2u}) {
        CCandidateEnumFactory factory;
        factory.SetNames({u"X", u"Y"}, first);
        CMyUnkPtr<CTextCursorI> cursor;
        CreateCounted<CVectorCursor>(cursor, std::vector<std::u16string>{u"A\rB\rC", u"D"});
        CMyUnkPtr<CCandidateEnumI> e;
        ASSERT_TRUE(factory.CreateEnum(cursor, e));
        ASSERT_TRUE(e->Start());
        CMyUnkPtr<CCandidateList> list, again;
        ASSERT_TRUE(e->Next(list));
        std::u16string x, y;
        EXPECT_TRUE(list->GetValue(u"X", x));
        EXPECT_TRUE(list->GetValue(u"Y", y));
        EXPECT_EQ(x, first == 1 ? u"B" : u"C");
        EXPECT_EQ(y, first == 1 ? u"C" : u"");
        EXPECT_FALSE(list->GetValue(u"Z", x));
        ASSERT_TRUE(e->Next(again));
        EXPECT_EQ(again.Object(), list.Object());  // the same list, overwritten
        EXPECT_FALSE(e->Next(again));
        EXPECT_TRUE(e->IsDone());
    }
}

TEST(CandidateList, EqualNamesFirstAnswers) {
    CCandidateList list;
    list.SetNames({u"A", u"A"});
    list.SetValue(0, u"first");
    list.SetValue(1, u"second");
    std::u16string v;
    ASSERT_TRUE(list.GetValue(u"A", v));
    EXPECT_EQ(v, u"first");
}

TEST(CandidateFormatter, DisplayOrder) {
    const struct {
        std::u16string in, out;
    } cases[] = {{u"A\rB", u"B A"}, {u"A", u"A"}, {u"\rB", u"B"}, {u"A\rB\rC", u"B A"}, {u"", u""}};
    CCandidateFormatter formatter(false), skip(true);
    for (const auto& c : cases) {
        std::u16string t = c.in;
        formatter.Format(t);
        EXPECT_EQ(t, c.out);
        t = c.in;
        skip.Format(t);
        EXPECT_EQ(t, c.in);
    }
}

TEST(FieldInfo, MissingItemsAnswerFalse) {
    const std::u16string name = u"Street";
    const std::vector<std::u16string> sources = {u"NAME"};
    CFieldInfo info(&name, 1, &sources, {}, {});
    std::u16string out;
    EXPECT_EQ(std::u16string(info.GetName(out)), u"Street");
    EXPECT_TRUE(info.IsRequired());
    EXPECT_FALSE(info.GetSourceName(1, &out));
    EXPECT_FALSE(info.GetSourceName(0, nullptr));
    CMyUnkPtr<CAliasListI> aliases;
    EXPECT_FALSE(info.GetAliasList(aliases));
    CMyUnkPtr<CPairListView> conversion;
    EXPECT_FALSE(info.GetConversionMap(conversion));
    CFieldInfoList list;
    CMyUnkPtr<CFieldInfo> item;
    EXPECT_FALSE(list.GetItem(0, &item));
}

TEST(Tokens, PastTheLastPartAreEmpty) {
    EXPECT_EQ(GetToken(u"A\rB\rC", 0), u"A");
    EXPECT_EQ(GetToken(u"A\rB\rC", 2), u"C");
    EXPECT_EQ(GetToken(u"A\rB\rC", 3), u"");
    EXPECT_EQ(GetToken(u"\r", 1), u"");
}

}  // namespace
