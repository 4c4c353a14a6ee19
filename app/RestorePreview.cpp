/*
 * Works out what a restore to one destination would do and keeps each answer by destination, so
 * asking again costs a lookup. A destination not known yet is looked at on the calling thread when
 * the lists are short, otherwise by a queued task that works on copies and posts its result to a
 * window. The receiver hands that result to Accept, which files it under the same key that Check
 * looks up. One background look counts as current at a time, and a request number tells its answer
 * from those of replaced ones.
 */
#include "app/RestorePreview.h"

#include <exception>

#include "app/CommandTasks.h"
#include "resources/resource.h"

std::optional<RestoreDestinationCheck> CheckRestoreDestination(const RestorePreviewInputs& inputs,
                                                               bool originalLocations, const CString& folder,
                                                               const CancelToken& cancel) {
    // The deletions are prepared whether or not the delete option is on: the check box only shows
    // or leaves out their count, and a click on it looks at nothing again.
    const RestoreOptions options{inputs.isSelection, originalLocations, originalLocations,
                                 originalLocations ? CString() : folder};
    RestoreWork work =
        PrepareRestoreWork(inputs.plan, inputs.entries, inputs.comparisonEntries, inputs.selectedItems, options);
    // The preparation takes no token, so a cancel during it is noticed here, before the counting
    // starts.
    if (IsCancelled(cancel)) return std::nullopt;
    RestoreDestinationCheck check;
    check.filesToRestore = work.filesToRestore;
    check.receivingRootIds = std::move(work.receivingRootIds);
    const std::optional<int> overwrites = CountExistingFiles(work.files, cancel);
    if (!overwrites) return std::nullopt;
    check.overwrites = *overwrites;
    if (originalLocations) {
        const std::optional<int> deletions = CountExistingFiles(work.deletions, cancel);
        if (!deletions) return std::nullopt;
        check.deletions = *deletions;
    }
    check.skipped = std::move(work.skipped);
    return check;
}

RestorePreview::RestorePreview(const RestorePreviewInputs& inputs) : m_inputs(inputs) {}

RestorePreview::~RestorePreview() { CancelCheck(); }

// The folder is dropped for the original locations, so text left in the folder box still finds the
// one stored answer.
RestorePreview::Key RestorePreview::KeyOf(bool originalLocations, const CString& folder) {
    return {originalLocations, originalLocations ? CString() : folder};
}

bool RestorePreview::Key::operator<(const Key& other) const {
    if (originalLocations != other.originalLocations) return originalLocations < other.originalLocations;
    return folder < other.folder;
}

// The fresh token belongs to nobody who could set it, so the check runs to its end and value() has
// a result. The returned reference stays good while m_known grows, since a std::map does not move
// its elements.
const RestoreDestinationCheck& RestorePreview::CheckHere(const Key& key) {
    RestoreDestinationCheck& known = m_known[key];
    known = CheckRestoreDestination(m_inputs, key.originalLocations, key.folder, CancelToken()).value();
    return known;
}

std::optional<RestoreDestinationCheck> RestorePreview::Check(bool originalLocations, const CString& folder,
                                                             HWND window, int limit) {
    const Key key = KeyOf(originalLocations, folder);
    if (const auto known = m_known.find(key); known != m_known.end()) return known->second;
    if (m_checking == key) return std::nullopt;

    // Deletion candidates add to the work for the original locations: with 600 entries, 600
    // comparison entries and a limit of 1000, that destination is queued (1200) while another
    // folder is checked here (600).
    const size_t size = m_inputs.entries.size() + (originalLocations ? m_inputs.comparisonEntries.size() : 0);
    if (!window || size <= static_cast<size_t>(limit < 0 ? 0 : limit)) return CheckHere(key);

    // Cancelling raises the number once and the next line again: the first request gets 2, the
    // following one 4, so a late answer numbered 2 is refused.
    CancelCheck();
    const int requestId = ++m_requestId;
    // Copied at the first queued check and shared by later ones, so the inputs must not change
    // during the preview's life.
    if (!m_shared) {
        auto shared = std::make_shared<SharedInputs>();
        // The restore reads the plan's roots and folders, not the snapshot it was browsing.
        shared->plan = CopyPlanDefinition(m_inputs.plan);
        shared->entries = m_inputs.entries;
        shared->comparisonEntries = m_inputs.comparisonEntries;
        shared->selectedItems = m_inputs.selectedItems;
        shared->isSelection = m_inputs.isSelection;
        m_shared = std::move(shared);
    }
    const std::shared_ptr<const SharedInputs> shared = m_shared;
    const CString checkedFolder = key.folder;
    try {
        m_checkCancel = GetReadQueue().Enqueue(
            [shared, originalLocations, checkedFolder, requestId, window](CancelToken token) {
                if (IsCancelled(token)) return;
                const RestorePreviewInputs inputs{shared->plan, shared->entries, shared->comparisonEntries,
                                                  shared->selectedItems, shared->isSelection};
                std::optional<RestoreDestinationCheck> check =
                    CheckRestoreDestination(inputs, originalLocations, checkedFolder, token);
                if (!check || IsCancelled(token)) return;
                auto* result = new RestoreCheckResult();
                result->requestId = requestId;
                result->originalLocations = originalLocations;
                result->folder = checkedFolder;
                result->check = std::move(*check);
                // Touches no window but to post; the dialog frees what reaches it.
                if (::IsWindow(window) &&
                    ::PostMessageW(window, WM_RESTORE_CHECKED, 0, reinterpret_cast<LPARAM>(result)))
                    return;
                // Reached when the post failed: no message owns the result then.
                delete result;
            });
    } catch (const std::exception&) {
        m_checkCancel.reset();
        return CheckHere(key);  // no queue: the look happens here rather than never
    }
    // Set after queueing succeeded, so a failed Enqueue leaves no destination marked as under way.
    m_checking = key;
    return std::nullopt;
}

RestoreDestinationCheck RestorePreview::CheckNow(bool originalLocations, const CString& folder) {
    const Key key = KeyOf(originalLocations, folder);
    if (const auto known = m_known.find(key); known != m_known.end()) return known->second;
    // A background look at the same destination would be duplicate work; one at another
    // destination goes on and can still be accepted.
    if (m_checking == key) CancelCheck();
    return CheckHere(key);
}

bool RestorePreview::Accept(const RestoreCheckResult& result) {
    // The second test refuses an answer handed in twice, as accepting it leaves the number
    // unchanged but clears m_checking.
    if (result.requestId != m_requestId || !m_checking) return false;
    m_known[KeyOf(result.originalLocations, result.folder)] = result.check;
    m_checking.reset();
    m_checkCancel.reset();
    return true;
}

void RestorePreview::CancelCheck() {
    if (m_checkCancel) m_checkCancel->store(true);
    m_checkCancel.reset();
    m_checking.reset();
    ++m_requestId;  // an answer already posted is no longer current
}
