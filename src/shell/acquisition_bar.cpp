/*
 * Builds a tool bar with a list of sample counts, a rate field and two exclusive sets of buttons,
 * and lets callers read and set them by index, text or button id. Nothing is cached: the getters
 * ask the widgets. Both radio methods find their group from the start of the id range they are
 * given, so callers pass the bounds of a single group.
 */
#include "shell/acquisition_bar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "shell/acquisition_values.h"

namespace {
// Ids count up from firstId in the order of the texts: five texts from 1005 end with "4" at 1009.
// The number of texts must therefore match the id range declared in the header.
QButtonGroup* makeGroup(QToolBar* bar, int firstId, const QStringList& texts) {
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    int id = firstId;
    for (const QString& text : texts) {
        // Radio buttons drawn as push buttons: pressed while selected.
        auto* button = new QToolButton(bar);
        button->setText(text);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("XX")) + 8);
        group->addButton(button, id++);
        bar->addWidget(button);
    }
    return group;
}
}  // namespace

CAcquisitionBar::CAcquisitionBar(QWidget* parent) : QToolBar(QStringLiteral("Acquisition"), parent) {
    setObjectName(QStringLiteral("acquisitionBar"));
    setAllowedAreas(Qt::AllToolBarAreas);
    setFloatable(true);
    setMovable(true);

    addWidget(new QLabel(QStringLiteral(" Samples "), this));
    m_samplesList = new QComboBox(this);
    // Item 0 reads 64 and item 14 reads 1048576. SamplesFromIndex uses the same shift by i + 6, so
    // the two must change together.
    for (int i = 0; i < acquisition::kSampleChoices; ++i)
        m_samplesList->addItem(QString::number(1 << (i + 6)));
    m_samplesList->setMaxVisibleItems(8);
    m_samplesList->setToolTip(QStringLiteral("Samples per block"));
    addWidget(m_samplesList);

    addWidget(new QLabel(QStringLiteral("  Rate "), this));
    m_rateField = new QLineEdit(this);
    m_rateField->setToolTip(QStringLiteral("Sample rate, 1000 to 400000 samples per second"));
    m_rateField->setMaximumWidth(m_rateField->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) +
                                 12);
    addWidget(m_rateField);

    addSeparator();
    m_firstGroup = makeGroup(this, kFirstGroupFirst, {"X", "1", "2", "3", "4"});
    addSeparator();
    m_secondGroup = makeGroup(this, kSecondGroupFirst, {"X", "5", "6", "7", "8"});
    for (QAbstractButton* b : m_firstGroup->buttons())
        b->setToolTip(QStringLiteral("First measurement channel"));
    for (QAbstractButton* b : m_secondGroup->buttons())
        b->setToolTip(QStringLiteral("Second measurement channel"));
}

int CAcquisitionBar::GetCurSel() const { return m_samplesList->currentIndex(); }

void CAcquisitionBar::SetCurSel(int index) { m_samplesList->setCurrentIndex(index); }

QString CAcquisitionBar::GetRateText() const { return m_rateField->text(); }

void CAcquisitionBar::SetRateText(const QString& text) { m_rateField->setText(text); }

QButtonGroup* CAcquisitionBar::groupOf(int first) const {
    if (first >= kFirstGroupFirst && first <= kFirstGroupLast) return m_firstGroup;
    if (first >= kSecondGroupFirst && first <= kSecondGroupLast) return m_secondGroup;
    return nullptr;
}

// With no button down, checkedId() gives -1, which lies outside the range and becomes 0. The main
// frame then gets a negative offset (0 - 1005), which ChannelCode counts as off.
int CAcquisitionBar::GetCheckedRadioButton(int first, int last) const {
    QButtonGroup* group = groupOf(first);
    if (!group) return 0;
    const int id = group->checkedId();
    return id >= first && id <= last ? id : 0;
}

void CAcquisitionBar::CheckRadioButton(int first, int last, int id) {
    QButtonGroup* group = groupOf(first);
    if (!group) return;
    if (id >= first && id <= last) {
        group->button(id)->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied while it is exclusive.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(false);
    // Back to exclusive, so that the next button pressed releases the one before it.
    group->setExclusive(true);
}
