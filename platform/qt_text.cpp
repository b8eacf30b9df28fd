// Text rasterised by Qt and drawn over a GL frame (text.h): fonts at 96 dots per inch times the
// device pixel ratio, lines laid out by the font's metrics, sizes, pixels and their textures
// kept while they are used.
#include <GL/gl.h>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "text.h"

namespace {

// Measures multi-line UTF-8 text, rasterises a chosen part of it with Qt into premultiplied RGBA
// and draws that as a textured quad. Measure fills one map of sizes, while Pixels and Draw share a
// second map of rasterised parts through Rasterise; both maps get their font from Prepare. Lookups
// mark an entry used, and Sweep drops what no lookup has touched since the previous sweep. Draw,
// Sweep and Release call GL, so they need the context that holds the textures to be current.
constexpr double kBaseDpi = 96.0;
constexpr double kInchesPerMeter = 1 / 0.0254;
const char* const kSansSerif = "sans-serif";
// Points beyond this give lines taller than any screen.
constexpr int kMaxPoints = 1000;
// Sizes kept at most: a form that measures texts and draws none never sweeps them.
constexpr size_t kMaxSizes = 4096;

// A font made ready to measure and draw with: its paint device carries the dots per inch.
struct TPreparedFont {
    QImage Device;
    QFont Font;
    int LineHeight = 0;
    double Ascent = 0;
};

using TFontKey = std::tuple<std::string, int, double>;
using TSizeKey = std::tuple<TFontKey, std::string>;
using TPixelsKey = std::tuple<TFontKey, TColor, std::string, int, int, int, int>;

// Built from the values as given, before Prepare clamps them: points 0 and 1 draw alike but take
// separate entries.
TFontKey KeyOf(const TTextFont& Font) { return {Font.Name, Font.Points, Font.PixelRatio}; }

struct TSizeEntry {
    TTextRect Box;
    bool Used = true;
};

struct TPixelsEntry {
    TTextPixels Pixels;
    GLuint Texture = 0;  // 0 until first drawn
    bool Used = true;
};

// False without an application object and also under a plain QCoreApplication, where Qt's fonts
// cannot be used.
bool WindowSystemRuns() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Empty parts are kept, so "" is one line and "a\n" is two; a text thus never has zero lines.
QStringList Lines(const std::string& Text) {
    return QString::fromUtf8(Text.data(), static_cast<int>(Text.size())).split('\n');
}

// Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. The top byte is ignored and
// the colour is opaque.
QColor ColorOf(TColor Color) {
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                  static_cast<int>((Color >> 16) & 0xFF));
}

// Drops the entries unused since the last sweep and marks the others unused.
template <class Map, class Drop>
void SweepMap(Map& Entries, Drop OnDrop) {
    // A new entry starts as used, so it survives the first sweep after its last lookup and goes at
    // the second.
    for (auto it = Entries.begin(); it != Entries.end();) {
        if (it->second.Used) {
            it->second.Used = false;
            ++it;
        } else {
            OnDrop(it->second);
            it = Entries.erase(it);
        }
    }
}

// Zeroing the name prevents a second deletion and makes the next Draw upload the kept pixels
// again.
void DeleteTexture(TPixelsEntry& Entry) {
    if (Entry.Texture) glDeleteTextures(1, &Entry.Texture);
    Entry.Texture = 0;
}

}  // namespace

struct TTextCache::Impl {
    std::optional<TPreparedFont> Prepared;
    TFontKey PreparedKey;
    std::map<TSizeKey, TSizeEntry> Sizes;
    std::map<TPixelsKey, TPixelsEntry> Texts;
    // Returned when there is nothing to draw. It is shared, so its pixels must stay empty: Draw
    // returns on them before it touches the texture.
    TPixelsEntry None;

    // The font, made again only when it changes.
    const TPreparedFont& Prepare(const TTextFont& Font) {
        // One font is held at a time; the returned reference refers to other contents once another
        // font is prepared.
        if (Prepared && PreparedKey == KeyOf(Font)) return *Prepared;
        const double ratio = Font.PixelRatio > 0 ? Font.PixelRatio : 1;
        TPreparedFont prepared;
        prepared.Device = QImage(1, 1, QImage::Format_RGBA8888_Premultiplied);
        // At ratio 1 this is 96 / 0.0254 = 3779.5, rounded to 3780, so 12 points come out 16
        // pixels high; ratio 2 doubles that.
        const int dotsPerMeter = static_cast<int>(std::lround(kBaseDpi * ratio * kInchesPerMeter));
        prepared.Device.setDotsPerMeterX(dotsPerMeter);
        prepared.Device.setDotsPerMeterY(dotsPerMeter);
        prepared.Font = QFont(QString::fromStdString(Font.Name.empty() ? kSansSerif : Font.Name));
        prepared.Font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
        // Qt refuses a point size of zero or less, so such values become 1.
        prepared.Font.setPointSizeF(std::clamp(Font.Points, 1, kMaxPoints));
        prepared.LineHeight = QFontMetrics(prepared.Font, &prepared.Device).lineSpacing();
        prepared.Ascent = QFontMetricsF(prepared.Font, &prepared.Device).ascent();
        Prepared = std::move(prepared);
        PreparedKey = KeyOf(Font);
        return *Prepared;
    }

    TPixelsEntry& Rasterise(const TTextFont& Font, TColor Color, const std::string& Text, const TTextRect& Part) {
        if (!WindowSystemRuns() || Part.Width <= 0 || Part.Height <= 0) return None;
        // The part belongs to the key, so the same text scrolled by one pixel is another entry
        // with its own pixels and texture.
        const TPixelsKey key{KeyOf(Font), Color, Text, Part.X, Part.Y, Part.Width, Part.Height};
        auto found = Texts.find(key);
        if (found != Texts.end()) {
            found->second.Used = true;
            return found->second;
        }
        const TPreparedFont& font = Prepare(Font);
        QImage image(Part.Width, Part.Height, QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) return None;  // too large to allocate: nothing drawn
        // The image needs the resolution the font was measured at, or the glyphs would not fit the
        // line height and ascent.
        image.setDotsPerMeterX(font.Device.dotsPerMeterX());
        image.setDotsPerMeterY(font.Device.dotsPerMeterY());
        // A new QImage holds uninitialised memory.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font.Font);
            painter.setPen(ColorOf(Color));
            const QStringList lines = Lines(Text);
            for (int i = 0; i < lines.size(); ++i) {
                const int top = font.LineHeight * i - Part.Y;
                if (top >= Part.Height || top + font.LineHeight <= 0) continue;  // outside the part
                // drawText takes the baseline, hence the ascent added to the line's top.
                painter.drawText(QPointF(-Part.X, top + font.Ascent), lines[i]);
            }
        }
        TPixelsEntry& entry = Texts[key];
        entry.Pixels.Width = Part.Width;
        entry.Pixels.Height = Part.Height;
        const uchar* bits = image.constBits();
        // Four bytes a pixel leave no padding between rows, so the copy is tightly packed, as
        // Draw's upload expects.
        entry.Pixels.Rgba.assign(bits, bits + static_cast<size_t>(image.sizeInBytes()));
        return entry;
    }
};

TTextCache::TTextCache() : FImpl(new Impl) {}
TTextCache::~TTextCache() = default;

TTextRect TTextCache::Measure(const TTextFont& Font, const std::string& Text) {
    if (!WindowSystemRuns()) return {};
    // Clearing comes before the lookup, since it would invalidate the entry's reference.
    if (FImpl->Sizes.size() >= kMaxSizes) FImpl->Sizes.clear();
    TSizeEntry& entry = FImpl->Sizes[{KeyOf(Font), Text}];
    entry.Used = true;
    // A measured box has at least one line's height, even for an empty text, so zero height marks
    // a new entry.
    if (entry.Box.Height > 0) return entry.Box;
    const TPreparedFont& font = FImpl->Prepare(Font);
    const QFontMetricsF metrics(font.Font, &font.Device);
    const QStringList lines = Lines(Text);
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounded up so that a fractional advance is not cut off: 41.2 becomes 42.
    entry.Box = {0, 0, static_cast<int>(std::ceil(widest)), font.LineHeight * static_cast<int>(lines.size())};
    return entry.Box;
}

// The reference points into the cache: it holds until a sweep drops the entry.
const TTextPixels& TTextCache::Pixels(const TTextFont& Font, TColor Color, const std::string& Text,
                                      const TTextRect& Part) {
    return FImpl->Rasterise(Font, Color, Text, Part).Pixels;
}

// The pixels go up once, as a texture sampled pixel for pixel; each frame draws one quad.
void TTextCache::Draw(const TTextFont& Font, TColor Color, const std::string& Text, const TTextRect& Part, int X,
                      int Y) {
    TPixelsEntry& entry = FImpl->Rasterise(Font, Color, Text, Part);
    if (entry.Pixels.Rgba.empty()) return;
    const int w = entry.Pixels.Width, h = entry.Pixels.Height;
    if (entry.Texture) {
        glBindTexture(GL_TEXTURE_2D, entry.Texture);
    } else {
        glGenTextures(1, &entry.Texture);
        glBindTexture(GL_TEXTURE_2D, entry.Texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Unpack settings left by other GL code would skew the rows or shift their start.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, entry.Pixels.Rgba.data());
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    // Replacing ignores the current GL colour, as the text's colour is already in the pixels.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the pixels are premultiplied
    glBegin(GL_QUADS);
    // Row 0 of the pixels is the text's top and goes to Y, so the text stands upright where y
    // grows downwards, one unit to a pixel.
    glTexCoord2i(0, 0);
    glVertex2i(X, Y);
    glTexCoord2i(0, 1);
    glVertex2i(X, Y + h);
    glTexCoord2i(1, 1);
    glVertex2i(X + w, Y + h);
    glTexCoord2i(1, 0);
    glVertex2i(X + w, Y);
    glEnd();
}

void TTextCache::Sweep() {
    SweepMap(FImpl->Sizes, [](TSizeEntry&) {});
    SweepMap(FImpl->Texts, DeleteTexture);
}

// Entries and pixels stay, so a later Draw can make the textures anew without rasterising.
void TTextCache::Release() {
    for (auto& [key, entry] : FImpl->Texts) DeleteTexture(entry);
}
