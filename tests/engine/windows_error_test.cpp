// The system's sentence after an engine message: a full disk and access denied read apart.
#include <gtest/gtest.h>

#include "engine/WindowsError.h"
#include "tests/common/TestSupport.h"

TEST(WindowsError, TheSystemsSentenceFollowsTheMessage) {
    const CString message = L"Failed to copy 'C:\\r1.bin' into object store.";
    for (const DWORD code : {static_cast<DWORD>(ERROR_DISK_FULL), static_cast<DWORD>(ERROR_ACCESS_DENIED)}) {
        const CString text = GetWindowsErrorText(code);
        ASSERT_FALSE(text.IsEmpty()) << code;
        EXPECT_EQ(text, CString(text).Trim()) << "no line break or blank at either end";
        EXPECT_EQ(WithWindowsErrorText(message, code), message + L" " + text);
    }
    EXPECT_NE(GetWindowsErrorText(ERROR_DISK_FULL), GetWindowsErrorText(ERROR_ACCESS_DENIED));
    // No error, or one the system has no sentence for: the message alone.
    EXPECT_EQ(WithWindowsErrorText(message, 0), message);
    EXPECT_EQ(WithWindowsErrorText(message, 0x2FFFFFFF), message);
}
