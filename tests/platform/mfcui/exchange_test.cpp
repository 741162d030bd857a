// The exchange table: each edit kind of DDX_Text with its DDV, saved from
// valid, out-of-range, too-long and non-numeric texts. A refused save shows
// the standard message, focuses the edit with its text selected and keeps
// the member; an accepted one is read back by a load as the canonical text.
#include "platform/mfcui/exchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mfcui/dialog.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource_layouts.h"

namespace {

// Builds a small dialog in memory for each row of a table, types the row's text into an edit and
// saves it with UpdateData(TRUE) into the member that the row's kind selects. DoDataExchange and
// Member switch on the same kind, so values of every type can be compared as text. Rows with a
// message expect a refusal; the others go on through a load and a second save. The answer to a
// message box has to be queued in the session before the save that shows it.
enum class Kind { Int, UInt, Long, Double, Text, Fixed };
constexpr int kEdit = 101, kOther = 102;

// Makes two edits: kEdit takes part in the exchange, while kOther only holds the focus, so a
// refused save has somewhere to move it from.
std::vector<std::uint8_t> OneEditTemplate() {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION;
    t.title = u"Exchange";
    t.cx = 120, t.cy = 40;
    // A dialog template carries font fields only when its style has DS_SETFONT, so these values
    // and the style above go together.
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    for (int id : {kEdit, kOther}) {
        win32::DialogItem e;
        e.windowClass = win32::ResourceId::Text(u"Edit");
        e.id = static_cast<std::uint32_t>(id);
        e.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
        e.x = 5, e.y = static_cast<std::int16_t>(id == kEdit ? 5 : 20), e.cx = 100, e.cy = 12;
        t.items.push_back(e);
    }
    return win32::WriteDialogTemplate(t);
}

// One member of the kind, exchanged with the edit and validated.
class OneKind : public CDialog {
public:
    explicit OneKind(Kind k) : kind(k) {}
    Kind kind;
    // The numbers start at 7, which is inside every range used below and is typed by no row, so a
    // member left alone can be told from one that was stored.
    int i = 7;
    UINT u = 7;
    long l = 7;
    double d = 7;
    std::u16string s = u"seven";
    char16_t fixed[6] = u"seven";  // 5 units and the terminator
    // Follows fixed directly, so a copy running past its six units would show up here.
    char16_t canary[4] = u"ZZZ";

    // The member as text, for the table.
    std::u16string Member() const {
        auto wide = [](const std::string& n) { return win32::Utf16FromUtf8(n); };
        switch (kind) {
            case Kind::Int: return wide(std::to_string(i));
            case Kind::UInt: return wide(std::to_string(u));
            case Kind::Long: return wide(std::to_string(l));
            // std::to_string would give 2.500000 for 2.5 and miss the table's text, so the
            // library's own formatter is used.
            case Kind::Double: return mfc::FormatDouble(d);
            case Kind::Text: return s;
            // The array is read up to its terminator, so an accepted save has to leave one within
            // the six units.
            case Kind::Fixed: return fixed;
        }
        return {};
    }

protected:
    // Serves loads and saves alike, with pDX giving the direction. Each DDV call directly follows
    // the DDX call of its control, because it reports on the control exchanged last.
    void DoDataExchange(CDataExchange* pDX) override {
        switch (kind) {
            case Kind::Int:
                DDX_Text(pDX, kEdit, i);
                // For 101 the conversion succeeds and only this check refuses, yet the test
                // expects the member to read 7 afterwards.
                DDV_MinMaxInt(pDX, i, -5, 100);
                break;
            case Kind::UInt:
                DDX_Text(pDX, kEdit, u);
                DDV_MinMaxUInt(pDX, u, 1, 3000000000u);
                break;
            case Kind::Long:
                DDX_Text(pDX, kEdit, l);
                DDV_MinMaxLong(pDX, l, -100000, 100000);
                break;
            case Kind::Double:
                DDX_Text(pDX, kEdit, d);
                DDV_MinMaxDouble(pDX, d, -0.5, 10.0);
                break;
            case Kind::Text:
                DDX_Text(pDX, kEdit, s);
                DDV_MaxChars(pDX, s, 5);
                break;
            // The size 6 counts the terminator, which leaves 5 characters. No DDV call follows, so
            // DDX_Text itself has to refuse 123456.
            case Kind::Fixed: DDX_Text(pDX, kEdit, fixed, 6); break;
        }
    }
};

class ExchangeTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the session is made and removed after it is gone, so failures reported
        // at either end still reach the test.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        // The standard messages are answered under this title, so it must match the one given to
        // Respond below.
        AfxSetAppName(u"Quillon");
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
};

TEST_F(ExchangeTableTest, EachKindSavedAndReadBack) {
    // The message tells which step refused a text. These three come from the conversion, those
    // naming a range from the DDV check: 101 converts and gets the range text, while 2147483648,
    // one past the largest 32-bit int, gets kInt.
    const char16_t* kInt = u"Please enter an integer.";
    const char16_t* kUInt = u"Please enter a positive integer.";
    const char16_t* kReal = u"Please enter a number.";
    // Each row sets exactly one of message and stored. The accepted branch compares stored without
    // a null check, so a new accepted row must give it.
    const struct Row {
        Kind kind;
        const char16_t* text;
        const char16_t* message;  // null: accepted
        const char16_t* stored;   // the member (and the text a load writes) after an accepted save
    } rows[] = {
        // int, -5..100
        {Kind::Int, u"42", nullptr, u"42"},
        {Kind::Int, u"  -5 ", nullptr, u"-5"},
        {Kind::Int, u"+100", nullptr, u"100"},
        {Kind::Int, u"101", u"Please enter an integer between -5 and 100.", nullptr},
        {Kind::Int, u"-6", u"Please enter an integer between -5 and 100.", nullptr},
        {Kind::Int, u"2147483648", kInt, nullptr},
        {Kind::Int, u"4x", kInt, nullptr},
        {Kind::Int, u"1.5", kInt, nullptr},
        {Kind::Int, u"", kInt, nullptr},
        {Kind::Int, u"\u0664\u0662", kInt, nullptr},  // digits of another script
        // UINT, 1..3000000000
        {Kind::UInt, u"3000000000", nullptr, u"3000000000"},
        {Kind::UInt, u"0", u"Please enter an integer between 1 and 3000000000.", nullptr},
        {Kind::UInt, u"3000000001", u"Please enter an integer between 1 and 3000000000.", nullptr},
        {Kind::UInt, u"-1", kUInt, nullptr},
        {Kind::UInt, u"4294967296", kUInt, nullptr},
        {Kind::UInt, u"one", kUInt, nullptr},
        // long (32 bits, as stored by the programs), -100000..100000
        {Kind::Long, u"-100000", nullptr, u"-100000"},
        {Kind::Long, u"100001", u"Please enter an integer between -100000 and 100000.", nullptr},
        {Kind::Long, u"2147483648", kInt, nullptr},
        {Kind::Long, u"1e3", kInt, nullptr},
        // double, -0.5..10
        {Kind::Double, u"2.5", nullptr, u"2.5"},
        {Kind::Double, u"1e1", nullptr, u"10"},
        {Kind::Double, u" 0.1 ", nullptr, u"0.1"},
        {Kind::Double, u"10.000001", u"Please enter a number between -0.5 and 10.", nullptr},
        {Kind::Double, u"-0.6", u"Please enter a number between -0.5 and 10.", nullptr},
        {Kind::Double, u"1,5", kReal, nullptr},
        {Kind::Double, u"inf", kReal, nullptr},
        {Kind::Double, u"nan", kReal, nullptr},
        {Kind::Double, u"1e400", kReal, nullptr},
        {Kind::Double, u"", kReal, nullptr},
        // texts of at most 5 characters
        {Kind::Text, u"abcde", nullptr, u"abcde"},
        {Kind::Text, u"", nullptr, u""},
        {Kind::Text, u"abcdef", u"Please enter no more than 5 characters.", nullptr},
        {Kind::Fixed, u"12345", nullptr, u"12345"},
        {Kind::Fixed, u"", nullptr, u""},
        {Kind::Fixed, u"123456", u"Please enter no more than 5 characters.", nullptr},
    };
    for (const Row& r : rows) {
        std::string trace;
        win32::Utf8FromUtf16(r.text, trace);
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(r.kind)) + " text \"" + trace + "\"");
        // A new dialog for each row starts the member from its default again.
        OneKind dlg(r.kind);
        ASSERT_TRUE(dlg.CreateIndirect(OneEditTemplate()));
        const std::u16string before = dlg.Member();
        // The text goes in first and the focus then moves to the other edit, so the focus checks
        // can tell a refused save from an accepted one.
        dlg.SetDlgItemText(kEdit, r.text);
        ::SetFocus(dlg.GetDlgItem(kOther));
        // The session keeps its calls across rows, so only the difference from this count belongs
        // to the save below.
        const std::size_t calls = session->ModalCalls().size();
        // The box is modal and runs inside UpdateData, so its answer has to be waiting already.
        if (r.message) session->Respond(u"Quillon", u"OK");
        EXPECT_EQ(dlg.UpdateData(TRUE), r.message == nullptr);
        if (r.message) {
            ASSERT_EQ(session->ModalCalls().size(), calls + 1);
            EXPECT_EQ(session->ModalCalls().back().text, r.message);
            EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(kEdit));
            // EM_GETSEL packs the start into the low word and the end into the high word: 0 and
            // the text's length mean all of it is selected, as 0 and 2 do for 4x.
            const LRESULT sel = dlg.SendDlgItemMessage(kEdit, EM_GETSEL);
            EXPECT_EQ(LOWORD(sel), 0);
            EXPECT_EQ(HIWORD(sel), std::char_traits<char16_t>::length(r.text));
            EXPECT_EQ(dlg.Member(), before);
        } else {
            EXPECT_EQ(session->ModalCalls().size(), calls);
            EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(kOther));
            EXPECT_EQ(dlg.Member(), r.stored);
            // Read back: a load writes the canonical text, and saving it again keeps the member.
            dlg.SetDlgItemText(kEdit, u"junk");
            // The junk written first proves that the text read next comes from this load: after
            // +100 it is 100, not what was typed.
            ASSERT_TRUE(dlg.UpdateData(FALSE));
            EXPECT_EQ(dlg.GetDlgItemText(kEdit), r.stored);
            EXPECT_TRUE(dlg.UpdateData(TRUE));
            EXPECT_EQ(dlg.Member(), r.stored);
        }
        EXPECT_EQ(std::u16string(dlg.canary), u"ZZZ");
        dlg.DestroyWindow();
    }
}

}  // namespace
