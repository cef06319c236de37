#pragma once
// Shared by the offscreen GUI tests: one QApplication per test program with a private settings
// store, the SIM box without line pacing, recorded message boxes, and waiting (wait_until.h)
// with the event loop running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "platform/ui_hooks.h"
#include "sim/simulated_box.h"
#include "wait_until.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace gui_test {

// Runs the event loop until `done` holds or `ms` pass; true when it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    return WaitUntil(done, std::chrono::milliseconds(ms),
                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

// Waits for the run in progress and for the messages that follow its end.
inline bool WaitForRunEnd(int ms = 30000) {
    const bool ended = WaitFor([] { return theRecord.running.load() == 0; }, ms);
    JoinRun();
    // The frame's monitor polls every 100 ms; let it see the end.
    WaitFor([] { return false; }, 300);
    return ended;
}

// The same doubles bit for bit (-0, NaN payloads and all).
template <class A, class B>
bool SameBits(const std::vector<double, A>& a, const std::vector<double, B>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Answers every save-file dialog with `path` while alive.
class SaveAnswer {
public:
    explicit SaveAnswer(const QString& path) {
        ui_hooks::SetSaveFileHook([path](const QString&, const QString&) { return path; });
    }
    ~SaveAnswer() { ui_hooks::SetSaveFileHook({}); }
};

// Every message box shown while alive, with its detailed text (empty for a box without one);
// the boxes are answered with OK at once.
class MessageRecorder {
public:
    MessageRecorder() {
        ui_hooks::SetDetailedMessageBoxHook([this](const QString& text, unsigned, const QString& detail) {
            m_texts << text;
            m_details << detail;
            return IDOK;
        });
    }
    ~MessageRecorder() { ui_hooks::SetDetailedMessageBoxHook({}); }
    const QStringList& Texts() const { return m_texts; }
    const QStringList& Details() const { return m_details; }
    void Clear() {
        m_texts.clear();
        m_details.clear();
    }

private:
    QStringList m_texts;
    QStringList m_details;
};

// Answers modal dialogs with `answer(dialog)` while alive.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<int(QDialog&)> answer) { ui_hooks::SetModalHook(std::move(answer)); }
    ~ModalAnswer() { ui_hooks::SetModalHook({}); }
};

// Presses OK the way a person would: the dialog validates, and stays open when a check fails.
inline int PressOk(QDialog& dialog) {
    dialog.accept();
    return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The application object for programs that need only Qt, not the whole shell.
template <typename App = QApplication>
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "qel-test";
        static char* argv[] = {name, nullptr};
        // Settings of the test run stay in a directory of their own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        m_app = std::make_unique<App>(argc, argv);
        sim::InstallSimulatedPort(true);
    }
    void TearDown() override {
        RequestStop();
        JoinRun();
        m_app.reset();
    }
    App* Application() const { return m_app.get(); }

private:
    QTemporaryDir m_settingsDir;
    std::unique_ptr<App> m_app;
};

}  // namespace gui_test
