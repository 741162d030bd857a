/*
 * Loads the driving-directions section of a descriptor into lists and answers lookups from them.
 * Load parses the file into a tree and LoadTree walks that tree, copying texts and resolving table
 * paths, so nothing kept here points into the tree afterwards. The lookups search the lists
 * without regard to case and hand out pointers to strings of the object, valid as long as the
 * lists are unchanged. Loading has to come first and appends without clearing, so one object
 * serves one load. A failed check throws and leaves what was read until then in place.
 */
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/config/filters/FilterQuoting.h"

namespace netcfg {

namespace {

// Treats an empty attribute like a missing one. The dereference depends on CheckDescriptorElement
// throwing when its condition is false. The returned reference points into the tree, so callers
// copy what they keep.
const std::u16string& Required(const CDescriptorTree& tree, int element, const char16_t* name, LPCWSTR file,
                               LPCWSTR check) {
    const std::u16string* value = tree.Attribute(element, name);
    CheckDescriptorElement(value && !value->empty(), file, check);
    return *value;
}

// The first element named `name` among `first` and its following siblings.
int FindSibling(const CDescriptorTree& tree, int first, const char16_t* name) {
    // A negative start skips the loop and is returned as it is, so one negative result covers both
    // "no children" and "no such name".
    int c = first;
    while (c >= 0 && !tree.HasName(c, name)) c = tree.Next(c);
    return c;
}

// The first match wins: a later duplicate stays in the list but cannot be found by name. The null
// test is needed because EqualsNoCase reads null as empty text.
const SStringPair* FindPair(const std::vector<SStringPair>& list, const char16_t* name) {
    if (!name) return nullptr;
    for (const SStringPair& p : list)
        if (EqualsNoCase(p.first, name)) return &p;
    return nullptr;
}

}  // namespace

void CDrivingDirectionsDescriptor::Load(LPCWSTR path) { LoadTree(ReadDescriptorTree(path), path); }

// Serves both the section's own landmarks and those of a locale; out decides where they land. A
// landmark is appended after its parameters were read, so a throw leaves no half-filled one in the
// list.
void CDrivingDirectionsDescriptor::ReadLandmarks(const CDescriptorTree& tree, int element,
                                                 std::vector<SLandmark>& out) {
    const LPCWSTR file = m_path.c_str();
    for (int c = tree.FirstChild(element); c >= 0; c = tree.Next(c)) {
        CheckDescriptorElement(tree.HasName(c, u"dd:Landmark"), file, u"dd:Landmarks");
        SLandmark landmark;
        landmark.type = Required(tree, c, u"type", file, u"dd:Landmark");
        // A landmark without parameters is accepted: an empty child list adds nothing and fails no
        // check.
        ReadKeyValueList(tree, c, file, u"dd:Landmark", landmark.params);
        out.push_back(std::move(landmark));
    }
}

void CDrivingDirectionsDescriptor::LoadTree(const CDescriptorTree& tree, LPCWSTR path) {
    m_path = path ? path : u"";
    const LPCWSTR file = m_path.c_str();
    CheckDescriptorElement(!tree.Empty() && tree.FirstChild(0) >= 0, file, u"net:Routing");
    const int routing = FindSibling(tree, tree.FirstChild(0), u"net:Routing");
    CheckDescriptorElement(routing >= 0, file, u"net:Routing");
    CheckDescriptorElement(tree.FirstChild(routing) >= 0, file, u"dd:DrivingDirections");
    // The section is searched for by name, not expected at a fixed place, so it can follow
    // net:Network under the root.
    const int dd = FindSibling(tree, tree.FirstChild(routing), u"dd:DrivingDirections");
    CheckDescriptorElement(dd >= 0, file, u"dd:DrivingDirections");
    const std::u16string& version = Required(tree, dd, u"version", file, u"version");
    CheckDescriptorElement(WideStrToDoubleDot(version.c_str()) >= 1.0, file, u"version");

    // Sections may come in any order and unknown ones are skipped, while a wrong child inside a
    // tables, landmarks, road-groups or locales list throws. A repeated section adds to the same
    // list.
    for (int s = tree.FirstChild(dd); s >= 0; s = tree.Next(s)) {
        if (tree.HasName(s, u"dd:Tables")) {
            for (int c = tree.FirstChild(s); c >= 0; c = tree.Next(c)) {
                CheckDescriptorElement(tree.HasName(c, u"kvo:TableDef"), file, u"dd:Tables");
                const std::u16string& id = Required(tree, c, u"id", file, u"kvo:TableDef");
                const std::u16string& href = Required(tree, c, u"href", file, u"kvo:TableDef");
                // Resolving here makes a missing table file fail the load, so GetTablePath can
                // return a ready path without touching the disk.
                m_tables.push_back({id, ResolveConfinedHref(href, file, u"kvo:TableDef")});
            }
        } else if (tree.HasName(s, u"dd:AttributesMapping")) {
            ReadKeyValueList(tree, s, file, u"dd:AttributesMapping", m_mapping);
        } else if (tree.HasName(s, u"dd:Landmarks")) {
            ReadLandmarks(tree, s, m_landmarks);
        } else if (tree.HasName(s, u"dd:RoadGroups")) {
            for (int c = tree.FirstChild(s); c >= 0; c = tree.Next(c)) {
                CheckDescriptorElement(tree.HasName(c, u"dd:RoadGroupDef"), file, u"dd:RoadGroups");
                const std::u16string& id = Required(tree, c, u"groupid", file, u"dd:RoadGroupDef");
                const std::u16string& filter = Required(tree, c, u"filter", file, u"dd:RoadGroupDef");
                // The constants change quotes token by token, so an
                // apostrophe inside a value survives.
                std::u16string condition;
                // For example, CLASS = 'A' is kept in condition as CLASS = "A".
                CheckDescriptorElement(RequoteConstants(filter, u'\'', u'"', condition), file, u"dd:RoadGroupDef",
                                       u"a text constant of the filter is not closed");
                // Both lists get the same id in the same order, and only after the quotes were
                // changed. The stored text serves RoadGroups, the requoted one GetRoadGroupFilter.
                m_roadGroups.push_back({id, filter});
                m_conditions.push_back({id, std::move(condition)});
            }
        } else if (tree.HasName(s, u"dd:Locales")) {
            for (int c = tree.FirstChild(s); c >= 0; c = tree.Next(c)) {
                CheckDescriptorElement(tree.HasName(c, u"dd:Locale"), file, u"dd:Locales");
                SLocale locale;
                locale.language = Required(tree, c, u"language", file, u"dd:Locale");
                locale.country = Required(tree, c, u"country", file, u"dd:Locale");
                // Other children of a locale are ignored. The two flags record that a section was
                // present, which an empty list alone could not tell.
                for (int k = tree.FirstChild(c); k >= 0; k = tree.Next(k)) {
                    if (tree.HasName(k, u"dd:AttributesMapping")) {
                        ReadKeyValueList(tree, k, file, u"dd:AttributesMapping", locale.mapping);
                        locale.hasMapping = true;
                    } else if (tree.HasName(k, u"dd:Landmarks")) {
                        ReadLandmarks(tree, k, locale.landmarks);
                        locale.hasLandmarks = true;
                    }
                }
                m_locales.push_back(std::move(locale));
            }
        }
    }
}

// A null path turns the call into a mere test for the id.
bool CDrivingDirectionsDescriptor::GetTablePath(const char16_t* id, LPCWSTR* path) const {
    const SStringPair* p = FindPair(m_tables, id);
    if (!p) return false;
    if (path) *path = p->second.c_str();
    return true;
}

bool CDrivingDirectionsDescriptor::GetAttributeMapping(const char16_t* name, LPCWSTR* value) const {
    const SStringPair* p = FindPair(m_mapping, name);
    if (!p) return false;
    if (value) *value = p->second.c_str();
    return true;
}

// Goes from class to group word to condition: kRoadHighway (2) looks for "highway" and also finds
// a group stored as "Highway". Class 3 and other unlisted values return false before any search.
bool CDrivingDirectionsDescriptor::GetRoadGroupFilter(LONG roadClass, LPCWSTR* filter) const {
    const char16_t* word = nullptr;
    switch (roadClass) {
    case kRoadRamp: word = u"ramp"; break;
    case kRoadFerry: word = u"ferry"; break;
    case kRoadHighway: word = u"highway"; break;
    case kRoadRoundabout: word = u"roundabout"; break;
    default: return false;
    }
    const SStringPair* p = FindPair(m_conditions, word);
    if (!p) return false;
    if (filter) *filter = p->second.c_str();
    return true;
}

// Looks through the section's own landmarks, not those of the locales. index is a position in
// Landmarks(); with duplicate types it is that of the first.
bool CDrivingDirectionsDescriptor::FindLandmark(const char16_t* type, int* index) const {
    if (!type) return false;
    for (std::size_t i = 0; i < m_landmarks.size(); ++i)
        if (EqualsNoCase(m_landmarks[i].type, type)) {
            if (index) *index = static_cast<int>(i);
            return true;
        }
    return false;
}

// A known landmark without parameters returns true with count 0, which keeps it apart from an
// unknown type.
bool CDrivingDirectionsDescriptor::GetLandmarkParamCount(const char16_t* type, int* count) const {
    int i = 0;
    if (!FindLandmark(type, &i)) return false;
    if (count) *count = static_cast<int>(m_landmarks[static_cast<std::size_t>(i)].params.size());
    return true;
}

bool CDrivingDirectionsDescriptor::GetLandmarkParam(const char16_t* type, int j, LPCWSTR* name, LPCWSTR* value) const {
    int i = 0;
    if (!FindLandmark(type, &i)) return false;
    const auto& params = m_landmarks[static_cast<std::size_t>(i)].params;
    // With two parameters j may be 0 or 1. The test has to precede the cast, which would turn a
    // negative j into a huge index.
    if (j < 0 || j >= static_cast<int>(params.size())) return false;
    if (name) *name = params[static_cast<std::size_t>(j)].first.c_str();
    if (value) *value = params[static_cast<std::size_t>(j)].second.c_str();
    return true;
}

bool CDrivingDirectionsDescriptor::GetLandmarkParamValue(const char16_t* type, const char16_t* name,
                                                         LPCWSTR* value) const {
    int i = 0;
    if (!FindLandmark(type, &i)) return false;
    // Loading does not refuse repeated parameter names, so the first one answers here; the others
    // are reached by position through GetLandmarkParam.
    const SStringPair* p = FindPair(m_landmarks[static_cast<std::size_t>(i)].params, name);
    if (!p) return false;
    if (value) *value = p->second.c_str();
    return true;
}

}  // namespace netcfg
