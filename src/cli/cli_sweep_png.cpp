// qel-cli sweep --png FILE / --pdf FILE: the window's gain and phase charts of the sweep,
// drawn offscreen onto an image, or onto an A4 page of a PDF printer.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <memory>

#include "cli/cli_sweep.h"
#include "display/gui/bode_chart.h"
#include "platform/user_file.h"
#include "response/response_point.h"

namespace cli {

namespace {

// Draws the gain and phase charts of a sweep without a window and writes them as PNG, PDF or both.
// WriteSweepPictures starts an offscreen QApplication, converts the record once with ToBode and
// has DrawBode paint the same data on an image and on a printer page. Both results end up as bytes
// that WriteBytes stores. The message filter below is in place for the whole life of the
// application and drops everything under critical.
void QuietSweepPngMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "qel-cli sweep: %s\n", message.toLocal8Bit().constData());
}

BodeData ToBode(const response::SweepRecord& record) {
    BodeData d;
    for (const response::ResponsePoint& p : record.points) {
        d.sweep.hertz.push_back(p.hertz);
        d.sweep.gainDb.push_back(p.gainDb);
        d.sweep.phaseDeg.push_back(p.phaseDeg);
        d.sweep.groupDelay.push_back(p.groupDelay);
        d.sweep.flags.push_back(p.flags);
    }
    d.fromHz = record.settings.start;
    // The axis needs an upper end above the lower one. If stop doesn't exceed start, one decade is
    // shown: start 100 and stop 100 give 100 to 1000 Hz.
    d.toHz = record.settings.stop > record.settings.start ? record.settings.stop : record.settings.start * 10;
    const response::SweepFeatures f = response::FindFeatures(record.points);
    d.hasPeak = f.hasPeak;
    d.peakHz = f.peakHz;
    d.peakDb = f.peakDb;
    d.hasLower = f.hasLower;
    d.lowerHz = f.lowerHz;
    d.hasUpper = f.hasUpper;
    d.upperHz = f.upperHz;
    return d;
}

bool WriteBytes(const std::string& path, const QByteArray& bytes, std::string& reason) {
    const UserFileResult written = WriteUserFile(
        path, [&](int fd) { return WriteAllBytes(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())); });
    if (!written.ok) reason = written.message;
    return written.ok;
}

}  // namespace

bool WriteSweepPictures(const SweepPictureOptions& options, const response::SweepRecord& record, std::string& reason) {
    // QApplication keeps references to argc and argv, so both must live as long as it does; argc
    // is a local that outlasts the app.reset() below.
    static char name[] = "qel-cli";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    int argc = 3;
    // Set before the application is created, so messages from its start are filtered too.
    const QtMessageHandler previous = qInstallMessageHandler(&QuietSweepPngMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    const BodeData data = ToBode(record);
    bool ok = true;
    if (!options.png.empty()) {
        QImage image(options.width, options.height, QImage::Format_RGB32);
        // A new QImage holds undefined pixels.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is encoded.
            QPainter painter(&image);
            DrawBode(painter, image.rect(), data);
        }
        QByteArray bytes;
        // Encoded in memory first, so a failed encoding never touches the user's file.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            reason = "can't encode the picture as PNG";
            ok = false;
        } else {
            ok = WriteBytes(options.png, bytes, reason);
        }
    }
    // Skipped after a failed PNG, which keeps the first reason for the caller.
    if (ok && !options.pdf.empty()) {
        // QPrinter writes to a file name of its own. The page is printed into a temporary folder,
        // read back and stored like the PNG; the folder is deleted with this object.
        QTemporaryDir folder;
        const QString pagePath = folder.filePath(QStringLiteral("page.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pagePath);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape);
            QPainter painter;
            if (!folder.isValid() || !painter.begin(&printer)) {
                reason = "can't start the PDF page";
                ok = false;
            } else {
                // The painter's origin is the corner of the printable area, not of the paper, so
                // the rectangle is moved to (0, 0) with its size kept; otherwise the margins would
                // count twice.
                const QRect page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
                    -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
                // Scales the drawing to the printer's resolution: a page 8000 pixels wide against
                // a width of 800 gives 10.
                DrawBode(painter, page, data, page.width() / double(options.width));
                painter.end();
            }
        }
        // Opened after the printer's scope has closed, when the PDF is complete on disk.
        QFile file(pagePath);
        if (ok && !file.open(QIODevice::ReadOnly)) {
            reason = "can't read the printed page back";
            ok = false;
        }
        if (ok) ok = WriteBytes(options.pdf, file.readAll(), reason);
    }
    // The application goes first, so messages from its shutdown still meet the filter.
    app.reset();
    qInstallMessageHandler(previous);
    return ok;
}

}  // namespace cli
