#include "engine/SnapshotSummaryCache.h"

#include <windows.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/JsonDocument.h"
#include "engine/Paths.h"

namespace {

// Bumped whenever what a manifest gives the cache changes meaning: a file of another
// format is ignored and rebuilt.
constexpr int64_t kFormat = 1;

struct Entry {
    ManifestStamp stamp;
    bool readable = false;
    CString error;  // when not readable
    ManifestDigest digest;
};

struct Repository {
    bool loaded = false;  // the cache file has been read (or found missing)
    bool changed = false; // what would be written differs from the file
    std::map<CString, Entry> entries;  // by snapshot id
    std::set<CString> reading;         // snapshot ids being read by some thread now
};

std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}
// One writer of cache files at a time in this process, so that the last one written holds
// the newest state.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}
// Signalled whenever a thread has finished reading a manifest.
std::condition_variable& ReadingDone() {
    static std::condition_variable signal;
    return signal;
}
std::map<CString, Repository>& Repositories() {
    static std::map<CString, Repository> repositories;
    return repositories;
}

// Collects the root ids of a manifest's items as the reader hands them over, including those
// of a second "entries" array and of items read before a failure.
class RootIdSink : public ManifestEntrySink {
public:
    void Clear() override {}
    void Add(SnapshotEntry&& entry) override { m_ids.insert(entry.rootId); }
    std::vector<CString> Ids() const { return std::vector<CString>(m_ids.begin(), m_ids.end()); }

private:
    std::set<CString> m_ids;
};

const char* const kCountKeys[7] = {"directories", "files", "storedObjects", "changed", "new", "modified", "deleted"};

int* CountField(ManifestFacts& facts, int index) {
    int* const fields[7] = {&facts.directories,   &facts.files,        &facts.storedObjects, &facts.changed,
                            &facts.newFiles,      &facts.modifiedFiles, &facts.deletedFiles};
    return fields[index];
}

JsonValue ToJson(const Entry& entry) {
    JsonValue item = JsonValue::object();
    ManifestFacts facts = entry.digest.facts;
    item["size"] = entry.stamp.size;
    item["lastWrite"] = entry.stamp.lastWrite;
    item["label"] = ToUtf8(facts.label);
    item["origin"] = ToUtf8(facts.origin);
    item["hasOriginDetails"] = facts.hasOriginDetails;
    item["source"] = ToUtf8(facts.source);
    for (int i = 0; i < 7; ++i) item[kCountKeys[i]] = *CountField(facts, i);
    JsonValue ids = JsonValue::array();
    for (const CString& id : entry.digest.rootIds) ids.push_back(ToUtf8(id));
    item["rootIds"] = std::move(ids);
    return item;
}

bool ReadUnsigned(const JsonValue& item, const char* key, uint64_t& out) {
    const JsonValue* member = JsonFindMember(&item, key);
    int64_t value = 0;
    if (!member || !JsonGetInt64(*member, value) || value < 0) return false;
    out = static_cast<uint64_t>(value);
    return true;
}

// One entry of the file; false when it lacks what identifies the manifest it stands for.
bool FromJson(const JsonValue& item, Entry& entry) {
    if (!item.is_object()) return false;
    if (!ReadUnsigned(item, "size", entry.stamp.size) || !ReadUnsigned(item, "lastWrite", entry.stamp.lastWrite))
        return false;
    ManifestFacts& facts = entry.digest.facts;
    facts.label = JsonReadString(&item, "label");
    facts.origin = JsonReadString(&item, "origin");
    facts.hasOriginDetails = JsonReadBool(&item, "hasOriginDetails", false);
    facts.source = JsonReadString(&item, "source");
    for (int i = 0; i < 7; ++i) *CountField(facts, i) = static_cast<int>(JsonReadInt64(&item, kCountKeys[i], 0));
    if (const JsonValue* ids = JsonFindMember(&item, "rootIds"); ids && ids->is_array()) {
        std::set<CString> sorted;
        for (const JsonValue& id : *ids)
            if (id.is_string()) sorted.insert(FromUtf8(id.get<std::string>()));
        entry.digest.rootIds.assign(sorted.begin(), sorted.end());
    }
    entry.readable = true;
    return true;
}

std::map<CString, Entry> LoadCacheFile(const CString& repositoryDataFolder) {
    std::map<CString, Entry> entries;
    const JsonDocumentPtr document = LoadJsonFile(GetSnapshotSummaryCachePath(repositoryDataFolder));
    if (!document || !document->is_object()) return entries;
    if (JsonReadInt64(document.get(), "format", 0) != kFormat) return entries;
    const JsonValue* snapshots = JsonFindMember(document.get(), "snapshots");
    if (!snapshots || !snapshots->is_object()) return entries;
    try {
        for (auto it = snapshots->begin(); it != snapshots->end(); ++it) {
            Entry entry;
            if (FromJson(it.value(), entry)) entries.emplace(FromUtf8(it.key()), std::move(entry));
        }
    } catch (const std::exception&) {
        entries.clear();  // a text that does not convert: rebuilt from the manifests
    }
    return entries;
}

// The repository's state, its cache file read on first use. Called and returns with the
// state lock held; the file is read without it.
Repository& LoadedRepository(std::unique_lock<std::mutex>& lock, const CString& repositoryDataFolder) {
    Repository& repository = Repositories()[repositoryDataFolder];
    if (repository.loaded) return repository;
    lock.unlock();
    std::map<CString, Entry> fromFile = LoadCacheFile(repositoryDataFolder);
    lock.lock();
    Repository& now = Repositories()[repositoryDataFolder];
    if (!now.loaded) {
        // What this process read meanwhile is at least as new as the file.
        for (auto& [id, entry] : fromFile) now.entries.emplace(id, std::move(entry));
        now.loaded = true;
    }
    return now;
}

}  // namespace

bool ReadManifestStamp(const CString& path, ManifestStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ToExtendedLengthPath(path), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.lastWrite =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

CString GetSnapshotSummaryCachePath(const CString& repositoryDataFolder) {
    return JoinPath(repositoryDataFolder, L"snapshot-summaries.json");
}

namespace snapshot_summary_cache {

bool Read(const CString& repositoryDataFolder, const CString& snapshotId, const CString& manifestPath,
          const ManifestDigestReader& reader, ManifestDigest& digest, CString& error) {
    digest = ManifestDigest();
    ManifestStamp before;
    const bool stamped = ReadManifestStamp(manifestPath, before);
    if (stamped) {
        std::unique_lock<std::mutex> lock(StateMutex());
        for (;;) {
            Repository& repository = LoadedRepository(lock, repositoryDataFolder);
            const auto found = repository.entries.find(snapshotId);
            if (found != repository.entries.end() && found->second.stamp == before) {
                digest = found->second.digest;
                error = found->second.error;
                return found->second.readable;
            }
            // Another thread reads this manifest now (the save's listing on the UI thread beside
            // the document's on the read queue, both walking the same folders): its answer is
            // this one's, read once.
            if (repository.reading.insert(snapshotId).second) break;
            ReadingDone().wait(lock);
        }
    }
    // The mark goes whatever happens below, so that nobody waits for a read that ended.
    struct ReadingMark {
        const CString* folder = nullptr;
        const CString* id = nullptr;
        ~ReadingMark() {
            if (!folder) return;
            std::lock_guard<std::mutex> lock(StateMutex());
            Repositories()[*folder].reading.erase(*id);
            ReadingDone().notify_all();
        }
    } mark;
    if (stamped) {
        mark.folder = &repositoryDataFolder;
        mark.id = &snapshotId;
    }

    RootIdSink rootIds;
    const bool readable = reader(digest.facts, rootIds, error);
    digest.rootIds = rootIds.Ids();

    // Kept only when the manifest read is the one stamped: a file replaced while it was read
    // is read again next time.
    ManifestStamp after;
    const bool same = stamped && ReadManifestStamp(manifestPath, after) && after == before;
    std::unique_lock<std::mutex> lock(StateMutex());
    Repository& repository = LoadedRepository(lock, repositoryDataFolder);
    const auto found = repository.entries.find(snapshotId);
    const bool wasReadable = found != repository.entries.end() && found->second.readable;
    if (!same) {
        if (found != repository.entries.end()) repository.entries.erase(found);
        repository.changed = repository.changed || wasReadable;
        return readable;
    }
    Entry entry;
    entry.stamp = before;
    entry.readable = readable;
    entry.error = readable ? CString() : error;
    entry.digest = digest;
    repository.entries[snapshotId] = std::move(entry);
    repository.changed = repository.changed || readable || wasReadable;
    return readable;
}

void Settle(const CString& repositoryDataFolder, const std::vector<CString>& presentIds) {
    std::lock_guard<std::mutex> writing(WriteMutex());
    JsonValue document = JsonValue::object();
    {
        std::unique_lock<std::mutex> lock(StateMutex());
        const auto at = Repositories().find(repositoryDataFolder);
        if (at == Repositories().end()) return;
        Repository& repository = at->second;
        const std::set<CString> present(presentIds.begin(), presentIds.end());
        for (auto it = repository.entries.begin(); it != repository.entries.end();) {
            if (present.count(it->first) != 0) {
                ++it;
                continue;
            }
            repository.changed = repository.changed || it->second.readable;
            it = repository.entries.erase(it);
        }
        if (!repository.changed) return;
        repository.changed = false;
        JsonValue snapshots = JsonValue::object();
        try {
            for (const auto& [id, entry] : repository.entries)
                if (entry.readable) snapshots[ToUtf8(id)] = ToJson(entry);
        } catch (const std::exception&) {
            return;  // out of memory: the file stays as it is
        }
        document["format"] = kFormat;
        document["snapshots"] = std::move(snapshots);
    }
    // A failed write (a read-only repository, a full disk) leaves the old file, which is
    // checked entry by entry anyway.
    JsonNodeRef file{std::make_shared<JsonValue>(std::move(document)), {}};
    file.SaveAtomic(GetSnapshotSummaryCachePath(repositoryDataFolder));
}

void Forget(const CString& repositoryDataFolder, const CString& snapshotId) {
    std::lock_guard<std::mutex> lock(StateMutex());
    const auto at = Repositories().find(repositoryDataFolder);
    if (at == Repositories().end()) return;
    const auto found = at->second.entries.find(snapshotId);
    if (found == at->second.entries.end()) return;
    at->second.changed = at->second.changed || found->second.readable;
    at->second.entries.erase(found);
}

void ClearMemory() {
    std::lock_guard<std::mutex> lock(StateMutex());
    Repositories().clear();
}

}  // namespace snapshot_summary_cache
