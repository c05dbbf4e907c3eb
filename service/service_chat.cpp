/*
 * Serves the chat API from SQL tables for customers, conversations, messages and notes.
 * registerChatRoutes creates the tables, fills an empty database with sample chats if the options
 * ask for it, then binds the routes. Each route first resolves the caller and answers 401 without
 * one; the chat methods then use the caller's workspace to limit what can be seen or changed.
 * Messages from staff, customers and the sample data all pass through addMessage, which also
 * updates the conversation's summary. A single clock row in the database supplies the change
 * stamps that let clients fetch only what is new.
 */
#include "service.h"
#include "service_chat_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

Q_DECLARE_LOGGING_CATEGORY(lcService)

namespace {

const QString signInAgain = QStringLiteral("Sign in again");

// Writes UTC with three millisecond digits and a literal Z, so 0 becomes 1970-01-01T00:00:00.000Z.
// parseMs turns such text back into the same number, which lets clients return "syncedAt" or
// "createdAt" as a cursor without losing precision.
QString isoMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

// A client time ("since", "after"); none when it does not parse.
std::optional<qint64> parseMs(const QString &text)
{
    // A time without a Z or an offset is read by Qt as local time, so a client should send the
    // zone, as isoMs does.
    const QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// Keeps null and empty apart: a null string is bound as SQL NULL, an empty one as ''. The JSON
// builders depend on this, because they send JSON null just for NULL columns.
QVariant nullable(const QString &text) { return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text); }

// Holds no chat data of its own, so each call reads the current rows from the database. Methods
// that take a ServiceCaller expect the route to have resolved it already; they check the role and
// the workspace themselves.
class Chat
{
public:
    explicit Chat(TolvanService &s) : s(s) {}

    void createSchema()
    {
        // IF NOT EXISTS lets this run at each start, but it also leaves an existing table as it
        // is: a column added here does not reach a database created earlier. The seq columns order
        // rows that share a millisecond, and the CHECK on chat_clock holds the clock to a single
        // row.
        const char *statements[] = {
            "CREATE TABLE IF NOT EXISTS chat_customers(id TEXT PRIMARY KEY, workspace TEXT NOT NULL, name TEXT, phone TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS chat_conversations(id TEXT PRIMARY KEY, workspace TEXT NOT NULL, customer_id TEXT NOT NULL, "
            "status TEXT NOT NULL, bot_active INTEGER NOT NULL, unread_count INTEGER NOT NULL, last_message_text TEXT, "
            "last_message_at INTEGER, window_ends_at INTEGER, changed_at INTEGER NOT NULL)",
            "CREATE TABLE IF NOT EXISTS chat_messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, "
            "conversation_id TEXT NOT NULL, direction TEXT NOT NULL, type TEXT NOT NULL, content TEXT NOT NULL, media_url TEXT, "
            "status TEXT NOT NULL, created_at INTEGER NOT NULL, extra TEXT, changed_at INTEGER NOT NULL)",
            "CREATE INDEX IF NOT EXISTS chat_messages_by_conversation ON chat_messages(conversation_id, created_at)",
            "CREATE TABLE IF NOT EXISTS chat_notes(seq INTEGER PRIMARY KEY AUTOINCREMENT, conversation_id TEXT NOT NULL, "
            "staff_id TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL)",
            "CREATE TABLE IF NOT EXISTS chat_clock(id INTEGER PRIMARY KEY CHECK (id = 1), last INTEGER NOT NULL)",
        };
        // A statement that fails is logged and the loop goes on, so one bad table does not keep
        // the later ones from being created.
        for (const char *sql : statements) {
            QSqlQuery q(s.db);
            if (!q.exec(QString::fromLatin1(sql)))
                qCWarning(lcService) << "chat schema:" << q.lastError().text();
        }
    }

    // A change stamp in milliseconds that never repeats and never goes back, so that "since"
    // gives exactly what changed after a cursor.
    qint64 stamp()
    {
        // Reading and writing the clock are two separate statements, so two callers must not run
        // this at the same time on one database, or both could get the same stamp.
        QSqlQuery q(s.db);
        q.exec(QStringLiteral("SELECT last FROM chat_clock WHERE id = 1"));
        const qint64 last = q.next() ? q.value(0).toLongLong() : 0;
        // With a stored 1000, a system clock of 5000 gives 5000, while a clock of 1000, or one set
        // back to 900, gives 1001. Several changes within one millisecond therefore still get
        // different, rising stamps.
        const qint64 next = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
        QSqlQuery w(s.db);
        w.prepare(QStringLiteral("INSERT OR REPLACE INTO chat_clock(id, last) VALUES(1, ?)"));
        w.addBindValue(next);
        w.exec();
        return next;
    }

    // Reads the newest stamp without advancing the clock; 0 means that nothing has been stamped
    // yet. list hands this value to clients as their next cursor.
    qint64 lastStamp()
    {
        QSqlQuery q(s.db);
        q.exec(QStringLiteral("SELECT last FROM chat_clock WHERE id = 1"));
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    // The query must already stand on a row, and values are read by position, so the order in
    // conversationColumns and the indexes here have to change together. Column 10, the end of the
    // reply window, is left out of the JSON and read by conversation() instead.
    QJsonObject conversationJson(const QSqlQuery &q)
    {
        // Columns: id, customer_id, status, bot_active, unread_count, last_message_text, last_message_at,
        // changed_at, customer name, customer phone.
        QJsonObject customer{{QStringLiteral("id"), q.value(1).toString()},
                             {QStringLiteral("name"), q.value(8).isNull() ? QJsonValue() : QJsonValue(q.value(8).toString())},
                             {QStringLiteral("phone"), q.value(9).toString()}};
        QJsonObject o;
        o.insert(QStringLiteral("id"), q.value(0).toString());
        o.insert(QStringLiteral("customerId"), q.value(1).toString());
        o.insert(QStringLiteral("customer"), customer);
        o.insert(QStringLiteral("customerPhone"), q.value(9).toString());
        o.insert(QStringLiteral("status"), q.value(2).toString());
        o.insert(QStringLiteral("botActive"), q.value(3).toBool());
        o.insert(QStringLiteral("unreadCount"), q.value(4).toInt());
        // A conversation without messages has NULL here and in the time below, sent as JSON null
        // rather than as an empty text or a time in 1970.
        o.insert(QStringLiteral("lastMessageText"), q.value(5).isNull() ? QJsonValue() : QJsonValue(q.value(5).toString()));
        o.insert(QStringLiteral("lastMessageAt"), q.value(6).isNull() ? QJsonValue() : QJsonValue(isoMs(q.value(6).toLongLong())));
        o.insert(QStringLiteral("updatedAt"), isoMs(q.value(7).toLongLong()));
        return o;
    }

    // The text runs on through FROM and JOIN, so callers put SELECT before it and WHERE after it.
    // The inner join leaves out a conversation whose customer row does not exist.
    static QString conversationColumns()
    {
        return QStringLiteral("c.id, c.customer_id, c.status, c.bot_active, c.unread_count, c.last_message_text, "
                              "c.last_message_at, c.changed_at, u.name, u.phone, c.window_ends_at "
                              "FROM chat_conversations c JOIN chat_customers u ON u.id = c.customer_id ");
    }

    // Looks up by id and workspace together, so a conversation of another workspace gives the same
    // empty result as an unknown id. The methods that change data call it first as their existence
    // check. The optional output is 0 when the customer has not written yet, and stays untouched
    // when nothing is found.
    std::optional<QJsonObject> conversation(const QString &workspace, const QString &id, qint64 *windowEndsAt = nullptr)
    {
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("SELECT ") + conversationColumns() + QStringLiteral("WHERE c.id = ? AND c.workspace = ?"));
        q.addBindValue(id);
        q.addBindValue(workspace);
        if (!q.exec() || !q.next())
            return std::nullopt;
        if (windowEndsAt)
            *windowEndsAt = q.value(10).isNull() ? 0 : q.value(10).toLongLong();
        return conversationJson(q);
    }

    // Reads by position in the order of messageColumns, from a query that stands on a row.
    static QJsonObject messageJson(const QSqlQuery &q)
    {
        // Columns: id, conversation_id, direction, type, content, media_url, status, created_at, extra.
        QJsonObject o;
        // The extra fields go in first and the real columns are inserted over them. If the stored
        // extra JSON held a key such as "id" or "status", the column's value would replace it.
        if (!q.value(8).isNull())
            o = QJsonDocument::fromJson(q.value(8).toByteArray()).object();
        o.insert(QStringLiteral("id"), q.value(0).toString());
        o.insert(QStringLiteral("conversationId"), q.value(1).toString());
        o.insert(QStringLiteral("direction"), q.value(2).toString());
        o.insert(QStringLiteral("type"), q.value(3).toString());
        o.insert(QStringLiteral("content"), q.value(4).toString());
        o.insert(QStringLiteral("mediaUrl"), q.value(5).isNull() ? QJsonValue() : QJsonValue(q.value(5).toString()));
        o.insert(QStringLiteral("status"), q.value(6).toString());
        o.insert(QStringLiteral("createdAt"), isoMs(q.value(7).toLongLong()));
        return o;
    }

    static QString messageColumns()
    {
        return QStringLiteral("id, conversation_id, direction, type, content, media_url, status, created_at, extra FROM chat_messages ");
    }

    // Stores one message and brings its conversation's summary up to date, so the conversation row
    // must exist first. The creation time comes from the caller, which lets seed write messages in
    // the past. It opens no transaction of its own; seed wraps its many calls in one.
    QString addMessage(const QString &conversationId, const QString &direction, const QString &type, const QString &content,
                       const QString &mediaUrl, qint64 createdAt, const QJsonObject &extra = {}, const QString &status = QStringLiteral("SENT"))
    {
        // The Id128 form is 32 hex digits without braces or hyphens; the first 16 are kept, which
        // makes an id of 20 characters with its prefix.
        const QString id = QStringLiteral("msg_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        // The conversation changes now; the message itself has not changed since it was written.
        const qint64 changed = stamp();
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("INSERT INTO chat_messages(id, conversation_id, direction, type, content, media_url, status, "
                                 "created_at, extra, changed_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(conversationId);
        q.addBindValue(direction);
        q.addBindValue(type);
        // The content column is NOT NULL and a null string would be bound as NULL. A sticker or
        // voice note without a caption therefore gets '' here.
        q.addBindValue(content.isNull() ? QStringLiteral("") : content);
        q.addBindValue(nullable(mediaUrl));
        q.addBindValue(status);
        q.addBindValue(createdAt);
        // No extra fields are stored as NULL rather than as an empty object, and messageJson then
        // skips the parsing.
        q.addBindValue(extra.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                       : QVariant(QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))));
        q.addBindValue(createdAt);
        if (!q.exec())
            qCWarning(lcService) << "message insert:" << q.lastError().text();
        // A message without text shows its type in the conversation list: a "VOICE" message with
        // no caption gives "[voice]".
        const QString preview = !content.isEmpty() ? content : QStringLiteral("[%1]").arg(type.toLower());
        QSqlQuery c(s.db);
        // The preview and its time are overwritten whatever the message's age, so the last call
        // wins, not the newest message. A caller that adds old messages has to add the newest one
        // last. The placeholders are positional and must match the order of the binds below.
        c.prepare(QStringLiteral(
            "UPDATE chat_conversations SET last_message_text = ?, last_message_at = ?, changed_at = ?, "
            "unread_count = unread_count + ?, window_ends_at = CASE WHEN ? THEN ? ELSE window_ends_at END WHERE id = ?"));
        // Just an inbound message raises the unread count and moves the reply window; outbound and
        // bot messages leave both as they were.
        const bool inbound = direction == QLatin1String("INBOUND");
        c.addBindValue(preview);
        c.addBindValue(createdAt);
        c.addBindValue(changed);
        c.addBindValue(inbound ? 1 : 0);
        c.addBindValue(inbound);
        // The window runs 24 hours, or 86,400,000 ms, from the customer's message, not from the
        // moment it is stored. An inbound message written at 10:00 keeps it open until 10:00 the
        // next day.
        c.addBindValue(createdAt + 24LL * 3600 * 1000);
        c.addBindValue(conversationId);
        c.exec();
        return id;
    }

    // Gives the caller's workspace its conversations, or with a readable "since" just those
    // stamped later. The comparison is strict: for a cursor of 5000, a conversation stamped 5000
    // is left out and one stamped 5001 is sent.
    ServiceResponse list(const ServiceRequest &r, const ServiceCaller &who)
    {
        const QString sinceText = r.queryValue(QStringLiteral("since"));
        const std::optional<qint64> since = sinceText.isEmpty() ? std::nullopt : parseMs(sinceText);
        // Read before the rows are selected. A change that lands in between has a later stamp than
        // this cursor, so the client gets it again next time instead of missing it.
        const qint64 syncedAt = lastStamp();
        QSqlQuery q(s.db);
        QString sql = QStringLiteral("SELECT ") + conversationColumns() + QStringLiteral("WHERE c.workspace = ? ");
        if (since)
            sql += QStringLiteral("AND c.changed_at > ? ");
        // IS NULL yields 0 or 1, which puts conversations without messages last. The id settles
        // equal times, so the order stays the same between requests.
        sql += QStringLiteral("ORDER BY c.last_message_at IS NULL, c.last_message_at DESC, c.id");
        q.prepare(sql);
        q.addBindValue(who.workspace);
        if (since)
            q.addBindValue(*since);
        q.exec();
        QJsonArray list;
        while (q.next())
            list.append(conversationJson(q));
        QJsonObject answer;
        answer.insert(QStringLiteral("conversations"), list);
        // A cursor the service cannot read gives the full list.
        answer.insert(QStringLiteral("incremental"), since.has_value());
        answer.insert(QStringLiteral("syncedAt"), isoMs(syncedAt));
        return ServiceResponse::json(answer);
    }

    // Builds one answer from the conversation, its messages, its notes and the state of the reply
    // window. Reading a thread does not change the unread count. With "after" just the messages
    // are narrowed; the notes still come in full, and "tail" tells the client whether to merge the
    // messages or replace its copy.
    ServiceResponse thread(const ServiceRequest &r, const ServiceCaller &who, const QString &id)
    {
        qint64 windowEndsAt = 0;
        std::optional<QJsonObject> conversation = this->conversation(who.workspace, id, &windowEndsAt);
        if (!conversation)
            return ServiceResponse::error(404, QStringLiteral("That conversation was not found"));
        const QString afterText = r.queryValue(QStringLiteral("after"));
        // A missing or unreadable time leaves this empty, which selects the whole thread below.
        const std::optional<qint64> after = afterText.isEmpty() ? std::nullopt : parseMs(afterText);
        QSqlQuery q(s.db);
        if (after) {
            // The tail: what was written after the time, and older messages that changed since
            // (a later delivery state, for example).
            q.prepare(QStringLiteral("SELECT ") + messageColumns()
                      + QStringLiteral("WHERE conversation_id = ? AND (created_at > ? OR changed_at > ?) ORDER BY created_at, seq"));
            q.addBindValue(id);
            // The same time is bound twice, once for each placeholder in the OR condition.
            q.addBindValue(*after);
            q.addBindValue(*after);
        } else {
            q.prepare(QStringLiteral("SELECT ") + messageColumns() + QStringLiteral("WHERE conversation_id = ? ORDER BY created_at, seq"));
            q.addBindValue(id);
        }
        q.exec();
        QJsonArray messages;
        while (q.next())
            messages.append(messageJson(q));
        QSqlQuery n(s.db);
        // The left join keeps a note whose author has no staff row; the name is then an empty
        // string, while the staff id is still sent.
        n.prepare(QStringLiteral("SELECT n.content, n.created_at, n.staff_id, st.name FROM chat_notes n "
                                 "LEFT JOIN staff st ON st.id = n.staff_id WHERE n.conversation_id = ? ORDER BY n.created_at, n.seq"));
        n.addBindValue(id);
        n.exec();
        QJsonArray notes;
        while (n.next()) {
            notes.append(QJsonObject{{QStringLiteral("content"), n.value(0).toString()},
                                     {QStringLiteral("createdAt"), isoMs(n.value(1).toLongLong())},
                                     {QStringLiteral("staff"), QJsonObject{{QStringLiteral("id"), n.value(2).toString()},
                                                                           {QStringLiteral("name"), n.value(3).toString()}}}});
        }
        conversation->insert(QStringLiteral("messages"), messages);
        conversation->insert(QStringLiteral("notes"), notes);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A customer who has not written leaves the end at 0, so the difference is negative and
        // the session is closed. Hours are cut, not rounded: 90 minutes left gives 5,400,000 /
        // 3,600,000 = 1, and 30 minutes left gives an open session with 0 hours.
        const qint64 left = windowEndsAt - now;
        QJsonObject session{{QStringLiteral("open"), left > 0},
                            {QStringLiteral("hoursLeft"), left > 0 ? int(left / (3600 * 1000)) : 0}};
        QJsonObject answer{{QStringLiteral("conversation"), *conversation}, {QStringLiteral("session"), session},
                           {QStringLiteral("tail"), after.has_value()}};
        return ServiceResponse::json(answer);
    }

    // Checks the role, then the conversation, then the body, and writes nothing until they have
    // all passed. The route announces the message afterwards from the answer returned here.
    ServiceResponse send(const ServiceRequest &r, const ServiceCaller &who, const QString &id)
    {
        if (who.isViewer())
            return ServiceResponse::error(403, QStringLiteral("Your role can read conversations but not answer them"));
        if (!conversation(who.workspace, id))
            return ServiceResponse::error(404, QStringLiteral("That conversation was not found"));
        const QJsonObject body = r.json();
        const QJsonValue content = body.value(QLatin1String("content"));
        const QJsonValue type = body.value(QLatin1String("type"));
        const QJsonValue media = body.value(QLatin1String("mediaUrl"));
        // The content must be a string even for an attachment, though it may be empty there. The
        // media address may be absent, null or a string; a number or an object is refused.
        if (!content.isString() || !type.isString() || type.toString().trimmed().isEmpty()
            || !(media.isUndefined() || media.isNull() || media.isString()))
            return ServiceResponse::error(400, QStringLiteral("That message could not be read"));
        // The upper-case form serves just the two checks below. The type is stored in the client's
        // own spelling, so readers of stored messages meet both "sticker" and "IMAGE".
        const QString kind = type.toString().toUpper();
        if (kind == QLatin1String("TEXT") && content.toString().trimmed().isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Type a message first"));
        // A message of another type passes with either media or some content, so a template made
        // of text alone is accepted.
        if (kind != QLatin1String("TEXT") && !media.isString() && content.toString().isEmpty())
            return ServiceResponse::error(400, QStringLiteral("That attachment has no media"));
        // Just these four keys are copied from the body, and messageJson later puts them at the
        // top level of the message. Other unknown fields sent by a client are dropped.
        QJsonObject extra;
        for (const char *key : {"template", "buttons", "cards", "interactive"}) {
            if (body.contains(QLatin1String(key)))
                extra.insert(QLatin1String(key), body.value(QLatin1String(key)));
        }
        // When no media was given, the null string becomes SQL NULL through nullable, and so JSON
        // null in the answer.
        const QString messageId = addMessage(id, QStringLiteral("OUTBOUND"), type.toString(), content.toString(),
                                             media.isString() ? media.toString() : QString(),
                                             QDateTime::currentMSecsSinceEpoch(), extra);
        // Reads the row back so that the sender gets the message in the same form as thread gives
        // it, with the new id and the stored time.
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("SELECT ") + messageColumns() + QStringLiteral("WHERE id = ?"));
        q.addBindValue(messageId);
        q.exec();
        q.next();
        return ServiceResponse::json(QJsonObject{{QStringLiteral("message"), messageJson(q)}}, 201);
    }

    // Stores a note under the caller's staff id. It takes no stamp and leaves the conversation's
    // changed_at alone, so a note by itself does not bring the conversation into an incremental
    // list; it is seen when the thread is read.
    ServiceResponse addNote(const ServiceRequest &r, const ServiceCaller &who, const QString &id)
    {
        if (who.isViewer())
            return ServiceResponse::error(403, QStringLiteral("Your role cannot add notes"));
        if (!conversation(who.workspace, id))
            return ServiceResponse::error(404, QStringLiteral("That conversation was not found"));
        const QJsonValue content = r.json().value(QLatin1String("content"));
        // Trimming is for the emptiness check; the note itself is stored with the spaces and line
        // breaks the writer typed.
        if (!content.isString() || content.toString().trimmed().isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Write the note first"));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("INSERT INTO chat_notes(conversation_id, staff_id, content, created_at) VALUES(?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(who.staffId);
        q.addBindValue(content.toString());
        q.addBindValue(now);
        q.exec();
        return ServiceResponse::json(QJsonObject{{QStringLiteral("note"),
                                                  QJsonObject{{QStringLiteral("content"), content.toString()},
                                                              {QStringLiteral("createdAt"), isoMs(now)},
                                                              {QStringLiteral("staff"), s.staffJson(who.staffId)}}}},
                                     201);
    }

    // Switches the bot on or off for one conversation. The value must be a JSON boolean, so 1 or
    // "true" is answered with 400; other fields in the body are ignored.
    ServiceResponse patch(const ServiceRequest &r, const ServiceCaller &who, const QString &id)
    {
        if (who.isViewer())
            return ServiceResponse::error(403, QStringLiteral("Your role cannot change conversations"));
        if (!conversation(who.workspace, id))
            return ServiceResponse::error(404, QStringLiteral("That conversation was not found"));
        const QJsonValue bot = r.json().value(QLatin1String("botActive"));
        if (!bot.isBool())
            return ServiceResponse::error(400, QStringLiteral("botActive must be true or false"));
        QSqlQuery q(s.db);
        q.prepare(QStringLiteral("UPDATE chat_conversations SET bot_active = ?, changed_at = ? WHERE id = ?"));
        q.addBindValue(bot.toBool());
        // The fresh stamp is what makes the change show up in the next incremental list.
        q.addBindValue(stamp());
        q.addBindValue(id);
        q.exec();
        // Reads the conversation again so that the answer carries the new bot state and
        // "updatedAt". The result is used without a test because the lookup above has already
        // found this id in this workspace.
        return ServiceResponse::json(QJsonObject{{QStringLiteral("conversation"), *conversation(who.workspace, id)}});
    }

    // Searches customer names and phones first, then message texts, and returns each conversation
    // at most once. Both queries are limited to the caller's workspace.
    ServiceResponse search(const ServiceRequest &r, const ServiceCaller &who)
    {
        // Form-style queries carry spaces as "+".
        QString raw = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyEncoded);
        // Plus signs are replaced while the text is still percent-encoded, so a real plus, sent as
        // %2B, survives: "a+b%2Bc" becomes "a b+c". Decoding first would turn that plus into a
        // space too.
        raw.replace(QLatin1Char('+'), QLatin1Char(' '));
        const QString text = QUrl::fromPercentEncoding(raw.toUtf8()).trimmed();
        // A text shorter than two characters gets an empty result rather than an error, so a
        // client can search while the user is still typing.
        if (text.size() < 2)
            return ServiceResponse::json(QJsonObject{{QStringLiteral("results"), QJsonArray()}});
        QString pattern = text;
        // Makes the user's %, _ and backslash match literally under the ESCAPE clause. The
        // backslash has to be doubled first, or the ones added for % and _ would be doubled as
        // well. The text 50% becomes 50\% here, and %50\%% once the outer wildcards are added.
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
        pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
        QJsonArray results;
        // Ids already in the results. A conversation found by name or phone is not added again for
        // a matching message.
        QSet<QString> seen;
        QSqlQuery c(s.db);
        c.prepare(QStringLiteral("SELECT c.id, u.name, u.phone FROM chat_conversations c JOIN chat_customers u ON u.id = c.customer_id "
                                 "WHERE c.workspace = ? AND (u.name LIKE ? ESCAPE '\\' OR u.phone LIKE ? ESCAPE '\\') "
                                 "ORDER BY c.last_message_at DESC LIMIT 20"));
        c.addBindValue(who.workspace);
        c.addBindValue(pattern);
        c.addBindValue(pattern);
        c.exec();
        while (c.next()) {
            seen.insert(c.value(0).toString());
            results.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("conversation")},
                                       {QStringLiteral("id"), c.value(0).toString()},
                                       {QStringLiteral("title"), c.value(1).isNull() ? c.value(2).toString() : c.value(1).toString()},
                                       {QStringLiteral("subtitle"), c.value(2).toString()},
                                       {QStringLiteral("matchedIn"), QStringLiteral("conversation")}});
        }
        QSqlQuery m(s.db);
        // The limit counts messages before repeats are dropped, so 50 hits in one conversation
        // give a single result. Newest comes first, which makes the subtitle the latest matching
        // message.
        m.prepare(QStringLiteral("SELECT c.id, u.name, u.phone, m.content FROM chat_messages m "
                                 "JOIN chat_conversations c ON c.id = m.conversation_id JOIN chat_customers u ON u.id = c.customer_id "
                                 "WHERE c.workspace = ? AND m.content LIKE ? ESCAPE '\\' ORDER BY m.created_at DESC LIMIT 50"));
        m.addBindValue(who.workspace);
        m.addBindValue(pattern);
        m.exec();
        while (m.next()) {
            const QString id = m.value(0).toString();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            results.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("conversation")},
                                       {QStringLiteral("id"), id},
                                       {QStringLiteral("title"), m.value(1).isNull() ? m.value(2).toString() : m.value(1).toString()},
                                       {QStringLiteral("subtitle"), m.value(3).toString()},
                                       {QStringLiteral("matchedIn"), QStringLiteral("message")}});
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("results"), results}});
    }

    // The stand-in has no translation engine: it knows the demo phrases and says so otherwise.
    static ServiceResponse translate(const ServiceRequest &r)
    {
        const QJsonObject body = r.json();
        const QJsonValue text = body.value(QLatin1String("text"));
        if (!text.isString() || text.toString().trimmed().isEmpty())
            return ServiceResponse::error(400, QStringLiteral("There is no text to translate"));
        // A body without "to" gives an empty string here and is refused like any other language.
        if (body.value(QLatin1String("to")).toString() != QLatin1String("en"))
            return ServiceResponse::error(400, QStringLiteral("Only English is available here"));
        const QString source = text.toString().trimmed();
        // The whole trimmed text must equal a known phrase; a phrase inside a longer sentence does
        // not match. An unknown text is still answered with success, carrying a notice followed by
        // the source text.
        for (const auto &[arabic, english] : chatseed::arabicLines()) {
            if (arabic == source)
                return ServiceResponse::json(QJsonObject{{QStringLiteral("translation"), english}, {QStringLiteral("engine"), QStringLiteral("stand-in phrase list")}});
        }
        return ServiceResponse::json(QJsonObject{{QStringLiteral("translation"), QStringLiteral("[stand-in translator: no English text for this message] ") + source},
                                                 {QStringLiteral("engine"), QStringLiteral("stand-in phrase list")}});
    }

    void seed();

private:
    // Stores the bytes and returns the path to put in a message's media_url. createSchema does not
    // create the media table, so it has to exist before seed runs.
    QString addMedia(const QString &name, const QString &mime, const QByteArray &bytes);
    // A reference, so the service has to outlive this object.
    TolvanService &s;
};

QString Chat::addMedia(const QString &name, const QString &mime, const QByteArray &bytes)
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(20);
    QSqlQuery q(s.db);
    q.prepare(QStringLiteral("INSERT INTO media(id, name, mime, bytes) VALUES(?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(name);
    q.addBindValue(mime);
    q.addBindValue(bytes);
    q.exec();
    return QStringLiteral("/media/%1/%2").arg(id, name);
}

// Fills an empty database with sample chats in two workspaces. Customer and conversation ids are
// fixed, so a second run would collide with the primary keys; registerChatRoutes therefore calls
// this just when there are no conversations.
void Chat::seed()
{
    using namespace chatseed;
    const QStringList english = englishLines();
    QStringList arabic;
    // Keeps the Arabic half of each pair. translate looks in the same pairs, so the Arabic
    // messages created here have an English answer.
    for (const auto &line : arabicLines())
        arabic << line.first;
    const QStringList replies = staffReplies();

    const QString image = addMedia(QStringLiteral("camel.png"), QStringLiteral("image/png"), tinyPng());
    const QString sticker = addMedia(QStringLiteral("sticker.png"), QStringLiteral("image/png"), tinyPng());
    const QString voice = addMedia(QStringLiteral("voice-note.wav"), QStringLiteral("audio/wav"), toneWav());
    const QString audio = addMedia(QStringLiteral("welcome.wav"), QStringLiteral("audio/wav"), toneWav());
    const QString document = addMedia(QStringLiteral("itinerary.txt"), QStringLiteral("text/plain"),
                                      QByteArray("Day 1: Muscat to Wahiba Sands\nDay 2: Sunrise on the dunes, Wadi Bani Khalid\n"));
    // No real film is stored: the bytes stand for one.
    const QString video = addMedia(QStringLiteral("dunes.mp4"), QStringLiteral("video/mp4"), QByteArray("stand-in video bytes"));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = 60 * 1000;
    // One transaction covers the many inserts below, which spares a commit for each and lets them
    // become visible together. The media rows above are written before it begins.
    s.db.transaction();
    int n = 0;
    // Adds a customer, the conversation, then its messages, and returns the id and the last
    // message's time. The counter n runs on across both workspaces, which keeps the ids unique:
    // the seventh is cnv_007. It also spreads the start times: n = 5 starts 485 minutes plus three
    // days before now, as each fifth goes three days further back.
    const auto addConversation = [&](const QString &workspace, const Customer &c, bool arabicSpeaker) {
        ++n;
        const QString customerId = QStringLiteral("cus_%1").arg(n, 3, 10, QLatin1Char('0'));
        const QString id = QStringLiteral("cnv_%1").arg(n, 3, 10, QLatin1Char('0'));
        QSqlQuery cu(s.db);
        cu.prepare(QStringLiteral("INSERT INTO chat_customers(id, workspace, name, phone) VALUES(?, ?, ?, ?)"));
        cu.addBindValue(customerId);
        cu.addBindValue(workspace);
        cu.addBindValue(c.name ? QVariant(QString::fromUtf8(c.name)) : QVariant(QMetaType::fromType<QString>()));
        cu.addBindValue(QString::fromLatin1(c.phone));
        cu.exec();
        QSqlQuery cv(s.db);
        cv.prepare(QStringLiteral("INSERT INTO chat_conversations(id, workspace, customer_id, status, bot_active, unread_count, "
                                  "last_message_text, last_message_at, window_ends_at, changed_at) VALUES(?, ?, ?, 'OPEN', ?, 0, NULL, NULL, NULL, ?)"));
        cv.addBindValue(id);
        cv.addBindValue(workspace);
        cv.addBindValue(customerId);
        // The bot is off in each fourth conversation and on in the others.
        cv.addBindValue(n % 4 != 0);
        cv.addBindValue(stamp());
        cv.exec();
        // Older conversations further back in time; some outside the 24-hour window.
        qint64 at = now - qint64(n) * 97 * minute - 3 * 24 * 60 * minute * (n % 5 == 0);
        const QStringList &lines = arabicSpeaker ? arabic : english;
        // Gives three to six messages: n = 4 gives 3 and n = 7 gives 6.
        const int count = 3 + n % 4;
        for (int i = 0; i < count; ++i) {
            at += 3 * minute;
            // Customer and staff take turns, the customer first. Where n divides by 3, the first
            // reply comes from the bot. A reply that ends the conversation is DELIVERED and
            // earlier ones are READ: n = 3 has six messages, with a BOT reply second and a
            // DELIVERED one last. The remainders wrap around the phrase lists, which must not be
            // empty.
            if (i % 2 == 0)
                addMessage(id, QStringLiteral("INBOUND"), QStringLiteral("TEXT"), lines.at((n + i) % lines.size()), QString(), at);
            else
                addMessage(id, i == 1 && n % 3 == 0 ? QStringLiteral("BOT") : QStringLiteral("OUTBOUND"), QStringLiteral("TEXT"),
                           replies.at((n + i) % replies.size()), QString(), at, {}, i + 1 == count ? QStringLiteral("DELIVERED") : QStringLiteral("READ"));
        }
        return std::pair<QString, qint64>(id, at);
    };

    QList<std::pair<QString, qint64>> rose;
    // A first byte with its high bit set starts a non-ASCII UTF-8 character, and such a name is
    // taken as an Arabic speaker's. A customer without a name gets English lines.
    for (const Customer &c : desertRoseCustomers())
        rose.append(addConversation(QStringLiteral("desert-rose"), c, c.name && c.name[0] & 0x80));
    // Names in this list must not be null, because their first byte is read without a test.
    for (const Customer &c : wadiTrailsCustomers())
        addConversation(QStringLiteral("wadi-trails"), c, c.name[0] & 0x80);

    // The first conversation holds one message of every kind.
    auto [showcase, at] = rose.first();
    // Moves the shared time on by one minute and returns it, so the order of the calls below is
    // the order in the thread.
    const auto next = [&at, minute] { return at += minute; };
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("IMAGE"), QStringLiteral("Our camel from last year 🐪"), image, next());
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("sticker"), QString(), sticker, next());
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("VOICE"), QString(), voice, next());
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("AUDIO"), QString(), audio, next());
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("VIDEO"), QStringLiteral("The dunes at sunrise"), video, next());
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("DOCUMENT"), QStringLiteral("itinerary.txt"), document, next());
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("TEXT"),
               QStringLiteral("📍 Our location: https://maps.google.com/?q=23.588,58.3829"), QString(), next());
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("TEMPLATE"), QStringLiteral("Your desert tour is confirmed for Friday."),
               QString(), next(), templateExtra(image));
    addMessage(showcase, QStringLiteral("BOT"), QStringLiteral("interactive"), QStringLiteral("Which tour time suits you?"), QString(), next(), interactiveExtra(image));
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("TEMPLATE"), QStringLiteral("Pick the tour that suits you"),
               QString(), next(), carouselExtra(image));
    // Earlier days, an address typed without a scheme beside a markup attempt, a picture the
    // phone never uploaded, and a reply the service refused.
    const qint64 day = 24 * 60 * minute;
    // These two are older than the messages already stored; the thread sorts them into place by
    // time. Each briefly becomes the conversation's preview, so the newer messages below must
    // follow to set the preview and the reply window right again.
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("TEXT"), arabic.first(), QString(), now - 2 * day);
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("TEXT"),
               QStringLiteral("Yes! Details at www.tolvan.example/tours/dunes. <b>Friday</b> is free."), QString(), now - day);
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("IMAGE"), QStringLiteral("My passport"),
               QStringLiteral("file:/storage/emulated/0/DCIM/passport.jpg"), next());
    addMessage(showcase, QStringLiteral("OUTBOUND"), QStringLiteral("TEXT"), QStringLiteral("The driver will call you at 5:00"), QString(),
               next(), {}, QStringLiteral("FAILED"));
    // A split emoji, as some phones send it: a lone high surrogate.
    addMessage(showcase, QStringLiteral("INBOUND"), QStringLiteral("TEXT"),
               QStringLiteral("See you soon ") + QChar(0xD83D), QString(), next());

    // A note and a few unread messages elsewhere.
    QSqlQuery note(s.db);
    note.prepare(QStringLiteral("INSERT INTO chat_notes(conversation_id, staff_id, content, created_at) VALUES(?, 'stf_agent', ?, ?)"));
    note.addBindValue(showcase);
    note.addBindValue(QStringLiteral("Prefers the morning tour; vegetarian lunch."));
    note.addBindValue(now - 30 * minute);
    note.exec();
    QSqlQuery unread(s.db);
    // addMessage has counted each inbound message as unread; this clears the count everywhere
    // except in four conversations. The second one, for example, has five messages, three of them
    // inbound, and keeps 3.
    unread.exec(QStringLiteral("UPDATE chat_conversations SET unread_count = 0 WHERE id NOT IN ('cnv_001', 'cnv_002', 'cnv_004', 'cnv_009')"));
    s.db.commit();
}

} // namespace

// Announces a stored staff message on the realtime stream, as the service does for every send.
static void announceStaffMessage(TolvanService &s, const QString &workspace, const ServiceResponse &answer)
{
    // Takes the message from the answer's body, so the event carries the same id, type and text as
    // the sender received. An answer without a message gives an empty conversation id, and no
    // event goes out.
    const QJsonObject message = QJsonDocument::fromJson(answer.body).object().value(QLatin1String("message")).toObject();
    const QString conversationId = message.value(QLatin1String("conversationId")).toString();
    if (conversationId.isEmpty())
        return;
    // The event spells the direction in lower case, unlike the stored "OUTBOUND", so clients
    // cannot compare the two forms directly.
    s.pushEvent(QStringLiteral("message"),
                {{QStringLiteral("conversationId"), conversationId},
                 {QStringLiteral("messageId"), message.value(QLatin1String("id"))},
                 {QStringLiteral("direction"), QStringLiteral("outbound")},
                 {QStringLiteral("from_me"), true},
                 {QStringLiteral("type"), message.value(QLatin1String("type"))},
                 {QStringLiteral("text"), message.value(QLatin1String("content"))}},
                workspace);
}

// The order matters: the tables must exist before the count, and the count decides on the sample
// data before the routes are bound.
void registerChatRoutes(TolvanService &service)
{
    // The handlers below hold copies of this pointer, which keeps the object alive after this
    // function has returned.
    auto chat = std::make_shared<Chat>(service);
    chat->createSchema();
    QSqlQuery probe(service.db);
    probe.exec(QStringLiteral("SELECT COUNT(*) FROM chat_conversations"));
    // Sample data needs both the option and a count of zero. If the count cannot be read, next()
    // is false and nothing is added.
    if (service.options.seed && probe.next() && probe.value(0).toInt() == 0)
        chat->seed();

    // The handlers capture this plain pointer, so they must not run after the service is gone.
    TolvanService *s = &service;
    // Also the session probe: without a session it answers 401.
    s->route("GET", QStringLiteral("/api/conversations"), [s, chat](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        return who ? chat->list(r, *who) : ServiceResponse::error(401, signInAgain);
    });
    s->route("GET", QStringLiteral("/api/conversations/:id/messages"), [s, chat](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        return who ? chat->thread(r, *who, c.at(0)) : ServiceResponse::error(401, signInAgain);
    });
    s->route("POST", QStringLiteral("/api/conversations/:id/messages"), [s, chat](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (!who)
            return ServiceResponse::error(401, signInAgain);
        ServiceResponse answer = chat->send(r, *who, c.at(0));
        // Just a stored message is announced, to the workspace of the sender; refusals return
        // without an event.
        if (answer.status < 300)
            announceStaffMessage(*s, who->workspace, answer);
        return answer;
    });
    // Adding a note pushes no event from here, unlike sending a message or changing a
    // conversation.
    s->route("POST", QStringLiteral("/api/conversations/:id/notes"), [s, chat](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        return who ? chat->addNote(r, *who, c.at(0)) : ServiceResponse::error(401, signInAgain);
    });
    s->route("PATCH", QStringLiteral("/api/conversations/:id"), [s, chat](const ServiceRequest &r, const TolvanService::Captures &c) {
        const auto who = s->caller(r);
        if (!who)
            return ServiceResponse::error(401, signInAgain);
        ServiceResponse answer = chat->patch(r, *who, c.at(0));
        // The event carries the id alone, so a client has to fetch the conversation to learn its
        // new state.
        if (answer.status < 300)
            s->pushEvent(QStringLiteral("conversation"), {{QStringLiteral("conversationId"), c.at(0)}}, who->workspace);
        return answer;
    });
    s->route("GET", QStringLiteral("/api/search"), [s, chat](const ServiceRequest &r, const auto &) {
        const auto who = s->caller(r);
        return who ? chat->search(r, *who) : ServiceResponse::error(401, signInAgain);
    });
    // The caller is needed just as proof of a session: the phrase list is the same for each
    // workspace, so nothing is captured but the service.
    s->route("POST", QStringLiteral("/api/translate"), [s](const ServiceRequest &r, const auto &) {
        return s->caller(r) ? Chat::translate(r) : ServiceResponse::error(401, signInAgain);
    });
    // A customer writes (the simulation and tests): stored like any inbound message, then
    // announced on the realtime stream of the conversation's workspace.
    s->customerWrites = [s, chat](const QString &conversationId, const QString &text) {
        // There is no signed-in caller here, so the workspace comes from the conversation's own
        // row. An unknown id returns a null string, with nothing stored and no event.
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT workspace FROM chat_conversations WHERE id = ?"));
        q.addBindValue(conversationId);
        if (!q.exec() || !q.next())
            return QString();
        const QString workspace = q.value(0).toString();
        // Going through addMessage also raises the unread count and restarts the 24-hour reply
        // window. It runs before the event, so a client that reacts by fetching the thread finds
        // the message there.
        const QString messageId = chat->addMessage(conversationId, QStringLiteral("INBOUND"), QStringLiteral("TEXT"), text,
                                                   QString(), QDateTime::currentMSecsSinceEpoch());
        s->pushEvent(QStringLiteral("message"),
                     {{QStringLiteral("conversationId"), conversationId},
                      {QStringLiteral("messageId"), messageId},
                      {QStringLiteral("direction"), QStringLiteral("inbound")},
                      {QStringLiteral("sender"), QStringLiteral("customer")},
                      {QStringLiteral("from_customer"), true},
                      {QStringLiteral("type"), QStringLiteral("TEXT")},
                      {QStringLiteral("text"), text}},
                     workspace);
        return messageId;
    };
}
