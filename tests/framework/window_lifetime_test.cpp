// A window object that deletes itself when its window goes (views, frames, modeless dialogs)
// may be destroyed from inside one of its own handlers: the window layer must not touch the
// object after that.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "framework/FwWnd.h"

namespace {

constexpr UINT kCloseYourself = WM_APP + 1;

// Its memory is kept, filled with a pattern, when it is deleted: a later write shows.
class SelfDeletingWindow : public CWnd {
public:
    static constexpr unsigned char kFreed = 0xDD;
    static void* block;
    static size_t blockSize;
    static void* operator new(size_t size) {
        block = ::operator new(size);
        blockSize = size;
        return block;
    }
    static void operator delete(void* p, size_t size) { std::memset(p, kFreed, size); }

    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CWnd::GetMessageTable(), {
            MapMessage(kCloseYourself, &SelfDeletingWindow::OnCloseYourself),
        });
        return &table;
    }
    LRESULT OnCloseYourself(WPARAM, LPARAM) {
        DestroyWindow();
        return 7;
    }

protected:
    void PostNcDestroy() override { delete this; }
};
void* SelfDeletingWindow::block = nullptr;
size_t SelfDeletingWindow::blockSize = 0;

TEST(WindowLifetime, AnObjectDeletedInsideItsOwnHandlerIsNotWrittenAfterwards) {
    auto* window = new SelfDeletingWindow();
    const RECT none = {0, 0, 0, 0};
    ASSERT_TRUE(window->CreateEx(0, nullptr, L"", WS_POPUP, none, nullptr, 0));
    HWND hwnd = window->m_hWnd;
    EXPECT_EQ(::SendMessageW(hwnd, kCloseYourself, 0, 0), 7);
    EXPECT_FALSE(::IsWindow(hwnd));
    const auto* bytes = static_cast<const unsigned char*>(SelfDeletingWindow::block);
    size_t written = 0;
    for (size_t i = 0; i < SelfDeletingWindow::blockSize; ++i)
        if (bytes[i] != SelfDeletingWindow::kFreed) ++written;
    EXPECT_EQ(written, 0u) << "bytes of the deleted object changed after its deletion";
    ::operator delete(SelfDeletingWindow::block);
}

}  // namespace
