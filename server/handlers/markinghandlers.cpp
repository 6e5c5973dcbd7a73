// Marking: "getyuejuaninfo&main&form" (the groups a user may mark) and the
// "yuejuan&..." requests of the workstation: the next paper, scores, the
// review walk, exceptional papers. Every request names its group by project,
// subject and page key; a user not assigned to that group gets nothing.
// When nothing is left for a marker, "isover" N tells him how many papers he
// could still mark that others hold at the moment; a marker at his quota
// (server/docs/exam-model.md, "Who marks what") gets "isover" 0.
// Managers set a subject's excellent-paper level ("setting&CreateGoodSj");
// its markers download those papers as one ZIP ("yuejuan&downGoodSj").
#include "formats/zip/zipwriter.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/markingframes.h"
#include "server/protocol/markingrequests.h"
#include "server/serverlog.h"
#include "server/storage/markingstore.h"
#include "server/storage/settingsstore.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/onlineregistry.h"

#include "core/gbk.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace moheng::server {

namespace {

QString treeText(const QList<MarkingGroup> &groups)
{
    // Projects in order of their first group, subjects likewise.
    QStringList projects;
    QHash<QString, QStringList> subjects;
    for (const MarkingGroup &group : groups) {
        if (!projects.contains(group.project))
            projects << group.project;
        QStringList &list = subjects[group.project];
        if (!list.contains(group.subject))
            list << group.subject;
    }
    QString tree;
    for (const QString &project : projects) {
        tree += QStringLiteral("<xm name=\"%1\">").arg(project);
        for (const QString &subject : subjects.value(project)) {
            tree += QStringLiteral("<subject name=%1>").arg(subject);
            for (const MarkingGroup &group : groups) {
                if (group.project != project || group.subject != subject)
                    continue;
                tree += QStringLiteral("<tizu name=%1><max_score page=%2>%3</max_score></tizu>")
                            .arg(group.name, group.pageKey, group.maxScore);
                tree += QStringLiteral("<tizu yjxx=%1><bc>%2</bc><zntj>%3</zntj></yjxx>")
                            .arg(group.name, group.step, group.smartSubmit);
            }
            tree += QStringLiteral("</subject>");
        }
        tree += QStringLiteral("</xm>");
    }
    return tree;
}

void markingTree(RequestContext &context)
{
    // A marker sees the groups he is assigned to; managers see every group,
    // since the answer-sheet windows name any group for re-marking.
    auto groups = context.session().role == Role::Marker
        ? context.marking().markingGroupsFor(context.session().user)
        : context.marking().allMarkingGroups();
    if (!groups) {
        qCWarning(lcServer) << "reading the marking tree failed:" << context.marking().lastError();
        context.reply(QStringLiteral("getyuejuaninfo&failure"));
        return;
    }
    // The tree has no escaping: a group whose names would break it is left out.
    groups->removeIf([](const MarkingGroup &group) {
        static const QRegularExpression bad(QStringLiteral("[&<>\"]"));
        return (group.project + group.subject + group.name + group.pageKey).contains(bad);
    });
    // The selection window: the user has left any workstation.
    context.session().activity = MarkingActivity::Idle;
    context.reply(QStringLiteral("getyuejuaninfosuccess&") + treeText(*groups));
}

// The group this user marks under the request's project and subject; when
// there is none the refusal is sent and nothing is returned.
std::optional<MarkingGroup> groupOf(RequestContext &context, const GroupRef &ref)
{
    auto group = context.marking().assignedGroup(context.session().user, ref.project, ref.subject, ref.pageKey);
    if (!group)
        context.reply(QStringLiteral("yuejuan&refused"));
    return group;
}

void noteActivity(RequestContext &context, const MarkingGroup &group, MarkingActivity activity)
{
    Session &session = context.session();
    session.activity = activity;
    session.activityProject = group.project;
    session.activitySubject = group.subject;
}

// The total of a score text the group allows, or empty.
std::optional<double> checkedScore(const MarkingGroup &group, const QString &text)
{
    return scoreTotal(group.subQuestions, group.maxScore, text);
}

// When a connection that was shown a paper closes, for whatever reason and
// in whatever order with the marker's other connections, its paper waits
// the grace period for the marker and then goes back to the pool. Each
// connection watches only its own holds.
void holdsWaitOnClose(RequestContext &context)
{
    ClientConnection &connection = context.connection();
    if (context.session().holdsWatched)
        return;
    context.session().holdsWatched = true;
    MarkingStore *storage = &context.marking();
    const int grace = context.services().holdGraceSeconds;
    const quint64 id = connection.id();
    QObject::connect(&connection, &ClientConnection::closed, &connection, [storage, grace, id] {
        if (!storage->holdsWait(id, grace))
            qCWarning(lcServer) << "setting the papers of connection" << id
                                << "aside failed:" << storage->lastError();
    });
}

void sendPaper(RequestContext &context, const MarkingGroup &group)
{
    const QString user = context.session().user;
    noteActivity(context, group, MarkingActivity::Marking);
    // Messages waiting for the marker go out first: the paper handler that
    // will read this reply shows short "MsgAdmin&" frames as messages.
    for (const QByteArray &frame : context.online().takeMessages(user))
        context.connection().sendFrame(frame);
    if (group.stopped) {
        // Marking of the group was switched off: the workstation's end frame,
        // with nothing missed, whatever papers are left.
        context.replyBytes(isOverFrame(0, group.subQuestions));
        return;
    }
    const auto handout = context.marking().nextPaper(group, user, context.connection().id());
    const auto counters = context.marking().markingCounters(group, user);
    if (!handout || !counters) {
        qCWarning(lcServer) << "handing out a paper failed:" << context.marking().lastError();
        context.reply(QStringLiteral("yuejuan&failure"));
        return;
    }
    if (!*handout) {
        // Nothing left for this marker; what others hold now comes back when
        // they disconnect, so the marker is told how many he may still get.
        const auto missed = context.marking().papersHeldByOthers(group, user);
        if (!missed) {
            qCWarning(lcServer) << "counting held papers failed:" << context.marking().lastError();
            context.reply(QStringLiteral("yuejuan&failure"));
            return;
        }
        context.replyBytes(isOverFrame(*missed, group.subQuestions));
        return;
    }
    holdsWaitOnClose(context);
    const PaperHandout &paper = **handout;
    PaperFrameInput input;
    if (paper.pass == 3)
        input.passTag = QStringLiteral("<is_zhongcai>");
    else if (group.doubleMarking)
        input.passTag = QStringLiteral("<sp>%1</sp>").arg(paper.pass);
    input.counters = countersText(counters->all, counters->own, counters->marked, counters->average);
    input.subQuestions = group.subQuestions;
    input.blockHeights = group.blockHeights;
    if (paper.pass == 3)
        input.arbitration
            = QStringLiteral("<1p er=%1>%2</1p><2p er=%3>%4</2p>")
                  .arg(paper.firstMarker, paper.firstScore, paper.secondMarker, paper.secondScore);
    input.image = paper.image;
    context.replyBytes(paperFrame(input));
}

void nextPaper(RequestContext &context)
{
    const auto request = decodeNextPaper(context.fields());
    if (!request)
        return;
    const auto group = groupOf(context, *request.value);
    if (!group)
        return;
    sendPaper(context, *group);
}

void score(RequestContext &context)
{
    const auto request = decodeScore(context.fields());
    if (!request)
        return;
    const auto group = groupOf(context, request.value->group);
    if (!group)
        return;
    const QString &text = request.value->score;
    const auto value = checkedScore(*group, text);
    if (value) {
        // Only the paper this connection was shown takes the score.
        const SaveMarkResult saved = context.marking().saveMark(*group, context.session().user,
            context.connection().id(), text, *value, request.value->annotations);
        if (saved == SaveMarkResult::Failed) {
            qCWarning(lcServer) << "saving a score failed:" << context.marking().lastError();
            context.reply(QStringLiteral("yuejuan&failure"));
            return;
        }
        if (saved == SaveMarkResult::NoPaper)
            qCInfo(lcServer) << context.session().user << "scored on a connection that holds no paper";
    } else {
        qCInfo(lcServer) << context.session().user << "sent a score the group does not allow";
    }
    // The answer is the next paper; after a refused score the same paper again.
    sendPaper(context, *group);
}

void sendReview(RequestContext &context, const MarkingGroup &group, ReviewMove move,
    const std::optional<ScoreRange> &range)
{
    noteActivity(context, group, MarkingActivity::Reviewing);
    const auto step = context.marking().review(group, context.session().user, move, range);
    if (!step) {
        qCWarning(lcServer) << "review failed:" << context.marking().lastError();
        context.reply(QStringLiteral("yuejuan&failure"));
        return;
    }
    switch (step->edge) {
    case ReviewEdge::Head:
        context.replyBytes(reviewWordFrame(ReviewKind::IsHead));
        return;
    case ReviewEdge::End:
        context.replyBytes(reviewWordFrame(ReviewKind::IsEnd));
        return;
    case ReviewEdge::Mark:
        break;
    }
    context.replyBytes(reviewPaperFrame(
        step->mark.score, step->mark.count, step->mark.position, step->mark.annotations, step->mark.image));
}

void reviewMove(RequestContext &context, ReviewMove move)
{
    const auto request = decodeReviewMove(context.fields());
    if (!request)
        return;
    const auto group = groupOf(context, request.value->group);
    if (!group)
        return;
    sendReview(context, *group, move, request.value->range);
}

void reviewScore(RequestContext &context)
{
    const auto request = decodeReviewScore(context.fields());
    if (!request)
        return;
    const auto group = groupOf(context, request.value->group);
    if (!group)
        return;
    const std::optional<ScoreRange> &range = request.value->range;
    const QString &text = request.value->score;
    const auto value = checkedScore(*group, text);
    if (!value) {
        sendReview(context, *group, ReviewMove::Current, range);
        return;
    }
    const SaveMarkResult saved
        = context.marking().rescore(*group, context.session().user, text, *value, request.value->annotations, range);
    if (saved == SaveMarkResult::Failed) {
        qCWarning(lcServer) << "changing a score failed:" << context.marking().lastError();
        context.reply(QStringLiteral("yuejuan&failure"));
        return;
    }
    sendReview(context, *group, ReviewMove::Next, range);
}

void exceptionalPaper(RequestContext &context)
{
    const auto request = decodeSubjectRequest(context.fields());
    if (!request)
        return;
    // A report repeated for the same paper is answered alike and stored once.
    const SaveMarkResult saved = context.marking().recordException(context.session().user,
        context.connection().id(), request.value->project, request.value->subject);
    if (saved == SaveMarkResult::Saved) {
        context.reply(QStringLiteral("except_sjok"));
    } else {
        context.reply(QStringLiteral("except_sjno"));
    }
}

QString goodLevelKey(const QString &project, const QString &subject)
{
    return QStringLiteral("goodsj.") + project + QLatin1Char('/') + subject;
}

void createGoodPapers(RequestContext &context)
{
    const auto request = decodeGoodPaperLevel(context.fields());
    if (!request) {
        context.reply(QStringLiteral("优秀试卷生成失败:分数段不正确"));
        return;
    }
    const GoodPaperLevel &level = *request.value;
    const auto papers = context.marking().goodPapers(level.subject.project, level.subject.subject, level.lowest);
    if (!papers
        || !context.settings().setSetting(
            goodLevelKey(level.subject.project, level.subject.subject), level.levelText)) {
        qCWarning(lcServer) << "creating excellent papers failed:" << context.marking().lastError();
        context.reply(QStringLiteral("优秀试卷生成失败"));
        return;
    }
    context.reply(QStringLiteral("优秀试卷生成成功,共%1份").arg(papers->size()));
}

void downloadGoodPapers(RequestContext &context)
{
    // For markers of that subject.
    const auto request = decodeSubjectRequest(context.fields());
    if (!request)
        return;
    const QString &project = request.value->project;
    const QString &subject = request.value->subject;
    const auto groups = context.marking().markingGroupsFor(context.session().user);
    const bool marksThere = groups
        && std::any_of(groups->cbegin(), groups->cend(),
            [&](const MarkingGroup &group) { return group.project == project && group.subject == subject; });
    const auto level = context.settings().setting(goodLevelKey(project, subject));
    if (!marksThere || !level) {
        context.replyBytes(reviewWordFrame(ReviewKind::DownNo));
        return;
    }
    const auto papers = context.marking().goodPapers(project, subject, level->toDouble());
    if (!papers || papers->isEmpty()) {
        context.replyBytes(reviewWordFrame(ReviewKind::DownNo));
        return;
    }
    QList<std::pair<QString, QByteArray>> files;
    for (const GoodPaper &paper : *papers)
        files.append({QStringLiteral("%1_%2.tif").arg(paper.groupName).arg(paper.number), paper.image});
    const auto zip = makeZip(files);
    if (!zip) {
        qCWarning(lcServer) << "building the excellent-paper archive failed";
        context.replyBytes(reviewWordFrame(ReviewKind::DownNo));
        return;
    }
    context.replyBytes(reviewWordFrame(ReviewKind::DownOk, *zip));
}

} // namespace

void registerMarkingHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("getyuejuaninfo"), QStringLiteral("main"), Access::LoggedIn, markingTree);
    table.add(QStringLiteral("yuejuan"), QStringLiteral("next"), Access::LoggedIn, nextPaper);
    table.add(QStringLiteral("yuejuan"), QStringLiteral("score"), Access::LoggedIn, score);
    table.add(QStringLiteral("yuejuan"), QStringLiteral("back_first"), Access::LoggedIn,
        [](RequestContext &c) { reviewMove(c, ReviewMove::First); });
    table.add(QStringLiteral("yuejuan"), QStringLiteral("back_pre"), Access::LoggedIn,
        [](RequestContext &c) { reviewMove(c, ReviewMove::Previous); });
    table.add(QStringLiteral("yuejuan"), QStringLiteral("back_next"), Access::LoggedIn,
        [](RequestContext &c) { reviewMove(c, ReviewMove::Next); });
    table.add(QStringLiteral("yuejuan"), QStringLiteral("back_last"), Access::LoggedIn,
        [](RequestContext &c) { reviewMove(c, ReviewMove::Last); });
    table.add(QStringLiteral("yuejuan"), QStringLiteral("back_score"), Access::LoggedIn, reviewScore);
    table.add(QStringLiteral("yuejuan"), QStringLiteral("except_sj"), Access::LoggedIn, exceptionalPaper);
    table.add(QStringLiteral("yuejuan"), QStringLiteral("downGoodSj"), Access::LoggedIn, downloadGoodPapers);
    table.add(QStringLiteral("setting"), QStringLiteral("CreateGoodSj"), Access::Manager, createGoodPapers,
        QStringLiteral("setting&refused"));
}

} // namespace moheng::server
