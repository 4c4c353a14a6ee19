// GDI+ drawing helpers of the plan cards: rounded rectangles, card texts (in a font that is
// there wherever the program runs), icon buttons, the schedule icons loaded from the
// program's "resources" folder and their greyed copies.
#pragma once

#include <windows.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/FwString.h"

using GdiplusBitmapPtr = std::unique_ptr<Gdiplus::Bitmap>;

// A closed path of four arcs of radius r; fill 0 fills nothing visible; the outline is drawn
// only for a width above 0 and an outline colour with some alpha.
void FillRoundedRect(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, float radius, uint32_t fillArgb,
                     uint32_t outlineArgb, float outlineWidth);

// The width of a text as DrawCardText lays it out on one line.
using CardTextMeasure = std::function<float(const CString&)>;

// What of text fits maxWidth: all of it when it fits; otherwise, for an ellipsis trimming, its
// longest start followed by an ellipsis (for a path: its start and its last folder or file
// with the ellipsis between them, or the plain cut when even that does not fit). Any other
// trimming gets the text as it is. The card texts are cut this way before they are drawn, so
// a cut text always shows its ellipsis, whatever the renderer does with the trimming.
CString FitTextToWidth(const CString& text, float maxWidth, Gdiplus::StringTrimming trimming,
                       const CardTextMeasure& measure);

// Measures one line of card text ("Segoe UI" at that size and style).
float MeasureCardText(Gdiplus::Graphics& graphics, const CString& text, float points, int style);

// One line of text in "Segoe UI" at a size in points (style 0 regular, 1 bold), vertically
// centred, not wrapped, trimmed as asked.
void DrawCardText(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::RectF& rect, float points, int style,
                  uint32_t argb, Gdiplus::StringAlignment alignment, Gdiplus::StringTrimming trimming);

// A schedule button: the hot face when hot, then the icon centred at its own size, or, with
// no icon, only an outline (fainter when disabled).
void DrawIconButton(Gdiplus::Graphics& graphics, const RECT& rect, Gdiplus::Bitmap* icon, bool enabled, bool hot);

// A grey copy with 130/255 of the alpha; null for an empty, zero-size or unlockable source.
GdiplusBitmapPtr CreateDisabledBitmap(Gdiplus::Bitmap* source);

// The PNG "<program folder>\resources\<name>", or null when it does not load.
GdiplusBitmapPtr LoadResourceIcon(const CString& name);

// source drawn into a new size x size 32-bit ARGB square with high-quality scaling.
GdiplusBitmapPtr ScaleIconBitmap(Gdiplus::Bitmap* source, int size);
