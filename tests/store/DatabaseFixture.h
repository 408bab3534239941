#pragma once
// A home folder with its temporary folder for the local database, and a
// database module on it whose questions are answered by the test.

#include "common/Sqlite.h"
#include "shell/Errors.h"
#include "store/Database.h"

#include <QDir>
#include <QTemporaryDir>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zemlar::testkit {

struct DatabaseHome {
    QTemporaryDir dir;
    QString home = dir.path() + QStringLiteral("/home/");
    QString temp = home + QStringLiteral("temp/");
    QString db = home + QStringLiteral("zemlar-expert.dat");
    QString import = home + QStringLiteral("zemlar-expert.for-import.dat");

    DatabaseHome() { QDir().mkpath(temp); }

    TZemlarExpertDatabaseSetup Setup(const QString &version = QStringLiteral("1.2.9.9"), bool force = false) const
    {
        TZemlarExpertDatabaseSetup setup;
        setup.HomeDir = home;
        setup.TempDir = temp;
        setup.ProgramVersion = version;
        setup.SessionDate = 40659.5; // 26.04.2011 12:00
        setup.ForceVersion = force;
        return setup;
    }
    QString Sql(const QString &statements) const { return Sqlite(db, statements); }
};

struct DatabaseRun {
    TZemlarExpertDatabase module;
    QList<TMessageBoxRequest> boxes;
    int answer = 6; // mrYes

    explicit DatabaseRun(const TZemlarExpertDatabaseSetup &setup)
    {
        module.SetSetup(setup);
        module.SetAsk([this](const TMessageBoxRequest &request) {
            boxes.append(request);
            return answer;
        });
    }
    // The start-up rebuild; the error's message, empty when it succeeded.
    QString Start()
    {
        try {
            module.DBInitAndPrepare();
        } catch (const std::exception &e) {
            return DescribeException(e);
        }
        return {};
    }
};

// A database left by an earlier start of the given program version.
inline void StartOnce(const DatabaseHome &home, const QString &version = QStringLiteral("1.2.9.9"))
{
    DatabaseRun run(home.Setup(version));
    const QString error = run.Start();
    ASSERT_EQ(error, QString());
}

} // namespace zemlar::testkit
