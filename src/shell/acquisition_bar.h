#pragma once
// The acquisition bar: one dockable row under the toolbar with the samples per block, the
// sample rate and the inputs of the two measurement channels. It holds no state beyond its
// controls; Start reads them through the main frame at the moment of the command.
#include <QToolBar>

class QButtonGroup;
class QComboBox;
class QLineEdit;

class CAcquisitionBar : public QToolBar {
    Q_OBJECT
public:
    // Control numbers, also the ids of the radio buttons in their groups.
    static constexpr int kRateField = 1000;
    static constexpr int kSamplesList = 1002;
    static constexpr int kFirstGroupFirst = 1005;   // "X"
    static constexpr int kFirstGroupLast = 1009;    // "4"
    static constexpr int kSecondGroupFirst = 1010;  // "X"
    static constexpr int kSecondGroupLast = 1014;   // "8"

    explicit CAcquisitionBar(QWidget* parent = nullptr);

    // The selected item of the samples list, -1 when none.
    int GetCurSel() const;
    void SetCurSel(int index);

    QString GetRateText() const;
    void SetRateText(const QString& text);

    // The id of the selected button between first and last, 0 when none is selected.
    int GetCheckedRadioButton(int first, int last) const;
    // Selects button `id`; an id outside both groups clears the group of `first`.
    void CheckRadioButton(int first, int last, int id);

    QComboBox* SamplesList() const { return m_samplesList; }
    QLineEdit* RateField() const { return m_rateField; }
    QButtonGroup* FirstGroup() const { return m_firstGroup; }
    QButtonGroup* SecondGroup() const { return m_secondGroup; }

private:
    QButtonGroup* groupOf(int first) const;

    QComboBox* m_samplesList = nullptr;
    QLineEdit* m_rateField = nullptr;
    QButtonGroup* m_firstGroup = nullptr;
    QButtonGroup* m_secondGroup = nullptr;
};
