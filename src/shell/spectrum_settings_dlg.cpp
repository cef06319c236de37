/*
 * Lets the user pick the window and averaging mode and carries both between the settings store and
 * two combo boxes. The constructor loads them through SpectrumRunSettings::Load, DoDataExchange
 * moves them to and from the boxes, and the destructor stores them. The numbers are enum values
 * and list positions at once, so the three must keep the same order.
 */
#include "shell/spectrum_settings_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/window.h"
#include "engine/spectrum_averaging.h"
#include "platform/app_settings.h"

namespace {
const QString kSection = QStringLiteral("Spectrum");
const QString kWindowEntry = QStringLiteral("Window");
const QString kAveragingEntry = QStringLiteral("Averaging");
}  // namespace

SpectrumRunSettings SpectrumRunSettings::Load() {
    SpectrumRunSettings settings;
    WindowKind window{};
    AveragingMode averaging{};
    // A stored number that the conversion refuses leaves the field at 0, each setting on its own.
    if (WindowFromInt(app_settings::GetProfileInt(kSection, kWindowEntry, 0), window))
        settings.window = static_cast<int>(window);
    if (AveragingFromInt(app_settings::GetProfileInt(kSection, kAveragingEntry, 0), averaging))
        settings.averaging = static_cast<int>(averaging);
    return settings;
}

CSpectrumSettingsDlg::CSpectrumSettingsDlg(QWidget* parent) : CDialog(parent) {
    const SpectrumRunSettings stored = SpectrumRunSettings::Load();
    m_window = stored.window;
    m_averaging = stored.averaging;

    setWindowTitle(QStringLiteral("Spectrum settings"));
    m_windowBox = new QComboBox(this);
    // Items are added in enum order from 0, because DoDataExchange uses the list index as the
    // WindowKind without a lookup. Sorting or skipping an entry would store the wrong window.
    for (int i = 0; i < kWindowKindCount; ++i)
        m_windowBox->addItem(QString::fromLatin1(WindowName(static_cast<WindowKind>(i))));
    m_averagingBox = new QComboBox(this);
    for (int i = 0; i < kAveragingModeCount; ++i)
        m_averagingBox->addItem(QString::fromLatin1(AveragingName(static_cast<AveragingMode>(i))));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Window"), m_windowBox);
    form->addRow(QStringLiteral("&Averaging"), m_averagingBox);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpectrumSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSpectrumSettingsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

CSpectrumSettingsDlg::~CSpectrumSettingsDlg() {
    // Writes what the members hold, so a stored value that Load refused is replaced by 0 even if
    // the user changes nothing.
    app_settings::WriteProfileInt(kSection, kWindowEntry, m_window);
    app_settings::WriteProfileInt(kSection, kAveragingEntry, m_averaging);
}

bool CSpectrumSettingsDlg::DoDataExchange(bool save) {
    if (!save) {
        m_windowBox->setCurrentIndex(m_window);
        m_averagingBox->setCurrentIndex(m_averaging);
        return true;
    }
    // Both lists hold every choice and nothing else, so there is nothing to refuse.
    m_window = m_windowBox->currentIndex();
    m_averaging = m_averagingBox->currentIndex();
    return true;
}
