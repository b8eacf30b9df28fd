// Text rasterised by Qt for drawing over a GL frame (text.h): fonts at 96 dots per inch times the
// device pixel ratio, lines laid out by the font's metrics, pixels kept while they are used.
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

constexpr double kBaseDpi = 96.0;
constexpr double kInchesPerMeter = 1 / 0.0254;
const char* const kSansSerif = "sans-serif";
// Points beyond this give lines taller than any screen.
constexpr int kMaxPoints = 1000;

// A font made ready to measure and draw with: its paint device carries the dots per inch.
struct TPreparedFont {
    QImage Device;
    QFont Font;
    int LineHeight = 0;
    double Ascent = 0;
};

using TKey = std::tuple<std::string, int, double, TColor, std::string, int, int, int, int>;

struct TEntry {
    TTextPixels Pixels;
    bool Used = true;
};

}  // namespace

struct TTextCache::Impl {
    std::optional<TPreparedFont> Prepared;
    std::string PreparedName;
    int PreparedPoints = 0;
    double PreparedRatio = 0;
    std::map<TKey, TEntry> Texts;
    TTextPixels None;

    // The font, made again only when it changes.
    const TPreparedFont& Prepare(const TTextFont& Font) {
        const int points = std::clamp(Font.Points, 1, kMaxPoints);
        const double ratio = Font.PixelRatio > 0 ? Font.PixelRatio : 1;
        if (Prepared && PreparedName == Font.Name && PreparedPoints == points && PreparedRatio == ratio)
            return *Prepared;
        TPreparedFont prepared;
        prepared.Device = QImage(1, 1, QImage::Format_RGBA8888_Premultiplied);
        const int dotsPerMeter = static_cast<int>(std::lround(kBaseDpi * ratio * kInchesPerMeter));
        prepared.Device.setDotsPerMeterX(dotsPerMeter);
        prepared.Device.setDotsPerMeterY(dotsPerMeter);
        prepared.Font = QFont(QString::fromStdString(Font.Name.empty() ? kSansSerif : Font.Name));
        prepared.Font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
        prepared.Font.setPointSizeF(points);
        const QFontMetrics metrics(prepared.Font, &prepared.Device);
        prepared.LineHeight = metrics.lineSpacing();
        prepared.Ascent = QFontMetricsF(prepared.Font, &prepared.Device).ascent();
        Prepared = std::move(prepared);
        PreparedName = Font.Name;
        PreparedPoints = points;
        PreparedRatio = ratio;
        return *Prepared;
    }
};

namespace {

bool WindowSystemRuns() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QStringList Lines(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<int>(Text.size())).split('\n'); }

QColor ColorOf(TColor Color) {
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                  static_cast<int>((Color >> 16) & 0xFF));
}

}  // namespace

TTextCache::TTextCache() : FImpl(new Impl) {}
TTextCache::~TTextCache() = default;

TTextRect TTextCache::Measure(const TTextFont& Font, const std::string& Text) {
    if (!WindowSystemRuns()) return {};
    const TPreparedFont& font = FImpl->Prepare(Font);
    const QFontMetricsF metrics(font.Font, &font.Device);
    const QStringList lines = Lines(Text);
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return {0, 0, static_cast<int>(std::ceil(widest)), font.LineHeight * static_cast<int>(lines.size())};
}

const TTextPixels& TTextCache::Pixels(const TTextFont& Font, TColor Color, const std::string& Text,
                                      const TTextRect& Part) {
    if (!WindowSystemRuns() || Part.Width <= 0 || Part.Height <= 0) return FImpl->None;
    const TKey key{Font.Name, Font.Points, Font.PixelRatio, Color, Text, Part.X, Part.Y, Part.Width, Part.Height};
    auto found = FImpl->Texts.find(key);
    if (found != FImpl->Texts.end()) {
        found->second.Used = true;
        return found->second.Pixels;
    }
    const TPreparedFont& font = FImpl->Prepare(Font);
    QImage image(Part.Width, Part.Height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return FImpl->None;  // too large to allocate: nothing drawn
    image.setDotsPerMeterX(font.Device.dotsPerMeterX());
    image.setDotsPerMeterY(font.Device.dotsPerMeterY());
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font.Font);
        painter.setPen(ColorOf(Color));
        const QStringList lines = Lines(Text);
        for (int i = 0; i < lines.size(); ++i) {
            const double baseline = font.LineHeight * i + font.Ascent - Part.Y;
            if (baseline - font.Ascent > Part.Height || baseline + font.LineHeight < 0) continue;  // outside the part
            painter.drawText(QPointF(-Part.X, baseline), lines[i]);
        }
    }
    TEntry& entry = FImpl->Texts[key];
    entry.Pixels.Width = Part.Width;
    entry.Pixels.Height = Part.Height;
    const uchar* bits = image.constBits();
    entry.Pixels.Rgba.assign(bits, bits + static_cast<size_t>(image.sizeInBytes()));
    return entry.Pixels;
}

void TTextCache::Sweep() {
    for (auto it = FImpl->Texts.begin(); it != FImpl->Texts.end();) {
        if (!it->second.Used) {
            it = FImpl->Texts.erase(it);
        } else {
            it->second.Used = false;
            ++it;
        }
    }
}
