// The helpers that the application's commands share to hand work to the write queue: the
// window a task posts its result to, the open document when it shows a plan, the copy of the
// plan a task takes, and the queuing itself with its error path. The snapshot, maintenance
// and cleanup commands use them alike.
#pragma once

#include <windows.h>

#include <functional>

#include "engine/BackupPlan.h"

class CZelborinDoc;

// The window command tasks post their results to; null when there is none.
HWND CommandResultWindow();
// The open document when it shows a plan: the empty start-up document names no repository.
CZelborinDoc* GetPlanDocument();

// The plan as a queued task needs it: the definition alone. The snapshot list and the browsed
// snapshot's items would make every waiting task of a large plan as big as the document.
BackupPlan CopyPlanDefinition(const BackupPlan& plan);

// Queues work on the write queue for a command that has entered the busy state; when no
// worker can start, the busy state ends with an error and false comes back.
bool QueueCommandTask(std::function<void()> work);
