/*
 * RemarkState drives the remarking of one named sheet through the workstation's score entry. fetch
 * stores the group's fields in entry and builds the "b_next" request. takeFrame clears the
 * sub-question state and sorts each reply frame by its size kind into a region, a message or a
 * short word. pressEnter maps the entry's own Enter outcome onto three results. scoreRequest and
 * subScoreRequest build "b_score" requests from entry.xm, entry.subject and entry.tizu_page, so
 * they need a fetch first.
 */
#include "sheets/remarkstate.h"

#include "core/gbk.h"
#include "core/markingframes.h"

namespace moheng::sheets {

// The entry is filled before the empty checks, so even a fetch that sends nothing replaces the
// fields of the previous fetch.
std::optional<QStringList> RemarkState::fetch(const marking::MarkingTree &tree, const QString &project,
    const QString &subject, const QString &group, const QString &examNumber)
{
    entry.xm = project;
    entry.subject = subject;
    entry.tizu = group;
    const auto key = tree.groupKey(project, subject, group);
    // A group missing from the tree leaves page and maximum empty; pressEnter then ends with
    // Nothing.
    entry.tizu_page = key ? key->page : QString();
    entry.maxscore = key ? key->maxScore : QString();
    // No step checks: the score is checked against the maximum only.
    entry.tizu_buchang = QStringLiteral("0");
    entry.real_tizu_buchang.clear();
    entry.startStep();
    entry.is_one_key_one_buchang = false;
    // Subject is not checked here. Project and group go into the request untrimmed; only the exam
    // number is trimmed.
    if (project.trimmed().isEmpty() || group.trimmed().isEmpty() || examNumber.trimmed().isEmpty())
        return std::nullopt;
    return QStringList{QStringLiteral("b_yuejuan"), QStringLiteral("b_next"), entry.xm, entry.subject,
        entry.tizu, entry.tizu_page, examNumber.trimmed()};
}

RemarkState::FrameRead RemarkState::takeFrame(const QByteArray &frame)
{
    entry.is_fenbu = false;
    entry.tizu_list.clear();
    entry.tizu_count = -1;
    entry.subScores.clear();
    entry.sel_edt_id = -1;
    FrameRead read;
    // The kind is chosen from the frame's size alone. An Empty frame still clears the previous
    // frame's fields and reads as Ignored.
    switch (marking::paperFrameKind(frame.size())) {
    case marking::PaperFrameKind::Empty:
        return read;
    case marking::PaperFrameKind::Paper: {
        const marking::PaperSlots parsed = marking::parsePaperSlots(frame);
        entry.setScoreText(QString());
        entry.takeSubQuestions(parsed.subQuestions);
        read.kind = Frame::Region;
        read.image = marking::paperImage(frame);
        return read;
    }
    case marking::PaperFrameKind::Message: {
        entry.setScoreText(QString());
        // The fixed-length header is read as Latin-1 and the rest as GBK, so a word in the header
        // is matched without decoding the whole frame.
        const QString header = QString::fromLatin1(frame.left(marking::MessageHeaderLength)).trimmed();
        const QString tail = fromGbk(frame.mid(marking::MessageHeaderLength)).trimmed();
        // Both "isover" and "isnosj" carry sub-questions in the tail, and those replace the ones
        // cleared above.
        if (header.startsWith(QStringLiteral("isover")) || header.startsWith(QStringLiteral("isnosj"))) {
            read.kind = header.startsWith(QStringLiteral("isover")) ? Frame::Remarked : Frame::NoSheet;
            entry.takeSubQuestions(marking::parseSubQuestions(tail));
        } else if (header.startsWith(QStringLiteral("isrefused"))) {
            read.kind = Frame::Refused;
        }
        // An admin message counts only when no status word matched. It is looked for first in the
        // header, which is taken from the whole decoded, trimmed frame, then in the tail. mid(9)
        // drops the nine characters of "MsgAdmin&".
        if (read.kind == Frame::Ignored && header.startsWith(QStringLiteral("MsgAdmin&"))) {
            read.kind = Frame::AdminMessage;
            read.message = fromGbk(frame).trimmed().mid(9);
        } else if (tail.startsWith(QStringLiteral("MsgAdmin&")) && read.kind == Frame::Ignored) {
            read.kind = Frame::AdminMessage;
            read.message = tail.mid(9);
        }
        return read;
    }
    case marking::PaperFrameKind::Short: {
        const QString text = fromGbk(frame).trimmed();
        // This needs an exact match after trimming; any other short text except an admin message
        // stays Ignored.
        if (text == QStringLiteral("except_sjok")) {
            read.kind = Frame::ExceptOk;
        } else if (text.startsWith(QStringLiteral("MsgAdmin&"))) {
            read.kind = Frame::AdminMessage;
            read.message = text.mid(9);
        }
        return read;
    }
    }
    // Reached only by a kind value outside the enumerators, which reads as Ignored.
    return read;
}

RemarkState::Enter RemarkState::pressEnter()
{
    // The empty maximum is checked before the entry sees Enter, and the typed score is cleared.
    if (entry.maxscore.isEmpty()) {
        entry.setScoreText(QString());
        return Enter::Nothing;
    }
    switch (entry.pressEnter()) {
    case marking::EnterOutcome::Nothing:
    case marking::EnterOutcome::NotANumber:
        return Enter::Nothing;
    case marking::EnterOutcome::AboveMaximum:
        return Enter::AboveMaximum;
    case marking::EnterOutcome::AskLowScore:
        // No low-score question on this page: the score goes in.
        entry.answerLowScore(true);
        return Enter::Submit;
    // With no step checks on this page, an off-step score is submitted like any other.
    case marking::EnterOutcome::OffStep:
    case marking::EnterOutcome::Submit:
        return Enter::Submit;
    }
    return Enter::Nothing;
}

QStringList RemarkState::scoreRequest(const QString &score, const QString &annotations) const
{
    // Field order: word, action, project, subject, score, page key, annotations. subScoreRequest
    // keeps the same order with the sub-scores in the score slot and empty annotations.
    return {QStringLiteral("b_yuejuan"), QStringLiteral("b_score"), entry.xm, entry.subject, score,
        entry.tizu_page, annotations};
}

QStringList RemarkState::subScoreRequest(const QString &subScores) const
{
    return {QStringLiteral("b_yuejuan"), QStringLiteral("b_score"), entry.xm, entry.subject, subScores,
        entry.tizu_page, QString()};
}

} // namespace moheng::sheets
