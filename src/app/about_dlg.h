#pragma once
// "About QEL": the application icon, "QEL Version 1.0", then what a bug report or a new user
// needs: the Qt version, the build date, the licence and where the documentation is; and OK.
#include <QDialog>
#include <QStringList>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The lines under the version, one each: Qt, build date, licence, documentation.
    static QStringList Lines();
};
