/*
 * Keeps a job's texts and strings as singly linked lists that own their records. Both list heads
 * sit as untyped pointers in the job's lists table, so access goes through Head, whose typed
 * reference Append and RemoveWhere change in place. Adding copies the caller's record with its
 * texts and links the copy only once every allocation has succeeded; removing unlinks a record
 * before freeing it. A segment names its ends by point number and also holds the point records
 * found for them in the job, so code that changes an end sets both together.
 */
#include "cadastral/store/Drawing.h"

#include <new>

#include "cadastral/store/Job.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
// Gives a reference, not a copy, so that callers can replace the list head itself. The kind must
// be a valid index of the table, as no bound is checked here.
template <class T>
T*& Head(CadastralJob* job, int kind) {
    return reinterpret_cast<T*&>(job->lists[kind]);
}

// Clears next first, because a record copied from another list still carries that list's link. The
// walk to the end makes each append cost time in proportion to the list.
template <class T>
void Append(T*& head, T* record) {
    record->next = nullptr;
    T** tail = &head;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = record;
}

// Unlinks and frees every record for which drop answers true.
template <class T, class Pred, class Free>
int RemoveWhere(T*& head, Pred drop, Free freeOne) {
    int removed = 0;
    // link is the address of the pointer that leads to the current record, either the head or a
    // predecessor's next, so removing the first record needs no special case. After a removal link
    // stays put, because it already leads to the follower.
    for (T** link = &head; *link != nullptr;) {
        T* r = *link;
        if (drop(r)) {
            *link = r->next;
            freeOne(r);
            ++removed;
        } else {
            link = &r->next;
        }
    }
    return removed;
}

constexpr const char16_t* kStringTypeNames[] = {u"Lot",  u"Traverse", u"Unannot",  u"Road",  u"Drain", u"Sewer",
                                                u"Kerb", u"Discon",   u"Boundary", u"Notri", u"Water"};
// Runs parallel to the names above, index by index: D at 4 is Drain, so Discon at 7 has I.
constexpr char16_t kStringTypeLetters[] = u"LTURDSKIBNW";
constexpr int kStringTypeCount = 11;
}  // namespace

// ---- Texts -----------------------------------------------------------------

void FreeTextRecord(TextRecord* text) {
    if (text == nullptr) return;
    FreeText(text->text);
    FreeText(text->fontName);
    FreeText(text->extraText);
    delete text;
}

TextRecord* AddTextToJob(CadastralJob* job, const TextRecord& text) {
    if (job == nullptr) return nullptr;
    // The member-wise copy shares the caller's texts until the three assignments below replace
    // them, so the copy must not be freed before that. The layer pointer stays shared.
    TextRecord* copy = new (std::nothrow) TextRecord(text);
    if (copy == nullptr) return nullptr;
    copy->text = DupText(text.text);
    copy->fontName = DupText(text.fontName != nullptr ? text.fontName : u"Arial");
    copy->extraText = DupText(text.extraText);
    // A null source text is valid and gives a null copy; only a missing copy of a text that was
    // there counts as short memory. The font is always required, since Arial stands in for none.
    if ((text.text && !copy->text) || !copy->fontName || (text.extraText && !copy->extraText)) {
        FreeTextRecord(copy);
        return nullptr;
    }
    Append(Head<TextRecord>(job, listkind::kTexts), copy);
    return copy;
}
TextRecord* AddText(const TextRecord& text) { return AddTextToJob(CurrentJob(), text); }

TextRecord* FirstText(CadastralJob* job) { return job == nullptr ? nullptr : Head<TextRecord>(job, listkind::kTexts); }

int RemoveText(CadastralJob* job, TextRecord* text) {
    if (job == nullptr) return 1;
    // Compares addresses, so a different record with equal contents stays in the list.
    return RemoveWhere(Head<TextRecord>(job, listkind::kTexts), [&](TextRecord* t) { return t == text; },
                       FreeTextRecord) > 0
               ? 0
               : 1;
}

int RemoveTextsOfPoint(CadastralJob* job, int32_t number) {
    if (job == nullptr) return 1;
    return RemoveWhere(Head<TextRecord>(job, listkind::kTexts), [&](TextRecord* t) { return t->point == number; },
                       FreeTextRecord) > 0
               ? 0
               : 1;
}

void RemoveTextsByMark(CadastralJob* job, uint32_t mark) {
    if (job == nullptr) return;
    // One common bit is enough: mark 5 removes a text whose flags are 1, while mark 0 removes
    // nothing.
    RemoveWhere(Head<TextRecord>(job, listkind::kTexts), [&](TextRecord* t) { return (t->flags & mark) != 0; },
                FreeTextRecord);
}

void SetTextMarks(CadastralJob* job, uint32_t mark) {
    for (TextRecord* t = FirstText(job); t != nullptr; t = t->next) t->flags |= mark;
}

void FreeAllTexts(CadastralJob* job) {
    if (job == nullptr) return;
    RemoveWhere(Head<TextRecord>(job, listkind::kTexts), [](TextRecord*) { return true; }, FreeTextRecord);
}

void RenumberTextPoint(CadastralJob* job, int32_t from, int32_t to) {
    for (TextRecord* t = FirstText(job); t != nullptr; t = t->next)
        if (t->point == from) t->point = to;
}

// ---- Strings ---------------------------------------------------------------

StringRecord* FirstString(CadastralJob* job) {
    return job == nullptr ? nullptr : Head<StringRecord>(job, listkind::kStrings);
}

StringRecord* FindString(CadastralJob* job, const char16_t* name) {
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next)
        if (TextEqualsNoCase(s->name, name)) return s;
    return nullptr;
}

StringSegment* AddStringSegment(CadastralJob* job, StringRecord* string, int32_t from, int32_t to,
                                const StringSegment* settings) {
    if (string == nullptr) return nullptr;
    // Takes over every setting, centre and chainage included; the ends are then overwritten and
    // Append clears the copied next.
    StringSegment* s = new (std::nothrow) StringSegment(settings != nullptr ? *settings : StringSegment{});
    if (s == nullptr) return nullptr;
    s->from = from;
    s->to = to;
    // Looked up afresh in this job, since the settings may come from a segment whose records
    // belong to another job.
    s->fromRecord = GetPoint(job, from);
    s->toRecord = GetPoint(job, to);
    Append(string->segments, s);
    return s;
}

void FreeStringSegments(StringSegment*& list) {
    while (list != nullptr) {
        StringSegment* next = list->next;
        delete list;
        list = next;
    }
}

void FreeStringRecord(StringRecord* string) {
    if (string == nullptr) return;
    FreeText(string->name);
    FreeText(string->fontName);
    FreeText(string->extraText);
    FreeExtAttributes(string->extAttributes);
    FreeStringSegments(string->segments);
    delete string;
}

StringRecord* AddString(CadastralJob* job, const StringRecord& string) {
    if (job == nullptr) return nullptr;
    StringRecord* copy = new (std::nothrow) StringRecord(string);
    if (copy == nullptr) return nullptr;
    // Both lists are detached before anything can fail: they still point at the source's own
    // lists, which FreeStringRecord would otherwise free along with the copy.
    copy->segments = nullptr;
    copy->extAttributes = nullptr;
    copy->name = DupText(string.name);
    copy->fontName = DupText(string.fontName);
    copy->extraText = DupText(string.extraText);
    bool ok = !(string.name && !copy->name) && !(string.fontName && !copy->fontName) &&
              !(string.extraText && !copy->extraText) && CopyExtAttributes(string.extAttributes, copy->extAttributes);
    // The last source segment seen, whether or not it was copied.
    const StringSegment* previous = nullptr;
    for (const StringSegment* s = string.segments; ok && s != nullptr; s = s->next) {
        // Segments 1-2 and 4-5 become 1-2, 2-4 and 4-5, the bridge taking the settings of 1-2.
        if (previous != nullptr && s->from != previous->to)
            ok = AddStringSegment(job, copy, previous->to, s->from, previous) != nullptr;
        // A segment 3-3 is left out but still becomes previous, so the next gap is measured from
        // 3.
        if (ok && s->from != s->to) ok = AddStringSegment(job, copy, s->from, s->to, s) != nullptr;
        previous = s;
    }
    if (!ok) {
        FreeStringRecord(copy);
        return nullptr;
    }
    Append(Head<StringRecord>(job, listkind::kStrings), copy);
    return copy;
}

int RemoveString(CadastralJob* job, StringRecord* string) {
    if (job == nullptr) return 1;
    return RemoveWhere(Head<StringRecord>(job, listkind::kStrings), [&](StringRecord* s) { return s == string; },
                       FreeStringRecord) > 0
               ? 0
               : 1;
}

void RemoveStringsNamed(CadastralJob* job, const char16_t* name) {
    if (job == nullptr) return;
    RemoveWhere(Head<StringRecord>(job, listkind::kStrings),
                [&](StringRecord* s) { return TextEqualsNoCase(s->name, name); }, FreeStringRecord);
}

void RemoveStringsByMark(CadastralJob* job, uint32_t mark) {
    if (job == nullptr) return;
    RemoveWhere(Head<StringRecord>(job, listkind::kStrings), [&](StringRecord* s) { return (s->flags & mark) != 0; },
                FreeStringRecord);
}

void FreeAllStrings(CadastralJob* job) {
    if (job == nullptr) return;
    RemoveWhere(Head<StringRecord>(job, listkind::kStrings), [](StringRecord*) { return true; }, FreeStringRecord);
}

StringRecord* StringUsingPoint(CadastralJob* job, int32_t number, StringSegment** segment) {
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next)
        for (StringSegment* g = s->segments; g != nullptr; g = g->next)
            if (g->from == number || g->to == number || g->centre == number) {
                // Written only on a hit; when no string uses the point, the caller's variable
                // keeps its old value.
                if (segment != nullptr) *segment = g;
                return s;
            }
    return nullptr;
}

bool StringUsesPoint(CadastralJob* job, int32_t number) { return StringUsingPoint(job, number) != nullptr; }

// Clears every use of the point as a centre, but takes out at most one segment per call. Without
// point 2, the segments 1-2, 2-3, 3-4 become 1-3, 3-4; without point 1 the first segment simply
// goes.
void RemovePointFromString(CadastralJob* job, StringRecord* string, int32_t number) {
    if (string == nullptr) return;
    for (StringSegment* g = string->segments; g != nullptr; g = g->next)
        if (g->centre == number) g->centre = kNone;
    StringSegment* first = string->segments;
    if (first == nullptr) return;
    StringSegment* dropped = nullptr;
    StringSegment** link = &string->segments;
    if (first->from == number) {
        dropped = first;
    } else {
        while (*link != nullptr && (*link)->to != number) link = &(*link)->next;
        dropped = *link;
    }
    if (dropped == nullptr) return;
    StringSegment* after = dropped->next;
    // Stretches the follower back to where the dropped segment began, so the line stays joined;
    // the follower keeps its own settings. If the dropped segment began at the point itself, there
    // is nothing to bridge.
    if (after != nullptr && dropped->from != number) {
        after->from = dropped->from;
        after->fromRecord = GetPoint(job, dropped->from);
    }
    *link = after;
    delete dropped;
}

namespace {
std::size_t CountSegments(const StringRecord* s) {
    std::size_t n = 0;
    for (const StringSegment* g = s->segments; g != nullptr; g = g->next) ++n;
    return n;
}
bool EndsAtPoint(const StringRecord* s, int32_t number) {
    for (const StringSegment* g = s->segments; g != nullptr; g = g->next)
        if (g->from == number || g->to == number) return true;
    return false;
}
}  // namespace

// Takes the point out of every string; the string records stay in the list, even one left with no
// segments.
void RemoveStringsOfPoint(CadastralJob* job, int32_t number) {
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next) {
        RemovePointFromString(job, s, number);
        // One pass may not be enough. In the closed string 1-2, 2-3, 3-1, removing point 1 first
        // drops 1-2, and only the next pass drops 3-1, leaving 2-3.
        while (EndsAtPoint(s, number)) {
            std::size_t before = CountSegments(s);
            RemovePointFromString(job, s, number);
            // A pass can find nothing to drop, for instance when the point only starts a later
            // segment that does not follow on from the one before; without this test the loop
            // would not end.
            if (CountSegments(s) == before) break;
        }
    }
}

void RenumberPointInString(CadastralJob* job, StringRecord* string, int32_t from, int32_t to) {
    if (string == nullptr) return;
    PointRecord* record = GetPoint(job, to);
    for (StringSegment** link = &string->segments; *link != nullptr;) {
        StringSegment* g = *link;
        if (g->from == from) g->from = to, g->fromRecord = record;
        if (g->to == from) g->to = to, g->toRecord = record;
        if (g->centre == from) g->centre = to;
        // Renumbering can collapse a segment: changing 2 to 1 in 1-2, 2-3 gives 1-1, which is
        // dropped, and 1-3. An arc whose centre falls on one of its ends is dropped too.
        if (g->from == g->to || (g->centre != kNone && (g->centre == g->from || g->centre == g->to))) {
            *link = g->next;
            delete g;
        } else {
            link = &g->next;
        }
    }
}

void RenumberStringPoint(CadastralJob* job, int32_t from, int32_t to) {
    for (StringRecord* s = FirstString(job); s != nullptr; s = s->next) RenumberPointInString(job, s, from, to);
}

int32_t StringTypeIndex(const char16_t* name) {
    for (int i = 0; i < kStringTypeCount; ++i)
        if (TextEqualsNoCase(name, kStringTypeNames[i])) return i;
    return -1;
}

// Index and letter share one argument because the letter codes all lie above 11: 4 and 68, the
// code of D, both give Drain. Negative values, 11 and unknown letters give an empty text.
const char16_t* StringTypeText(int32_t value) {
    if (value >= 0 && value < kStringTypeCount) return kStringTypeNames[value];
    if (value <= kStringTypeCount) return u"";
    for (int i = 0; i < kStringTypeCount; ++i)
        if (kStringTypeLetters[i] == value) return kStringTypeNames[i];
    return u"";
}

}  // namespace cadastral
