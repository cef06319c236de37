#pragma once
// "Spectrum settings": the window and the averaging mode of the next runs. Both live in the
// settings store (section "Spectrum", "Window" and "Averaging"), loaded when the dialog is
// made and written back when it goes, after OK and after Cancel alike, as "Averaging setup"
// does with its number. Start reads them from the store (SpectrumRunSettings).
#include "platform/cdialog.h"

class QComboBox;

// What Start puts into the run: the stored choices, or the defaults (rectangular, linear)
// for anything that is not stored or names no window or mode.
struct SpectrumRunSettings {
    int window = 0;
    int averaging = 0;
    static SpectrumRunSettings Load();
};

class CSpectrumSettingsDlg : public CDialog {
    Q_OBJECT
public:
    explicit CSpectrumSettingsDlg(QWidget* parent = nullptr);
    ~CSpectrumSettingsDlg() override;

    // WindowKind and AveragingMode as stored; the chosen ones after OK.
    int m_window = 0;
    int m_averaging = 0;

    QComboBox* WindowBox() const { return m_windowBox; }
    QComboBox* AveragingBox() const { return m_averagingBox; }

protected:
    bool DoDataExchange(bool save) override;

private:
    QComboBox* m_windowBox = nullptr;
    QComboBox* m_averagingBox = nullptr;
};
