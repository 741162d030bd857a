/*
 * Keeps a job's messages as a singly linked list whose head sits in an untyped slot of the job.
 * Appending goes through Tail, which remembers the last entry in the job so that a long list is
 * not walked for each new message; code that changes the head or the end must keep messageTail and
 * messageTailHead in step. CollectMessages numbers the messages of one kind and FindMessage looks
 * them up by that number, so a find by ordinal relies on an earlier collect.
 */
#include <new>

#include "cadastral/store/Job.h"
#include "cadastral/store/MessageText.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"

namespace cadastral {

namespace {
Message* MakeMessage(const char16_t* text, int32_t kind) {
    if (text == nullptr) return nullptr;
    Message* m = new (std::nothrow) Message;
    if (m == nullptr) return nullptr;
    if ((m->text = DupText(text)) == nullptr) {
        delete m;
        return nullptr;
    }
    m->kind = kind;
    return m;
}
Message*& Head(CadastralJob* job) { return reinterpret_cast<Message*&>(job->lists[listkind::kMessages]); }

// The list's last entry: the kept one while the head is the one it was kept
// under, else found by a walk and kept.
Message* Tail(CadastralJob* job) {
    Message* head = Head(job);
    if (head == nullptr) return nullptr;
    Message* tail = job->messageTail;
    if (tail == nullptr || job->messageTailHead != head || tail->next != nullptr) {
        tail = head;
        while (tail->next != nullptr) tail = tail->next;
    }
    job->messageTail = tail;
    job->messageTailHead = head;
    return tail;
}
}  // namespace

int AddMessage(CadastralJob* job, const char16_t* text, int32_t kind, int32_t objectKind, intptr_t object,
               int32_t pointA, int32_t pointB) {
    if (job == nullptr) return 1;
    Message* m = MakeMessage(text, kind);
    if (m == nullptr) return 1;
    m->objectKind = objectKind;
    m->object = object;
    m->pointA = pointA;
    m->pointB = pointB;
    if (Message* tail = Tail(job)) tail->next = m;
    else Head(job) = m;
    job->messageTail = m;
    job->messageTailHead = Head(job);
    return 0;
}

int AddPlainMessage(CadastralJob* job, const char16_t* text, int32_t kind) {
    return AddMessage(job, text, kind, 0, 0, 0, 0);
}

int InsertMessage(CadastralJob* job, const char16_t* text, int32_t kind, int32_t place) {
    if (job == nullptr) return 1;
    Message* m = MakeMessage(text, kind);
    if (m == nullptr) return 1;
    Message** link = &Head(job);
    // link is the address of the pointer to change, the head slot or a next field, so front,
    // middle and end share one path. With three messages, place 1 makes the new one second and
    // place 10 makes it last.
    for (int32_t i = 0; i < place && *link != nullptr; ++i) link = &(*link)->next;
    m->next = *link;
    *link = m;
    if (m->next == nullptr) job->messageTail = m;
    // An insert at the front changes the head but not the last entry, so the head is refreshed in
    // any case; otherwise Tail would have to walk the list again.
    job->messageTailHead = Head(job);
    return 0;
}

Message* FindMessage(CadastralJob* job, int32_t kind, int32_t ordinal) {
    for (Message* m = job ? Head(job) : nullptr; m != nullptr; m = m->next)
        if (m->kind == kind && m->ordinal == ordinal) return m;
    return nullptr;
}

int CollectMessages(CadastralJob* job, int32_t kind, Mstr* text) {
    if (job == nullptr) return 0;
    // Wiping first keeps numbers from an earlier collect of another kind from lingering. Kinds 1,
    // 0, 1 collected for kind 1 get the ordinals 1, -1 and 2.
    for (Message* m = Head(job); m != nullptr; m = m->next) m->ordinal = -1;
    mstr_set(text, u"");
    int32_t ordinal = 0;
    for (Message* m = Head(job); m != nullptr; m = m->next) {
        if (m->kind != kind) continue;
        m->ordinal = ++ordinal;
        mstr_append(text, m->text);
        mstr_append(text, u"\r\n", 2);
    }
    return 0;
}

void ClearMessages(CadastralJob* job) {
    if (job == nullptr) return;
    Message*& head = Head(job);
    while (head != nullptr) {
        Message* next = head->next;
        FreeText(head->text);
        delete head;
        head = next;
    }
    // A later head could be allocated at the freed head's address, and Tail would then accept the
    // freed tail as still valid.
    job->messageTail = job->messageTailHead = nullptr;
}

int InsertRunHeading(CadastralJob* job, int completed) {
    std::u16string heading = MessageString(completed != 0 ? 30 : 35);
    // Earlier messages end up below the heading and the empty entry. If the second insert fails,
    // the heading stays in the list.
    if (InsertMessage(job, heading.c_str(), 0, 0) != 0) return 1;
    return InsertMessage(job, u"", 0, 1);
}

}  // namespace cadastral
