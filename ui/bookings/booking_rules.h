#pragma once

#include "models/bookings.h"
#include "theme/tone.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How bookings and payments read on screen, kept free of any window so they can be tested alone.
namespace bookings {

// The card badge: blanks for "_", lower case, first character upper case ("Pending payment").
QString cardLabel(const QString &status);
// The card colour as "#RRGGBB", looked up with the status exactly as received; none falls back
// to the theme's soft text colour.
std::optional<QString> cardColour(const QString &status);

// What a card's button does.
struct CardAction
{
    QString button;  // "Confirm" or "Complete"
    QString action;  // sent to the service
    QString success; // the toast after it worked
};
// Only the exact upper-case statuses offer an action.
std::optional<CardAction> cardAction(const QString &status);

// The details sheet's wording and tones, on the upper-cased status.
QString sheetLabel(const QString &status);
Tone statusTone(const QString &status);
// The money of a payment in this status has arrived.
bool isPaid(const QString &status);
Tone paymentTone(const QString &status);
Tone voucherTone(const QString &status);

// Pieces of a line, left out when blank, joined by " · ".
QString joined(const QStringList &pieces);

// "BANK_TRANSFER" reads "bank transfer".
QString methodText(const QString &method);

// The card's third line: date, start time and party, each only when present.
QString cardLine(const Order &order);

// The sheet's "Departs" and "Party" values.
QString departs(const OrderDetail &detail);
QString partyWithSeats(const OrderDetail &detail);

// One row of the money panel; a divider row has no label.
struct MoneyLine
{
    QString label;
    QString value;
    bool emphasised = false;
    bool danger = false;
    bool divider = false;
    bool operator==(const MoneyLine &) const = default;
};
QList<MoneyLine> moneyLines(const OrderDetail &detail);

// One entry of the history panel.
struct HistoryLine
{
    QString label;
    QDateTime at;
    std::optional<QString> staff;
};
// The milestones that happened, then the first eight recorded events.
QList<HistoryLine> historyLines(const OrderDetail &detail);

} // namespace bookings
