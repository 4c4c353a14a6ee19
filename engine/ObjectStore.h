// The content-addressed object store: one file per distinct content under
// "objects\hh\<64 hex digits>" of the repository data folder.
#pragma once

#include "framework/FwString.h"

// Makes sure the object named 'hex' exists, copying sourcePath into the store when it does not.
// The copy is hashed before it is moved into place, so an object always holds the content its name says.
// stored: this call (or a writer that won a race) created the object.
// transient: the failure may pass on a retry (source locked, vanished, or changed while copied); no error text then.
bool PutObject(const CString& sourcePath, const CString& repositoryDataFolder, const CString& hex, bool& stored,
               bool& transient, CString& error);

// "<repositoryDataFolder>\objects\hh\hex" (ordinary form).
CString GetObjectPathInDataFolder(const CString& repositoryDataFolder, const CString& hex);
