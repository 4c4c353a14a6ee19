#include "views/browser/SnapshotDrag.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/ObjectHash.h"
#include "engine/Paths.h"

namespace SnapshotDrag {

namespace {

// Names in a drop are compared without regard to letter case, as the file system does.
CString FoldCase(const CString& text) {
    CString folded = text;
    folded.MakeLower();
    return folded;
}

// The match must end at a separator: for the folder "src", "src\a.c" lies below it but "src2\a.c"
// does not, because the next character is "2". A folder is not below itself. An empty folder
// stands for the root, so every non-empty path is below it.
bool IsBelowFolder(const CString& path, const CString& folder) {
    if (folder.IsEmpty()) return !path.IsEmpty();
    if (path.GetLength() <= folder.GetLength()) return false;
    if (path.Left(folder.GetLength()).CompareNoCase(folder) != 0) return false;
    // The length check above guarantees that this index is inside the path.
    const wchar_t next = path[folder.GetLength()];
    return next == L'\\' || next == L'/';
}

CString LastComponent(const CString& path) {
    // ReverseFind gives -1 for a separator that does not occur, so the larger value is the last
    // separator of either kind, and -1 means the path is a single component.
    const int cut = (std::max)(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return cut >= 0 ? path.Mid(cut + 1) : path;
}

// The type is part of the key so that a file and a directory at the same path stay apart. The path
// goes in unfolded, so a lookup needs the same letter case and separators as the indexed entry.
CString EntryKeyText(const SnapshotEntry& entry) { return entry.rootId + L"|" + entry.relativePath + L"|" + entry.type; }

// The drag items with their name checks: a name that is empty, already taken, could land
// outside the drop target's folder, or that no Windows file can have (a device name, a ":"
// that would write a data stream) is never offered; nor is a name that ends in a dot or a
// blank, which the drop target would make as another name (it uses no extended-length path).
class DragFileSink {
public:
    // Only a reference is kept, so the caller's vector must outlive the sink.
    explicit DragFileSink(std::vector<DragFile>& files) : m_files(files) {}

    void AddFolder(const CString& name) { Add(name, CString(), 0, true); }
    void AddFile(const CString& name, const CString& hash, int64_t size) {
        CString hex;
        // This check comes before Add, so a file that is turned away does not use up its name for
        // a later item.
        if (!GetObjectHex(hash, hex)) return;  // no object of the store can be named by it
        // A negative size is announced as 0; cast directly to unsigned, -1 would become an
        // enormous length.
        Add(name, hash, size < 0 ? 0 : static_cast<uint64_t>(size), false);
    }

private:
    void Add(const CString& name, const CString& hash, uint64_t size, bool isDirectory) {
        if (name.IsEmpty() || !IsSafeRelativePath(name) || HasComponentEndingInDotOrSpace(name)) return;
        if (!m_names.insert(FoldCase(name)).second) return;
        m_files.push_back({name, hash, size, isDirectory});
    }

    std::vector<DragFile>& m_files;
    // Holds folded names, while the items keep the original spelling.
    std::set<CString> m_names;
};

// The size of a file's snapshot content. A row of the live compare carries the file's size on
// disk beside the snapshot's hash; the stream delivers the snapshot's bytes, so the size of the
// snapshot entry with that hash is the one to announce.
class SnapshotSizes {
public:
    SnapshotSizes(const std::vector<SnapshotEntry>& entries, const std::vector<SnapshotEntry>& deletedEntries)
        : m_entries(entries), m_deleted(deletedEntries) {}

    // The indexed size counts only when the hash agrees too, since the same path may hold other
    // content than the row refers to. In every other case the row's own size is the fallback.
    int64_t Of(const SnapshotEntry& row) {
        // The index is built on the first lookup, so a drag made only of folders never pays for a
        // pass over all entries.
        if (!m_built) Build();
        const auto found = m_sizes.find(EntryKeyText(row));
        if (found != m_sizes.end() && found->second.first == row.hash) return found->second.second;
        return row.size;
    }

private:
    void Build() {
        m_built = true;
        for (const auto* list : {&m_entries, &m_deleted}) {
            for (const SnapshotEntry& entry : *list) {
                // emplace keeps the first value of a key. The current entries are walked before
                // the deleted ones, so a path present in both lists takes its hash and size from
                // the current entry.
                if (entry.type == L"file") m_sizes.emplace(EntryKeyText(entry), std::make_pair(entry.hash, entry.size));
            }
        }
    }

    // Both lists are held by reference and read on the first lookup, so they must stay alive and
    // unchanged until then.
    const std::vector<SnapshotEntry>& m_entries;
    const std::vector<SnapshotEntry>& m_deleted;
    bool m_built = false;
    std::unordered_map<CString, std::pair<CString, int64_t>> m_sizes;
};

}  // namespace

// With base "docs", "docs/a/b.txt" becomes "a\b.txt", while "docs2\b.txt" keeps its whole path
// because no separator follows the base. A path equal to the base is also kept whole, so a dragged
// base folder still has a name.
CString MakeDropName(const CString& path, const CString& base) {
    CString name = path;
    if (!base.IsEmpty() && path.GetLength() > base.GetLength() &&
        path.Left(base.GetLength()).CompareNoCase(base) == 0) {
        const wchar_t next = path[base.GetLength()];
        if (next == L'\\' || next == L'/') name = path.Mid(base.GetLength() + 1);
    }
    name.Replace(L'/', L'\\');
    return name;
}

// A selected folder is expanded by scanning the whole entry list for paths below it; one sink
// serves the complete selection, so a file picked both by itself and through its folder appears
// once if both routes give the same name.
void CollectDragFiles(const std::vector<SnapshotEntry>& entries, const std::vector<SnapshotEntry>& deletedEntries,
                      const std::vector<SnapshotEntry>& selection, const CString& rootId, const CString& baseFolder,
                      bool leafNamesOnly, std::vector<DragFile>& files) {
    files.clear();
    files.reserve(selection.size());
    DragFileSink sink(files);
    SnapshotSizes sizes(entries, deletedEntries);
    for (const SnapshotEntry& selected : selection) {
        if (selected.rootId != rootId) continue;
        if (selected.type == L"directory") {
            // The folder goes in before its contents and keeps an empty folder in the drop. For a
            // selected root with an empty path the sink refuses the empty name, yet the contents
            // below still follow.
            sink.AddFolder(MakeDropName(selected.relativePath, baseFolder));
            // A deleted folder's contents exist only among the deleted entries.
            const std::vector<SnapshotEntry>& source = selected.status == L"deleted" ? deletedEntries : entries;
            for (const SnapshotEntry& entry : source) {
                // Paths are unique only within a root, so entries of other roots must be skipped
                // even when their path matches.
                if (entry.rootId != rootId || !IsBelowFolder(entry.relativePath, selected.relativePath)) continue;
                const CString name = MakeDropName(entry.relativePath, baseFolder);
                // These entries come from the snapshot lists themselves, so their size needs no
                // lookup, unlike that of a selected row.
                if (entry.type == L"directory") sink.AddFolder(name);
                else if (!entry.hash.IsEmpty()) sink.AddFile(name, entry.hash, entry.size);
            }
            continue;
        }
        if (selected.hash.IsEmpty()) continue;
        // Leaf names apply only to files selected directly; folder contents keep their structure.
        // Selecting "a\x.txt" and "b\x.txt" this way yields the same name twice, and the sink
        // keeps the first.
        const CString name = leafNamesOnly ? LastComponent(selected.relativePath)
                                           : MakeDropName(selected.relativePath, baseFolder);
        sink.AddFile(name, selected.hash, sizes.Of(selected));
    }
}

// A single file "a\b\c.txt" at index 0 gives three rows: "a", "a\b" and the file row with
// fileIndex 0. Row numbers and file indexes therefore differ as soon as a folder row is added.
std::vector<DescriptorRow> BuildDescriptorRows(const std::vector<DragFile>& files) {
    std::vector<DescriptorRow> rows;
    rows.reserve(files.size() * 2);
    std::set<CString> folders;
    size_t folderRows = 0;
    auto addFolderRow = [&](const CString& name) {
        // The folded set lets many files share one parent row, and also absorbs a folder item
        // whose row was already added as some file's parent.
        if (name.IsEmpty() || !folders.insert(FoldCase(name)).second) return;
        rows.push_back({name, 0, true, -1});
        ++folderRows;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const DragFile& file = files[i];
        // Each "\" ends one parent, and walking from the left puts outer folders before inner
        // ones.
        for (int cut = file.name.Find(L'\\'); cut >= 0; cut = file.name.Find(L'\\', cut + 1)) addFolderRow(file.name.Left(cut));
        // The index stored is that of the files vector, so the data object must keep the files in
        // this same order.
        if (file.isDirectory) addFolderRow(file.name);
        else rows.push_back({file.name, file.size, false, static_cast<int>(i)});
    }
    WriteDragLog(L"[SnapshotDrag] BuildDescriptorRows files=%zu rows=%zu (incl. %zu dirs)", files.size(), rows.size(),
                 folderRows);
    return rows;
}

CString ObjectPathForHash(const CString& objectStoreFolder, const CString& hash) {
    CString hex;
    if (!GetObjectHex(hash, hex)) return CString();
    // The first two hex digits name the subfolder, and the file name repeats them: a hex text
    // starting with "ab" lies in "ab" under its full 64 digits.
    return objectStoreFolder + L"\\" + hex.Left(2) + L"\\" + hex;
}

CString GetObjectStoreFolder(const CString& repositoryFolder) {
    return GetRepositoryDataFolder(repositoryFolder) + L"\\objects";
}

CString GetDragLogPath() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; in the
    // second case the buffer holds no usable path.
    if (length == 0 || length > MAX_PATH) return CString();
    // The folder returned by GetTempPathW ends in a backslash, so the name follows directly.
    CString path = FormatString(L"%stervane_drag.log", temp);
    if (path.GetLength() > MAX_PATH) return CString();
    return path;
}

// The file is opened and closed for each line, so no handle or lock is shared between callers.
// Failure is silent and leaves the drag unaffected. Arguments must match their conversions
// exactly, which is why callers pass GetString() and cast a DWORD for %lu.
void WriteDragLog(const wchar_t* format, ...) {
    const CString path = GetDragLogPath();
    if (path.IsEmpty()) return;
    // OPEN_ALWAYS creates the log on first use, and the share flags let other writers and readers
    // have it open at the same time.
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER zero = {};
    ::SetFilePointerEx(file, zero, nullptr, FILE_END);

    CString line;
    va_list args;
    va_start(args, format);
    line.FormatV(format, args);
    va_end(args);
    // Caps a line at 1023 characters before conversion, so long paths cannot bloat the log; the
    // UTF-8 form may take more bytes than that.
    if (line.GetLength() > 1023) line = line.Left(1023);

    std::string bytes;
    // The first call only measures. Because an explicit length is passed, neither call counts or
    // writes a terminating null.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, line.GetString(), line.GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        bytes.resize(static_cast<size_t>(needed));
        ::WideCharToMultiByte(CP_UTF8, 0, line.GetString(), line.GetLength(), bytes.data(), needed, nullptr, nullptr);
    }
    bytes += "\r\n";
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    ::OutputDebugStringW(line.GetString());
}

// ---- COM objects of a drag -------------------------------------------------------------------

namespace {

// A read-only stream over one object file; its own handle, so a target may read it on any thread.
class CSnapshotFileStream final : public IStream {
public:
    // Construction does not touch the disk; Open must be called once before the stream is handed
    // out.
    CSnapshotFileStream(CString path, uint64_t size) : m_path(std::move(path)), m_size(size) {}

    // Opens the object; a failure is kept and shows itself on the first Read.
    void Open() {
        if (m_path.IsEmpty()) {
            // An empty path stands for a hash that names no object, and is reported to the reader
            // as a missing file.
            m_openError = ERROR_FILE_NOT_FOUND;
            return;
        }
        // The wide sharing lets other programs read, write, rename or delete the object while a
        // target still holds the stream.
        m_handle = ::CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            // Saved before logging, because the log's own Win32 calls may overwrite the thread's
            // last error.
            m_openError = ::GetLastError();
            WriteDragLog(L"[SnapshotDrag] CreateFile FAILED err=%lu path=%s", static_cast<unsigned long>(m_openError),
                         m_path.GetString());
        }
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    STDMETHODIMP Read(void* buffer, ULONG count, ULONG* read) override {
        // The count is cleared first so that a caller sees 0 on every failure path below.
        if (read) *read = 0;
        if (!buffer) return STG_E_INVALIDPOINTER;
        if (m_handle == INVALID_HANDLE_VALUE) {
            WriteDragLog(L"[SnapshotDrag] Read on invalid handle openErr=%lu", static_cast<unsigned long>(m_openError));
            // Error 0 here means Open was never called. It needs its own code, since
            // HRESULT_FROM_WIN32(0) would be S_OK and pass for a successful read.
            return m_openError == 0 ? STG_E_ACCESSDENIED : HRESULT_FROM_WIN32(m_openError);
        }
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, count, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            WriteDragLog(L"[SnapshotDrag] ReadFile FAILED err=%lu cb=%lu", static_cast<unsigned long>(error),
                         static_cast<unsigned long>(count));
            return HRESULT_FROM_WIN32(error);
        }
        // At the end of the file ReadFile succeeds with 0 bytes, so the reader gets S_OK and must
        // recognise the end by the count.
        if (read) *read = got;
        return S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        if (m_handle == INVALID_HANDLE_VALUE) return STG_E_ACCESSDENIED;
        DWORD method = 0;
        // Translates the stream origins to those of SetFilePointerEx. An unknown origin is refused
        // before the file position moves.
        switch (origin) {
        case STREAM_SEEK_SET: method = FILE_BEGIN; break;
        case STREAM_SEEK_CUR: method = FILE_CURRENT; break;
        case STREAM_SEEK_END: method = FILE_END; break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LARGE_INTEGER now = {};
        if (!::SetFilePointerEx(m_handle, move, &now, method)) {
            const DWORD error = ::GetLastError();
            WriteDragLog(L"[SnapshotDrag] Seek FAILED err=%lu move=%lld origin=%lu", static_cast<unsigned long>(error),
                         static_cast<long long>(move.QuadPart), static_cast<unsigned long>(origin));
            return HRESULT_FROM_WIN32(error);
        }
        if (position) position->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    // Needs no open handle, so it answers even when Open failed. The size is the one given at
    // construction, the same that the descriptor announces, and is not measured from the object.
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        ZeroMemory(stat, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_size;
        if (!(flags & STATFLAG_NONAME)) {
            const size_t bytes = (static_cast<size_t>(m_path.GetLength()) + 1) * sizeof(wchar_t);
            // The name passes to the caller, who frees it with CoTaskMemFree. If the allocation
            // fails, pwcsName stays null and the call still succeeds.
            if (auto* name = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes))) {
                memcpy(name, m_path.GetString(), bytes);
                stat->pwcsName = name;
            }
        }
        return S_OK;
    }
    STDMETHODIMP Clone(IStream** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so that the object can end only through Release.
    ~CSnapshotFileStream() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }

    // Starts at 1 for the creator, who must release that reference or pass it on.
    LONG m_refs = 1;
    CString m_path;
    uint64_t m_size = 0;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DWORD m_openError = 0;
};

// Walks its own copy of the format list, so it stays valid after the data object is gone.
class CFormatEtcEnumerator final : public IEnumFORMATETC {
public:
    CFormatEtcEnumerator(std::vector<FORMATETC> formats, ULONG position)
        : m_formats(std::move(formats)), m_position(position) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
            *out = static_cast<IEnumFORMATETC*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        ULONG copied = 0;
        while (copied < count && m_position < m_formats.size()) out[copied++] = m_formats[m_position++];
        if (fetched) *fetched = copied;
        // S_FALSE tells the caller that the list ended early; what was copied before that is still
        // valid.
        return copied == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const ULONG total = static_cast<ULONG>(m_formats.size());
        // m_position never exceeds total, so the subtraction cannot wrap, whereas m_position +
        // count could. With 3 formats, position 2 and a skip of 5, 5 is more than the 1 left and
        // the position becomes 3.
        m_position = count > total - m_position ? total : m_position + count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    // The clone continues from the current position, not from the start, and then moves
    // independently.
    STDMETHODIMP Clone(IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = new CFormatEtcEnumerator(m_formats, m_position);
        return S_OK;
    }

private:
    ~CFormatEtcEnumerator() = default;
    LONG m_refs = 1;
    std::vector<FORMATETC> m_formats;
    ULONG m_position = 0;
};

// Serves two interfaces with one reference count. Files and rows are set in the constructor and
// not changed afterwards; only the count and the two async flags vary.
class CSnapshotDataObject final : public IDataObject, public IDataObjectAsyncCapability {
public:
    CSnapshotDataObject(std::vector<DragFile> files, CString objectStoreFolder)
        : m_files(std::move(files)), m_objectStoreFolder(std::move(objectStoreFolder)) {
        m_descriptorFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"FileGroupDescriptorW"));
        m_contentsFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"FileContents"));
        m_effectFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"Preferred DropEffect"));
        // Must use the member, since the parameter was moved from above, and the rows' indexes
        // refer to m_files.
        m_rows = BuildDescriptorRows(m_files);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is answered through the IDataObject base each time, because COM compares
        // IUnknown pointers to tell whether two interfaces belong to one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
        } else if (IsEqualIID(riid, kIidDataObjectAsyncCapability)) {
            *out = static_cast<IDataObjectAsyncCapability*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        // Zeroing also leaves pUnkForRelease null, so the receiver owns the memory or stream and
        // frees it with ReleaseStgMedium.
        ZeroMemory(medium, sizeof(*medium));
        if (format->cfFormat == m_descriptorFormat && (format->tymed & TYMED_HGLOBAL)) return GetDescriptor(medium);
        // tymed is a bit mask of media the target accepts, hence the test with &. For this format
        // lindex chooses the descriptor row.
        if (format->cfFormat == m_contentsFormat && (format->tymed & TYMED_ISTREAM)) return GetContents(format->lindex, medium);
        if (format->cfFormat == m_effectFormat && (format->tymed & TYMED_HGLOBAL)) {
            HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
            if (!memory) return E_OUTOFMEMORY;
            *static_cast<DWORD*>(::GlobalLock(memory)) = DROPEFFECT_COPY;
            ::GlobalUnlock(memory);
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = memory;
            return S_OK;
        }
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Must accept the same format and medium pairs as GetData. It does not look at lindex, so S_OK
    // for contents can still be followed by DV_E_LINDEX.
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat == m_descriptorFormat && (format->tymed & TYMED_HGLOBAL)) return S_OK;
        if (format->cfFormat == m_contentsFormat && (format->tymed & TYMED_ISTREAM)) return S_OK;
        if (format->cfFormat == m_effectFormat && (format->tymed & TYMED_HGLOBAL)) return S_OK;
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (!out) return E_POINTER;
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        if (direction != DATADIR_GET) {
            *out = nullptr;
            return E_NOTIMPL;
        }
        auto make = [](CLIPFORMAT format, DWORD tymed) {
            FORMATETC f = {};
            f.cfFormat = format;
            f.ptd = nullptr;
            f.dwAspect = DVASPECT_CONTENT;
            // -1 stands for the whole content. A target has to replace it with a row number when
            // it asks for file contents, as GetContents rejects negative indexes.
            f.lindex = -1;
            f.tymed = tymed;
            return f;
        };
        *out = new CFormatEtcEnumerator({make(m_descriptorFormat, TYMED_HGLOBAL), make(m_effectFormat, TYMED_HGLOBAL),
                                         make(m_contentsFormat, TYMED_ISTREAM)},
                                        0);
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    STDMETHODIMP SetAsyncMode(BOOL on) override {
        // True is stored as -1, the value of VARIANT_TRUE. The flag is only recorded and reported
        // back; GetData behaves the same in both modes.
        m_asyncMode = on ? -1 : 0;
        WriteDragLog(L"[SnapshotDrag] SetAsyncMode %s", on ? L"ASYNC" : L"sync");
        return S_OK;
    }
    STDMETHODIMP GetAsyncMode(BOOL* on) override {
        if (!on) return E_POINTER;
        *on = m_asyncMode == -1 ? -1 : 0;
        return S_OK;
    }
    STDMETHODIMP StartOperation(IBindCtx*) override {
        // Set until EndOperation, so InOperation can tell whether a target's asynchronous copy is
        // still running.
        m_inOperation = -1;
        WriteDragLog(L"[SnapshotDrag] StartOperation (async copy begins)");
        return S_OK;
    }
    STDMETHODIMP InOperation(BOOL* in) override {
        if (!in) return E_POINTER;
        *in = m_inOperation == -1 ? -1 : 0;
        return S_OK;
    }
    STDMETHODIMP EndOperation(HRESULT result, IBindCtx*, DWORD effects) override {
        m_inOperation = 0;
        WriteDragLog(L"[SnapshotDrag] EndOperation hr=0x%lx effects=0x%lx", static_cast<unsigned long>(result),
                     static_cast<unsigned long>(effects));
        return S_OK;
    }

private:
    ~CSnapshotDataObject() = default;

    HRESULT GetDescriptor(STGMEDIUM* medium) const {
        const size_t count = m_rows.size();
        // FILEGROUPDESCRIPTORW already contains one descriptor, so an empty group takes its plain
        // size. Otherwise the block is the count field plus the rows: 3 rows need 4 + 3 * 592 =
        // 1780 bytes.
        const size_t bytes = count == 0 ? sizeof(FILEGROUPDESCRIPTORW)
                                        : sizeof(UINT) + count * sizeof(FILEDESCRIPTORW);
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!memory) return E_OUTOFMEMORY;
        auto* group = static_cast<FILEGROUPDESCRIPTORW*>(::GlobalLock(memory));
        group->cItems = static_cast<UINT>(count);
        for (size_t i = 0; i < count; ++i) {
            const DescriptorRow& row = m_rows[i];
            FILEDESCRIPTORW& descriptor = group->fgd[i];
            if (row.isDirectory) {
                // dwFlags names the fields that are valid; a folder row announces no size.
                descriptor.dwFlags = FD_ATTRIBUTES;
                descriptor.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
            } else {
                descriptor.dwFlags = FD_ATTRIBUTES | FD_FILESIZE;
                descriptor.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
                // The 64-bit size is split in two: 5 GiB, 0x140000000, gives high 1 and low
                // 0x40000000.
                descriptor.nFileSizeHigh = static_cast<DWORD>(row.size >> 32);
                descriptor.nFileSizeLow = static_cast<DWORD>(row.size & 0xFFFFFFFFu);
            }
            wcsncpy(descriptor.cFileName, row.name.GetString(), MAX_PATH - 1);
            // wcsncpy writes no terminator when the name fills its limit, so the last of the 260
            // characters is set here.
            descriptor.cFileName[MAX_PATH - 1] = L'\0';
        }
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        return S_OK;
    }

    // Maps a row number to a file: with the rows "a", "a\b" and "a\b\c.txt", index 2 leads to
    // fileIndex 0. Each call makes a new stream with its own handle and position, so files can be
    // read in any order or repeatedly.
    HRESULT GetContents(LONG index, STGMEDIUM* medium) const {
        if (index < 0 || static_cast<size_t>(index) >= m_rows.size()) return DV_E_LINDEX;
        const DescriptorRow& row = m_rows[static_cast<size_t>(index)];
        // Folder rows have no contents, so asking for them is an index error.
        if (row.isDirectory || row.fileIndex < 0 || static_cast<size_t>(row.fileIndex) >= m_files.size()) return DV_E_LINDEX;
        const DragFile& file = m_files[static_cast<size_t>(row.fileIndex)];
        const CString path = ObjectPathForHash(m_objectStoreFolder, file.hash);
        if (path.IsEmpty()) WriteDragLog(L"[SnapshotDrag] Unsupported object hash '%s'", file.hash.GetString());
        auto* stream = new CSnapshotFileStream(path, file.size);
        // A failed open does not fail this call; the target still gets a stream and meets the
        // error on its first Read.
        stream->Open();
        medium->tymed = TYMED_ISTREAM;
        // The stream's initial reference passes to the medium, so it is not released here.
        medium->pstm = stream;
        return S_OK;
    }

    LONG m_refs = 1;
    std::vector<DragFile> m_files;
    std::vector<DescriptorRow> m_rows;
    CString m_objectStoreFolder;
    CLIPFORMAT m_descriptorFormat = 0;
    CLIPFORMAT m_contentsFormat = 0;
    CLIPFORMAT m_effectFormat = 0;
    LONG m_asyncMode = 0;
    LONG m_inOperation = 0;
};

class CSnapshotDropSource final : public IDropSource {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keys) override {
        // Escape is tested first, so it cancels even if the button is let go at the same moment.
        // Otherwise releasing the left button drops.
        if (escapePressed) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ~CSnapshotDropSource() = default;
    LONG m_refs = 1;
};

}  // namespace

// The data object takes its own copy of the files, so the caller's vector may change or go away
// during the drag.
IDataObject* CreateDataObject(const std::vector<DragFile>& files, const CString& objectStoreFolder) {
    return new CSnapshotDataObject(files, objectStoreFolder);
}

IDropSource* CreateDropSource() { return new CSnapshotDropSource(); }

DWORD StartDrag(const std::vector<DragFile>& files, const CString& objectStoreFolder) {
    if (files.empty()) return 0;
    WriteDragLog(L"[SnapshotDrag] StartDrag files=%zu blobRoot=%s", files.size(), objectStoreFolder.GetString());
    IDataObject* data = CreateDataObject(files, objectStoreFolder);
    IDropSource* source = CreateDropSource();
    DWORD effect = DROPEFFECT_NONE;
    // Blocks in OLE's modal loop until drop or cancel, and the calling thread must have called
    // OleInitialize. A cancelled drag is a success code with effect DROPEFFECT_NONE, so it too
    // makes this function return 0.
    const HRESULT hr = ::DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    // The target may still hold the data object and its streams; they go with its last reference.
    source->Release();
    data->Release();
    return FAILED(hr) ? 0 : effect;
}

}  // namespace SnapshotDrag
