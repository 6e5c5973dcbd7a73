#pragma once
// A small HTTP/1.1 request parser for the server's web pages. Like the
// request decoder it is a pure function of the bytes received so far:
// Ok with the request's size, Incomplete, or Error with the status to answer.
// Sizes are capped; chunked bodies are not accepted (clients send a length).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace moheng::server {

struct HttpLimits
{
    qsizetype maxHeaderBytes = 16 * 1024; // request line and headers
    int maxHeaderCount = 100;
    qsizetype maxBodyBytes = 1024 * 1024;
};

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent, for example "/yj?op=PcloginCheck"
    QByteArray path;   // target before "?"
    QByteArray query;  // target after "?", without it
    int minorVersion = 1;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool keepAlive() const;
};

struct HttpParseResult
{
    enum class Status { Ok, Incomplete, Error };
    Status status = Status::Incomplete;
    qsizetype size = 0;   // Ok: bytes of the request, body included
    int errorStatus = 0;  // Error: 400, 413, 431, 501 or 505
    QString error;        // Error: why, for the log
    HttpRequest request;
};

HttpParseResult parseHttpRequest(QByteArrayView bytes, const HttpLimits &limits = {});

// Decodes an application/x-www-form-urlencoded text (also a query string):
// pairs split at "&", name and value at the first "=", "+" as a space,
// %XX as a byte, then UTF-8. A malformed escape is kept as it is.
QList<QPair<QString, QString>> decodeForm(QByteArrayView text);
// The value of the first pair named name; empty when absent.
QString formValue(const QList<QPair<QString, QString>> &form, const QString &name);

} // namespace moheng::server
