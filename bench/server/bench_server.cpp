// Server costs, each as a ratio to a baseline measured in the same run:
//  - request decoding: cutting a stream of typical request lines (and block
//    requests) arriving in socket-sized chunks, against finding the same
//    line ends with memchr;
//  - a password check: PBKDF2-SHA256 through OpenSSL as the server uses it,
//    against Qt's own PBKDF2 at the same iteration count (the server's one
//    thread is busy for this long at every login).
#include "server/protocol/requestdecoder.h"
#include "server/storage/passwordhash.h"

#include <QPasswordDigestor>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace moheng::server;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

constexpr qsizetype Chunk = 64 * 1024;

QByteArray requestStream(int lines)
{
    QByteArray stream;
    for (int i = 0; i < lines; ++i) {
        stream += "yuejuan&score&" + QByteArray::number(i % 97) + "&2024&yw&" + QByteArray::number(i)
                  + "&<1;120;340;good><2;80;60;5>\r\n";
    }
    return stream;
}

// Plays the connection: append each chunk, decode everything complete.
double timeDecoder(const QByteArray &stream, int expected)
{
    const auto start = Clock::now();
    QByteArray buffer;
    qsizetype consumed = 0;
    int requests = 0;
    for (qsizetype offset = 0; offset < stream.size(); offset += Chunk) {
        buffer.append(stream.mid(offset, Chunk));
        for (;;) {
            const DecodeResult result = decodeRequest(QByteArrayView(buffer).sliced(consumed), false);
            if (result.status != DecodeResult::Status::Ok)
                break;
            consumed += result.size;
            ++requests;
        }
        buffer.remove(0, consumed);
        consumed = 0;
    }
    const double t = seconds(Clock::now() - start);
    if (requests != expected)
        std::fprintf(stderr, "decoded %d of %d requests\n", requests, expected);
    return t;
}

double timeMemchr(const QByteArray &stream, int expected)
{
    const auto start = Clock::now();
    int lines = 0;
    const char *p = stream.constData();
    const char *end = p + stream.size();
    while (const void *lf = std::memchr(p, '\n', size_t(end - p))) {
        p = static_cast<const char *>(lf) + 1;
        ++lines;
    }
    const double t = seconds(Clock::now() - start);
    if (lines != expected)
        std::fprintf(stderr, "found %d of %d lines\n", lines, expected);
    return t;
}

template <typename F>
double best(int rounds, F f)
{
    double t = 1e9;
    for (int i = 0; i < rounds; ++i)
        t = std::min(t, f());
    return t;
}

} // namespace

int main()
{
    const int lines = 200000;
    const QByteArray stream = requestStream(lines);
    const double decoder = best(5, [&] { return timeDecoder(stream, lines); });
    const double baseline = best(5, [&] { return timeMemchr(stream, lines); });
    std::printf("request decoding: %d lines, %.1f MB: %.1f ms, memchr baseline %.2f ms, ratio %.1f (%.0f ns a request)\n",
                lines, stream.size() / 1e6, decoder * 1e3, baseline * 1e3, decoder / baseline, decoder / lines * 1e9);

    const QString hash = hashPassword(QStringLiteral("907718"));
    const double check = best(5, [&] {
        const auto start = Clock::now();
        verifyPassword(QStringLiteral("907718"), hash);
        return seconds(Clock::now() - start);
    });
    const double qt = best(3, [&] {
        const auto start = Clock::now();
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "907718", QByteArray(16, 's'),
                                           DefaultPasswordIterations, 32);
        return seconds(Clock::now() - start);
    });
    std::printf("password check (%d iterations): %.1f ms, Qt PBKDF2 baseline %.1f ms, ratio %.2f\n",
                DefaultPasswordIterations, check * 1e3, qt * 1e3, check / qt);
    return 0;
}
