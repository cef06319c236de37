#include "platform/app_printer.h"

#include <QCoreApplication>
#include <QPrinter>

namespace {
QPrinter* g_printer = nullptr;

// The printer goes before the application object tears down the window system it may use.
void releasePrinter() {
    delete g_printer;
    g_printer = nullptr;
}
}  // namespace

QPrinter& AfxGetAppPrinter() {
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(releasePrinter);
    }
    return *g_printer;
}
