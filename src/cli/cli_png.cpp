// qel-cli measure --png FILE / --pdf FILE [--size WxH]: the measurement view's picture of the
// finished run without a display: drawn by the view's own OnDraw onto an image, or printed
// by the view's own PrintPage (the path of File > Print) onto a PDF printer.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_picture_range.h"
#include "cli/cli_pictures.h"
#include "cli/cli_reference.h"
#include "display/gui/qel_view.h"
#include "display/shown_measurement.h"
#include "platform/cdc.h"
#include "platform/ui_hooks.h"
#include "platform/user_file.h"

namespace cli {
namespace {

// Large enough for a poster, small enough that the image (4 bytes a pixel) stays well
// within memory.
constexpr int kMinSide = 64;
constexpr int kMaxSide = 8192;

struct PngOptions {
    std::string path;  // empty: no picture
    std::string pdf;   // empty: no printed page
    std::string size = "800x600";
};

// Filled by the command line parser, read after the run.
PngOptions& PngOptionsGiven() {
    static PngOptions options;
    return options;
}

// The subcommand drawing now ("measure" or "plot"), for its messages.
const char*& Command() {
    static const char* command = "measure";
    return command;
}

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

}  // namespace

std::string CheckPictureSize(const std::string& text) {
    int width = 0, height = 0;
    if (ParseSize(text, width, height)) return {};
    return "--size must be WIDTHxHEIGHT, each side from " + std::to_string(kMinSide) + " to " +
           std::to_string(kMaxSide) + " pixels, not \"" + text + "\"";
}

// The pictures must be writable before the box is asked for anything, as the rows' file is.
std::string CheckPicturePath(const std::string& path) {
    if (path.empty()) return "needs a file name";
    const UserFileResult check = CheckUserFile(path);
    return check.ok ? std::string() : check.message;
}

namespace {

// Qt's own chatter (fonts, platform notes) would mix with the program's messages; only
// real failures are passed on.
void QuietPngMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        Say(Command(), message.toLocal8Bit().toStdString());
}

// Written as any user-named file is: an older picture survives a failed write, and a pipe or
// a terminal named as the file stays what it is.
int WriteBytes(const std::string& path, const QByteArray& bytes) {
    const UserFileResult written = WriteUserFile(path, [&](int fd) {
        return WriteAllBytes(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    });
    if (written.ok) return kExitOk;
    Say(Command(), written.message);
    return kExitFailure;
}

int RenderPng(CQELView& view, const PictureRequest& options) {
    QImage image(view.width(), view.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        Say(Command(), "not enough memory for a picture of " + options.size);
        return kExitFailure;
    }
    image.fill(Qt::white);
    {
        CDC dc(&image);
        view.OnDraw(&dc);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        Say(Command(), "can't encode the picture as PNG");
        return kExitFailure;
    }
    return WriteBytes(options.png, bytes);
}

// The page File > Print would give on a PDF printer: the application's kind of printer (high
// resolution), A4 turned to the picture's orientation, printed by the view's PrintPage.
// QPrinter writes only to a named file, so the page goes to a private temporary folder and
// from there, as bytes, to the user's path.
int RenderPdf(CQELView& view, const PictureRequest& options) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        Say(Command(), "can't make a temporary folder for the page: " + folder.errorString().toStdString());
        return kExitFailure;
    }
    const QString pagePath = folder.filePath(QStringLiteral("page.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pagePath);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(view.width() > view.height() ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
        // PrintPage reports a printer that cannot start in a message box; here, on stderr.
        ui_hooks::SetMessageBoxHook([](const QString& text, unsigned) {
            Say(Command(), text.toLocal8Bit().toStdString());
            return IDOK;
        });
        const bool printed = view.PrintPage(printer);
        ui_hooks::SetMessageBoxHook(nullptr);
        if (!printed) return kExitFailure;
    }
    QFile page(pagePath);
    if (!page.open(QIODevice::ReadOnly)) {
        Say(Command(), "can't read the printed page back: " + page.errorString().toStdString());
        return kExitFailure;
    }
    return WriteBytes(options.pdf, page.readAll());
}

int RenderPictures(const PngOptions& options, const MeasureReport& report) {
    PictureRequest request;
    request.png = options.path;
    request.pdf = options.pdf;
    request.size = options.size;
    // --stats draws the statistics where the rows would be time rows.
    request.mode = report.mode == "time" && report.statistics ? "statistics" : report.mode;
    request.units = report.units;
    request.xrange = PictureRangeOfMeasure();
    ApplyMeasureReference(request);  // --reference (cli_reference.cpp)
    return DrawRecordPictures(request);
}

[[maybe_unused]] const bool kPngRegistered = AddMeasureExtension(MeasureExtension{
    [](CLI::App& measure) {
        measure
            .add_option("--png", PngOptionsGiven().path,
                        "Also draw the view's picture of the measurement (the --mode chosen) into "
                        "this PNG file; no display is needed")
            ->check(CLI::Validator(&CheckPicturePath, "FILE", "PNG file"));
        measure
            .add_option("--pdf", PngOptionsGiven().pdf,
                        "Also print the view's picture of the measurement as File > Print does, "
                        "onto an A4 page in this PDF file; no display is needed")
            ->check(CLI::Validator(&CheckPicturePath, "FILE", "PDF file"));
        measure
            .add_option("--size", PngOptionsGiven().size,
                        "Size of the view in pixels for --png and --pdf (the printed page is scaled "
                        "from it), WIDTHxHEIGHT")
            ->capture_default_str()
            ->check(CLI::Validator(&CheckPictureSize, "WxH", "picture size"));
    },
    [](const MeasureReport& report) { return RenderPictures(PngOptionsGiven(), report); }, nullptr});

}  // namespace

int DrawRecordPictures(const PictureRequest& request) {
    if (request.png.empty() && request.pdf.empty()) return kExitOk;
    int width = 0, height = 0;
    ParseSize(request.size, width, height);  // checked when the command line was parsed
    Command() = request.command;

    // The offscreen platform needs no display, and nothing is ever shown: the picture goes
    // straight from the view's drawing into an image or onto a page. The command line's
    // platform wins over QT_QPA_PLATFORM, so a display set up for something else is not even
    // looked at.
    static char name[] = "qel-cli";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    int argc = 3;
    const QtMessageHandler previous = qInstallMessageHandler(&QuietPngMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    int status = kExitOk;
    {
        // The window's view, drawing as it does in a window of this size.
        FixedMeasurement document;
        CQELView view(&document);
        view.resize(width, height);
        view.displayMode = request.mode == "transfer"     ? CQELView::kTransfer
                           : request.mode == "coherence"  ? CQELView::kCoherence
                           : request.mode == "xy"         ? CQELView::kXY
                           : request.mode == "spectrum"   ? CQELView::kSpectrum
                           : request.mode == "statistics" ? CQELView::kStatistics
                                                          : CQELView::kTimeSeries;
        view.spectrumUnit = request.units;
        if (request.xrange) view.ZoomToX(request.xrange->first, request.xrange->second);
        if (request.reference) {
            view.SetName(QString::fromStdString(request.name));
            view.SetReference(request.reference, QString::fromStdString(request.referenceName));
        }
        if (!request.png.empty()) status = RenderPng(view, request);
        if (status == kExitOk && !request.pdf.empty()) status = RenderPdf(view, request);
    }
    app.reset();
    qInstallMessageHandler(previous);
    return status;
}

}  // namespace cli
