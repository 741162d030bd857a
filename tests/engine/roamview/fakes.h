// DDA stand-ins for the conversion tests: a property set, extraction tasks,
// a project and a tracker that is also the run's progress dialog, message
// map and messenger.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/extensions/dda/DDA.h"
#include "tests/engine/extensions/fake_tasks.h"

namespace rvtest {

// Counts references without ever deleting, so the fakes can live on a test's stack or as members
// of one another. The count starts at 1 for the owner, and a test can read it afterwards to see
// whether the code under test paired its calls. Project hands out tasks, a task hands out its
// properties, and both getters add a reference that the caller has to release. Tracker records
// posts and progress texts for later checks.
template <class I>
struct Counted : I {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    int refs = 1;
};

struct Properties : Counted<dda::IDDAPropertySetEdit> {
    // An absent key gives null, while a key stored with an empty value gives an empty string. The
    // pointer belongs to the map entry and is good only until that value is changed.
    const WCHAR* GetProperty(const WCHAR* key) override {
        auto it = values.find(key);
        return it == values.end() ? nullptr : it->second.c_str();
    }
    void SetProperty(const WCHAR* key, const WCHAR* value) override { values[key] = value; }
    std::map<std::u16string, std::u16string> values;
};

struct ExtractionTask : dda_test::TaskOf<dda::IDDAExtractionTask> {
    const WCHAR* GetSourcePath() override { return source.c_str(); }
    const WCHAR* GetOutputPath() override { return output.c_str(); }
    const WCHAR* GetPrefix() override { return u""; }
    const WCHAR* GetSuffix() override { return u""; }
    dda::IDDAGeometry* GetClipGeometry() override { return nullptr; }
    // The set is a member, so the pointer is valid only as long as the task; a balanced caller
    // brings its count from 2 back to 1.
    dda::IDDAPropertySet* GetProperties() override {
        properties.AddRef();
        return &properties;
    }
    dda::IDDAOIDMap* GetOIDMap() override { return nullptr; }
    std::u16string source, output;
    Properties properties;
};

struct Project : Counted<dda::IDDAProject> {
    // Gives back the references taken in AddTask, so added tasks must be declared before the
    // project to outlive it.
    ~Project() override {
        for (dda::IDDATask* t : tasks) t->Release();
    }
    int GetTaskCount() override { return static_cast<int>(tasks.size()); }
    // The index must lie in 0 to GetTaskCount() - 1, as nothing checks it here.
    dda::IDDATask* GetTask(int i) override {
        tasks[static_cast<size_t>(i)]->AddRef();
        return tasks[static_cast<size_t>(i)];
    }
    bool AddTask(dda::IDDATask* t) override {
        t->AddRef();
        tasks.push_back(t);
        return true;
    }
    dda::IDDAPropertySet* GetProperties() override {
        properties.AddRef();
        return &properties;
    }
    dda::IDDAGeometry* GetBoundary() override { return nullptr; }
    std::vector<dda::IDDATask*> tasks;
    Properties properties;
};

// Posts are recorded as {level, message id, text}.
struct Tracker : Counted<dda::IDDAMessanger>, dda::IDDATrackCancel, dda::IDDAProgressDialog {
    // Counted's versions can't override virtuals of the two sibling bases, so they are restated
    // here and share the one refs.
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool Continue() override { return true; }
    void OnCancel() override {}
    void SetStyle(int) override {}
    void SetText(const WCHAR* text) override { progress.push_back(text ? text : u""); }
    dda::IDDAProgressBar* GetProgressBar() override { return nullptr; }
    const WCHAR* GetMessage(int id) override {
        auto it = texts.find(id);
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    void Post(int level, int id) override { posts.emplace_back(level, id, u""); }
    void PostText(int level, int id, const WCHAR* t) override { posts.emplace_back(level, id, t ? t : u""); }
    void Post1(int level, int id, const WCHAR* a) override { posts.emplace_back(level, id, a ? a : u""); }
    // Only the first argument is kept, so Posted can't match on the later ones.
    void Post2(int level, int id, const WCHAR* a, const WCHAR*) override { posts.emplace_back(level, id, a ? a : u""); }
    void Post3(int level, int id, const WCHAR* a, const WCHAR*, const WCHAR*) override {
        posts.emplace_back(level, id, a ? a : u"");
    }
    // Ignores the message id and compares the whole text; an empty text matches a plain Post.
    bool Posted(int level, const std::u16string& text) const {
        for (const auto& p : posts)
            if (std::get<0>(p) == level && std::get<2>(p) == text) return true;
        return false;
    }
    std::map<int, std::u16string> texts;
    std::vector<std::tuple<int, int, std::u16string>> posts;
    std::vector<std::u16string> progress;
};

}  // namespace rvtest
