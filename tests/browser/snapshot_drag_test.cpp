// The drag-out of snapshot items, without a mouse: which items a drag carries, and the data
// object called as a drop target would call it: the file-group descriptor's bytes, one stream
// per file equal to its object, a missing object failing only its own file, the async
// capability and the drag log.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "tests/browser/BrowserFixture.h"
#include "views/browser/SnapshotDrag.h"

using namespace browsertest;
using namespace SnapshotDrag;

namespace {

using Texts = std::vector<CString>;

// "name|first hex digit of the hash|size" for files, "name\" for folders.
Texts Describe(const std::vector<DragFile>& files) {
    Texts texts;
    for (const DragFile& file : files) {
        // Folders must be sorted out first, since index 7 is the first character after the seven
        // of "sha256:" and a folder may have no hash to index.
        if (file.isDirectory) texts.push_back(file.name + L"\\");
        else texts.push_back(FormatString(L"%s|%c|%llu", file.name.GetString(), file.hash[7],
                                          static_cast<unsigned long long>(file.size)));
    }
    return texts;
}

// The log's lines appended since the test began.
class DragLog {
public:
    // Remembers the log's length now, so a DragLog has to be constructed before the calls whose
    // lines a test wants to find. Lines of earlier tests stay in front of that mark, and Appended
    // reads the file afresh at each call.
    DragLog() : m_from(ReadBytesOr(GetDragLogPath()).size()) {}
    std::string Appended() const { return ReadBytesOr(GetDragLogPath()).substr(m_from); }

private:
    size_t m_from;
};

// An object store with one object per digit, holding "content of <digit>" (none for the missing ones).
struct ObjectStore {
    // Has to be declared before folder, whose initializer uses it: members are initialized in the
    // order of their declaration.
    TempFolder temp;
    CString folder = temp / L"objects";

    // The hash comes from the digit and is not computed from the bytes, so a test can ask for the
    // same object again with MadeUpHash of that digit.
    CString Add(wchar_t digit, const std::string& bytes) {
        const CString hash = MadeUpHash(digit);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(WriteBytes(ObjectPathForHash(folder, hash), bytes));
        return hash;
    }
};

// Registering a name again gives the same clipboard format number, so a request built here
// compares equal to the format the data object registered under that name. An index of -1 suits
// the formats that hold one block for the whole drag; FileContents needs the row of its file.
FORMATETC Format(const wchar_t* name, DWORD tymed, LONG index = -1) {
    FORMATETC format = {};
    format.cfFormat = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(name));
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = index;
    format.tymed = tymed;
    return format;
}

// Reads a stream to its end; hr is the first failed Read's result, else S_OK.
std::string ReadAll(IStream* stream, HRESULT& hr) {
    std::string bytes;
    char buffer[3];  // small, so the reads cross the content several times
    for (;;) {
        ULONG read = 0;
        hr = stream->Read(buffer, sizeof(buffer), &read);
        // The end is recognized by zero bytes read, not by the result code. "content of a" takes
        // four reads of 3 bytes and a fifth that gives none, and that last read's result is what
        // the caller sees in hr.
        if (FAILED(hr) || read == 0) break;
        bytes.append(buffer, read);
    }
    return bytes;
}

}  // namespace

TEST(DragFiles, WhatEachSelectionCarries) {
    // The cases below pick these entries by position, so a new one belongs at the end or the
    // indexes have to change with it. Positions 4 to 6 and 9 are the ones that must never be
    // dragged from root-01.
    const std::vector<SnapshotEntry> entries = {
        Item(L"docs", L"directory"),
        Item(L"docs\\a.txt", L"file", L"new", L"root-01", MadeUpHash(L'a'), 5),
        Item(L"docs\\deep", L"directory"),
        Item(L"docs\\deep\\b.txt", L"file", L"new", L"root-01", MadeUpHash(L'b'), 6),
        Item(L"docs\\nohash.txt", L"file", L"new"),
        Item(L"docs\\bad.txt", L"file", L"new", L"root-01", L"sha256:..\\..\\..\\Windows\\win.ini", 9),
        Item(L"docs\\deep\\..\\..\\up.txt", L"file", L"new", L"root-01", MadeUpHash(L'c'), 3),
        Item(L"DOCS\\deep\\z.txt", L"file", L"new", L"root-01", MadeUpHash(L'd'), 7),
        Item(L"sub\\a.txt", L"file", L"new", L"root-01", MadeUpHash(L'e'), 8),
        Item(L"docs\\x.txt", L"file", L"new", L"root-02", MadeUpHash(L'f'), 1),
    };
    const std::vector<SnapshotEntry> deleted = {
        Item(L"old", L"directory", L"deleted"),
        Item(L"old\\x.txt", L"file", L"deleted", L"root-01", MadeUpHash(L'1'), 2),
        Item(L"old\\sub", L"directory", L"deleted"),
        Item(L"old\\sub\\y.txt", L"file", L"deleted", L"root-01", MadeUpHash(L'2'), 4),
    };
    // The size of 999 must not reach the drag: the stream delivers the snapshot's object, so the
    // expected size is the 5 of entries[1], found through the entry and not through the selected
    // row.
    SnapshotEntry liveRow = entries[1];  // a live compare's row: the file on disk's size, the snapshot's hash
    liveRow.status = L"modified since snapshot";
    liveRow.size = 999;
    SnapshotEntry upward = Item(L"..\\up.txt", L"file", L"new", L"root-01", MadeUpHash(L'c'), 3);
    // One digit short of the 64 that ObjectPathForHash asks for.
    SnapshotEntry shortHash = Item(L"docs\\short.txt", L"file", L"new", L"root-01", L"sha256:" + CString(L'a', 63), 1);
    // A ":" would reach a data stream of the drop target's file; a drop target makes a name ending
    // in a dot or a blank as another name.
    SnapshotEntry stream = Item(L"docs\\notes.txt:payload", L"file", L"new", L"root-01", MadeUpHash(L'3'), 4);
    // The bad part is a folder in the middle of the path, so checking the last name alone would
    // let it pass.
    SnapshotEntry dotted = Item(L"docs\\folder. \\x.txt", L"file", L"new", L"root-01", MadeUpHash(L'4'), 4);
    // Windows reserves AUX as a device name even when an extension follows it.
    SnapshotEntry device = Item(L"docs\\aux.c", L"file", L"new", L"root-01", MadeUpHash(L'5'), 4);

    struct Case {
        const char* name;
        std::vector<SnapshotEntry> selection;
        // The folder whose path is taken off the front of each name: with docs as base,
        // docs\deep\b.txt is carried as deep\b.txt.
        const wchar_t* base;
        bool leafNames;
        Texts expected;
    };
    // Folders match without regard to case, so DOCS\deep\z.txt comes along with docs\deep and
    // keeps its own spelling where the prefix stays on. In the flat list sub\a.txt and docs\a.txt
    // both shrink to a.txt; entries[8] is selected first, so its hash e and size 8 remain.
    const Case cases[] = {
        {"a folder from the tree: itself first, then everything below it", {entries[2]}, L"docs", false,
         {L"deep\\", L"deep\\b.txt|b|6", L"deep\\z.txt|d|7"}},
        {"the list in a folder: names below the folder", {entries[1], entries[2]}, L"docs", false,
         {L"a.txt|a|5", L"deep\\", L"deep\\b.txt|b|6", L"deep\\z.txt|d|7"}},
        {"a flat list: leaf names, the first of equal names wins", {entries[8], entries[1]}, L"", true,
         {L"a.txt|e|8"}},
        {"a deleted folder brings its files from the deleted entries", {deleted[0]}, L"", false,
         {L"old\\", L"old\\x.txt|1|2", L"old\\sub\\", L"old\\sub\\y.txt|2|4"}},
        {"a live row announces the snapshot content's size", {liveRow}, L"docs", false, {L"a.txt|a|5"}},
        {"no hash, a hash naming no object, a name leading out, another root: left out",
         {entries[4], entries[5], upward, shortHash, entries[9]}, L"", false, {}},
        {"a data stream name, a name ending in a dot or a blank, a device name: left out",
         {stream, dotted, device}, L"docs", false, {}},
        {"a folder's unsafe contents are left out, the rest comes", {entries[0]}, L"", false,
         {L"docs\\", L"docs\\a.txt|a|5", L"docs\\deep\\", L"docs\\deep\\b.txt|b|6", L"DOCS\\deep\\z.txt|d|7"}},
    };
    for (const Case& c : cases) {
        std::vector<DragFile> files;
        CollectDragFiles(entries, deleted, c.selection, L"root-01", c.base, c.leafNames, files);
        EXPECT_EQ(Describe(files), c.expected) << c.name;
    }
}

// A hash from a snapshot becomes part of a file path, so anything other than "sha256:" and 64 hex
// digits must give no path. The object lies in a subfolder named by the first two digits, under
// its full hash.
TEST(DragFiles, ObjectPathsComeOnlyFromWellFormedHashes) {
    const CString hex(L'a', 64);
    EXPECT_EQ(ObjectPathForHash(L"C:\\repo\\objects", L"sha256:" + hex), L"C:\\repo\\objects\\aa\\" + hex);
    // Upper-case digits lead to the same lower-case path, while the prefix has to match exactly:
    // "SHA256:" is among the refused ones below.
    EXPECT_EQ(ObjectPathForHash(L"C:\\repo\\objects", L"sha256:" + CString(L'A', 64)), L"C:\\repo\\objects\\aa\\" + hex);
    for (const CString& bad : {CString(L"sha256:..\\..\\Windows\\win.ini"), hex, L"sha256:" + CString(L'a', 63),
                               L"md5:" + hex, L"SHA256:" + hex, CString()})
        EXPECT_EQ(ObjectPathForHash(L"C:\\repo\\objects", bad), L"") << ToUtf8(bad);
}

TEST(DragDataObject, DescriptorNamesFoldersBeforeTheirContents) {
    // deep\sub has no entry of its own although a file lies in it. The descriptor must insert a
    // row for it before that file, so these five files give six rows, and the rows after it move
    // down by one.
    const std::vector<DragFile> files = {
        {L"deep", L"", 0, true},
        {L"deep\\b.txt", MadeUpHash(L'b'), 4, false},
        {L"deep\\sub\\c.txt", MadeUpHash(L'c'), 5000000000ull, false},
        {L"top.txt", MadeUpHash(L'a'), 5, false},
        {CString(L'n', 300), MadeUpHash(L'a'), 5, false},
    };
    const DragLog log;
    IDataObject* data = CreateDataObject(files, L"C:\\repo\\objects");
    FORMATETC descriptor = Format(L"FileGroupDescriptorW", TYMED_HGLOBAL);
    EXPECT_EQ(data->QueryGetData(&descriptor), S_OK);
    STGMEDIUM medium = {};
    ASSERT_EQ(data->GetData(&descriptor, &medium), S_OK);
    ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    // With no release object the receiver owns the memory, and ReleaseStgMedium frees it.
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    // A 4-byte count and six descriptors of 592 bytes, 3556 in all. This and the count are
    // asserted before the rows are read, because the struct declares a single row and the others
    // lie beyond it in the same block.
    ASSERT_EQ(::GlobalSize(medium.hGlobal), 4u + 6u * 592u);
    const auto* group = static_cast<const FILEGROUPDESCRIPTORW*>(::GlobalLock(medium.hGlobal));
    ASSERT_EQ(group->cItems, 6u);
    struct Row {
        const wchar_t* name;
        DWORD flags, attributes, high, low;
    };
    // The size is split in two 32-bit halves: 5000000000 is 1 * 4294967296 + 705032704. Folder
    // rows don't set FD_FILESIZE, so a target isn't told a size for them.
    const Row rows[] = {
        {L"deep", FD_ATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {L"deep\\b.txt", FD_ATTRIBUTES | FD_FILESIZE, FILE_ATTRIBUTE_NORMAL, 0, 4},
        {L"deep\\sub", FD_ATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {L"deep\\sub\\c.txt", FD_ATTRIBUTES | FD_FILESIZE, FILE_ATTRIBUTE_NORMAL, 1, 705032704},
        {L"top.txt", FD_ATTRIBUTES | FD_FILESIZE, FILE_ATTRIBUTE_NORMAL, 0, 5},
    };
    for (size_t i = 0; i < 5; ++i) {
        const FILEDESCRIPTORW& d = group->fgd[i];
        EXPECT_EQ(CString(d.cFileName), rows[i].name) << i;
        EXPECT_EQ(d.dwFlags, rows[i].flags) << i;
        EXPECT_EQ(d.dwFileAttributes, rows[i].attributes) << i;
        EXPECT_EQ(d.nFileSizeHigh, rows[i].high) << i;
        EXPECT_EQ(d.nFileSizeLow, rows[i].low) << i;
    }
    // cFileName has room for 260 characters, so 259 of the 300 remain beside the terminating zero.
    EXPECT_EQ(CString(group->fgd[5].cFileName), CString(L'n', 259));  // cut to fit
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);

    // Tells the drop target to copy, so that it doesn't choose a move by itself.
    FORMATETC effect = Format(L"Preferred DropEffect", TYMED_HGLOBAL);
    ASSERT_EQ(data->GetData(&effect, &medium), S_OK);
    EXPECT_EQ(*static_cast<const DWORD*>(::GlobalLock(medium.hGlobal)), static_cast<DWORD>(DROPEFFECT_COPY));
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);

    FORMATETC text = Format(L"FileGroupDescriptorW", TYMED_ISTREAM);  // the right format on the wrong medium
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(nullptr), E_INVALIDARG);
    data->Release();
    // Two folders are counted: deep, which was passed in, and deep\sub, which was inserted.
    EXPECT_NE(log.Appended().find("[SnapshotDrag] BuildDescriptorRows files=5 rows=6 (incl. 2 dirs)\r\n"),
              std::string::npos);

    IDataObject* empty = CreateDataObject({}, L"C:\\repo\\objects");
    ASSERT_EQ(empty->GetData(&descriptor, &medium), S_OK);
    // Without any rows the block still has the full size of the struct, including its one declared
    // row, so a reader that copies the whole struct stays inside the memory.
    EXPECT_EQ(::GlobalSize(medium.hGlobal), sizeof(FILEGROUPDESCRIPTORW));
    EXPECT_EQ(static_cast<const FILEGROUPDESCRIPTORW*>(::GlobalLock(medium.hGlobal))->cItems, 0u);
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    empty->Release();
}

TEST(DragDataObject, EachStreamReadsItsObjectAndAMissingOneFailsAlone) {
    ObjectStore store;
    const std::string big(10000, 'z');
    // The folder stands before its file, so no row is inserted and the positions here are also the
    // row numbers requested below.
    const std::vector<DragFile> files = {
        {L"a.txt", store.Add(L'a', "content of a"), 12, false},
        {L"gone.txt", MadeUpHash(L'c'), 3, false},  // its object was removed from the store
        {L"dir", L"", 0, true},
        {L"dir\\big.bin", store.Add(L'b', big), big.size(), false},
        {L"forged.txt", L"sha256:..\\..\\secret", 6, false},  // a forged data object: never opened
    };
    // CreateFile reports error 2, file not found, only if the parent folder exists; without this
    // folder it would be error 3, path not found, and the results and log lines expected below
    // would not match.
    ASSERT_TRUE(MakeFolders(JoinPath(store.folder, L"cc")));
    const DragLog log;
    IDataObject* data = CreateDataObject(files, store.folder);

    struct Case {
        LONG row;
        HRESULT read;
        std::string bytes;
        uint64_t size;
    };
    // GetData succeeds even for the rows whose object can't be opened, and the error appears at
    // the first Read. Their Stat still gives the size from the DragFile, 3 and 6, as it isn't
    // measured from the object.
    const Case cases[] = {
        {0, S_OK, "content of a", 12},
        {1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", 3},
        {3, S_OK, big, big.size()},
        {4, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", 6},
    };
    for (const Case& c : cases) {
        FORMATETC contents = Format(L"FileContents", TYMED_ISTREAM, c.row);
        STGMEDIUM medium = {};
        ASSERT_EQ(data->GetData(&contents, &medium), S_OK) << c.row;
        ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_ISTREAM));
        HRESULT hr = E_FAIL;
        // Must run before hr is checked, since ReadAll sets it. Stat comes last and so is also
        // tested on a stream that was read to its end or has failed.
        EXPECT_EQ(ReadAll(medium.pstm, hr), c.bytes) << c.row;
        EXPECT_EQ(hr, c.read) << c.row;
        STATSTG stat = {};
        ASSERT_EQ(medium.pstm->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, c.size) << c.row;
        EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
        ::ReleaseStgMedium(&medium);
    }
    EXPECT_EQ(data->QueryGetData(nullptr), E_INVALIDARG);

    // A stream reads again from any place; each GetData gives a stream of its own.
    FORMATETC first = Format(L"FileContents", TYMED_ISTREAM, 0);
    STGMEDIUM one = {}, two = {};
    ASSERT_EQ(data->GetData(&first, &one), S_OK);
    ASSERT_EQ(data->GetData(&first, &two), S_OK);
    EXPECT_NE(one.pstm, two.pstm);
    LARGE_INTEGER move = {};
    // Four bytes before the end of the 12 is position 8, where "of a" begins. The second stream
    // then still reads from position 0, which shows that the two share no position.
    move.QuadPart = -4;
    ULARGE_INTEGER at = {};
    ASSERT_EQ(one.pstm->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 8u);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadAll(one.pstm, hr), "of a");
    EXPECT_EQ(ReadAll(two.pstm, hr), "content of a");
    EXPECT_EQ(one.pstm->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    ::ReleaseStgMedium(&one);
    ::ReleaseStgMedium(&two);

    // The enumerator announces FileContents with index -1, but a request has to name the row of a
    // file. A refused GetData hands over no medium, so nothing is released here.
    for (LONG row : {-1L, 2L, 5L}) {  // before the rows, a folder row, past the rows
        FORMATETC contents = Format(L"FileContents", TYMED_ISTREAM, row);
        STGMEDIUM medium = {};
        EXPECT_EQ(data->GetData(&contents, &medium), DV_E_LINDEX) << row;
    }
    data->Release();

    // The missing object leaves two lines, one for the failed open and one for the Read that
    // returns the kept error. The forged hash is reported as unsupported, before any path could be
    // made from it.
    const std::string lines = log.Appended();
    const std::string missing = ToUtf8(ObjectPathForHash(store.folder, MadeUpHash(L'c')));
    EXPECT_NE(lines.find("[SnapshotDrag] CreateFile FAILED err=2 path=" + missing + "\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[SnapshotDrag] Read on invalid handle openErr=2\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[SnapshotDrag] Unsupported object hash 'sha256:..\\..\\secret'\r\n"), std::string::npos) << lines;
}

TEST(DragDataObject, FormatsAsyncCapabilityAndDropSource) {
    const DragLog log;
    IDataObject* data = CreateDataObject({}, L"C:\\repo\\objects");

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[5] = {};
    ULONG fetched = 0;
    // Five are requested and three exist, so the call returns S_FALSE and the count tells how many
    // slots were filled.
    EXPECT_EQ(formats->Next(5, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    const CLIPFORMAT expected[] = {Format(L"FileGroupDescriptorW", 0).cfFormat, Format(L"Preferred DropEffect", 0).cfFormat,
                                   Format(L"FileContents", 0).cfFormat};
    const DWORD tymeds[] = {TYMED_HGLOBAL, TYMED_HGLOBAL, TYMED_ISTREAM};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].cfFormat, expected[i]) << i;
        EXPECT_EQ(got[i].tymed, tymeds[i]) << i;
        EXPECT_EQ(got[i].lindex, -1);
        EXPECT_EQ(got[i].ptd, nullptr);
    }
    // After Reset and Skip(2) the next format is the third. The clone has to take over that
    // position, so its first Next gives FileContents and not the start of the list.
    formats->Reset();
    formats->Skip(2);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(formats->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(got[0].cfFormat, expected[2]);
    clone->Release();
    formats->Release();
    // Starts as a non-null value, so the check below fails if the refused call leaves the caller's
    // pointer untouched. The same is done with QueryInterface further down.
    IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), E_NOTIMPL);
    EXPECT_EQ(none, nullptr);

    IDataObjectAsyncCapability* async = nullptr;
    ASSERT_EQ(data->QueryInterface(kIidDataObjectAsyncCapability, reinterpret_cast<void**>(&async)), S_OK);
    BOOL flag = TRUE;
    EXPECT_EQ(async->GetAsyncMode(&flag), S_OK);
    EXPECT_EQ(flag, FALSE);  // starts synchronous
    async->SetAsyncMode(TRUE);
    async->GetAsyncMode(&flag);
    // The interface reports true as VARIANT_TRUE, which is -1, so a comparison with TRUE would
    // fail.
    EXPECT_EQ(flag, -1);
    async->StartOperation(nullptr);
    async->InOperation(&flag);
    EXPECT_EQ(flag, -1);
    async->EndOperation(S_OK, nullptr, DROPEFFECT_COPY);
    async->InOperation(&flag);
    EXPECT_EQ(flag, FALSE);
    IDataObject* back = nullptr;
    ASSERT_EQ(async->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&back)), S_OK);
    // Going to the other interface and back must end at the same pointer. Each successful
    // QueryInterface adds a reference, which is why back and async are released before the last
    // Release is expected to return 0.
    EXPECT_EQ(back, data);
    back->Release();
    async->Release();
    IUnknown* other = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(data->QueryInterface(IID_IStream, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(data->Release(), 0u);
    // The three lines are searched as one text, so they must follow each other directly: the
    // InOperation call between start and end may not log anything. The effect 0x1 is
    // DROPEFFECT_COPY.
    EXPECT_NE(log.Appended().find("[SnapshotDrag] SetAsyncMode ASYNC\r\n[SnapshotDrag] StartOperation (async copy "
                                  "begins)\r\n[SnapshotDrag] EndOperation hr=0x0 effects=0x1\r\n"),
              std::string::npos)
        << log.Appended();

    IDropSource* source = CreateDropSource();
    // Esc cancels although the left button is still held, so it has to be looked at before the
    // button.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);  // Esc
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);           // button released
    // Leaves the drawing of the drag cursors to the system.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    source->Release();
}
