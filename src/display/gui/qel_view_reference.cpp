// CQELView's reference measurement and name: kept here, beside the overlay that draws them, so
// that the view's own drawing only calls into the overlay at its few places.
#include <utility>

#include "display/gui/qel_view.h"

void CQELView::SetReference(std::shared_ptr<const MeasurementData> value, QString name) {
    m_reference.Set(std::move(value), name);
    update();
}

void CQELView::ClearReference() { SetReference(nullptr, QString()); }

void CQELView::SetName(const QString& name) {
    m_name = name;
    update();
}

QString CQELView::ShownName() const {
    if (!m_name.isEmpty()) return m_name;
    // The window's title names the document ("QEL1", "run.qel", "QEL1:2"), as the printed
    // header does.
    QString title = parentWidget() ? parentWidget()->windowTitle() : windowTitle();
    title.remove(QStringLiteral("[*]"));
    return title.isEmpty() ? QStringLiteral("this measurement") : title;
}
