// The update check against an HTTP server the test runs on 127.0.0.1 (and once over HTTPS with
// a certificate made for the test and trusted by that test alone): newer, equal and older
// versions, the what's-new text, a package whose checksum does not match, an abort, no server,
// and the whole flow through the windows.
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "fake_engines.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "update_window.h"

using namespace kendor;
using gui::UpdateCheck;
using kendor::testing::Control;
using kendor::testing::ScriptedDialogs;

namespace {

// A small HTTP/1.0 server: each path answers its bytes; the stalled path announces far more
// bytes than it sends, a little at a time.
class LocalServer : public QObject {
 public:
  // Takes ownership of the given server through the Qt parent, so a QSslServer passed in by the
  // HTTPS test is served by the same code. Port 0 lets the system choose a free port, and qFatal
  // ends the whole test run if listening fails.
  explicit LocalServer(QTcpServer* server = new QTcpServer) : server_(server) {
    server_->setParent(this);
    // One signal may stand for several queued connections, so the loop drains them all.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) Serve(socket);
    });
    if (!server_->listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen");
  }
  QString Url(const QString& path, const char* scheme = "http") const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(QString::fromLatin1(scheme))
        .arg(server_->serverPort())
        .arg(path);
  }
  // Maps a request path to the body sent for it. A path not in the map gets a 404 whose body is
  // "not here".
  QMap<QString, QByteArray> files;
  // Empty unless a test sets it; a request for this path gets the endless trickle instead of a
  // body from files.
  QString stalledPath;
  // Every path received, in order, including 404s and the stalled path, so tests can check which
  // downloads were attempted.
  QStringList requested;

 private:
  // Each connection gets its own request buffer on the heap, freed when the socket is destroyed.
  // Only the request line is used: headers beyond it and any request body are ignored, and each
  // connection answers exactly one request.
  void Serve(QTcpSocket* socket) {
    auto* request = new QByteArray;
    connect(socket, &QObject::destroyed, [request] { delete request; });
    // A request can arrive in several reads, so bytes are collected until the blank line that ends
    // the headers.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      *request += socket->readAll();
      if (!request->contains("\r\n\r\n")) return;
      // The request line "GET /i.inf HTTP/1.1" splits on spaces to give "/i.inf" at index 1;
      // value(1) gives an empty path if there is no second part.
      const QString path = QString::fromLatin1(request->split(' ').value(1));
      requested << path;
      // The stalled answer never ends. At 4096 bytes every 50 ms, the announced 100000000 bytes
      // would take about 24400 ticks, roughly 20 minutes, so only an abort or a timeout stops the
      // download. The socket is never closed from this side.
      if (path == stalledPath) {
        // A slow download: a little every 50 ms, far from the announced end.
        socket->write("HTTP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\n");
        // Parented to the socket, so the timer stops and is deleted with the connection.
        auto* trickle = new QTimer(socket);
        connect(trickle, &QTimer::timeout, socket,
                [socket] { socket->write(QByteArray(4096, 'p')); });
        trickle->start(50);
        return;
      }
      // A missing path still gets a Content-Length and a body, so the client sees a complete 404
      // rather than a broken connection.
      const bool found = files.contains(path);
      const QByteArray body = files.value(path, "not here");
      socket->write(QByteArray(found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n") +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      // HTTP/1.0 allows one answer per connection; Qt closes the socket only after the written
      // bytes have been sent.
      socket->disconnectFromHost();
    });
  }
  // Owned through the Qt parent set in the constructor and deleted with this object.
  QTcpServer* server_;
};

// Gives lower-case hex, 64 characters, which is the form written into the sha256 line of the
// information file.
QByteArray Sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Starts with the ar archive header a .deb file has, followed by 50000 filler bytes, 50024 bytes
// in all. The last progress report is compared against this size.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(50000, 'd');

// Writes the [update] section, plus a [whatsnew] section only when a URL is given. An empty
// version or checksum leaves "newversion=" or "sha256=" with nothing after it, which is how the
// "no version" and "none" rows are built.
QByteArray Information(const QString& version, const QString& packageUrl, const QByteArray& sha256,
                       const QString& whatsNewUrl = {}) {
  QByteArray text = "[update]\nnewversion=" + version.toUtf8() + "\nfile=" + packageUrl.toUtf8() +
                    "\nsha256=" + sha256 + "\n";
  if (!whatsNewUrl.isEmpty()) text += "[whatsnew]\nfile=" + whatsNewUrl.toUtf8() + "\n";
  return text;
}

// The version after the program's own: its first part plus one.
QString NewerVersion() {
  // For example, "3.2.1" becomes "4.0.0", which is newer whatever the minor parts are.
  const QStringList parts = QStringLiteral(QUORVANE_VERSION).split(u'.');
  return QString::number(parts.value(0).toInt() + 1) + QStringLiteral(".0.0");
}

}  // namespace

// QtTest runs the private slots in order, calling init before each one; a _data slot supplies the
// rows for the slot of the same name without that suffix.
class UpdateCheckTest : public QObject {
  Q_OBJECT

 private:
  // Becomes XDG_CONFIG_HOME; the window tests write the program's kendor.ini below it.
  QTemporaryDir config_;
  QTemporaryDir temporary_;  // the user's temporary folder, where the window saves the package
  // Replaced before every test, which deletes the previous folder, so Downloaded only sees the
  // current test's files.
  std::unique_ptr<QTemporaryDir> downloads_;

  // Hidden files count too, so a leftover partial download under a dot name would also make a test
  // fail.
  QStringList Downloaded() const {
    return QDir(downloads_->path()).entryList(QDir::Files | QDir::Hidden);
  }
  // Compares against the program's own version. The download folder is set to the per-test folder,
  // so these window-less checks never write into temporary_.
  std::unique_ptr<UpdateCheck> Check(const QString& url) {
    auto check = std::make_unique<UpdateCheck>(QUrl(url), QStringLiteral(QUORVANE_VERSION));
    check->SetDownloadFolder(downloads_->path());
    return check;
  }

 private slots:
  // The environment is set once, before any check or window exists, so everything created later
  // uses the test's own folders.
  void initTestCase() {
    QVERIFY(config_.isValid() && temporary_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    qputenv("TMPDIR", temporary_.path().toLocal8Bit());
  }
  void init() { downloads_ = std::make_unique<QTemporaryDir>(); }

  // The "equal" row turns "3.2.1" into "3,2,1"; commas must be read as separators, so it counts as
  // equal and no update is offered.
  void versionsDecideWhetherAnUpdateIsOffered_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("offered");
    QTest::newRow("newer") << NewerVersion() << true;
    QTest::newRow("equal, with commas")
        << QStringLiteral(QUORVANE_VERSION).replace(u'.', u',') << false;
    QTest::newRow("older") << QStringLiteral("0.0.1") << false;
    QTest::newRow("no version") << QString() << false;
  }
  void versionsDecideWhetherAnUpdateIsOffered() {
    QFETCH(QString, version);
    QFETCH(bool, offered);
    LocalServer server;
    server.files["/update/tessary/tessary.inf"] = Information(
        version, server.Url("/quorvane.deb"), Sha256Hex(kPackage), server.Url("/whatsnew.txt"));
    server.files["/quorvane.deb"] = kPackage;
    // The what's-new file starts with a UTF-8 byte-order mark. The text the signal carries must
    // have it removed and the two-byte ü decoded.
    server.files["/whatsnew.txt"] =
        "\xEF\xBB\xBF"
        "Schnellere Reparatur \xC3\xBC"
        "ber alles\n";
    auto check = Check(server.Url("/update/tessary/tessary.inf"));
    QSignalSpy found(check.get(), &UpdateCheck::newVersionFound);
    QSignalSpy upToDate(check.get(), &UpdateCheck::upToDate);
    check->Start();
    // Exactly one outcome is expected; QTRY_VERIFY polls the event loop until it comes or the
    // default timeout runs out.
    QTRY_VERIFY(found.size() + upToDate.size() == 1);
    QCOMPARE(found.size(), offered ? 1 : 0);
    if (!offered) {
      // When no update is offered, neither the package nor the what's-new file may be fetched;
      // only the information file is.
      QCOMPARE(server.requested, QStringList{"/update/tessary/tessary.inf"});
      return;
    }
    QCOMPARE(found.at(0).at(0).toString(), version);
    QCOMPARE(found.at(0).at(1).toString(), QString::fromUtf8("Schnellere Reparatur über alles\n"));
    // Yes: the package is downloaded beside the ones already there and handed over once its
    // checksum matches.
    QFile(downloads_->filePath(QStringLiteral("quorvane-update-0.deb"))).open(QIODevice::WriteOnly);
    QSignalSpy ready(check.get(), &UpdateCheck::packageReady);
    QSignalSpy progress(check.get(), &UpdateCheck::downloadProgress);
    check->Upgrade();
    QVERIFY(ready.wait(10000));
    const QString path = ready.at(0).at(0).toString();
    // Because quorvane-update-0.deb already exists, the download must take the next free number
    // instead of overwriting it.
    QCOMPARE(path, downloads_->filePath(QStringLiteral("quorvane-update-1.deb")));
    QFile package(path);
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), kPackage);
    QVERIFY(!progress.isEmpty());
    // The last progress value must be the full 50024 bytes of kPackage.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(kPackage.size()));
  }

  void aPackageWithTheWrongChecksumIsRemovedUnopened_data() {
    QTest::addColumn<QByteArray>("published");
    // A real checksum, but of different bytes.
    QTest::newRow("another file's") << Sha256Hex("another package");
    // An empty checksum must also be refused rather than treated as "nothing to check".
    QTest::newRow("none") << QByteArray();
  }
  void aPackageWithTheWrongChecksumIsRemovedUnopened() {
    QFETCH(QByteArray, published);
    LocalServer server;
    server.files["/i.inf"] = Information(NewerVersion(), server.Url("/p.deb"), published);
    server.files["/p.deb"] = kPackage;
    auto check = Check(server.Url("/i.inf"));
    QSignalSpy found(check.get(), &UpdateCheck::newVersionFound);
    check->Start();
    QVERIFY(found.wait(10000));
    QCOMPARE(found.at(0).at(1).toString(), QString());  // no what's-new file named
    QSignalSpy failed(check.get(), &UpdateCheck::failed);
    QSignalSpy ready(check.get(), &UpdateCheck::packageReady);
    check->Upgrade();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).value<UpdateCheck::Failure>(),
             UpdateCheck::Failure::kChecksumMismatch);
    QVERIFY(ready.isEmpty());
    // The package was actually fetched, so the mismatch comes from the downloaded bytes, and the
    // file is then deleted.
    QCOMPARE(server.requested.last(), QStringLiteral("/p.deb"));
    QCOMPARE(Downloaded(), QStringList());
  }

  void anAbortedDownloadFailsAndLeavesNothing() {
    LocalServer server;
    server.files["/i.inf"] =
        Information(NewerVersion(), server.Url("/big.deb"), Sha256Hex(kPackage));
    server.stalledPath = QStringLiteral("/big.deb");
    auto check = Check(server.Url("/i.inf"));
    QSignalSpy found(check.get(), &UpdateCheck::newVersionFound);
    check->Start();
    QVERIFY(found.wait(10000));
    QSignalSpy failed(check.get(), &UpdateCheck::failed);
    // Aborts as soon as any bytes have arrived. The stalled server never finishes, so without this
    // the download would run until the wait times out.
    connect(check.get(), &UpdateCheck::downloadProgress, check.get(), [&check](qint64 received) {
      if (received > 0) check->Abort();
    });
    check->Upgrade();
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).value<UpdateCheck::Failure>(),
             UpdateCheck::Failure::kDownloadFailed);
    // The partial file written before the abort must be gone.
    QCOMPARE(Downloaded(), QStringList());
  }

  void noServerOrNoInformationFileIsUnavailable() {
    QString closedPort;
    {
      // The server is destroyed at the end of this block, so the saved address points at a port
      // that is no longer listened on.
      LocalServer gone;
      closedPort = gone.Url("/i.inf");
    }
    // The second pass reaches a live server that has no files, so the information file gets a 404;
    // both cases must report unavailable with a reason.
    LocalServer server;  // answers 404 for the information file
    for (const QString& url : {closedPort, server.Url("/i.inf")}) {
      auto check = Check(url);
      QSignalSpy unavailable(check.get(), &UpdateCheck::unavailable);
      check->Start();
      QVERIFY2(unavailable.wait(10000), qPrintable(url));
      QVERIFY(!unavailable.at(0).at(0).toString().isEmpty());
    }
  }

  void overHttpsWithTheTestsOwnCertificate() {
    QTemporaryDir keys;
    const QString key = keys.filePath(QStringLiteral("key.pem"));
    const QString certificate = keys.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;  // its progress dots stay out of the test's output
    openssl.start(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile keyFile(key), certificateFile(certificate);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    const QSslCertificate own(certificateFile.readAll());
    auto* tls = new QSslServer;
    QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
    serverSide.setLocalCertificate(own);
    // The key is read as RSA to match the rsa:2048 request given to openssl.
    serverSide.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls->setSslConfiguration(serverSide);
    // The QSslServer becomes the LocalServer's child, so no separate delete is needed.
    LocalServer server(tls);
    server.files["/i.inf"] =
        Information(NewerVersion(), server.Url("/p.deb", "https"), Sha256Hex(kPackage));
    server.files["/p.deb"] = kPackage;

    // Without trusting the certificate the check refuses the server.
    auto untrusting = Check(server.Url("/i.inf", "https"));
    QSignalSpy unavailable(untrusting.get(), &UpdateCheck::unavailable);
    untrusting->Start();
    // An untrusted certificate is reported as unavailable, the same outcome as no server at all.
    QVERIFY(unavailable.wait(10000));

    auto check = Check(server.Url("/i.inf", "https"));
    QSslConfiguration clientSide = QSslConfiguration::defaultConfiguration();
    clientSide.setCaCertificates({own});  // this test's certificate only
    // Replacing the CA list means only the test's own certificate is trusted for this check.
    check->SetSslConfiguration(clientSide);
    QSignalSpy found(check.get(), &UpdateCheck::newVersionFound);
    check->Start();
    QVERIFY(found.wait(10000));
    QSignalSpy ready(check.get(), &UpdateCheck::packageReady);
    check->Upgrade();
    QVERIFY(ready.wait(10000));
  }

  // The whole flow as the user sees it: the new-version window, the download, the question,
  // the package opened with the desktop's installer, the program ending.
  void throughTheWindows_data() {
    QTest::addColumn<bool>("install");
    QTest::newRow("install now") << true;
    QTest::newRow("not now") << false;
  }
  // The download folder here comes from the window, not from Check, so packages land in temporary_
  // through TMPDIR.
  void throughTheWindows() {
    QFETCH(bool, install);
    LocalServer server;
    server.files["/i.inf"] = Information(NewerVersion(), server.Url("/p.deb"), Sha256Hex(kPackage),
                                         server.Url("/new.txt"));
    server.files["/p.deb"] = kPackage;
    server.files["/new.txt"] = "Faster .xls repairs\n";
    QDir().mkpath(config_.filePath(QStringLiteral("Quorvane")));
    {
      QSettings ini(config_.filePath(QStringLiteral("Quorvane/kendor.ini")), QSettings::IniFormat);
      ini.setValue(QStringLiteral("Misc/UpdateURL"), server.Url("/i.inf"));
      ini.setValue(QStringLiteral("Misc/AutoUpdate"), 1);
    }
    ScriptedDialogs dialogs;
    dialogs.stopAnswers = {install};  // "install the latest version now?"
    // The window asks its questions through the scripted dialogs, which record each question and
    // answer from stopAnswers.
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    QList<QUrl> opened;
    // Records the URL and reports success, so no real installer is started.
    window.SetDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    window.show();
    QString shownVersion, shownText;
    // The offer dialog is modal and blocks in its own event loop, so a 20 ms timer inspects it
    // from inside that loop. The first QLabel is read as the version line, and "&Yes" is clicked
    // to start the download.
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
      auto* offer = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (offer == nullptr || offer->objectName() != QStringLiteral("NewVersionForm")) return;
      shownVersion = offer->findChild<QLabel*>()->text();
      shownText = offer->findChild<QPlainTextEdit*>()->toPlainText();
      for (QPushButton* button : offer->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Yes")) button->click();
    });
    watcher.start(20);
    window.StartUpdateCheckIfWanted();
    // The install question comes only after the download has completed.
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs.stopQuestions.isEmpty(), 10000);
    QVERIFY2(shownVersion.contains(NewerVersion()), qPrintable(shownVersion));
    QCOMPARE(shownText, QStringLiteral("Faster .xls repairs\n"));
    QCOMPARE(dialogs.stopQuestions,
             QStringList{"Download completed successfully. Would you like to install the latest "
                         "version now?"});
    const QStringList packages =
        QDir(temporary_.path()).entryList({QStringLiteral("quorvane-update-*.deb")});
    if (!install) {
      QVERIFY(opened.isEmpty());
      QVERIFY(window.isVisible());
      // Answering "not now" must not leave the downloaded package in the temporary folder.
      QVERIFY2(packages.isEmpty(), qPrintable(packages.join(u' ')));  // removed, not left behind
      return;
    }
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].isLocalFile() && opened[0].fileName().endsWith(QStringLiteral(".deb")));
    QCOMPARE(packages, QStringList{opened[0].fileName()});  // what the installer opens stays
    QVERIFY(!window.isVisible());  // the program makes way for the installer
    // Removes the kept package so the next row starts with an empty temporary folder.
    QFile::remove(opened[0].toLocalFile());
  }

  // Abort in the download window, answered Yes: the download fails and leaves nothing behind.
  void abortInTheDownloadWindow() {
    // The package path stalls, so the download is still running when Abort is pressed.
    LocalServer server;
    server.files["/i.inf"] =
        Information(NewerVersion(), server.Url("/big.deb"), Sha256Hex(kPackage));
    server.stalledPath = QStringLiteral("/big.deb");
    QDir().mkpath(config_.filePath(QStringLiteral("Quorvane")));
    {
      QSettings ini(config_.filePath(QStringLiteral("Quorvane/kendor.ini")), QSettings::IniFormat);
      ini.setValue(QStringLiteral("Misc/UpdateURL"), server.Url("/i.inf"));
    }
    ScriptedDialogs dialogs;
    dialogs.stopAnswers = {true};  // "Would you like to abort the download process?"
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    QTimer watcher;
    // First clicks "&Yes" on any modal dialog, which accepts the new-version offer. It presses
    // Abort only once the download window is visible, no question has been asked yet and exactly
    // one package file exists, so Abort is pressed after the download has begun writing and only
    // once.
    connect(&watcher, &QTimer::timeout, [&] {
      if (auto* offer = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        for (QPushButton* button : offer->findChildren<QPushButton*>())
          if (button->text() == QStringLiteral("&Yes")) button->click();
      auto* download = window.findChild<QDialog*>(QStringLiteral("DownloadForm"));
      if (download != nullptr && download->isVisible() && dialogs.stopQuestions.isEmpty() &&
          QDir(temporary_.path()).entryList({QStringLiteral("quorvane-update-*.deb")}).size() == 1)
        Control<QPushButton>(*download, "btnAbort")->click();
    });
    watcher.start(20);
    window.StartUpdateCheckIfWanted();
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs.informed.isEmpty(), 10000);
    // Stopped so no further clicks land on dialogs after the error message.
    watcher.stop();
    QCOMPARE(dialogs.stopQuestions, QStringList{"Would you like to abort the download process?"});
    QCOMPARE(dialogs.informed, QStringList{"Error: Download failed!"});
    QCOMPARE(QDir(temporary_.path()).entryList({QStringLiteral("quorvane-update-*.deb")}),
             QStringList());
    QVERIFY(window.isVisible());
  }

  // With no server, the result goes to the labUpdate line and not into a dialog.
  void noServerIsOneLineInTheWindow() {
    QString closed;
    {
      LocalServer gone;
      closed = gone.Url("/i.inf");
    }
    QDir().mkpath(config_.filePath(QStringLiteral("Quorvane")));
    {
      QSettings ini(config_.filePath(QStringLiteral("Quorvane/kendor.ini")), QSettings::IniFormat);
      ini.setValue(QStringLiteral("Misc/UpdateURL"), closed);
    }
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    window.StartUpdateCheckIfWanted();  // returns at once; the window stays usable
    auto* line = Control<QLabel>(window, "labUpdate");
    QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 10000);
    QVERIFY2(line->text().startsWith(
                 QStringLiteral("No update check: the update server cannot be reached")),
             qPrintable(line->text()));
    // The reason must fit on one line of the window.
    QVERIFY(!line->text().contains(u'\n'));
    QVERIFY(dialogs.informed.isEmpty());
  }
};

// QTEST_MAIN creates the QApplication that the widgets and modal dialogs need; the .moc include
// supplies the Q_OBJECT code for this class.
QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
