#pragma once
// The server's configuration file, read by "moheng-server --config FILE":
// one option a line as KEY=VALUE, the keys being the long options of the
// command line without their dashes ("tcp-port=6666"). A switch takes true
// or false ("demo=true"). Lines starting with # and blank lines are skipped;
// spaces around the key and the value are dropped, and everything after the
// first "=" is the value, so a password may hold "=" or "#". The command
// line overrides the file. Messages name keys and line numbers only, never
// a value: the file may hold the administrator's password.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::server {

struct ConfigKey
{
    QString name; // the long option, without "--"
    bool takesValue = true; // false: a switch
};

struct ConfigEntry
{
    QString key;
    QString value; // a switch's is "true" or "false"
    int line = 0;
    bool isSwitch = false;
};

struct ConfigFile
{
    QList<ConfigEntry> entries; // in the file's order
    QString error; // empty when the whole file reads
};

// Reads the text of a configuration file against the keys it may set;
// errors start with "line N: ".
ConfigFile parseConfigText(const QByteArray &text, const QList<ConfigKey> &keys);

// Reads the file; errors start with "PATH, line N: " or say why it cannot
// be read.
ConfigFile readConfigFile(const QString &path, const QList<ConfigKey> &keys);

// The entries as command-line arguments ("--key=value"; a switch set to
// true as "--key", one set to false as nothing).
QStringList configArguments(const QList<ConfigEntry> &entries);

} // namespace moheng::server
