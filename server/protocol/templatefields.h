#pragma once
// The question-group window's requests: the template page of one side
// ("setting&getTemplateImage_front&P&S", "..._back&P&S"), the save announce
// ("saving_tizu&P&S"), the scanned optional-question marks
// ("setting&getXuanzuoList&P&S"), and how a project is named on the wire.
//
// Project names on the wire: the project list ("setting&getXmList") lists a
// project as its name followed by its grade in round brackets, e.g.
// 期末联考(高二), because several windows read the grade from there; the
// project window and the marking tree use the bare name. Project names may
// not contain round brackets, so every request that names a project is
// accepted in either form: a trailing bracketed part is the grade and is
// dropped (full-width brackets too).
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/storage/sheetstore.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

// The bare project name of a name as a window sends it.
QString bareProjectName(const QString &wireName);
// How the project list names a project: "name(grade)", or the bare name
// when it has no grade.
QString listedProjectName(const QString &name, const QString &grade);

// A project and subject with the project's grade dropped (the marking
// requests' SubjectRef keeps the project as sent).
struct BareSubjectRef
{
    QString project; // bare
    QString subject;
    QString projectAsSent; // echoed in the template reply
    bool operator==(const BareSubjectRef &other) const = default;
};

// Fields 2 and 3 (counted from 0) of a request: project and subject, neither
// empty nor longer than a stored name, with the bracketed grade dropped.
BodyResult<BareSubjectRef> decodeSubjectRef(const QStringList &fields, int first = 2);

// "getTemplateImage_front" or "getTemplateImage_back" (field 1).
std::optional<PageSide> templateRequestSide(const QString &operation);
// The block command of a template save: "setting&saving_tizu_front" or
// "setting&saving_tizu_back".
std::optional<PageSide> templateSaveSide(const QString &command);

} // namespace moheng::server
