// Runs the start-up rebuild of the local database and kills itself with
// SIGKILL at the named step, as a crash or a power cut would stop it there.
// Prints each step it passes. Arguments: home folder, temporary folder,
// program version, step ("none" for no kill), answer to the import question
// ("yes" or "no").

#include "shell/Errors.h"
#include "shell/MessageBoxModel.h"
#include "store/Database.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace zemlar;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s home temp version step yes|no\n", argv[0]);
        return 2;
    }
    TZemlarExpertDatabaseSetup setup;
    setup.HomeDir = args[1];
    setup.TempDir = args[2];
    setup.ProgramVersion = args[3];
    setup.SessionDate = 40659.5;
    const QString killAt = args[4];
    const int answer = args[5] == QStringLiteral("yes") ? mrYes : mrNo;

    TZemlarExpertDatabase db;
    db.SetSetup(setup);
    db.SetAsk([answer](const TMessageBoxRequest &) { return answer; });
    db.SetStepHook([killAt](const QString &step) {
        std::printf("step %s\n", qPrintable(step));
        std::fflush(stdout);
        if (step == killAt)
            std::raise(SIGKILL);
    });
    try {
        db.DBInitAndPrepare();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(DescribeException(e)));
        return 1;
    }
    return 0;
}
