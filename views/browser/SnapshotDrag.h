// Dragging files and folders of a snapshot out into the shell. The snapshot's files exist only
// as objects in the repository's object store, so the drop target is offered a virtual file
// group: a "FileGroupDescriptorW" naming every file and folder of the drop, and one read-only
// "FileContents" stream per file over its object. The drag is a copy. Each step appends a line
// to "tervane_drag.log" in the temporary folder.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <ole2.h>
#include <shldisp.h>
#include <shlobj.h>

#include <cstdint>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// Headers that lack the shell's async capability (older ones know it as IAsyncOperation) get
// it declared here, with the shell's interface id.
#ifndef __IDataObjectAsyncCapability_INTERFACE_DEFINED__
#define __IDataObjectAsyncCapability_INTERFACE_DEFINED__
struct IDataObjectAsyncCapability : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetAsyncMode(BOOL fDoOpAsync) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAsyncMode(BOOL* pfIsOpAsync) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartOperation(IBindCtx* pbcReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE InOperation(BOOL* pfInAsyncOp) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOperation(HRESULT hResult, IBindCtx* pbcReserved, DWORD dwEffects) = 0;
};
#endif

namespace SnapshotDrag {

// {3D8B0590-F691-11D2-8EA9-006097DF5BD4}
constexpr GUID kIidDataObjectAsyncCapability = {0x3d8b0590, 0xf691, 0x11d2, {0x8e, 0xa9, 0x00, 0x60, 0x97, 0xdf, 0x5b, 0xd4}};

// One file or folder offered to the drop target.
struct DragFile {
    CString name;        // path inside the drop, components joined by "\"
    CString hash;        // the manifest's "sha256:<64 hex>", empty for folders
    uint64_t size = 0;   // bytes of the snapshot's content, 0 for folders
    bool isDirectory = false;
};

// One row of the file-group descriptor.
struct DescriptorRow {
    CString name;
    uint64_t size = 0;
    bool isDirectory = false;
    int fileIndex = -1;  // index into the data object's files; -1 for folders
};

// The path relative to base ("\" separators): the rest after base and one separator when the
// path lies below base (letter case ignored), else the whole path.
CString MakeDropName(const CString& path, const CString& base);

// Turns the selected items of one root into drag items: a folder with everything below it (taken
// from the deleted entries when the folder itself is a deleted one), a file with its hash and the
// size of its snapshot content. Items whose hash names no object ("sha256:" and 64 hex digits) or
// whose name could land outside the drop (empty, "..", a drive, a leading "\") are left out, as is
// a name already in the drop (letter case ignored; the first wins).
void CollectDragFiles(const std::vector<SnapshotEntry>& entries, const std::vector<SnapshotEntry>& deletedEntries,
                      const std::vector<SnapshotEntry>& selection, const CString& rootId, const CString& baseFolder,
                      bool leafNamesOnly, std::vector<DragFile>& files);

// Descriptor rows for the files: every folder row before the rows of what lies below it.
std::vector<DescriptorRow> BuildDescriptorRows(const std::vector<DragFile>& files);

// "<objectStoreFolder>\hh\<hex>" for a "sha256:" hash of 64 hex digits; empty for any other text,
// which must never become a path.
CString ObjectPathForHash(const CString& objectStoreFolder, const CString& hash);

// Appends one "[SnapshotDrag] ..." line (UTF-8, CR LF) to the drag log and passes it to the
// debugger output. Windows meaning of the conversions, as CString::Format.
void WriteDragLog(const wchar_t* format, ...);
// "<temporary folder>tervane_drag.log"; empty when the temporary folder cannot be had.
CString GetDragLogPath();

// The data object of one drag (reference count 1; the caller releases it).
IDataObject* CreateDataObject(const std::vector<DragFile>& files, const CString& objectStoreFolder);
IDropSource* CreateDropSource();

// Runs the drag (DoDragDrop, copy) with the files; returns the drop effect, 0 when there was
// nothing to drag or the drag failed.
DWORD StartDrag(const std::vector<DragFile>& files, const CString& objectStoreFolder);

// The object-store folder of a repository: "<data folder>\objects".
CString GetObjectStoreFolder(const CString& repositoryFolder);

}  // namespace SnapshotDrag
