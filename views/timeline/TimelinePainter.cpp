/*
 * Draws one complete picture of the timeline and reports back what was drawn where, such as the
 * view tab's rectangle, the calendar layout and the hover text. PaintTimeline clears the result
 * and creates a Painter that lives for that single paint; Painter::Paint then calls the pieces
 * from back to front, so their order decides what covers what. Positions come from the shared
 * layout functions, and the code here adds colours, outlines and text. Bars finds the hovered bar
 * and hands its card to Paint, which draws it after the strip and the thumb.
 */
#include "views/timeline/TimelinePainter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "framework/FwDraw.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineRange.h"
#include "views/timeline/TimelineTheme.h"
#include "views/timeline/TimelineTime.h"

namespace tt = timeline_theme;
using namespace Gdiplus;

namespace {

Color C(tt::Argb argb) { return Color(static_cast<ARGB>(argb)); }
RectF F(const RECT& r) {
    return RectF(static_cast<REAL>(r.left), static_cast<REAL>(r.top), static_cast<REAL>(r.right - r.left),
                 static_cast<REAL>(r.bottom - r.top));
}

// Fonts of one paint, by family, size and style; null where no font can be had, and then
// the text is not drawn.
class FontSet {
public:
    // The map owns the fonts, so a returned pointer is good for as long as the FontSet. A null
    // result is stored as well, which means that a font that could not be made is not tried again
    // during the same paint.
    Font* Get(const wchar_t* family, REAL points, INT style = FontStyleRegular) {
        const auto key = std::make_tuple(std::wstring(family), points, style);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end()) found = m_fonts.emplace(key, CreateDrawingFont(family, points, style)).first;
        return found->second.get();
    }

private:
    std::map<std::tuple<std::wstring, REAL, INT>, std::unique_ptr<Font>> m_fonts;
};

constexpr const wchar_t* kUi = L"Segoe UI";
constexpr const wchar_t* kUiSemibold = L"Segoe UI Semibold";

// Keeps references to everything it is given and dereferences the model, state and geometry
// pointers in its constructor, so these must be non-null and outlive it. PaintTimeline checks them
// before it creates one.
class Painter {
public:
    Painter(Graphics& graphics, const TimelinePaintData& data, TimelinePaintResult& result)
        : gr(graphics), d(data), m(*data.model), s(*data.state), g(*data.geometry), out(result) {}

    void Paint();

private:
    int S(int v) const { return g.S(v); }

    void FillRounded(const RECT& r, int radius, tt::Argb color) {
        GraphicsPath path;
        // An empty rectangle yields no path, so callers may pass one without testing it first.
        if (!AddRoundedRectPath(path, r, radius)) return;
        SolidBrush brush(C(color));
        gr.FillPath(&brush, &path);
    }
    void OutlineRounded(const RECT& r, int radius, tt::Argb color, REAL width) {
        GraphicsPath path;
        if (!AddRoundedRectPath(path, r, radius)) return;
        Pen pen(C(color), width);
        // Keeps the whole stroke inside the rectangle. A centred pen would put half its width
        // outside, and the outline would be larger than the fill it surrounds.
        pen.SetAlignment(PenAlignmentInset);
        gr.DrawPath(&pen, &path);
    }
    void Line(tt::Argb color, REAL width, int x1, int y1, int x2, int y2) {
        Pen pen(C(color), width);
        gr.DrawLine(&pen, x1, y1, x2, y2);
    }
    // halign and valign: 0 near, 1 centre, 2 far.
    void Text(const CString& text, const RECT& r, const wchar_t* family, REAL points, tt::Argb color, int halign,
              int valign, INT style = FontStyleRegular) {
        if (text.IsEmpty() || r.right <= r.left) return;
        Font* font = fonts.Get(family, points, style);
        if (!font) return;
        SolidBrush brush(C(color));
        StringFormat format;
        format.SetAlignment(static_cast<StringAlignment>(halign));
        format.SetLineAlignment(static_cast<StringAlignment>(valign));
        format.SetTrimming(StringTrimmingEllipsisCharacter);
        format.SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
        // Cut here as well: a text too wide for its place must end in the ellipsis, not
        // run out of the rectangle on both sides when it is centred.
        const CString shown = FitTextToWidth(text, r.right - r.left,
                                             [&](const CString& t) { return Measure(t, family, points, style); });
        gr.DrawString(shown.GetString(), -1, font, F(r), &format, &brush);
    }
    int Measure(const CString& text, const wchar_t* family, REAL points, INT style = FontStyleRegular) {
        Font* font = fonts.Get(family, points, style);
        if (text.IsEmpty() || !font) return 0;
        // Measured as it is drawn, so that a box made to fit the text holds it.
        RectF bounds;
        StringFormat format;
        format.SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
        gr.MeasureString(text.GetString(), -1, font, PointF(0, 0), &format, &bounds);
        // Rounded up, since a box even a fraction narrower than the text would make Text() cut it:
        // a width of 41.2 has to become 42.
        return static_cast<int>(std::ceil(bounds.Width));
    }

    void Header();
    void Lane();
    void Axis();
    void Bars(const std::map<int, BarGroup>& groups, const BarLayout& layout, int& cardX, CString& cardText,
              tt::Argb cardColors[3]);
    void OverviewStrip();
    void Thumb();
    void HoverCard(int x, const CString& text, const tt::Argb colors[3]);
    void FileHistory();
    void Calendar(const RECT& R);
    void MessageCard(const RECT& area, const CString& text);
    void RubberBand();

    Graphics& gr;
    const TimelinePaintData& d;
    const TimelineModel& m;
    const TimelineViewState& s;
    const TimelineGeometry& g;
    TimelinePaintResult& out;
    FontSet fonts;
};

// The order of the calls is the stacking order: background, header, lane, axis, bars, overview
// strip, thumb, hover card, load message, rubber band. Moving a call changes what is hidden by
// what.
void Painter::Paint() {
    SolidBrush background(C(tt::kBackground));
    gr.FillRectangle(&background, F(g.client));
    {
        Pen pen(C(tt::kHeaderLine), static_cast<REAL>(S(1)));
        gr.DrawLine(&pen, static_cast<INT>(g.header.left + S(12)), static_cast<INT>(g.header.bottom),
                    static_cast<INT>(g.header.right - S(12)), static_cast<INT>(g.header.bottom));
    }
    Header();
    // Only an idle, empty timeline ends here. While a catalog is loading, or after a failure, the
    // list may be empty too, and the paint has to go on to reach the message card below.
    if (m.Count() == 0 && d.loadState == DocLoadState::Idle) {
        Text(L"Select or create Backup Plan from the left side.", g.plot, kUi, 8.8f, tt::kEmptyPlanText, 1, 1);
        return;
    }
    const bool calendar = s.viewMode == TimelineViewMode::Calendar;
    if (!calendar) Lane();
    Axis();
    const std::map<int, BarGroup> groups = BuildBarGroups(m, s, g);
    const BarLayout layout = ComputeBarLayout(groups, s, g);
    const bool marks = d.historyMarks && !d.historyMarks->empty();
    const CalendarArea calendarArea = ChooseCalendarArea(g, marks);
    // The file lane normally goes under the bars. In the shortest panes it lies on the axis, where
    // the bars would hide it, so there it waits until they are drawn. The calendar shows it only
    // when the chosen area leaves the lane free.
    if (marks && (calendar ? calendarArea.belowFileLane : !g.historyOverBars)) FileHistory();
    if (calendar) {
        Calendar(calendarArea.rect);
    } else {
        // An x of -1 means that no bar is hovered. Bars() fills these in, but the card is drawn
        // last, because bars further along, the strip and the thumb would otherwise paint over it.
        int cardX = -1;
        CString cardText;
        tt::Argb cardColors[3] = {tt::kCardFill, tt::kCardBorder, tt::kCardText};
        Bars(groups, layout, cardX, cardText, cardColors);
        if (marks && g.historyOverBars) FileHistory();
        uint64_t fs = 0;
        uint64_t fe = 0;
        // The strip maps times over the full range, so it needs a range longer than zero. A list
        // without times, or one whose times are all equal, gets no histogram.
        if (GetFullRangeBounds(m, fs, fe) && fe > fs) OverviewStrip();
        Thumb();
        // The text is empty when the hovered snapshot has no time, and then there is no card.
        if (cardX >= 0 && !cardText.IsEmpty()) HoverCard(cardX, cardText, cardColors);
    }
    switch (d.loadState) {
    case DocLoadState::LoadingCatalog: MessageCard(g.plot, L"Loading catalog..."); break;
    case DocLoadState::LoadingSnapshot: MessageCard(g.plot, L"Loading snapshot..."); break;
    case DocLoadState::Failed: MessageCard(g.plot, L"Failed to load. Check the log."); break;
    default: break;
    }
    if (d.bandActive) RubberBand();
}

void Painter::Header() {
    const RECT& band = g.header;
    const int n = m.Count();

    CString summary;
    CString number;
    // GetCurrentIndex() would not do here: for an unlisted id it answers with the newest snapshot,
    // and the header would describe one that is not current.
    const int current = m.IsCurrentListed() ? m.FindIndex(m.currentId) : -1;
    if (current >= 0) {
        const SnapshotSummary& snapshot = m.At(current);
        const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(current)];
        const CString time = item.hasTime ? FormatTimelineTime(item.time, false) : CString();
        // Deleted files are changes too, as in the snapshot's own count.
        const int changed = d.newCount + d.modifiedCount + d.deletedCount;
        if (!snapshot.label.IsEmpty())
            summary = FormatString(L"(%s)  %s  %d changed  (%d new, %d mod, %d del)", snapshot.label.GetString(),
                                   time.GetString(), changed, d.newCount, d.modifiedCount, d.deletedCount);
        else
            summary = FormatString(L"%s  %d changed  (%d new, %d mod, %d del)", time.GetString(), changed, d.newCount,
                                   d.modifiedCount, d.deletedCount);
        // Numbers count from the oldest, while indices count from the newest. With 5 snapshots,
        // index 0 is number 5 and index 4 is number 1, matching the # labels under the events
        // axis.
        number = FormatString(L"%d", n - current);
    }
    // Without a current snapshot both strings are empty and measure 0, as the layout expects. The
    // fonts and sizes must be those used for drawing below, or the pill and the badge will not fit
    // their texts.
    const HeaderLayout h = ComputeHeaderLayout(band, g, current >= 0, Measure(summary, kUi, 9.8f),
                                               Measure(number, kUi, 11.2f, FontStyleBold));
    Text(L"Timeline", h.title, kUiSemibold, 8.8f, tt::kTitleText, 0, 1, FontStyleBold);
    Text(L"\u00B7", h.dot, kUi, 8.8f, tt::kTitleDot, 1, 1);
    Text(FormatString(L"%d snapshots", n), h.count, kUi, 7.8f, tt::kCountText, 0, 1);
    // Reported before the early return below, so that the tab's place is known without a current
    // snapshot too.
    out.viewTabRect = h.viewTab;
    FillRounded(h.viewTab, S(9), d.viewTabHot ? tt::kTabFillHot : tt::kTabFill);
    OutlineRounded(h.viewTab, S(9), d.viewTabHot ? tt::kTabBorderHot : tt::kTabBorder, 1.0f);
    Text(TimelineViewModeName(s.viewMode), h.viewTab, kUi, 7.2f, tt::kTabText, 1, 1);
    if (!h.hasSummary) return;
    // The uncut text, whatever the drawing below has to shorten.
    out.headerSummary = summary;
    if (!::IsRectEmpty(&h.pill)) {
        FillRounded(h.pill, 10, tt::kPillFill);
        OutlineRounded(h.pill, 10, tt::kPillBorder, 1.0f);
    }
    if (!::IsRectEmpty(&h.summaryText)) {
        // The badge reaches into the text's rectangle; a centred summary that has to be cut
        // is cut short of it on both sides, so that its start is not hidden under the badge.
        const int covered = std::max(0, static_cast<int>(h.badge.right - h.summaryText.left));
        // Taken off twice because the text is centred. For a text rectangle from 100 to 300 and a
        // badge ending at 130, 30 pixels are covered and 140 remain; centred, these run from 130
        // to 270 and so start just where the badge ends.
        const int room = h.summaryText.right - h.summaryText.left - 2 * covered;
        // When the badge leaves no room at all, the whole summary is passed on and Text() cuts it
        // to the full rectangle.
        const CString shown = room > 0 ? FitTextToWidth(summary, room, [&](const CString& t) { return Measure(t, kUi, 9.8f); })
                                       : summary;
        Text(shown, h.summaryText, kUi, 9.8f, tt::kWhite, 1, 1);
    }
    if (!::IsRectEmpty(&h.badge)) {
        FillRounded(h.badge, S(15), tt::kWhite);
        OutlineRounded(h.badge, S(15), tt::kPillBorder, 1.5f);
        Text(number, h.badge, kUi, 11.2f, tt::kPillBorder, 1, 1, FontStyleBold);
    }
}

// Lays the ground for the bars and for the overview strip, so it must run before both. The axis
// line is centred on axisY + 1, the same y that the geometry gives the file lane when that lies on
// the axis.
void Painter::Lane() {
    FillRounded(g.lane, S(8), tt::kLaneFill);
    FillRounded(g.track, S(10), tt::kTrackFill);
    OutlineRounded(g.track, S(10), tt::kTrackBorder, 1.0f);
    Line(tt::kAxisLine, 2.0f, g.inner.left, g.axisY + 1, g.inner.right, g.axisY + 1);
}

void Painter::Axis() {
    if (s.viewMode == TimelineViewMode::TimeScale) {
        SolidBrush tick(C(tt::kTick));
        // The times are unsigned, so an end before the start would wrap round to a huge span. That
        // case and an empty range both give a span of 1.
        const uint64_t span = std::max<uint64_t>(1, s.viewEnd > s.viewStart ? s.viewEnd - s.viewStart : 0);
        for (const uint64_t v : TickTimes(s, ChooseTickStep(span))) {
            const int x = TimeToX(s, g, v);
            gr.FillRectangle(&tick, x, g.axisY - S(4), 1, S(8));
            // The tick past the shown range stands beyond the plot: its label would be cut
            // by the pane's edge.
            if (g.axisLabels && v <= s.viewEnd)
                Text(FormatTimelineTime(v, true), {x - S(44), g.axisY + S(6), x + S(44), g.axisY + S(22)}, kUi, 7.8f,
                     tt::kAxisLabel, 1, 0);
        }
    } else if (s.viewMode == TimelineViewMode::Events) {
        const int n = m.Count();
        for (const int r : g.axisLabels ? EventLabelIndices(m, s, g) : std::vector<int>()) {
            // The labels come as reversed indices (0 = oldest), while IndexToX() takes list
            // indices (0 = newest). Of 5 snapshots, r = 0 is list index 4 and is labelled #1.
            const int x = IndexToX(m, s, g, n - 1 - r);
            Text(FormatString(L"#%d", r + 1), {x - S(34), g.axisY + S(6), x + S(34), g.axisY + S(22)}, kUi, 7.8f,
                 tt::kAxisLabel, 1, 0);
        }
    }
}

// A bar can stand for several snapshots and have several flags at once, so its colours go by rank:
// oldest, current, multi-selected, hovered. Being hovered still brings up the card when a higher
// rank decides the bar's colour. The card arguments are left untouched when no bar is hovered, so
// the caller must set their defaults.
void Painter::Bars(const std::map<int, BarGroup>& groups, const BarLayout& layout, int& cardX, CString& cardText,
                   tt::Argb cardColors[3]) {
    for (const auto& [key, group] : groups) {
        const RECT bar = BarRect(group, layout);
        tt::Argb fill = tt::kBarFill;
        // 0 stands for no outline; the plain bar keeps it.
        tt::Argb border = 0;
        if (group.oldest) {
            fill = tt::kOldestFill;
            border = tt::kOldestBorder;
        } else if (group.current) {
            // Drawn before the bar, so that only the rim around it shows.
            RECT glow = bar;
            ::InflateRect(&glow, S(5), S(5));
            FillRounded(glow, 7, tt::kCurrentGlow);
            fill = tt::kCurrentFill;
            border = tt::kCurrentBorder;
        } else if (group.multiSelected) {
            fill = tt::kSelectedFill;
            border = tt::kSelectedBorder;
        } else if (group.hovered) {
            fill = tt::kHoverFill;
            border = tt::kHoverBorder;
        }
        FillRounded(bar, 3, fill);
        if (border) OutlineRounded(bar, 3, border, 1.0f);

        if (group.named) {
            const POINT c = NamedMarkerCentre(group, layout, g);
            const int r = S(4);
            const Point diamond[4] = {Point(c.x, c.y - r), Point(c.x + r, c.y), Point(c.x, c.y + r), Point(c.x - r, c.y)};
            SolidBrush brush(C(tt::kNamedFill));
            gr.FillPolygon(&brush, diamond, 4, FillModeAlternate);
            Pen pen(C(tt::kNamedBorder), 1.0f);
            gr.DrawPolygon(&pen, diamond, 4);
        }
        if (group.hovered) {
            // If more than one group is hovered, the last one in key order supplies the card.
            cardX = group.x;
            // Indices are in list order, so the first is the group's newest snapshot and the card
            // shows its time. A group must have at least one member, as front() on an empty vector
            // is undefined.
            const TimelineSnapshot& newest = m.snapshots[static_cast<size_t>(group.indices.front())];
            cardText = newest.hasTime ? FormatTimelineTime(newest.time, false) : CString();
            if (group.oldest) {
                cardColors[0] = tt::kCardOldestFill;
                cardColors[1] = tt::kCardOldestBorder;
                cardColors[2] = tt::kCardOldestText;
            } else if (group.current) {
                cardColors[0] = tt::kCardCurrentFill;
                cardColors[1] = tt::kCardCurrentBorder;
                cardColors[2] = tt::kCardCurrentText;
            } else {
                cardColors[0] = tt::kCardFill;
                cardColors[1] = tt::kCardBorder;
                cardColors[2] = tt::kCardText;
            }
        }
        // In the events view each snapshot has a bar to itself, so there is nothing to count.
        if (s.viewMode != TimelineViewMode::Events && group.indices.size() >= 2) {
            const RECT badge = ClusterBadgeRect(group, layout, g);
            // The hovered cluster is recognised by its x alone. The comparison holds only while
            // the hit test reports the same group x that BuildBarGroups() gives here.
            const bool hot = s.hoverClusterX == group.x;
            FillRounded(badge, 6, hot ? tt::kBadgeFillHot : tt::kBadgeFill);
            OutlineRounded(badge, 6, hot ? tt::kBadgeBorderHot : tt::kBadgeBorder, 1.0f);
            Text(FormatString(L"%d", static_cast<int>(group.indices.size())), badge, kUi, 7.2f, tt::kTitleText, 1, 1);
        }
    }
}

void Painter::OverviewStrip() {
    uint64_t fs = 0;
    uint64_t fe = 0;
    // The return value can be ignored because Paint() has already made the same call and found a
    // range longer than zero.
    GetFullRangeBounds(m, fs, fe);
    const Overview overview = ComputeOverview(m, s, g, fs, fe);
    for (const HistogramBar& bar : overview.bars)
        FillRounded(bar.rect, 3, (static_cast<tt::Argb>(bar.alpha) << 24) | tt::kHistogramRgb);
    for (const OverviewMark& mark : overview.marks) {
        if (mark.current)
            Line(tt::kOverviewCurrent, 2.0f, mark.x, overview.top, mark.x, overview.bottom);
        else
            Line(tt::kOverviewOther, 1.0f, mark.x, overview.top, mark.x, overview.bottom);
    }
}

void Painter::Thumb() {
    const RECT thumb = GetThumbRect(m, s, g);
    FillRounded(thumb, 9, d.thumbDragging ? tt::kThumbDragging : tt::kThumb);
    OutlineRounded(thumb, 9, tt::kThumbBorder, 1.0f);
}

void Painter::HoverCard(int x, const CString& text, const tt::Argb colors[3]) {
    // Measured with the font and size of the Text() call below, so that the card is as wide as its
    // text needs. The leader is drawn before the card, which covers it wherever they overlap.
    const HoverCardLayout card = ComputeHoverCard(g, x, Measure(text, kUi, 8.8f));
    {
        Pen dashed(C(tt::kCardLeader), 1.0f);
        dashed.SetDashStyle(DashStyleDash);
        gr.DrawLine(&dashed, static_cast<INT>(card.leaderTop.x), static_cast<INT>(card.leaderTop.y),
                    static_cast<INT>(card.leaderBottom.x), static_cast<INT>(card.leaderBottom.y));
    }
    FillRounded(card.card, 9, colors[0]);
    OutlineRounded(card.card, 9, colors[1], 1.0f);
    Text(text, card.text, kUi, 8.8f, colors[2], 1, 1);
    out.hoverCardText = text;
}

// Dereferences historyMarks without a test, so it may be called only when Paint() has found marks.
void Painter::FileHistory() {
    if (!d.selectedItemPath.IsEmpty() && !::IsRectEmpty(&g.fileName))
        Text(L"File: " + d.selectedItemPath, g.fileName, kUiSemibold, 7.8f, tt::kHistoryFileText, 0, 1);
    const FileHistoryLayout layout = ComputeFileHistoryLayout(m, s, g, *d.historyMarks);
    {
        Pen pen(C(tt::kHistoryLine), 2.5f);
        pen.SetStartCap(LineCapRound);
        pen.SetEndCap(LineCapRound);
        // The lines go first, so that the dots and their white rings cover the ends that meet
        // under them.
        for (const auto& [from, to] : layout.lines) gr.DrawLine(&pen, from, layout.y, to, layout.y);
    }
    const int r = S(4);
    for (const FileHistoryDot& dot : layout.dots) {
        SolidBrush brush(C(dot.color));
        // The ellipse is given by its bounding box: with r = 4, a dot at x = 100 spans 96 to 104.
        gr.FillEllipse(&brush, dot.x - r, layout.y - r, 2 * r, 2 * r);
        Pen pen(C(tt::kWhite), 1.5f);
        gr.DrawEllipse(&pen, dot.x - r, layout.y - r, 2 * r, 2 * r);
    }
}

void Painter::Calendar(const RECT& R) {
    // The layout is local while it is being drawn and is moved into the result on both ways out.
    // Nothing may read it after the move.
    CalendarLayout layout = ComputeCalendarLayout(R, g, m, d.calendar);
    out.calendarPainted = true;
    if (layout.tooSmall) {
        Text(L"Resize the window to use Calendar view.", R, kUi, 8.8f, tt::kCalMutedText, 1, 1);
        // A layout that is too small is handed over as well, so that the result describes this
        // paint and its tooSmall flag can be seen.
        out.calendar = std::move(layout);
        return;
    }
    FillRounded(layout.monthPanel, S(8), tt::kCalPanelFill);
    OutlineRounded(layout.monthPanel, S(8), tt::kCalPanelBorder, 1.0f);
    const auto button = [&](const RECT& r, const wchar_t* text, const wchar_t* family, REAL size) {
        FillRounded(r, S(5), tt::kCalButtonFill);
        OutlineRounded(r, S(5), tt::kCalButtonBorder, 1.0f);
        Text(text, r, family, size, tt::kCalButtonText, 1, 1);
    };
    button(layout.prevMonth, L"<", kUiSemibold, 8.8f);
    button(layout.nextMonth, L">", kUiSemibold, 8.8f);
    button(layout.today, L"Today", kUi, 7.8f);
    Text(layout.titleText, layout.title, kUiSemibold, 8.8f, tt::kTitleText, 1, 1, FontStyleBold);
    static const wchar_t* const kWeekdays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    // The names are indexed by column, so the layout must not give more than seven weekday
    // rectangles, Sunday first.
    for (size_t i = 0; i < layout.weekdayRects.size(); ++i)
        Text(kWeekdays[i], layout.weekdayRects[i], kUi, 7.8f, tt::kCalMutedText, 1, 1);
    for (size_t i = 0; i < layout.cells.size(); ++i) {
        const CalendarDayCell& cell = layout.cells[i];
        // Cells and styles are parallel vectors: entry i of one belongs to entry i of the other,
        // and both need the same length.
        const CalendarCellStyle& style = layout.cellStyles[i];
        FillRounded(cell.rect, S(4), style.fill);
        if (style.border) OutlineRounded(cell.rect, S(4), style.border, 1.0f);
        Text(FormatString(L"%d", cell.day), style.numberRect, kUi, 7.8f, style.text, 0, 0);
        const RECT& marker = style.markerRect;
        if (style.marker == CalendarMarker::Dot) {
            SolidBrush brush(C(style.markerColor));
            gr.FillEllipse(&brush, static_cast<INT>(marker.left), static_cast<INT>(marker.top),
                           static_cast<INT>(marker.right - marker.left), static_cast<INT>(marker.bottom - marker.top));
        } else if (style.marker == CalendarMarker::Number) {
            // Both alignments are far, which puts the count in the marker's bottom right corner.
            Text(FormatString(L"%d", cell.snapshotCount), marker, kUi, 7.2f, style.markerColor, 2, 2);
        }
    }
    if (layout.hasDayPanel) {
        FillRounded(layout.dayPanel, S(8), tt::kCalPanelFill);
        OutlineRounded(layout.dayPanel, S(8), tt::kCalPanelBorder, 1.0f);
        Text(layout.dayTitleText, layout.dayTitle, kUiSemibold, 8.8f, tt::kTitleText, 0, 1, FontStyleBold);
        for (const CalendarGridLine& line : layout.gridLines) {
            Line(tt::kCalGridLine, 1.0f, layout.axisLeft, line.y, layout.axisRight, line.y);
            if (line.labelled) Text(line.label, line.labelRect, kUi, 7.8f, tt::kCalMutedText, 2, 1);
        }
        // Drawn before the squares, so a snapshot taken close to the present stays visible on top
        // of the line and its tag.
        if (layout.hasNowLine) {
            Line(tt::kCalNow, 1.5f, layout.axisLeft, layout.nowY, layout.axisRight, layout.nowY);
            const RECT tag = {layout.axisRight - S(32), layout.nowY - S(7), layout.axisRight, layout.nowY + S(7)};
            SolidBrush brush(C(tt::kCalNow));
            gr.FillRectangle(&brush, F(tag));
            Text(L"now", tag, kUi, 7.2f, tt::kWhite, 1, 1);
        }
        if (layout.noSnapshots) Text(L"No snapshots this day.", layout.noSnapshotsRect, kUi, 7.8f, tt::kCalNoSnapshots, 1, 1);
        for (const CalendarSquare& square : layout.squares) {
            const RECT& q = square.square;
            SolidBrush brush(C(square.fill));
            gr.FillRectangle(&brush, static_cast<INT>(q.left), static_cast<INT>(q.top), static_cast<INT>(q.right - q.left),
                             static_cast<INT>(q.bottom - q.top));
            Pen pen(C(square.border), 1.0f);
            // DrawRectangle() also covers the pixel at left + width, hence the 1 taken off: a
            // square from 10 to 20 is outlined on pixels 10 and 19 and stays inside its fill.
            gr.DrawRectangle(&pen, static_cast<INT>(q.left), static_cast<INT>(q.top), static_cast<INT>(q.right - q.left - 1),
                             static_cast<INT>(q.bottom - q.top - 1));
        }
        for (const auto& [rect, text] : layout.moreLabels) Text(text, rect, kUi, 7.2f, tt::kCalMoreText, 0, 1);
        if (!d.calendar.hoverId.IsEmpty()) {
            // The hovered snapshot is looked up among the items of the day panel, and the search
            // ends at the first match. An id that is not among them shows no tooltip.
            for (const CalendarItem& item : layout.items) {
                if (item.snapshotId != d.calendar.hoverId) continue;
                const CString tip = CalendarTooltipText(m, item.snapshotId);
                Font* font = fonts.Get(kUi, 7.8f);
                if (tip.IsEmpty() || !font) break;
                RectF bounds;
                // Measured directly because Measure() returns only a width, and the box needs a
                // height too. Unscaled, a text of 80.3 by 14.2 gets a box of 93 by 21: rounded up
                // to 81 by 15, plus 6 on each side and 3 above and below.
                gr.MeasureString(tip.GetString(), -1, font, PointF(0, 0), &bounds);
                const int width = static_cast<int>(std::ceil(bounds.Width)) + 2 * S(6);
                const int height = static_cast<int>(std::ceil(bounds.Height)) + 2 * S(3);
                const RECT box = PlaceCalendarTooltip(item.rect, width, height, R, layout, g);
                FillRounded(box, 4, tt::kCalTooltipFill);
                Text(tip, box, kUi, 7.8f, tt::kCalTooltipText, 1, 1);
                break;
            }
        }
    }
    // Comes last, since the tooltip still reads the items and passes the layout on.
    out.calendar = std::move(layout);
}

void Painter::MessageCard(const RECT& area, const CString& text) {
    if (text.IsEmpty()) return;
    const RECT card = ComputeMessageCard(area, g, Measure(text, kUi, 9.8f));
    RECT shadow = card;
    ::InflateRect(&shadow, S(6), S(6));
    FillRounded(shadow, 18, tt::kMessageShadow);
    FillRounded(card, 14, tt::kWhite);
    OutlineRounded(card, 14, tt::kMessageBorder, 1.0f);
    Text(text, card, kUiSemibold, 9.8f, tt::kMessageText, 1, 1, FontStyleBold);
}

void Painter::RubberBand() {
    // A drag can go in any direction, so the corners are sorted first: from (50, 80) to (20, 30)
    // gives left 20, top 30, right 50, bottom 80.
    RECT r = {std::min(d.bandStart.x, d.bandEnd.x), std::min(d.bandStart.y, d.bandEnd.y),
              std::max(d.bandStart.x, d.bandEnd.x), std::max(d.bandStart.y, d.bandEnd.y)};
    // A band no more than one pixel wide or high is not drawn, so a press that has hardly moved
    // leaves no mark.
    if (r.right - r.left <= 1 || r.bottom - r.top <= 1) return;
    const SmoothingMode previous = gr.GetSmoothingMode();
    // Smoothing would blur the one-pixel dashes into their neighbours. The previous mode is put
    // back at the end, because the Graphics object belongs to the caller.
    gr.SetSmoothingMode(SmoothingModeNone);
    // One less than the full size, so that the right and bottom lines fall on the last pixels
    // inside the band: from 20 to 50 the width is 29 and the last column is 49.
    const REAL width = static_cast<REAL>(std::max(r.left + 1, r.right - 1) - r.left);
    const REAL height = static_cast<REAL>(std::max(r.top + 1, r.bottom - 1) - r.top);
    const REAL pattern[2] = {2.0f, 2.0f};
    Pen light(C(tt::kBandLight), 1.0f);
    light.SetDashPattern(pattern, 2);
    // The shift keeps the light dashes from lying exactly under the dark ones, which are drawn
    // second. In each run of 4 pixels, 2 are dark, 1 stays light and 1 is bare, so the band shows
    // on both dark and light backgrounds.
    light.SetDashOffset(1.0f);
    gr.DrawRectangle(&light, r.left + 0.5f, r.top + 0.5f, width, height);
    Pen dark(C(tt::kBandDark), 1.0f);
    dark.SetDashPattern(pattern, 2);
    gr.DrawRectangle(&dark, r.left + 0.5f, r.top + 0.5f, width, height);
    gr.SetSmoothingMode(previous);
}

}  // namespace

// Adds a closed outline to the caller's path, clockwise from the top left corner; GDI+ joins the
// four arcs with straight lines. For an empty or inverted rectangle it adds nothing and returns
// false.
bool AddRoundedRectPath(GraphicsPath& path, const RECT& rect, int radius) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    // The radius is held to half the shorter side, or opposite arcs would overlap: a 40 by 12
    // rectangle with radius 18 gets 6, and its short sides become half circles.
    const int r = std::min({radius, width / 2, height / 2});
    // The arcs keep a size of at least 2, because a side of one pixel halves to a radius of 0 and
    // an arc without size cannot be drawn.
    const int d = 2 * std::max(r, 1);
    path.AddArc(rect.left, rect.top, d, d, 180.0f, 90.0f);
    path.AddArc(rect.right - d, rect.top, d, d, 270.0f, 90.0f);
    path.AddArc(rect.right - d, rect.bottom - d, d, d, 0.0f, 90.0f);
    path.AddArc(rect.left, rect.bottom - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    return true;
}

void PaintTimeline(Graphics& graphics, const TimelinePaintData& data, TimelinePaintResult& result) {
    if (!data.model || !data.state || !data.geometry) return;
    // Cleared first, so that a piece not drawn this time, such as the hover card, leaves nothing
    // behind from an earlier paint. When a pointer is missing, the function has already returned
    // and the old result stands.
    result = TimelinePaintResult();
    Painter(graphics, data, result).Paint();
}
