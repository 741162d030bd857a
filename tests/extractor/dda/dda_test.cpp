// Counting, holders, casts, message texts, paths, fields and geometries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "extractor/dda/DDAObject.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

std::string Narrow(const decore::str_t& s) { return s.c_str(); }

struct Probe : IDDAGeometryDef {
    explicit Probe(bool* destroyed) : destroyed(destroyed) {}
    ~Probe() override { *destroyed = true; }
    int GetGeometryType() override { return 5; }
    bool* destroyed;
};

TEST(DDAObject, CreatorHandsOverOneReferenceAndTheLastReleaseDestroys) {
    bool destroyed = false;
    Probe* p = NewDDA<Probe>(&destroyed);
    EXPECT_EQ(DDARefCount(p), 1);
    {
        DDAPtr<IDDAGeometryDef> a(p);  // adds one
        DDAPtr<IDDAGeometryDef> b = a;  // adds one
        EXPECT_EQ(DDARefCount(p), 3);
        b = a;  // same pointer: no change
        EXPECT_EQ(DDARefCount(p), 3);
    }
    EXPECT_EQ(DDARefCount(p), 1);
    auto owner = DDAPtr<IDDAGeometryDef>::Attach(p);  // takes the creation reference over
    EXPECT_EQ(DDARefCount(p), 1);
    EXPECT_FALSE(destroyed);
    owner.reset();
    EXPECT_TRUE(destroyed);
}

TEST(DDAObject, OtherInterfacesOfAnObjectAreReachedByCast) {
    auto field = DDAPtr<IDDAFieldEdit>::Attach(NewDDA<DDAFieldBase>());
    auto clone = dda_cast<IDDAClone>(field);
    ASSERT_TRUE(clone);
    EXPECT_EQ(dynamic_cast<void*>(clone.get()), dynamic_cast<void*>(field.get()));
    EXPECT_FALSE(dda_cast<IDDATask>(field));
}

TEST(Messages, PlaceholdersAreFilledNeverInterpreted) {
    struct Case {
        const char16_t* format;
        std::initializer_list<const WCHAR*> args;
        const char* expected;
    };
    const Case cases[] = {
        {u"Task %s of %s", {u"2", u"7"}, "Task 2 of 7"},
        {u"Extraction from: \"%s\"", {u"roads.kvo"}, "Extraction from: \"roads.kvo\""},
        {u"%s feature(s) extracted", {u"12"}, "12 feature(s) extracted"},
        {u"100%% of %s", {u"x"}, "100% of x"},
        {u"%d %n %x stay", {u"unused"}, "%d %n %x stay"},
        {u"missing %s and %s", {u"one"}, "missing one and "},
        {u"%s", {u"50%s"}, "50%s"},
        {nullptr, {u"x"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(FormatMessageText(c.format, c.args)), c.expected) << c.expected;
    EXPECT_EQ(Narrow(FormatInteger(-42)), "-42");
    EXPECT_EQ(Narrow(MessageText(nullptr, 10001, {u"1"})), "");
}

TEST(PathHelpers, SplitsOnBackslashAndColon) {
    struct Case {
        const char16_t* path;
        const char* folderKept;
        const char* folder;
        const char* name;
        const char* title;
        const char* extension;
    };
    const Case cases[] = {
        {u"C:\\data\\roads.shp", "C:\\data\\", "C:\\data", "roads.shp", "roads", ".shp"},
        {u"C:roads.shp", "C:", "C:", "roads.shp", "roads", ".shp"},
        {u"roads.shp", "", "", "roads.shp", "roads", ".shp"},
        {u"C:roads", "C:", "C:", "roads", "roads", ""},
        {u"C:\\data.old\\roads", "C:\\data.old\\", "C:\\data.old", "roads", "roads", ""},
        {u"a.kvo.prj", "", "", "a.kvo.prj", "a.kvo", ".prj"},
        {u"dir/sub/file", "", "", "dir/sub/file", "dir/sub/file", ""},
    };
    for (const Case& c : cases) {
        const str_t path(c.path);
        EXPECT_EQ(Narrow(GetFolder(path, true)), c.folderKept) << c.name;
        EXPECT_EQ(Narrow(GetFolder(path, false)), c.folder) << c.name;
        EXPECT_EQ(Narrow(GetFileName(path)), c.name);
        EXPECT_EQ(Narrow(GetFileTitle(path)), c.title) << c.name;
        EXPECT_EQ(Narrow(GetExtension(path)), c.extension) << c.name;
    }
    EXPECT_EQ(Narrow(GetPathFolder(str_t(u"dir/sub/file"), false)), "dir\\sub");
    EXPECT_EQ(Narrow(GetPathFolder(str_t(u"C:file"), true)), "C:");

    str_t p(u"C:\\data\\roads.shp");
    ChangeExtension(p, str_t(u".dbf"));
    EXPECT_EQ(Narrow(p), "C:\\data\\roads.dbf");
    SetFileTitle(p, str_t(u"rivers"));
    EXPECT_EQ(Narrow(p), "C:\\data\\rivers.dbf");
    str_t bare(u"roads");
    ChangeExtension(bare, str_t(u".xml"));
    EXPECT_EQ(Narrow(bare), "roads.xml");

    EXPECT_TRUE(PathEquals(str_t(u"C:\\Data"), str_t(u"c:\\data")));
    EXPECT_FALSE(PathEquals(str_t(u"C:/data"), str_t(u"C:\\data")));
    EXPECT_TRUE(PathLess(str_t(u"a"), str_t(u"B")));
    EXPECT_EQ(Narrow(MakePath(str_t(u"C"), str_t(u"data"), str_t(u"roads"), str_t(u"shp"))), "C:data\\roads.shp");
    EXPECT_TRUE(MakePath(str_t(), str_t(std::u16string(300, u'a').c_str()), str_t(u"x"), str_t()).empty());
}

TEST(PathHelpers, CreateFoldersMakesEveryMissingLevelButNeverTheFileName) {
    namespace fs = std::filesystem;
    const testsupport::TempDir scratch("dda_paths");
    const fs::path root = scratch.Path();
    const std::u16string base = win32::FromHostPath(root.string());
    CreateFolders(str_t((base + u"\\out\\a\\b\\file.kvo").c_str()));
    EXPECT_TRUE(fs::is_directory(root / "out" / "a" / "b"));
    EXPECT_FALSE(fs::exists(root / "out" / "a" / "b" / "file.kvo"));
    EXPECT_TRUE(IsDirectory(str_t((base + u"\\out").c_str())));
    EXPECT_TRUE(Exists(str_t((base + u"/out/a").c_str())));
    EXPECT_FALSE(Exists(str_t((base + u"\\none").c_str())));
}

IDDAFieldsAdmin* MakeFields(std::initializer_list<const char16_t*> names) {
    IDDAFieldsAdmin* fields = DDAFields::Create();
    for (const char16_t* name : names) {
        auto field = DDAPtr<IDDAFieldEdit>::Attach(NewDDA<DDAFieldBase>());
        field->SetName(name);
        fields->AddField(field.get());
    }
    return fields;
}

TEST(Fields, NormalizeNamesGivesValidUniqueNames) {
    struct Case {
        std::initializer_list<const char16_t*> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {{u"OBJECTID", u"OBJECTID_0"}, {"OBJECTID_1", "OBJECTID_0"}},
        {{u"fid", u"NAME"}, {"fid_0", "NAME"}},
        {{u"A.B", u"A_B"}, {"A_B", "A_B1"}},
        {{u"X", u"Y", u"x"}, {"X", "Y", "x2"}},
        {{u"A", u"A", u"A1"}, {"A", "A1", "A11"}},
        // The forward pass alone leaves two A1 here.
        {{u"A1", u"A", u"A"}, {"A1", "A", "A11"}},
    };
    for (const Case& c : cases) {
        auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(MakeFields(c.in));
        fields->NormalizeNames();
        std::vector<std::string> got;
        for (int i = 0; i < fields->GetFieldCount(); ++i) {
            auto f = DDAPtr<IDDAField>::Attach(fields->GetField(i));
            got.push_back(Narrow(decore::str_t(f->GetName())));
        }
        EXPECT_EQ(got, c.out);
    }
}

TEST(Fields, FindFieldAndDescriptions) {
    auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(MakeFields({u"Name", u"POP"}));
    EXPECT_EQ(fields->FindField(u"name", false), 0);
    EXPECT_EQ(fields->FindField(u"name", true), -1);
    EXPECT_EQ(DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create())->FindField(u"x", false), -1);

    auto field = DDAPtr<IDDAFieldEdit>::Attach(NewDDA<DDAFieldBase>());
    EXPECT_EQ(Narrow(decore::str_t(field->GetName())), "");
    auto* def = NewDDA<DDAGeometryDef>(5);
    field->SetGeometryDef(def);
    field->SetGeometryDef(def);  // the one held: still one reference of the field's own
    EXPECT_EQ(DDARefCount(def), 2);
    field->SetName(u"SHAPE");
    field->SetType(kFieldShape);

    auto copy = DDAPtr<IDDAFieldEdit>::Attach(NewDDA<DDAFieldBase>());
    dynamic_cast<IDDAClone*>(copy.get())->Clone(dynamic_cast<IDDAClone*>(field.get()));
    EXPECT_EQ(Narrow(decore::str_t(copy->GetName())), "SHAPE");
    EXPECT_EQ(copy->GetType(), kFieldShape);
    EXPECT_EQ(DDARefCount(def), 3);  // shared, not copied
    def->Release();
    EXPECT_EQ(ToDDAFieldType(4), kFieldString);
    EXPECT_EQ(ToDDAFieldType(8), kFieldUnsupported);
}

TEST(Geometry, ExtentAndShapeFromPoints) {
    auto g = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 4, 1));
    const double xy[][2] = {{1, 5}, {3, 2}, {-1, 4}, {1, 5}};
    for (int i = 0; i < 4; ++i) g->SetPoint(i, xy[i][0], xy[i][1]);
    CDoubleBox8 box;
    EXPECT_EQ(GetGeometryExtent(g.get(), box), 4);
    EXPECT_EQ(box.kind, CDoubleBox8::kBox);
    EXPECT_DOUBLE_EQ(box.xmin, -1);
    EXPECT_DOUBLE_EQ(box.xmax, 3);
    EXPECT_DOUBLE_EQ(box.ymin, 2);
    EXPECT_DOUBLE_EQ(box.ymax, 5);

    decore::shp_t shape;
    ASSERT_TRUE(GeometryToShape(g.get(), shape));
    EXPECT_EQ(shape.GetType(), 5u);
    EXPECT_EQ(shape.GetPointCount(), 4);
    EXPECT_EQ(shape.GetPartCount(), 1);
    EXPECT_DOUBLE_EQ(decore::LoadDouble(shape.GetPoint(2)), -1);

    auto empty = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolyline, 0, 0));
    CDoubleBox8 unchanged;
    unchanged.xmin = 7;
    EXPECT_EQ(GetGeometryExtent(empty.get(), unchanged), 0);
    EXPECT_EQ(unchanged.kind, CDoubleBox8::kBox);
    EXPECT_DOUBLE_EQ(unchanged.xmin, 7);

    auto patch = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(31, 3, 1));
    decore::shp_t untouched;
    EXPECT_FALSE(GeometryToShape(patch.get(), untouched));
}

}  // namespace
}  // namespace dda
