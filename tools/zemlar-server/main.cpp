// zemlar-server: the stand-in monitoring server as a program.

#include "StandinArchive.h"
#include "StandinConfig.h"
#include "StandinServer.h"

#include <QCoreApplication>

#include <cstdio>

using namespace zemlar::standin;

// Parses the command line into a TConfig and then runs one of three modes. Help prints the help
// text and exits with 0, and a parse error exits with 2. A non-empty archive folder means an
// archive is written, stamped with the current time, and the program exits without ever starting
// the server. Otherwise the server starts, its log lines go to stderr, and the event loop runs
// until the application quits.
int main(int argc, char **argv)
{
    // The application object has to exist before arguments() is read and before exec() runs the
    // server's event loop.
    QCoreApplication app(argc, argv);
    TConfig config;
    QString error;
    switch (ParseCommandLine(app.arguments(), config, error)) {
    case TCommandLineResult::Help:
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLineResult::Error:
        std::fprintf(stderr, "zemlar-server: %s\n(see zemlar-server --help)\n", error.toLocal8Bit().constData());
        return 2;
    case TCommandLineResult::Run:
        break;
    }

    if (!config.ArchiveFolder.isEmpty()) {
        if (!WriteArchive(config, config.ArchiveFolder, QDateTime::currentDateTime(), error)) {
            std::fprintf(stderr, "zemlar-server: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("zemlar-server wrote %d days of %lld objects into %s\n", config.ArchiveDays,
                    qlonglong(ArchiveObjects(config).size()), config.ArchiveFolder.toLocal8Bit().constData());
        return 0;
    }

    TServer server(config);
    // The log handler is connected before Start, so any message Start emits is printed too.
    QObject::connect(&server, &TServer::Logged, [](const QString &text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    if (!server.Start()) {
        std::fprintf(stderr, "zemlar-server: cannot listen on %s:%u: %s\n",
                     config.ListenAddress.toString().toLocal8Bit().constData(), unsigned(config.Port),
                     server.ErrorText().toLocal8Bit().constData());
        return 1;
    }
    // This reports the address and port that the server returns after Start, not the configured
    // values, and the flush makes the line visible before exec blocks.
    std::printf("%s\n", ListeningText(server.Address(), server.Port()).toLocal8Bit().constData());
    std::fflush(stdout);
    return app.exec();
}
