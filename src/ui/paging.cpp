/*
 * Parses the paging part of a list reply and turns it into button states: readPagingPart extracts
 * total, page and position word, pageButtonsAfter derives the four enabled flags from them and
 * pageCount, and PagingBar::apply writes the labels and flags into its widgets.
 */
#include "ui/paging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

std::optional<PagingPart> readPagingPart(const QString &text)
{
    // Not anchored, so the first occurrence anywhere in text is taken; each number has at most
    // nine digits, so toInt cannot overflow an int.
    static const QRegularExpression shape(QStringLiteral(
        "<a_c>(\\d{1,9})</a_c><c_p>(\\d{1,9})</c_p><end>(is_head|no_head|no_end|is_end)</end>"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return PagingPart{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3)};
}

int pageCount(int total, int pageSize)
{
    // Rounds up: 250 entries of 100 give 3 pages; a zero or negative total gives none.
    return total <= 0 ? 0 : (total + pageSize - 1) / pageSize;
}

PageButtons pageButtonsAfter(const PagingPart &part, int pageSize)
{
    const int pages = pageCount(part.total, pageSize);
    const bool more = pages > part.page;
    PageButtons b;
    // A word matching no case keeps the all-true defaults, and only the two rules after the cases
    // change them.
    if (part.position == QLatin1String("is_end")) {
        b.last = b.next = false;
        if (more)
            b.first = b.previous = b.next = true;
        else if (pages < 1)
            b.first = b.previous = b.next = false;
    } else if (part.position == QLatin1String("no_end")) {
        b.first = true;
        b.last = b.previous = b.next = more;
    } else if (part.position == QLatin1String("no_head")) {
        b.last = true;
        b.first = b.previous = b.next = more;
    } else if (part.position == QLatin1String("is_head")) {
        b.first = b.previous = false;
        if (more)
            b.last = b.previous = b.next = true;
        else if (pages < 1)
            b.last = b.previous = b.next = false;
    }
    // These two rules run after the word's case and override it: for is_head, total 250, page 1,
    // the case enables last, previous and next, then page 1 clears previous and first, leaving
    // next and last.
    if (part.page == 1)
        b.previous = b.first = false;
    if (more)
        b.last = true;
    return b;
}

PagingBar::PagingBar(QWidget *parent)
    : QWidget(parent), m_total(new QLabel(this)), m_position(new QLabel(this)),
      m_first(new QPushButton(QStringLiteral("首页"), this)),
      m_previous(new QPushButton(QStringLiteral("上一页"), this)),
      m_next(new QPushButton(QStringLiteral("下一页"), this)),
      m_last(new QPushButton(QStringLiteral("尾页"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_total);
    layout->addWidget(m_position);
    layout->addStretch();
    for (QPushButton *button : {m_first, m_previous, m_next, m_last})
        layout->addWidget(button);
    m_total->hide();
    m_position->hide();
}

PageButtons PagingBar::buttons() const
{
    return {m_first->isEnabled(), m_previous->isEnabled(), m_next->isEnabled(), m_last->isEnabled()};
}

// Both the page count in the label and the buttons use the default AccountsPerPage page size; the
// labels, hidden since construction, show from the first call on.
void PagingBar::apply(const PagingPart &part)
{
    m_total->setText(QStringLiteral("总数: ") + QString::number(part.total));
    m_position->setText(QStringLiteral("位置:") + QString::number(part.page) + QLatin1Char('/')
        + QString::number(pageCount(part.total)));
    m_total->show();
    m_position->show();
    const PageButtons b = pageButtonsAfter(part);
    m_first->setEnabled(b.first);
    m_previous->setEnabled(b.previous);
    m_next->setEnabled(b.next);
    m_last->setEnabled(b.last);
}
