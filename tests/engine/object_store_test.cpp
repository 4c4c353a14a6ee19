/*
 * Tests how file contents get into the object store, where an object's name is the hash of its
 * content. PutObject copies a source under a hash that the caller already has, and must not let a
 * copy in that does not match it. The tests check its return value, its two flags and its error
 * text, then list the store to see what was left there. One test goes through a whole snapshot
 * instead.
 */
#include "tests/engine/SnapshotFixture.h"

#include "engine/ObjectStore.h"
#include "engine/Scanner.h"

namespace {

class ObjectStoreTest : public SnapshotFixture {
protected:
    CString ObjectOf(const wchar_t* hex) const { return GetObjectPathInDataFolder(DataFolder(), hex); }

    // Every file below the objects folder, as "hh\name".
    std::vector<CString> StoreFiles() const {
        std::vector<CString> files;
        WIN32_FIND_DATAW sub;
        HANDLE outer = FindFirstFileW(DataFolder() + L"\\objects\\*", &sub);
        // A store without an objects folder gives an empty list, which is what the tests of
        // rejected copies expect.
        if (outer == INVALID_HANDLE_VALUE) return files;
        do {
            const CString name(sub.cFileName);
            if (name == L"." || name == L"..") continue;
            WIN32_FIND_DATAW item;
            HANDLE inner = FindFirstFileW(DataFolder() + L"\\objects\\" + name + L"\\*", &item);
            // Also passes over a plain file directly in the objects folder, as it has nothing
            // below it to list.
            if (inner == INVALID_HANDLE_VALUE) continue;
            do {
                const CString leaf(item.cFileName);
                if (leaf != L"." && leaf != L"..") files.push_back(name + L"\\" + leaf);
            } while (FindNextFileW(inner, &item));
            FindClose(inner);
        } while (FindNextFileW(outer, &sub));
        FindClose(outer);
        return files;
    }
};

TEST_F(ObjectStoreTest, IdenticalFilesShareOneObject) {
    Write(L"one.txt", "abc");
    Write(L"sub\\two.txt", "abc");
    const SnapshotCreateResult result = Snapshot();
    EXPECT_EQ(2, result.files);
    EXPECT_EQ(1, result.storedObjects);
    // The sub-folder is named after the first two digits of the hash.
    EXPECT_EQ(std::vector<CString>{CString(L"ba\\") + kSha256Abc}, StoreFiles());  // lower case, no ".tmp" left
    EXPECT_EQ("abc", ReadBytesOr(ObjectOf(kSha256Abc)));
}

TEST_F(ObjectStoreTest, ExistingObjectIsLeftUntouched) {
    Write(L"a.txt", "abc");
    // The flags start with the opposite of the expected values, so a call that leaves them alone
    // fails the test.
    bool stored = false, transient = true;
    CString error;
    ASSERT_TRUE(PutObject(Src(L"a.txt"), DataFolder(), kSha256Abc, stored, transient, error)) << error.GetString();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(transient);
    // An old date on the object makes a rewrite visible, as writing it again would bring a newer
    // time.
    ASSERT_TRUE(SetLastWriteUtc(ObjectOf(kSha256Abc), L"2020-01-01T00:00:00Z"));
    WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
    GetFileAttributesExW(ObjectOf(kSha256Abc), GetFileExInfoStandard, &before);

    ASSERT_TRUE(PutObject(Src(L"a.txt"), DataFolder(), kSha256Abc, stored, transient, error));
    // Success without a new object: the content was already there.
    EXPECT_FALSE(stored);
    GetFileAttributesExW(ObjectOf(kSha256Abc), GetFileExInfoStandard, &after);
    EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime));
}

TEST_F(ObjectStoreTest, CopyThatDoesNotMatchItsNameIsRejected) {
    // The source no longer holds the content that was hashed: as if it changed between hash and copy.
    Write(L"a.txt", "changed");
    bool stored = true, transient = false;
    CString error;
    EXPECT_FALSE(PutObject(Src(L"a.txt"), DataFolder(), kSha256Abc, stored, transient, error));
    // A false return with this flag set and no error text means that the source changed or
    // vanished, which differs from a failure that has a message.
    EXPECT_TRUE(transient);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(error.IsEmpty());
    // Covers temporary files in the objects folder as well as finished objects, so the rejected
    // copy left nothing there.
    EXPECT_TRUE(StoreFiles().empty());
}

TEST_F(ObjectStoreTest, ReadOnlySourceAndLeftoverTemporary) {
    Write(L"ro.txt", "abc");
    ASSERT_TRUE(SetFileAttributesW(Src(L"ro.txt"), FILE_ATTRIBUTE_READONLY));
    // A read-only leftover of an interrupted write under the name this thread writes to.
    const CString leftover = GetStagingFolder(DataFolder()) + FormatString(L"\\%lu-%lu.tmp", GetCurrentProcessId(),
                                                                            GetCurrentThreadId());
    ASSERT_TRUE(WriteBytes(leftover, "partial"));
    ASSERT_TRUE(SetFileAttributesW(leftover, FILE_ATTRIBUTE_READONLY));

    bool stored = false, transient = false;
    CString error;
    ASSERT_TRUE(PutObject(Src(L"ro.txt"), DataFolder(), kSha256Abc, stored, transient, error)) << error.GetString();
    EXPECT_TRUE(stored);
    EXPECT_EQ("abc", ReadBytesOr(ObjectOf(kSha256Abc)));
    // A plain file copy would carry the source's read-only attribute over to the object.
    // GetFileAttributesW returns all bits set when it fails, so a missing object fails this check
    // too.
    EXPECT_EQ(0u, GetFileAttributesW(ObjectOf(kSha256Abc)) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(std::vector<CString>{CString(L"ba\\") + kSha256Abc}, StoreFiles());
    // The name was used for the new copy, which was then moved to its final place.
    EXPECT_FALSE(PathExists(leftover));
    // Windows does not delete read-only files, so the attribute is cleared before the test ends.
    SetFileAttributesW(Src(L"ro.txt"), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ObjectStoreTest, VanishedSourceIsTransient) {
    bool stored = true, transient = false;
    CString error;
    // A source that is gone gives the same answer as one that changed: the transient flag, no
    // message and nothing stored.
    EXPECT_FALSE(PutObject(Src(L"missing.txt"), DataFolder(), kSha256Abc, stored, transient, error));
    EXPECT_TRUE(transient);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(StoreFiles().empty());
}

}  // namespace
