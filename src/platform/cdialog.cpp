#include "platform/cdialog.h"

#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <limits>

#include "platform/ui_hooks.h"

CDialog::CDialog(QWidget* parent) : QDialog(parent) {}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool CDialog::UpdateData(bool save) { return DoDataExchange(save); }

void CDialog::accept() {
    if (UpdateData(true)) QDialog::accept();
}

namespace ddx {
namespace {
bool fail(QLineEdit* edit, const QString& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

QString formatNumber(double value) { return QString::number(value, 'g', 15); }
}  // namespace

bool ParseInt(const QString& text, int& value) {
    const QString trimmed = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) negative = trimmed[i++] == '-';
    if (i == trimmed.size()) return false;
    long long magnitude = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // One past INT_MAX is still representable as the magnitude of INT_MIN.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(signedValue);
    return true;
}

bool ParseDouble(const QString& text, double& value) {
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool TextToInt(QLineEdit* edit, int& value) {
    if (!ParseInt(edit->text(), value)) return fail(edit, QStringLiteral("Please enter an integer."));
    return true;
}

void IntToText(QLineEdit* edit, int value) { edit->setText(QString::number(value)); }

bool MinMaxInt(QLineEdit* edit, int value, int minValue, int maxValue) {
    if (value < minValue || value > maxValue)
        return fail(edit,
                    QStringLiteral("Please enter an integer between %1 and %2.").arg(minValue).arg(maxValue));
    return true;
}

bool TextToDouble(QLineEdit* edit, double& value) {
    if (!ParseDouble(edit->text(), value)) return fail(edit, QStringLiteral("Please enter a number."));
    return true;
}

void DoubleToText(QLineEdit* edit, double value) { edit->setText(formatNumber(value)); }

bool MinMaxDouble(QLineEdit* edit, double value, double minValue, double maxValue) {
    if (value < minValue || value > maxValue)
        return fail(edit, QStringLiteral("Please enter a number between %1 and %2.")
                              .arg(formatNumber(minValue), formatNumber(maxValue)));
    return true;
}
}  // namespace ddx
