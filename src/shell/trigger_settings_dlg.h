#pragma once
// "Trigger settings": whether the next runs are triggered, the level (V), slope, hysteresis
// (V), channel, the share of the chart before the trigger point (%), Auto/Normal/Single, and
// "Average time series". All live in the settings store (section "Trigger"), loaded when the
// dialog is made and written back after OK; Start reads them (TriggerRunSettings::Load).
#include "engine/triggered_series.h"
#include "platform/cdialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

struct TriggerRunSettings {
    // The stored trigger, or none; a stored value out of range counts as the default.
    static TriggerRun Load();
    static void Store(const TriggerRun& trigger);
};

class CTriggerSettingsDlg : public CDialog {
    Q_OBJECT
public:
    explicit CTriggerSettingsDlg(QWidget* parent = nullptr);

    TriggerRun m_trigger;  // as stored; the chosen one after OK (and then stored)

    QCheckBox* EnabledBox() const { return m_enabled; }
    QDoubleSpinBox* LevelBox() const { return m_level; }
    QComboBox* ModeBox() const { return m_mode; }
    QCheckBox* AverageBox() const { return m_average; }

protected:
    bool DoDataExchange(bool save) override;

private:
    QCheckBox* m_enabled = nullptr;
    QDoubleSpinBox* m_level = nullptr;
    QComboBox* m_slope = nullptr;
    QDoubleSpinBox* m_hysteresis = nullptr;
    QComboBox* m_channel = nullptr;
    QDoubleSpinBox* m_position = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_average = nullptr;
};
