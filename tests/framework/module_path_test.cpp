// The program path: read whole however long it is (GetModuleFileNameW cuts a path silently
// at the buffer's size), and the program folder taken from it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "framework/FwWnd.h"

namespace {

TEST(ModulePath, LongPathsAreReadWholeByGrowingTheBuffer) {
    for (size_t length : {size_t{5}, size_t{259}, size_t{260}, size_t{261}, size_t{700}, size_t{4000}}) {
        std::wstring path = L"C:\\";
        while (path.size() < length) path += L"x";
        int calls = 0;
        // What GetModuleFileNameW does: a buffer too small gets the cut path and its size back.
        const CString read = ReadGrowingText([&](wchar_t* buffer, DWORD size) -> DWORD {
            ++calls;
            const size_t copied = std::min<size_t>(path.size(), size - 1);
            std::copy(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(copied), buffer);
            buffer[copied] = L'\0';
            return copied < path.size() ? size : static_cast<DWORD>(copied);
        });
        EXPECT_EQ(read.Str(), path) << length;
        EXPECT_GE(calls, 1);
    }
    EXPECT_TRUE(ReadGrowingText([](wchar_t*, DWORD) -> DWORD { return 0; }).IsEmpty());  // the call failed

    const CString program = AfxGetModuleFilePath();
    EXPECT_EQ(program.Right(4).CompareNoCase(L".exe"), 0) << program.GetString();
    EXPECT_EQ(AfxGetModuleFolder() + L"\\", program.Left(program.ReverseFind(L'\\') + 1));
}

}  // namespace
