#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

struct Staff;

// The composer's fixed texts and the rules it applies before anything is sent.
namespace composer {

struct QuickReply
{
    QString cmd;
    QString title;
    QString text;
};

// The built-in replies, in the order the strip shows them; the location one ends in a map link.
QList<QuickReply> quickReplies(const QString &mapLinkPrefix);
// The replies offered for `text`: none unless it begins with "/".
QList<QuickReply> matchQuickReplies(const QList<QuickReply> &all, const QString &text);

struct AttachmentKind
{
    QString label;
    QString hint;
    QString icon;
    QString kind;
};
const QList<AttachmentKind> &attachmentKinds();

// Recording time: whole minutes (never capped) and seconds, two digits each.
QString recordingClock(std::chrono::milliseconds elapsed);
// Playback time: minutes within the hour and seconds within the minute.
QString playbackClock(std::chrono::milliseconds position);
// 1 → 1.5 → 2 → 1; anything else goes back to 1.
double nextPlaybackRate(double rate);
QString playbackRateLabel(double rate);

// None when the staff member may make payment links (or is not known), else the toast.
std::optional<QString> paymentRefusal(const std::optional<Staff> &staff);

// The form's messages, or an empty text when the field is fine.
QString amountError(const QString &amount);
QString descriptionError(const QString &description);
// The valid amount with exactly three decimals.
QString amountText(const QString &amount);

// "PAY-" and the millisecond clock without its first five digits, never the same as a reference
// this object gave out on the same day.
class PaymentReferences
{
public:
    QString issue(const QDateTime &now);

private:
    QDate day;
    QSet<QString> issued;
};

QString paymentLink(const QString &baseUrl, const QString &reference, const QString &amount);
QString paymentMessage(const QString &description, const QString &amount, const QString &reference,
                       const QString &link);

} // namespace composer
