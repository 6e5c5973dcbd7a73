// The question-group window's requests: the project list
// ("setting&getXmList"), the template page of one side
// ("setting&getTemplateImage_front&P&S" / "_back") and its save
// ("saving_tizu&P&S", "saving_tizu_login_success", then the block request
// "setting&saving_tizu_front" or "_back" with the page), and the scanned
// optional-question marks ("setting&getXuanzuoList&P&S"). Managers and the
// administrator only.
//
// A save derives the question groups from the page and stores page and
// groups in one transaction; the sheets are then cut again for the groups
// that are new or moved, off the event thread (exam/regionrecutter.h). A
// save the server cannot take is answered "saving_tizu_refused&" and the
// reason in Chinese, and nothing stored changes.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "server/exam/regionrecutter.h"
#include "server/exam/templatesave.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/rescorerequest.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/templatefields.h"
#include "server/protocol/templatepage.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"
#include "server/storage/sheetstore.h"

namespace moheng::server {

namespace {

const QString RefusedWord = QStringLiteral("saving_tizu_refused");
constexpr int TemplateWordLength = 40;
constexpr int TemplateNameLength = 80;

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

// The project's record when it exists and has that subject.
std::optional<ProjectRecord> projectWith(RequestContext &context, const BareSubjectRef &ref)
{
    const auto projects = context.lists().projects();
    if (!projects)
        return std::nullopt;
    for (const ProjectRecord &project : *projects) {
        if (project.name == ref.project && project.subjects.split(QLatin1Char(';')).contains(ref.subject))
            return project;
    }
    return std::nullopt;
}

void projectList(RequestContext &context)
{
    const auto projects = context.lists().projects();
    if (!projects) {
        qCWarning(lcServer) << "reading the projects failed:" << context.lists().lastError();
        context.reply(QStringLiteral("getXmList&failure&"));
        return;
    }
    QString list;
    for (const ProjectRecord &project : *projects) {
        list += QStringLiteral("<xm name=\"%1\">").arg(listedProjectName(project.name, project.grade));
        for (const QString &subject : project.subjects.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            list += QStringLiteral("<subject>%1</subject>").arg(subject);
        list += QStringLiteral("</xm>");
    }
    context.reply(QStringLiteral("getXmList&success&") + list);
}

void templateImage(RequestContext &context)
{
    const auto side = templateRequestSide(context.field(1));
    const auto ref = decodeSubjectRef(context.fields());
    const auto notThere = [&context] {
        context.replyBytes(
            marking::paddedGbk(QStringLiteral("getTemplateImageIsNotExist"), TemplateWordLength));
    };
    if (!side || !ref) {
        notThere();
        return;
    }
    const auto page = context.sheets().templatePage(ref.value->project, ref.value->subject, *side);
    if (!page) {
        qCWarning(lcServer) << "reading a template failed:" << context.sheets().lastError();
        notThere();
        return;
    }
    const QByteArray names = toGbk(ref.value->projectAsSent + QLatin1Char('&') + ref.value->subject);
    if (!*page || names.size() > TemplateNameLength) {
        notThere();
        return;
    }
    QByteArray reply
        = marking::paddedGbk(*side == PageSide::Front ? QStringLiteral("getTemplateFrontImagesuccess")
                                                      : QStringLiteral("getTemplateBackImagesuccess"),
            TemplateWordLength);
    reply += names + QByteArray(TemplateNameLength - names.size(), ' ');
    reply += **page;
    context.replyBytes(reply);
}

void saveTemplate(RequestContext &context, const BareSubjectRef &ref, const ReceivedBlock &block)
{
    const auto refuse = [&context](const QString &reason) {
        qCInfo(lcServer) << "template save refused:" << reason;
        context.reply(RefusedWord + QLatin1Char('&') + reason);
    };
    const auto side = templateSaveSide(block.command);
    if (!side) {
        refuse(QStringLiteral("保存请求不对，模板没有保存。"));
        return;
    }
    TemplateSaveRules rules;
    rules.keepSubQuestions
        = serverSwitch(context.serverConfig(), context.session().host, ServerSwitch::KeepSubQuestions);
    const TemplateSaveOutcome outcome
        = saveTemplatePage(context.sheets(), ref.project, ref.subject, *side, block.body, rules);
    if (!outcome.saved) {
        refuse(outcome.refusal);
        return;
    }
    if (context.services().recutter && !outcome.toCut.isEmpty())
        context.services().recutter->recut(ref.project, ref.subject, outcome.toCut);
    // The objective scores follow the keys on the page just saved. A failure
    // is logged and leaves the old scores whole; the page itself is saved.
    requestObjectiveRescore(context, ref.project, ref.subject);
    const TemplateSummary &summary = outcome.summary;
    context.reply(QStringLiteral("saving_tizu_front_ok&%1&%2&%3&%4")
                      .arg(summary.objectiveCount)
                      .arg(number(summary.objectiveMarks))
                      .arg(summary.subjectiveCount)
                      .arg(number(summary.subjectiveMarks)));
}

void announceTemplateSave(RequestContext &context)
{
    const auto ref = decodeSubjectRef(context.fields(), 1);
    if (!ref) {
        context.reply(RefusedWord + QStringLiteral("&项目或科目不对，模板没有保存。"));
        return;
    }
    if (!projectWith(context, *ref.value)) {
        context.reply(RefusedWord
            + QStringLiteral("&项目“%1”没有科目“%2”，模板没有保存。")
                  .arg(ref.value->project, ref.value->subject));
        return;
    }
    const BareSubjectRef subject = *ref.value;
    context.expectBlock(AnnouncedSave{QStringLiteral("saving_tizu"), subject.project, {}},
        [subject](RequestContext &blockContext, const ReceivedBlock &block) {
            saveTemplate(blockContext, subject, block);
        });
}

void optionalMarks(RequestContext &context)
{
    const auto ref = decodeSubjectRef(context.fields());
    // No marks is one blank, never an empty frame: the reply has no word,
    // and a frame of no bytes is not delivered as a reply.
    const QString none = QStringLiteral(" ");
    if (!ref) {
        context.reply(none);
        return;
    }
    const auto marks = context.sheets().optionalMarks(ref.value->project, ref.value->subject);
    if (!marks) {
        qCWarning(lcServer) << "reading optional marks failed:" << context.sheets().lastError();
        context.reply(none);
        return;
    }
    // A sheet's mark text holds its marks, one letter each ("AC" for two).
    QStringList letters;
    for (const QString &mark : *marks) {
        for (const QChar letter : mark) {
            if (!letter.isSpace() && !letters.contains(letter))
                letters << letter;
        }
    }
    letters.sort();
    QString items;
    for (const QString &mark : letters)
        items += QStringLiteral("<%1>").arg(mark);
    context.reply(items.isEmpty() ? none : items);
}

} // namespace

void registerTemplateHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    table.add(setting, QStringLiteral("getXmList"), Access::Manager, projectList, refused);
    table.add(setting, QStringLiteral("getTemplateImage_front"), Access::Manager, templateImage, refused);
    table.add(setting, QStringLiteral("getTemplateImage_back"), Access::Manager, templateImage, refused);
    table.add(setting, QStringLiteral("getXuanzuoList"), Access::Manager, optionalMarks, refused);
    table.add(QStringLiteral("saving_tizu"), QString(), Access::Manager, announceTemplateSave,
        RefusedWord + QStringLiteral("&没有权限"));
}

} // namespace moheng::server
