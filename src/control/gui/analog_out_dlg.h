#pragma once
// "Set analog outputs": the two DC outputs, and the amplitude, offset (DAC4) and frequency of
// the sine generator. The five values live in the settings store, section "Analog out", each
// as the 8 bytes of a double: loaded when the dialog is made, written back when it goes, after
// OK and after Cancel alike (after Cancel they are the values that were loaded).
#include "control/output_codes.h"
#include "platform/cdialog.h"

class QLabel;
class QLineEdit;

class CAnalogOutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAnalogOutDlg(QWidget* parent = nullptr);
    ~CAnalogOutDlg() override;

    // Volts, volts, volts, volts, hertz. The stored values (or the defaults 0, 0, 1, 0, 1000);
    // the accepted ones after OK.
    double m_dac1 = 0.0;
    double m_dac2 = 0.0;
    double m_ddsAmplitude = 1.0;
    double m_dac4 = 0.0;
    double m_ddsFrequency = 1000.0;

    AnalogOutputValues Values() const;

    // Edits 1001, 1002 (the DC outputs), 1003 (amplitude), 1004 (DAC4), 1007 (frequency).
    QLineEdit* Dac1Edit() const { return m_dac1Edit; }
    QLineEdit* Dac2Edit() const { return m_dac2Edit; }
    QLineEdit* AmplitudeEdit() const { return m_amplitudeEdit; }
    QLineEdit* Dac4Edit() const { return m_dac4Edit; }
    QLineEdit* FrequencyEdit() const { return m_frequencyEdit; }

    // The warning shown under the sine's fields while amplitude and DAC4 would take the output
    // beyond its range; empty while the sine fits.
    QString SwingWarning() const;

protected:
    bool DoDataExchange(bool save) override;

private:
    void updateSwingWarning();

    QLabel* m_swingWarning = nullptr;
    QLineEdit* m_dac1Edit = nullptr;
    QLineEdit* m_dac2Edit = nullptr;
    QLineEdit* m_amplitudeEdit = nullptr;
    QLineEdit* m_dac4Edit = nullptr;
    QLineEdit* m_frequencyEdit = nullptr;
};
