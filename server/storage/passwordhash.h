#pragma once
// Passwords are kept only as salted PBKDF2-SHA256 hashes. The stored text
// names the algorithm and the iteration count, so the count can be raised
// later and old hashes still verify:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>

#include <QString>

namespace moheng::server {

// 100 000 iterations cost about 30 ms with OpenSSL on this project's machines
// (benchmarked in bench/server); the server checks them on worker threads
// (accounts/loginservice.h), so its event thread never waits for one.
constexpr int DefaultPasswordIterations = 100000;

// A new hash with a random 16-byte salt.
QString hashPassword(const QString &password, int iterations = DefaultPasswordIterations);
// True when password matches the stored hash; false for any malformed hash.
// Compares in constant time.
bool verifyPassword(const QString &password, const QString &storedHash);
// True when the stored hash uses fewer iterations than the current default,
// so a successful login should store a fresh hash.
bool needsRehash(const QString &storedHash);
// Burns the time of one verification, so an unknown account name takes as
// long to refuse as a wrong password.
void verifyAgainstDummy(const QString &password);
// A random password of length characters from an alphabet without
// look-alikes or characters that cannot travel in a request field.
QString generatePassword(int length = 16);

} // namespace moheng::server
