#pragma once
// "Averaging setup": how many spectra the next run averages (1 .. 1000). The number lives in
// the settings store: loaded when the dialog is made, written back when it goes, after OK and
// after Cancel alike.
#include "platform/cdialog.h"

class QLineEdit;

class CAveragingDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int kMinAverages = 1;
    static constexpr int kMaxAverages = 1000;

    explicit CAveragingDlg(QWidget* parent = nullptr);
    ~CAveragingDlg() override;

    // The stored number (1 when none is stored); the accepted number after OK.
    int m_averages = 1;

    // Edit 1006 inside the group "Number of averages".
    QLineEdit* AveragesEdit() const { return m_averagesEdit; }

protected:
    bool DoDataExchange(bool save) override;

private:
    QLineEdit* m_averagesEdit = nullptr;
};
