// What showing an answer region costs: decode the group-4 TIFF, mark it
// 24-bit, fit it to the view and paint it once, against a bare libtiff decode
// of the same bytes measured in the same run.
//   bench_imageview [--benchmark_min_time=...]
// The last line prints the ratio display / raw decode.
#include "image/imagebitmap.h"
#include "ui/imageview/displayimage.h"
#include "ui/imageview/imageview.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A 2480 x 800 region: printed question text and handwritten strokes, about
// what a scanned answer looks like at 300 dpi.
QByteArray makeRegion() {
    QImage canvas(2480, 800, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 28));
        p.drawText(
            40, 70,
            QStringLiteral("17.（12分）已知函数 f(x) = x² - 2ax + 3，求 f(x) 在区间 [0, 2] 上的最小值。"));
        QRandomGenerator random(17);
        for (int line = 0; line < 9; ++line) {
            QPainterPath path;
            double x = 60 + random.bounded(40);
            const double y = 150 + line * 70;
            path.moveTo(x, y);
            while (x < 2300) {
                const double step = 12 + random.bounded(30);
                path.cubicTo(x + step / 3, y - random.bounded(40), x + 2 * step / 3, y + random.bounded(30),
                             x + step, y + random.bounded(20) - 10);
                x += step;
                if (random.bounded(6) == 0)
                    path.moveTo(x += 25, y);
            }
            p.setPen(QPen(Qt::black, 4));
            p.drawPath(path);
        }
    }
    moheng::ImageBitmap colour(canvas);
    moheng::ImageBitmap mono(canvas.width(), canvas.height(), moheng::PixelFormat::Bit1);
    colour.CopyRectTo(mono, 0, 0, 0, 0, canvas.width(), canvas.height());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    mono.SaveToStreamTIFF(&buffer);
    return bytes;
}

const QByteArray &region() {
    static const QByteArray bytes = makeRegion();
    return bytes;
}

struct Memory {
    const QByteArray *bytes;
    toff_t pos = 0;
};

tmsize_t readMemory(thandle_t h, void *buf, tmsize_t n) {
    auto *m = static_cast<Memory *>(h);
    const toff_t size = toff_t(m->bytes->size());
    const tmsize_t count = m->pos >= size ? 0 : tmsize_t(std::min<toff_t>(toff_t(n), size - m->pos));
    std::memcpy(buf, m->bytes->constData() + m->pos, size_t(count));
    m->pos += toff_t(count);
    return count;
}
tmsize_t writeNothing(thandle_t, void *, tmsize_t) {
    return -1;
}
toff_t seekMemory(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<Memory *>(h);
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : toff_t(m->bytes->size()) + off;
    return m->pos;
}
int closeNothing(thandle_t) {
    return 0;
}
toff_t sizeMemory(thandle_t h) {
    return toff_t(static_cast<Memory *>(h)->bytes->size());
}
int mapMemory(thandle_t h, void **base, toff_t *size) {
    auto *m = static_cast<Memory *>(h);
    *base = const_cast<char *>(m->bytes->constData());
    *size = toff_t(m->bytes->size());
    return 1;
}
void unmapNothing(thandle_t, void *, toff_t) {}

// One paint of the viewport into an image, as the window system's paint
// would do it: the viewport is opaque, so no window background is drawn
// first (render()'s default would add a fill the screen never sees).
void paintOnce(TImageV &view, QImage &target)
{
    view.viewport()->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
}

void RawLibtiffDecode(benchmark::State &state) {
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        Memory memory{&region()};
        TIFF *tif = TIFFClientOpen("region", "r", &memory, readMemory, writeNothing, seekMemory, closeNothing,
                                   sizeMemory, mapMemory, unmapNothing);
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        const tmsize_t line = TIFFScanlineSize(tif);
        pixels.resize(size_t(line) * height);
        for (uint32_t y = 0; y < height; ++y)
            TIFFReadScanline(tif, pixels.data() + size_t(line) * y, y, 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(RawLibtiffDecode)->Unit(benchmark::kMicrosecond);

void ViewLoadOnly(benchmark::State &state) {
    moheng::ImageBitmap bitmap;
    for (auto _ : state) {
        bitmap.LoadFromBytesTIFF(region());
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
}
BENCHMARK(ViewLoadOnly)->Unit(benchmark::kMicrosecond);

void ShowRegionAtFit(benchmark::State &state) {
    TImageV view;
    view.resize(1280, 720);
    view.show();
    QCoreApplication::processEvents();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.LoadFromStreamTIFF(region());
        view.ConvertTo24Bit();
        view.Fit();
        paintOnce(view, target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["zoom"] = view.Zoom();
}
BENCHMARK(ShowRegionAtFit)->Unit(benchmark::kMicrosecond);

// Only the display image of a new paper at fit zoom (part of ShowRegionAtFit).
void DisplayImageAtFit(benchmark::State &state) {
    moheng::ImageBitmap bitmap;
    bitmap.LoadFromBytesTIFF(region());
    const QSize size(1280, 413);
    QImage shown;
    for (auto _ : state) {
        shown = moheng::makeDisplayImage(bitmap.image(), size, moheng::DisplayStyle(), &shown);
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK(DisplayImageAtFit)->Unit(benchmark::kMicrosecond);

// A repaint of the view once the display image exists (scrolling, objects).
void RepaintAtFit(benchmark::State &state) {
    TImageV view;
    view.resize(1280, 720);
    view.show();
    QCoreApplication::processEvents();
    view.LoadFromStreamTIFF(region());
    view.Fit();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintOnce(view, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(RepaintAtFit)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perIteration[run.benchmark_name()] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
    }
    struct Times {
        double cpu = 0;
        double real = 0;
    };
    std::map<std::string, Times> perIteration;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("group-4 region: %lld bytes\n", static_cast<long long>(region().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time is the figure that counts: the build machine is shared, and
    // wall time there includes waiting for a core.
    const auto raw = reporter.perIteration.find("RawLibtiffDecode");
    const auto shown = reporter.perIteration.find("ShowRegionAtFit");
    if (raw != reporter.perIteration.end() && shown != reporter.perIteration.end() && raw->second.cpu > 0) {
        std::printf("display cost / raw libtiff decode: %.2f CPU (%.0f us / %.0f us), %.2f wall\n",
                    shown->second.cpu / raw->second.cpu, shown->second.cpu, raw->second.cpu,
                    shown->second.real / raw->second.real);
    }
    benchmark::Shutdown();
    return 0;
}
