/*
 * Builds and sends the web login step. The free functions build a form-encoded POST to the base
 * URL's /yj path with op=PcloginCheck and parse the JSON reply into a Result whose serverName
 * comes from the user_yuming field. WebLoginClient sends one such request at a time through its
 * own network manager and cookie jar. When the reply ends, it emits finished with either the
 * network error text or the parsed outcome.
 */
#include "session/weblogin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QUrlQuery>

namespace weblogin {

QUrl loginUrl(const QString &baseUrl)
{
    QString base = baseUrl.trimmed();
    // Trailing slashes are removed, so 'base//' still yields 'base/yj?op=PcloginCheck' without a
    // doubled slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/yj"));
    url.setQuery(QStringLiteral("op=PcloginCheck"));
    return url;
}

QNetworkRequest buildRequest(const QString &baseUrl)
{
    QNetworkRequest request(loginUrl(baseUrl));
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("Accept-Language", "zh-CN,zh;q=0.9");
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/63.0.3239.132 Safari/537.36");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // A transfer that stalls for 15 seconds is aborted, so finished fires with an error instead of
    // waiting indefinitely.
    request.setTransferTimeout(15000);
    return request;
}

QByteArray buildBody(const QString &user, const QString &password)
{
    // Percent-encoding keeps '&' or '=' in a name or password from splitting the fields: 'a&b' is
    // sent as 'a%26b'.
    return "userName=" + QUrl::toPercentEncoding(user) + "&userPw=" + QUrl::toPercentEncoding(password);
}

Result parseReply(const QByteArray &body)
{
    Result result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        result.errorText = QStringLiteral("登录服务的回复无法解析: %1").arg(error.errorString());
        return result;
    }
    if (!document.isObject()) {
        result.errorText = QStringLiteral("登录服务的回复不是 JSON 对象");
        return result;
    }
    // Any JSON object counts as success; a missing user_yuming leaves serverName empty rather than
    // failing.
    result.ok = true;
    result.serverName = document.object().value(QStringLiteral("user_yuming")).toString();
    return result;
}

} // namespace weblogin

WebLoginClient::WebLoginClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(new QNetworkCookieJar(m_network));
}

void WebLoginClient::start(const QString &baseUrl, const QString &user, const QString &password)
{
    // A call made while a reply is pending is ignored, new credentials included.
    if (m_reply)
        return;
    m_reply = m_network->post(weblogin::buildRequest(baseUrl), weblogin::buildBody(user, password));
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply *reply = m_reply;
        // Cleared before emitting, so a finished handler may call start again; deleteLater keeps
        // the reply readable for the rest of this lambda.
        m_reply = nullptr;
        reply->deleteLater();
        weblogin::Result result;
        if (reply->error() != QNetworkReply::NoError)
            result.errorText = reply->errorString();
        else
            result = weblogin::parseReply(reply->readAll());
        emit finished(result);
    });
}
