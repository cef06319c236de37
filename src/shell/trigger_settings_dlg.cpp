/*
 * Keeps the trigger settings in the settings store and lets the user edit them. Load reads each
 * entry and replaces an unusable one by its default, so the dialog starts from values its boxes
 * can hold. The constructor loads m_trigger and builds the boxes; DoDataExchange then copies
 * between the two, and when saving also passes the result to Store. Position is a fraction in
 * TriggerRun but a percentage in the store and in its box, so each crossing scales by 100.
 */
#include "shell/trigger_settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "platform/app_settings.h"

namespace {
// Shared by reading and writing; entries stored under another section name would not be found and
// would read as defaults.
const QString kSection = QStringLiteral("Trigger");

// Doubles are stored as their 8 bytes, as the settings store keeps binary values.
double GetDouble(const QString& entry, double fallback, double lo, double hi) {
    const QByteArray bytes = app_settings::GetProfileBinary(kSection, entry);
    // An absent entry or one of another length gives the fallback; the copy below needs exactly 8
    // bytes.
    if (bytes.size() != static_cast<qsizetype>(sizeof(double))) return fallback;
    double value;
    std::memcpy(&value, bytes.constData(), sizeof value);
    // Any 8 bytes make some double, so NaN, infinity and values out of range are turned away here.
    return std::isfinite(value) && value >= lo && value <= hi ? value : fallback;
}

void WriteDouble(const QString& entry, double value) {
    app_settings::WriteProfileBinary(kSection, entry,
                                     QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
}

// A value out of range is replaced, not clamped: a stored Mode of 7 gives 0, not 2.
int GetChoice(const QString& entry, int fallback, int lo, int hi) {
    const int value = app_settings::GetProfileInt(kSection, entry, fallback);
    return value >= lo && value <= hi ? value : fallback;
}

// Limits both the stored values and the boxes, so that a level accepted by Load is not clamped
// when shown.
constexpr double kMaxVolts = 100.0;
}  // namespace

TriggerRun TriggerRunSettings::Load() {
    TriggerRun t;
    t.enabled = GetChoice(QStringLiteral("Enabled"), 0, 0, 1);
    t.level = GetDouble(QStringLiteral("Level"), 0.0, -kMaxVolts, kMaxVolts);
    t.slope = GetChoice(QStringLiteral("Slope"), 0, 0, 1);
    t.hysteresis = GetDouble(QStringLiteral("Hysteresis"), 0.0, 0.0, kMaxVolts);
    t.channel = GetChoice(QStringLiteral("Channel"), 1, 1, 2);
    // The range is checked in percent before scaling: the default 10.0 becomes 0.10.
    t.position = GetDouble(QStringLiteral("Position"), 10.0, 0.0, 100.0) / 100.0;
    t.mode = GetChoice(QStringLiteral("Mode"), 0, 0, 2);
    t.averageTime = GetChoice(QStringLiteral("Average time series"), 0, 0, 1);
    return t;
}

void TriggerRunSettings::Store(const TriggerRun& t) {
    app_settings::WriteProfileInt(kSection, QStringLiteral("Enabled"), t.enabled);
    WriteDouble(QStringLiteral("Level"), t.level);
    app_settings::WriteProfileInt(kSection, QStringLiteral("Slope"), t.slope);
    WriteDouble(QStringLiteral("Hysteresis"), t.hysteresis);
    app_settings::WriteProfileInt(kSection, QStringLiteral("Channel"), t.channel);
    // Back to percent, the inverse of Load: 0.25 is stored as 25.0. Without the factor it would be
    // read back as 0.0025.
    WriteDouble(QStringLiteral("Position"), t.position * 100.0);
    app_settings::WriteProfileInt(kSection, QStringLiteral("Mode"), t.mode);
    app_settings::WriteProfileInt(kSection, QStringLiteral("Average time series"), t.averageTime);
}

CTriggerSettingsDlg::CTriggerSettingsDlg(QWidget* parent) : CDialog(parent), m_trigger(TriggerRunSettings::Load()) {
    setWindowTitle(QStringLiteral("Trigger settings"));
    m_enabled = new QCheckBox(QStringLiteral("&Trigger"), this);
    m_level = new QDoubleSpinBox(this);
    m_level->setRange(-kMaxVolts, kMaxVolts);
    // Volts are rounded to four decimals when shown, so OK stores the rounded value even if the
    // user changed nothing.
    m_level->setDecimals(4);
    m_level->setSuffix(QStringLiteral(" V"));
    m_slope = new QComboBox(this);
    // The index is the stored slope: 0 rising, 1 falling. The mode list below works alike, so
    // reordering either would change the meaning of stored settings.
    m_slope->addItems({QStringLiteral("Rising"), QStringLiteral("Falling")});
    m_hysteresis = new QDoubleSpinBox(this);
    m_hysteresis->setRange(0.0, kMaxVolts);
    m_hysteresis->setDecimals(4);
    m_hysteresis->setSuffix(QStringLiteral(" V"));
    m_channel = new QComboBox(this);
    m_channel->addItems({QStringLiteral("1"), QStringLiteral("2")});
    m_position = new QDoubleSpinBox(this);
    m_position->setRange(0.0, 100.0);
    m_position->setSuffix(QStringLiteral(" %"));
    m_mode = new QComboBox(this);
    m_mode->addItems({QStringLiteral("Auto"), QStringLiteral("Normal"), QStringLiteral("Single")});
    m_average = new QCheckBox(QStringLiteral("Average time series"), this);

    auto* form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("&Level"), m_level);
    form->addRow(QStringLiteral("&Slope"), m_slope);
    form->addRow(QStringLiteral("&Hysteresis"), m_hysteresis);
    form->addRow(QStringLiteral("&Channel"), m_channel);
    form->addRow(QStringLiteral("&Position"), m_position);
    form->addRow(QStringLiteral("&Mode"), m_mode);
    form->addRow(m_average);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTriggerSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTriggerSettingsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// With save false the boxes are filled from m_trigger; with save true m_trigger is taken from the
// boxes and stored.
bool CTriggerSettingsDlg::DoDataExchange(bool save) {
    if (!save) {
        m_enabled->setChecked(m_trigger.enabled != 0);
        m_level->setValue(m_trigger.level);
        m_slope->setCurrentIndex(m_trigger.slope);
        m_hysteresis->setValue(m_trigger.hysteresis);
        // Channels count from 1 and indexes from 0, so channel 2 is index 1.
        m_channel->setCurrentIndex(m_trigger.channel - 1);
        m_position->setValue(m_trigger.position * 100.0);
        m_mode->setCurrentIndex(m_trigger.mode);
        m_average->setChecked(m_trigger.averageTime != 0);
        return true;
    }
    // The boxes hold only values in range.
    m_trigger.enabled = m_enabled->isChecked() ? 1 : 0;
    m_trigger.level = m_level->value();
    m_trigger.slope = m_slope->currentIndex();
    m_trigger.hysteresis = m_hysteresis->value();
    m_trigger.channel = m_channel->currentIndex() + 1;
    m_trigger.position = m_position->value() / 100.0;
    m_trigger.mode = m_mode->currentIndex();
    m_trigger.averageTime = m_average->isChecked() ? 1 : 0;
    // Comes after all the fields are set, since Store writes the whole struct.
    TriggerRunSettings::Store(m_trigger);
    return true;
}
