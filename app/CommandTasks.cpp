// The commands' shared task helpers (see the header): result window, plan document, plan
// copy and queuing on the write queue.
#include "app/CommandTasks.h"

#include <exception>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/TaskQueue.h"

HWND CommandResultWindow() {
    CWnd* main = theApp.m_pMainWnd;
    // Reads the handle at the time of the call, so the result is also null while the main window
    // object exists without a window.
    return main ? main->m_hWnd : nullptr;
}

CZelborinDoc* GetPlanDocument() {
    CZelborinDoc* document = theApp.GetOpenDocument();
    return document && !document->plan.definitionPath.IsEmpty() ? document : nullptr;
}

// Copies field by field, so a new definition field must be added here too, or queued tasks see its
// default value.
BackupPlan CopyPlanDefinition(const BackupPlan& plan) {
    BackupPlan copy;
    copy.planId = plan.planId;
    copy.name = plan.name;
    copy.definitionPath = plan.definitionPath;
    copy.repositoryFolder = plan.repositoryFolder;
    copy.includePatterns = plan.includePatterns;
    copy.excludePatterns = plan.excludePatterns;
    copy.skipLargeFilesEnabled = plan.skipLargeFilesEnabled;
    copy.skipLargeFilesThresholdBytes = plan.skipLargeFilesThresholdBytes;
    copy.watchedRoots = plan.watchedRoots;
    return copy;
}

bool QueueCommandTask(std::function<void()> work) {
    try {
        // The task ignores its CancelToken, so work cannot learn of a cancellation through it. An
        // exception inside work is raised when the task runs, outside this try.
        GetWriteQueue().Enqueue([work = std::move(work)](CancelToken) { work(); });
    } catch (const std::exception&) {
        theApp.SetStatus(L"The background task could not be started.", LogLevel::Error);
        return false;
    }
    return true;
}
