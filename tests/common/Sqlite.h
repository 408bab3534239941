#pragma once
// The sqlite3 command on a database file, as a user would look into it.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace zemlar::testkit {

// Runs the statements; returns the standard output without the last line
// break ("|" between columns, one line per row).
inline QString Sqlite(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), file, sql});
    const bool finished = process.waitForFinished(30000);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << sql.toStdString() << ": " << errors.toStdString();
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace zemlar::testkit
