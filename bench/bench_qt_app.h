#pragma once
// One QApplication for every benchmark of qel-bench that draws: the view and the commands are
// widgets and need a QApplication (a plain QGuiApplication would not do), so all of them share
// this one, on the offscreen platform unless QT_QPA_PLATFORM says otherwise. It lives as long
// as the process: destroying it at exit crashes in Qt's clean-up.
#include <QApplication>
#include <QCoreApplication>

inline void EnsureBenchApplication() {
    if (QCoreApplication::instance()) return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qel-bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
