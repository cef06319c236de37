// The settings the program reads at start and when it opens its dialogs, as a user's settings
// file may hold them after an older version, another program or a hand edit: binary values of
// any length, numbers out of range, values of the wrong type, or a file that is not a settings
// file at all. Every reader must come up with values it can show and send, and what it accepts
// on OK must lie in its range.
//
// Input: byte 0 picks the form. Even: typed values written through the settings store (each
// entry absent, a byte array of any length, a text or an integer); odd: the rest of the input
// is the settings file itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/recent_files.h"
#include "control/gui/analog_out_dlg.h"
#include "control/gui/averaging_dlg.h"
#include "control/output_codes.h"
#include "platform/app_settings.h"
#include "platform/ui_hooks.h"

namespace {

QTemporaryDir* g_settingsDir = nullptr;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

QSettings Store() {
    return QSettings(QString::fromLatin1(app_settings::kOrganization),
                     QString::fromLatin1(app_settings::kApplication));
}

void WriteValue(QSettings& settings, const QString& key, FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            break;  // absent
        case 1: {
            const std::string bytes = input.ConsumeRandomLengthString(24);
            settings.setValue(key, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            break;
        }
        case 2:
            settings.setValue(key, QString::fromStdString(input.ConsumeRandomLengthString(24)));
            break;
        default:
            settings.setValue(key, input.ConsumeIntegral<qint64>());
            break;
    }
}

void WriteTyped(FuzzedDataProvider& input) {
    QSettings settings = Store();
    settings.clear();
    for (const char* entry : {"DAC1", "DAC2", "DAC4", "DDS Amplitude", "DDS Frequency"})
        WriteValue(settings, QStringLiteral("Analog out/") + QString::fromLatin1(entry), input);
    WriteValue(settings, QStringLiteral("Averaging/Number of averages"), input);
    for (int i = 1; i <= RecentFileList::kSize; ++i)
        WriteValue(settings, QStringLiteral("Recent File List/File%1").arg(i), input);
    settings.sync();
}

void WriteRaw(FuzzedDataProvider& input) {
    std::string text = input.ConsumeRemainingBytesAsString();
    // Qt reads an "@Variant(" value of the file format through QDataStream, which trusts the
    // length fields inside it: 300 bytes can ask for gigabytes there, in Qt, before any of our
    // code sees a value. The raw form leaves that one Qt parser out; the typed form above still
    // stores values of every type.
    for (std::size_t at; (at = text.find("@Variant(")) != std::string::npos;) text.erase(at, 1);
    QSettings settings = Store();
    const QString path = settings.fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Finding("cannot write the settings file");
    file.write(text.data(), static_cast<qint64>(text.size()));
}

void ReadAsTheProgramDoes() {
    {
        CAnalogOutDlg dialog;
        dialog.OnInitDialog();
        // Whatever was loaded becomes 27 bytes for the box without undefined conversions.
        if (AnalogOutputSequence(dialog.Values()).size() != 27)
            Finding("analog-output sequence not 27 bytes");
        dialog.accept();  // OK on what is shown: accepted only in range
        if (dialog.result() == QDialog::Accepted && !InRange(dialog.Values()))
            Finding("analog values accepted out of range");
    }
    // The dialog stored its values back, each as the 8 bytes of a double.
    for (const char* entry : {"DAC1", "DAC2", "DAC4", "DDS Amplitude", "DDS Frequency"})
        if (app_settings::GetProfileBinary(QStringLiteral("Analog out"), QString::fromLatin1(entry)).size() !=
            8)
            Finding("an analog value stored back with another length");
    {
        CAveragingDlg dialog;
        dialog.OnInitDialog();
        dialog.accept();
        if (dialog.result() == QDialog::Accepted && (dialog.m_averages < CAveragingDlg::kMinAverages ||
                                                     dialog.m_averages > CAveragingDlg::kMaxAverages))
            Finding("number of averages accepted out of range");
    }
    RecentFileList recent;
    recent.Load();
    if (recent.Paths().size() > RecentFileList::kSize) Finding("more recent files than the list holds");
    for (const QString& path : recent.Paths())
        if (path.isEmpty() || recent.Paths().count(path) != 1) Finding("an empty or repeated recent file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the fuzzer ends the process from its own code.
    new QApplication(*argc, *argv);
    g_settingsDir = new QTemporaryDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_settingsDir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_settingsDir->path());
    // A refused OK shows its message; nobody is there to read it.
    ui_hooks::SetMessageBoxHook([](const QString&, unsigned) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegral<std::uint8_t>() % 2 == 0)
        WriteTyped(input);
    else
        WriteRaw(input);
    ReadAsTheProgramDoes();
    return 0;
}
