// A DDE conversation between two windows of the process: initiate by
// broadcast, execute acknowledged, terminate from either side.
#include "platform/ui/dde.h"

#include <cstring>

#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

// Plays a DDE conversation between a server and a client window, whose handlers are lambdas
// installed by SetUp and driven through Initiate and Execute. Initiate sends synchronously, so the
// client knows its partner when the call returns, while commands and terminates are posted and
// need the session run until idle. Both handlers write to the fixture's fields, which the tests
// then check. Atoms, the command block and packed pairs change owner as the messages travel, and
// the last test exercises the pairs without windows.
class DdeTest : public UiTest {
protected:
    ATOM service = 0, topic = 0;
    HWND client = nullptr, server = nullptr, partner = nullptr;
    std::u16string executed;
    int acks = 0, terminates = 0;
    bool executeAcked = false;
    // Set when the server begins the ending, so that it does not answer the client's terminate
    // with another one.
    bool serverClosing = false;

    void SetUp() override {
        UiTest::SetUp();
        service = GlobalAddAtomW(u"Startwell");
        topic = GlobalAddAtomW(u"system");
        server = Top(u"Server", 0, 0, 10, 10, WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        client = Top(u"Client", 0, 0, 10, 10, WS_POPUP);
        // Gets the broadcast too but has no handler here, so an ack count of 1 means the server
        // alone replied.
        Top(u"Bystander", 0, 0, 10, 10, WS_POPUP);
        Handlers()[server] = [this](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
            if (m == WM_DDE_INITIATE) {
                // Both atoms must match exactly. Zero atoms, which in DDE ask for any service or
                // topic, therefore get no reply either.
                if (LOWORD(lp) != service || HIWORD(lp) != topic) return true;
                // The reply's atoms each get a reference the client deletes.
                GlobalAddAtomW(u"Startwell");
                GlobalAddAtomW(u"system");
                SendMessageW(reinterpret_cast<HWND>(wp), WM_DDE_ACK, reinterpret_cast<WPARAM>(h), MAKELPARAM(service, topic));
                return true;
            }
            if (m == WM_DDE_EXECUTE) {
                UINT_PTR lo, hi;
                UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &hi);
                const auto* text = static_cast<const char16_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(hi)));
                executed = text;
                GlobalUnlock(reinterpret_cast<HGLOBAL>(hi));
                // The command block is not freed here: its handle goes back in the ack, and the
                // client frees it. 0x8000 is the bit for a positive answer.
                PostMessageW(reinterpret_cast<HWND>(wp), WM_DDE_ACK, reinterpret_cast<WPARAM>(h),
                             ReuseDDElParam(lp, WM_DDE_EXECUTE, WM_DDE_ACK, 0x8000, hi));
                return true;
            }
            if (m == WM_DDE_TERMINATE) {
                ++terminates;
                if (!serverClosing) PostMessageW(reinterpret_cast<HWND>(wp), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(h), 0);
                return true;
            }
            return false;
        };
        Handlers()[client] = [this](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
            // This ack carries two plain atoms, the later one a packed pair. A null partner tells
            // them apart, so partner must stay set while an execute is pending.
            if (m == WM_DDE_ACK && !partner) {  // the initiate's reply
                partner = reinterpret_cast<HWND>(wp);
                GlobalDeleteAtom(LOWORD(lp));
                GlobalDeleteAtom(HIWORD(lp));
                ++acks;
                return true;
            }
            if (m == WM_DDE_ACK) {
                UINT_PTR status, command;
                UnpackDDElParam(WM_DDE_ACK, lp, &status, &command);
                // Unpacking comes first, because a freed pair can no longer be read.
                FreeDDElParam(WM_DDE_ACK, lp);
                executeAcked = (status & 0x8000) != 0;
                GlobalFree(reinterpret_cast<HGLOBAL>(command));
                return true;
            }
            if (m == WM_DDE_TERMINATE) {
                ++terminates;
                if (partner) {
                    const HWND p = partner;
                    // Cleared before answering, so a further terminate is counted but not answered
                    // and the two windows cannot go on replying to each other.
                    partner = nullptr;
                    PostMessageW(p, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(h), 0);
                }
                return true;
            }
            return false;
        };
        session->RunUntilIdle();
    }
    void TearDown() override {
        GlobalDeleteAtom(service);
        GlobalDeleteAtom(topic);
        UiTest::TearDown();
    }
    void Initiate(ATOM app, ATOM top) {
        SendMessageW(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(app, top));
    }
    void Execute(const char16_t* command) {
        // Counts the ending null, two bytes a character: the 27 characters of the test's command
        // take 56 bytes.
        const std::size_t bytes = (std::char_traits<char16_t>::length(command) + 1) * 2;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
        std::memcpy(GlobalLock(h), command, bytes);
        GlobalUnlock(h);
        PostMessageW(partner, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(h)));
        session->RunUntilIdle();
    }
};

TEST_F(DdeTest, ExecuteAcknowledgedAndTerminateFromTheClient) {
    Initiate(service, topic);
    ASSERT_EQ(partner, server);
    EXPECT_EQ(acks, 1);
    Execute(u"[open(\"C:\\data\\roads.lyr\")]");
    EXPECT_EQ(executed, u"[open(\"C:\\data\\roads.lyr\")]");
    EXPECT_TRUE(executeAcked);
    const HWND p = partner;
    // Clearing partner first marks the client as the side that began, so the server's answer gets
    // no second reply.
    partner = nullptr;
    PostMessageW(p, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client), 0);
    session->RunUntilIdle();
    EXPECT_EQ(terminates, 2);  // the server's, then the client's of the answer
    // The session's end finds no atom reference, block or pair left.
}

TEST_F(DdeTest, TerminateFromTheServer) {
    Initiate(service, topic);
    ASSERT_EQ(partner, server);
    serverClosing = true;
    PostMessageW(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(server), 0);
    session->RunUntilIdle();
    EXPECT_EQ(partner, nullptr);
    // The client counts the server's message and the server counts the client's answer.
    EXPECT_EQ(terminates, 2);
}

TEST_F(DdeTest, OtherNamesGetNoAnswer) {
    const ATOM other = GlobalAddAtomW(u"Elsewhere");
    Initiate(other, topic);
    Initiate(0, 0);
    EXPECT_EQ(partner, nullptr);
    EXPECT_EQ(acks, 0);
    GlobalDeleteAtom(other);
}

TEST(DdeParams, PackedPairsUntilFreed) {
    const LPARAM lp = PackDDElParam(WM_DDE_ACK, 0x8000, 0x1234);
    UINT_PTR lo = 0, hi = 0;
    ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi));
    EXPECT_EQ(lo, 0x8000u);
    EXPECT_EQ(hi, 0x1234u);
    EXPECT_EQ(ui::DdePairCount(), 1u);
    EXPECT_TRUE(FreeDDElParam(WM_DDE_ACK, lp));
    EXPECT_FALSE(FreeDDElParam(WM_DDE_ACK, lp));
    EXPECT_FALSE(UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi));
    EXPECT_EQ(ui::DdePairCount(), 0u);
    // An execute needs no pair: the handle itself is the parameter, so there is nothing to free.
    EXPECT_EQ(PackDDElParam(WM_DDE_EXECUTE, 0, 0x55), 0x55);
}

}  // namespace
