// The bytes (u8 value type, then UTF-8) as a list definition filled into a
// combo box and a list box: never more items than the list takes, and every
// item value the list keeps is one of its table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/engine/ComboLists.h"
#include "fuzz/FuzzTarget.h"
#include "platform/forms/form.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"

namespace {

// Aborts in any build, where assert would vanish under NDEBUG, so a broken property stops the run
// at the input that caused it.
void Require(bool ok) {
    if (!ok) std::abort();
}

forms::ControlDesc Box(forms::ControlKind kind, const char16_t* name, float top) {
    forms::ControlDesc d;
    d.kind = kind;
    d.name = name;
    d.left = 120;
    d.top = top;
    return d;
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_list) {
    using namespace forms;
    fuzz::Input in{data, size};
    // U8 takes the first byte off the input, so the definition below starts at the second. The
    // remainder keeps the type in 0 to 3: a first byte of 6 gives 2.
    const auto valueType = static_cast<std::int16_t>(in.U8() % 4);
    const std::u16string definition =
        win32::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(in.data), in.size));
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        Form form(u"frmFuzz", u"Lists", 6000, 3000);
        // Both boxes are on the form before the first pass starts, because the braced list is
        // evaluated in full ahead of the loop body.
        for (Control* box : {&form.Add(Box(ControlKind::ComboBox, u"cmb", 120)),
                             &form.Add(Box(ControlKind::ListBox, u"lst", 900))}) {
            // Fresh settings and a fresh table for each box keep a status or item id of the combo
            // box from satisfying the checks on the list box.
            clssGlobals_ settings;
            ItemValueTable items;
            ListFill fill{settings, items, u"e", 64};
            const bool whole = FillComboList(*box, definition, valueType, fill);
            Require(box->ListCount() <= 64);
            // A fill that reports false must also leave a nonzero status; one that reports true
            // may leave either.
            Require(whole || settings.gnStatusCode != 0);
            for (std::int32_t i = 0; i < box->ListCount(); ++i) {
                // Id 0 passes as an item without a stored value; any other id has to be found in
                // the table.
                const std::uint32_t id = GetItemValueId(*box, i);
                std::u16string value;
                Require(id == 0 || items.Find(id, value));
            }
            // Filling the same box again catches items piling up: 40 kept from the first fill plus
            // 40 new ones would make 80 and break the limit of 64.
            FillComboList(*box, definition, valueType, fill);
            Require(box->ListCount() <= 64);
        }
        session.RunUntilIdle();
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_list) {
    // The leading zero byte is built apart, since a literal starting with it would convert to an
    // empty std::string.
    w.PutText("forms_list", std::string(1, '\0') + "R:red;G:green;a\\:b:x;;red;RED");
    w.PutText("forms_list", std::string(1, '\0') + "[1-100000000]");
    w.PutText("forms_list", std::string(1, '\2') + "0.5;1.5;2");
    w.PutText("forms_list", std::string(1, '\0') + "[FILE_LIST=*.none]");
    w.PutText("forms_list", std::string(1, '\0') + "[TPDef=x.tpd,FIELDVALUES,NAME]");
    w.PutText("forms_list", std::string(1, '\0') + "SRS\r\nPROJCS[\"A\",1]\r\n\"B\"[2]\r\nC:x");
    w.PutText("forms_list", std::string(1, '\0') + "DIR_CACHE\r\nC:\\srs\r\nc:\\SRS\r\n");
}
