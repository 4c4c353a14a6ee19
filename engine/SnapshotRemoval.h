// Removing one snapshot (its folder and manifest; the objects stay until a compaction) and
// combining several snapshots into one new "union" snapshot.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"

bool DeleteSnapshot(const BackupPlan& plan, const CString& snapshotId, CString& error);

// Each item is taken from the first source in sourceIds that holds it. newId receives the id written.
bool CombineSnapshots(const BackupPlan& plan, const std::vector<CString>& sourceIds, const CString& label,
                      CString& newId, CString& error);
