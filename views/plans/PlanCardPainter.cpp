/*
 * Draws the parts of a plan card with GDI+ and prepares the bitmaps for its buttons. A text is cut
 * and drawn with one CardFont, so the width that FitTextToWidth tests is the width that DrawString
 * then lays out. The bitmap functions return null when they fail, and DrawIconButton takes a null
 * icon as a reason to draw an outline, so a missing picture still leaves a visible button. No
 * state is kept between calls: fonts, brushes and paths live for one call, and the caller owns
 * each returned bitmap.
 */
#include "views/plans/PlanCardPainter.h"

#include "framework/FwWnd.h"
#include "framework/FwDraw.h"
#include "views/DrawingHelpers.h"
#include "views/plans/PlanCardTheme.h"

using namespace Gdiplus;

void FillRoundedRect(Graphics& graphics, const RectF& rect, float radius, uint32_t fillArgb, uint32_t outlineArgb,
                     float outlineWidth) {
    // AddArc takes the box of the whole ellipse, so a radius of 5 needs corner boxes of 10 x 10.
    // The rectangle must be at least that wide and high, or the corners run into each other.
    const float d = 2.0f * radius;
    GraphicsPath path;
    // Angles run clockwise from the right, so 180 degrees is the left end of the first corner.
    // GDI+ joins the end of each arc to the start of the next with a straight line, which gives
    // three edges; CloseFigure adds the left one.
    path.AddArc(rect.X, rect.Y, d, d, 180.0f, 90.0f);
    path.AddArc(rect.X + rect.Width - d, rect.Y, d, d, 270.0f, 90.0f);
    path.AddArc(rect.X + rect.Width - d, rect.Y + rect.Height - d, d, d, 0.0f, 90.0f);
    path.AddArc(rect.X, rect.Y + rect.Height - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    SolidBrush brush{Color(fillArgb)};
    graphics.FillPath(&brush, &path);
    if (outlineWidth > 0.0f && (outlineArgb >> 24) != 0) {
        Pen pen{Color(outlineArgb), outlineWidth};
        graphics.DrawPath(&pen, &path);
    }
}

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

// The longest count in [0, length] for which fits(count) holds, 0 when none does; fits is
// taken to hold for shorter counts whenever it holds for a longer one.
template <typename Fits>
int LongestFitting(int length, Fits fits) {
    // The answer stays within [low, high]. The middle is rounded up so that the range shrinks on
    // each pass: with low 3 and high 4 it is 4, while rounding down would give 3 and set low to 3
    // again without end. A count of 0 is never tested, so 0 does not tell whether an empty start
    // fits.
    int low = 0, high = length;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle)) low = middle;
        else high = middle - 1;
    }
    return low;
}

// A cut never splits a character made of two UTF-16 units.
int WholeCharacters(const CString& text, int count) {
    // With a letter and an emoji (three units) a count of 2 would end on the high surrogate, so it
    // becomes 1. The count is tested first because 0 would read before the text.
    return count > 0 && IS_HIGH_SURROGATE(text.GetString()[count - 1]) ? count - 1 : count;
}

CString CutAtCharacter(const CString& text, float maxWidth, const CardTextMeasure& measure) {
    // A card shows nothing rather than an ellipsis that does not fit either.
    if (measure(kEllipsis) > maxWidth) return CString();
    return CutTextWithEllipsis(text, maxWidth, [&](const CString& s) { return static_cast<double>(measure(s)); });
}

// The card font: "Segoe UI", or a font that is there where it is missing; without any font
// (font null) nothing is measured or drawn.
struct CardFont {
    std::unique_ptr<Font> font;
    StringFormat format;
    CardFont(float points, int style, StringAlignment alignment, StringTrimming trimming)
        : font(CreateDrawingFont(L"Segoe UI", points, style == 1 ? FontStyleBold : FontStyleRegular)) {
        format.SetAlignment(alignment);
        format.SetLineAlignment(StringAlignmentCenter);
        format.SetTrimming(trimming);
        format.SetFormatFlags(StringFormatFlagsNoWrap);
    }
    // Returns 0 for an empty text or a missing font. The layout box is far wider than a card, so
    // the trimming set in the format does not shorten the text being measured.
    float Measure(Graphics& graphics, const CString& text) const {
        if (text.IsEmpty() || !font) return 0.0f;
        RectF bounds;
        const RectF unlimited(0.0f, 0.0f, 100000.0f, 1000.0f);
        graphics.MeasureString(text.GetString(), text.GetLength(), font.get(), unlimited, &format, &bounds);
        return bounds.Width;
    }
};

}  // namespace

CString FitTextToWidth(const CString& text, float maxWidth, StringTrimming trimming, const CardTextMeasure& measure) {
    const bool ellipsis = trimming == StringTrimmingEllipsisCharacter || trimming == StringTrimmingEllipsisWord ||
                          trimming == StringTrimmingEllipsisPath;
    if (!ellipsis || text.IsEmpty() || measure(text) <= maxWidth) return text;
    if (trimming == StringTrimmingEllipsisPath) {
        // The tail keeps its backslash: "C:\Work\Photos" splits into "C:\Work" and "\Photos". With
        // room for 10 characters of equal width, the tail and the ellipsis take 8, so two remain
        // for the head and the result is "C:…\Photos". A text with no backslash, or only a leading
        // one, gets the plain cut.
        const int slash = text.ReverseFind(L'\\');
        if (slash > 0) {
            const CString head = text.Left(slash);
            const CString tail = text.Mid(slash);
            const int keep = WholeCharacters(head, LongestFitting(head.GetLength(), [&](int count) {
                return measure(head.Left(count) + kEllipsis + tail) <= maxWidth;
            }));
            // A keep of 0 can mean that only the ellipsis and the tail fit or that not even those
            // do, so that case is measured separately.
            if (keep > 0 || measure(kEllipsis + tail) <= maxWidth) return head.Left(keep) + kEllipsis + tail;
        }
    }
    return CutAtCharacter(text, maxWidth, measure);
}

float MeasureCardText(Graphics& graphics, const CString& text, float points, int style) {
    const CardFont card(points, style, StringAlignmentNear, StringTrimmingNone);
    return card.Measure(graphics, text);
}

void DrawCardText(Graphics& graphics, const CString& text, const RectF& rect, float points, int style, uint32_t argb,
                  StringAlignment alignment, StringTrimming trimming) {
    if (text.IsEmpty() || rect.Width <= 0.0f || rect.Height <= 0.0f) return;
    const CardFont card(points, style, alignment, trimming);
    if (!card.font) return;
    // Cut with the same font and format that draw it. The result is empty when the width does not
    // even hold an ellipsis.
    const CString shown =
        FitTextToWidth(text, rect.Width, trimming, [&](const CString& s) { return card.Measure(graphics, s); });
    if (shown.IsEmpty()) return;
    SolidBrush brush{Color(argb)};
    graphics.DrawString(shown.GetString(), shown.GetLength(), card.font.get(), rect, &card.format, &brush);
}

// The enabled flag only changes the outline of a button without an icon. To show a disabled button
// with a picture, the caller passes the greyed bitmap as the icon.
void DrawIconButton(Graphics& graphics, const RECT& rect, Bitmap* icon, bool enabled, bool hot) {
    const RectF r(static_cast<REAL>(rect.left), static_cast<REAL>(rect.top), static_cast<REAL>(rect.right - rect.left),
                  static_cast<REAL>(rect.bottom - rect.top));
    if (hot) FillRoundedRect(graphics, r, 5.0f, plantheme::kIconButtonHotFill, plantheme::kIconButtonOutline, 1.0f);
    const int width = icon ? static_cast<int>(icon->GetWidth()) : 0;
    const int height = icon ? static_cast<int>(icon->GetHeight()) : 0;
    if (width <= 0 || height <= 0) {
        FillRoundedRect(graphics, r, 5.0f, 0,
                        enabled ? plantheme::kIconButtonOutline : plantheme::kIconButtonOutlineDisabled, 1.0f);
        return;
    }
    // A 16 pixel icon in a 28 pixel button starting at 100 lands at 106. The size is passed to
    // DrawImage because GDI+ would otherwise scale the picture by its stored resolution.
    const int x = rect.left + (rect.right - rect.left - width) / 2;
    const int y = rect.top + (rect.bottom - rect.top - height) / 2;
    graphics.DrawImage(icon, x, y, width, height);
}

GdiplusBitmapPtr CreateDisabledBitmap(Bitmap* source) {
    if (!source || source->GetLastStatus() != Ok) return nullptr;
    const UINT width = source->GetWidth();
    const UINT height = source->GetHeight();
    if (width == 0 || height == 0) return nullptr;
    auto result = std::make_unique<Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    if (result->GetLastStatus() != Ok) return nullptr;
    const Rect area(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    BitmapData from{}, to{};
    // Locking as 32-bit ARGB makes GDI+ convert other pixel formats, so the loop can read one
    // uint32_t per pixel.
    if (source->LockBits(&area, ImageLockModeRead, PixelFormat32bppARGB, &from) != Ok) return nullptr;
    if (result->LockBits(&area, ImageLockModeWrite, PixelFormat32bppARGB, &to) != Ok) {
        // The source belongs to the caller and must not stay locked after a failure.
        source->UnlockBits(&from);
        return nullptr;
    }
    for (UINT y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(from.Scan0) + y * from.Stride);
        auto* out = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(to.Scan0) + y * to.Stride);
        for (UINT x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 256, so the shift by 8 keeps white at 255; pure red gives 77 *
            // 255 >> 8 = 76.
            const uint32_t grey = (29 * b + 150 * g + 77 * r) >> 8;
            // An alpha of 255 becomes 130 and 128 becomes 65; transparent pixels stay transparent.
            out[x] = ((a * 130 / 255) << 24) | (grey << 16) | (grey << 8) | grey;
        }
    }
    source->UnlockBits(&from);
    result->UnlockBits(&to);
    return result;
}

GdiplusBitmapPtr LoadResourceIcon(const CString& name) {
    // However long the program's path: a cut one would find no icons.
    const CString path = AfxGetModuleFolder() + L"\\resources\\" + name;
    // The constructor reports a missing or unreadable file through GetLastStatus. GDI+ keeps the
    // file open while this bitmap lives; a copy from ScaleIconBitmap does not depend on it.
    auto bitmap = std::make_unique<Bitmap>(path.GetString());
    if (bitmap->GetLastStatus() != Ok || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) return nullptr;
    return bitmap;
}

// The source is stretched to fill the square, so a picture that is not square changes its
// proportions.
GdiplusBitmapPtr ScaleIconBitmap(Bitmap* source, int size) {
    if (!source || size <= 0) return nullptr;
    auto scaled = std::make_unique<Bitmap>(size, size, PixelFormat32bppARGB);
    if (scaled->GetLastStatus() != Ok) return nullptr;
    Graphics graphics(scaled.get());
    graphics.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    // The half pixel offset keeps the scaled picture from shifting towards the top left.
    graphics.SetPixelOffsetMode(PixelOffsetModeHalf);
    graphics.SetSmoothingMode(SmoothingModeHighQuality);
    graphics.Clear(Color(0, 0, 0, 0));
    graphics.DrawImage(source, 0, 0, size, size);
    return scaled;
}
