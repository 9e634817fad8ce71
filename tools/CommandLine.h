// What the command-line programs share: splitting the arguments into options
// and operands, reading numbers within limits, and the stream their progress
// bar writes to.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

struct CommandLine {
    // In the order given; a flag's value is empty.
    std::vector<std::pair<QString, QString>> options;
    QStringList operands;
    // Set when "--help" was given: nothing after it was read.
    bool help = false;
    // One line when the arguments are malformed; empty otherwise.
    QString error;
};

// Options are "--name" for the flags, "--name VALUE" or "--name=VALUE" for the
// rest; "--" ends the options. "--help" is always a flag and ends the reading.
// A name that is neither a flag nor takes a value is an error.
CommandLine splitCommandLine(const QStringList& arguments, const QStringList& flags,
                             const std::function<bool(const QString&)>& takesValue);
CommandLine splitCommandLine(const QStringList& arguments, const QStringList& flags, const QStringList& valued);

// A whole number / a finite number from low to high.
bool parseInt(const QString& text, int low, int high, int& value);
bool parseFloat(const QString& text, float low, float high, float& value);

// Where a progress bar goes: stderr, or nowhere when quiet.
class ProgressStream {
public:
    explicit ProgressStream(bool quiet);
    ~ProgressStream();
    ProgressStream(const ProgressStream&) = delete;
    ProgressStream& operator=(const ProgressStream&) = delete;

    std::FILE* get() const { return m_stream; }

private:
    std::FILE* m_stream = stderr;
    std::FILE* m_null = nullptr;
};
