#pragma once

// The build's programs run as a user would start them, each user's folders in a home of the
// test's own; every wait bounded.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kx::testing {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A program of the build (KX_BIN_DIR), or the one a path names.
inline QString programPath(const QString& program)
{
    return program.contains(u'/') ? program : QDir(qEnvironmentVariable("KX_BIN_DIR")).filePath(program);
}

// The test run's environment with the user's configuration and data in home, and without the
// test run's platform plug-in.
inline QProcessEnvironment userEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

struct RunOptions {
    QByteArray input; // standard input, closed after it
    QString workingDirectory;
    int waitMs = 300000;
};

// Runs a program to its end. One that does not start, does not end within waitMs (it is killed
// then) or ends by a signal is exit code -1, never a success.
inline ProgramRun runProgram(const QString& program, const QStringList& args, const QString& home,
                             const RunOptions& options = {})
{
    QProcess p;
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    p.setProcessEnvironment(userEnvironment(home));
    p.start(programPath(program), args);
    if (!p.waitForStarted(10000))
        return {};
    if (!options.input.isEmpty())
        p.write(options.input);
    p.closeWriteChannel();
    if (!p.waitForFinished(options.waitMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("(still running after %1 ms: killed)").arg(options.waitMs)};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Code and name of every ledger set in what `kxbackoffice ledger list` printed.
inline QList<QStringList> listedLedgerSets(const QString& listOutput)
{
    static const QRegularExpression line(QStringLiteral("^\\d+\\s+(\\d+)\\s+(\\S+)"));
    QList<QStringList> sets;
    for (const QString& l : listOutput.split(u'\n'))
        if (const auto m = line.match(l); m.hasMatch())
            sets << QStringList {m.captured(1), m.captured(2)};
    return sets;
}

} // namespace kx::testing
