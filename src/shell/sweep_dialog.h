#pragma once
// The "Frequency response" dialog: the sweep's settings (start, stop, points in total or per
// decade, log or linear, amplitude, offset, settle, cycles, averages, the two inputs, a
// calibration file) and, below them, the time the sweep will take as its plan predicts it,
// updated as the values change.
#include <QDialog>

#include "response/sweep_plan.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CSweepDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSweepDialog(QWidget* parent = nullptr);

    void SetSettings(const response::SweepSettings& settings);
    response::SweepSettings Settings() const;
    QString CalibrationPath() const;
    void SetCalibrationPath(const QString& path);
    // "Predicted time: 10.2 s for 31 points", or why no sweep can be planned.
    QString PredictionText() const;
    // Whether the settings plan (OK is enabled only then).
    bool Plannable() const { return m_plannable; }

    // The last settings used, kept in the settings store (section "Frequency response").
    static response::SweepSettings Stored();
    static void Store(const response::SweepSettings& settings);

private:
    void updatePrediction();

    QDoubleSpinBox* m_start;
    QDoubleSpinBox* m_stop;
    QComboBox* m_count;  // "points in total" / "points per decade"
    QSpinBox* m_points;
    QCheckBox* m_linear;
    QDoubleSpinBox* m_amplitude;
    QDoubleSpinBox* m_offset;
    QCheckBox* m_autoSettle;
    QDoubleSpinBox* m_settle;
    QSpinBox* m_cycles;
    QSpinBox* m_averages;
    QComboBox* m_refInput;
    QComboBox* m_responseInput;
    QLineEdit* m_calibration;
    QLabel* m_prediction;
    QPushButton* m_ok = nullptr;
    bool m_plannable = false;
};
