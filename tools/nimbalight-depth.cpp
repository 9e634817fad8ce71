/*
 * Command-line entry point for the depth tool. It drops the program name from Qt's argument list
 * and parses the rest. Help prints the usage text and exits 0, and a usage error goes to stderr
 * and exits 2. Otherwise it returns the exit status of runDepth.
 */
#include "tools/DepthTool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // The parser sees only the user's arguments, because element 0 is the program path.
    arguments.removeFirst();
    const ParsedDepthArguments parsed = parseDepthArguments(arguments);
    switch (parsed.outcome) {
    case ParsedDepthArguments::Outcome::Help: std::fputs(depthUsage().toLocal8Bit().constData(), stdout); return 0;
    case ParsedDepthArguments::Outcome::UsageError:
        std::fprintf(stderr, "nimbalight-depth: %s\nTry 'nimbalight-depth --help'.\n",
                     parsed.error.toLocal8Bit().constData());
        return 2;
    case ParsedDepthArguments::Outcome::Run: break;
    }
    return runDepth(parsed.options);
}
