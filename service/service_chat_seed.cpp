/*
 * Builds the fixed demo content for the chat inbox: customer lists, message lines, a small
 * picture, a generated tone and the JSON extras of the showcase messages. The functions share no
 * state and return their results by value, so they can be called in whatever order suits the
 * caller. Most are plain literals; toneWav computes its samples and wraps them in a WAV header,
 * and the three extras functions set the caller's image into JSON whose nesting differs for each
 * kind of message.
 */
#include "service_chat_seed.h"

#include <QJsonArray>
#include <QtEndian>
#include <cmath>

namespace chatseed {

// Positions matter here. The ids in the enrichments table of the customer routes match them:
// cus_018 holds the e-mail that fits the 18th entry, so an insertion in the middle would pair
// e-mails and loyalty figures with the wrong names. The names are UTF-8 literals, some in Arabic
// or with emoji, and must be decoded as UTF-8.
QList<Customer> desertRoseCustomers()
{
    return {
        {"Layla Al-Said", "+96899120001"}, {"سالم الحارثي", "+96899120002"}, {"James Whitaker", "+447700900101"},
        {"فاطمة البلوشي", "+96899120004"}, {"Chen Wei 🌏", "+8613800138005"}, {nullptr, "+96899120006"},
        {"Amira Haddad", "+97150120007"}, {"محمد الرواحي", "+96899120008"}, {"Sofia Rossi", "+393471200009"},
        {"Khalid ✈️ Al-Amri", "+96899120010"}, {"Emma & Tom", "+61412000011"}, {"نورة الكندي", "+96899120012"},
        {"Hans Becker", "+4915112000013"}, {"عبدالله الشكيلي", "+96899120014"}, {"Priya Nair", "+919812000015"},
        {"Yusuf Demir", "+905321200016"}, {"مريم اللواتي", "+96899120017"}, {"Olivia Brown", "+12025550118"},
        {"أحمد المعمري", "+96899120019"}, {"Lucas Martin", "+33612000020"}, {nullptr, "+96899120021"},
        {"Hiro Tanaka", "+819012000022"}, {"زينب الفارسي", "+96899120023"}, {"Grace O'Neill", "+353871200024"},
        {"راشد السيابي", "+96899120025"}, {"Ana Souza", "+5511912000026"}, {"Ibrahim Al-Hinai", "+96899120027"},
        {"ليلى العبري", "+96899120028"}, {"Mark Jansen", "+31612000029"}, {"Huda 🐪 Al-Zadjali", "+96899120030"},
    };
}

// The numbering runs on from the thirty entries above, so cus_031 to cus_033 match the first three
// here.
QList<Customer> wadiTrailsCustomers()
{
    return {
        {"Peter Novak", "+420601200031"}, {"هند البوسعيدي", "+96899120032"}, {"Carlos Ruiz", "+34612000033"},
        {"Aisha Rahman", "+8801712000034"}, {"يوسف الغافري", "+96899120035"}, {"Nina Petrova", "+79161200036"},
    };
}

QStringList englishLines()
{
    return {
        QStringLiteral("Hi! Is the sunrise dune tour still running this week?"),
        QStringLiteral("Can we bring a child seat for our 3 year old?"),
        QStringLiteral("What time is pick-up from the hotel?"),
        QStringLiteral("Thanks, see you tomorrow 👋"),
        QStringLiteral("Is lunch included in the Wadi Shab trip?"),
        QStringLiteral("We are 4 adults and 2 children"),
        QStringLiteral("Could you send me the itinerary?"),
    };
}

// Arabic comes first in each pair and English second; a changed line needs both halves changed.
QList<std::pair<QString, QString>> arabicLines()
{
    return {
        {QStringLiteral("مرحبا، هل رحلة الصحراء متاحة يوم الجمعة؟"), QStringLiteral("Hello, is the desert trip available on Friday?")},
        {QStringLiteral("كم سعر الرحلة لشخصين؟"), QStringLiteral("How much is the trip for two people?")},
        {QStringLiteral("شكرا جزيلا 🌹"), QStringLiteral("Thank you very much 🌹")},
        {QStringLiteral("أين نلتقي صباح الغد؟"), QStringLiteral("Where do we meet tomorrow morning?")},
        {QStringLiteral("هل يمكن أن أدفع عند الوصول؟"), QStringLiteral("Can I pay on arrival?")},
        {QStringLiteral("نحن في الطريق"), QStringLiteral("We are on the way")},
        {QStringLiteral("تم الدفع، أرسلت لكم الإيصال"), QStringLiteral("Paid, I sent you the receipt")},
    };
}

QStringList staffReplies()
{
    return {
        QStringLiteral("Yes, we still have seats. Shall I book it for you?"),
        QStringLiteral("Pick-up is at 5:15 from your hotel lobby."),
        QStringLiteral("أهلا بك! نعم متاحة، كم عدد الأشخاص؟"),
        QStringLiteral("Here is the payment link for your booking."),
    };
}

QByteArray tinyPng()
{
    // By default fromBase64 skips characters it cannot decode, so a typo in this text would yield
    // a damaged picture and no error.
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

// The samples are made before the header because the header states their size. The result is 16044
// bytes: 44 of header and 16000 of sound.
QByteArray toneWav()
{
    // As many samples as the rate gives exactly one second.
    const int rate = 8000, samples = rate;
    // The buffer starts with undefined bytes, which is fine only because the loop writes every
    // pair of them.
    QByteArray data(samples * 2, Qt::Uninitialized);
    // M_PI makes the whole product floating point, so dividing by rate loses nothing. Sample 5 is
    // 8000 * sin(99°), cut to 7901, and the peak of 8000 stays well inside the 16-bit range.
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), data.data() + 2 * i);
    QByteArray wav;
    // The explicit length is needed because these bytes often contain zeros, at which a plain C
    // string would end. The conversion keeps the output little-endian on every host.
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // RIFF counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data chunk's head, then the samples, here 16036.
    u32(36 + data.size());
    wav.append("WAVEfmt ");
    // In order: chunk length, PCM, one channel, sample rate, bytes per second, bytes per sample
    // frame, bits per sample. A second channel or another sample width would also change the bytes
    // per second and per frame.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(data.size());
    return wav + data;
}

// The image link sits at template.components[0].image.link. One button has a url and the other has
// only a text, so a reader meets both forms.
QJsonObject templateExtra(const QString &image)
{
    return {{QStringLiteral("template"),
             QJsonObject{{QStringLiteral("name"), QStringLiteral("booking_confirmation")},
                         {QStringLiteral("components"),
                          QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("HEADER")},
                                                 {QStringLiteral("image"), QJsonObject{{QStringLiteral("link"), image}}}},
                                     QJsonObject{{QStringLiteral("type"), QStringLiteral("BODY")},
                                                 {QStringLiteral("text"), QStringLiteral("Your desert tour is confirmed for Friday.")}},
                                     QJsonObject{{QStringLiteral("type"), QStringLiteral("BUTTONS")},
                                                 {QStringLiteral("buttons"),
                                                  QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("View booking")},
                                                                         {QStringLiteral("url"), QStringLiteral("https://tolvan.example/b/1042")}},
                                                             QJsonObject{{QStringLiteral("text"), QStringLiteral("Call us")}}}}}}}}}};
}

// Unlike in the template, the header is its own object and each button's caption lies under
// reply.title, not text.
QJsonObject interactiveExtra(const QString &image)
{
    return {{QStringLiteral("interactive"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("button")},
                         {QStringLiteral("header"), QJsonObject{{QStringLiteral("image"), QJsonObject{{QStringLiteral("link"), image}}}}},
                         {QStringLiteral("action"),
                          QJsonObject{{QStringLiteral("buttons"),
                                       QJsonArray{QJsonObject{{QStringLiteral("reply"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Morning")}}}},
                                                  QJsonObject{{QStringLiteral("reply"), QJsonObject{{QStringLiteral("title"), QStringLiteral("Evening")}}}}}}}}}}};
}

QJsonObject carouselExtra(const QString &image)
{
    // The card bodies contain a middle dot outside ASCII, hence fromUtf8. Here image is a plain
    // string, not an object with a link.
    const auto card = [&](const char *title, const char *body) {
        return QJsonObject{{QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("body"), QString::fromUtf8(body)},
                           {QStringLiteral("image"), image}};
    };
    return {{QStringLiteral("cards"), QJsonArray{card("Sunrise dunes", "4 hours · pick-up 5:15 · OMR 35"),
                                                card("Wadi Shab swim", "Full day · lunch included · OMR 48"),
                                                card("Old Muscat walk", "Evening · 3 hours · OMR 20")}},
            {QStringLiteral("buttons"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("See all tours")},
                                                               {QStringLiteral("url"), QStringLiteral("https://tolvan.example/tours")}}}}};
}

} // namespace chatseed
