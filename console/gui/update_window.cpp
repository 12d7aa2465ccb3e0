// update_window.cpp -- the update check and its windows.
#include "update_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "main_window.h"
#include "update_check.h"

namespace kendor::gui {
namespace {

// A what's-new text: a byte-order mark names its encoding, otherwise it is UTF-8.
QString DecodeText(const QByteArray& bytes) {
  // With no byte-order mark, value_or falls back to UTF-8; with the default flags, invalid
  // sequences become replacement characters instead of failing the decode.
  const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
  QStringDecoder decoder(marked.value_or(QStringConverter::Utf8), QStringConverter::Flag::Default);
  return decoder.decode(bytes);
}

// Looks up the catalog text for section and key and fills its placeholders from `values` in order
// through FillText.
QString CatalogText(const MainWindow& window, const char* section, const char* key,
                    const std::vector<std::string>& values = {}) {
  return QString::fromStdString(console::FillText(window.Texts().Text(section, key), values));
}

}  // namespace

// network_ is a child of this object, so it is deleted with the check.
UpdateCheck::UpdateCheck(QUrl informationUrl, QString ownVersion, QObject* parent)
    : QObject(parent),
      informationUrl_(std::move(informationUrl)),
      ownVersion_(std::move(ownVersion)),
      downloadFolder_(QDir::tempPath()),
      network_(new QNetworkAccessManager(this)) {
  // Every answer is fresh from the server: no cached information file or package.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// A package download still in flight is aborted before the object goes.
UpdateCheck::~UpdateCheck() {
  if (download_) Abort();
}

void UpdateCheck::SetSslConfiguration(const QSslConfiguration& configuration) {
  // A copy is kept and applied by Get to every request made afterwards; requests already sent keep
  // their settings.
  ssl_ = std::make_unique<QSslConfiguration>(configuration);
}

// Every request bypasses the cache and is abandoned after 30 seconds without data; the caller's
// finished handler must deleteLater the reply.
QNetworkReply* UpdateCheck::Get(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(30000);
  if (ssl_) request.setSslConfiguration(*ssl_);
  return network_->get(request);
}

void UpdateCheck::Start() {
  QNetworkReply* reply = Get(informationUrl_);
  // Only the information file is requested here; OnInformation chooses the next step once it has
  // finished.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { OnInformation(reply); });
}

void UpdateCheck::OnInformation(QNetworkReply* reply) {
  // deleteLater lets this call go on reading the reply; it is freed after control returns to the
  // event loop.
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    emit unavailable(reply->errorString());
    return;
  }
  const console::UpdateInformation information =
      console::ParseUpdateInformation(reply->readAll().toStdString());
  if (!console::IsNewerVersion(ownVersion_.toStdString(), information.newVersion)) {
    emit upToDate();
    return;
  }
  // These fields are set before any newVersionFound, so its handlers can already read PackageUrl,
  // and Upgrade uses them later.
  newVersion_ = QString::fromStdString(console::ShownVersion(information.newVersion));
  packageUrl_ = QString::fromStdString(information.packageUrl);
  sha256_ = QString::fromStdString(information.sha256);
  // With no what's-new address the offer is made at once with empty text; otherwise a second
  // request is sent and OnWhatsNew makes the offer.
  if (information.whatsNewUrl.empty()) {
    emit newVersionFound(newVersion_, QString());
    return;
  }
  QNetworkReply* whatsNew = Get(QUrl(QString::fromStdString(information.whatsNewUrl)));
  connect(whatsNew, &QNetworkReply::finished, this, [this, whatsNew] { OnWhatsNew(whatsNew); });
}

void UpdateCheck::OnWhatsNew(QNetworkReply* reply) {
  reply->deleteLater();
  // A what's-new text that cannot be had leaves the window's box empty; the offer stands.
  const QString text =
      reply->error() == QNetworkReply::NoError ? DecodeText(reply->readAll()) : QString();
  emit newVersionFound(newVersion_, text);
}

void UpdateCheck::Upgrade() {
  // Reset so an Abort of an earlier download does not fail this one.
  aborted_ = false;
  // No package address ends in failed without any file being created.
  if (packageUrl_.isEmpty()) {
    emit failed(Failure::kDownloadFailed);
    return;
  }
  // The name comes from FreePackagePath in downloadFolder_; WriteOnly truncates the file.
  package_.setFileName(
      QString::fromStdString(console::FreePackagePath(downloadFolder_.toStdString())));
  if (!package_.open(QIODevice::WriteOnly)) {
    emit failed(Failure::kDownloadFailed);
    return;
  }
  // download_ is a QPointer and turns null if the reply is deleted; the lambdas use the plain
  // pointer they captured.
  download_ = Get(QUrl(packageUrl_));
  QNetworkReply* reply = download_;
  connect(reply, &QNetworkReply::readyRead, this,
          [this, reply] { package_.write(reply->readAll()); });
  connect(reply, &QNetworkReply::downloadProgress, this, &UpdateCheck::downloadProgress);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { OnPackageFinished(reply); });
}

void UpdateCheck::Abort() {
  // The flag is set before abort() because abort() emits finished, and OnPackageFinished reads it
  // there.
  aborted_ = true;
  if (download_) download_->abort();  // finished follows, which removes the part saved
}

void UpdateCheck::OnPackageFinished(QNetworkReply* reply) {
  reply->deleteLater();
  // Cleared at once, so a later Abort or the destructor finds no download to stop.
  download_ = nullptr;
  if (aborted_ || reply->error() != QNetworkReply::NoError) {
    FailDownload(Failure::kDownloadFailed);
    return;
  }
  // Bytes not yet taken by readyRead are written before closing, so the checksum reads the
  // complete file.
  package_.write(reply->readAll());
  package_.close();
  // Code from the network is opened only when it is byte for byte what the server published.
  if (!console::PackageMatchesChecksum(package_.fileName().toStdString(), sha256_.toStdString())) {
    FailDownload(Failure::kChecksumMismatch);
    return;
  }
  emit packageReady(package_.fileName());
}

// Closing and then removing the file means a failed download leaves no package behind.
void UpdateCheck::FailDownload(Failure failure) {
  package_.close();
  package_.remove();
  emit failed(failure);
}

// ---- Windows -------------------------------------------------------------------------------

namespace {

// "A new version (x) is available", what is new, and Yes/No.
bool AskForUpgrade(MainWindow& window, const QString& version, const QString& whatsNew) {
  // The dialog lives on the stack; exec runs a local event loop until Yes, No or close, and close
  // counts as No.
  QDialog dialog(&window);
  dialog.setObjectName(QStringLiteral("NewVersionForm"));
  dialog.setWindowTitle(CatalogText(window, "AutoUpdate", "SNewVersionFormTitle"));
  auto* column = new QVBoxLayout(&dialog);
  auto* top = new QLabel(
      CatalogText(window, "AutoUpdate", "SNewVersionAvailablePrompt", {version.toStdString()}));
  top->setWordWrap(true);
  // An empty what's-new text, from no address or a failed fetch, shows the catalog's "no
  // information" text instead.
  auto* text = new QPlainTextEdit(
      whatsNew.isEmpty() ? CatalogText(window, "AutoUpdate", "SNoWhatsNewInfoAvailable")
                         : whatsNew);
  text->setReadOnly(true);
  auto* question = new QLabel(CatalogText(window, "AutoUpdate", "SUpgradePrompt"));
  auto* buttons = new QDialogButtonBox;
  QPushButton* yes = buttons->addButton(CatalogText(window, "CommonButtons", "SYesCaption"),
                                        QDialogButtonBox::YesRole);
  QPushButton* no = buttons->addButton(CatalogText(window, "CommonButtons", "SNoCaption"),
                                       QDialogButtonBox::NoRole);
  // Yes is the default button, so Enter accepts the upgrade.
  yes->setDefault(true);
  QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
  for (QWidget* part : std::initializer_list<QWidget*>{top, text, question, buttons})
    column->addWidget(part);
  dialog.resize(520, 360);
  return dialog.exec() == QDialog::Accepted;
}

// The download window: where from, the bytes so far, and Abort.
class DownloadWindow : public QDialog {
 public:
  // `check` and `dialogs` are captured by reference in the Abort handler, so they must outlive
  // this window.
  DownloadWindow(MainWindow& window, UpdateCheck& check, Dialogs& dialogs, QString address)
      : QDialog(&window), window_(window), address_(std::move(address)) {
    setObjectName(QStringLiteral("DownloadForm"));
    setWindowTitle(CatalogText(window, "AutoUpdate", "SDownloadFormTitle"));
    auto* column = new QVBoxLayout(this);
    text_ = new QLabel;
    text_->setTextFormat(Qt::RichText);
    bar_ = new QProgressBar;
    // A range of 0 to 0 shows a busy bar until a total is known.
    bar_->setRange(0, 0);
    auto* abort = new QPushButton(CatalogText(window, "CommonButtons", "SAbortCaption"));
    abort->setObjectName(QStringLiteral("btnAbort"));
    column->addWidget(text_);
    column->addWidget(bar_);
    column->addWidget(abort, 0, Qt::AlignRight);
    // Shows the text before any progress arrives; a total of -1 leaves the bar busy.
    Show(0, -1);
    connect(abort, &QPushButton::clicked, this, [this, &check, &dialogs] {
      if (dialogs.ConfirmStop(CatalogText(window_, "AutoUpdate", "SAbortDownloadPrompt")))
        check.Abort();
    });
    connect(&check, &UpdateCheck::downloadProgress, this, &DownloadWindow::Show);
  }
  void Show(qint64 received, qint64 total) {
    text_->setText(CatalogText(
        window_, "AutoUpdate", "SDownloadProgress",
        {address_.toHtmlEscaped().toStdString(), QLocale().toString(received).toStdString()}));
    if (total > 0) {
      bar_->setRange(0, 1000);
      // Thousandths, multiplied before dividing: 250000 of 1000000 bytes gives 250 of 1000.
      bar_->setValue(static_cast<int>(received * 1000 / total));
    }
  }
  // Closing the window is what Abort does.
  void reject() override { findChild<QPushButton*>(QStringLiteral("btnAbort"))->click(); }

 private:
  MainWindow& window_;
  QString address_;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace

void ConnectUpdateWindows(UpdateCheck& check, MainWindow& window, Dialogs& dialogs,
                          std::function<bool(const QUrl&)> open) {
  // A heap QPointer shared by the handlers below; it turns null when the download window is
  // deleted, and is itself deleted when the check is destroyed.
  auto* download = new QPointer<DownloadWindow>;
  QObject::connect(&check, &QObject::destroyed, [download] { delete download; });
  auto closeDownload = [download] {
    // Deletes the download window later if it is still there; a null pointer does nothing.
    if (*download) (*download)->deleteLater();
  };
  QObject::connect(
      &check, &UpdateCheck::newVersionFound, &window,
      [&check, &window, &dialogs, download](const QString& version, const QString& whatsNew) {
        // On No nothing more happens; no download starts.
        if (!AskForUpgrade(window, version, whatsNew)) return;
        *download = new DownloadWindow(window, check, dialogs, check.PackageUrl());
        (*download)->show();
        // The window is shown first, so a failure emitted at once inside Upgrade (no address, file
        // not opened) finds it to close.
        check.Upgrade();
      });
  QObject::connect(&check, &UpdateCheck::failed, &window,
                   [&window, &dialogs, closeDownload](UpdateCheck::Failure failure) {
                     // A checksum mismatch gets its own text; every other failure gets the
                     // download-failed text.
                     closeDownload();
                     dialogs.Inform(CatalogText(window, "AutoUpdate",
                                                failure == UpdateCheck::Failure::kChecksumMismatch
                                                    ? "SChecksumMismatch"
                                                    : "SDownloadFailed"),
                                    Dialogs::Kind::kError);
                   });
  QObject::connect(
      &check, &UpdateCheck::packageReady, &window,
      [&window, &dialogs, closeDownload, open](const QString& path) {
        closeDownload();
        // The package is opened only after the user agrees in this question.
        if (!dialogs.ConfirmStop(CatalogText(window, "AutoUpdate", "SDownloadSuccessfully"))) {
          QFile::remove(path);  // not wanted now: no package left behind in the temporary folder
          return;
        }
        // The desktop's package installer takes the Debian package; the program makes way.
        if (open(QUrl::fromLocalFile(path)))
          window.close();
        else
          dialogs.Inform(CatalogText(window, "AutoUpdate", "SLaunchEXEError"),
                         Dialogs::Kind::kError);
      });
}

}  // namespace kendor::gui
