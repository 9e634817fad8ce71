/*
 * Tests the program launcher: the real runner's reports of exit code, output, crashes and programs
 * that cannot start, each given once through the callback; swapping in another runner with
 * setProgramRunner; and desktopEntryCommand's lookup of desktop entries under XDG_DATA_HOME and
 * XDG_DATA_DIRS. spinUntil pumps the event loop so that callbacks sent later can arrive.
 * runAndWait uses it to wait for the first report and then to watch a little longer for a second
 * one.
 */
#include "platform/ExternalProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <optional>

namespace {

using platform::ProgramOutcome;
using platform::ProgramWait;

// Runs the event loop until done() or timeoutMs have passed.
template <class Done>
bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass processes events for up to 10 ms, then sleeps 1 ms so the loop does not spin flat
    // out.
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Checking again after the loop means a report that arrives right at the deadline still
    // counts.
    return done();
}

std::optional<ProgramOutcome> runAndWait(const QString& program, const QStringList& arguments,
                                         ProgramWait wait = ProgramWait::ForExit)
{
    std::optional<ProgramOutcome> result;
    int reports = 0;
    platform::runProgram(program, arguments, wait, [&](const ProgramOutcome& outcome) {
        result = outcome;
        ++reports;
    });
    // This is an EXPECT, not an ASSERT, so the result may come back empty, and callers ASSERT on
    // it.
    EXPECT_TRUE(spinUntil([&] { return reports > 0; }, 10000));
    // The condition is never true, so this just pumps events for 50 ms.
    spinUntil([] { return false; }, 50); // a second report would come now
    EXPECT_EQ(reports, 1);
    return result;
}

TEST(ExternalProgramTest, TheRealRunnerReportsExitStatusOutputAndMissingProgramsOnce)
{
    std::optional<ProgramOutcome> ok =
        runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'a b'")});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->succeeded());
    // printf adds no newline, so the output is exactly "a b".
    EXPECT_EQ(ok->output, QByteArray("a b"));

    std::optional<ProgramOutcome> failed =
        runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->started);
    EXPECT_EQ(failed->exitCode, 3);
    EXPECT_FALSE(failed->succeeded());

    std::optional<ProgramOutcome> crashed =
        runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")});
    ASSERT_TRUE(crashed);
    EXPECT_TRUE(crashed->crashed);
    EXPECT_FALSE(crashed->succeeded());

    for (ProgramWait wait : {ProgramWait::ForExit, ProgramWait::Detached}) {
        // Both wait modes must report a program that could not be started.
        std::optional<ProgramOutcome> missing = runAndWait(QStringLiteral("nimbalight-no-such-program"), {}, wait);
        ASSERT_TRUE(missing);
        EXPECT_FALSE(missing->started);
        EXPECT_FALSE(missing->succeeded());
    }
    std::optional<ProgramOutcome> detached = runAndWait(QStringLiteral("true"), {}, ProgramWait::Detached);
    ASSERT_TRUE(detached);
    EXPECT_TRUE(detached->succeeded());
}

TEST(ExternalProgramTest, AReplacedRunnerGetsEveryRunUntilRestored)
{
    QStringList seen;
    // The replacement records each call and reports the outcome {true, 0, false, {}} without
    // running anything.
    const platform::ProgramRunner old = platform::setProgramRunner(
        [&](const QString& program, const QStringList& arguments, ProgramWait, platform::ProgramFinished finished) {
            seen << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            finished(ProgramOutcome{true, 0, false, {}});
        });
    std::optional<ProgramOutcome> outcome =
        runAndWait(QStringLiteral("nimbalight-no-such-program"), {QStringLiteral("x")});
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(seen, QStringList({QStringLiteral("nimbalight-no-such-program x")}));
    // Passing null restores the real runner: the missing program is then reported as not started,
    // and seen does not grow.
    platform::setProgramRunner(nullptr);
    outcome = runAndWait(QStringLiteral("nimbalight-no-such-program"), {});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->started);
    EXPECT_EQ(seen.size(), 1);
    Q_UNUSED(old);
}

TEST(ExternalProgramTest, ADesktopEntryGivesItsCommandWithTheFileInPlace)
{
    QTemporaryDir home, system;
    ASSERT_TRUE(home.isValid() && system.isValid());
    // Each file goes under <folder>/applications/, with subfolders such as vendor/ created first.
    const auto write = [](const QString& folder, const QString& name, const QByteArray& content) {
        QDir().mkpath(QFileInfo(folder + QStringLiteral("/applications/") + name).path());
        QFile file(folder + QStringLiteral("/applications/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(home.path(), QStringLiteral("viewer.desktop"),
          "[Desktop Entry]\nName=Viewer\nExec=viewer --open %f --icon %i\n[Desktop Action New]\nExec=viewer --new\n");
    // The quoted path keeps its space, %U becomes the file's URL, and %% becomes %.
    write(home.path(), QStringLiteral("web.desktop"), "[Desktop Entry]\nExec=\"/opt/my web/web\" %U 100%%\n");
    // With no field code in Exec, the file is appended at the end.
    write(home.path(), QStringLiteral("plain.desktop"), "[Desktop Entry]\nExec=plain\n");
    // Hidden=true in the user's folder hides the system entry with the same id, so no command
    // comes back.
    write(home.path(), QStringLiteral("gone.desktop"), "[Desktop Entry]\nExec=gone %f\nHidden=true\n");
    write(system.path(), QStringLiteral("gone.desktop"), "[Desktop Entry]\nExec=system-gone %f\n");
    // An entry in a subfolder is found by its id with the folder joined by a dash:
    // vendor-tool.desktop.
    write(system.path(), QStringLiteral("vendor/tool.desktop"), "[Desktop Entry]\nExec=tool %F\n");
    write(home.path(), QStringLiteral("noexec.desktop"), "[Desktop Entry]\nName=Nothing\n");
    // The old values are restored once all the cases have run.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME"), oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));

    const QString file = QStringLiteral("/docs/ig.igo");
    // No command comes back for a hidden entry, an entry without Exec, a missing file, an id that
    // climbs out of the folder, or an empty id.
    const struct {
        const char* id;
        QStringList command;
    } cases[] = {
        {"viewer.desktop", {"viewer", "--open", file, "--icon"}},
        {"web.desktop", {"/opt/my web/web", QUrl::fromLocalFile(file).toString(), "100%"}},
        {"plain.desktop", {"plain", file}},
        {"gone.desktop", {}}, // the user's entry hides the system's
        {"vendor-tool.desktop", {"tool", file}},
        {"noexec.desktop", {}},
        {"missing.desktop", {}},
        {"../viewer.desktop", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(platform::desktopEntryCommand(QString::fromLatin1(c.id), file), c.command);
    }
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}

} // namespace
