/*
 * Serves a workspace's message templates, canned responses and suggested replies, and checks
 * template messages before they reach the chat routes. registerReplyRoutes creates the tables,
 * seeds them if asked, then adds the routes. Templates are kept as JSON text, which the listing
 * returns as objects and checkTemplate reads for its rules. Rows are selected by the caller's
 * workspace, so one business does not see another's. The message route answers only to refuse;
 * otherwise it passes the request on.
 */
#include "service.h"
#include "service_checks.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

using namespace serviceChecks;

namespace {

// Templates as the service stores them, each as the JSON object it answers. Some carry their
// cards as a text holding a JSON list, as older templates do.
const char *const desertRoseTemplates[] = {
    R"({"name":"booking_confirmation","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"TEXT","headerContent":"Booking confirmed","bodyContent":"Hello {{1}}, your booking {{2}} for {{3}} on {{4}} is confirmed. Your guide will meet you at {{5}}.","footerContent":"Desert Rose Tours · Muscat"})",
    R"({"name":"payment_reminder","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"NONE","bodyContent":"Hi {{1}}, a friendly reminder that {{2}} OMR is still due for booking {{3}}. You can pay securely here: {{4}}","footerContent":"Reply STOP to stop reminders"})",
    R"({"name":"season_opening","language":"en_US","category":"MARKETING","status":"APPROVED","headerType":"IMAGE","bodyContent":"Salaam {{1}}! Our {{2}} season has started. Book before {{3}} and save 10% on every tour.","footerContent":"Desert Rose Tours"})",
    R"({"name":"itinerary_attached","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"DOCUMENT","bodyContent":"Dear {{ 1 }}, your itinerary for {{2}} is attached. Pickup is at {{3}} — please be ready ten minutes early, {{ 1 }}."})",
    R"({"name":"welcome_video","language":"en_US","category":"MARKETING","status":"APPROVED","headerType":"VIDEO","bodyContent":"Welcome to Desert Rose Tours, {{1}}! Here is a one-minute look at what awaits you in the desert."})",
    R"({"name":"weekend_ideas","language":"en_US","category":"MARKETING","status":"APPROVED","headerType":"NONE","bodyContent":"Three ways to spend your weekend, {{1}}:","cards":[{"body":"Wahiba Sands overnight camp from {{1}} OMR","imageUrl":"https://images.tolvan.example/cards/wahiba-sands.jpg"},{"body":"Daymaniyat Islands snorkelling from {{1}} OMR","imageUrl":"https://images.tolvan.example/cards/daymaniyat.jpg"},{"body":"Jebel Akhdar rose trail — only {{1}} seats left","imageUrl":"https://images.tolvan.example/cards/jebel-akhdar.jpg"}]})",
    R"({"name":"family_packages","language":"en_US","category":"MARKETING","status":"APPROVED","headerType":"NONE","bodyContent":"Family days out, {{1}} — children under five travel free.","cards":"[{\"body\":\"Dolphin cruise for {{1}} people\",\"imageUrl\":\"http://images.tolvan.example/cards/dolphins.jpg\"},{\"body\":\"Wadi Shab swim, pickup at {{1}}\",\"imageUrl\":\"/media/cards/wadi-shab.jpg\"}]"})",
    R"({"name":"feedback_request","language":"ar","category":"UTILITY","status":"approved","headerType":"NONE","bodyContent":"شكراً لاختياركم رحلة {{1}} يا {{2}}! كيف كانت تجربتكم؟ يسعدنا سماع رأيكم."})",
    R"({"name":"guide_contact","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"NONE","bodyContent":"Your guide today is {{2}}. If you cannot find the meeting point, call them on {{3}}."})",
    R"({"name":"cancellation_received","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"NONE","bodyContent":"We have received your cancellation request and will reply within one working day.","footerContent":null})",
    R"({"name":"new_year_offer","language":"en_US","category":"MARKETING","status":"DRAFT","headerType":"IMAGE","bodyContent":"Start {{1}} in the dunes: 15% off every overnight camp."})",
    R"({"name":"ramadan_hours","language":"ar","category":"UTILITY","status":"PENDING","headerType":"NONE","bodyContent":"مواعيد العمل في رمضان من {{1}} إلى {{2}}."})",
    R"({"name":"refund_notice","language":"en_US","category":"UTILITY","status":"REJECTED","headerType":"NONE","bodyContent":"Your refund of {{1}} OMR is on its way."})",
};

// The order here becomes the position the list is sorted by. Name and language together must be
// unique within a workspace, as they are part of the table's key.
const char *const wadiTrailsTemplates[] = {
    R"({"name":"hike_confirmation","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"NONE","bodyContent":"Hi {{1}}, your hike {{2}} on {{3}} is confirmed. Bring two litres of water and good shoes."})",
    R"({"name":"trail_map","language":"en_US","category":"UTILITY","status":"APPROVED","headerType":"DOCUMENT","bodyContent":"Here is the trail map for {{1}}, {{2}}."})",
    R"({"name":"autumn_trails","language":"en_US","category":"MARKETING","status":"DRAFT","headerType":"IMAGE","bodyContent":"Cooler days are here, {{1}}."})",
};

// The pointers refer to string literals, which live as long as the program. seed() reads the
// workspace as Latin-1 and the other three as UTF-8, so only those may hold Arabic or other
// non-Latin text.
struct Canned
{
    const char *workspace, *title, *content, *category;
};

const Canned cannedSeed[] = {
    {"desert-rose", "Welcome", "Hello and welcome to Desert Rose Tours! How can we help you plan your trip?", "Greetings"},
    {"desert-rose", "ترحيب", "أهلاً وسهلاً بكم في ديزرت روز للرحلات! كيف يمكننا مساعدتكم؟", "Greetings"},
    {"desert-rose", "Pickup time", "Our driver will pick you up from your hotel lobby 15 minutes before the tour starts. Please keep your phone on.", "Bookings"},
    {"desert-rose", "What to bring", "Please bring sunscreen, a hat, comfortable shoes, swimwear for the wadi, and a light jacket for the evening.", "Bookings"},
    {"desert-rose", "Children and infants", "Children from 3 to 11 pay the child price; infants under 3 travel free on a parent's lap.", "Bookings"},
    {"desert-rose", "Bank transfer details", "You can pay by bank transfer to Bank Muscat, account 0312 0456 7890 0010, Desert Rose Tours LLC. Please send us a photo of the receipt here.", "Payments"},
    {"desert-rose", "Receipt received", "Thank you, we have received your receipt. A colleague will check it and confirm your booking shortly.", "Payments"},
    {"desert-rose", "Refund policy", "Cancellations more than 48 hours before departure are refunded in full; later cancellations are refunded at 50%.", "Payments"},
    {"desert-rose", "Meeting point Wadi Shab", "We meet at the Wadi Shab car park under the highway bridge. Look for the white Land Cruiser with our logo.", "Directions"},
    {"desert-rose", "Marina directions", "The dolphin cruise leaves from Marina Bandar Al Rowdha, pier 3. Parking is free for our guests.", "Directions"},
    {"desert-rose", "Thank you", "Thank you for touring with us! We would love to hear how it went — a short review helps us a lot.", "After the tour"},
    {"desert-rose", "Photos ready", "Your tour photos are ready. We will send the download link here within the hour.", "After the tour"},
    {"wadi-trails", "Welcome", "Welcome to Wadi Trails! Which hike are you interested in?", "Greetings"},
    {"wadi-trails", "Difficulty levels", "Our hikes are graded easy, moderate and hard. Moderate needs about four hours of walking with some scrambling.", "Bookings"},
};

// Suggestions the stand-in writes in place of an AI: a small pool, picked per conversation.
const char *const suggestionPool[] = {
    "Yes, we still have seats for that date. Shall I reserve them for you?",
    "Thank you! I have sent you the payment link — your booking is confirmed as soon as it is paid.",
    "Our driver will meet you in the hotel lobby 15 minutes before departure.",
    "Of course — children under three travel free.",
    "I have checked with the guide: the sea is calm tomorrow, so the cruise goes ahead.",
    "نعم، لدينا أماكن متاحة في ذلك اليوم. هل أحجز لكم؟",
    "We received your receipt, thank you. I will confirm the booking shortly.",
    "The tour takes about six hours including lunch.",
};

// Existing tables and their rows are kept. seed() inserts without naming columns, so the column
// order here must match the order of its bound values. In templates, name and language are copies
// of fields inside json, there for the key and for lookups. canned_responses has no key, so
// repeated rows are accepted.
void createTables(TolvanService &s)
{
    QSqlQuery q(s.db);
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS templates(workspace TEXT NOT NULL, position INTEGER NOT NULL, "
                          "name TEXT NOT NULL, language TEXT NOT NULL, json TEXT NOT NULL, PRIMARY KEY(workspace, name, language))"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS canned_responses(workspace TEXT NOT NULL, position INTEGER NOT NULL, "
                          "title TEXT NOT NULL, content TEXT NOT NULL, category TEXT NOT NULL)"));
}

void seed(TolvanService &s)
{
    // Only templates is probed, and it speaks for both tables: one row in it, from any workspace,
    // skips the canned responses too. A probe that fails also skips seeding.
    QSqlQuery probe(s.db);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM templates")) || !probe.next() || probe.value(0).toInt() > 0)
        return;
    // Both lists go in under one transaction. If the process stops before the commit, neither
    // stays, and the next start finds templates empty and seeds again.
    s.db.transaction();
    auto add = [&s](const char *workspace, const char *const *list, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Parsed only to copy out the name and language. The stored text is the literal
            // itself, so cards written as a text stay a text and cardsOf() has to cope with both
            // forms.
            const QJsonObject t = objectFrom(QString::fromUtf8(list[i]));
            QSqlQuery q(s.db);
            q.prepare(QStringLiteral("INSERT INTO templates VALUES(?, ?, ?, ?, ?)"));
            q.addBindValue(QString::fromLatin1(workspace));
            q.addBindValue(int(i));
            q.addBindValue(t.value(QLatin1String("name")).toString());
            q.addBindValue(t.value(QLatin1String("language")).toString());
            q.addBindValue(QString::fromUtf8(list[i]));
            q.exec();
        }
    };
    add("desert-rose", desertRoseTemplates, std::size(desertRoseTemplates));
    add("wadi-trails", wadiTrailsTemplates, std::size(wadiTrailsTemplates));
    // Runs on across workspaces: desert-rose takes 0 to 11 and wadi-trails 12 and 13. Only the
    // order within a workspace matters, since the listing filters by workspace before it sorts.
    int position = 0;
    for (const Canned &c : cannedSeed) {
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("INSERT INTO canned_responses VALUES(?, ?, ?, ?, ?)"));
        q.addBindValue(QString::fromLatin1(c.workspace));
        q.addBindValue(position++);
        q.addBindValue(QString::fromUtf8(c.title));
        q.addBindValue(QString::fromUtf8(c.content));
        q.addBindValue(QString::fromUtf8(c.category));
        q.exec();
    }
    s.db.commit();
}

// Counts distinct placeholder numbers, not occurrences and not the highest number. The
// itinerary_attached body uses {{ 1 }} twice, {{2}} and {{3}}, which makes 3; guide_contact uses
// only {{2}} and {{3}}, which makes 2. The result is the number of values a sender must supply.
int placeholderCount(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\{\\s*(\\d+)\\s*\\}\\}"));
    QSet<QString> seen;
    auto it = re.globalMatch(text);
    // Going through int makes different spellings of one number equal, so {{1}} and {{01}} count
    // once.
    while (it.hasNext())
        seen.insert(QString::number(it.next().captured(1).toInt()));
    return int(seen.size());
}

// Gives one form for both ways of storing cards. In family_packages the cards are a text, which is
// parsed here into a list of two. A missing value, or a text that is not a JSON list, gives an
// empty list, and checkTemplate then treats the template as having no cards.
QJsonArray cardsOf(const QJsonObject &t)
{
    const QJsonValue cards = t.value(QLatin1String("cards"));
    if (cards.isArray())
        return cards.toArray();
    if (cards.isString())
        return QJsonDocument::fromJson(cards.toString().toUtf8()).array();
    return {};
}

// An empty list passes, but a missing value does not, because it is not a list. A template without
// placeholders therefore still has to be sent with an empty templateVariables.
bool allTexts(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return false;
    }
    return true;
}

// Checks a template message as Meta would; one it accepts passes on to the chat routes.
ServiceResponse checkTemplate(TolvanService &s, const ServiceCaller &who, const QJsonObject &body)
{
    const QString name = body.value(QLatin1String("templateName")).toString();
    const QString language = body.value(QLatin1String("language")).toString();
    // The workspace comes from the caller, not from the body, so another business's template is
    // answered with 404 like one that does not exist. A missing name or language reads as an empty
    // text and is looked up the same way. The table's key allows one row at most.
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("SELECT json FROM templates WHERE workspace = ? AND name = ? AND language = ?"));
    q.addBindValue(who.workspace);
    q.addBindValue(name);
    q.addBindValue(language);
    if (!q.exec() || !q.next())
        return ServiceResponse::error(404, QStringLiteral("There is no template called %1 in %2").arg(name, language));
    const QJsonObject t = objectFrom(q.value(0).toString());
    // Compared in upper case because stored statuses differ in case: feedback_request holds
    // "approved" and must pass, while DRAFT, PENDING and REJECTED are refused.
    if (t.value(QLatin1String("status")).toString().toUpper() != QLatin1String("APPROVED"))
        return ServiceResponse::error(422, QStringLiteral("Only templates Meta has approved can be sent"));
    const QJsonValue variables = body.value(QLatin1String("templateVariables"));
    if (!allTexts(variables))
        return ServiceResponse::error(400, QStringLiteral("templateVariables must be a list of texts"));
    // Only placeholders in the body count, not those in a text header, the footer or the cards,
    // which have their own check below. For booking_confirmation this is 5, for
    // cancellation_received 0.
    const int needed = placeholderCount(t.value(QLatin1String("bodyContent")).toString());
    if (variables.toArray().size() != needed)
        return ServiceResponse::error(400, QStringLiteral("This template takes %1 values").arg(needed));
    // TEXT, NONE and a missing header type need no media, and any media fields sent with them are
    // not looked at.
    const QString headerType = t.value(QLatin1String("headerType")).toString().toUpper();
    const bool needsMedia = headerType == QLatin1String("IMAGE") || headerType == QLatin1String("VIDEO")
                            || headerType == QLatin1String("DOCUMENT");
    if (needsMedia) {
        if (body.value(QLatin1String("headerMediaUrl")).toString().isEmpty())
            return ServiceResponse::error(400, QStringLiteral("This template needs a header %1").arg(headerType.toLower()));
        // The type sent must be in lower case: for an IMAGE header "image" passes and "IMAGE" is
        // refused.
        if (body.value(QLatin1String("headerMediaType")).toString() != headerType.toLower())
            return ServiceResponse::error(400, QStringLiteral("The header must be a %1").arg(headerType.toLower()));
    }
    const QJsonArray cards = cardsOf(t);
    if (!cards.isEmpty()) {
        const QJsonArray sent = body.value(QLatin1String("cards")).toArray();
        // The sizes are compared first, and the loop runs only while whole holds, so cards.at(i)
        // stays in range and the first bad card ends the check. Cards are matched by position. For
        // weekend_ideas that means three cards, each with an image URL and a variables list of
        // exactly one text. A card without placeholders would still need an empty variables list.
        bool whole = sent.size() == cards.size();
        for (qsizetype i = 0; whole && i < sent.size(); ++i) {
            const QJsonObject card = sent.at(i).toObject();
            whole = !card.value(QLatin1String("imageUrl")).toString().isEmpty()
                    && allTexts(card.value(QLatin1String("variables")))
                    && card.value(QLatin1String("variables")).toArray().size()
                           == placeholderCount(cards.at(i).toObject().value(QLatin1String("body")).toString());
        }
        // Meta answers a broken carousel by not delivering it, not with an HTTP error.
        if (!whole)
            return ServiceResponse::json(QJsonObject{
                {QStringLiteral("delivered"), false},
                {QStringLiteral("error"), QStringLiteral("Meta rejected the carousel: each of its %1 cards needs its image and values").arg(cards.size())}});
    }
    // A template Meta accepts is a message of the thread like any other: the chat routes store it.
    return ServiceResponse::pass();
}

} // namespace

void registerReplyRoutes(TolvanService &service)
{
    TolvanService *s = &service;
    // The tables come first because seed() probes templates and gives up if that query fails.
    createTables(*s);
    if (s->options.seed)
        seed(*s);

    // Lists templates of every status, drafts and rejected ones included; the approval rule
    // applies only on sending, in checkTemplate. A failed query gives an empty list rather than an
    // error.
    s->route("GET", QStringLiteral("/api/templates"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        // Without a channel the whole list is returned. Any channel other than WhatsApp, in
        // whatever letter case, gets an empty list with a normal answer, so a client need not
        // treat it as a failure.
        const QString channel = r.queryValue(QStringLiteral("channel"));
        QJsonArray list;
        // Templates exist only for WhatsApp.
        if (channel.isEmpty() || channel.compare(QLatin1String("WHATSAPP"), Qt::CaseInsensitive) == 0) {
            QSqlQuery q(s->db);
            q.prepare(QStringLiteral("SELECT json FROM templates WHERE workspace = ? ORDER BY position"));
            q.addBindValue(who->workspace);
            if (q.exec()) {
                while (q.next())
                    list.append(objectFrom(q.value(0).toString()));
            }
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("templates"), list}});
    });

    // Answers in seeding order, with the category on each entry and no grouping. As with
    // templates, a failed query looks like an empty list.
    s->route("GET", QStringLiteral("/api/canned-responses"), [s](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT title, content, category FROM canned_responses WHERE workspace = ? ORDER BY position"));
        q.addBindValue(who->workspace);
        QJsonArray list;
        if (q.exec()) {
            while (q.next())
                list.append(QJsonObject{{QStringLiteral("title"), q.value(0).toString()},
                                        {QStringLiteral("content"), q.value(1).toString()},
                                        {QStringLiteral("category"), q.value(2).toString()}});
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("responses"), list}});
    });

    // The conversation id is used only as input to the hash that picks the suggestions; the
    // messages of the conversation play no part.
    s->route("GET", QStringLiteral("/api/conversations/:id/smart-replies"), [s](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (!who)
            return signInAgain();
        // Still empty when the workspace without a key is answered, so the client gets the same
        // shape as usual plus a reason.
        QJsonArray replies;
        // The second demo business has no AI key configured.
        if (who->workspace == QLatin1String("wadi-trails"))
            return ServiceResponse::json(QJsonObject{{QStringLiteral("replies"), replies},
                                                     {QStringLiteral("reason"), QStringLiteral("No AI key is configured for this workspace")}});
        // A fixed hash of the id gives a conversation the same suggestions on each request and
        // after a restart, where a random pick would change them.
        const QByteArray digest = QCryptographicHash::hash(c.at(0).toUtf8(), QCryptographicHash::Sha1);
        const int n = int(std::size(suggestionPool));
        // A plain char may be signed, so without the cast a byte above 127 could turn negative and
        // give a negative index.
        int first = quint8(digest.at(0)) % n;
        // Steps of three through a pool of eight give three different entries: a first byte of 200
        // starts at 0 and picks 0, 3 and 6; a start of 5 picks 5, 0 and 3. A pool of three or six
        // entries would repeat itself, so check the step when changing the pool's size.
        for (int k = 0; k < 3; ++k)
            replies.append(QString::fromUtf8(suggestionPool[(first + k * 3) % n]));
        return ServiceResponse::json(QJsonObject{{QStringLiteral("replies"), replies}});
    });

    // Template messages are checked here; every message then goes on to the chat routes.
    s->route("POST", QStringLiteral("/api/conversations/:id/messages"), [s](const ServiceRequest &r, const auto &) {
        const QJsonObject body = r.json();
        // Other message types leave before the caller is even looked up, so nothing in this
        // handler applies to them.
        if (body.value(QLatin1String("type")).toString() != QLatin1String("TEMPLATE"))
            return ServiceResponse::pass();
        const auto who = s->caller(r);
        // This has to come before who is dereferenced below, which relies on a missing caller
        // having been refused here.
        if (auto refused = refuseWrite(who))
            return *refused;
        return checkTemplate(*s, *who, body);
    });
}
