/*
 * Lets the user pick or type a serial port name. The constructor fills an editable combo box from
 * PortChoices, which gathers fixed names, the devices present and udev links; DoDataExchange
 * copies the name between m_portName and the box. The name is kept only in that member, so a
 * caller that wants another start than the default sets it before the dialog is shown, and reads
 * it afterwards.
 */
#include "control/gui/properties_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "device/port_names.h"
#include "device/serial_port.h"

CPropertiesDlg::CPropertiesDlg(QWidget* parent) : CDialog(parent), m_portName(QStringLiteral("COM1")) {
    setWindowTitle(QStringLiteral("Properties"));

    m_portCombo = new QComboBox(this);
    m_portCombo->setEditable(true);
    // Text entered with Return goes into the list at its sorted place, in keeping with the sorted
    // PortChoices.
    m_portCombo->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_portCombo->setMinimumContentsLength(14);
    m_portCombo->addItems(PortChoices());

    auto* label = new QLabel(QStringLiteral("Port name"), this);
    label->setBuddy(m_portCombo);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPropertiesDlg::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_portCombo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QStringList CPropertiesDlg::PortChoices() {
    QStringList names;
    for (int n = 1; n <= 8; ++n) names << QStringLiteral("COM%1").arg(n);
    names << QString::fromLatin1(ports::kSimulatedPortName);
    for (const SerialDeviceInfo& device : ListSerialDevices()) names << QString::fromStdString(device.path);
    // The stable names udev gives USB adapters (they survive replugging, unlike ttyUSB0/1).
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // System is needed because the links lead to device nodes, which Files alone leaves out. A
    // missing directory gives an empty list.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names << link.absoluteFilePath();
    names.removeDuplicates();
    // Plain string order: paths starting with '/' come before COM1, and the single digit keeps
    // COM1 to COM8 in numeric order.
    names.sort();
    return names;
}

bool CPropertiesDlg::DoDataExchange(bool save) {
    // Any text is accepted: an unusable name shows up when a command opens the port.
    if (save)
        m_portName = m_portCombo->currentText();
    else
        m_portCombo->setCurrentText(m_portName);
    return true;
}
