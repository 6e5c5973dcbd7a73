#pragma once
// The web login: a POST to "/yj?op=PcloginCheck" of the web login service with
// the user's name and password; the JSON reply names the user's marking
// server in "user_yuming". Both values are percent-encoded (standard form
// encoding), so a password holding "&" or "=" cannot change the request.

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace weblogin {

QUrl loginUrl(const QString &baseUrl);
QNetworkRequest buildRequest(const QString &baseUrl);
QByteArray buildBody(const QString &user, const QString &password);

struct Result
{
    bool ok = false;       // a JSON object was read
    QString serverName;    // "user_yuming", may be empty
    QString errorText;     // when !ok
};
Result parseReply(const QByteArray &body);

} // namespace weblogin

class WebLoginClient : public QObject
{
    Q_OBJECT

public:
    explicit WebLoginClient(QObject *parent = nullptr);

    void start(const QString &baseUrl, const QString &user, const QString &password);
    bool isBusy() const { return m_reply != nullptr; }

signals:
    void finished(const weblogin::Result &result);

private:
    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
};
