// The Tools menu's settings: the three debounce times of file-change snapshots and the start
// in the tray at logon (the "Tervane" value of the per-user Run key).
#include "app/ZelborinApp.h"
#include "dialogs/DebounceDialog.h"
#include "framework/FwApp.h"

namespace {

// Seconds as typed become milliseconds within the tracker's bounds (1 s to 24 h), computed
// in 64 bits: the profile stores a signed 32-bit value.
uint32_t SecondsToStoredMs(int seconds) { return ClampDebounceMs(static_cast<int64_t>(seconds) * 1000); }

}  // namespace

void CZelborinApp::OnAiDebounceSettings() {
    CAiDebounceDialog dialog(m_pMainWnd);
    dialog.quietSeconds = static_cast<int>(debounce.quietMs / 1000);
    dialog.maxSeconds = static_cast<int>(debounce.maxWaitMs / 1000);
    dialog.cooldownSeconds = static_cast<int>(debounce.cooldownMs / 1000);
    if (dialog.DoModal() != IDOK) return;

    const uint32_t quietMs = SecondsToStoredMs(dialog.quietSeconds);
    const uint32_t maxMs = SecondsToStoredMs(dialog.maxSeconds);
    const uint32_t cooldownMs = SecondsToStoredMs(dialog.cooldownSeconds);
    // The running watchers and bursts stay; the next scheduler tick uses the new times.
    debounce.SetTimes(quietMs, maxMs, cooldownMs);
    WriteProfileInt(L"AiDebounce", L"QuietMs", static_cast<int>(quietMs));
    WriteProfileInt(L"AiDebounce", L"MaxMs", static_cast<int>(maxMs));
    WriteProfileInt(L"AiDebounce", L"CooldownMs", static_cast<int>(cooldownMs));
    LogActivity(LogLevel::Info, FormatString(L"AI debounce updated: quiet=%us, max=%us, cooldown=%us", quietMs / 1000,
                                             maxMs / 1000, cooldownMs / 1000));
}

void CZelborinApp::OnStartWithWindows() {
    const bool previous = startWithWindows;
    startWithWindows = !previous;
    if (WriteProfileInt(L"Startup", L"StartWithWindows", startWithWindows ? 1 : 0) && SyncRunKey()) {
        LogActivity(LogLevel::Info, startWithWindows ? L"Start with Windows enabled." : L"Start with Windows disabled.");
        return;
    }
    const bool wanted = startWithWindows;
    startWithWindows = previous;
    WriteProfileInt(L"Startup", L"StartWithWindows", previous ? 1 : 0);
    SyncRunKey();
    AfxMessageBox(wanted ? L"Could not enable Start with Windows." : L"Could not disable Start with Windows.",
                  MB_ICONERROR);
}

void CZelborinApp::OnUpdateStartWithWindows(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetCheck(startWithWindows ? 1 : 0);
}
