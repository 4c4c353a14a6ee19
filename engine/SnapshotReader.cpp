/*
 * Lists, reads and relabels the snapshots of a plan; each is a sub-folder of the snapshots folder
 * holding a manifest.json, and the folder's name is its id. Listings and the collection of root
 * ids go through the summary cache, while finding the newest snapshot and reading entries parse
 * the manifest straight into a sink. A snapshot that cannot be read does not fail a listing: it is
 * passed over, with a warning through the hook unless it is the leftover of an interrupted write.
 * Relabelling rewrites the manifest through a temporary file and makes the cache forget it before
 * and after.
 */
#include "engine/SnapshotReader.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "engine/ManifestFile.h"
#include "engine/Paths.h"
#include "engine/SnapshotSummaryCache.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

// While this is null, warnings are dropped; each use in this code tests it first.
EngineWarningFunction EngineWarningHook = nullptr;

namespace {

CString SnapshotsFolderOf(const BackupPlan& plan) {
    return GetRepositoryDataFolder(plan.repositoryFolder) + L"\\snapshots";
}

// The names of the sub-folders of the snapshots folder; false with the error when the folder
// exists but cannot be enumerated. A missing folder is no snapshots.
bool ListSnapshotFolderNames(const BackupPlan& plan, std::vector<CString>& names, CString& error) {
    names.clear();
    const CString folder = SnapshotsFolderOf(plan);

    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        // Taken at once, because the second attribute query below would overwrite it.
        const DWORD attributeError = GetLastError();
        // Only a folder that is really not there means "no snapshots"; anything else (a path too long
        // for the ordinary form, access denied) must not look like an empty repository.
        const bool missing = (attributeError == ERROR_FILE_NOT_FOUND || attributeError == ERROR_PATH_NOT_FOUND) &&
                             GetFileAttributesW(ToExtendedLengthPath(folder)) == INVALID_FILE_ATTRIBUTES;
        if (missing) return true;
        error = FormatSnapshotListingFailure(folder, attributeError);
        return false;
    }

    CFileFind finder;
    BOOL more = finder.FindFile(folder + L"\\*");
    if (!more && finder.GetFindError() != ERROR_FILE_NOT_FOUND && finder.GetFindError() != ERROR_NO_MORE_FILES) {
        error = FormatSnapshotListingFailure(folder, finder.GetFindError());
        return false;
    }
    // A folder that yields no first item at all holds no snapshots; only an enumeration that started
    // and then stopped early is a failure.
    const bool started = more != FALSE;
    while (more) {
        // Moves to the next item and tells whether another follows, so the last item is still
        // handled in the pass where this turns false.
        more = finder.FindNextFile();
        if (finder.IsDots() || !finder.IsDirectory()) continue;
        names.push_back(finder.GetFileName());
    }
    if (started && finder.GetFindError() != 0) {
        // Drops the names found so far, so that a partial list cannot be taken for the whole set.
        names.clear();
        error = FormatSnapshotListingFailure(folder, finder.GetFindError());
        return false;
    }
    return true;
}

// Reads one manifest by its snapshot id; an id never leads out of the snapshots folder.
bool ReadSnapshotManifest(const BackupPlan& plan, const CString& snapshotId, ManifestFacts* facts,
                          ManifestEntrySink* entries, CString& error) {
    // Built before the id is checked only because the error text names it; an invalid id returns
    // without opening anything.
    const CString path = GetManifestPath(plan, snapshotId);
    if (!IsValidSnapshotId(snapshotId)) {
        error.Format(L"Failed to parse snapshot manifest '%s'.", path.GetString());
        return false;
    }
    return ReadManifestFile(path, facts, entries, error);
}

// One manifest's facts and root ids through the summary cache: a parse only when the manifest
// is new or changed since it was last read.
bool ReadSnapshotDigest(const BackupPlan& plan, const CString& snapshotId, ManifestDigest& digest, CString& error) {
    // An invalid id bypasses the cache and gets its error text from the plain read.
    if (!IsValidSnapshotId(snapshotId)) return ReadSnapshotManifest(plan, snapshotId, &digest.facts, nullptr, error);
    // The lambda refers to this call's plan and snapshotId, so it may be used only while Read
    // runs.
    return snapshot_summary_cache::Read(
        GetRepositoryDataFolder(plan.repositoryFolder), snapshotId, GetManifestPath(plan, snapshotId),
        [&](ManifestFacts& facts, ManifestEntrySink& entries, CString& readError) {
            return ReadSnapshotManifest(plan, snapshotId, &facts, &entries, readError);
        },
        digest, error);
}

// A snapshot folder that failed to read: quietly passed over when it is the leftover of an
// interrupted write (it was never a snapshot), reported otherwise.
void PassOverUnreadable(const BackupPlan& plan, const CString& name, const CString& readError, int* skipped) {
    // Tested only after a read has failed. A leftover adds neither a warning nor to the skipped
    // count.
    if (IsSnapshotLeftover(plan, name)) return;
    if (EngineWarningHook)
        EngineWarningHook(FormatString(L"Skipping snapshot '%s': %s", name.GetString(), readError.GetString()));
    if (skipped) ++*skipped;
}

// Gives one warning for each manifest, however many of its entries are damaged.
void WarnAboutDamage(const CString& snapshotId, const std::vector<ManifestDamage>& damaged) {
    if (!damaged.empty() && EngineWarningHook) EngineWarningHook(FormatDamagedEntriesWarning(snapshotId, damaged));
}

// Passes entries on to another sink and keeps the damaged elements for a warning.
class DamageNotingSink : public ManifestEntrySink {
public:
    // Keeps a reference, so the inner sink has to outlive this one.
    explicit DamageNotingSink(ManifestEntrySink& inner) : m_inner(inner) {}
    void Clear() override {
        // Both are emptied together, so the noted damage belongs to the same read as the entries.
        m_inner.Clear();
        damaged.clear();
    }
    void Add(SnapshotEntry&& entry) override { m_inner.Add(std::move(entry)); }
    void Damaged(ManifestDamage&& damage) override {
        // The copy comes before the move; the other way round the list could keep an emptied
        // record.
        damaged.push_back(damage);
        m_inner.Damaged(std::move(damage));
    }
    std::vector<ManifestDamage> damaged;

private:
    ManifestEntrySink& m_inner;
};

}  // namespace

// Empty text for no damage. With three damaged entries the line gives the number 3 and describes
// only the first.
CString FormatDamagedEntriesWarning(const CString& snapshotId, const std::vector<ManifestDamage>& damaged) {
    if (damaged.empty()) return CString();
    const CString first = DescribeManifestDamage(damaged.front());
    if (damaged.size() == 1)
        return FormatString(L"Skipping a damaged entry of snapshot '%s': %s.", snapshotId.GetString(), first.GetString());
    return FormatString(L"Skipping %d damaged entries of snapshot '%s'; the first: %s.", static_cast<int>(damaged.size()),
                        snapshotId.GetString(), first.GetString());
}

CString FormatSnapshotListingFailure(const CString& folder, DWORD code) {
    return WithWindowsErrorText(FormatString(L"Failed to list the snapshots in '%s' (error %lu).", folder.GetString(),
                                             static_cast<unsigned long>(code)),
                                code);
}

// Accepts only what can be a single folder name: no separators, no colon (drive or stream), no
// control characters, and not the two dot names. Dots inside a longer name, as in "a..b", are
// allowed.
bool IsValidSnapshotId(const CString& snapshotId) {
    if (snapshotId.IsEmpty() || snapshotId == L"." || snapshotId == L"..") return false;
    for (int i = 0; i < snapshotId.GetLength(); ++i) {
        const wchar_t ch = snapshotId[i];
        if (ch == L'\\' || ch == L'/' || ch == L':' || ch < 0x20) return false;
    }
    return true;
}

// Only joins text and does not check the id. Callers here test IsValidSnapshotId before they open
// the result.
CString GetManifestPath(const BackupPlan& plan, const CString& snapshotId) {
    return SnapshotsFolderOf(plan) + L"\\" + snapshotId + L"\\manifest.json";
}

// True for an empty folder or one with nothing but manifest.json.tmp, the name ReplaceManifestFile
// writes to. A folder that holds a manifest.json, even a damaged one, is not a leftover, so its
// read failure gets reported.
bool IsSnapshotLeftover(const BackupPlan& plan, const CString& snapshotId) {
    if (!IsValidSnapshotId(snapshotId)) return false;
    const CString folder = SnapshotsFolderOf(plan) + L"\\" + snapshotId;
    CFileFind finder;
    BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
    if (!more) {
        // An empty folder; one that cannot be enumerated is not known to be anything.
        const DWORD findError = finder.GetFindError();
        return findError == ERROR_FILE_NOT_FOUND || findError == ERROR_NO_MORE_FILES;
    }
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots()) continue;
        // One sub-folder or one other file is enough to rule a leftover out.
        if (finder.IsDirectory() || finder.GetFileName().CompareNoCase(L"manifest.json.tmp") != 0) return false;
    }
    // An enumeration that broke off leaves the content unknown, so the folder is not called a
    // leftover.
    return finder.GetFindError() == 0;
}

// Parses the manifest on each call, without going through the summary cache.
bool ReadManifestFacts(const BackupPlan& plan, const CString& snapshotId, ManifestFacts& facts, CString& error) {
    return ReadSnapshotManifest(plan, snapshotId, &facts, nullptr, error);
}

// Fails only when the snapshots folder cannot be enumerated. skipped may be null; it counts the
// unreadable snapshots other than leftovers.
bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, int* skipped, CString& error) {
    summaries.clear();
    if (skipped) *skipped = 0;
    std::vector<CString> names;
    if (!ListSnapshotFolderNames(plan, names, error)) return false;

    for (const CString& name : names) {
        SnapshotSummary summary;
        // The folder's name is the id: the one every later operation opens the snapshot by.
        summary.id = name;
        ManifestDigest digest;
        CString readError;
        if (!ReadSnapshotDigest(plan, name, digest, readError)) {
            PassOverUnreadable(plan, name, readError, skipped);
            continue;
        }
        const ManifestFacts& facts = digest.facts;
        // A label equal to the id counts as no label, so GetSnapshotDisplayName falls back to the
        // formatted id.
        if (!facts.label.IsEmpty() && facts.label != summary.id) summary.label = facts.label;
        // Otherwise source and origin keep the defaults of SnapshotSummary.
        if (facts.hasOriginDetails) {
            summary.source = facts.source;
            summary.origin = facts.origin;
        }
        summary.directories = facts.directories;
        summary.files = facts.files;
        summary.storedObjects = facts.storedObjects;
        summary.changed = facts.changed;
        summary.newFiles = facts.newFiles;
        summary.modifiedFiles = facts.modifiedFiles;
        summary.deletedFiles = facts.deletedFiles;
        summary.countsText.Format(L"%d files, %d dirs", summary.files, summary.directories);
        summaries.push_back(std::move(summary));
    }
    // Receives all folder names, including those passed over above, once every manifest has been
    // tried.
    snapshot_summary_cache::Settle(GetRepositoryDataFolder(plan.repositoryFolder), names);
    // Newest first by comparing ids as text. This matches time order for ids in the form
    // FormatSnapshotId reads, since their fields run from year to millisecond at fixed widths.
    std::sort(summaries.begin(), summaries.end(),
              [](const SnapshotSummary& a, const SnapshotSummary& b) { return b.id < a.id; });
    return true;
}

bool CollectSnapshotRootIds(const BackupPlan& plan, std::set<CString>& rootIds, CString& error) {
    rootIds.clear();
    std::vector<CString> names;
    if (!ListSnapshotFolderNames(plan, names, error)) return false;
    for (const CString& name : names) {
        if (!IsValidSnapshotId(name)) continue;
        ManifestDigest digest;
        CString readError;
        // The result is not tested: an unreadable manifest adds whatever root ids reached the
        // digest, perhaps none, and neither fails the collection nor gives a warning.
        ReadSnapshotDigest(plan, name, digest, readError);
        rootIds.insert(digest.rootIds.begin(), digest.rootIds.end());
    }
    snapshot_summary_cache::Settle(GetRepositoryDataFolder(plan.repositoryFolder), names);
    return true;
}

bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, CString& error) {
    return ListSnapshots(plan, summaries, nullptr, error);
}

bool FindNewestSnapshot(const BackupPlan& plan, SnapshotSummary& newest, bool& found, ManifestEntrySink& entries,
                        CString& error) {
    newest = SnapshotSummary();
    found = false;
    // Emptied before anything can fail, so the caller's sink holds no entries of an earlier read
    // when there is no snapshot.
    entries.Clear();
    std::vector<CString> names;
    if (!ListSnapshotFolderNames(plan, names, error)) return false;
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return b < a; });
    // Newest first; only the first readable one is read in full.
    for (const CString& name : names) {
        ManifestFacts facts;
        CString readError;
        // A new one for each candidate, so the warning below speaks only of the snapshot that was
        // finally read.
        DamageNotingSink noting(entries);
        if (!ReadSnapshotManifest(plan, name, &facts, &noting, readError)) {
            PassOverUnreadable(plan, name, readError, nullptr);
            continue;
        }
        WarnAboutDamage(name, noting.damaged);
        newest.id = name;
        if (!facts.label.IsEmpty() && facts.label != name) newest.label = facts.label;
        found = true;
        return true;
    }
    // No snapshots, or none that can be read, is a success with found false; callers have to look
    // at both.
    return true;
}

// This form sends the damage to the warning hook; the one below hands it to the caller and warns
// of nothing.
bool ReadSnapshotEntries(const BackupPlan& plan, const CString& snapshotId, std::vector<SnapshotEntry>& entries,
                         CString& error) {
    std::vector<ManifestDamage> damaged;
    if (!ReadSnapshotEntries(plan, snapshotId, entries, &damaged, error)) return false;
    WarnAboutDamage(snapshotId, damaged);
    return true;
}

bool ReadSnapshotEntries(const BackupPlan& plan, const CString& snapshotId, std::vector<SnapshotEntry>& entries,
                         std::vector<ManifestDamage>* damaged, CString& error) {
    entries.clear();
    if (damaged) damaged->clear();
    // An empty id means no snapshot and gives an empty list, not an error. SetSnapshotLabel
    // refuses it instead.
    if (snapshotId.IsEmpty()) return true;
    EntryListSink sink(entries, damaged);
    return ReadSnapshotManifest(plan, snapshotId, nullptr, &sink, error);
}

namespace {

// The steps of SetSnapshotLabel: the manifest's bytes, its JSON object, and the file replaced
// through a temporary file beside it. Each names the manifest in its error.
bool ReadManifestBytes(const CString& path, std::string& bytes, CString& error) {
    CFile file;
    // Open reports its failure through this object and its return value, so m_lOsError supplies
    // the system's text.
    CFileException openError(0, CString(), "");
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &openError)) {
        error = WithWindowsErrorText(FormatString(L"Failed to open snapshot manifest '%s'.", path.GetString()),
                                     openError.m_lOsError);
        return false;
    }
    try {
        const ULONGLONG length = file.GetLength();
        // The limit of 2,147,483,647 bytes keeps the length within the UINT that Read takes. The
        // exception is caught just below and ends as an ordinary read error.
        if (length > 0x7FFFFFFFull) throw CFileException(ERROR_FILE_TOO_LARGE, path, "too large");
        bytes.resize(static_cast<size_t>(length));
        size_t done = 0;
        // A read may return less than asked for. If the file shrank after GetLength, say from 1000
        // bytes to 600, the next read gives 0 and the text is cut to the 600 that arrived.
        while (done < bytes.size()) {
            const UINT got = file.Read(bytes.data() + done, static_cast<UINT>(bytes.size() - done));
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
        file.Close();
    } catch (const CFileException& e) {
        file.Abort();
        error = WithWindowsErrorText(FormatString(L"Failed to read snapshot manifest '%s'.", path.GetString()),
                                     e.m_lOsError);
        return false;
    } catch (const std::exception&) {
        // Reached for failures such as running out of memory in resize, which carry no Windows
        // error code.
        file.Abort();
        error.Format(L"Failed to read snapshot manifest '%s'.", path.GetString());
        return false;
    }
    return true;
}

bool ParseManifestObject(const std::string& bytes, const CString& path, JsonValue& document, CString& error) {
    // Nested deeper than any manifest is refused like a syntax error.
    if (!ParseJsonText(bytes, document)) {
        error.Format(L"Failed to parse snapshot manifest '%s'.", path.GetString());
        return false;
    }
    // An array or a plain number is valid JSON too, but setting the label needs an object.
    if (!document.is_object()) {
        error.Format(L"Snapshot manifest '%s' is not a JSON object.", path.GetString());
        return false;
    }
    return true;
}

// The old manifest stays in place until the new one is completely written and closed. A failure
// before the move therefore leaves it as it was, and the temporary file is deleted.
bool ReplaceManifestFile(const CString& path, const std::string& text, CString& error) {
    // In the same folder and so normally on the same volume, where the move is a rename and not a
    // copy.
    const CString tempPath = path + L".tmp";
    {
        CFile file;
        CFileException openError(0, CString(), "");
        if (!file.Open(tempPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary,
                       &openError)) {
            error = WithWindowsErrorText(FormatString(L"Failed to save snapshot manifest '%s'.", path.GetString()),
                                         openError.m_lOsError);
            return false;
        }
        try {
            size_t done = 0;
            while (done < text.size()) {
                // At most 1 GiB at a time, which fits a UINT: 2.5 GiB would take three writes. The
                // brackets around std::min keep a min macro from windows.h from expanding.
                const UINT chunk = static_cast<UINT>((std::min)(text.size() - done, static_cast<size_t>(1u << 30)));
                file.Write(text.data() + done, chunk);
                done += chunk;
            }
            // Closed inside the try, so an error that shows up only on closing also stops the
            // replacement. The exclusive handle has to be gone before the move.
            file.Close();
        } catch (const std::exception& e) {
            // Other exceptions have no Windows error code, so 0 is passed for them.
            const auto* fileError = dynamic_cast<const CFileException*>(&e);
            // Comes before the delete, which would fail while the exclusive handle is open.
            file.Abort();
            DeleteFileW(tempPath);
            error = WithWindowsErrorText(FormatString(L"Failed to save snapshot manifest '%s'.", path.GetString()),
                                         fileError ? fileError->m_lOsError : 0);
            return false;
        }
    }
    if (!MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        // Saved first, because DeleteFileW may change the last error.
        const DWORD code = GetLastError();
        DeleteFileW(tempPath);
        error = WithWindowsErrorText(FormatString(L"Failed to update snapshot manifest '%s'.", path.GetString()), code);
        return false;
    }
    return true;
}

}  // namespace

bool SetSnapshotLabel(const BackupPlan& plan, const CString& snapshotId, const CString& label, CString& error) {
    if (snapshotId.IsEmpty()) {
        error = L"No snapshot is selected.";
        return false;
    }
    const CString path = GetManifestPath(plan, snapshotId);
    if (!IsValidSnapshotId(snapshotId)) {
        error.Format(L"Failed to open snapshot manifest '%s'.", path.GetString());
        return false;
    }

    std::string bytes;
    if (!ReadManifestBytes(path, bytes, error)) return false;
    // An empty file gets its own message here; the parser would only call it a syntax error.
    if (bytes.empty()) {
        error.Format(
            L"Snapshot manifest '%s' is empty (0 bytes). Refusing to rename - investigate and restore the file before "
            L"retrying.",
            path.GetString());
        return false;
    }

    JsonValue document;
    if (!ParseManifestObject(bytes, path, document, error)) return false;
    // Replaces the label or adds it; the document's other members are written back with it. An
    // empty label makes the listing show the formatted id again.
    document["label"] = ToUtf8(label);
    std::string text;
    if (!SerializeJson(document, text)) {
        error.Format(L"Failed to save snapshot manifest '%s'.", path.GetString());
        return false;
    }
    // Read again however close in time and size the new manifest is to the old one, also by a
    // listing that runs while it is replaced.
    const CString dataFolder = GetRepositoryDataFolder(plan.repositoryFolder);
    snapshot_summary_cache::Forget(dataFolder, snapshotId);
    // If this fails, the earlier Forget costs no more than another parse of the unchanged
    // manifest.
    if (!ReplaceManifestFile(path, text, error)) return false;
    // Drops what a listing may have cached from the old manifest between the first Forget and the
    // replacement.
    snapshot_summary_cache::Forget(dataFolder, snapshotId);
    return true;
}

// Shows an id made of a UTC time as local time, for example T12-30-45.123Z as 14:30 (UTC 12:30) in
// a zone two hours ahead. An id that does not fit the pattern comes back unchanged.
CString FormatSnapshotId(const CString& snapshotId) {
    // Makes the fixed positions read below, up to 16, valid.
    if (snapshotId.GetLength() < 20) return snapshotId;
    if (snapshotId[4] != L'-' || snapshotId[7] != L'-' || snapshotId[13] != L'-' || snapshotId[16] != L'-' ||
        snapshotId[10] != L'T')
        return snapshotId;
    int v[7] = {};
    // All seven numbers have to be read. The count does not cover what follows the milliseconds,
    // so an id with a suffix is still formatted.
    if (swscanf(snapshotId.GetString(), L"%4d-%2d-%2dT%2d-%2d-%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                &v[6]) != 7)
        return snapshotId;
    for (const int value : v) {
        // Checked before narrowing: a field such as "-5" scans as a negative number and would turn
        // into 65531 as a WORD.
        if (value < 0 || value > 0xFFFF) return snapshotId;
    }
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(v[0]);
    utc.wMonth = static_cast<WORD>(v[1]);
    utc.wDay = static_cast<WORD>(v[2]);
    utc.wHour = static_cast<WORD>(v[3]);
    utc.wMinute = static_cast<WORD>(v[4]);
    utc.wSecond = static_cast<WORD>(v[5]);
    utc.wMilliseconds = static_cast<WORD>(v[6]);
    SYSTEMTIME local{};
    // Uses the current time zone. It also refuses impossible values such as month 13, and the id
    // is then shown as it is.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return snapshotId;
    // Seconds are left out, so two snapshots of the same minute get the same text. The date is the
    // local one, which near midnight can differ from the UTC date.
    return FormatString(L"%04u-%02u-%02u %02u:%02u (UTC %02u:%02u)", static_cast<unsigned>(local.wYear),
                        static_cast<unsigned>(local.wMonth), static_cast<unsigned>(local.wDay),
                        static_cast<unsigned>(local.wHour), static_cast<unsigned>(local.wMinute),
                        static_cast<unsigned>(utc.wHour), static_cast<unsigned>(utc.wMinute));
}

CString GetSnapshotDisplayName(const CString& label, const CString& snapshotId) {
    return label.IsEmpty() ? FormatSnapshotId(snapshotId) : label;
}
