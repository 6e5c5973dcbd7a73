/*
 * Turns passwords into stored text of four '$'-separated fields and checks them against it.
 * hashPassword draws a salt, derives a key with PBKDF2-HMAC-SHA256 through OpenSSL and writes
 * scheme, iterations, salt and key; verifyPassword and needsRehash read that text back through
 * parse. verifyAgainstDummy and generatePassword build on the same helpers.
 */
#include "server/storage/passwordhash.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace moheng::server {

namespace {

constexpr int SaltLength = 16;
constexpr int KeyLength = 32;
const QLatin1StringView Scheme("pbkdf2-sha256");

// An empty array when OpenSSL reports failure, so the caller's size check against KeyLength
// rejects it.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(KeyLength, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), KeyLength,
                                     reinterpret_cast<unsigned char *>(key.data()));
    return ok == 1 ? key : QByteArray();
}

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // Fills whole 32-bit words only, so n must be a multiple of 4 or the last bytes stay
    // uninitialized; hashPassword's static_assert holds SaltLength to that.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), n / 4);
    return bytes;
}

struct ParsedHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parse(const QString &stored, ParsedHash &out)
{
    // A stored text with a fifth '$' or one missing gives a part count other than 4 and is
    // refused.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    // Caps the count so a stored hash cannot make one verification run for an unbounded time.
    if (!ok || out.iterations < 1 || out.iterations > 100'000'000)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Any base64 error, an empty salt, or a key not exactly 32 bytes long makes the hash
    // malformed.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != KeyLength)
        return false;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return true;
}

} // namespace

QString hashPassword(const QString &password, int iterations)
{
    static_assert(SaltLength % 4 == 0);
    const QByteArray salt = randomBytes(SaltLength);
    const QByteArray key = derive(password, salt, iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(Scheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool verifyPassword(const QString &password, const QString &storedHash)
{
    ParsedHash parsed;
    if (!parse(storedHash, parsed))
        return false;
    const QByteArray key = derive(password, parsed.salt, parsed.iterations);
    return key.size() == KeyLength && CRYPTO_memcmp(key.constData(), parsed.key.constData(), KeyLength) == 0;
}

bool needsRehash(const QString &storedHash)
{
    ParsedHash parsed;
    // A malformed hash also counts as needing a new one.
    return !parse(storedHash, parsed) || parsed.iterations < DefaultPasswordIterations;
}

void verifyAgainstDummy(const QString &password)
{
    // Hashed once, at the first call, with the default iterations, so each later call costs one
    // full verification; its result is ignored.
    static const QString dummy = hashPassword(QStringLiteral("unused"));
    verifyPassword(password, dummy);
}

QString generatePassword(int length)
{
    static const QLatin1StringView alphabet("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]);
    return password;
}

} // namespace moheng::server
