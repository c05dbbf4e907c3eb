#pragma once

#include "chat_store.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

class Clock;

// The open conversation's messages as rows, oldest first, following the store's row news: a new
// message is one inserted row, a changed one one dataChanged, another conversation one reset.
// When the store replaces the list of the same conversation (a fetch after a message or a send),
// the rows are matched by message id so that only what changed moves. A search keeps only the
// messages whose text holds the query; the rows then refer to those.
class ThreadModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the thread screen")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RowKeyRole,
        TextRole,
        LinkedRole,
        LinksRole,
        RtlRole,
        DirectionRole,
        OursRole,
        StatusRole,
        TimeRole,
        DayLabelRole,
        MediaKindRole,
        MediaUrlRole,
        IsTemplateRole,
        TemplateBodyRole,
        TemplateLinksRole,
        TemplateHeaderRole,
        TemplateCardsRole,
        TemplateButtonsRole,
        TranslationRole,
        TranslationRtlRole,
        TranslatingRole,
        CanTranslateRole,
        MenuWhenRole,
        MenuWhoRole,
    };

    explicit ThreadModel(QObject *parent = nullptr);

    void setStore(ChatStore *store);
    // Where "now" comes from for "Today" and "Yesterday".
    void setClock(Clock *clock) { this->clock = clock; }
    // Trimmed and lower-cased by the caller; empty shows every message.
    void setQuery(const QString &query);
    QString query() const { return needle; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The message of a row, or none.
    const Message *messageAt(int row) const;
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE QString textAt(int row) const;

signals:
    void countChanged();

private:
    const QList<Message> &source() const;
    bool matches(const Message &m) const;
    void rebuild();
    void onReset();
    void onAppended(int storeRow);
    void onChanged(int storeRow);
    void onStoreChanged();
    // The row whose day label may have changed because the row before it did.
    void touchDayLabel(int row);
    // Where a store row stands (or would stand) among the rows.
    int position(int storeRow) const;
    QString baseUrl() const;

    QPointer<ChatStore> store;
    Clock *clock = nullptr;
    QString needle;
    // What a row shows: its place in the store, and enough of the message to tell it again.
    struct Row
    {
        int source = 0;
        QString id;
        size_t print = 0;
    };
    static Row rowFor(int source, const Message &m);
    QList<Row> shown; // ascending by source
    std::optional<QString> shownFor;
    QSet<QString> translatingSeen;
};
