// The sweep dialog and its live prediction.
#include "shell/sweep_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "platform/ui_hooks.h"

namespace {

// The box is made without a parent; the dialog becomes its owner when the layout holding it is
// installed. The object name lets the box be found by findChild.
QDoubleSpinBox* Number(double lo, double hi, int decimals, const char* suffix, const char* name) {
    auto* box = new QDoubleSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSuffix(QString::fromUtf8(suffix));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Under a minute the text keeps one decimal, as in "10.2 s". From 60 s on the fraction is cut, not
// rounded: 75.9 becomes 75, so 75 / 60 and 75 % 60 give "1 min 15 s". The casts need a value that
// fits an int.
QString SecondsText(double s) {
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "%.1f s", s);
    else
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
    return QString::fromLatin1(text);
}

}  // namespace

CSweepDialog::CSweepDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Frequency response"));
    auto* form = new QFormLayout;
    m_start = Number(0.03, 160000, 3, " Hz", "start");
    m_stop = Number(0.03, 160000, 3, " Hz", "stop");
    // The order of the entries matters: Settings and SetSettings take index 1 as points per
    // decade.
    m_count = new QComboBox;
    m_count->addItems({QStringLiteral("points in total"), QStringLiteral("points per decade")});
    m_count->setObjectName(QStringLiteral("count"));
    m_points = new QSpinBox;
    m_points->setRange(1, 100000);
    m_points->setObjectName(QStringLiteral("points"));
    auto* points = new QHBoxLayout;
    points->addWidget(m_points);
    points->addWidget(m_count);
    m_linear = new QCheckBox(QStringLiteral("Linear steps"));
    m_linear->setObjectName(QStringLiteral("linear"));
    m_amplitude = Number(0, 10, 3, " V", "amplitude");
    m_offset = Number(-10, 10, 3, " V", "offset");
    // Ticked, this stands for a negative settle time in the settings, and the number beside it is
    // ignored.
    m_autoSettle = new QCheckBox(QStringLiteral("10 ms or 5 periods"));
    m_autoSettle->setObjectName(QStringLiteral("autoSettle"));
    m_settle = Number(0, 3600, 3, " s", "settle");
    auto* settle = new QHBoxLayout;
    settle->addWidget(m_settle);
    settle->addWidget(m_autoSettle);
    m_cycles = new QSpinBox;
    m_cycles->setRange(1, 100000);
    m_cycles->setObjectName(QStringLiteral("cycles"));
    m_averages = new QSpinBox;
    m_averages->setRange(1, 10000);
    m_averages->setObjectName(QStringLiteral("averages"));
    // Settings turns the index into an input number by adding 1 here and 5 for the response list
    // below, so entries must stay consecutive and in this order.
    m_refInput = new QComboBox;
    m_refInput->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    m_refInput->setObjectName(QStringLiteral("refInput"));
    m_responseInput = new QComboBox;
    m_responseInput->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    m_responseInput->setObjectName(QStringLiteral("responseInput"));
    m_calibration = new QLineEdit;
    m_calibration->setObjectName(QStringLiteral("calibration"));
    m_calibration->setPlaceholderText(QStringLiteral("none"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    auto* calibration = new QHBoxLayout;
    calibration->addWidget(m_calibration);
    calibration->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = GetOpenFilePath(this, QStringLiteral("QEL Files (*.qel)"));
        // An empty result leaves the path already entered as it was.
        if (!path.isEmpty()) m_calibration->setText(path);
    });

    form->addRow(QStringLiteral("Start"), m_start);
    form->addRow(QStringLiteral("Stop"), m_stop);
    form->addRow(QStringLiteral("Points"), points);
    form->addRow(QString(), m_linear);
    form->addRow(QStringLiteral("Amplitude"), m_amplitude);
    form->addRow(QStringLiteral("Offset"), m_offset);
    form->addRow(QStringLiteral("Settle"), settle);
    form->addRow(QStringLiteral("Periods per block"), m_cycles);
    form->addRow(QStringLiteral("Averages"), m_averages);
    form->addRow(QStringLiteral("Reference input"), m_refInput);
    form->addRow(QStringLiteral("Response input"), m_responseInput);
    form->addRow(QStringLiteral("Calibration"), calibration);

    // This label must exist before SetSettings is called below, because that call ends in
    // updatePrediction, which writes to it.
    m_prediction = new QLabel;
    m_prediction->setObjectName(QStringLiteral("prediction"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Adding the form to the dialog's own layout gives the boxes made above their parent, and with
    // it their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_prediction);
    layout->addWidget(buttons);

    // The defaults go in before the signals are connected, so filling the boxes plans the sweep
    // once and not once per changed box.
    SetSettings(response::SweepSettings{});
    // Every box that feeds Settings is connected here or in the loops below. A new setting needs
    // the same, or the prediction and the OK button go stale. The calibration path is not part of
    // the plan and is left out.
    for (QDoubleSpinBox* box : {m_start, m_stop, m_amplitude, m_offset, m_settle})
        connect(box, &QDoubleSpinBox::valueChanged, this, &CSweepDialog::updatePrediction);
    for (QSpinBox* box : {m_points, m_cycles, m_averages})
        connect(box, &QSpinBox::valueChanged, this, &CSweepDialog::updatePrediction);
    for (QComboBox* box : {m_count, m_refInput, m_responseInput})
        connect(box, &QComboBox::currentIndexChanged, this, &CSweepDialog::updatePrediction);
    for (QCheckBox* box : {m_linear, m_autoSettle}) connect(box, &QCheckBox::toggled, this, &CSweepDialog::updatePrediction);
    // toggled comes only when the tick changes, so SetSettings also sets the enabled state itself;
    // the call made above, before this connection, depends on that.
    connect(m_autoSettle, &QCheckBox::toggled, m_settle, [this](bool on) { m_settle->setEnabled(!on); });
    updatePrediction();
}

// Boxes round to their decimals and clamp to their range, so Settings may return slightly
// different values from those given here: a start of 0.01 Hz becomes 0.03 Hz.
void CSweepDialog::SetSettings(const response::SweepSettings& s) {
    // Start, stop and the two count boxes change together, and a plan made halfway would mix old
    // and new values. The other boxes still emit, and may plan on a mixture for a moment; the
    // updatePrediction at the end has the final word.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_start), QSignalBlocker(m_stop), QSignalBlocker(m_points),
                                       QSignalBlocker(m_count)};
    m_start->setValue(s.start);
    m_stop->setValue(s.stop);
    // A positive perDecade wins over points. With perDecade 10 and points 31 the box shows 10 per
    // decade, and the 31 is not kept.
    m_count->setCurrentIndex(s.perDecade > 0 ? 1 : 0);
    m_points->setValue(s.perDecade > 0 ? s.perDecade : s.points);
    m_linear->setChecked(s.linear);
    m_amplitude->setValue(s.amplitude);
    m_offset->setValue(s.offset);
    m_autoSettle->setChecked(s.settle < 0);
    // The automatic choice shows 0.01 s in the disabled box as a starting value for when the tick
    // is removed. Settings returns -1 for it, whatever negative number came in.
    m_settle->setValue(s.settle < 0 ? 0.01 : s.settle);
    m_settle->setEnabled(s.settle >= 0);
    m_cycles->setValue(s.cycles);
    m_averages->setValue(s.averages);
    // An input outside its group is moved to the nearest one, so that the index is valid:
    // reference 0 becomes input 1, index 0, and response 9 becomes input 8, index 3.
    m_refInput->setCurrentIndex(std::clamp(s.refInput, 1, 4) - 1);
    m_responseInput->setCurrentIndex(std::clamp(s.responseInput, 5, 8) - 5);
    updatePrediction();
}

response::SweepSettings CSweepDialog::Settings() const {
    // Starts from the defaults, so the count that is not chosen below, points or perDecade, keeps
    // its default value.
    response::SweepSettings s;
    s.start = m_start->value();
    s.stop = m_stop->value();
    if (m_count->currentIndex() == 1) {
        s.perDecade = m_points->value();
    } else {
        s.points = m_points->value();
    }
    s.linear = m_linear->isChecked();
    s.amplitude = m_amplitude->value();
    s.offset = m_offset->value();
    s.settle = m_autoSettle->isChecked() ? -1.0 : m_settle->value();
    s.cycles = m_cycles->value();
    s.averages = m_averages->value();
    s.refInput = m_refInput->currentIndex() + 1;
    s.responseInput = m_responseInput->currentIndex() + 5;
    return s;
}

// Blanks around the path are dropped, so a field of blanks only counts as empty.
QString CSweepDialog::CalibrationPath() const { return m_calibration->text().trimmed(); }
void CSweepDialog::SetCalibrationPath(const QString& path) { m_calibration->setText(path); }

QString CSweepDialog::PredictionText() const { return m_prediction->text(); }

// The one place that sets m_plannable, the label and the OK button, which keeps the three in step.
// It plans from what the boxes hold now, and reads the plan only on success and the error only on
// failure.
void CSweepDialog::updatePrediction() {
    response::SweepPlan plan;
    std::string error;
    m_plannable = response::PlanSweep(Settings(), plan, error);
    if (m_plannable) {
        // The first arg fills %1 and the second %2; the time text holds no percent sign that the
        // second could replace by mistake. The number of points is the plan's own, which also
        // serves when the user gave points per decade.
        m_prediction->setText(QStringLiteral("Predicted time: %1 for %2 points")
                                  .arg(SecondsText(plan.seconds))
                                  .arg(plan.points.size()));
    } else {
        QString why = QString::fromStdString(error);
        // The test for empty is needed because an empty string has no first character to change.
        if (!why.isEmpty()) why[0] = why[0].toUpper();
        m_prediction->setText(why);
    }
    if (m_ok) m_ok->setEnabled(m_plannable);
}

// A missing key takes its default, but the check at the end is all or nothing: one bad value
// discards the whole set. The constructor does not call this, so the caller passes the result to
// SetSettings.
response::SweepSettings CSweepDialog::Stored() {
    QSettings store;
    store.beginGroup(QStringLiteral("Frequency response"));
    response::SweepSettings s;
    s.start = store.value(QStringLiteral("Start"), s.start).toDouble();
    s.stop = store.value(QStringLiteral("Stop"), s.stop).toDouble();
    s.points = store.value(QStringLiteral("Points"), s.points).toInt();
    s.perDecade = store.value(QStringLiteral("PerDecade"), s.perDecade).toInt();
    s.linear = store.value(QStringLiteral("Linear"), s.linear).toBool();
    s.amplitude = store.value(QStringLiteral("Amplitude"), s.amplitude).toDouble();
    s.offset = store.value(QStringLiteral("Offset"), s.offset).toDouble();
    s.settle = store.value(QStringLiteral("Settle"), s.settle).toDouble();
    s.cycles = store.value(QStringLiteral("Cycles"), s.cycles).toInt();
    s.averages = store.value(QStringLiteral("Averages"), s.averages).toInt();
    s.refInput = store.value(QStringLiteral("ReferenceInput"), s.refInput).toInt();
    s.responseInput = store.value(QStringLiteral("ResponseInput"), s.responseInput).toInt();
    // Stored values that no longer plan give the defaults back.
    if (!response::CheckSettings(s).empty()) s = {};
    return s;
}

// Keys and group must match those in Stored, or a value silently falls back to its default.
// Nothing is checked here, since Stored checks on reading. Both counts are written, so perDecade
// still decides between them after a reload. The calibration path is not kept.
void CSweepDialog::Store(const response::SweepSettings& s) {
    QSettings store;
    store.beginGroup(QStringLiteral("Frequency response"));
    store.setValue(QStringLiteral("Start"), s.start);
    store.setValue(QStringLiteral("Stop"), s.stop);
    store.setValue(QStringLiteral("Points"), s.points);
    store.setValue(QStringLiteral("PerDecade"), s.perDecade);
    store.setValue(QStringLiteral("Linear"), s.linear);
    store.setValue(QStringLiteral("Amplitude"), s.amplitude);
    store.setValue(QStringLiteral("Offset"), s.offset);
    store.setValue(QStringLiteral("Settle"), s.settle);
    store.setValue(QStringLiteral("Cycles"), s.cycles);
    store.setValue(QStringLiteral("Averages"), s.averages);
    store.setValue(QStringLiteral("ReferenceInput"), s.refInput);
    store.setValue(QStringLiteral("ResponseInput"), s.responseInput);
}
