/*
 * Checks how PostgreSQL server addresses are read: which URIs are taken apart into host, port,
 * database, user and options, and which are turned away and with what words. Accepted addresses
 * are also written out in a canonical form and parsed again, so text and fields must agree in both
 * directions. Refused ones need a message that names the cause without repeating a secret. Both
 * tests are driven by tables and need no server, since nothing but text is handled.
 */
#include <QTest>

#include "platform/platform.h"
#include "results/uri.h"

using rx::results::parseServerUri;
using rx::results::ServerTarget;

// Needed for the target column of the table and for QFETCH; it must stand at global scope, before
// the type is used there.
Q_DECLARE_METATYPE(ServerTarget)

class TestServerUri : public QObject {
    Q_OBJECT
private slots:
    // What Qt SQL's connection is given for each form of libpq URI, and the canonical form
    // kept and shown, which reads back to the same fields.
    void fields_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<ServerTarget>("target");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("host and port") << "postgresql://bench@db.lab:5432/results"
                                       << ServerTarget{"db.lab", 5432, "results", "bench", {}}
                                       << "postgresql://bench@db.lab:5432/results";
        // A port that was not given is -1, and the canonical form then leaves it out. The short
        // scheme is accepted but written back as postgresql.
        QTest::newRow("postgres scheme, defaults")
            << "postgres://db.lab/results" << ServerTarget{"db.lab", -1, "results", {}, {}}
            << "postgresql://db.lab/results";
        QTest::newRow("socket in the query") << "postgresql:///db?host=/run/postgresql&port=5432&user=bench"
                                             << ServerTarget{"/run/postgresql", 5432, "db", "bench", {}}
                                             << "postgresql:///db?host=/run/postgresql&port=5432&user=bench";
        // %2F decodes to "/", so the host is a socket directory. The canonical form moves it to
        // the query, and the user goes there with it, leaving the part before the path empty.
        QTest::newRow("socket in the host's place")
            << "postgresql://bench@%2Frun%2Fpostgresql/db" << ServerTarget{"/run/postgresql", -1, "db", "bench", {}}
            << "postgresql:///db?host=/run/postgresql&user=bench";
        // The brackets belong to the URI and not to the address: they are gone from the host field
        // and put back on writing. The options keep the order they were given in.
        QTest::newRow("IPv6 and options")
            << "postgresql://u@[::1]:6543/r?sslmode=require&connect_timeout=2&application_name=rx"
            << ServerTarget{"::1",
                            6543,
                            "r",
                            "u",
                            {{"sslmode", "require"}, {"connect_timeout", "2"}, {"application_name", "rx"}}}
            << "postgresql://u@[::1]:6543/r?sslmode=require&connect_timeout=2&application_name=rx";
        QTest::newRow("encoded user and database")
            << "postgresql://%E6%9D%8E@h/%E7%BB%93%E6%9E%9C%20db" << ServerTarget{"h", -1, "结果 db", "李", {}}
            << "postgresql://%E6%9D%8E@h/%E7%BB%93%E6%9E%9C%20db";
        // The query wins field by field: user a becomes b, database d becomes e and host h1
        // becomes h2. As h2 is no path, the canonical form can put everything back in its usual
        // place.
        QTest::newRow("query overrides the authority") << "postgresql://a@h1/d?user=b&dbname=e&host=h2"
                                                       << ServerTarget{"h2", -1, "e", "b", {}} << "postgresql://b@h2/e";
    }
    void fields()
    {
        QFETCH(QString, uri);
        QFETCH(ServerTarget, target);
        QFETCH(QString, canonical);
        QString why;
        const auto t = parseServerUri(uri, &why);
        QVERIFY2(t, qPrintable(why));
        // Field by field, so that a failure names the part that was read wrongly.
        QCOMPARE(t->host, target.host);
        QCOMPARE(t->port, target.port);
        QCOMPARE(t->database, target.database);
        QCOMPARE(t->user, target.user);
        QCOMPARE(t->options, target.options);
        QCOMPARE(t->uri(), canonical);
        // Parses the canonical text, not the original one, and compares whole targets: saving and
        // reading an address again must not alter it.
        QCOMPARE(*parseServerUri(t->uri(), &why), *t);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("why");
        // The message must point to the password file, where a password belongs instead. Its name
        // is asked of the platform code and not written out here.
        QTest::newRow("password in the authority") << "postgresql://bench:secret@h/db" << rx::passwordFileName();
        QTest::newRow("password in the query") << "postgresql://h/db?password=secret" << rx::passwordFileName();
        QTest::newRow("another scheme") << "mysql://h/db"
                                        << "postgresql://";
        QTest::newRow("a file path") << "/var/lib/results.sqlite"
                                     << "postgresql://";
        QTest::newRow("no database") << "postgresql://h"
                                     << "数据库名";
        // Ports end at 65535, so 99999 is out of range.
        QTest::newRow("bad port") << "postgresql:///db?host=/tmp&port=99999"
                                  << "端口";
        QTest::newRow("two hosts") << "postgresql://h1:5432,h2:5432/db"
                                   << "一个服务器主机";
        // Qt SQL hands the options on as they stand: a value may not carry keywords of its own.
        QTest::newRow("a password smuggled in a value") << "postgresql://h/db?application_name=x%20password=secret"
                                                        << "不含空白";
        QTest::newRow("another port smuggled in a value") << "postgresql://h/db?sslmode=disable%20port=5450"
                                                          << "不含空白";
        QTest::newRow("a tab") << "postgresql://h/db?sslmode=disable%09port=5450"
                               << "不含空白";
        // %27 is a single quote, which libpq uses to enclose values in a connection string.
        QTest::newRow("a quote") << "postgresql://h/db?application_name=%27x%27"
                                 << "引号";
        // The first "=" parts the keyword from its value; the second is inside the value, and that
        // is the one refused.
        QTest::newRow("an equals sign") << "postgresql://h/db?application_name=a=b"
                                        << "“=”";
        // Decodes to a backslash followed by a blank. The backslash does not excuse the blank: the
        // message is still the one about white space.
        QTest::newRow("a backslash") << "postgresql://h/db?application_name=a%5C%20b"
                                     << "不含空白";
        QTest::newRow("an empty value") << "postgresql://h/db?sslmode="
                                        << "非空";
        // Keywords are checked against a list of permitted ones. The value here is "secret" as
        // well, so the message must not quote the value of a keyword it does not know.
        QTest::newRow("an unknown keyword") << "postgresql://h/db?bogus=secret"
                                            << "不在可用之列";
        QTest::newRow("another password's keyword") << "postgresql://h/db?sslpassword=secret"
                                                    << "不在可用之列";
        QTest::newRow("a service file's settings") << "postgresql://h/db?service=other"
                                                   << "不在可用之列";
        // In libpq a connect_timeout of 0 means waiting without end, so the number is refused
        // although it is well formed.
        QTest::newRow("no timeout at all") << "postgresql://h/db?connect_timeout=0"
                                           << "connect_timeout";
    }
    void refused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, why);
        QString said;
        QVERIFY(!parseServerUri(uri, &said));
        // The expected text is only a part of the message, so the wording around it may change
        // freely.
        QVERIFY2(said.contains(why), qPrintable(said));
        // The password is never repeated back.
        QVERIFY(!said.contains(QLatin1String("secret")));
    }
};

// Parsing text needs no window system, so the test runs with a plain core application.
QTEST_GUILESS_MAIN(TestServerUri)
#include "tst_serveruri.moc"
