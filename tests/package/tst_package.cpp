/*
 * Checks a Debian package from the outside, by running programs on it and reading what comes out.
 * initTestCase finds or packs the .deb and unpacks it once. The later tests share its path and the
 * unpacked root, and without those they have nothing to look at. Metadata and listing are read
 * from the package file itself, while desktop entry, icon, documentation and programs are read or
 * started from the unpacked tree. Expected contents come from a fixed table plus the pictures
 * found in the source README.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The Debian package as a technician gets it: packed from this build (or the file RX_PACKAGE
// names, as scripts/package.sh makes it), listed and described by dpkg-deb, unpacked into a
// fresh root, and the programs started from the unpacked /usr/bin.

namespace {

// The defaults describe a run that gave no result. Callers test finished and code together, since
// finished is also false when the program could not be started or ran past the limit.
struct Run {
    bool finished = false;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // A guard against a hang, not a measure: packing takes seconds.
    r.finished = p.waitForFinished(300000);
    if (!r.finished)
        p.kill();
    // After kill() this waits until the process is really gone, so its status and remaining output
    // can be read. For a process that has already ended it returns at once.
    p.waitForFinished();
    // The exit code means something only after a normal exit, so a crashed or killed program gives
    // -1 and cannot pass for a success.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A file that cannot be opened reads as empty, just like an empty one. Callers that need it to
// exist must also look for something in its content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files the package holds, each with its mode: those below and the README's pictures.
const QMap<QString, QString> kListedFiles = {
    {"./usr/bin/rxbench", "-rwxr-xr-x"},
    {"./usr/bin/rxsim", "-rwxr-xr-x"},
    {"./usr/share/applications/rxbench.desktop", "-rw-r--r--"},
    {"./usr/share/icons/hicolor/scalable/apps/rxbench.svg", "-rw-r--r--"},
    {"./usr/share/rxbench/profiles/ac-source.profile", "-rw-r--r--"},
    {"./usr/share/rxbench/profiles/ascii-source.profile", "-rw-r--r--"},
    {"./usr/share/rxbench/profiles/power-calibrator.profile", "-rw-r--r--"},
    {"./usr/share/rxbench/profiles/virtual-source.profile", "-rw-r--r--"},
    {"./usr/share/doc/rxbench/README.md", "-rw-r--r--"},
    {"./usr/share/doc/rxbench/serial-access.txt", "-rw-r--r--"},
    {"./usr/share/doc/rxbench/examples/99-rxbench-usb-rs485.rules", "-rw-r--r--"},
};

// The pictures the README shows, by their paths beside it.
QStringList readmePictures()
{
    QStringList pictures;
    const QString readme = QString::fromUtf8(readFile(RX_SOURCE_DIR "/README.md"));
    // Matches Markdown images and captures the target between the parentheses:
    // "![Main](docs/a.png)" gives "docs/a.png".
    static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
    // A picture shown twice is kept once, in the order of first appearance, so the size of the
    // list counts distinct files.
    for (const QRegularExpressionMatch& m : image.globalMatch(readme))
        if (!pictures.contains(m.captured(1)))
            pictures << m.captured(1);
    return pictures;
}

QMap<QString, QString> packageFiles()
{
    // Works on a copy, so the fixed table stays as it is. A new picture in the README is thereby
    // expected in the package without a change here.
    QMap<QString, QString> files = kListedFiles;
    for (const QString& picture : readmePictures())
        files["./usr/share/doc/rxbench/" + picture] = "-rw-r--r--";
    return files;
}

} // namespace

// QTest runs initTestCase first and skips the tests if it fails. The temporary directory holds the
// unpacked root, and a package packed here, until the test object is destroyed.
class TestPackage : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    QString m_deb;
    QString m_root;

    // Package paths begin with "./". Dropping the dot turns "./usr/bin/rxsim" into the root
    // followed by "/usr/bin/rxsim".
    QString installed(const QString& path) const { return m_root + path.mid(1); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_deb = qEnvironmentVariable("RX_PACKAGE");
        // An unset and an empty RX_PACKAGE are treated alike: both lead to packing here.
        if (m_deb.isEmpty()) {
            const QString out = m_work.filePath("pack");
            const Run r = run(RX_CPACK, {"--config", RX_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", out});
            QVERIFY2(r.finished && r.code == 0, r.out + r.err);
            const QStringList debs = QDir(out).entryList({"rxbench_*.deb"}, QDir::Files);
            // Exactly one package must come out. None would leave first() without an element, and
            // several would leave open which one is tested.
            QCOMPARE(debs.size(), 1);
            m_deb = out + '/' + debs.first();
        }
        QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(m_deb));
        m_root = m_work.filePath("root");
        // dpkg-deb creates the target directory itself, so whatever is found there later came from
        // the package.
        QVERIFY(!QFileInfo::exists(m_root));
        const Run x = run(RX_DPKG_DEB, {"-x", m_deb, m_root});
        QVERIFY2(x.finished && x.code == 0, x.err);
    }

    void control()
    {
        const Run r = run(RX_DPKG_DEB, {"-I", m_deb});
        QVERIFY2(r.finished && r.code == 0, r.err);
        QMap<QString, QString> fields;
        for (const QByteArray& line : r.out.split('\n')) {
            const QString l = QString::fromUtf8(line);
            const int colon = l.indexOf(':');
            // Control fields are indented by one space and continuation lines of the description
            // by more, so the latter are passed over. In " Version: 1.2" the colon is at 8, which
            // gives the name "Version" and the value "1.2". A colon at 1 would mean an empty name.
            if (l.startsWith(' ') && !l.startsWith("  ") && colon > 1)
                fields[l.mid(1, colon - 1)] = l.mid(colon + 1).trimmed();
        }
        QCOMPARE(fields.value("Package"), QString("rxbench"));
        QCOMPARE(fields.value("Version"), QString(RX_VERSION));
        QVERIFY(!fields.value("Maintainer").isEmpty());
        QVERIFY(!fields.value("Description").isEmpty());
        const Run arch = run("dpkg", {"--print-architecture"});
        // Where dpkg cannot be run, the architecture is left unchecked rather than failing the
        // test.
        if (arch.finished && arch.code == 0)
            QCOMPARE(fields.value("Architecture"), QString::fromUtf8(arch.out).trimmed());
        // Neither the platform plugins, the font nor the database drivers are libraries the
        // programs link.
        const QStringList depends = fields.value("Depends").split(", ");
        // These must each be a whole entry of the list; one with a version bound after the name
        // would not match.
        for (const char* package : {"qt6-qpa-plugins", "fonts-noto-cjk", "libqt6sql6-sqlite", "libqt6sql6-psql"})
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(fields.value("Depends")));
        if (!QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty()
            && !QStandardPaths::findExecutable("file").isEmpty()) {
            // Looked for as substrings, since entries for linked libraries may carry a version
            // bound, as in "libstdc++6 (>= 12)". Checked only where the tools that work out such
            // dependencies are found.
            for (const char* lib : {"libqt6widgets6", "libqt6serialport6", "libqt6sql6", "libstdc++6"})
                QVERIFY2(fields.value("Depends").contains(QLatin1String(lib)), lib);
        }
    }

    void contents()
    {
        const Run r = run(RX_DPKG_DEB, {"-c", m_deb});
        QVERIFY2(r.finished && r.code == 0, r.err);
        QMap<QString, QString> files;
        for (const QByteArray& line : r.out.split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts);
            // A listing line splits into mode, owner, size, date, time and path, so the path is
            // f[5]. The empty piece after the last newline has fewer parts and is skipped.
            if (f.size() < 6)
                continue;
            // Stands before the directory test, so directories must belong to root as well.
            QCOMPARE(f[1], QString("root/root"));
            if (!f[0].startsWith('d'))
                files[f[5]] = f[0];
        }
        // These files and nothing else: no test or benchmark slips in.
        const QMap<QString, QString> expected = packageFiles();
        // Comparing whole maps catches a missing file, an extra one and a changed mode alike.
        QCOMPARE(files, expected);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(QFileInfo(installed(it.key())).isFile(), qPrintable(it.key()));
    }

    void desktopEntry()
    {
        const QString text = QString::fromUtf8(readFile(installed("./usr/share/applications/rxbench.desktop")));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QMap<QString, QString> keys;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            // Splits at the first '=', so a value may contain more of them. The group header has
            // none and is left out.
            const int eq = line.indexOf('=');
            if (eq > 0)
                keys[line.left(eq)] = line.mid(eq + 1);
        }
        QCOMPARE(keys.value("Type"), QString("Application"));
        QCOMPARE(keys.value("Terminal"), QString("false"));
        QVERIFY(!keys.value("Name").isEmpty());
        // The command and the icon are the ones the package installs.
        const QString command = keys.value("Exec").section(' ', 0, 0);
        QCOMPARE(command, QString("rxbench"));
        QVERIFY(QFileInfo(m_root + "/usr/bin/" + command).isExecutable());
        QCOMPARE(keys.value("Icon"), QString("rxbench"));
        QVERIFY(QFileInfo::exists(m_root + "/usr/share/icons/hicolor/scalable/apps/rxbench.svg"));
        QVERIFY(keys.value("Categories").endsWith(';'));
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            const Run v = run(validator, {installed("./usr/share/applications/rxbench.desktop")});
            QVERIFY2(v.finished && v.code == 0, v.out + v.err);
        }
    }

    void iconIsAnSvgImage()
    {
        QXmlStreamReader xml(readFile(installed("./usr/share/icons/hicolor/scalable/apps/rxbench.svg")));
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("svg"));
        QCOMPARE(xml.namespaceUri(), QLatin1String("http://www.w3.org/2000/svg"));
        QVERIFY(xml.attributes().hasAttribute("viewBox"));
        int shapes = 0;
        // The root element has already been read, so only elements inside it count. Reading on to
        // the end also brings out a syntax error further down, which ends the loop and is reported
        // by hasError().
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++shapes;
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(shapes > 0);
    }

    void documentation()
    {
        QCOMPARE(readFile(installed("./usr/share/doc/rxbench/README.md")), readFile(RX_SOURCE_DIR "/README.md"));
        // The README's pictures beside it, as its links name them.
        const QStringList pictures = readmePictures();
        QVERIFY(pictures.size() >= 10);
        for (const QString& picture : pictures) {
            const QByteArray shipped = readFile(installed("./usr/share/doc/rxbench/" + picture));
            // The signature check comes with the comparison because two unreadable files would
            // both read as empty and compare equal.
            QVERIFY2(shipped.startsWith("\x89PNG") && shipped == readFile(RX_SOURCE_DIR "/" + picture),
                     qPrintable(picture));
        }
        QVERIFY(readFile(installed("./usr/share/doc/rxbench/serial-access.txt")).contains("usermod -aG dialout"));
        int rules = 0;
        for (const QByteArray& line :
             readFile(installed("./usr/share/doc/rxbench/examples/99-rxbench-usb-rs485.rules")).split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            ++rules;
            QVERIFY2(line.startsWith("SUBSYSTEM==\"tty\"") && line.contains("GROUP=\"dialout\""), line);
        }
        QVERIFY(rules > 0);
    }

    void benchRunsFromTheInstalledPath()
    {
        // The installed bench on its demo line, offscreen, ending by itself through its exit.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RXBENCH_QUIT_AFTER_MS", "300");
        const Run r = run(m_root + "/usr/bin/rxbench", {"--demo"}, env);
        // Had the bench not ended by itself, run() would have killed it at its limit and finished
        // would be false.
        QVERIFY2(r.finished, r.err);
        QVERIFY2(r.code == 0, r.err);
    }

    void simulatorRunsFromTheInstalledPath()
    {
        // rxsim prints the device it serves once its line is up; then it is stopped.
        QProcess sim;
        // Started directly and not through run(), which waits for an end that the simulator does
        // not reach by itself.
        sim.start(m_root + "/usr/bin/rxsim", {"--pty", "--demo"});
        QVERIFY2(sim.waitForStarted(), qPrintable(sim.errorString()));
        // Output may arrive in pieces, so the loop waits for a whole line, or for the process to
        // end without one.
        while (!sim.canReadLine() && sim.state() == QProcess::Running)
            sim.waitForReadyRead(300000);
        const QString device = QString::fromUtf8(sim.readLine()).trimmed();
        // Both results are taken while the simulator may still be serving, and checked only after
        // it is stopped: a failing QVERIFY returns at once and would skip the kill.
        const bool running = sim.state() == QProcess::Running;
        const bool served = device.startsWith("/dev/") && QFileInfo::exists(device);
        sim.kill();
        sim.waitForFinished();
        QVERIFY2(running, sim.readAllStandardError());
        QVERIFY2(served, qPrintable(device));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
