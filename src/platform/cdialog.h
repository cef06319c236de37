#pragma once
// Modal dialogs with data exchange: a dialog moves its member values into its controls when
// it opens (UpdateData(false)) and validates and moves them back when the user presses OK
// (UpdateData(true)). A failed check shows its message and keeps the dialog open.
//
// DoModal (ui_hooks.h) calls OnInitDialog before the dialog runs, also when a test hook runs
// it instead of a person, so a hook sees the controls filled from the members.
#include <QDialog>
#include <QString>

class QLineEdit;

class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(QWidget* parent = nullptr);

    // Fills the controls from the members. Returns true.
    virtual bool OnInitDialog();
    // save = false: members to controls; save = true: controls to members, validated.
    // false when a check failed (its message has been shown).
    bool UpdateData(bool save);

    // OK: accepts only when the data exchange succeeds.
    void accept() override;

protected:
    // Subclasses exchange every field. On save, a subclass stores into its members only when
    // every field passed its checks, so a refused OK (and a later Cancel) leaves the members
    // as they were.
    virtual bool DoDataExchange(bool save) = 0;
};

// Exchange helpers in the framework's manner. Each shows its message box, puts the focus
// on the edit and selects its text when the check fails, and returns false.
namespace ddx {
// "Please enter an integer." unless the text is an optionally signed decimal integer that
// fits in an int (blanks around it allowed).
bool TextToInt(QLineEdit* edit, int& value);
void IntToText(QLineEdit* edit, int value);
// "Please enter an integer between %1 and %2."
bool MinMaxInt(QLineEdit* edit, int value, int minValue, int maxValue);

// "Please enter a number." unless the text is a finite decimal number ('.' as the point).
bool TextToDouble(QLineEdit* edit, double& value);
void DoubleToText(QLineEdit* edit, double value);
// "Please enter a number between %1 and %2."
bool MinMaxDouble(QLineEdit* edit, double value, double minValue, double maxValue);

// The parsers behind the helpers, without a control.
bool ParseInt(const QString& text, int& value);
bool ParseDouble(const QString& text, double& value);

// A numeric field checked as a whole: its name (the edit's accessible name, e.g. "Number of
// averages"), its range and whether it takes whole numbers only.
struct NumberCheck {
    enum Verdict { Ok, Empty, NotANumber, NotWhole, Below, Above };
    Verdict verdict = Ok;
    double value = 0.0;  // the number read, when there is one
};
// What the text is: a number in range, or why not. A whole-number field reads digits that do
// not fit an int as beyond its range (they are), and "12.5" or "1e3" as not whole.
NumberCheck CheckNumber(const QString& text, double minValue, double maxValue, bool integer);
// The range as the field's tooltip shows it: "Range 1 … 1000", "Range -10 … 10 V".
QString RangeText(double minValue, double maxValue, const QString& unit = QString());
// Why the text is refused, naming the field: "Number of averages: 1001 is above 1000.", then
// on the next line the framework's request ("Please enter an integer between 1 and 1000.").
// Empty when the check passed.
QString RefusalText(const QString& field, const QString& text, const NumberCheck& check, double minValue,
                    double maxValue, bool integer);

// While the user types: the text turns red when CheckNumber refuses it, and the tooltip gives
// the range. Nothing changes for a text that passes.
void WatchNumber(QLineEdit* edit, double minValue, double maxValue, bool integer, const QString& unit = QString());

// OK's check of a watched field: reads the number into `value`, or shows RefusalText (the
// field named by the edit's accessible name), puts the focus on the edit and returns false.
bool IntField(QLineEdit* edit, int& value, int minValue, int maxValue);
bool DoubleField(QLineEdit* edit, double& value, double minValue, double maxValue);
}  // namespace ddx

// The dialog wide enough that the window manager shows its whole title (and no less wide than
// its layout wants): a title is not cut to "Averag…setup" on a narrow dialog.
void FitTitle(QDialog& dialog);
