#include "dialogs/TaskProgressDialog.h"

#include <exception>
#include <mutex>

#include "resources/resource.h"

// What the task and its window share; the window reads it on a timer.
struct TaskProgressState {
    std::mutex mutex;
    bool started = false;
    bool finished = false;
    int done = 0;
    int total = 0;
    CString text;
    bool reported = false;  // a report the window has not shown yet
    HWND window = nullptr;  // null once the window is gone
    CancelToken token = std::make_shared<std::atomic<bool>>(false);
};

namespace {

constexpr UINT_PTR kRefreshTimerId = 1;
constexpr UINT kRefreshTimerMs = 100;

}  // namespace

void TaskProgress::Report(int done, int total, const CString& text) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->done = done;
    m_state->total = total;
    m_state->text = text;
    m_state->reported = true;
}

const CancelToken& TaskProgress::Token() const { return m_state->token; }

CTaskProgressDialog::CTaskProgressDialog(const CString& caption, const CString& text, CWnd* parent)
    : CDialogEx(IDD_TASK_PROGRESS, parent), m_caption(caption), m_text(text) {
    m_showWhenModal = false;
}

CTaskProgressDialog::~CTaskProgressDialog() = default;

const MessageTable* CTaskProgressDialog::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapMessage(WM_TIMER, &CTaskProgressDialog::OnTimer),
        MapMessage(WM_TASK_FINISHED, &CTaskProgressDialog::OnTaskFinished),
        MapMessage(WM_DESTROY, &CTaskProgressDialog::OnDestroy),
    });
    return &table;
}

bool CTaskProgressDialog::Run(TaskQueue& queue, std::function<void(TaskProgress&)> task) {
    m_queue = &queue;
    m_task = std::move(task);
    m_state = std::make_shared<TaskProgressState>();
    m_runHere = false;
    const INT_PTR result = DoModal();
    if (result == -1 || m_runHere) {
        // No window, or no worker to run the task: it runs here, as it would have without one.
        // Should the queue still run its copy, that copy finds its token set and does nothing.
        m_state->token->store(true);
        m_state = std::make_shared<TaskProgressState>();
        TaskProgress progress(m_state);
        m_task(progress);
        return true;
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->finished;
}

bool CTaskProgressDialog::WasCancelled() const { return m_state && IsCancelled(m_state->token); }

BOOL CTaskProgressDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(m_caption);
    SetDlgItemText(IDC_TASK_PROGRESS_TEXT, m_text);
    m_bar.SubclassDlgItem(IDC_TASK_PROGRESS_BAR, this);
    m_bar.SetRange32(0, 1);
    m_bar.SetPos(0);
    m_startTick = ::GetTickCount();
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->window = m_hWnd;
    }

    const std::shared_ptr<TaskProgressState> state = m_state;
    // The task owns a copy of the body: a window closed from outside does not take it away.
    std::function<void(TaskProgress&)> task = m_task;
    const auto body = [state, task](CancelToken queueToken) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (IsCancelled(state->token) || IsCancelled(queueToken)) return;
            state->started = true;
        }
        TaskProgress progress(state);
        try {
            task(progress);
        } catch (...) {
            // The task reports its own failures; the window must still learn of its end.
        }
        HWND window = nullptr;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            window = state->window;
        }
        if (window) ::PostMessageW(window, WM_TASK_FINISHED, 0, 0);
    };
    try {
        const CancelToken queued = m_queue->Enqueue(body);
        if (IsCancelled(queued)) m_runHere = true;  // the queue has stopped: it never runs there
    } catch (const std::exception&) {
        m_runHere = true;  // no worker thread: the task waits in the queue for ever
    }
    if (m_runHere) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SetTimer(kRefreshTimerId, kRefreshTimerMs);
    return TRUE;
}

void CTaskProgressDialog::Refresh() {
    bool finished = false, reported = false;
    int done = 0, total = 0;
    CString text;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        finished = m_state->finished;
        reported = m_state->reported;
        m_state->reported = false;
        done = m_state->done;
        total = m_state->total;
        text = m_state->text;
    }
    if (finished) {
        EndDialog(IDOK);
        return;
    }
    if (reported && !WasCancelled()) {
        SetDlgItemText(IDC_TASK_PROGRESS_TEXT, text);
        if (total > 0) {
            if (m_marquee) m_bar.SetMarquee(FALSE, 0);
            m_marquee = false;
            m_bar.SetRange32(0, total);
            m_bar.SetPos(done);
        } else if (!m_marquee) {
            m_bar.SetMarquee(TRUE, 30);
            m_marquee = true;
        }
    }
    if (!::IsWindowVisible(m_hWnd) && ::GetTickCount() - m_startTick >= showDelayMs) ShowWindow(SW_SHOW);
}

LRESULT CTaskProgressDialog::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kRefreshTimerId) return Default();
    Refresh();
    return 0;
}

LRESULT CTaskProgressDialog::OnTaskFinished(WPARAM, LPARAM) {
    Refresh();
    return 0;
}

void CTaskProgressDialog::OnCancel() {
    // The Cancel button, Esc and the close box all come here.
    bool started = false, finished = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->token->store(true);
        started = m_state->started;
        finished = m_state->finished;
    }
    if (finished) {
        EndDialog(IDOK);
        return;
    }
    if (!started) {
        EndDialog(IDCANCEL);  // the task sees its token when its turn comes, and does nothing
        return;
    }
    // A task under way stops at its next good moment; the window waits for that.
    SetDlgItemText(IDC_TASK_PROGRESS_TEXT, L"Cancelling...");
    ::EnableWindow(GetDlgItem(IDCANCEL), FALSE);
}

LRESULT CTaskProgressDialog::OnDestroy(WPARAM, LPARAM) {
    KillTimer(kRefreshTimerId);
    {
        // A window taken down from outside (the program ends) lets its task stop too.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->window = nullptr;
        if (!m_state->finished) m_state->token->store(true);
    }
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, WM_TASK_FINISHED, WM_TASK_FINISHED, PM_REMOVE)) {
    }
    return Default();
}
