// Every colour of the timeline family (pane, bars, overview, cards, calendar, file
// history), as 0xAARRGGBB values for GDI+.
#pragma once

#include <cstdint>

namespace timeline_theme {

using Argb = uint32_t;

// Pane and header
constexpr Argb kBackground = 0xFFF8FAFD;
constexpr Argb kHeaderLine = 0xFFDBE2EC;
constexpr Argb kTitleText = 0xFF1C242C;
constexpr Argb kTitleDot = 0xFFA0AAB9;
constexpr Argb kCountText = 0xFF5C6A79;
constexpr Argb kTabFill = 0xFFE8EEF7;
constexpr Argb kTabFillHot = 0xFFD6E2F5;
constexpr Argb kTabBorder = 0xFFC4D3E6;
constexpr Argb kTabBorderHot = 0xFF92AED7;
constexpr Argb kTabText = 0xFF405D83;
// This green and its border recur as separate literals in kCurrentFill, kCalSelectedFill and
// kCalSquareCurrentFill with their borders, so a new shade has to be entered in each to keep them
// alike.
constexpr Argb kPillFill = 0xFF167654;
constexpr Argb kPillBorder = 0xFF0E4A34;
constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kEmptyPlanText = 0xFF5D646E;

// Lane, track and axis
constexpr Argb kLaneFill = 0x3CE7EEF7;
constexpr Argb kTrackFill = 0xFFECF1F7;
constexpr Argb kTrackBorder = 0xFFD1D9E3;
constexpr Argb kAxisLine = 0xFFB0BED2;
constexpr Argb kTick = 0xFFB9C2CD;
constexpr Argb kAxisLabel = 0xFF66707D;

// Bars
constexpr Argb kOldestFill = 0xFFBC4434;
constexpr Argb kOldestBorder = 0xFF80261C;
// Alpha 6E is 110 of 255, about 43 percent, so whatever lies beneath shows through.
constexpr Argb kCurrentGlow = 0x6E5CBC9C;
constexpr Argb kCurrentFill = 0xFF167654;
constexpr Argb kCurrentBorder = 0xFF0E4A34;
// Fill and border are repeated in the kCalSquareSelected pair; change both to keep the two
// displays matching.
constexpr Argb kSelectedFill = 0xFFA8D6C0;
constexpr Argb kSelectedBorder = 0xFF6CAE90;
constexpr Argb kHoverFill = 0xFF3E80D0;
constexpr Argb kHoverBorder = 0xFF265C9E;
constexpr Argb kBarFill = 0xFF7792C2;
constexpr Argb kNamedFill = 0xFFD69E2E;
constexpr Argb kNamedBorder = 0xFF926612;
constexpr Argb kBadgeFill = 0xFFE7EEF7;
constexpr Argb kBadgeFillHot = 0xFFDFEBF7;
constexpr Argb kBadgeBorder = 0xFFBCC6D3;
constexpr Argb kBadgeBorderHot = 0xFF81A4CE;

// Hover card (fill, border, text) by the group it describes
constexpr Argb kCardOldestFill = 0xFFF4DCD8, kCardOldestBorder = 0xFFC6786C, kCardOldestText = 0xFF80261C;
// The text of each card repeats the border of a bar colour: kOldestBorder, kCurrentBorder and, for
// the general card, kHoverBorder.
constexpr Argb kCardCurrentFill = 0xFFDEEFE7, kCardCurrentBorder = 0xFF66A88B, kCardCurrentText = 0xFF0E4A34;
constexpr Argb kCardFill = 0xFFE0ECF9, kCardBorder = 0xFF98B8E0, kCardText = 0xFF265C9E;
// Alpha AA is 170 of 255, two thirds opaque.
constexpr Argb kCardLeader = 0xAA6FC3AA;

// Overview strip
constexpr Argb kHistogramRgb = 0x006187C2;  // alpha from the bin's count
// Opaque, unlike the histogram value before it, whose alpha byte is 00 and which paints nothing
// until an alpha is put in the top byte: 80 gives 0x806187C2.
constexpr Argb kOverviewCurrent = 0xFF166649;
constexpr Argb kOverviewOther = 0xFF94A4BA;
constexpr Argb kThumb = 0xFF6D89B9;
constexpr Argb kThumbDragging = 0xFF5674AB;
constexpr Argb kThumbBorder = 0xFF516691;

// Message card and rubber band
constexpr Argb kMessageShadow = 0x3C498CD4;
// The same blue as the shadow, which has alpha 3C, about 24 percent; a new hue belongs in both.
constexpr Argb kMessageBorder = 0xFF498CD4;
constexpr Argb kMessageText = 0xFF28384C;
// White at 90 percent beside an opaque dark blue, a pair in which one tone contrasts with light
// ground and the other with dark.
constexpr Argb kBandLight = 0xE6FFFFFF;
constexpr Argb kBandDark = 0xFF1C4C8E;

// File history
constexpr Argb kHistoryFileText = 0xFF506482;
// Alpha DC, about 86 percent, so the result depends slightly on the background.
constexpr Argb kHistoryLine = 0xDCA8B8D2;
constexpr Argb kHistoryRemoved = 0xFFC45A3C;
constexpr Argb kHistoryAdded = 0xFF2EA05F;
constexpr Argb kHistoryModified = 0xFF467CC8;

// Calendar
constexpr Argb kCalPanelFill = 0xFFF8FAFD;
constexpr Argb kCalPanelBorder = 0xFFD4DEEC;
// Fill, border and text equal kTabFill, kTabBorder and kTabText, but are not derived from them.
constexpr Argb kCalButtonFill = 0xFFE8EEF7;
constexpr Argb kCalButtonBorder = 0xFFC4D3E6;
constexpr Argb kCalButtonText = 0xFF405D83;
constexpr Argb kCalMutedText = 0xFF78869C;
constexpr Argb kCalSelectedFill = 0xFF167654;
constexpr Argb kCalSelectedBorder = 0xFF0E4A34;
constexpr Argb kCalTodayFill = 0xFFFFF7E0;
constexpr Argb kCalTodayFillHot = 0xFFFCEEC8;
constexpr Argb kCalTodayBorder = 0xFFD6B25C;
constexpr Argb kCalBusyFill = 0xFFE8F0FA;
constexpr Argb kCalBusyFillHot = 0xFFD8E6F8;
// Busy and ordinary days have a border colour for the hot state only, while today's single border
// has no hot variant.
constexpr Argb kCalBusyBorderHot = 0xFF96B2D7;
constexpr Argb kCalDayFill = 0xFFFCFDFF;
constexpr Argb kCalDayFillHot = 0xFFF0F4FA;
constexpr Argb kCalDayBorderHot = 0xFFC4D3E6;
constexpr Argb kCalDayText = 0xFF1C242C;
constexpr Argb kCalOtherMonthText = 0xFFB4BECD;
constexpr Argb kCalMarker = 0xFF3E80D0;
// Pale, because the blue of kCalMarker would stand out poorly on the dark green kCalSelectedFill.
constexpr Argb kCalMarkerSelected = 0xFFDCF0E6;
constexpr Argb kCalGridLine = 0xFFE1E8F2;
constexpr Argb kCalNow = 0xFFDC5050;
constexpr Argb kCalNoSnapshots = 0xFF96A2B4;
constexpr Argb kCalSquareCurrentFill = 0xFF167654, kCalSquareCurrentBorder = 0xFF0E4A34;
constexpr Argb kCalSquareHoverFill = 0xFF608AC3, kCalSquareHoverBorder = 0xFF386098;
constexpr Argb kCalSquareSelectedFill = 0xFFA8D6C0, kCalSquareSelectedBorder = 0xFF6CAE90;
// The border value is also that of kCalMoreText.
constexpr Argb kCalSquareFill = 0xFF96B2D7, kCalSquareBorder = 0xFF6C8AB2;
constexpr Argb kCalMoreText = 0xFF6C8AB2;
// Dark ground with light text, the reverse of the hover cards; changing only one of the two can
// make the text unreadable.
constexpr Argb kCalTooltipFill = 0xFF283241;
constexpr Argb kCalTooltipText = 0xFFF5F8FC;

}  // namespace timeline_theme
