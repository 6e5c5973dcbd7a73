#pragma once
// 回评指定试卷 apart from its widgets: the group and examinee fetched, the
// frames read back (a region, a message, a short word), and the score
// entry, which is the marking workstation's own (WorkstationState: the
// score keys, Enter, the sub-question fields and their line), used here
// without review, step checks, smart submit and the low-score question.

#include "marking/markingtree.h"
#include "marking/workstationstate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::sheets {

class RemarkState
{
public:
    // The workstation's score entry; xm, subject, tizu, tizu_page and
    // maxscore are those of the last fetch.
    marking::WorkstationState entry;

    // " 调取试卷": the group's page key and maximum looked up in the tree
    // (empty when not found). Nothing is sent (empty result) for an empty
    // project, group or exam number.
    std::optional<QStringList> fetch(const marking::MarkingTree &tree, const QString &project,
        const QString &subject, const QString &group, const QString &examNumber);

    enum class Frame {
        Region, // a region to score: image, and the sub-questions in entry
        Remarked, // "isover": 回评成功!
        NoSheet, // "isnosj": 对应考号不存在!
        Refused, // "isrefused": the server wants a fresh fetch first
        ExceptOk, // "except_sjok": then the score 0 goes in
        AdminMessage,
        Ignored,
    };
    struct FrameRead
    {
        Frame kind = Frame::Ignored;
        QByteArray image;
        QString message; // AdminMessage
    };
    // Every frame decides sub-question mode anew: the fields of the frame
    // before are dropped first.
    FrameRead takeFrame(const QByteArray &frame);

    enum class Enter { Nothing, AboveMaximum, Submit };
    // Enter on the image in whole-score mode; an empty maximum (the group
    // was not in the tree) ends without harm.
    Enter pressEnter();

    QStringList scoreRequest(const QString &score, const QString &annotations) const;
    QStringList subScoreRequest(const QString &subScores) const;
};

} // namespace moheng::sheets
