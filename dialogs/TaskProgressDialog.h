// The small modal window in which a command waits for its background task: a line saying what
// the task does, a progress bar and Cancel. The task runs on a task queue while the window keeps
// answering; the window shows itself only when the task takes longer than a moment, so a quick
// one passes unseen. It knows nothing of plans: the task reports through TaskProgress, and the
// command reads the task's outcome from what the task filled in, once Run has returned.
#pragma once

#include <functional>
#include <memory>

#include "engine/TaskQueue.h"
#include "framework/FwControls.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"

struct TaskProgressState;

// Handed to the task; every call is safe on the task's thread.
class TaskProgress {
public:
    explicit TaskProgress(std::shared_ptr<TaskProgressState> state) : m_state(std::move(state)) {}
    // done of total (total 0: no end known yet) and what is being done; the window shows the
    // newest report at its next look.
    void Report(int done, int total, const CString& text);
    // Set once the user has pressed Cancel: the task ends at its next good moment.
    const CancelToken& Token() const;

private:
    std::shared_ptr<TaskProgressState> m_state;
};

class CTaskProgressDialog : public CDialogEx {
public:
    CTaskProgressDialog(const CString& caption, const CString& text, CWnd* parent);
    ~CTaskProgressDialog() override;

    // Queues the task on the queue and waits for it in this window. True when the task ran to
    // its end (it may have seen Cancel part-way: see its token); false when Cancel came before
    // it started, or the window was taken down first, and the task will not run. Without a
    // window or a queue the task runs here and now.
    bool Run(TaskQueue& queue, std::function<void(TaskProgress&)> task);
    // Whether Cancel was pressed.
    bool WasCancelled() const;

    // The window stays hidden for this long (milliseconds) from the start.
    UINT showDelayMs = 400;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskFinished(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    const MessageTable* GetMessageTable() const override;

private:
    // Shows the newest report; ends the dialog once the task has finished.
    void Refresh();

    CString m_caption;
    CString m_text;
    TaskQueue* m_queue = nullptr;
    std::function<void(TaskProgress&)> m_task;
    std::shared_ptr<TaskProgressState> m_state;
    bool m_runHere = false;
    DWORD m_startTick = 0;
    CProgressCtrl m_bar;
    bool m_marquee = false;
};
