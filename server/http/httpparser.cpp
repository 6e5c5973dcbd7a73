/*
 * Turns the bytes a connection has buffered into one HTTP request, reports that more bytes are
 * needed, or gives the status to refuse with. parseHttpRequest finds the blank line that ends the
 * headers, checks the request line through parseRequestLine, walks the header lines, then takes
 * the body length from Content-Length and waits until that many body bytes follow. It keeps no
 * state between calls, so the caller passes its whole buffer each time and drops result.size bytes
 * on success. decodeForm and formValue read form bodies and query strings on their own.
 */
#include "server/http/httpparser.h"

namespace moheng::server {

namespace {

// The blank line that ends the header section; its four bytes count toward the header cap and are
// skipped to reach the body.
constexpr QByteArrayView HeaderEnd("\r\n\r\n");

bool isTokenChar(char c)
{
    // Token characters are visible ASCII other than the listed separators, so control bytes,
    // space, DEL and every byte of 0x80 or above are refused.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return !QByteArrayView("\"(),/:;<=>?@[\\]{}").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

HttpParseResult error(int status, const QString &why)
{
    HttpParseResult result;
    result.status = HttpParseResult::Status::Error;
    result.errorStatus = status;
    result.error = why;
    return result;
}

QByteArrayView trimOws(QByteArrayView text)
{
    // Only space and tab count as optional whitespace; any other byte around a header value is
    // kept.
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// Fills method, target and version from the request line; an error status
// (with why) when it is not one.
int parseRequestLine(QByteArrayView line, HttpRequest &request, QString &why)
{
    const qsizetype first = line.indexOf(' ');
    // second is an index into the text after the first space, not into line: for "GET /yj?op=x
    // HTTP/1.1" first is 3 and second is 8, so the target is 8 bytes from position 4 and the
    // version starts at 13.
    const qsizetype second = first < 0 ? -1 : line.sliced(first + 1).indexOf(' ');
    if (first < 0 || second < 0) {
        why = QStringLiteral("malformed request line");
        return 400;
    }
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, second);
    const QByteArrayView version = line.sliced(first + 1 + second + 1);
    if (!isToken(method)) {
        why = QStringLiteral("malformed method");
        return 400;
    }
    if (target.isEmpty() || target[0] != '/') {
        why = QStringLiteral("only paths are served");
        return 400;
    }
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            why = QStringLiteral("control character in the target");
            return 400;
        }
    }
    // Any other HTTP/ version, such as HTTP/2.0, is answered 505; a version not starting with
    // HTTP/ is malformed.
    if (version == "HTTP/1.1") {
        request.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        request.minorVersion = 0;
    } else if (version.startsWith("HTTP/")) {
        why = QStringLiteral("unsupported HTTP version");
        return 505;
    } else {
        why = QStringLiteral("malformed HTTP version");
        return 400;
    }
    request.method = method.toByteArray();
    request.target = target.toByteArray();
    const qsizetype question = target.indexOf('?');
    request.path = (question < 0 ? target : target.first(question)).toByteArray();
    request.query = question < 0 ? QByteArray() : target.sliced(question + 1).toByteArray();
    return 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString decodeComponent(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "+" always becomes a space; a "%" without two hex digits after it is copied as it is,
        // so "%4" stays "%4" while "%41" becomes one byte.
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // Linear search in arrival order, so a repeated header yields its first value.
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    const QByteArray connection = header("Connection").toLower();
    bool close = false, keep = false;
    for (const QByteArray &token : connection.split(',')) {
        const QByteArray t = token.trimmed();
        close = close || t == "close";
        keep = keep || t == "keep-alive";
    }
    // HTTP/1.1 stays open unless a close token is present; HTTP/1.0 stays open only with
    // keep-alive and no close, so "keep-alive, close" closes either way.
    return minorVersion >= 1 ? !close : keep && !close;
}

HttpParseResult parseHttpRequest(QByteArrayView bytes, const HttpLimits &limits)
{
    // Only the first blank line counts; bytes after it belong to the body or to the next request.
    const qsizetype headEnd = bytes.indexOf(HeaderEnd);
    if (headEnd < 0) {
        // Refuse a bad request line as soon as it is complete, and a header
        // section that outgrows the cap before it ends.
        const qsizetype lineEnd = bytes.indexOf("\r\n");
        if (lineEnd >= 0) {
            HttpRequest scratch;
            QString why;
            if (const int status = parseRequestLine(bytes.first(lineEnd), scratch, why))
                return error(status, why);
        }
        if (bytes.size() > limits.maxHeaderBytes)
            return error(431, QStringLiteral("header section larger than %1 bytes").arg(limits.maxHeaderBytes));
        return {};
    }
    // The cap includes the final CRLFCRLF: with the default 16384, a blank line found at offset
    // 16381 makes 16385 bytes and gets 431 even though the head is complete.
    if (headEnd + HeaderEnd.size() > limits.maxHeaderBytes)
        return error(431, QStringLiteral("header section larger than %1 bytes").arg(limits.maxHeaderBytes));

    HttpParseResult result;
    HttpRequest &request = result.request;
    const QByteArrayView head = bytes.first(headEnd);
    qsizetype lineStart = 0;
    qsizetype lineEnd = head.indexOf("\r\n");
    if (lineEnd < 0)
        lineEnd = head.size();
    QString why;
    if (const int status = parseRequestLine(head.sliced(0, lineEnd), request, why))
        return error(status, why);

    QByteArray contentLength;
    bool hasContentLength = false;
    while (lineEnd < head.size()) {
        // Each pass starts past the CRLF that ended the previous line; the last line runs to the
        // end of head, which stops before the blank line.
        lineStart = lineEnd + 2;
        lineEnd = head.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        // A line starting with whitespace would be obsolete line folding; it is refused rather
        // than joined to the header before it.
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t')
            return error(400, QStringLiteral("folded or empty header line"));
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            return error(400, QStringLiteral("stray line break in a header"));
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return error(400, QStringLiteral("malformed header"));
        // The count is checked before appending, so exactly maxHeaderCount headers pass and one
        // more gives 431.
        if (request.headers.size() >= limits.maxHeaderCount)
            return error(431, QStringLiteral("more than %1 headers").arg(limits.maxHeaderCount));
        const QByteArray name = line.first(colon).toByteArray();
        const QByteArray value = trimOws(line.sliced(colon + 1)).toByteArray();
        // Repeating Content-Length with the same value is tolerated; differing values would leave
        // the body length ambiguous.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            if (hasContentLength && value != contentLength)
                return error(400, QStringLiteral("conflicting Content-Length headers"));
            hasContentLength = true;
            contentLength = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Any Transfer-Encoding, chunked or not, is refused, so the body length comes only
            // from Content-Length.
            return error(501, QStringLiteral("transfer codings are not accepted"));
        }
        request.headers.append({name, value});
    }

    qsizetype bodyLength = 0;
    if (hasContentLength) {
        if (contentLength.isEmpty())
            return error(400, QStringLiteral("empty Content-Length"));
        for (char c : contentLength) {
            if (c < '0' || c > '9')
                return error(400, QStringLiteral("malformed Content-Length"));
        }
        // Fifteen digits at most keeps toLongLong within 64 bits, so an overlong number is refused
        // as too large instead of overflowing.
        if (contentLength.size() > 15)
            return error(413, QStringLiteral("body too large"));
        bodyLength = contentLength.toLongLong();
        if (bodyLength > limits.maxBodyBytes)
            return error(413, QStringLiteral("body larger than %1 bytes").arg(limits.maxBodyBytes));
    }
    const qsizetype bodyStart = headEnd + HeaderEnd.size();
    // Without Content-Length the body is empty and the request ends at the blank line; otherwise
    // the result stays Incomplete until the whole body is buffered.
    if (bytes.size() - bodyStart < bodyLength)
        return {};
    request.body = bytes.sliced(bodyStart, bodyLength).toByteArray();
    result.status = HttpParseResult::Status::Ok;
    // size tells the caller how many buffered bytes this request used; anything after it is a
    // pipelined next request.
    result.size = bodyStart + bodyLength;
    return result;
}

QList<QPair<QString, QString>> decodeForm(QByteArrayView text)
{
    QList<QPair<QString, QString>> pairs;
    qsizetype start = 0;
    // "<=" lets the loop take the piece after the last "&"; empty pieces are skipped, so "a=1&&b"
    // gives (a, 1) and (b, empty), and an empty text gives no pairs.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView piece = text.sliced(start, end - start);
        if (!piece.isEmpty()) {
            // Only the first "=" splits, so "k=a=b" has the value "a=b".
            const qsizetype equals = piece.indexOf('=');
            if (equals < 0)
                pairs.append({decodeComponent(piece), QString()});
            else
                pairs.append({decodeComponent(piece.first(equals)), decodeComponent(piece.sliced(equals + 1))});
        }
        start = end + 1;
    }
    return pairs;
}

QString formValue(const QList<QPair<QString, QString>> &form, const QString &name)
{
    for (const auto &pair : form) {
        if (pair.first == name)
            return pair.second;
    }
    return {};
}

} // namespace moheng::server
