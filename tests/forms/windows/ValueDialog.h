// A generated dialog with one value control of each kind the content
// window checks and stores: typed and rule-checked text boxes, a colour
// box with its swatch and "..." button, check boxes of each word pair, a
// list box with a free-entry box, multi-select, folder, entry-selector,
// spatial-reference and jump lists. Scripts answer from tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "forms/engine/CommandButtons.h"
#include "forms/engine/Dom.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/controls/listbox.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace formstest {

using namespace forms;

// Makes text printable on one line for logs and comparisons. Carriage return and line feed become
// visible escapes, and each unit from 0x80 up becomes one '?', so a surrogate pair gives two.
inline std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c == u'\r') out += "\\r";
        else if (c == u'\n') out += "\\n";
        else if (c < 0x80) out += static_cast<char>(c);
        else out += '?';
    }
    return out;
}

// The constructor builds records, controls and event handlers, a test then acts on the controls,
// and State() sums up the outcome as text. The handlers capture this, so the object must not be
// moved or copied once built.
struct ValueDialog {
    clssGlobals_ settings;
    clsxmlMain frame;
    xmlWin content;
    std::vector<std::string> log;
    // Borrowed pointers by short name; nothing here deletes them. The map's alphabetical order is
    // also the order in which FocusName searches.
    std::map<std::string, Control*> controls;
    // Filled in the order of the record table; State() compares by position, so the two must stay
    // in step.
    std::vector<std::pair<std::string, std::string>> initial;  // record name, value
    // Results of script procedures by name ("IsGood", "note_OnLostFocus").
    std::map<std::u16string, std::int32_t> results;
    // The reply given to each CmbClick; change it before picking a line in a jump list.
    std::int16_t jumpReply = -1;

    // The record names and their first values.
    static constexpr std::pair<const char16_t*, const char16_t*> kRecords[] = {
        {u"d", u""},      {u"dn", u""},        {u"pct", u""},    {u"npct", u""},   {u"cd", u""},
        {u"rng", u""},    {u"rv", u""},        {u"scr", u""},    {u"per", u""},    {u"col", u""},
        {u"note", u""},   {u"yes", u"Yes"},    {u"off", u"\"OFF\""}, {u"one", u"1"}, {u"hid", u"no"},
        {u"other", u"x"}, {u"lst", u""},       {u"ms", u"A;B"},  {u"dir", u""},    {u"sel", u""},
        {u"srs", u""},    {u"jmp", u""},
    };

    ValueDialog() {
        settings.colSP = std::make_shared<TextCollection>();
        settings.colJmpID = std::make_shared<TextCollection>();
        settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        settings.gclsID = std::make_shared<clsID>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        // The document is generated from kRecords, so its elements and the record table built
        // below cannot drift apart.
        std::u16string xml = u"<r>";
        for (const auto& [name, value] : kRecords) {
            std::u16string v = value;
            // The entity is parsed back to a quotation mark, so the document holds the same text,
            // quotes included, as szValue does.
            if (v == u"\"OFF\"") v = u"&quot;OFF&quot;";
            xml += u"<" + std::u16string(name) + u">" + v + u"</" + std::u16string(name) + u">";
        }
        xml += u"</r>";
        EXPECT_TRUE(dom::LoadText(settings.xml, xml));
        settings.xad_ = dom::NewDocument();
        // Both ranges are attributes named after their element. Only rv brings its own message, so
        // rng shows what happens without one, and its range is written with spaces.
        EXPECT_TRUE(dom::LoadText(settings.xad_, u"<r><rng rng_LIST_=\"[ 1 - 100 ]\"/>"
                                                 u"<rv rv_LIST_=\"[1-10]\" rv_VALIDATIONTEXT_=\"One to ten, please\"/></r>"));
        auto entry = std::make_shared<xmlInstance>();
        for (const auto& [name, value] : kRecords) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = name;
            std::vector<_com_ptr_t<IXMLDOMNode>> found;
            EXPECT_TRUE(dom::Select(settings.xml, u"//r/" + std::u16string(name), found));
            // An empty element takes its text itself.
            _com_ptr_t<IXMLDOMNode> text = dom::FirstChildOf(found.at(0));
            // For "Yes" this is the text node inside the element; for an empty element there is no
            // child, so the element itself is stored and the pointer is never null.
            node->xmlNode_ = text ? text : found.at(0);
            node->szValue = value;
            node->szParents = u"/#document/r/" + std::u16string(name);
            entry->cNodes_.push_back(node);
            initial.emplace_back(Utf8(name), Utf8(value));
        }
        // Taken from the list itself, so a new row in kRecords needs no change here. With the
        // present table it is 22.
        entry->nChild = static_cast<std::int32_t>(entry->cNodes_.size());
        settings.colNodes_->push_back(entry);

        frame.setOCX(false);
        frame.Init();
        frame.setSettings(&settings);
        content.setSettings(&settings);
        frame.events.DoCmdBtn = [this](std::int16_t& i) { content.cmd_btn_Click(i); };
        // The content window decides first, so the log shows its reply.
        frame.events.EndPrompt = [this](std::int32_t& r) {
            content.procEndPrompt(r);
            log.push_back("EndPrompt " + std::to_string(r));
        };
        frame.events.EndDialog = [this] { log.push_back("EndDialog"); };
        content.events.DialogClosed = [this] {
            log.push_back("DialogClosed");
            frame.frame().Close();
        };
        content.events.doScriptEvent = [this](std::u16string& proc, std::u16string&, std::u16string&,
                                              std::int32_t& status, std::int32_t& result) {
            log.push_back("doScriptEvent " + Utf8(proc));
            // A procedure missing from results leaves status and result as they came in. A known
            // one reports status 100 with the result from the table, so a test adds a script
            // handler just by adding its name.
            const auto it = results.find(proc);
            if (it == results.end()) return;
            status = 100;
            result = it->second;
        };
        // Rules of the language VBScript have procedures; no Script element
        // has any other language.
        content.events.doScript = [this](std::u16string& command, std::u16string& text, std::u16string&,
                                          std::int32_t& status, std::int32_t& result) {
            log.push_back("doScript " + Utf8(command) + " " + Utf8(text));
            // For "VBScript:IsGood" the colon is at 8: the first 8 characters are the language and
            // the rest from 9 is the procedure. "Perl:IsGood" returns with nothing set, while a
            // VBScript procedure missing from results gives 1 without touching the status.
            const std::size_t colon = command.find(u':');
            if (command.substr(0, colon) != u"VBScript") return;
            const auto it = results.find(command.substr(colon + 1));
            if (it == results.end()) {
                result = 1;
                return;
            }
            status = 100;
            result = it->second;
        };
        // The engine hands the window's keys to the frame (its accelerators).
        content.events.KeyDown = [this](std::int16_t& keyCode, std::int16_t& shift) { frame.KeyDown(keyCode, shift); };
        // The click is logged with the line's text before the reply is set, so a test sees which
        // line was picked whatever the answer.
        content.events.CmbClick = [this](WindowHandle, const std::u16string&, const std::u16string& text,
                                          std::int16_t& reply) {
            log.push_back("CmbClick " + Utf8(text));
            reply = jumpReply;
        };
        // The order matters: FocusName takes button 0 for OK and button 1 for Cancel.
        for (const auto& [caption, command] : {std::pair{u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}})
            EXPECT_TRUE(AddCommandButton(frame, settings, false, u"", caption, command));

        // Four controls a row.
        int placed = 0;
        // Fills rows from the left: the sixth control has placed = 5, so it goes to column 1 and
        // row 1, at left 1500 and top 400. Both divisions are on integers before the cast.
        auto place = [&placed](Control& c) {
            c.SetLeft(static_cast<float>(placed % 4) * 1500.0f);
            c.SetTop(static_cast<float>(placed / 4) * 400.0f);
            ++placed;
        };
        // One counter for each control array that grows step by step. They are raised before use,
        // so the first index in each array is 1; controls added without the helper must raise the
        // same counter to avoid a clash.
        std::int32_t txt = 0, btn = 0, chk = 0, cb = 0, cbns = 0;
        // Adds a control for a record, places it and files it under its short name. A tag without
        // a path gets the one built from its name, which matches szParents of that record.
        auto add = [&](const char16_t* array, std::int32_t& index, const char* name, ValueTag tag) -> Control& {
            if (tag.path.empty() && !tag.name.empty()) tag.path = u"/#document/r/" + tag.name;
            Control& c = content.AddControl(array, ++index, MakeValueTag(tag));
            place(c);
            controls[name] = &c;
            return c;
        };
        // Makes a text box whose record has the same name as the control. The name is widened char
        // by char, so it must be ASCII.
        auto text = [&](const char* name, std::int16_t type, const char16_t* rule) -> Control& {
            ValueTag t;
            t.name = std::u16string(name, name + std::char_traits<char>::length(name));
            t.type = type;
            t.rule = rule;
            return add(u"ctrl_txt", txt, name, t);
        };
        text("d", kTypeDate, u"");
        text("dn", kTypeDateNR, u"");
        text("pct", kTypeFloat, u"_%_");
        text("npct", kTypeFloat, u"_N%_");
        text("cd", kTypeInt, u"_CD_");
        // Of the controls here just rng and note are entered in settings.gclsID; the others are
        // reached through the controls map.
        Register("rng", text("rng", kTypeInt, u"_RANGE_"), kIdTextBox);
        text("rv", kTypeInt, u"_RANGE_");
        // Together with the next box this covers both sides of the doScript handler: a language it
        // answers and one it ignores.
        text("scr", kTypeText, u"VBScript:IsGood");
        text("per", kTypeText, u"Perl:IsGood");
        // The colour box, its swatch and its "..." button.
        Control& swatch = content.AddControl(u"ctrl_pic", 1, u"");
        controls["swatch"] = &swatch;
        place(swatch);
        {
            ValueTag t;
            t.name = u"col";
            t.type = kTypeInt;
            t.linked = swatch.hWnd();
            Control& col = add(u"ctrl_txt", txt, "col", t);
            // Shares the btn counter with the folder button further down, which therefore gets the
            // next index.
            Control& dots = content.AddControl(u"ctrl_btn", ++btn, MakeCompanionTag(col.hWnd(), u"COLOR", u""));
            controls["dots"] = &dots;
            place(dots);
        }
        Control& note = text("note", kTypeText, u"");
        // Replaces the tag made by text(), which takes no help text. The path is written out
        // because the default in add() does not apply here.
        note.SetTag(MakeValueTag({.name = u"note", .type = kTypeText, .path = u"/#document/r/note", .help = u"Intro"}));
        Register("note", note, kIdTextBox);

        // The box has no word pair of its own in the tag; its first value comes from the record,
        // such as "Yes", "OFF" in quotes, "1" or "no".
        auto check = [&](const char* name) -> Control& {
            ValueTag t;
            t.name = std::u16string(name, name + std::char_traits<char>::length(name));
            return add(u"ctrl_chk", chk, name, t);
        };
        check("yes");
        check("off");
        check("one");
        check("hid");

        // The list box with A, B, C and its free-entry box.
        {
            ValueTag t;
            t.name = u"lst";
            Control& lst = content.AddControl(u"ctrl_lst", 1, MakeValueTag({.name = u"lst", .path = u"/#document/r/lst"}));
            place(lst);
            controls["lst"] = &lst;
            SetWindowLongW(lst.Window(), GWL_STYLE, GetWindowLongW(lst.Window(), GWL_STYLE) | LBS_MULTIPLESEL);
            for (const char16_t* item : {u"A", u"B", u"C"}) lst.AddItem(item);
            // The free-entry box names the list and carries its window handle as decimal text, so
            // the list must be created first. It is added without add(), as its tag is written by
            // hand and has no record path.
            const std::u16string userTag =
                WriteTag({u"lst", u"0", std::u16string(u"") + Decimal(lst.hWnd()), u"", u"USER_TYPE"});
            Control& typed = content.AddControl(u"ctrl_txt", ++txt, userTag);
            place(typed);
            controls["typed"] = &typed;
        }
        {
            ValueTag t;
            t.name = u"ms";
            // The record holds "A;B" and the list offers A, B and C, so the fill meets two chosen
            // values and one that is not chosen.
            t.multiSelect = true;
            Control& ms = add(u"ctrl_cb_ns", cbns, "ms", t);
            for (const char16_t* item : {u"A", u"B", u"C"}) ms.AddItem(item);
        }
        {
            ValueTag t;
            t.name = u"dir";
            Control& dir = add(u"ctrl_cb_ns", cbns, "dir", t);
            // One folder is already in the list, so State() shows whether a new one is added
            // beside it.
            dir.AddItem(u"C:\\old");
            Control& browse = content.AddControl(u"ctrl_btn", ++btn, MakeCompanionTag(dir.hWnd(), u"DIR", u""));
            controls["browse"] = &browse;
            place(browse);
        }
        {
            ValueTag t;
            t.name = u"sel";
            t.group = 10;
            Control& sel = add(u"ctrl_cb_ns", cbns, "sel", t);
            // The record is empty at first; State() reports the index picked here, which is -1
            // while nothing is picked.
            for (const char16_t* item : {u"k1", u"k2", u"k3"}) sel.AddItem(item);
        }
        {
            ValueTag t;
            t.name = u"srs";
            t.spatialReference = true;
            Control& srs = add(u"ctrl_cb", cb, "srs", t);
            // Four recently used references, newest first.
            std::u16string cache;
            for (const char* n : {"One", "Two", "Three", "Four"}) {
                const std::u16string name(n, n + std::char_traits<char>::length(n));
                const std::u16string line = u"PROJCS[\"" + name + u"\",GEOGCS[\"GCS\"]]";
                cache += line + u"\r\n";
                // Each reference is stored twice, under its own key such as "{SRS}One" and as a
                // line of the joint cache. The list shows just the short name and reaches the full
                // text through the key.
                settings.colSP->Set(u"{SRS}" + name, line + u"\r\n");
                srs.AddItem(name);
                // Applies to the line just added, whose index is the count less one; it must
                // follow AddItem directly.
                SetItemValueId(srs, srs.ListCount() - 1, content.Items().Add(u"{SRS}" + name));
            }
            // Stored after the loop, when the cache holds four lines in list order. State() reads
            // the labels back from this entry.
            settings.colSP->Set(u"SRS", cache);
        }
        {
            ValueTag t;
            t.name = u"jmp";
            t.scriptId = u"J1";
            // The id in the control's tag must also be a key in colJmpID, so the two strings have
            // to be kept equal.
            settings.colJmpID->Set(u"J1", u"J1");
            Control& jmp = add(u"ctrl_cb", cb, "jmp", t);
            for (const char16_t* item : {u"(pick)", u"Go"}) jmp.AddItem(item);
        }
        // The loader fills the controls from the records.
        settings.g_IsIntrnChange = true;
        ShowGroupEntry(content.Window(), 1, false, u"", settings, content.Items(), false);
        settings.g_IsIntrnChange = false;
        // Hidden after the fill, so it has been loaded from its record like the visible check
        // boxes.
        controls["hid"]->SetVisible(false);
        // Room for every control and the drop-down lists below them.
        content.Window().Item(u"ctrls_f").Move(0, 0, 6300, 5400);
        // Changes only the size, to 440 by 420 pixels; position and stacking order stay as they
        // are.
        SetWindowPos(content.Window().Window(), nullptr, 0, 0, 440, 420, SWP_NOMOVE | SWP_NOZORDER);
    }
    // The content window goes before the frame, and each only if a test has not closed it already.
    // Clearing the change flag keeps the frame from closing over unsaved changes.
    ~ValueDialog() {
        if (content.Window().Loaded()) content.extrnUnload();
        if (frame.form().Loaded()) {
            settings.g_bIsDirty = false;
            frame.frame().Close();
        }
    }

    // Turns a window handle into the decimal text that tags carry; the digits are ASCII, so
    // widening them is exact.
    static std::u16string Decimal(std::int32_t n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    // Makes a control known to settings.gclsID by id, handle and kind. The entry holds a weak
    // reference, so it doesn't keep the control alive after the dialog unloads.
    void Register(const char* id, Control& c, std::int32_t kind) {
        auto info = std::make_shared<clsIDInfo>();
        info->szID = std::u16string(id, id + std::char_traits<char>::length(id));
        info->hCtrlWnd = c.hWnd();
        info->ctrlType_ = kind;
        info->ctrl_ = c.weak_from_this();
        settings.gclsID->AddID(info->szID, info);
    }

    // A misspelt name throws here, where the map's own operator would quietly add a null pointer.
    Control& operator[](const std::string& name) { return *controls.at(name); }

    // Finds a record by its name. An unknown name marks the test as failed and returns the first
    // record, since a reference must refer to something, and the test carries on.
    NodeInfo& Record(const std::string& name) {
        for (auto& n : settings.colNodes_->front()->cNodes_)
            if (Utf8(n->szName) == name) return *n;
        ADD_FAILURE() << "no record " << name;
        return *settings.colNodes_->front()->cNodes_.front();
    }

    // The control, frame button or nothing with the focus.
    std::string FocusName() {
        // The focus may be on a child window, such as the edit part of a combo box, so the parent
        // is compared as well. The value controls are searched first, then the buttons; "other"
        // means a window that none of these own.
        HWND f = GetFocus();
        if (!f) return "none";
        for (const auto& [name, c] : controls)
            if (c->Window() == f || GetParent(f) == c->Window()) return name;
        if (f == HwndOf(settings.gWndCancelBtn)) return "Cancel";
        for (std::int16_t i = 0; i < 2; ++i)
            if (frame.CmdBtn(i).Window() == f) return i == 0 ? "OK" : "Cancel";
        return "other";
    }

    // The colour a render shows at the middle of the window; false once
    // the window is gone.
    static bool PaintedColour(HWND window, std::uint32_t& colour) {
        HBITMAP picture = ui::Render(window);
        if (!picture) return false;
        BITMAP bm{};
        GetObjectW(picture, sizeof bm, &bm);
        // The bitmap can be read only while selected into a device context. The old object is put
        // back before the context is deleted, and the picture is freed last, as this function owns
        // it.
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, picture);
        const COLORREF c = GetPixel(mem, bm.bmWidth / 2, bm.bmHeight / 2);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(picture);
        colour = static_cast<std::uint32_t>(c);
        return true;
    }

    // The records whose values changed, the status, the focus.
    std::string State() {
        // Optional parts are added only when they have something to say, so an untouched dialog
        // gives a short text and a change stands out in a comparison.
        std::string s = "  focus " + FocusName() + ", status " + std::to_string(settings.gnStatusCode);
        if (!settings.gszStatusString.empty()) s += " \"" + Utf8(settings.gszStatusString) + "\"";
        s += settings.g_bIsDirty ? ", changed" : ", unchanged";
        s += "\n";
        std::string changed;
        std::size_t i = 0;
        for (const auto& n : settings.colNodes_->front()->cNodes_) {
            const std::string v = Utf8(n->szValue);
            // The index moves on for each record, changed or not, which keeps it level with the
            // record list. A record whose value was set and then set back is not listed.
            if (v != initial[i++].second) changed += " " + Utf8(n->szName) + "=" + v;
        }
        if (!changed.empty()) s += "  values" + changed + "\n";
        std::uint32_t colour = 0;
        // The line is left out while the swatch has no colour. Colours are printed as GDI keeps
        // them, with red in the lowest byte, so pure red reads 0000FF.
        if (content.PictureColour(*controls.at("swatch"), colour)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(colour));
            s += std::string("  swatch 0x") + hex;
            // What the picture shows, named only when it is not that colour.
            std::uint32_t painted = 0;
            if (PaintedColour(controls.at("swatch")->Window(), painted) && painted != colour) {
                std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(painted));
                s += std::string(" painted 0x") + hex;
            }
            s += "\n";
        }
        // Find gives a null pointer for an entry not yet stored, and the line is then left out.
        if (const std::u16string* dirs = settings.colSP->Find(u"DIR_CACHE")) s += "  DIR_CACHE " + Utf8(*dirs) + "\n";
        std::string labels;
        if (const std::u16string* srs = settings.colSP->Find(u"SRS"))
            for (std::size_t at = srs->find(u"PROJCS[\""); at != std::u16string::npos;
                 at = srs->find(u"PROJCS[\"", at + 1)) {
                // PROJCS[" is 8 characters long, so with a match at 0 the name One starts at 8,
                // its closing quote is at 11, and 11 - 0 - 8 = 3 characters are taken.
                const std::size_t end = srs->find(u'"', at + 8);
                labels += " " + Utf8(srs->substr(at + 8, end - at - 8));
            }
        s += "  SRS" + labels + "\n";
        const Control& dir = *controls.at("dir");
        s += "  dir items";
        for (std::int32_t i = 0; i < dir.ListCount(); ++i) s += " " + Utf8(dir.List(i));
        // The index tells which line is picked in the entry selector, not its text; -1 means none.
        s += ", sel picks " + std::to_string(controls.at("sel")->ListIndex()) + "\n";
        return s;
    }
};

// The value dialog's content window shown, English locale.
struct ShownValueDialog {
    // The order of these members matters: the session and locale are in place before the dialog is
    // built, and the dialog is destroyed before either of them.
    WindowScope scope;
    ScopedLocale english{0x0409};
    ValueDialog d;
    ShownValueDialog() {
        // The window is shown and its messages are handled before a test begins, so focus and
        // painting have settled.
        d.content.Window().Show();
        Pump();
    }
    // Call it after sending input or changing a control, so that posted messages are handled
    // before State() is read.
    void Pump() { scope.session().RunUntilIdle(); }
};

}  // namespace formstest
