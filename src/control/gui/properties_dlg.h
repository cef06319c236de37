#pragma once
// "Properties": the name of the serial port the box is attached to.
#include <QString>

#include "platform/cdialog.h"

class QComboBox;

class CPropertiesDlg : public CDialog {
    Q_OBJECT
public:
    explicit CPropertiesDlg(QWidget* parent = nullptr);

    // The port name: "COM1" after construction; whatever text the combo box holds after OK.
    QString m_portName;

    // Combo box 1108: typing allowed, list kept sorted.
    QComboBox* PortCombo() const { return m_portCombo; }

    // What the list offers: "COM1" .. "COM8" (kept for old habits), the simulated box "SIM",
    // every serial device present by its path and every /dev/serial/by-id/ name, sorted,
    // without duplicates.
    static QStringList PortChoices();

protected:
    bool DoDataExchange(bool save) override;

private:
    QComboBox* m_portCombo = nullptr;
};
