// Small repositories for the maintenance, restore, compare and cleanup tests: real snapshots of
// a source folder dated through TERVANE_SNAPSHOT_TIME_UTC, hand-written manifests, and helpers
// to look at the object store.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/SnapshotFixture.h"

// Makes snapshots with a chosen id, either real ones taken by the engine or manifests written by
// hand, then reads their entries back through the engine and lists what lies in the object store.
// The base fixture has already created the source folder and saved the plan, and all paths here
// derive from that plan. A test first calls SnapshotAt or WriteManifest, then Entries or EntryOf,
// and can hand the entry to ObjectOf to reach its stored bytes. The helpers keep no state of their
// own.
class RepoFixture : public SnapshotFixture {
protected:
    // A real snapshot whose id is the given time ("2024-05-01T10-00-00.000Z").
    CString SnapshotAt(const wchar_t* id, const wchar_t* label = L"", SnapshotOrigin origin = SnapshotOrigin::Manual) {
        // Must stay alive while Snapshot runs; the old value comes back when this method returns,
        // so later snapshots don't inherit the time.
        ScopedEnvironment time(L"TERVANE_SNAPSHOT_TIME_UTC", id);
        const SnapshotCreateResult result = Snapshot(label, origin);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a void function. After a
        // failure the id is still returned.
        EXPECT_TRUE(result.created) << "no snapshot at " << ToUtf8(id);
        EXPECT_EQ(CString(id), result.snapshotId);
        return result.snapshotId;
    }

    CString SnapshotsFolder() const { return DataFolder() + L"\\snapshots"; }
    CString ObjectsFolder() const { return DataFolder() + L"\\objects"; }

    // Writes snapshots\<id>\manifest.json with the given bytes, as another program might have left it.
    void WriteManifestBytes(const CString& id, const std::string& bytes) const {
        ASSERT_TRUE(WriteBytes(SnapshotsFolder() + L"\\" + id + L"\\manifest.json", bytes));
    }

    // A hand-written manifest: the listing reads source, label and changed; entries as given.
    void WriteManifest(const CString& id, const char* source, const char* label = "", int changed = 0,
                       const nlohmann::json& entries = nlohmann::json::array()) const {
        // The files and directories counts stay 0 whatever entries holds, so a test must not
        // expect the summary to match the entries.
        nlohmann::json manifest = {
            {"schemaVersion", 1},
            {"snapshotId", ToUtf8(id)},
            {"label", label},
            {"origin", "user"},
            {"kind", "baseline"},
            {"originDetails", {{"source", source}}},
            {"summary", {{"changed", changed}, {"files", 0}, {"directories", 0}}},
            {"entries", entries},
        };
        WriteManifestBytes(id, manifest.dump());
    }

    static nlohmann::json FileEntry(const char* relativePath, const std::string& hex, int64_t size,
                                    const char* lastWriteUtc = "2024-01-01T00:00:00Z", const char* rootId = "root-01") {
        // Pass the bare hex digits; the prefix is added here and ObjectOf cuts those seven
        // characters off again.
        return {{"rootId", rootId}, {"relativePath", relativePath}, {"type", "file"}, {"status", "new"},
                {"size", size},     {"lastWriteUtc", lastWriteUtc}, {"hash", "sha256:" + hex}};
    }
    static nlohmann::json FolderEntry(const char* relativePath, const char* rootId = "root-01") {
        return {{"rootId", rootId}, {"relativePath", relativePath}, {"type", "directory"}, {"status", "new"},
                {"size", 0},        {"lastWriteUtc", "2024-01-01T00:00:00Z"}};
    }

    std::vector<SnapshotEntry> Entries(const CString& id) const {
        std::vector<SnapshotEntry> entries;
        CString error;
        EXPECT_TRUE(ReadSnapshotEntries(plan, id, entries, error)) << error.GetString();
        return entries;
    }
    SnapshotEntry EntryOf(const CString& id, const wchar_t* relativePath) const {
        // Compares the path but not the root id, so with the same path under two roots the first
        // entry wins.
        for (const SnapshotEntry& entry : Entries(id))
            if (entry.relativePath == relativePath) return entry;
        ADD_FAILURE() << "no entry " << ToUtf8(relativePath);
        return SnapshotEntry();
    }

    // Object path of an entry's "sha256:" hash.
    CString ObjectOf(const SnapshotEntry& entry) const { return GetObjectPath(plan, entry.hash.Mid(7)); }
    // The object file names in the store, sorted.
    std::vector<CString> ObjectNames() const {
        std::vector<CString> names;
        WIN32_FIND_DATAW data;
        // The store is walked two levels deep, objects\folder\file. A store that does not exist
        // yet gives an empty list, not a failure.
        HANDLE outer = FindFirstFileW((ObjectsFolder() + L"\\*").GetString(), &data);
        if (outer == INVALID_HANDLE_VALUE) return names;
        // Folders are collected first because the inner search reuses the same data buffer.
        std::vector<CString> folders;
        do {
            // The dot test drops "." and "..", which would otherwise lead the inner search back
            // into the store itself or its parent.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != L'.')
                folders.push_back(ObjectsFolder() + L"\\" + data.cFileName);
        } while (FindNextFileW(outer, &data));
        FindClose(outer);
        for (const CString& folder : folders) {
            HANDLE inner = FindFirstFileW((folder + L"\\*").GetString(), &data);
            if (inner == INVALID_HANDLE_VALUE) continue;
            do {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
            } while (FindNextFileW(inner, &data));
            FindClose(inner);
        }
        // Windows promises no order for a directory search, so sorting is what lets tests compare
        // whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};
