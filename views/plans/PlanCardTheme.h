// The colours of the plan manager in one place: the pane and list background, the cards and
// their parts, the badges, and the status colours that the summaries give a card. Opaque
// colours are COLORREF; those drawn with alpha through GDI+ are 0xAARRGGBB.
#pragma once

#include <windows.h>

#include <cstdint>

namespace plantheme {

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
constexpr uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return Argb(255, r, g, b); }
constexpr uint32_t ArgbOf(COLORREF color, uint32_t alpha = 255) {
    return Argb(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}

constexpr COLORREF kBackground = RGB(245, 247, 250);
constexpr COLORREF kHeaderText = RGB(42, 56, 72);  // the dialog's "Backup Plans" and plan count

// Status badges.
constexpr COLORREF kStatusIdle = RGB(136, 149, 165);
constexpr COLORREF kStatusReady = RGB(80, 166, 110);
constexpr COLORREF kStatusNeverRun = RGB(136, 149, 165);
constexpr COLORREF kStatusMissing = RGB(198, 122, 71);
constexpr COLORREF kStatusRunning = RGB(212, 56, 56);
constexpr COLORREF kStatusQueued = RGB(112, 126, 154);
constexpr COLORREF kStatusSnapshotting = RGB(80, 130, 200);
constexpr COLORREF kStatusLoading = RGB(120, 135, 165);
constexpr COLORREF kStatusFailed = RGB(198, 71, 71);
constexpr COLORREF kCardDefaultStatus = RGB(130, 145, 160);
constexpr COLORREF kDebounceWatching = RGB(70, 150, 170);
constexpr COLORREF kDebounceSettling = RGB(220, 145, 60);
constexpr COLORREF kDebounceCooldown = RGB(118, 132, 158);
constexpr uint32_t kBadgeText = Opaque(255, 255, 255);
constexpr uint32_t kBadgeAlpha = 235;
constexpr uint32_t kBadgeAlphaSelected = 255;

// The card body: fill and outline when plain, hovered and selected.
constexpr uint32_t kCardFill = Opaque(251, 252, 253);
constexpr uint32_t kCardOutline = Opaque(217, 224, 232);
constexpr uint32_t kCardHoverFill = Opaque(245, 249, 253);
constexpr uint32_t kCardHoverOutline = Opaque(191, 206, 220);
constexpr uint32_t kCardSelectedFill = Opaque(220, 234, 248);
constexpr uint32_t kCardSelectedOutline = Opaque(78, 126, 176);
constexpr uint32_t kCardShadow = Argb(48, 65, 108, 156);
constexpr uint32_t kCardAccent = Opaque(73, 140, 212);

// Texts: plain and selected.
constexpr uint32_t kTitle = Opaque(42, 56, 72);
constexpr uint32_t kTitleSelected = Opaque(24, 46, 68);
constexpr uint32_t kFolderLine = Opaque(101, 116, 132);
constexpr uint32_t kFolderLineSelected = Opaque(76, 102, 126);
constexpr uint32_t kLastRun = Opaque(126, 139, 152);
constexpr uint32_t kLastRunSelected = Opaque(104, 122, 142);

// Activity bars and their baseline.
constexpr uint32_t kActivityLine = Opaque(218, 225, 232);
constexpr uint32_t kActivityLineSelected = Opaque(183, 202, 222);
constexpr COLORREF kActivityBar = RGB(104, 168, 229);
constexpr COLORREF kActivityBarAnimated = RGB(229, 168, 104);
constexpr uint32_t kActivityBarAlpha = 165;
constexpr uint32_t kActivityBarAlphaSelected = 232;

// The schedule row.
constexpr uint32_t kScheduleDivider = Opaque(220, 226, 232);
constexpr uint32_t kScheduleText = Opaque(92, 106, 121);
constexpr uint32_t kLinkHot = Opaque(38, 92, 158);
constexpr uint32_t kIconButtonHotFill = Opaque(222, 232, 246);
constexpr uint32_t kIconButtonOutline = Opaque(162, 188, 222);
constexpr uint32_t kIconButtonOutlineDisabled = Argb(100, 162, 188, 222);

}  // namespace plantheme
