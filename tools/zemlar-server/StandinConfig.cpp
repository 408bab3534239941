/*
 * Turns the server's command line and accounts file into a TConfig. ParseCommandLine registers the
 * options with QCommandLineParser, sets the port and archive-day defaults, then fills the config
 * field by field, stopping at the first bad value with its message in error. Accounts come first
 * from the file through LoadAccounts and then from each --account, both parsed by ParseAccount, so
 * a login defined twice keeps its last definition. HelpText is the usage text and ListeningText
 * the line printed once the server listens.
 */
#include "StandinConfig.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace zemlar::standin {

namespace {

constexpr quint16 DefaultPort = 7788; // the client's default data port
constexpr int DefaultArchiveDays = 7;

// Accepts only a whole number within [low, high] inclusive; on failure value is left untouched, so
// the caller's default stays.
bool ReadInt(const QString &text, int low, int high, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

bool ParseAccount(const QString &text, QString &login, TAccount &account)
{
    // A missing colon or one at the start, meaning an empty login, rejects the text; an empty
    // password is allowed.
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    login = text.left(colon);
    QString password = text.mid(colon + 1);
    QList<int> objects{12, 15, 20};
    // A last part of digits and commas is the object list.
    static const QRegularExpression objectList(QStringLiteral(":(\\d+(,\\d+)*)$"));
    // For "user:secret:3,4" the password is "secret:3,4", the match is ":3,4", so the objects
    // become 3 and 4; "user:1234" has no second colon, so "1234" is the password and the default
    // objects stay.
    const auto match = objectList.match(password);
    if (match.hasMatch()) {
        objects.clear();
        for (const QString &n : match.captured(1).split(',')) {
            const int number = n.toInt();
            // Each number must lie in 1..100000; a run of digits too long for int converts to 0
            // and is rejected here too.
            if (number < 1 || number > 100000)
                return false;
            objects.append(number);
        }
        // Removes the whole match, its leading colon included, leaving the bare password.
        password.chop(match.capturedLength(0));
    }
    // Neither login nor password may contain '|'.
    if (login.contains('|') || password.contains('|'))
        return false;
    account.Password = password;
    account.Objects = objects;
    return true;
}

// Lines are trimmed, blank and '#' lines skipped, and a later line for the same login replaces the
// earlier one; the first bad line stops reading with "file:line" in error, leaving the accounts
// read before it in the map.
bool LoadAccounts(const QString &fileName, QMap<QString, TAccount> &accounts, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counted for every line, skipped ones too, so the reported number matches the line in the
        // file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QString login;
        TAccount account;
        if (!ParseAccount(line, login, account)) {
            error = QStringLiteral("%1:%2: not an account (login:password[:objects])").arg(fileName).arg(lineNumber);
            return false;
        }
        accounts[login] = account;
    }
    return true;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: zemlar-server [options]\n"
        "\n"
        "A stand-in for the monitoring server of Zemlar 2011 Personal: it speaks the\n"
        "server side of the live protocol (login handshake, session key, channel tests,\n"
        "connected objects, connection events, device data records from a made-up\n"
        "route, relay commands, password change, camera photo tickets).\n"
        "\n"
        "Options:\n"
        "  --listen ADDR             address to listen on (default 127.0.0.1)\n"
        "  --port N                  TCP port (default 7788, the client's default;\n"
        "                            0 picks a free one)\n"
        "  --account L:P[:N,N,...]   an account with its objects (default objects\n"
        "                            12,15,20); repeatable; kvarnoplit:kvarnoplit\n"
        "                            always exists unless given another password\n"
        "  --accounts FILE           accounts, one per line in the form above\n"
        "  --server-version 1|2      protocol version announced (default 2; the\n"
        "                            client changes passwords only with 2)\n"
        "  --channel-test-ms N       channel test period (default 15000; 0: none)\n"
        "  --data-ms N               data record period per object (default 1000; 0: none)\n"
        "  --cnev-ms N               an object goes off or on line every N ms\n"
        "                            (default 0: never)\n"
        "  --photo-step-ms N         time between photo tickets (default 500)\n"
        "  --photo-archive DIR       write each shot's photo (a generated JPEG) into\n"
        "                            DIR/<object>/<yyyymmddhhnnss>_<camera>.jpg, the\n"
        "                            stand-in archive's folder, before its transfer ends\n"
        "  --seed N                  seed of the routes (default 2011)\n"
        "  --centre LAT,LON          centre of the routes in degrees (default 55.75,37.62)\n"
        "  --radius-m N              how far the vehicles wander (default 8000)\n"
        "  --extra-points-percent N  records with a run of track points (default 20)\n"
        "  --no-position-percent N   records without a position (default 3)\n"
        "  --archive-days N          the routes start at midnight N days back, today\n"
        "                            counting as one (default 7; 0: at the first record)\n"
        "  --write-archive DIR       write the day files of those days up to now for\n"
        "                            every account object into DIR/<object>/<yyyymmdd>.dat\n"
        "                            (the stand-in archive's files, see\n"
        "                            tools/zemlar-archive/zemlar_archive.py) and end\n"
        "  --fault NAME              misbehave on purpose; repeatable:\n"
        "                              wrong-proof        the login proof is wrong\n"
        "                              silence            nothing is sent after the login\n"
        "                              garbage            junk lines mixed into the session\n"
        "                              close-after-login  hang up after the version line\n"
        "                              skip-proof         send the session key without\n"
        "                                                 proving the password first\n"
        "  --verbose                 print every line sent and received\n"
        "  -h, --help                this text\n"
        "\n"
        "Once up it prints \"zemlar-server listening on ADDR:PORT\".\n"
        "\n"
        "Pointing the client at it: the client keeps its options in\n"
        "  ~/.local/share/Zemlar 2011 Personal/Zemlar_2011_Personal.ini\n"
        "section [APPLICATION_OPTIONS]: set IP=127.0.0.1, DATAPORT=<the port>,\n"
        "LOGIN=kvarnoplit and DEMOMODE=0, and list the account's objects in section\n"
        "[OBJECT_LIST] (OBJECT_0=12, ...; OBJECT_AMOUNT in [APPLICATION_OPTIONS]).\n"
        "PASSWORD is stored enciphered: set it from the client's options dialog\n"
        "(\"Настройки\") rather than in the file. Then press Connect.\n");
}

TCommandLineResult ParseCommandLine(const QStringList &arguments, TConfig &config, QString &error)
{
    QCommandLineParser parser;
    // Single-dash words are read as long options, so "-port 0" works like "--port 0".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption listen("listen", "address", "ADDR");
    const QCommandLineOption port("port", "port", "N");
    const QCommandLineOption account("account", "account", "LOGIN:PASSWORD");
    const QCommandLineOption accounts("accounts", "file", "FILE");
    const QCommandLineOption version("server-version", "version", "N");
    const QCommandLineOption channel("channel-test-ms", "ms", "N");
    const QCommandLineOption data("data-ms", "ms", "N");
    const QCommandLineOption cnev("cnev-ms", "ms", "N");
    const QCommandLineOption photo("photo-step-ms", "ms", "N");
    const QCommandLineOption seed("seed", "seed", "N");
    const QCommandLineOption centre("centre", "centre", "LAT,LON");
    const QCommandLineOption radius("radius-m", "metres", "N");
    const QCommandLineOption extras("extra-points-percent", "percent", "N");
    const QCommandLineOption noPosition("no-position-percent", "percent", "N");
    const QCommandLineOption fault("fault", "fault", "NAME");
    const QCommandLineOption verbose("verbose", "verbose");
    const QCommandLineOption archiveDays("archive-days", "days", "N");
    const QCommandLineOption writeArchive("write-archive", "folder", "DIR");
    const QCommandLineOption photoArchive("photo-archive", "folder", "DIR");
    parser.addOptions({help, listen, port, account, accounts, version, channel, data, cnev, photo, seed, centre,
                       radius, extras, noPosition, fault, verbose, archiveDays, writeArchive, photoArchive});
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return TCommandLineResult::Error;
    }
    // Help wins over every other option, though a parse error is reported before it is looked at.
    if (parser.isSet(help))
        return TCommandLineResult::Help;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return TCommandLineResult::Error;
    }

    auto fail = [&](const QString &text) {
        error = text;
        return TCommandLineResult::Error;
    };
    // Only the port and archive days get defaults here, before the options are read; the other
    // fields keep whatever the caller put into config.
    config.Port = DefaultPort;
    config.ArchiveDays = DefaultArchiveDays;
    if (parser.isSet(listen) && !config.ListenAddress.setAddress(parser.value(listen)))
        return fail(QStringLiteral("not an address: %1").arg(parser.value(listen)));
    int value = 0;
    if (parser.isSet(port)) {
        if (!ReadInt(parser.value(port), 0, 65535, value))
            return fail(QStringLiteral("not a port: %1").arg(parser.value(port)));
        config.Port = quint16(value);
    }
    // The file is read before the --account options, so a login given on the command line
    // overrides the same login from the file.
    if (parser.isSet(accounts) && !LoadAccounts(parser.value(accounts), config.Accounts, error))
        return TCommandLineResult::Error;
    for (const QString &text : parser.values(account)) {
        QString login;
        TAccount a;
        if (!ParseAccount(text, login, a))
            return fail(QStringLiteral("not an account (login:password[:objects]): %1").arg(text));
        config.Accounts[login] = a;
    }
    if (parser.isSet(version)) {
        // ServerVersion is written only for 1 or 2, thanks to ReadInt.
        if (!ReadInt(parser.value(version), 1, 2, config.ServerVersion))
            return fail(QStringLiteral("the server version is 1 or 2"));
    }
    // Each entry binds an option to the config field it fills and its bounds; a bad value gives,
    // e.g., "--data-ms takes a number from 0 to 3600000".
    const struct {
        const QCommandLineOption &option;
        int &target;
        int low, high;
    } numbers[] = {
        {channel, config.ChannelTestIntervalMs, 0, 3600000},
        {data, config.DataIntervalMs, 0, 3600000},
        {cnev, config.ConnectionEventIntervalMs, 0, 3600000},
        {photo, config.PhotoStepMs, 0, 600000},
        {extras, config.Route.ExtraPointsPercent, 0, 100},
        {noPosition, config.Route.NoPositionPercent, 0, 100},
        {archiveDays, config.ArchiveDays, 0, 60},
    };
    for (const auto &n : numbers) {
        if (parser.isSet(n.option) && !ReadInt(parser.value(n.option), n.low, n.high, n.target))
            return fail(QStringLiteral("--%1 takes a number from %2 to %3")
                            .arg(n.option.names().first())
                            .arg(n.low)
                            .arg(n.high));
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        // Any unsigned 32-bit value is a valid seed.
        config.Seed = parser.value(seed).toUInt(&ok);
        if (!ok)
            return fail(QStringLiteral("not a seed: %1").arg(parser.value(seed)));
    }
    if (parser.isSet(centre)) {
        const QStringList parts = parser.value(centre).split(',');
        bool okLat = false, okLon = false;
        // A missing second part reads as an empty string, which fails conversion and so the check
        // below.
        const double lat = parts.value(0).toDouble(&okLat), lon = parts.value(1).toDouble(&okLon);
        // The protocol carries no sign: positions are north and east.
        if (parts.size() != 2 || !okLat || !okLon || lat <= 0 || lat >= 89 || lon <= 0 || lon >= 180)
            return fail(QStringLiteral("--centre takes LAT,LON in degrees north and east"));
        config.Route.Centre = {lat, lon};
    }
    if (parser.isSet(radius)) {
        bool ok = false;
        // The radius is stored before its range check, but an out-of-range value returns an error
        // anyway.
        config.Route.RadiusMetres = parser.value(radius).toDouble(&ok);
        if (!ok || config.Route.RadiusMetres < 10 || config.Route.RadiusMetres > 100000)
            return fail(QStringLiteral("--radius-m takes 10 to 100000"));
    }
    // Repeated --fault options combine as flags; one unknown name fails the whole command line.
    for (const QString &name : parser.values(fault)) {
        if (name == "wrong-proof")
            config.Faults |= TFault::WrongProof;
        else if (name == "silence")
            config.Faults |= TFault::Silence;
        else if (name == "garbage")
            config.Faults |= TFault::Garbage;
        else if (name == "close-after-login")
            config.Faults |= TFault::CloseAfterLogin;
        else if (name == "skip-proof")
            config.Faults |= TFault::SkipProof;
        else
            return fail(QStringLiteral("unknown fault: %1").arg(name));
    }
    config.Verbose = parser.isSet(verbose);
    // Checked after the numbers table, so "--archive-days 0" rejects --write-archive wherever
    // either appears on the command line.
    if (parser.isSet(writeArchive)) {
        config.ArchiveFolder = parser.value(writeArchive);
        if (config.ArchiveFolder.isEmpty() || config.ArchiveDays < 1)
            return fail(QStringLiteral("--write-archive needs a folder and at least one archive day"));
    }
    if (parser.isSet(photoArchive)) {
        config.PhotoFolder = parser.value(photoArchive);
        if (config.PhotoFolder.isEmpty())
            return fail(QStringLiteral("--photo-archive needs a folder"));
    }
    return TCommandLineResult::Run;
}

QString ListeningText(const QHostAddress &address, quint16 port)
{
    // The address text and port as given, joined by a colon.
    return QStringLiteral("zemlar-server listening on %1:%2").arg(address.toString()).arg(port);
}

} // namespace zemlar::standin
