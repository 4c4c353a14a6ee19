// Snapshot manifests read and written in one pass, without a document tree in memory: a
// manifest holds one element per file of a plan, and a tree of the whole file would take
// several times the text's size. The bytes written are those of the JSON document layer's
// pretty printer (keys in byte order, two-space indentation, byte-order mark).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// What the snapshot list takes from a manifest's top level. Members are taken only with their
// expected JSON type; when a key appears twice the later one counts, as in a parsed document.
struct ManifestFacts {
    CString label;                 // "label" when it is a string
    CString origin;                // top-level "origin" when it is a string
    bool hasOriginDetails = false; // "originDetails" is an object
    CString source;                // its "source" when that is a string
    // "summary"."key" when "summary" is an object and the member an integer, else the
    // top-level key, else 0; taken to 32 bits. Keys: directories, files, storedObjects,
    // changed, new, modified, deleted.
    int directories = 0;
    int files = 0;
    int storedObjects = 0;
    int changed = 0;
    int newFiles = 0;
    int modifiedFiles = 0;
    int deletedFiles = 0;
};

// One element of a manifest's "entries" that does not name an item and its content, and so is
// left out of what a reader gets.
struct ManifestDamage {
    int index = 0;         // counted from 1 among the elements of "entries"
    CString member;        // "rootId", "relativePath", "type" or "hash"; empty: the element is no object
    CString relativePath;  // its "relativePath" when it has one
    CString hash;          // its "hash" when that is "sha256:" and 64 hex digits: an object still referred to
};
// "entry 3 has no valid "type"" or "entry 3 is not an object".
CString DescribeManifestDamage(const ManifestDamage& damage);

// Receives the entries of a manifest as they are read. Clear drops what came so far (a manifest
// that turns out unreadable, or a second "entries" array, which replaces the first), damaged
// elements included.
class ManifestEntrySink {
public:
    virtual ~ManifestEntrySink() = default;
    virtual void Clear() = 0;
    virtual void Add(SnapshotEntry&& entry) = 0;
    virtual void Damaged(ManifestDamage&&) {}
};

class EntryListSink : public ManifestEntrySink {
public:
    explicit EntryListSink(std::vector<SnapshotEntry>& entries, std::vector<ManifestDamage>* damaged = nullptr)
        : m_entries(entries), m_damaged(damaged) {}
    void Clear() override {
        m_entries.clear();
        if (m_damaged) m_damaged->clear();
    }
    void Add(SnapshotEntry&& entry) override { m_entries.push_back(std::move(entry)); }
    void Damaged(ManifestDamage&& damage) override {
        if (m_damaged) m_damaged->push_back(std::move(damage));
    }

private:
    std::vector<SnapshotEntry>& m_entries;
    std::vector<ManifestDamage>* m_damaged;
};

// Reads and checks a manifest. A manifest is readable when it is a JSON object with an
// "entries" array. An element of that array is an entry only when it is an object with a
// non-empty "rootId", a "relativePath", a "type" of "file" or "directory" and, for a file, a
// "hash" of "sha256:" and 64 hex digits: what names an item and its content. Any other element
// is damaged: it is left out and reported to the sink, and the good entries are read all the
// same, so that one bad element never hides a whole snapshot. Other members keep their
// defaults when absent or of another type (a "size" that is no integer is 0). Errors:
//   "Failed to parse snapshot manifest '%s'." (missing, unreadable, too large, not JSON, not an object)
//   "Snapshot manifest is missing an entries array."
// entries (optional) receives the items in manifest order; facts (optional) the top level.
bool ReadManifestFile(const CString& path, ManifestFacts* facts, ManifestEntrySink* entries, CString& error);

// Writes a manifest to a file front to back. The caller gives every member of every object
// in ascending byte order of the keys, as the document layer would order them.
class JsonStreamWriter {
public:
    JsonStreamWriter() = default;
    ~JsonStreamWriter();
    JsonStreamWriter(const JsonStreamWriter&) = delete;
    JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;

    // Creates (replaces) the file, not shared, and writes the byte-order mark.
    bool Open(const CString& path);
    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key = nullptr);
    void EndArray();
    void String(const char* key, const CString& value);
    void Integer(const char* key, int64_t value);
    void Unsigned(const char* key, uint64_t value);
    void Boolean(const char* key, bool value);
    // Flushes and closes; false when any write failed on the way.
    bool Close();
    // Closes without caring (a failed save).
    void Abort();
    // The Windows error of the first write, flush or close that failed (0: none, or no system call).
    DWORD SystemError() const { return m_systemError; }

private:
    void BeforeValue(const char* key);
    void Raw(const char* text, size_t length);
    void Raw(const std::string& text) { Raw(text.data(), text.size()); }
    void Quoted(const std::string& utf8);
    void Indent();
    void Flush();

    void Fail(DWORD systemError);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_failed = false;
    DWORD m_systemError = 0;
    std::string m_buffer;
    struct Level {
        bool array = false;
        bool empty = true;
    };
    std::vector<Level> m_levels;
};
