/*
 * Turns whatever a task's step throws into a failed status, a status text and a posted message,
 * and keeps task lists ordered by priority. TaskRunner::Run calls Fail from its catch block and
 * hides the progress bar afterwards if the status is failed.
 */
#include "extractor/tasks/Task.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/dda/Messages.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/codepage.h"

namespace dda {
namespace {

decore::str_t Widen(const char* text) {
    return decore::str_t(text ? text : "");
}

}  // namespace

void TaskRunner::HideProgressBar(IDDATrackCancel* cancel) {
    if (auto* dialog = dynamic_cast<IDDAProgressDialog*>(cancel)) {
        if (auto bar = DDAPtr<IDDAProgressBar>::Attach(dialog->GetProgressBar())) bar->Show(false);
    }
}

// The sink is null when the tracker is null or takes no messages; status and status text are then
// still set, but nothing is posted.
void TaskRunner::Fail(IDDAMessanger* sink, int& status, decore::str_t& statusText) {
    IDDAMessageMap* map = sink;
    auto internal = [&](const decore::str_t& text) {
        status = kFailed;
        statusText = MessageText(map, kMsgInternalError, {text.w_str()});
        if (sink) sink->PostText(kError, kMsgInternalError, text.w_str());
    };
    auto byId = [&](int id) {
        status = kFailed;
        statusText = MessageText(map, id);
        if (sink) sink->Post(kError, id);
    };
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. This
        // works only while a catch block is active; without one, a bare throw ends the program.
        throw;
    } catch (const char* text) {
        internal(Widen(text));
    } catch (char* text) {
        internal(Widen(text));
    } catch (const WCHAR* text) {
        internal(decore::str_t(text ? text : u""));
    } catch (WCHAR* text) {
        internal(decore::str_t(text ? text : u""));
    } catch (const decore::str_t& text) {
        internal(text);
    } catch (int id) {
        byId(id);
    } catch (unsigned id) {
        byId(static_cast<int>(id));
    } catch (const MessageFailure& failure) {
        status = kFailed;
        statusText = decore::str_t(map ? map->GetMessage(failure.first) : nullptr);
        if (sink) sink->Post1(kError, failure.first, failure.second.w_str());
    } catch (const decore::RootException& e) {
        // Engine exceptions keep their message in the internal-error text.
        decore::str_t text;
        e.GetMessage(text);
        internal(text);
    } catch (CException* e) {
        WCHAR buffer[512] = {};
        if (!e->GetErrorMessage(buffer, 512)) buffer[0] = 0;
        // MFC exceptions are thrown by pointer and must be released with Delete, after the message
        // has been copied out.
        e->Delete();
        internal(decore::str_t(buffer));
    } catch (const std::exception& e) {
        internal(Widen(e.what()));
    } catch (...) {
        internal(decore::str_t());
    }
}

void InsertAt(std::vector<DDAPtr<IDDATask>>& list, size_t position, IDDATask* task) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), DDAPtr<IDDATask>(task));
}

void InsertByPriority(std::vector<DDAPtr<IDDATask>>& list, IDDATask* task) {
    const int p = task->GetPriority();
    // Finds the first task of lower priority: inserting 3 into 5, 3, 3, 1 lands at index 3, after
    // its equals. The list must already be sorted, and a priority changed after insertion does not
    // move its task, so set it first.
    auto it = std::upper_bound(list.begin(), list.end(), p,
                               [](int priority, const DDAPtr<IDDATask>& t) { return priority > t->GetPriority(); });
    InsertAt(list, static_cast<size_t>(it - list.begin()), task);
}

}  // namespace dda
