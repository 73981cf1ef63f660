/*
 * Writes a laid-out tab to disk as PDF, SVG, PNG or plain text, as the file name's extension asks.
 * SaveTab opens a QSaveFile, lets the chosen format write into it, and commits only at the end, so
 * an early return leaves an existing file untouched. For the drawn formats Systems cuts the tune
 * into equal stretches of time and paints each through PaintTabStrip. The PDF spreads them over
 * pages; SVG and PNG stack them on one canvas, whose height stackedHeight must work out before
 * painting can begin.
 */
#include "qt/TabFiles.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

#include "qt/TabPainter.h"
#include "tab/TextTab.h"

namespace fretlox {
namespace {

constexpr double kMargin = 36;         // around a page or a picture, in its pixels
constexpr double kSystemGap = 14;      // between two lines of tab
constexpr double kPictureWidth = 1000;  // an SVG's or PNG's width, in pixels
// Set as the resolution of the PDF and the SVG, so that a unit there is 1/96 inch: the margin of
// 36 comes to 3/8 inch.
constexpr double kPrintDpi = 96;
// Qt's image readers refuse a picture above 128 MB unpacked.
constexpr double kLargestPictureBytes = 96.0 * 1024 * 1024;

// Lines of tab, each the same stretch of time, filling `width`.
struct Systems {
    TabScale scale;
    TabRows rows;
    int64_t msPerSystem = 1;
    int count = 1;

    Systems(const TabLayout& layout, double width) {
        scale.pixelsPerSecond = kPrintedPixelsPerSecond;
        // The 24 is the 12 pixels that paint() leaves free at either end. A picture gives a width
        // of 1000 - 72 = 928, so a system holds 904 * 1000 / 60 = 15066 ms. The floor of one
        // second keeps the divisor below positive on a very narrow width.
        msPerSystem = std::max<int64_t>(1000, static_cast<int64_t>((width - 24) * 1000 / scale.pixelsPerSecond));
        // Rounds down and adds one, so a tune ending exactly on a boundary gets one more system.
        // With 15066 ms each, an end at 30000 gives 2 systems and an end at 30132 gives 3.
        count = static_cast<int>(std::max<int64_t>(1, (layout.endMs + msPerSystem) / msPerSystem));
    }
    double height() const { return rows.height() + kSystemGap; }
    // System i drawn with its top left at (left, top).
    void paint(QPainter& p, const TabLayout& layout, const TabLook& look, int i, double left, double top) const {
        const int64_t from = i * msPerSystem, to = from + msPerSystem;
        p.save();
        // Strip positions count from the start of the tune, so the shift brings `from` to 12
        // pixels right of `left`. The clip reaches 12 pixels past both ends, or a number centred
        // on the first or last moment would lose half its width.
        p.translate(left - scale.xOf(from) + 12, top);
        p.setClipRect(QRectF(scale.xOf(from) - 12, 0, scale.xOf(to) - scale.xOf(from) + 24, rows.height()));
        PaintTabStrip(p, layout, scale, rows, look, from, to);
        p.restore();
    }
};

// Gives up on the file: cancelWriting() discards what was written, so the target keeps its old
// content. An empty `what` means the file's own error is the reason. The false it returns lets
// SaveTab return the call itself.
bool failed(QSaveFile& file, QString* why, const QString& what) {
    *why = what.isEmpty() ? file.errorString() : what;
    file.cancelWriting();
    return false;
}

// Every system one under another, for a picture.
void paintStacked(QPainter& p, const TabLayout& layout, const Systems& systems, const TabLook& look) {
    double y = kMargin + PaintTabHeading(p, layout, look, kMargin, kMargin, kPictureWidth - 2 * kMargin);
    for (int i = 0; i < systems.count; ++i, y += systems.height()) systems.paint(p, layout, look, i, kMargin, y);
}

// The heading's height is known only by painting it, hence the throwaway one-pixel image. It comes
// from the fonts alone, so the width of 100 does not matter, but the look must be the one SaveTab
// paints with.
double stackedHeight(const TabLayout& layout, const Systems& systems) {
    QImage probe(1, 1, QImage::Format_ARGB32);
    QPainter p(&probe);
    const double heading = PaintTabHeading(p, layout, TabLook::printed(), 0, 0, 100);
    return 2 * kMargin + heading + systems.count * systems.height();
}

}  // namespace

// Only the part after the last dot counts, in either case: "a.b.PDF" is a PDF. A name without an
// extension gives nothing.
std::optional<TabFileKind> TabFileKindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "pdf") return TabFileKind::Pdf;
    if (suffix == "svg") return TabFileKind::Svg;
    if (suffix == "png") return TabFileKind::Png;
    if (suffix == "txt" || suffix == "tab") return TabFileKind::Text;
    return std::nullopt;
}

// The patterns must stay in step with the extensions TabFileKindOf accepts, or the dialog would
// offer names that SaveTab refuses.
QString TabFileFilter() {
    return QStringLiteral("PDF (*.pdf);;SVG picture (*.svg);;PNG picture (*.png);;Text tablature (*.txt *.tab)");
}

// `why` must point to a string, as each failure writes to it. The extension is checked before the
// file is opened, so an unknown one touches nothing on disk.
bool SaveTab(const TabLayout& layout, const QString& path, QString* why) {
    const std::optional<TabFileKind> kind = TabFileKindOf(path);
    if (!kind) {
        *why = QStringLiteral("%1 not written: the name must end in .pdf, .svg, .png or .txt, which say what to write")
                   .arg(QFileInfo(path).fileName());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file, why, {});
    const TabLook look = TabLook::printed();
    switch (*kind) {
        case TabFileKind::Text: {
            const std::string text = TextTab(layout);
            if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
                return failed(file, why, {});
            break;
        }
        case TabFileKind::Pdf: {
            QPdfWriter pdf(&file);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            // Must come before width() and height() are read, since both are counted in pixels of
            // this resolution.
            pdf.setResolution(static_cast<int>(kPrintDpi));
            pdf.setTitle(QString::fromStdString(layout.title));
            pdf.setCreator(QStringLiteral("Fretlox"));
            const double width = pdf.width(), height = pdf.height();
            const Systems systems(layout, width - 2 * kMargin);
            QPainter p;
            if (!p.begin(&pdf)) return failed(file, why, QStringLiteral("the PDF writer would not start"));
            double y = kMargin + PaintTabHeading(p, layout, look, kMargin, kMargin, width - 2 * kMargin);
            for (int i = 0; i < systems.count; ++i) {
                // A system that would cross the bottom margin moves to a new page. The second test
                // lets one taller than a page be drawn at the top anyway, instead of leaving a
                // blank page before it.
                if (y + systems.height() > height - kMargin && y > kMargin) {
                    pdf.newPage();
                    y = kMargin;
                }
                systems.paint(p, layout, look, i, kMargin, y);
                y += systems.height();
            }
            // Ending the painter is what completes the document in `file`, so it has to happen
            // before the commit below.
            p.end();
            break;
        }
        case TabFileKind::Svg: {
            const Systems systems(layout, kPictureWidth - 2 * kMargin);
            const QSize size(static_cast<int>(kPictureWidth), static_cast<int>(stackedHeight(layout, systems)));
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(QString::fromStdString(layout.title));
            svg.setResolution(static_cast<int>(kPrintDpi));
            QPainter p;
            if (!p.begin(&svg)) return failed(file, why, QStringLiteral("the SVG generator would not start"));
            // An SVG has no background of its own, and the gaps behind the numbers are filled with
            // the paper colour, so the whole sheet gets it first.
            p.fillRect(QRect(QPoint(0, 0), size), look.paper);
            paintStacked(p, layout, systems, look);
            p.end();
            break;
        }
        case TabFileKind::Png: {
            const Systems systems(layout, kPictureWidth - 2 * kMargin);
            // Twice the pixels, so the picture stays crisp when zoomed or
            // printed, unless that makes it more than picture readers take in.
            const double height = stackedHeight(layout, systems);
            // Four bytes a pixel, and four times the pixels when doubled: a picture up to 6291
            // pixels high is doubled. Above that it is drawn at single size, and above 25165 it is
            // refused below.
            const int kScale = kPictureWidth * height * 4 * 4 <= kLargestPictureBytes ? 2 : 1;
            QImage image(static_cast<int>(kPictureWidth) * kScale, static_cast<int>(height) * kScale,
                         QImage::Format_RGB32);
            if (image.isNull() || height * kPictureWidth * 4 > kLargestPictureBytes)
                return failed(file, why, QStringLiteral("the tab is too long for one picture; save it as PDF or SVG"));
            image.fill(look.paper);
            QPainter p(&image);
            // The drawing keeps to its 1000-pixel-wide coordinates whichever size was chosen.
            p.scale(kScale, kScale);
            paintStacked(p, layout, systems, look);
            p.end();
            if (!image.save(&file, "PNG")) return failed(file, why, QStringLiteral("the PNG writer failed"));
            break;
        }
    }
    // QSaveFile remembers an earlier write error and then refuses to commit, so a disk that filled
    // up while a PDF or SVG was being drawn is reported here.
    if (!file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

}  // namespace fretlox
