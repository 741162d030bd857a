#include "forms/engine/DialogShow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/model/CmdBar.h"

namespace forms {
namespace {

struct Recorder {
    std::vector<std::string> steps;
    bool buildOk = true;
    bool updated = false;
    std::int32_t ended = kCmdOk;

    // The lambdas capture this, so the Recorder must outlive the returned steps and stay where it
    // is.
    ShowSteps Steps() {
        ShowSteps s;
        // The comma operator logs the step before yielding buildOk, so a failed build still
        // appears in the log.
        s.build = [this] { return steps.push_back("build"), buildOk; };
        s.fill = [this] { steps.push_back("fill"); };
        s.runScript = [this](const std::u16string& p) { steps.push_back("script " + std::string(p.begin(), p.end())); };
        s.showFrame = [this](bool modal) { steps.push_back(modal ? "show modal" : "show modeless"); };
        s.updated = [this] { return updated; };
        s.endCommand = [this] { return ended; };
        return s;
    }
};

TEST(FormsDialogShow, ModalResultFollowsTheEndingCommand) {
    struct Case {
        std::int32_t ended;
        bool result;
    } cases[] = {{kCmdOk, true}, {kCmdSaveAndExit, true}, {kCmdCancel, false}, {kCmdScript, false}};
    for (const Case& c : cases) {
        clssGlobals_ settings;
        Recorder r;
        r.ended = c.ended;
        // Nothing was written when the frame was shown: the modal result
        // still tells how the dialog ended.
        EXPECT_EQ(RunShow(settings, true, false, r.Steps()), c.result) << c.ended;
    }
    // For a modeless show the updated flag decides and the ending command is ignored: updated with
    // Cancel gives true, not updated with OK gives false.
    EXPECT_TRUE(ShowResult(false, true, kCmdCancel));
    EXPECT_FALSE(ShowResult(false, false, kCmdOk));
}

TEST(FormsDialogShow, TheScriptRunsOnTheFilledDialogBeforeTheFrameShows) {
    clssGlobals_ settings;
    Recorder r;
    EXPECT_FALSE(RunShow(settings, false, false, r.Steps()));
    EXPECT_EQ(r.steps, (std::vector<std::string>{"build", "fill", "script Ptq_Initialize", "show modeless"}));
    EXPECT_TRUE(settings.gxfdVisible);

    // The first settings are still marked visible and would refuse this show.
    clssGlobals_ again;
    Recorder rebuild;
    rebuild.updated = true;
    EXPECT_TRUE(RunShow(again, false, true, rebuild.Steps()));
    EXPECT_EQ(rebuild.steps[2], "script Ptq_Load");
}

TEST(FormsDialogShow, ASecondShowIsRefusedBeforeAnythingIsTouched) {
    clssGlobals_ settings;
    Recorder first;
    RunShow(settings, false, false, first.Steps());
    Recorder second;
    EXPECT_FALSE(RunShow(settings, false, false, second.Steps()));
    EXPECT_TRUE(second.steps.empty());
    EXPECT_EQ(settings.gnStatusCode, kStatusAlreadyShown);
    EXPECT_EQ(settings.gszStatusString, u"Form is already displayed.");
    // The refusal must leave the flag set, because the first dialog is still up.
    EXPECT_TRUE(settings.gxfdVisible);
}

TEST(FormsDialogShow, AFailedBuildShowsNothing) {
    clssGlobals_ settings;
    Recorder r;
    r.buildOk = false;
    EXPECT_FALSE(RunShow(settings, true, false, r.Steps()));
    EXPECT_EQ(r.steps, std::vector<std::string>{"build"});
    // A flag left set here would make the next show fail as already displayed.
    EXPECT_FALSE(settings.gxfdVisible);
}

}  // namespace
}  // namespace forms
