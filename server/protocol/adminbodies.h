#pragma once
// The lists the administration windows send back whole, as block bodies
// (already decoded from GBK): projects ("<xm>id#name#grade#subjects#state</xm>"
// per row), grade and subject names ("<grade>..</grade>", "<subject>..</subject>")
// and one subject's streams ("<kmfk><kemu>subject</kemu><fk>stream</fk>..</kmfk>").
//
// The lists travel as tagged text without escaping, so a value holding a tag
// bracket, "&", "#" or ";" would shift every later record once stored and
// sent out again. A body is therefore taken whole or refused whole: a refused
// body names why, and the stored list stays as it was.
//
// Pure functions: no storage, no sockets.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

constexpr int MaxListRows = 10000;
constexpr int MaxListNameLength = 100;
constexpr int MaxProjectSubjectsLength = 2000;

// A decoded body, or why it was refused.
template <typename T> struct BodyResult
{
    std::optional<T> value;
    QString error;

    explicit operator bool() const { return value.has_value(); }
    static BodyResult refused(const QString &why) { return {std::nullopt, why}; }
};

struct ProjectRow
{
    QString id;
    QString name;
    QString grade;
    QString subjects; // "name;name;" as the project window keeps it
    QString state;
    bool operator==(const ProjectRow &other) const = default;
};

struct SubjectStreams
{
    QString subject;
    QStringList streams;
    bool operator==(const SubjectStreams &other) const = default;
};

// Every row of a project save. Ids are decimal (at most 12 digits) and unique
// within the list; the other values are clean. An empty body is an empty list.
BodyResult<QList<ProjectRow>> decodeProjectList(const QString &body);

// A grade or subject save: every "<tag>name</tag>", nothing else. Names are
// clean and not blank; a subject keeps the blanks it was typed with.
BodyResult<QStringList> decodeNameList(const QString &body, const QString &tag);

// A subject's streams: the subject and at least one stream, no stream twice.
// Whether the subject and streams exist is for the caller to check.
BodyResult<SubjectStreams> decodeSubjectStreams(const QString &body);

// "setting&GetkemuFenkeList&SUBJECT": the subject whose streams are asked
// for, as sent; not empty and not longer than a stored name.
BodyResult<QString> decodeSubjectStreamsRequest(const QStringList &fields);

// The encodings the server's own replies use for the same lists, so a decoded
// list written out again reads back the same.
QString encodeTagged(const QString &tag, const QStringList &values);
QString encodeProjectList(const QList<ProjectRow> &rows);

} // namespace moheng::server
