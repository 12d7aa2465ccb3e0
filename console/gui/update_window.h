// update_window.h -- the update check over HTTP(S) with Qt Network: the information file at the
// address of the UpdateURL setting, the what's-new text, the package download with progress and
// abort, and the package's SHA-256 checked before anything opens it. All of it runs on the
// window's thread without blocking it; the windows that show it are wired by
// ConnectUpdateWindows.
#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "dialogs.h"

class QNetworkAccessManager;
class QNetworkReply;
class QSslConfiguration;

namespace kendor::gui {

class MainWindow;

class UpdateCheck : public QObject {
  Q_OBJECT
 public:
  enum class Failure { kDownloadFailed, kChecksumMismatch };

  UpdateCheck(QUrl informationUrl, QString ownVersion, QObject* parent = nullptr);
  ~UpdateCheck() override;

  // Where the package is saved (default: the user's temporary folder).
  void SetDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
  // TLS settings for every request (a test trusts its own certificate this way).
  void SetSslConfiguration(const QSslConfiguration& configuration);

  // Fetches the information file; ends in unavailable, upToDate or newVersionFound.
  void Start();
  // After newVersionFound, on the user's Yes: downloads the package; ends in packageReady or
  // failed.
  void Upgrade();
  // Stops the package download; the part already saved is removed.
  void Abort();
  // The package's address, once the information file has named it.
  QString PackageUrl() const { return packageUrl_; }

 signals:
  // The server could not be asked (no network, no information file): one line for the window.
  void unavailable(const QString& reason);
  void upToDate();
  void newVersionFound(const QString& version, const QString& whatsNew);
  void downloadProgress(qint64 received, qint64 total);
  // Downloaded, and its SHA-256 is the one the information file gives.
  void packageReady(const QString& path);
  void failed(kendor::gui::UpdateCheck::Failure failure);

 private:
  QNetworkReply* Get(const QUrl& url);
  void OnInformation(QNetworkReply* reply);
  void OnWhatsNew(QNetworkReply* reply);
  void OnPackageFinished(QNetworkReply* reply);
  void FailDownload(Failure failure);

  QUrl informationUrl_;
  QString ownVersion_;
  QString downloadFolder_;
  QNetworkAccessManager* network_;
  std::unique_ptr<QSslConfiguration> ssl_;
  QString newVersion_;
  QString packageUrl_;
  QString sha256_;
  QPointer<QNetworkReply> download_;
  QFile package_;
  bool aborted_ = false;
};

// The windows of the check: the new-version window (what is new; Yes/No), the download window
// (progress and Abort), the question before the package is opened with the desktop's package
// installer through `open`, and the errors; `window` gives the texts and is closed once the
// installer has opened. The server that cannot be reached is shown by the caller.
void ConnectUpdateWindows(UpdateCheck& check, MainWindow& window, Dialogs& dialogs,
                          std::function<bool(const QUrl&)> open);

}  // namespace kendor::gui
