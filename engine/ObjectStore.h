// The content-addressed object store: one file per distinct content under
// "objects\hh\<64 hex digits>" of the repository data folder.
//
// A new object is written once: its bytes go into a temporary file in the small "staging"
// folder while they are read and hashed, and the file is then renamed to the object's name
// without replacing anything. A rename that finds the name taken means the object is there,
// so storing a new content costs one look-up in the large object folder. An object that is
// there is trusted only as far as its size goes: one of another size than the content it
// names is damaged, and is written again from the file being stored.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/FwString.h"

// "<repositoryDataFolder>\objects\hh\hex" (ordinary form).
CString GetObjectPathInDataFolder(const CString& repositoryDataFolder, const CString& hex);
// "<repositoryDataFolder>\staging": the temporary files of objects being written.
CString GetStagingFolder(const CString& repositoryDataFolder);

// How one content reached the store.
struct StoreOutcome {
    bool stored = false;    // this call wrote the object file (new, missing, or damaged)
    bool replaced = false;  // an object file of that name was there with another size and was written again
};

// One file's content as it was read.
struct FileContent {
    CString hex;         // SHA-256, 64 lower-case hex digits
    uint64_t bytes = 0;  // bytes read and hashed
};

// Reads sourcePath once, hashing it; with writeObject also stores the bytes it reads (when the
// content is likely new), else only looks the finished hash up and stores the content when its
// object is missing or damaged (reading the file a second time).
// transient: the file could not be opened (locked, vanished) or changed while it was read; no
// error text then. Errors: "Failed to hash '%s'.", "Failed to copy '%s' into object store.",
// "Failed to finalize object '%s'.", folder creation errors.
bool StoreFileContent(const CString& sourcePath, const CString& repositoryDataFolder, bool writeObject,
                      FileContent& content, StoreOutcome& outcome, bool& transient, CString& error);

// Makes sure the object named 'hex' exists, copying sourcePath into the store when it does not
// (or when the object there has another size than the source). Only content that hashes to
// 'hex' goes in: a source that no longer does is transient.
// stored: this call (or a writer that won a race) created the object.
// transient: the failure may pass on a retry (source locked, vanished, or changed while copied); no error text then.
bool PutObject(const CString& sourcePath, const CString& repositoryDataFolder, const CString& hex, bool& stored,
               bool& transient, CString& error);
