// The optional-question requests of the key and repair windows, managers
// only:
//  - "setting&getXuanzuoNameList&P&S" (多选答案设定 with 关联选做): the names
//    of the subject's optional groups, <[22][23]>, then every question's
//    scanned mark, {22;A}{23;B};
//  - "setting&getXuanzuoDetailList&P&S" (选做填涂缺失处理): one
//    <([22][23])(22:A,23:B)> element per optional group (the second text,
//    not shown, is the question-to-mark mapping);
//  - "setting&processXuanzuoEmpty&P&S&<group;question>..." (多选一) and
//    "setting&processDuoXuanzuo&P&S&<question>..." (多选多): the decision is
//    checked against the groups, stored, and the subject's objective scores
//    follow it (see server/docs/objective-scoring.md); answered with the
//    success word "processXuanzuoEmptysuccess" / "processDuoXuanzuosuccess",
//    or "processXuanzuoEmpty&failure&" and the reason in Chinese.
//
// Replies with nothing to list are one blank: a frame of no bytes is not
// delivered as a reply.
#include "server/exam/objectiverescore.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/rescorerequest.h"
#include "server/protocol/templatefields.h"
#include "server/protocol/xuanzuorepairfields.h"
#include "server/serverlog.h"

namespace moheng::server {

namespace {

const QString Nothing = QStringLiteral(" ");

std::optional<QList<OptionalGroup>> groupsOf(RequestContext &context, const BareSubjectRef &ref)
{
    const auto groups = subjectOptionalGroups(context.sheets(), ref.project, ref.subject);
    if (!groups)
        qCWarning(lcServer) << "reading the optional groups failed:" << context.sheets().lastError();
    return groups;
}

void nameList(RequestContext &context)
{
    const auto ref = decodeSubjectRef(context.fields());
    const auto groups = ref ? groupsOf(context, *ref.value) : std::nullopt;
    if (!groups || groups->isEmpty()) {
        context.reply(Nothing);
        return;
    }
    QString names, marks;
    for (const OptionalGroup &group : *groups) {
        names += QLatin1Char('<') + group.name + QLatin1Char('>');
        for (const auto &[question, mark] : group.marks)
            marks += QLatin1Char('{') + question + QLatin1Char(';') + mark + QLatin1Char('}');
    }
    context.reply(names + marks);
}

void detailList(RequestContext &context)
{
    const auto ref = decodeSubjectRef(context.fields());
    const auto groups = ref ? groupsOf(context, *ref.value) : std::nullopt;
    if (!groups || groups->isEmpty()) {
        context.reply(Nothing);
        return;
    }
    QString reply;
    for (const OptionalGroup &group : *groups) {
        QStringList mapping;
        for (const auto &[question, mark] : group.marks)
            mapping << question + QLatin1Char(':') + mark;
        reply += QStringLiteral("<(%1)(%2)>").arg(group.name, mapping.join(QLatin1Char(',')));
    }
    context.reply(reply);
}

void decide(RequestContext &context, RepairKind kind)
{
    const QString word = kind == RepairKind::OneOfMany ? QStringLiteral("processXuanzuoEmpty")
                                                       : QStringLiteral("processDuoXuanzuo");
    const auto refuse = [&](const QString &reason) {
        qCInfo(lcServer) << "optional-mark repair refused:" << reason;
        context.reply(word + QStringLiteral("&failure&") + reason);
    };
    const auto ref = decodeSubjectRef(context.fields());
    if (!ref) {
        refuse(ref.error);
        return;
    }
    const BareSubjectRef &subject = *ref.value;
    const auto groups = groupsOf(context, subject);
    if (!groups) {
        refuse(QStringLiteral("读取选做题失败"));
        return;
    }
    const auto decision = decodeRepairItems(kind, context.field(4), *groups);
    if (!decision) {
        refuse(decision.error);
        return;
    }
    if (!context.sheets().storeOptionalRepair(subject.project, subject.subject,
            {repairKindWord(kind), encodeRepairItems(*decision.value), context.session().user})) {
        qCWarning(lcServer) << "storing a repair decision failed:" << context.sheets().lastError();
        refuse(QStringLiteral("保存处理结果失败"));
        return;
    }
    requestObjectiveRescore(context, subject.project, subject.subject);
    context.reply(word + QStringLiteral("success"));
}

} // namespace

void registerXuanzuoHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    table.add(setting, QStringLiteral("getXuanzuoNameList"), Access::Manager, nameList, refused);
    table.add(setting, QStringLiteral("getXuanzuoDetailList"), Access::Manager, detailList, refused);
    table.add(
        setting, QStringLiteral("processXuanzuoEmpty"), Access::Manager,
        [](RequestContext &context) { decide(context, RepairKind::OneOfMany); },
        QStringLiteral("processXuanzuoEmpty&failure&没有权限"));
    table.add(
        setting, QStringLiteral("processDuoXuanzuo"), Access::Manager,
        [](RequestContext &context) { decide(context, RepairKind::ManyOfMany); },
        QStringLiteral("processDuoXuanzuo&failure&没有权限"));
}

} // namespace moheng::server
