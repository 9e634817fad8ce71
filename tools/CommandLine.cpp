/*
 * Splits an argument list into options and operands in one pass, checks numbers against inclusive
 * limits, and picks the stream a progress bar writes to. splitCommandLine stops at the first error
 * or at "--help", so later arguments are never read. The list overload only turns the value-taking
 * names into a predicate.
 */
#include "tools/CommandLine.h"

#include <cmath>

CommandLine splitCommandLine(const QStringList& arguments, const QStringList& flags,
                             const std::function<bool(const QString&)>& takesValue)
{
    CommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Every argument after "--" is an operand, even one that starts with "--".
        if (arg == QLatin1String("--")) {
            line.operands += arguments.mid(i + 1);
            break;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            line.operands << arg;
            continue;
        }
        QString name = arg, value;
        bool inlineValue = false;
        // "--dx=-3" gives the name "--dx" and the value "-3". "--dx=" gives an empty inline value,
        // which still counts as given.
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inlineValue = true;
        }
        const bool help = name == QLatin1String("--help");
        // A name that is in both lists is treated as a flag.
        if (help || flags.contains(name)) {
            if (inlineValue) {
                line.error = QStringLiteral("option %1 takes no value").arg(name);
                return line;
            }
            if (help) {
                line.help = true;
                return line;
            }
        } else if (takesValue(name)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) {
                    line.error = QStringLiteral("option %1 needs a value").arg(name);
                    return line;
                }
                // The next argument is taken whatever it looks like: "--dx --quiet" gives --dx the
                // value "--quiet".
                value = arguments[++i];
            }
        } else {
            line.error = QStringLiteral("unknown option %1").arg(name);
            return line;
        }
        line.options.emplace_back(name, value);
    }
    return line;
}

CommandLine splitCommandLine(const QStringList& arguments, const QStringList& flags, const QStringList& valued)
{
    return splitCommandLine(arguments, flags, [&valued](const QString& name) { return valued.contains(name); });
}

bool parseInt(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    // A failed conversion still writes value; both limits are inclusive.
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

bool parseFloat(const QString& text, float low, float high, float& value)
{
    bool ok = false;
    value = text.toFloat(&ok);
    // Infinite and NaN results are refused.
    return ok && std::isfinite(value) && value >= low && value <= high;
}

ProgressStream::ProgressStream(bool quiet)
{
    if (!quiet)
        return;
    // If the null device cannot be opened, progress stays on stderr.
    m_null = std::fopen("/dev/null", "w");
    if (m_null)
        m_stream = m_null;
}

ProgressStream::~ProgressStream()
{
    // Only the stream opened here is closed; stderr is left open.
    if (m_null)
        std::fclose(m_null);
}
