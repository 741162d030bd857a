/*
 * Checks when SameEditWorkspace takes two workspaces for the same one, using scripted workspaces
 * that differ in type, path, database name or password. Each comparison builds two separate
 * objects, so a match has to come from their contents and not from pointer identity.
 */
#include "survey/editor/EditWorkspace.h"

#include <gtest/gtest.h>

#include "platform/com/ptr.h"
#include "platform/host/edit/scripted_workspace.h"

using host::ScriptedWorkspace;

namespace {

struct Where {
    LONG type;
    const char16_t* path;
    const char16_t* database;
    const char16_t* password;
};

_com_ptr_t<IUnknown> Workspace(const Where& w) {
    auto* ws = new ScriptedWorkspace();
    ws->type = w.type;
    ws->path = w.path;
    ws->database = w.database;
    // SERVER is the same everywhere, so the password is the only property that can differ between
    // two workspaces.
    ws->properties = {{u"SERVER", u"gis1"}, {u"PASSWORD", std::u16string(w.password)}};
    _com_ptr_t<IUnknown> p;
    // Attach takes over the reference from new without adding another, so the returned pointer is
    // the sole owner.
    p.Attach(static_cast<IHostWorkspaceSession*>(ws));
    return p;
}

// Type 1 rows are decided by path, ignoring case. Type 2 rows are decided by database name, and by
// the properties without the password when neither side has a name. A name on one side only is a
// mismatch.
TEST(EditWorkspace, LayersOfOneDatabaseAreOnTheEditWorkspace) {
    struct Case {
        const char* what;
        Where layer, edited;
        bool same;
    } cases[] = {
        {"same file", {1, u"C:\\Survey\\Parcels.mdb", u"", u""}, {1, u"C:\\Survey\\Parcels.mdb", u"", u""}, true},
        {"file path in another case", {1, u"C:\\SURVEY\\parcels.MDB", u"", u""}, {1, u"c:\\Survey\\Parcels.mdb", u"", u""},
         true},
        {"other file", {1, u"C:\\Survey\\Roads.mdb", u"", u""}, {1, u"C:\\Survey\\Parcels.mdb", u"", u""}, false},
        {"database names", {2, u"", u"cadastre", u"a"}, {2, u"", u"cadastre", u"b"}, true},
        {"database names differ", {2, u"", u"cadastre", u"a"}, {2, u"", u"roads", u"a"}, false},
        {"no names: properties but the password", {2, u"", u"", u"a"}, {2, u"", u"", u"b"}, true},
        {"one name only", {2, u"", u"cadastre", u"a"}, {2, u"", u"", u"a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(survey::SameEditWorkspace(Workspace(c.layer), Workspace(c.edited)), c.same);
    }
    // A null on either side is no match, even though the other side is a valid workspace.
    EXPECT_FALSE(survey::SameEditWorkspace(nullptr, Workspace(cases[0].edited)));
    EXPECT_FALSE(survey::SameEditWorkspace(Workspace(cases[0].layer), nullptr));
}

}  // namespace
