/*
 * Shortens display names to avatar initials and rewrites the "00" call prefix of typed phone
 * numbers, keeping no state between calls beyond the compiled patterns.
 */
#include "person_text.h"

#include "json.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace personText {

namespace {
// The first n whole characters (grapheme clusters) of a word.
QString leadingCharacters(const QString &word, int n)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    // A word with fewer than n characters ends the loop early and is returned whole.
    for (int i = 0; i < n; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return word.left(end);
}
} // namespace

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A lone surrogate would otherwise reach the screen as half a character.
    const QStringList words = json::_cleanUtf16(name).trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return leadingCharacters(words.first(), 2).toUpper();
    // Words in between are skipped: "one two three" gives "OT".
    return (leadingCharacters(words.first(), 1) + leadingCharacters(words.last(), 1)).toUpper();
}

QString withPlusPrefix(const QString &typed)
{
    const QString t = typed.trimmed();
    static const QRegularExpression doubleZero(QStringLiteral("^[\\s()-]*00"));
    const QRegularExpressionMatch m = doubleZero.match(t);
    if (!m.hasMatch())
        return t;
    // The match includes blanks, brackets and hyphens before the zeros, so these go too: "(0046)
    // 12" becomes "+46) 12".
    return QLatin1Char('+') + t.mid(m.capturedEnd());
}

} // namespace personText
