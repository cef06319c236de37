/*
 * Builds the About box wholly in its constructor: the icon stands to the left of a column with the
 * version and the details, and the OK button goes beneath. Lines() is static and returns the
 * details as a list, so they can be had without a dialog; the constructor joins them with newlines
 * into one label. The size is fixed last, because it is taken from the finished layout.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>

#include "app/resources.h"
#include "platform/cdialog.h"
#include "qel_version.h"

QStringList CAboutDlg::Lines() {
    // The Qt we run on can be newer than the one we were built with (a library update); a
    // bug report needs both.
    const QString runQt = QString::fromLatin1(qVersion());
    // A macro set when this file is compiled, whereas qVersion() asks the library loaded now.
    // Built with 6.4.2 and run on 6.5.0, the line reads "Qt 6.5.0 (built with Qt 6.4.2)".
    const QString builtQt = QStringLiteral(QT_VERSION_STR);
    const QString qt = runQt == builtQt ? QStringLiteral("Qt %1").arg(runQt)
                                        : QStringLiteral("Qt %1 (built with Qt %2)").arg(runQt, builtQt);
    // __DATE__ is the day this source file was compiled, so a partial build that leaves the file
    // alone keeps the earlier date.
    return {
        qt,
        QStringLiteral("Built %1").arg(QStringLiteral(__DATE__)),
        QStringLiteral(
            "Copyright 2026 the QEL developers. All rights reserved: no licence has been granted yet."),
        QStringLiteral("Documentation: README.md in the source tree; man qel, man qel-cli, man qel-boxsim."),
    };
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About QEL"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(QIcon(QString::fromLatin1(res::kAppIcon)).pixmap(QSize(32, 32)));
    auto* text = new QLabel(QStringLiteral("QEL Version ") + QString::fromLatin1(qel::kVersion), this);
    text->setObjectName(QStringLiteral("versionText"));
    auto* details = new QLabel(Lines().join(QLatin1Char('\n')), this);
    details->setObjectName(QStringLiteral("details"));
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* column = new QVBoxLayout;
    column->addWidget(text);
    column->addWidget(details);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addLayout(column, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Fixed: nothing in it grows. As wide as its title needs, which the box's own lines may not be.
    FitTitle(*this);
    // Read after FitTitle, so that a minimum width set by then counts; the wider of that and the
    // layout's own hint wins.
    setFixedSize(std::max(minimumWidth(), sizeHint().width()), sizeHint().height());
}
