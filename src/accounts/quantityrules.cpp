/*
 * Reads the server's quantity list, computes each group's proposed quantity per marker, and checks
 * and composes the quantities to save. wholeNumber is the shared test of a plain digit string.
 */
#include "accounts/quantityrules.h"

#include <QRegularExpression>

namespace moheng::quantities {

namespace {

std::optional<qint64> wholeNumber(const QString &text)
{
    // At most 12 ASCII digits, so the value always fits in qint64; signs, spaces and other
    // scripts' digits are refused.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace

std::optional<QString> proposedQuantity(const QString &sheets, const QString &markers)
{
    const auto t = wholeNumber(sheets);
    if (!t)
        return std::nullopt;
    // Only the exact text "0" means no markers; "00" passes wholeNumber as zero and is refused
    // below.
    if (markers == QLatin1String("0"))
        return sheets;
    const auto m = wholeNumber(markers);
    if (!m || *m == 0)
        return std::nullopt;
    // Example: 100 sheets and 7 markers give 14 + 2 = 16.
    return QString::number(*t / *m + *t % *m);
}

std::optional<QList<QuantityRow>> parseQuantities(const QString &text)
{
    static const QRegularExpression element(QStringLiteral("<tizu>(.*?)</tizu>"));
    QList<QuantityRow> rows;
    for (const auto &match : element.globalMatch(text)) {
        const QStringList parts = match.captured(1).split(QLatin1Char(':'));
        // One malformed element, or one whose proposal cannot be computed, discards the whole
        // reply, not just that row.
        if (parts.size() != 4)
            return std::nullopt;
        const auto proposal = proposedQuantity(parts.at(1), parts.at(2));
        if (!proposal)
            return std::nullopt;
        // The fourth field becomes the editable quantity; the computed proposal fills its own
        // column.
        rows << QuantityRow{parts.at(0), parts.at(1), parts.at(2), *proposal, parts.at(3)};
    }
    return rows;
}

bool isQuantity(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Trimmed, up to 7 digits; an empty cell passes, as quantityBody sends it as 0.
    return trimmed.isEmpty() || (trimmed.size() <= 7 && wholeNumber(trimmed).has_value());
}

QString quantityBody(const QList<QuantityRow> &rows, const QString &subject)
{
    QString body;
    for (const QuantityRow &row : rows) {
        const QString quantity = row.quantity.trimmed();
        body += QLatin1Char('<') + row.group + QLatin1Char(';')
            + (quantity.isEmpty() ? QStringLiteral("0") : quantity) + QLatin1Char('>');
    }
    return body + QStringLiteral("<subject>") + subject + QStringLiteral("</subject>");
}

int firstBadQuantity(const QList<QuantityRow> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (!isQuantity(rows.at(i).quantity))
            return i;
    }
    return -1;
}

} // namespace moheng::quantities
