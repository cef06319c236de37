// qel-cli measure --png FILE [--size WxH]: the measurement view's picture of the finished run,
// drawn by the view's own OnDraw onto an image, without a display.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/cli_commands.h"
#include "display/gui/qel_view.h"
#include "engine/gui/qel_doc.h"
#include "platform/cdc.h"
#include "platform/user_file.h"

namespace cli {
namespace {

// Large enough for a poster, small enough that the image (4 bytes a pixel) stays well
// within memory.
constexpr int kMinSide = 64;
constexpr int kMaxSide = 8192;

struct PngOptions {
    std::string path;  // empty: no picture
    std::string size = "800x600";
};

// Filled by the command line parser, read after the run.
PngOptions& Options() {
    static PngOptions options;
    return options;
}

void Note(const std::string& text) { std::fprintf(stderr, "qel-cli measure: %s\n", text.c_str()); }

// "WxH" with both sides whole numbers in kMinSide .. kMaxSide.
bool ParseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto w = std::from_chars(begin, begin + x, width);
    const auto h = std::from_chars(begin + x + 1, end, height);
    return w.ec == std::errc() && w.ptr == begin + x && h.ec == std::errc() && h.ptr == end &&
           width >= kMinSide && width <= kMaxSide && height >= kMinSide && height <= kMaxSide;
}

std::string CheckSize(const std::string& text) {
    int width = 0, height = 0;
    if (ParseSize(text, width, height)) return {};
    return "--size must be WIDTHxHEIGHT, each side from " + std::to_string(kMinSide) + " to " +
           std::to_string(kMaxSide) + " pixels, not \"" + text + "\"";
}

// The picture must be writable before the box is asked for anything, as the rows' file is.
std::string CheckPngPath(const std::string& path) {
    if (path.empty()) return "--png needs a file name";
    const UserFileResult check = CheckUserFile(path);
    return check.ok ? std::string() : check.message;
}

// Qt's own chatter (fonts, platform notes) would mix with the program's messages; only
// real failures are passed on.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "qel-cli measure: %s\n", message.toLocal8Bit().constData());
}

int RenderPng(const PngOptions& options, const MeasureReport& report) {
    if (options.path.empty()) return kExitOk;
    int width = 0, height = 0;
    ParseSize(options.size, width, height);  // checked when the command line was parsed

    // The offscreen platform needs no display, and nothing is ever shown: the picture goes
    // straight from the view's drawing into an image. The command line's platform wins over
    // QT_QPA_PLATFORM, so a display set up for something else is not even looked at.
    static char name[] = "qel-cli";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    int argc = 3;
    const QtMessageHandler previous = qInstallMessageHandler(&QuietMessages);
    auto app = std::make_unique<QApplication>(argc, argv);

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        Note("not enough memory for a picture of " + options.size);
        return kExitFailure;
    }
    image.fill(Qt::white);
    {
        // The window's view, drawing as it does in a window of this size.
        CQELDoc document;
        CQELView view(&document);
        view.resize(width, height);
        view.displayMode = report.spectrum ? CQELView::kSpectrum : CQELView::kTimeSeries;
        CDC dc(&image);
        view.OnDraw(&dc);
    }

    // Encoded in memory, then written as any user-named file is: an older picture survives
    // a failed write, and a pipe or a terminal named as the file stays what it is.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    const bool encoded = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
    app.reset();
    qInstallMessageHandler(previous);
    if (!encoded) {
        Note("can't encode the picture as PNG");
        return kExitFailure;
    }
    const UserFileResult written = WriteUserFile(
        options.path, [&](int fd) { return WriteAllBytes(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())); });
    if (!written.ok) {
        Note(written.message);
        return kExitFailure;
    }
    return kExitOk;
}

[[maybe_unused]] const bool kRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        measure
            .add_option("--png", Options().path,
                        "Also draw the view's picture of the measurement (the --mode chosen) into "
                        "this PNG file; no display is needed")
            ->check(CLI::Validator(&CheckPngPath, "FILE", "PNG file"));
        measure.add_option("--size", Options().size, "Size of the --png picture in pixels, WIDTHxHEIGHT")
            ->capture_default_str()
            ->check(CLI::Validator(&CheckSize, "WxH", "picture size"));
    },
    [](const MeasureReport& report) { return RenderPng(Options(), report); }});

}  // namespace
}  // namespace cli
