/*
 * Lets the user edit one whole number that is kept in the settings store between uses. The
 * constructor loads it into m_averages, DoDataExchange moves it between that member and the edit,
 * and the destructor writes the member back. The destructor does not know how the dialog ended, so
 * a refused entry must not reach m_averages.
 */
#include "control/gui/averaging_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/app_settings.h"

namespace {
// Section and entry together are the key of the stored number; changing either would lose sight of
// numbers already stored.
const QString kSection = QStringLiteral("Averaging");
const QString kEntry = QStringLiteral("Number of averages");
}  // namespace

CAveragingDlg::CAveragingDlg(QWidget* parent) : CDialog(parent) {
    m_averages = 1;
    m_averages = app_settings::GetProfileInt(kSection, kEntry, 1);

    setWindowTitle(QStringLiteral("Averaging setup"));
    auto* group = new QGroupBox(QStringLiteral("Number of averages"), this);
    m_averagesEdit = new QLineEdit(group);
    m_averagesEdit->setAccessibleName(QStringLiteral("Number of averages"));
    // The same limits as in DoDataExchange, whose check decides whether the text is taken.
    ddx::WatchNumber(m_averagesEdit, kMinAverages, kMaxAverages, true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_averagesEdit);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Enter in the edit then acts as OK.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAveragingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAveragingDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

CAveragingDlg::~CAveragingDlg() { app_settings::WriteProfileInt(kSection, kEntry, m_averages); }

bool CAveragingDlg::DoDataExchange(bool save) {
    if (!save) {
        ddx::IntToText(m_averagesEdit, m_averages);
        return true;
    }
    // The member changes only when the text passes both checks, so a refused OK followed by
    // Cancel stores the number that was loaded, not the rejected one.
    int value = 0;
    if (!ddx::IntField(m_averagesEdit, value, kMinAverages, kMaxAverages)) return false;
    m_averages = value;
    return true;
}
