/*
 * Holds the composer's fixed texts and its pure rules: quick replies, attachment kinds, clocks,
 * playback speeds and the payment form. Apart from PaymentReferences, which remembers the numbers
 * it gave out, nothing here keeps changing state. For a payment, the amount is checked, formatted
 * and put with a reference into a link, and the message is built around that link.
 */
#include "composer/composer_rules.h"

#include "models/staff.h"

#include <cmath>

namespace composer {

QList<QuickReply> quickReplies(const QString &mapLinkPrefix)
{
    return {
        {"/welcome", "Welcome", QStringLiteral("Hello! Thank you for contacting Tolvan. How can we assist you today? 😊")},
        {"/bank", "Payment Info",
         "You can complete your payment securely using Debit/Credit Card or Apple Pay via AmwalPay."},
        {"/hours", "Working Hours", "Our team is available Sunday to Thursday, 8:30 AM to 5:30 PM (GST)."},
        {"/location", "Location",
         "Our office is located in Muscat, Sultanate of Oman. Google Maps: " + mapLinkPrefix + "Muscat"},
        {"/safari", "Wahiba Safari",
         "Wahiba Sands Desert Safari includes 4x4 dune bashing, camel rides, Bedouin camp visit, and sunset dinner. "
         "Pickup at 6:00 AM."},
        {"/thanks", "Thank You", "Thank you for choosing Tolvan! Please feel free to reach out anytime."},
    };
}

QList<QuickReply> matchQuickReplies(const QList<QuickReply> &all, const QString &text)
{
    // The slash must be the very first character; a leading space gives no list.
    if (!text.startsWith(QLatin1Char('/')))
        return {};
    const QString lowered = text.toLower();
    const QString word = lowered.mid(1);
    QList<QuickReply> found;
    for (const QuickReply &r : all) {
        // "/pay" starts no command but is found in the title "Payment Info". A lone "/" leaves an
        // empty word, which every title contains, so the whole list shows.
        if (r.cmd.startsWith(lowered) || r.title.toLower().contains(word))
            found.append(r);
    }
    return found;
}

// The last text of each entry is the kind that ComposerModel::attach() compares with, so the two
// must change together.
const QList<AttachmentKind> &attachmentKinds()
{
    static const QList<AttachmentKind> kinds{
        {"Camera", "Take a photo now", "photo_camera", "camera"},
        {"Photo", "From the library", "photo_library", "gallery"},
        {"Document", "PDF, spreadsheet, anything", "description", "document"},
        {"Location", "Share where you are", "location_on", "location"},
        {"Payment Link", "Generate AmwalPay checkout card", "credit_card", "payment"},
    };
    return kinds;
}

static QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString recordingClock(std::chrono::milliseconds elapsed)
{
    // Part seconds are cut, not rounded: 1999 ms shows as 00:01. A negative time shows as 00:00.
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString playbackClock(std::chrono::milliseconds position)
{
    const qint64 seconds = std::max<qint64>(0, position.count() / 1000);
    return twoDigits((seconds / 60) % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

// Goes round 1, 1.5, 2 and back to 1. Comparing doubles exactly works because these values have
// exact binary forms; another value falls back to 1.
double nextPlaybackRate(double rate)
{
    if (rate == 1.0)
        return 1.5;
    if (rate == 1.5)
        return 2.0;
    return 1.0;
}

QString playbackRateLabel(double rate) { return QString::number(rate) + QLatin1Char('x'); }

std::optional<QString> paymentRefusal(const std::optional<Staff> &staff)
{
    // An unknown staff record is let through here, as in canSend().
    if (!staff || staff->canGeneratePayments())
        return std::nullopt;
    return "Payment link generation requires Finance, Agent or Admin role (" + staff->role.toLower() + ")";
}

static std::optional<double> parsedAmount(const QString &amount)
{
    bool ok = false;
    const double value = amount.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString amountError(const QString &amount)
{
    if (amount.trimmed().isEmpty())
        return QStringLiteral("Enter an amount");
    // The value is tested as it will be shown: 0.0004 becomes 0.000 and is refused, 0.0006 becomes
    // 0.001 and passes.
    const std::optional<double> value = parsedAmount(amount);
    // An amount that shows as 0.000 would ask the customer for nothing.
    if (!value || *value <= 0 || QString::number(*value, 'f', 3).toDouble() <= 0)
        return QStringLiteral("Enter a valid amount");
    return {};
}

QString descriptionError(const QString &description)
{
    return description.trimmed().isEmpty() ? QStringLiteral("Enter a description") : QString();
}

// Unreadable input gives "0.000", so callers check amountError() first.
QString amountText(const QString &amount) { return QString::number(parsedAmount(amount).value_or(0), 'f', 3); }

QString PaymentReferences::issue(const QDateTime &now)
{
    // The last eight digits come round after 100,000,000 ms, about 27.8 hours. That is longer than
    // a day, so the set can start afresh with each date and stay small.
    if (now.date() != day) {
        day = now.date();
        issued.clear();
    }
    // Two links in one millisecond (or after the clock was set back) would share a number: take the
    // next free one instead, still eight digits.
    qint64 ms = now.toMSecsSinceEpoch();
    QString reference;
    do {
        // Dropping the first five of today's thirteen digits leaves eight: 1700000012345 gives
        // PAY-00012345. If that is taken, the next try is PAY-00012346.
        reference = QStringLiteral("PAY-") + QString::number(ms).mid(5);
        ++ms;
    } while (issued.contains(reference));
    issued.insert(reference);
    return reference;
}

QString paymentLink(const QString &baseUrl, const QString &reference, const QString &amount)
{
    QString base = baseUrl;
    // The path below begins with a slash, so a base ending in one would double it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Neither value is escaped here, so both must already fit a URL, as PAY-00012345 and 12.500
    // do.
    return base + QStringLiteral("/api/amwalpay/hosted-checkout?ref=") + reference + QStringLiteral("&amount=") + amount;
}

QString paymentMessage(const QString &description, const QString &amount, const QString &reference,
                       const QString &link)
{
    // The empty strings become blank lines when joined, and the link stands on a line of its own.
    const QStringList lines{
        QStringLiteral("💳 *Payment Request from Tolvan*"),
        QString(),
        QStringLiteral("• *Description:* ") + description.trimmed(),
        QStringLiteral("• *Amount Due:* ") + amount + QStringLiteral(" OMR"),
        QStringLiteral("• *Reference:* #") + reference,
        QString(),
        QStringLiteral("👉 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*"),
        link,
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace composer
