/*
 * Checks how the resource folder is chosen from the program's folder and the build tree's folder.
 * Each case answers the existence check from its own set of paths. A share folder beside the
 * program's parent wins over the build tree, the build tree serves when the program folder is
 * empty or has none, and nothing existing gives an empty result.
 */
#include "platform/ResourceLookup.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

// The resources of an installed program are found beside it before the
// build tree's; a folder that does not exist is never chosen.
TEST(ResourceLookupTest, PrefersTheInstalledFolderThenTheBuildTree)
{
    const QString builtIn = QStringLiteral("/src/nimbalight/resources");
    struct Case {
        const char* name;
        QString programFolder;
        QSet<QString> existing;
        QString expected;
    } cases[] = {
        {"installed and built: the installed one",
         QStringLiteral("/usr/bin"),
         {QStringLiteral("/usr/share/nimbalight"), builtIn},
         QStringLiteral("/usr/share/nimbalight")},
        {"another prefix",
         QStringLiteral("/opt/nl/bin"),
         {QStringLiteral("/opt/nl/share/nimbalight")},
         QStringLiteral("/opt/nl/share/nimbalight")},
        {"the build tree", QStringLiteral("/build/app"), {builtIn}, builtIn},
        {"a share/nimbalight elsewhere is not beside the program",
         QStringLiteral("/build/app"),
         {QStringLiteral("/usr/share/nimbalight"), builtIn},
         builtIn},
        {"no application object", QString(), {builtIn}, builtIn},
        {"nothing exists", QStringLiteral("/usr/bin"), {}, QString()},
    };
    for (const Case& c : cases) {
        QStringList asked;
        // The lambda records every path asked about, so a failure message also shows the order in
        // which folders were tried.
        const QString found = platform::chooseResourceFolder(c.programFolder, builtIn, [&](const QString& path) {
            asked << path;
            return c.existing.contains(path);
        });
        EXPECT_EQ(found, c.expected) << c.name << "; asked " << asked.join(QStringLiteral(", ")).toStdString();
    }
}
