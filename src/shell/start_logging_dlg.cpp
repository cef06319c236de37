/*
 * Collects the settings of a logging run and hands them over as a LogPlan. The constructor loads
 * them from the store and brings them into range, DoDataExchange fills the controls or checks and
 * reads them back, and the destructor stores the members again. Plan works from the members, not
 * the controls, so it reflects the last accepted input.
 */
#include "shell/start_logging_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/app_settings.h"
#include "platform/ui_hooks.h"

namespace {
const QString kSection = QStringLiteral("Logging");
}  // namespace

CStartLoggingDlg::CStartLoggingDlg(QWidget* parent) : CDialog(parent) {
    using app_settings::GetProfileInt;
    // Each member's initial value serves as the fallback for a missing entry, and the result is
    // limited because the store may hold any number. An interval of 0 means every block.
    m_everyMs = std::max(0, GetProfileInt(kSection, "EveryMs", m_everyMs));
    m_limit = std::clamp(GetProfileInt(kSection, "Limit", m_limit), 0, 2);
    m_durationS = std::max(1, GetProfileInt(kSection, "DurationSeconds", m_durationS));
    m_blocks = std::max(1, GetProfileInt(kSection, "Blocks", m_blocks));
    // Bit i stands for LogMeasure i, and the mask drops bits that name no measure: with a count of
    // 3 the mask is 7, and a stored 9 becomes 1. The shift needs a count below 31 to fit an int.
    m_measures = GetProfileInt(kSection, "Measures", m_measures) & ((1 << kLogMeasureCount) - 1);
    // An empty set would log nothing and is refused on OK, so it is read as all measures.
    if (m_measures == 0) m_measures = (1 << kLogMeasureCount) - 1;
    m_bandLowHz = std::max(0, GetProfileInt(kSection, "BandLowHz", 0));
    m_bandHighHz = std::max(0, GetProfileInt(kSection, "BandHighHz", 0));
    m_keep = std::max(0, GetProfileInt(kSection, "Keep", 0));
    m_file = QString::fromUtf8(app_settings::GetProfileBinary(kSection, "File"));

    setWindowTitle(QStringLiteral("Start logging"));
    m_everyBox = new QComboBox(this);
    // The order of the items in this list and in the two below is relied on by DoDataExchange and
    // Plan, which work with the index.
    m_everyBox->addItems({QStringLiteral("Every block"), QStringLiteral("One block every")});
    m_everySeconds = new QDoubleSpinBox(this);
    m_everySeconds->setRange(0.1, 86400);
    m_everySeconds->setSuffix(QStringLiteral(" s"));
    m_limitBox = new QComboBox(this);
    m_limitBox->addItems({QStringLiteral("Until Stop"), QStringLiteral("For a time"), QStringLiteral("For a number of blocks")});
    m_durationBox = new QSpinBox(this);
    m_durationBox->setRange(1, 31 * 86400);
    m_durationBox->setSuffix(QStringLiteral(" s"));
    m_blocksBox = new QSpinBox(this);
    m_blocksBox->setRange(1, 2000000000);
    m_blocksBox->setSuffix(QStringLiteral(" blocks"));
    auto* measures = new QGridLayout;
    for (int i = 0; i < kLogMeasureCount; ++i) {
        m_measureBoxes[i] = new QCheckBox(QString::fromLatin1(LogMeasureKey(static_cast<LogMeasure>(i))), this);
        measures->addWidget(m_measureBoxes[i], i / 5, i % 5);
    }
    m_bandLow = new QSpinBox(this);
    m_bandHigh = new QSpinBox(this);
    for (QSpinBox* b : {m_bandLow, m_bandHigh}) {
        b->setRange(0, 200000);
        b->setSuffix(QStringLiteral(" Hz"));
    }
    // Qt shows this text in place of the minimum, so it stands for 0, the value that leaves the
    // upper edge open.
    m_bandHigh->setSpecialValueText(QStringLiteral("rate / 2"));
    m_keepBox = new QComboBox(this);
    m_keepBox->addItems({QStringLiteral("None"), QStringLiteral("All"), QStringLiteral("Every k-th")});
    m_keepEvery = new QSpinBox(this);
    m_keepEvery->setRange(2, 1000000);
    m_fileEdit = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    // Changes the edit field alone; m_file follows when the input is accepted. Cancelling the file
    // dialog keeps the typed name.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = GetSaveFilePath(this, QStringLiteral("QEL log (*.qel)"), QStringLiteral("qel"));
        if (!path.isEmpty()) m_fileEdit->setText(path);
    });

    auto row = [this](QWidget* a, QWidget* b) {
        auto* box = new QHBoxLayout;
        box->addWidget(a);
        if (b) box->addWidget(b);
        return box;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Interval"), row(m_everyBox, m_everySeconds));
    form->addRow(QStringLiteral("&Duration"), row(m_limitBox, m_durationBox));
    form->addRow(QString(), row(m_blocksBox, nullptr));
    form->addRow(QStringLiteral("&Measurements"), measures);
    form->addRow(QStringLiteral("&Band of band_rms"), row(m_bandLow, m_bandHigh));
    form->addRow(QStringLiteral("&Keep raw blocks"), row(m_keepBox, m_keepEvery));
    form->addRow(QStringLiteral("&File"), row(m_fileEdit, browse));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStartLoggingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStartLoggingDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

CStartLoggingDlg::~CStartLoggingDlg() {
    using app_settings::WriteProfileInt;
    WriteProfileInt(kSection, "EveryMs", m_everyMs);
    WriteProfileInt(kSection, "Limit", m_limit);
    WriteProfileInt(kSection, "DurationSeconds", m_durationS);
    WriteProfileInt(kSection, "Blocks", m_blocks);
    WriteProfileInt(kSection, "Measures", m_measures);
    WriteProfileInt(kSection, "BandLowHz", m_bandLowHz);
    WriteProfileInt(kSection, "BandHighHz", m_bandHighHz);
    WriteProfileInt(kSection, "Keep", m_keep);
    // Stored as UTF-8 bytes, which the constructor decodes the same way, so both ends must change
    // together.
    app_settings::WriteProfileBinary(kSection, "File", m_file.toUtf8());
}

bool CStartLoggingDlg::DoDataExchange(bool save) {
    if (!save) {
        m_everyBox->setCurrentIndex(m_everyMs > 0 ? 1 : 0);
        // With every block chosen the seconds box still needs a value and gets 10. The box limits
        // what it is given: a stored 50 ms shows as 0.1 s.
        m_everySeconds->setValue(m_everyMs > 0 ? m_everyMs / 1000.0 : 10.0);
        m_limitBox->setCurrentIndex(m_limit);
        m_durationBox->setValue(m_durationS);
        m_blocksBox->setValue(m_blocks);
        for (int i = 0; i < kLogMeasureCount; ++i) m_measureBoxes[i]->setChecked(m_measures & (1 << i));
        m_bandLow->setValue(m_bandLowHz);
        m_bandHigh->setValue(m_bandHighHz);
        // m_keep packs two controls into one number: 0 keeps none, 1 all, and k from 2 up every
        // k-th block. A 5 selects the third item and puts 5 in the spin box; a 0 or 1 leaves the
        // spin box at its minimum of 2.
        m_keepBox->setCurrentIndex(std::min(m_keep, 2));
        m_keepEvery->setValue(std::max(m_keep, 2));
        m_fileEdit->setText(m_file);
        return true;
    }
    // All checks run before the first member is assigned. A refusal therefore leaves the members
    // whole, which matters because the destructor writes them to the store.
    int measures = 0;
    for (int i = 0; i < kLogMeasureCount; ++i)
        if (m_measureBoxes[i]->isChecked()) measures |= 1 << i;
    if (measures == 0) {
        AfxMessageBox(QStringLiteral("Choose at least one measurement."));
        return false;
    }
    if (m_fileEdit->text().trimmed().isEmpty()) {
        AfxMessageBox(QStringLiteral("Choose the file of the log."));
        return false;
    }
    // An upper edge of 0 is exempt, being the open end: 500 to 0 passes, while 500 to 500 is
    // refused.
    if (m_bandHigh->value() != 0 && m_bandHigh->value() <= m_bandLow->value()) {
        AfxMessageBox(QStringLiteral("The band's upper edge must lie above its lower edge."));
        return false;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond, so a product of 2299.9999
    // becomes 2300 and not 2299. The box's limit of 86400 s gives 86,400,000, well within an int.
    m_everyMs = m_everyBox->currentIndex() == 0 ? 0 : static_cast<int>(m_everySeconds->value() * 1000 + 0.5);
    m_limit = m_limitBox->currentIndex();
    m_durationS = m_durationBox->value();
    m_blocks = m_blocksBox->value();
    m_measures = measures;
    m_bandLowHz = m_bandLow->value();
    m_bandHighHz = m_bandHigh->value();
    m_keep = m_keepBox->currentIndex() < 2 ? m_keepBox->currentIndex() : m_keepEvery->value();
    m_file = m_fileEdit->text().trimmed();
    return true;
}

// Converts milliseconds to seconds (2500 becomes 2.5) and the bit set to a list in enum order.
// Duration and block count are both filled in whatever the limit, and plan.limit tells which one
// counts. The file name isn't part of the plan.
LogPlan CStartLoggingDlg::Plan() const {
    LogPlan plan;
    plan.every = m_everyMs / 1000.0;
    plan.limit = m_limit == 1 ? LogLimit::kTime : m_limit == 2 ? LogLimit::kBlocks : LogLimit::kUntilStop;
    plan.duration = m_durationS;
    plan.blocks = m_blocks;
    // Emptied first, so that measures a new LogPlan may start with don't mix with the chosen ones.
    plan.measures.clear();
    for (int i = 0; i < kLogMeasureCount; ++i)
        if (m_measures & (1 << i)) plan.measures.push_back(static_cast<LogMeasure>(i));
    plan.band = {static_cast<double>(m_bandLowHz), static_cast<double>(m_bandHighHz)};
    plan.keep = m_keep;
    return plan;
}
