/*
 * Hands background results to the handler registered for their kind in one shared map: posting
 * gives the payload to the message, dispatching only lends it to the handler, and freeing is a
 * separate step.
 */
#include "app/JobResults.h"

#include <map>

namespace {

// Filled during static initialisation by the routes, read on the UI thread afterwards.
std::map<JobResultKind, JobResultHandler>& Handlers() {
    // Being local to the function, the map is built on first use, so a route registering during
    // static initialisation of another source file finds it ready.
    static std::map<JobResultKind, JobResultHandler> handlers;
    return handlers;
}

}  // namespace

void RegisterJobResultHandler(JobResultKind kind, JobResultHandler handler) { Handlers()[kind] = std::move(handler); }

void DispatchJobResult(WPARAM kind, JobPayload* payload) {
    if (!payload || !IsJobResultKind(kind)) return;
    const auto found = Handlers().find(static_cast<JobResultKind>(kind));
    if (found != Handlers().end() && found->second) found->second(*payload);
}

bool PostJobResult(HWND window, JobResultKind kind, JobPayload* payload) {
    if (!window || !::IsWindow(window) ||
        !::PostMessageW(window, WM_JOB_RESULT, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(payload))) {
        delete payload;
        return false;
    }
    return true;
}

void FreeJobPayload(WPARAM kind, LPARAM payload) {
    if (!payload || !IsJobResultKind(kind)) return;
    delete reinterpret_cast<JobPayload*>(payload);
}

void DrainJobResults() {
    MSG msg;
    // The null window matches messages for any window of this thread, as well as messages posted
    // to the thread itself.
    while (::PeekMessageW(&msg, nullptr, WM_JOB_RESULT, WM_JOB_RESULT, PM_REMOVE))
        FreeJobPayload(msg.wParam, msg.lParam);
    while (::PeekMessageW(&msg, nullptr, WM_ENGINE_WARNING, WM_ENGINE_WARNING, PM_REMOVE))
        delete reinterpret_cast<JobPayload*>(msg.lParam);
}
