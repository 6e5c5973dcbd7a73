#pragma once
// The whole examinee roster of a grade as the server sends it for export: a
// zlib stream (RFC 1950) of GBK text holding one record a examinee,
// "[" exam number "," name "," school "," class "," track code "," room ","
// seat "]", with nothing between records. Both ends use this one layout: the
// server writes it, the examinee window reads it.
//
// Values cannot hold "[", "]" or ",": the server refuses such values when a
// roster is stored, so every stored roster can be written this way.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng {

struct RosterRecord
{
    QString examNumber;
    QString name;
    QString school;
    QString className;
    int track = 0;
    QString room;
    QString seat;
    bool operator==(const RosterRecord &) const = default;
};

// The largest roster text accepted when inflating: far above any real
// grade (50,000 examinees take about 3 MB), far below what would exhaust
// memory when a stream inflates without end.
constexpr qint64 MaxRosterTextBytes = qint64(64) << 20;

struct RosterStreamResult
{
    QList<RosterRecord> records;
    QString error; // empty on success; a reason fit for a message box
    bool ok() const { return error.isEmpty(); }
};

// Empty optional when a value holds "[", "]" or ",", which the layout cannot
// carry, or the stream could not be made.
std::optional<QByteArray> encodeRosterStream(const QList<RosterRecord> &records);
// Reads the stream whole or not at all: a cut, corrupt or oversized stream,
// bytes after its end, or a record out of shape gives an error and no
// records.
RosterStreamResult decodeRosterStream(const QByteArray &stream, qint64 maxTextBytes = MaxRosterTextBytes);

// The record text without compression (tests and the fuzz target).
QByteArray rosterText(const QList<RosterRecord> &records);
RosterStreamResult parseRosterText(const QByteArray &text);

} // namespace moheng
