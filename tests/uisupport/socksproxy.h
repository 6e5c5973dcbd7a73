#pragma once
// A real SOCKS server (Debian's dante) on loopback for proxy tests.

#include <QProcess>
#include <QTemporaryDir>

class SocksProxy
{
public:
    SocksProxy() = default;
    ~SocksProxy();
    static bool available();
    // Starts the server on a free loopback port; false with errorText() if it fails.
    bool start();
    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }
    // What the server logged so far (one line per relayed connection).
    QString output();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QString m_output;
};
