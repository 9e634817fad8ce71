// Other programs of the desktop: the mail composer, the MIME database and
// the application a file is handed to. Every run goes through one runner,
// which tests replace, so that no test ever launches a real mail client.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

enum class ProgramWait {
    ForExit,  // the outcome comes when the program has ended
    Detached, // an application of its own: the outcome comes once it has started
};

struct ProgramOutcome {
    // False: the program is not installed or could not be started.
    bool started = false;
    // The exit status (ForExit), when it ended by itself; 0 for Detached.
    int exitCode = -1;
    bool crashed = false;
    // What it wrote to standard output (ForExit).
    QByteArray output;

    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

using ProgramFinished = std::function<void(const ProgramOutcome&)>;
using ProgramRunner = std::function<void(const QString& program, const QStringList& arguments, ProgramWait wait,
                                         ProgramFinished finished)>;

// Runs program (found on PATH) with arguments, without a shell; finished is
// called exactly once, on the main thread (a replaced runner may call it
// before runProgram returns).
void runProgram(const QString& program, const QStringList& arguments, ProgramWait wait, ProgramFinished finished);

// Replaces the runner; an empty function restores the real one. Returns the
// runner replaced.
ProgramRunner setProgramRunner(ProgramRunner runner);

// The command line that starts the application of a desktop entry (for
// example "viewer.desktop", as the MIME database names the default
// application of a type) on file: the entry is looked up in the
// "applications" folders of XDG_DATA_HOME and XDG_DATA_DIRS, its Exec line
// split into arguments and the file put in place of the first file or URL
// field code (%f, %F, %u, %U), or appended when there is none; the other
// field codes are dropped. Empty when no such entry exists or it has no Exec
// line, or it is hidden.
QStringList desktopEntryCommand(const QString& desktopId, const QString& file);

} // namespace platform
