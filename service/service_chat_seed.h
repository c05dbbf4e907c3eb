#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The demo inbox the chat routes start with: who writes, what they write, and the media files.
namespace chatseed {

struct Customer
{
    const char *name; // as the customer saved it on WhatsApp; null when there is none
    const char *phone;
};

QList<Customer> desertRoseCustomers();
QList<Customer> wadiTrailsCustomers();

QStringList englishLines();
// What the Arabic-speaking customers write, each with the English the stand-in translator gives.
QList<std::pair<QString, QString>> arabicLines();
QStringList staffReplies();

QByteArray tinyPng();
// One second of a 440 Hz tone as 8 kHz 16-bit mono PCM.
QByteArray toneWav();

// The extras of the showcase's template and interactive messages, whose header shows `image`.
QJsonObject templateExtra(const QString &image);
QJsonObject interactiveExtra(const QString &image);
// A carousel of tour cards, each with its own picture.
QJsonObject carouselExtra(const QString &image);

} // namespace chatseed
