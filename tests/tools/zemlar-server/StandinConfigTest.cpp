#include "StandinConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zemlar::standin;

TEST(StandinConfigTest, ParsesAccountTexts)
{
    struct Case {
        QString text;
        bool ok;
        QString login, password;
        QList<int> objects;
    };
    const Case cases[] = {
        {"kvarnoplit:kvarnoplit", true, "kvarnoplit", "kvarnoplit", {12, 15, 20}},
        {"u:secret:7", true, "u", "secret", {7}},
        {"u:secret:7,100000", true, "u", "secret", {7, 100000}},
        {"u:pa:ss", true, "u", "pa:ss", {12, 15, 20}},
        {"u:", true, "u", "", {12, 15, 20}},
        {"u:p:0", false, "", "", {}},
        {"u:p:100001", false, "", "", {}},
        {":p", false, "", "", {}},
        {"nocolon", false, "", "", {}},
        {"u:p|q", false, "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString login;
        TAccount account;
        ASSERT_EQ(ParseAccount(c.text, login, account), c.ok);
        if (c.ok) {
            EXPECT_EQ(login, c.login);
            EXPECT_EQ(account.Password, c.password);
            EXPECT_EQ(account.Objects, c.objects);
        }
    }
}

TEST(StandinConfigTest, CommandLineSetsTheConfig)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("accounts"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# accounts\n\nivan:pw1:3,4\n");
    file.close();

    TConfig config;
    QString error;
    ASSERT_EQ(ParseCommandLine({"zemlar-server", "--port", "0", "--listen", "127.0.0.2", "--account", "a:b:9",
                                "--accounts", file.fileName(), "--server-version", "1", "--channel-test-ms", "50",
                                "--data-ms", "0", "--cnev-ms", "300", "--seed", "5", "--centre", "59.93,30.31",
                                "--fault", "silence", "--fault", "garbage", "--fault", "skip-proof"},
                               config, error),
              TCommandLineResult::Run)
        << error.toStdString();
    EXPECT_EQ(config.Port, 0);
    EXPECT_EQ(config.ListenAddress, QHostAddress("127.0.0.2"));
    EXPECT_EQ(config.Accounts.keys(), QStringList({"a", "ivan", "kvarnoplit"}));
    EXPECT_EQ(config.Accounts["ivan"].Objects, QList<int>({3, 4}));
    EXPECT_EQ(config.ServerVersion, 1);
    EXPECT_EQ(config.ChannelTestIntervalMs, 50);
    EXPECT_EQ(config.DataIntervalMs, 0);
    EXPECT_EQ(config.ConnectionEventIntervalMs, 300);
    EXPECT_EQ(config.Seed, 5u);
    EXPECT_DOUBLE_EQ(double(config.Route.Centre.Latitude), 59.93);
    EXPECT_EQ(config.Faults, TFaults(TFault::Silence) | TFault::Garbage | TFault::SkipProof);
}

TEST(StandinConfigTest, DefaultsAndRefusals)
{
    TConfig config;
    QString error;
    ASSERT_EQ(ParseCommandLine({"zemlar-server"}, config, error), TCommandLineResult::Run);
    EXPECT_EQ(config.Port, 7788);
    EXPECT_EQ(config.ListenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(config.Accounts.value("kvarnoplit").Password, "kvarnoplit");
    EXPECT_EQ(config.ChannelTestIntervalMs, 15000);
    EXPECT_EQ(config.DataIntervalMs, 1000);

    EXPECT_EQ(ParseCommandLine({"zemlar-server", "--help"}, config, error), TCommandLineResult::Help);
    for (const QStringList &bad :
         {QStringList{"zemlar-server", "--port", "70000"}, QStringList{"zemlar-server", "--server-version", "3"},
          QStringList{"zemlar-server", "--fault", "fire"}, QStringList{"zemlar-server", "--centre", "-10,20"},
          QStringList{"zemlar-server", "--listen", "nowhere"}, QStringList{"zemlar-server", "--account", "x"},
          QStringList{"zemlar-server", "--accounts", "/nonexistent/file"}, QStringList{"zemlar-server", "extra"},
          QStringList{"zemlar-server", "--bogus"}}) {
        TConfig c;
        error.clear();
        EXPECT_EQ(ParseCommandLine(bad, c, error), TCommandLineResult::Error) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(StandinConfigTest, HelpTellsHowToPointTheClientAtIt)
{
    const QString help = HelpText();
    for (const char *part : {"Zemlar_2011_Personal.ini", ".local/share/Zemlar 2011 Personal", "IP=", "DATAPORT=",
                             "LOGIN=", "PASSWORD", "DEMOMODE=0", "--port", "--fault"})
        EXPECT_TRUE(help.contains(part)) << part;
    EXPECT_EQ(ListeningText(QHostAddress::LocalHost, 4321), "zemlar-server listening on 127.0.0.1:4321");
}
