/*
 * Checks what happens when a dialog ends: which path is chosen for saving, how the document is
 * written there, and what the host is told. The save test works on real files in a temporary
 * directory and reads failures from the status fields of a settings object. The ending object runs
 * two callbacks, first the one that saves and then the one that reports the result, and a repeated
 * Finish does nothing until Reset is called.
 */
#include "forms/engine/DialogEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "forms/engine/Dom.h"
#include "platform/win32/files.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

TEST(FormsDialogEnd, SaveDestinations) {
    struct Case {
        const char16_t *destination, *outputXml, *inputFile, *chosen;
    } cases[] = {
        {u"C:\\x\\d.xml", u"C:\\x\\o.xml", u"C:\\x\\in.xml", u"C:\\x\\d.xml"},
        // OutputXml is the destination when set: the input file is never
        // written over behind the host's back.
        {u"", u"C:\\x\\o.xml", u"C:\\x\\in.xml", u"C:\\x\\o.xml"},
        {u"", u"", u"C:\\x\\in.xml", u"C:\\x\\in.xml"},
        {u"", u"", u"", u""},
        {u"\"C:\\x\\q.xml\"", u"", u"", u"C:\\x\\q.xml"},
        {u"\"\"", u"C:\\x\\o.xml", u"", u"C:\\x\\o.xml"},
    };
    // The first path that is not empty wins, in the order destination, OutputXml, input file.
    // Quotes are taken off before that test, so a destination of just two quotes falls through to
    // OutputXml.
    for (const Case& c : cases) EXPECT_EQ(SaveDestination(c.destination, c.outputXml, c.inputFile), c.chosen);
}

TEST(FormsDialogEnd, SavedFileReadsBackAndAFailedSaveKeepsTheOldOne) {
    testsupport::TempDir dir;
    auto doc = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(doc, u"<order id=\"7\"><item qty=\"2\">Nails</item></order>"));
    clssGlobals_ settings;
    dir.Write("out.xml", "old");
    // The path is given in quotes and the file already exists: both must be accepted, and the old
    // content replaced.
    ASSERT_TRUE(WriteXmlFile(settings, doc.GetInterfacePtr(), u"\"" + dir.Win("out.xml") + u"\""));
    EXPECT_EQ(settings.gnStatusCode, 0);
    auto back = dom::NewDocument();
    ASSERT_TRUE(dom::LoadFile(back, dir.Win("out.xml")));
    EXPECT_EQ(dom::XmlOf(back.GetInterfacePtr()), dom::XmlOf(doc.GetInterfacePtr()));
    // The same bytes under xmllint's canonical form.
    std::string cmd = "xmllint --c14n " + dir.File("out.xml") + " > " + dir.File("c14n.xml") + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(dir.Read("c14n.xml"), "<order id=\"7\"><item qty=\"2\">Nails</item></order>");

    // The move over the old file fails: status 700, the old file stays,
    // no temporary file is left.
    dir.Write("keep.xml", "old");
    // The hook returns an error for the move alone and 0 for other operations, so the new content
    // gets written and the failure comes at the last step.
    win32::testing::SetFileFault([](win32::FileOp op, const std::u16string&) -> DWORD {
        return op == win32::FileOp::Move ? ERROR_ACCESS_DENIED : 0;
    });
    EXPECT_FALSE(WriteXmlFile(settings, doc.GetInterfacePtr(), dir.Win("keep.xml")));
    // Taken out before the saves further down, which have to fail for reasons of their own.
    win32::testing::SetFileFault(nullptr);
    EXPECT_EQ(settings.gnStatusCode, kStatusSaveFailed);
    EXPECT_EQ(settings.gszStatusString, u"Error saving XML file!");
    EXPECT_EQ(dir.Read("keep.xml"), "old");
    std::size_t files = 0;
    // Each regular file adds 1, so a temporary file left behind would make the count 4.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u);  // out.xml, c14n.xml, keep.xml
    // Set back to 0 before each further save; otherwise the status of the previous failure would
    // satisfy the check.
    settings.gnStatusCode = 0;
    EXPECT_FALSE(WriteXmlFile(settings, doc.GetInterfacePtr(), u""));
    EXPECT_EQ(settings.gnStatusCode, kStatusSaveFailed);
    settings.gnStatusCode = 0;
    // A missing folder is not created: the save fails with the same status as an empty path.
    EXPECT_FALSE(WriteXmlFile(settings, doc.GetInterfacePtr(), dir.Win("missing/x.xml")));
    EXPECT_EQ(settings.gnStatusCode, kStatusSaveFailed);
}

TEST(FormsDialogEnd, TheHostGetsOneEndDialogPerDialog) {
    int saves = 0;
    std::vector<std::int16_t> ends;
    DialogEnding ending;
    // The comma expression counts the call and then returns true, which Finish turns into the
    // result -1.
    ending.dialogResult = [&] { return ++saves, true; };
    ending.endDialog = [&](std::int16_t r) { ends.push_back(r); };
    // The OK path, then the frame's close while it is unloaded.
    ending.Finish();
    ending.Finish();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ends, std::vector<std::int16_t>{-1});
    EXPECT_TRUE(ending.Finished());
    EXPECT_EQ(ending.Result(), -1);

    // Reset allows the same object to end another dialog. The save now returns false, so 0 is
    // added after the -1 that the list still holds.
    ending.Reset();
    ending.dialogResult = [&] { return false; };
    ending.Finish();
    EXPECT_EQ(ends, (std::vector<std::int16_t>{-1, 0}));
}

}  // namespace
}  // namespace forms
