/*
 * Runs a dialog's data exchange and supplies the helpers that move numbers between line edits and
 * variables. Opening a dialog runs the exchange with false and confirming it runs the exchange
 * with true, where a false result keeps the dialog open. The ddx helpers come in two styles:
 * parsing and range checking as separate steps, or both at once through CheckNumber, whose verdict
 * RefusalText turns into a message. WatchNumber marks an edit by that same check while the user
 * types, so marking and refusal agree as long as both are given the same limits.
 */
#include "platform/cdialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui_hooks.h"

CDialog::CDialog(QWidget* parent) : QDialog(parent) {}

// The result of the initial exchange is ignored, so a false from DoDataExchange does not stop the
// dialog from opening.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    FitTitle(*this);
    return true;
}

bool CDialog::UpdateData(bool save) { return DoDataExchange(save); }

// QDialog::accept is what closes the dialog, so skipping it leaves the user in front of the entry
// that was refused.
void CDialog::accept() {
    if (UpdateData(true)) QDialog::accept();
}

namespace ddx {
namespace {
// The result is false on every path, which lets a caller report and refuse in one return
// statement. Selecting the whole text means the next keystroke replaces the refused entry.
bool fail(QLineEdit* edit, const QString& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

// Fifteen significant digits keep binary rounding noise out of the text: 0.1 shows as 0.1, where
// 17 digits would give 0.10000000000000001.
QString formatNumber(double value) { return QString::number(value, 'g', 15); }
}  // namespace

// Accepts an optional sign followed by decimal digits only; empty text or a lone sign is refused.
// value is written only on success.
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
        // Checking the limit after each digit keeps magnitude far below the long long range,
        // however long the text is.
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // One past INT_MAX is still representable as the magnitude of INT_MIN.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    // Only +2147483648 is caught here: the loop lets that magnitude through because -2147483648 is
    // a valid int.
    if (signedValue > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(signedValue);
    return true;
}

bool ParseDouble(const QString& text, double& value) {
    QLocale locale = QLocale::c();
    // The C locale reads a comma as a group separator, so without this option "1,234" would pass
    // as 1234.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// value is already overwritten when a following MinMaxInt refuses it; IntField checks the range
// before it stores anything.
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

namespace ddx {
namespace {
// Called once ParseInt has failed, to tell an integer that is too long from text that is no
// integer at all.
bool AllDigits(const QString& text) {
    int i = (text.startsWith('+') || text.startsWith('-')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}
}  // namespace

// Both limits are inclusive. Nothing here assigns Ok, so a number in range keeps the verdict that
// a new NumberCheck starts with.
NumberCheck CheckNumber(const QString& text, double minValue, double maxValue, bool integer) {
    const QString trimmed = text.trimmed();
    NumberCheck check;
    if (trimmed.isEmpty()) {
        check.verdict = NumberCheck::Empty;
        return check;
    }
    if (integer) {
        int whole = 0;
        if (ParseInt(trimmed, whole)) {
            check.value = whole;
        } else if (AllDigits(trimmed)) {
            // Too many digits for an int: far beyond any range a field of ours has.
            check.verdict = trimmed.startsWith('-') ? NumberCheck::Below : NumberCheck::Above;
            check.value = trimmed.startsWith('-') ? -HUGE_VAL : HUGE_VAL;
            return check;
        } else {
            double number = 0.0;
            // "2.5" parses as a double and becomes NotWhole; "abc" does not, becomes NotANumber
            // and leaves the value at 0.
            check.verdict = ParseDouble(trimmed, number) ? NumberCheck::NotWhole : NumberCheck::NotANumber;
            check.value = number;
            return check;
        }
    } else if (!ParseDouble(trimmed, check.value)) {
        check.verdict = NumberCheck::NotANumber;
        return check;
    }
    if (check.value < minValue) check.verdict = NumberCheck::Below;
    if (check.value > maxValue) check.verdict = NumberCheck::Above;
    return check;
}

QString RangeText(double minValue, double maxValue, const QString& unit) {
    QString text = QStringLiteral("Range %1 \u2026 %2").arg(formatNumber(minValue), formatNumber(maxValue));
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    return text;
}

// Builds two lines, the reason and then the request. For field "Width", text "12" and integer
// limits 0 to 10: "Width: 12 is above 10." followed by "Please enter an integer between 0 and 10."
QString RefusalText(const QString& field, const QString& text, const NumberCheck& check, double minValue,
                    double maxValue, bool integer) {
    const QString shown = text.trimmed();
    const QString name = field.isEmpty() ? QStringLiteral("The value") : field;
    QString why;
    switch (check.verdict) {
        case NumberCheck::Ok:
            return {};
        case NumberCheck::Empty:
            why = QStringLiteral("%1 is empty.").arg(name);
            break;
        case NumberCheck::NotANumber:
            // Passing both strings to one arg call substitutes them in a single pass, so a "%1" or
            // "%2" typed by the user is shown as it stands.
            why = QStringLiteral("%1: \"%2\" is not a number.").arg(name, shown);
            break;
        case NumberCheck::NotWhole:
            why = QStringLiteral("%1: %2 is not a whole number.").arg(name, shown);
            break;
        case NumberCheck::Below:
            why = QStringLiteral("%1: %2 is below %3.").arg(name, shown, formatNumber(minValue));
            break;
        case NumberCheck::Above:
            why = QStringLiteral("%1: %2 is above %3.").arg(name, shown, formatNumber(maxValue));
            break;
    }
    const bool outOfRange = check.verdict == NumberCheck::Below || check.verdict == NumberCheck::Above;
    QString request;
    if (integer)
        request = outOfRange ? QStringLiteral("Please enter an integer between %1 and %2.")
                                   .arg(formatNumber(minValue), formatNumber(maxValue))
                             : QStringLiteral("Please enter an integer.");
    else
        request = outOfRange ? QStringLiteral("Please enter a number between %1 and %2.")
                                   .arg(formatNumber(minValue), formatNumber(maxValue))
                             : QStringLiteral("Please enter a number.");
    return why + QLatin1Char('\n') + request;
}

// Call this once per edit: a second call would add another connection and, if the text is refused
// at that moment, take the red palette for the normal one.
void WatchNumber(QLineEdit* edit, double minValue, double maxValue, bool integer, const QString& unit) {
    edit->setToolTip(RangeText(minValue, maxValue, unit));
    const QPalette normal = edit->palette();
    auto mark = [edit, normal, minValue, maxValue, integer](const QString& text) {
        const bool refused = CheckNumber(text, minValue, maxValue, integer).verdict != NumberCheck::Ok;
        // Starting from the saved palette each time is what removes the red once the text is
        // accepted again.
        QPalette palette = normal;
        if (refused) palette.setColor(QPalette::Text, Qt::red);
        edit->setPalette(palette);
        edit->setProperty("refused", refused);
    };
    // With edit as the context object, the connection ends when the edit is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(edit, &QLineEdit::textChanged, edit, mark);
    // textChanged reports later changes only, so the text already present is judged here.
    mark(edit->text());
}

namespace {
// T = int needs integer set to true: the checked value then came from an int, and the cast back is
// exact. On refusal value keeps its old content.
template <typename T>
bool NumberField(QLineEdit* edit, T& value, double minValue, double maxValue, bool integer) {
    const NumberCheck check = CheckNumber(edit->text(), minValue, maxValue, integer);
    if (check.verdict != NumberCheck::Ok)
        return fail(edit, RefusalText(edit->accessibleName(), edit->text(), check, minValue, maxValue, integer));
    value = static_cast<T>(check.value);
    return true;
}
}  // namespace

bool IntField(QLineEdit* edit, int& value, int minValue, int maxValue) {
    return NumberField(edit, value, minValue, maxValue, true);
}

bool DoubleField(QLineEdit* edit, double& value, double minValue, double maxValue) {
    return NumberField(edit, value, minValue, maxValue, false);
}
}  // namespace ddx

// Only ever raises the minimum width. A title 200 pixels wide in a font 16 pixels high needs 200 +
// 6 * 16 = 296.
void FitTitle(QDialog& dialog) {
    // The window manager's title font is not ours to know; the application's bold font is
    // close, and the icon and the three window buttons take about six line heights beside it.
    QFont font = QApplication::font("QMdiSubWindowTitle");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int needed = metrics.horizontalAdvance(dialog.windowTitle()) + 6 * metrics.height();
    // An explicit minimum width takes precedence over the size hint in Qt, so a short title alone
    // could let the dialog shrink below its contents.
    const int wanted = std::max(needed, dialog.minimumSizeHint().width());
    if (dialog.minimumWidth() < wanted) dialog.setMinimumWidth(wanted);
}
