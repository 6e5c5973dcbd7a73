/*
 * Keeps one answer row per question of an objective block and turns the rows back into key text,
 * and separately keeps the linked keys of optional questions by group and question. AnswerKeyRows
 * is built from the block's kind, question count, option count and first question number; load
 * fills it from stored key text, the setters edit one row, and keyText formats all rows.
 * LinkedKeys needs setChoices before load, because load reaches questions only through the groups
 * and marks that setChoices collected; remember and text then edit and write out one group's keys.
 */
#include "project/answerkeyrows.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng {

using answerkey::Item;
using answerkey::Kind;

AnswerKeyRows::AnswerKeyRows(Kind kind, int questions, int options, int firstQuestion)
    : m_kind(kind), m_options(options), m_letters(answerkey::letters(options))
{
    // Negative counts give no rows and counts above MaxQuestions are cut; row i holds question
    // firstQuestion + i, so 5 questions starting at 11 give questions 11 to 15.
    const int rows = std::clamp(questions, 0, MaxQuestions);
    for (int i = 0; i < rows; ++i)
        m_rows << Item{firstQuestion + i, {}, {}, {}};
}

QString AnswerKeyRows::caption(Kind kind, int sequence)
{
    return (kind == Kind::Single ? QStringLiteral("单选") : QStringLiteral("多选"))
        + QString::number(sequence) + QStringLiteral("组");
}

void AnswerKeyRows::load(const QString &key)
{
    clear();
    for (const Item &item : answerkey::parse(key)) {
        if (m_rows.isEmpty())
            return;
        // Rows run consecutively from the first row's question, so the offset is the row index:
        // first question 11 and item question 13 give index 2. Items outside the range or without
        // an answer are skipped.
        const int index = item.question - m_rows.first().question;
        if (index < 0 || index >= count() || item.answer.isEmpty())
            continue;
        // A stored answer the block cannot hold is not shown as if it could.
        if (!answerkey::answerProblem(item.answer, m_options, m_kind).isEmpty())
            continue;
        m_rows[index].answer = item.answer;
        m_rows[index].score = item.score;
        // Single-choice rows never keep a partial text, even when the stored item carries one.
        m_rows[index].partial = m_kind == Kind::Multiple ? item.partial : QString();
    }
}

void AnswerKeyRows::clear()
{
    // Each row keeps its question number; only the answer, score and partial are emptied.
    for (Item &row : m_rows)
        row = Item{row.question, {}, {}, {}};
}

bool AnswerKeyRows::setAnswer(int index, const QString &answer)
{
    // index must lie in 0..count()-1; it is used without a check.
    const QString normalised = answerkey::normalisedAnswer(answer);
    if (!answerkey::answerProblem(normalised, m_options, m_kind).isEmpty())
        return false;
    m_rows[index].answer = normalised;
    if (m_kind == Kind::Multiple)
        m_rows[index].partial = answerkey::generatedPartial(normalised);
    return true;
}

void AnswerKeyRows::setScore(int index, const QString &score)
{
    m_rows[index].score = score;
    // A score change also regenerates the partial from the current answer, so a hand-set partial
    // is lost here too.
    if (m_kind == Kind::Multiple)
        m_rows[index].partial = answerkey::generatedPartial(m_rows[index].answer);
}

void AnswerKeyRows::setPartial(int index, const QString &partial)
{
    m_rows[index].partial = partial;
}

QString AnswerKeyRows::keyText() const
{
    return answerkey::format(m_rows, m_kind);
}

// --- linked keys --------------------------------------------------------------

void LinkedKeys::setChoices(const QString &reply)
{
    static const QRegularExpression namePattern(QStringLiteral("<([^<>]*)>"));
    static const QRegularExpression markPattern(QStringLiteral("\\{([^{};]*);([^{};]*)\\}"));
    // Both lists are rebuilt from scratch, so a new reply replaces the earlier choices. Blank
    // group names are dropped, but marks keep duplicates and blank parts.
    m_groups.clear();
    m_marks.clear();
    for (auto it = namePattern.globalMatch(reply); it.hasNext();) {
        const QString name = it.next().captured(1).trimmed();
        if (!name.isEmpty())
            m_groups << name;
    }
    for (auto it = markPattern.globalMatch(reply); it.hasNext();) {
        const auto match = it.next();
        m_marks << qMakePair(match.captured(1).trimmed(), match.captured(2).trimmed());
    }
}

QStringList LinkedKeys::questionsOf(const QString &group)
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    QStringList questions;
    // Each bracket contributes its inner text unchanged, and text outside brackets is ignored.
    for (auto it = pattern.globalMatch(group); it.hasNext();)
        questions << it.next().captured(1);
    return questions;
}

QString LinkedKeys::markOf(const QString &question) const
{
    // The first pair with that question decides; a question with no pair gives an empty mark.
    for (const auto &[q, mark] : m_marks) {
        if (q == question)
            return mark;
    }
    return {};
}

void LinkedKeys::load(const QString &linkedText)
{
    m_entries.clear();
    // Each stored key goes to every (group, question) whose question carries the key's mark and
    // appears in that group's brackets. With no choices set, nothing is remembered. A later key
    // for the same pair replaces the earlier one through remember.
    for (const answerkey::Linked &linked : answerkey::parseLinked(linkedText)) {
        for (const auto &[question, mark] : m_marks) {
            if (mark != linked.mark)
                continue;
            for (const QString &group : m_groups) {
                if (questionsOf(group).contains(question))
                    remember(group, question, linked.key);
            }
        }
    }
}

QString LinkedKeys::keyOf(const QString &group, const QString &question) const
{
    for (const Entry &entry : m_entries) {
        if (entry.group == group && entry.question == question)
            return entry.key;
    }
    return {};
}

void LinkedKeys::remember(const QString &group, const QString &question, const QString &key)
{
    // An existing pair is updated in place, so each (group, question) appears at most once.
    for (Entry &entry : m_entries) {
        if (entry.group == group && entry.question == question) {
            entry.key = key;
            return;
        }
    }
    m_entries << Entry{group, question, key};
}

QString LinkedKeys::text(const QString &group) const
{
    // Entries keep the order in which they were first remembered. Each is written with its
    // question's current mark, which is empty when the choices no longer list that question.
    QList<answerkey::Linked> linked;
    for (const Entry &entry : m_entries) {
        if (entry.group == group)
            linked << answerkey::Linked{entry.key, markOf(entry.question)};
    }
    return answerkey::formatLinked(linked);
}

} // namespace moheng
