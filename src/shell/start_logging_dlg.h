#pragma once
// "Start logging": the plan of a log (interval, duration, measures per channel, the band of
// band_rms, which raw blocks to keep) and its file. Everything is kept in the settings store
// (section "Logging"), loaded when the dialog is made and written back when it goes, as
// "Spectrum settings" does. The acquisition (samples, rate, inputs) comes from the
// acquisition bar and the window from the spectrum settings, as for Start.
#include <QString>

#include "datalog/log_plan.h"
#include "platform/cdialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

class CStartLoggingDlg : public CDialog {
    Q_OBJECT
public:
    explicit CStartLoggingDlg(QWidget* parent = nullptr);
    ~CStartLoggingDlg() override;

    // As stored; the chosen ones after OK.
    int m_everyMs = 0;  // 0: every block
    int m_limit = 0;    // 0 until Stop, 1 for a time, 2 for a number of blocks
    int m_durationS = 3600;
    int m_blocks = 1000;
    int m_measures = (1 << kLogMeasureCount) - 1;  // bit i: LogMeasure i
    int m_bandLowHz = 0;
    int m_bandHighHz = 0;  // 0: up to rate / 2
    int m_keep = 0;        // 0 none, 1 all, k every k-th
    QString m_file;

    // The plan the choices make.
    LogPlan Plan() const;

    QComboBox* EveryBox() const { return m_everyBox; }
    QLineEdit* FileEdit() const { return m_fileEdit; }

protected:
    bool DoDataExchange(bool save) override;

private:
    QComboBox* m_everyBox = nullptr;
    QDoubleSpinBox* m_everySeconds = nullptr;
    QComboBox* m_limitBox = nullptr;
    QSpinBox* m_durationBox = nullptr;
    QSpinBox* m_blocksBox = nullptr;
    QCheckBox* m_measureBoxes[kLogMeasureCount] = {};
    QSpinBox* m_bandLow = nullptr;
    QSpinBox* m_bandHigh = nullptr;
    QComboBox* m_keepBox = nullptr;
    QSpinBox* m_keepEvery = nullptr;
    QLineEdit* m_fileEdit = nullptr;
};
