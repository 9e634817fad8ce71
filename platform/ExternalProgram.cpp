/*
 * Runs external programs and finds the command a desktop entry gives for opening a file.
 * runProgram hands every call to the current runner, which is runForReal unless setProgramRunner
 * put another in place. runForReal reports one ProgramOutcome per run through its callback.
 * desktopEntryCommand searches the XDG applications folders for an entry, reads its Exec line and
 * places the file in it.
 */
#include "platform/ExternalProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QUrl>

#include <memory>
#include <utility>

namespace platform {

namespace {

void runForReal(const QString& program, const QStringList& arguments, ProgramWait wait, ProgramFinished finished)
{
    // For a detached program the outcome is reported before runForReal returns, with exit code 0
    // when the program started. Nothing about its later exit is reported.
    if (wait == ProgramWait::Detached) {
        ProgramOutcome outcome;
        outcome.started = QProcess::startDetached(program, arguments);
        if (outcome.started)
            outcome.exitCode = 0;
        finished(outcome);
        return;
    }
    // The process is parented to the application object, so it lives on after the caller returns,
    // until its own deleteLater.
    auto* process = new QProcess(QCoreApplication::instance());
    // The program reads from the null device, so it never waits for input.
    process->setStandardInputFile(QProcess::nullDevice());
    // One report, whichever of the two signals comes first.
    auto report = std::make_shared<ProgramFinished>(std::move(finished));
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // Only a failure to start ends the run here; any other error is left for the finished
        // handler.
        if (error != QProcess::FailedToStart || !*report)
            return;
        // Clearing the shared callback makes the other signal's handler return at once.
        const ProgramFinished done = std::exchange(*report, nullptr);
        process->deleteLater();
        done(ProgramOutcome{});
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         if (!*report)
                             return;
                         const ProgramFinished done = std::exchange(*report, nullptr);
                         ProgramOutcome outcome;
                         outcome.started = true;
                         outcome.crashed = status == QProcess::CrashExit;
                         // A crash reports exit code -1, whatever code Qt gave.
                         outcome.exitCode = outcome.crashed ? -1 : exitCode;
                         // Standard output is read once, at the end of the run.
                         outcome.output = process->readAllStandardOutput();
                         process->deleteLater();
                         done(outcome);
                     });
    process->start(program, arguments);
}

ProgramRunner& currentRunner()
{
    // A function-local static is set up on first use, so the runner exists before any call through
    // it.
    static ProgramRunner runner = runForReal;
    return runner;
}

// The "applications" folders, most important first.
QStringList applicationFolders()
{
    QStringList folders;
    // Follows the XDG base directory rules: the user's data folder comes first, then the system
    // ones, each with "/applications/" added.
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    folders << dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (QString& folder : folders)
        folder += QStringLiteral("/applications/");
    return folders;
}

} // namespace

void runProgram(const QString& program, const QStringList& arguments, ProgramWait wait, ProgramFinished finished)
{
    currentRunner()(program, arguments, wait, std::move(finished));
}

ProgramRunner setProgramRunner(ProgramRunner runner)
{
    // Passing a null runner puts runForReal back. The old runner is returned so a caller, a test
    // for example, can restore it.
    ProgramRunner old = std::exchange(currentRunner(), runner ? std::move(runner) : ProgramRunner(runForReal));
    return old;
}

QStringList desktopEntryCommand(const QString& desktopId, const QString& file)
{
    // An id must be a plain name below the applications folders, with no ".." and no leading
    // slash.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1String("..")) || desktopId.startsWith(QLatin1Char('/')))
        return {};
    for (const QString& folder : applicationFolders()) {
        // "vendor-app.desktop" may also live as "vendor/app.desktop".
        QString path = folder + desktopId;
        if (!QFileInfo::exists(path))
            path = folder + QString(desktopId).replace(QLatin1Char('-'), QLatin1Char('/'));
        QFile entry(path);
        if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // The first entry found is the one that counts, even when it hides
        // the application.
        QTextStream in(&entry);
        bool inMainGroup = false;
        QString exec;
        bool hidden = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Only keys of the [Desktop Entry] group count, and later groups are ignored. If
                // Exec appears twice, the last one wins.
                inMainGroup = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inMainGroup)
                continue;
            if (line.startsWith(QLatin1String("Exec=")))
                exec = line.mid(5);
            else if (line == QLatin1String("Hidden=true"))
                hidden = true;
        }
        // A hidden entry or one without Exec ends the search with no command; later folders are
        // not tried.
        if (hidden || exec.isEmpty())
            return {};
        QStringList command;
        bool filePlaced = false;
        for (const QString& argument : QProcess::splitCommand(exec)) {
            if (argument == QLatin1String("%f") || argument == QLatin1String("%F")) {
                if (!filePlaced)
                    command << file;
                filePlaced = true;
            } else if (argument == QLatin1String("%u") || argument == QLatin1String("%U")) {
                if (!filePlaced)
                    command << QUrl::fromLocalFile(file).toString();
                filePlaced = true;
            } else if (argument.size() == 2 && argument.startsWith(QLatin1Char('%')) &&
                       argument != QLatin1String("%%")) {
                // Other two-character field codes are dropped, while %% becomes a literal percent
                // sign below.
                continue; // %i, %c, %k and the deprecated codes
            } else {
                command << QString(argument).replace(QLatin1String("%%"), QLatin1String("%"));
            }
        }
        if (command.isEmpty())
            return {};
        // An Exec line without a file code still gets the file, as its last argument.
        if (!filePlaced)
            command << file;
        return command;
    }
    return {};
}

} // namespace platform
