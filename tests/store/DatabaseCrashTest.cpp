/*
 * Kills the crash helper program at each named step of the start-up rebuild and of the import,
 * then checks that the database is whole after the kill and after the next normal start. Content
 * reduces a database to its object count and last version, or to "damaged", so each state is one
 * string compared with the case table. A last run without a kill checks that the cases name every
 * step the helper prints, in the order it prints them.
 */
#include "store/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

// Objects, with the demo object, and the version of the earlier start.
const QString OldContent = "31|1.2.9.8";
// The copied database: 50 added objects plus the demo one give 51, at the version that wrote it.
const QString ImportContent = "51|1.2.9.7";
const QString RebuiltContent = "31|1.2.9.9";

void AddObjects(const QString &file, int count)
{
    // The recursive query yields 1 to count, inserting count objects in one statement.
    Sqlite(file, QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO TObject (ObjectID, Name, ServerID, ObjectNumber) "
                         "SELECT i, 'Объект ' || i, 1, 1000 + i FROM n")
                     .arg(count));
}

struct Crash {
    int exitCode = 0;
    bool killed = false;
    QStringList steps;
};

Crash RunRebuild(const DatabaseHome &home, const QString &step, const QString &answer)
{
    QProcess process;
    process.start(ZEMLAR_DATABASE_CRASH, {home.home, home.temp, "1.2.9.9", step, answer});
    EXPECT_TRUE(process.waitForFinished(60000));
    Crash crash;
    // The helper's SIGKILL shows here as CrashExit.
    crash.killed = process.exitStatus() == QProcess::CrashExit;
    crash.exitCode = process.exitCode();
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        crash.steps << line.mid(5);
    // The helper writes to stderr only on a usage error or a thrown error.
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    return crash;
}

// Whole, with every row: the objects and the version of the start that wrote it.
QString Content(const QString &db)
{
    // Checked first, so a damaged file gives "damaged" rather than a query result.
    return Sqlite(db, "PRAGMA integrity_check") == "ok"
               ? Sqlite(db, "SELECT (SELECT COUNT(*) FROM TObject) || '|' || LastProjectVersion FROM TVersion")
               : QString("damaged");
}

} // namespace

TEST(DatabaseCrash, EveryStepOfTheRebuildAndTheImportLeavesAWholeDatabase)
{
    const struct {
        const char *step;
        bool import;
        QString afterCrash;
        QString afterNextStart;
    } cases[] = {
        {"build-created", false, OldContent, RebuiltContent},
        {"copied", false, OldContent, RebuiltContent},
        {"defaults", false, OldContent, RebuiltContent},
        {"compact-written", false, OldContent, RebuiltContent},
        {"compact-synced", false, OldContent, RebuiltContent},
        {"compact-backup", false, OldContent, RebuiltContent},
        {"compact-renamed", false, RebuiltContent, RebuiltContent},
        {"import-synced", true, OldContent, "51|1.2.9.9"},
        {"import-backup", true, OldContent, "51|1.2.9.9"},
        {"import-renamed", true, ImportContent, "51|1.2.9.9"},
    };
    QStringList covered;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        covered << c.step;
        DatabaseHome home;
        StartOnce(home, "1.2.9.8");
        AddObjects(home.db, 30);
        if (c.import) {
            DatabaseHome other;
            StartOnce(other, "1.2.9.7");
            AddObjects(other.db, 50);
            // The copy becomes the pending import that the helper, answering "yes", takes in.
            ASSERT_TRUE(QFile::copy(other.db, home.import));
        }
        ASSERT_EQ(Content(home.db), OldContent);

        const Crash crash = RunRebuild(home, c.step, "yes");
        ASSERT_TRUE(crash.killed) << crash.exitCode;
        EXPECT_EQ(crash.steps.last(), c.step);
        EXPECT_EQ(Content(home.db), c.afterCrash);

        // The next start completes from what the crash left.
        DatabaseRun next(home.Setup("1.2.9.9"));
        ASSERT_EQ(next.Start(), QString());
        EXPECT_EQ(Content(home.db), c.afterNextStart);
        EXPECT_FALSE(QFileInfo::exists(home.db + ".new"));
    }

    // The cases cover every step the rebuild and the import pass.
    DatabaseHome home;
    StartOnce(home);
    DatabaseHome other;
    StartOnce(other);
    ASSERT_TRUE(QFile::copy(other.db, home.import));
    const Crash all = RunRebuild(home, "none", "yes");
    EXPECT_FALSE(all.killed);
    EXPECT_EQ(all.exitCode, 0);
    // With an import pending, the three import steps, covered.mid(7), come before the seven
    // rebuild steps, covered.mid(0, 7).
    EXPECT_EQ(all.steps, covered.mid(7) + covered.mid(0, 7));
}
