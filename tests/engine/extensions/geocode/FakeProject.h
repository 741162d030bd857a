// Stand-ins of the application's side for the geocoding extension and its
// rebuild task: a project with properties and tasks, extraction tasks, and a
// tracker that records its messages and progress.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/extensions/dda/DDA.h"
#include "tests/engine/extensions/fake_tasks.h"

namespace geocode_test {

// In-memory objects that play the application to the geocoding extension and its rebuild task,
// with their state in public fields for tests to set and read. A Project lists tasks and holds one
// Properties; a Tracker turns message ids into text through HostTexts, which Application also
// serves, and keeps the posts in order. Release only counts here or does nothing, so no object
// deletes itself and whoever creates one owns it. GetProperty returns null for a key not set, and
// its pointer can go stale once that key is set again.
struct Properties : dda::IDDAPropertySetEdit {
    void AddRef() override {}
    void Release() override {}
    const WCHAR* GetProperty(const WCHAR* key) override {
        auto it = values.find(key);
        return it == values.end() ? nullptr : it->second.c_str();
    }
    void SetProperty(const WCHAR* key, const WCHAR* value) override { values[key] = value; }
    std::map<std::u16string, std::u16string> values;
};

struct ExtractionTask : dda_test::TaskOf<dda::IDDAExtractionTaskEdit> {
    ExtractionTask(std::u16string s, std::u16string o) : source(std::move(s)), output(std::move(o)) {}
    const WCHAR* GetSourcePath() override { return source.c_str(); }
    const WCHAR* GetOutputPath() override { return output.c_str(); }
    const WCHAR* GetPrefix() override { return prefix.c_str(); }
    const WCHAR* GetSuffix() override { return suffix.c_str(); }
    dda::IDDAGeometry* GetClipGeometry() override { return nullptr; }
    dda::IDDAPropertySet* GetProperties() override { return nullptr; }
    dda::IDDAOIDMap* GetOIDMap() override { return nullptr; }
    void SetSourcePath(const WCHAR* p) override { source = p; }
    void SetOutputPath(const WCHAR* p) override { output = p; }
    // Null clears the prefix or suffix, whereas the two path setters assign directly and need a
    // real string.
    void SetPrefix(const WCHAR* p) override { prefix = p ? p : u""; }
    void SetSuffix(const WCHAR* p) override { suffix = p ? p : u""; }
    void SetClipGeometry(dda::IDDAGeometry*) override {}
    std::u16string source, output, prefix, suffix;
};

// Holds its tasks (with the references AddTask took) until it goes.
struct Project : dda::IDDAProject {
    ~Project() override {
        // Gives back one reference per list entry, so the tasks must outlive the project. A task
        // starts at 1, stands at 2 after AddTask and returns to 1 here.
        for (dda::IDDATask* t : tasks) t->Release();
    }
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    int GetTaskCount() override { return static_cast<int>(tasks.size()); }
    dda::IDDATask* GetTask(int i) override {
        if (i < 0 || i >= GetTaskCount()) return nullptr;
        // The caller gets a reference of its own and must release it; an index out of range gives
        // null and takes none.
        tasks[static_cast<size_t>(i)]->AddRef();
        return tasks[static_cast<size_t>(i)];
    }
    bool AddTask(dda::IDDATask* task) override {
        if (!task) return false;
        // A task added twice is listed twice and holds two references.
        task->AddRef();
        tasks.push_back(task);
        return true;
    }
    dda::IDDAPropertySet* GetProperties() override { return &properties; }
    dda::IDDAGeometry* GetBoundary() override { return nullptr; }
    int refs = 1;
    std::vector<dda::IDDATask*> tasks;
    Properties properties;
};

struct Bar : dda::IDDAProgressBar {
    void AddRef() override {}
    void Release() override {}
    void SetRange(int l, int h) override { lo = l, hi = h; }
    void GetRange(int* l, int* h) override { *l = lo, *h = hi; }
    void SetPosition(int p) override { position = p; }
    // Nothing is clamped, so a position past the range stays visible to a test.
    void Step() override { ++position; }
    int GetPosition() override { return position; }
    void Show(bool) override {}
    void Reset() override { lo = hi = position = 0; }
    int lo = 0, hi = 0, position = 0;
};

struct Message {
    int level, id;
    std::u16string text;
};

// The host's texts of the identifiers the rebuild posts.
inline const std::map<int, std::u16string>& HostTexts() {
    // Built at the first call and kept to the program's end, so the text pointers that GetMessage
    // hands out stay valid.
    static const std::map<int, std::u16string> texts{
        {15113, u"Building '%s' index"}, {15114, u"Attribute index created"}, {15115, u"%d index created"},
        {15131, u"Geocode Index Extractor"}, {15014, u"Not extracted: %s"}, {15043, u"No parameter file"},
        {15181, u"Unexpected error"}};
    return texts;
}

struct Tracker : dda::IDDATrackCancel, dda::IDDAProgressDialog, dda::IDDAMessanger {
    void AddRef() override {}
    void Release() override {}
    // Set go to false to make the running work see a cancel; OnCancel does not change it.
    bool Continue() override { return go; }
    void OnCancel() override {}
    void SetStyle(int) override {}
    void SetText(const WCHAR*) override {}
    dda::IDDAProgressBar* GetProgressBar() override { return &bar; }
    const WCHAR* GetMessage(int id) override {
        auto it = HostTexts().find(id);
        return it == HostTexts().end() ? nullptr : it->second.c_str();
    }
    void Post(int level, int id) override { posted.push_back({level, id, GetMessage(id) ? GetMessage(id) : u""}); }
    void PostText(int level, int id, const WCHAR* text) override { posted.push_back({level, id, text ? text : u""}); }
    void Post1(int level, int id, const WCHAR* a1) override {
        std::u16string t = GetMessage(id) ? GetMessage(id) : u"";
        // Only the first %s is filled: 15113 with streets gives Building 'streets' index. The text
        // of 15115 has %d instead, so it is kept as it stands and the argument is dropped. An id
        // without a text gives an empty one.
        const auto at = t.find(u"%s");
        if (at != std::u16string::npos) t.replace(at, 2, a1 ? a1 : u"");
        posted.push_back({level, id, t});
    }
    // Further arguments are dropped, so a test sees just the first.
    void Post2(int level, int id, const WCHAR* a1, const WCHAR*) override { Post1(level, id, a1); }
    void Post3(int level, int id, const WCHAR* a1, const WCHAR*, const WCHAR*) override { Post1(level, id, a1); }
    int Count(int id) const {
        int n = 0;
        for (const Message& m : posted) n += m.id == id;
        return n;
    }
    std::string Dump() const {
        std::string s;
        for (const Message& m : posted) {
            s += std::to_string(m.level) + " " + std::to_string(m.id) + " ";
            // Units beyond ASCII become a question mark to keep the dump in plain chars; ß gives
            // one, a surrogate pair two.
            for (char16_t c : m.text) s += c < 0x80 ? static_cast<char>(c) : '?';
            s += "\n";
        }
        return s;
    }
    bool go = true;
    Bar bar;
    std::vector<Message> posted;
};

// The message map the extension finds on the application.
struct Application : dda::IDDAApplication, dda::IDDAMessageMap {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    dda::IDDAExtension* GetExtension(const WCHAR*) override { return nullptr; }
    dda::IDDAEnumExtension* GetExtensions() override { return nullptr; }
    dda::IDDAProject* GetProject() override { return nullptr; }
    const WCHAR* GetMessage(int id) override {
        auto it = HostTexts().find(id);
        return it == HostTexts().end() ? nullptr : it->second.c_str();
    }
    // Starts at 1 for the creator, so a user that balances its calls leaves it at 1.
    int refs = 1;
};

}  // namespace geocode_test
