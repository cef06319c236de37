#include "control/gui/analog_out_dlg.h"

#include <QByteArray>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <iterator>

#include "platform/app_settings.h"

namespace {
const QString kSection = QStringLiteral("Analog out");
const QString kDac1 = QStringLiteral("DAC1");
const QString kDac2 = QStringLiteral("DAC2");
const QString kDac4 = QStringLiteral("DAC4");
const QString kAmplitude = QStringLiteral("DDS Amplitude");
const QString kFrequency = QStringLiteral("DDS Frequency");

// A stored value of at least 8 bytes replaces `value` with the double in its first 8 bytes;
// anything shorter (or nothing) leaves the default.
void LoadDouble(const QString& entry, double& value) {
    const QByteArray stored = app_settings::GetProfileBinary(kSection, entry);
    if (stored.size() < static_cast<qsizetype>(sizeof(double))) return;
    std::memcpy(&value, stored.constData(), sizeof(double));
}

void StoreDouble(const QString& entry, double value) {
    app_settings::WriteProfileBinary(kSection, entry,
                                     QByteArray(reinterpret_cast<const char*>(&value), sizeof(double)));
}

// One row of a group: an optional label, the edit, the unit. `name` names the field in the
// messages of a refused OK.
QLineEdit* AddValueRow(QGridLayout* grid, int row, const QString& label, const QString& unit, const QString& name,
                       const ValueRange& range) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(name);
    ddx::WatchNumber(edit, range.min, range.max, false, unit);
    if (!label.isEmpty()) grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(unit), row, 2);
    return edit;
}
}  // namespace

CAnalogOutDlg::CAnalogOutDlg(QWidget* parent) : CDialog(parent) {
    // The defaults stand unless a stored value replaces them; read in the order the store has
    // always been read.
    LoadDouble(kDac1, m_dac1);
    LoadDouble(kDac2, m_dac2);
    LoadDouble(kDac4, m_dac4);
    LoadDouble(kAmplitude, m_ddsAmplitude);
    LoadDouble(kFrequency, m_ddsFrequency);

    setWindowTitle(QStringLiteral("Set analog outputs"));
    const QString volts = QStringLiteral("V");

    auto* channel1 = new QGroupBox(QStringLiteral("Channel 1"));
    auto* channel1Grid = new QGridLayout(channel1);
    m_dac1Edit = AddValueRow(channel1Grid, 0, QString(), volts, QStringLiteral("Channel 1"), kDacVoltsRange);

    auto* channel2 = new QGroupBox(QStringLiteral("Channel 2"));
    auto* channel2Grid = new QGridLayout(channel2);
    m_dac2Edit = AddValueRow(channel2Grid, 0, QString(), volts, QStringLiteral("Channel 2"), kDacVoltsRange);

    auto* sine = new QGroupBox(QStringLiteral("Sine wave out (Channel 3)"));
    auto* sineGrid = new QGridLayout(sine);
    m_amplitudeEdit = AddValueRow(sineGrid, 0, QStringLiteral("Amplitude"), volts, QStringLiteral("Amplitude"),
                                  kAmplitudeVoltsRange);
    m_dac4Edit = AddValueRow(sineGrid, 1, QStringLiteral("DAC4"), volts, QStringLiteral("DAC4"), kDacVoltsRange);
    sineGrid->addWidget(new QLabel(QStringLiteral("Offset is Amplitude/2+DAC4")), 2, 0, 1, 3);
    m_frequencyEdit = AddValueRow(sineGrid, 3, QStringLiteral("Frequency"), QStringLiteral("Hz"),
                                  QStringLiteral("Frequency"), kFrequencyHertzRange);
    // Said while typing, since the box takes such a sine without complaint and only the next
    // run's overrange would show it. Hidden (and taking no room) while the sine fits.
    m_swingWarning = new QLabel;
    m_swingWarning->setObjectName(QStringLiteral("swingWarning"));
    m_swingWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    m_swingWarning->hide();
    sineGrid->addWidget(m_swingWarning, 4, 0, 1, 3);
    connect(m_amplitudeEdit, &QLineEdit::textChanged, this, &CAnalogOutDlg::updateSwingWarning);
    connect(m_dac4Edit, &QLineEdit::textChanged, this, &CAnalogOutDlg::updateSwingWarning);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAnalogOutDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAnalogOutDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(channel1);
    layout->addWidget(channel2);
    layout->addWidget(sine);
    layout->addWidget(buttons);
    // Tab order in the order of the controls: 1001, 1002, 1003, 1004, 1007.
    setTabOrder(m_dac1Edit, m_dac2Edit);
    setTabOrder(m_dac2Edit, m_amplitudeEdit);
    setTabOrder(m_amplitudeEdit, m_dac4Edit);
    setTabOrder(m_dac4Edit, m_frequencyEdit);
}

CAnalogOutDlg::~CAnalogOutDlg() {
    StoreDouble(kDac1, m_dac1);
    StoreDouble(kDac2, m_dac2);
    StoreDouble(kDac4, m_dac4);
    StoreDouble(kAmplitude, m_ddsAmplitude);
    StoreDouble(kFrequency, m_ddsFrequency);
}

AnalogOutputValues CAnalogOutDlg::Values() const {
    AnalogOutputValues values;
    values.dac1 = m_dac1;
    values.dac2 = m_dac2;
    values.ddsAmplitude = m_ddsAmplitude;
    values.dac4 = m_dac4;
    values.ddsFrequency = m_ddsFrequency;
    return values;
}

QString CAnalogOutDlg::SwingWarning() const { return m_swingWarning->isVisibleTo(this) ? m_swingWarning->text() : QString(); }

void CAnalogOutDlg::updateSwingWarning() {
    AnalogOutputValues typed;
    const bool numbers = ddx::ParseDouble(m_amplitudeEdit->text(), typed.ddsAmplitude) &&
                         ddx::ParseDouble(m_dac4Edit->text(), typed.dac4);
    if (!numbers || !SineLeavesOutputRange(typed)) {
        m_swingWarning->hide();
        return;
    }
    const VoltageSwing swing = SineSwing(typed);
    const auto volts = [](double v) { return QString::number(v, 'g', 6); };
    m_swingWarning->setText(QStringLiteral("The sine would swing from %1 V to %2 V,\n"
                                           "beyond the output range of %3 \u2026 %4 V.")
                                .arg(volts(swing.low), volts(swing.high), volts(kDacVoltsRange.min),
                                     volts(kDacVoltsRange.max)));
    m_swingWarning->show();
}

bool CAnalogOutDlg::DoDataExchange(bool save) {
    struct Field {
        QLineEdit* edit;
        double* member;
        ValueRange range;
    };
    const Field fields[] = {
        {m_dac1Edit, &m_dac1, kDacVoltsRange},
        {m_dac2Edit, &m_dac2, kDacVoltsRange},
        {m_amplitudeEdit, &m_ddsAmplitude, kAmplitudeVoltsRange},
        {m_dac4Edit, &m_dac4, kDacVoltsRange},
        {m_frequencyEdit, &m_ddsFrequency, kFrequencyHertzRange},
    };
    if (!save) {
        for (const Field& field : fields) ddx::DoubleToText(field.edit, *field.member);
        return true;
    }
    // The members change only when all five pass, so that a refused OK followed by Cancel
    // stores what was loaded, and the command never sends a half-accepted set.
    double accepted[std::size(fields)];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const Field& field = fields[i];
        if (!ddx::DoubleField(field.edit, accepted[i], field.range.min, field.range.max)) return false;
    }
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i].member = accepted[i];
    return true;
}
