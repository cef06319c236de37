#include "display/gui/export_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <new>
#include <string>

#include "display/export_rows.h"
#include "engine/measurement_record.h"
#include "platform/ui_hooks.h"
#include "platform/wait_cursor.h"

namespace export_commands {
namespace {

void Warn(const QString& text) { AfxMessageBox(text, MB_ICONEXCLAMATION); }

// Outside 2 .. MAX_SAMPLES there is nothing that rows could be made of: no block yet, or a
// count the record cannot hold.
bool HasData(int samplesAcquired) { return samplesAcquired >= 2 && samplesAcquired <= MAX_SAMPLES; }

}  // namespace

void ExportRows(QWidget* parent, bool spectrumMode, SpectrumUnit unit, const ShownMeasurement& shown) {
    ExportRowsOf(parent, spectrumMode ? RowKind::SpectrumValues : RowKind::Samples, unit, shown);
}

void ExportRowsOf(QWidget* parent, RowKind kind, SpectrumUnit unit, const ShownMeasurement& shown) {
    // Read once: during a run the count grows while we work, and the snapshot must not
    // promise more rows than it copied.
    const int samplesAcquired = shown.SamplesAcquired();
    if (!HasData(samplesAcquired)) {
        Warn(QString::fromLatin1(kNoData));
        return;
    }
    QString chosen;
    const QString path = GetSaveFilePath(parent, QString::fromLatin1(kFileFilter),
                                         QString::fromLatin1(kDefaultSuffix), &chosen);
    if (path.isEmpty()) return;
    const bool csv = chosen == QString::fromLatin1(kCsvFilter);

    bool written = false;
    std::string reason;
    WriteFailure failure = WriteFailure::None;
    try {
        CWaitCursor wait;
        RowSnapshot rows = TakeSnapshot(shown, kind, samplesAcquired, unit);
        if (csv) rows.format = RowFormat::Csv;
        written = WriteRowsFile(rows, LocaleDecimalSeparator(), path.toStdString(), reason, failure);
    } catch (const std::bad_alloc&) {
        // Only the snapshot and the text buffers are allocated; the target was not touched.
        Warn(QString::fromLatin1(kNoMemory));
        return;
    }
    if (written) return;

    const QString why = QString::fromLocal8Bit(reason.c_str());
    if (failure == WriteFailure::Create) {
        Warn(QStringLiteral("Can't create the file %1\n%2").arg(path, why));
    } else {
        Warn(QStringLiteral("Can't write the file %1\n%2\nNothing was exported; a file already there "
                            "keeps its old contents.")
                 .arg(path, why));
    }
}

void CopyRows(bool spectrumMode, SpectrumUnit unit, const ShownMeasurement& shown) {
    CopyRowsOf(spectrumMode ? RowKind::SpectrumLogarithms : RowKind::Samples, unit, shown);
}

void CopyRowsOf(RowKind kind, SpectrumUnit unit, const ShownMeasurement& shown) {
    const int samplesAcquired = shown.SamplesAcquired();
    // The limit comes first, so that a full record is pointed to Export rather than called empty.
    if (samplesAcquired > kMaxCopySamples) {
        Warn(QString::fromLatin1(kTooManySamples));
        return;
    }
    if (samplesAcquired < 2) {
        Warn(QString::fromLatin1(kNoData));
        return;
    }

    QString text;
    try {
        CWaitCursor wait;
        const RowSnapshot rows = TakeSnapshot(shown, kind, samplesAcquired, unit);
        std::string rowText;
        AppendRows(rows, LocaleDecimalSeparator(), rowText);
        // Other programs have always found one space after the last row.
        rowText += ' ';
        text = QString::fromLatin1(rowText.data(), static_cast<qsizetype>(rowText.size()));
    } catch (const std::bad_alloc&) {
        Warn(QString::fromLatin1(kNoMemory));
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace export_commands
