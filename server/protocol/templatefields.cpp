/*
 * Converts project names between the listed "name(grade)" form and the bare name, decodes a
 * project-and-subject pair with the grade dropped, and maps the template request and save commands
 * to a page side.
 */
#include "server/protocol/templatefields.h"

#include <QRegularExpression>

namespace moheng::server {

QString bareProjectName(const QString &wireName)
{
    // The lazy capture keeps everything before the last bracketed tail, whose inside may hold no
    // bracket of either width. "Final (G2)" gives "Final" and "A(B)(C)" gives "A(B)"; a name
    // without such a tail comes back trimmed.
    static const QRegularExpression grade(QStringLiteral("^(.*?)\\s*[(（][^()（）]*[)）]\\s*$"));
    const QString name = wireName.trimmed();
    const auto match = grade.match(name);
    return match.hasMatch() ? match.captured(1).trimmed() : name;
}

QString listedProjectName(const QString &name, const QString &grade)
{
    const QString g = grade.trimmed();
    // A grade holding a bracket is left out, so bareProjectName can always strip the appended part
    // again: Final with grade G2 lists as "Final(G2)".
    if (g.isEmpty() || g.contains(QRegularExpression(QStringLiteral("[()（）]"))))
        return name;
    return QStringLiteral("%1(%2)").arg(name, g);
}

BodyResult<BareSubjectRef> decodeSubjectRef(const QStringList &fields, int first)
{
    using Result = BodyResult<BareSubjectRef>;
    if (fields.size() < first + 2)
        return Result::refused(QStringLiteral("project and subject missing"));
    BareSubjectRef ref;
    ref.projectAsSent = fields[first].trimmed();
    ref.project = bareProjectName(ref.projectAsSent);
    ref.subject = fields[first + 1].trimmed();
    if (ref.project.isEmpty() || ref.subject.isEmpty())
        return Result::refused(QStringLiteral("empty project or subject"));
    // The length limit applies to the project as sent, grade included.
    if (ref.projectAsSent.size() > MaxListNameLength || ref.subject.size() > MaxListNameLength)
        return Result::refused(QStringLiteral("project or subject too long"));
    return {ref, {}};
}

std::optional<PageSide> templateRequestSide(const QString &operation)
{
    if (operation == QLatin1String("getTemplateImage_front"))
        return PageSide::Front;
    if (operation == QLatin1String("getTemplateImage_back"))
        return PageSide::Back;
    return std::nullopt;
}

std::optional<PageSide> templateSaveSide(const QString &command)
{
    if (command == QLatin1String("setting&saving_tizu_front"))
        return PageSide::Front;
    if (command == QLatin1String("setting&saving_tizu_back"))
        return PageSide::Back;
    return std::nullopt;
}

} // namespace moheng::server
