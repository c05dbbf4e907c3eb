#pragma once

#include "models/customers.h"
#include "models/message.h"
#include "models/staff.h"
#include "theme/tone.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "chat_store.h"

class ApiClient;

// The bookings of the held customer record, for the bookings sheet.
class CustomerOrderModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DetailsPanelModel")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TourRole,
        AmountRole,
        LineRole,
        StatusRole,
        StatusToneRole,
        PaymentRole,
        PaymentToneRole,
    };
    Q_ENUM(Role)

    explicit CustomerOrderModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setOrders(QList<Order> list);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "BK-1042 · Mar 5, 2026 · 2 adults": the number, the date when there is one, the party.
    static QString _line(const Order &order);
    // The status badge: lower case, "_" as blanks, danger for a cancelled booking.
    static std::pair<QString, Tone> _status(const Order &order);
    // The payment badge: "paid" in success, else the status in lower case, pending.
    static std::pair<QString, Tone> _payment(const Order &order);

private:
    QList<Order> rows;
};

// The customer column beside the open conversation: who it is, the four quick actions, the
// customer record, shared media, the reply window and the private notes. Everything but the
// record comes from the chat store; the record is loaded when the open customer changes.
class DetailsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatStore *store READ getStore WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(bool botActive READ botActive NOTIFY changed)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(QVariantList badges READ badges NOTIFY changed)
    Q_PROPERTY(int bookingCount READ bookingCount NOTIFY changed)
    Q_PROPERTY(QString bookingsLabel READ bookingsLabel NOTIFY changed)
    Q_PROPERTY(QString spentText READ spentText NOTIFY changed)
    Q_PROPERTY(QString pointsText READ pointsText NOTIFY changed)
    Q_PROPERTY(QString imageCountText READ imageCountText NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QString otherText READ otherText NOTIFY changed)
    Q_PROPERTY(bool windowOpen READ windowOpen NOTIFY changed)
    Q_PROPERTY(QString windowText READ windowText NOTIFY changed)
    Q_PROPERTY(QVariantList notes READ notes NOTIFY changed)
    Q_PROPERTY(QStringList tagPresets READ tagPresets CONSTANT)
    Q_PROPERTY(QStringList workingTags READ getWorkingTags NOTIFY changed)
    Q_PROPERTY(QString ordersSubtitle READ ordersSubtitle NOTIFY changed)
    Q_PROPERTY(CustomerOrderModel *orders READ orders CONSTANT)
public:
    explicit DetailsPanelModel(QObject *parent = nullptr);

    ChatStore *getStore() const { return store; }
    void setStore(ChatStore *store);

    bool hasConversation() const { return conversation.has_value(); }
    QString name() const { return conversation ? conversation->name : QString(); }
    QString phone() const { return conversation ? conversation->phone : QString(); }
    bool botActive() const { return conversation && conversation->botActive; }
    bool hasCustomer() const { return !openCustomerId().isEmpty(); }
    bool isLoading() const { return loading; }
    bool hasProfile() const { return profile.has_value(); }
    QVariantList badges() const;
    int bookingCount() const { return profile ? int(profile->orders.size()) : 0; }
    QString bookingsLabel() const { return bookingCount() == 1 ? QStringLiteral("booking") : QStringLiteral("bookings"); }
    QString spentText() const;
    QString pointsText() const { return profile ? QString::number(profile->loyaltyPoints) : QString(); }
    QString imageCountText() const;
    QVariantList tiles() const;
    QString otherText() const;
    bool windowOpen() const;
    QString windowText() const { return _windowText(windowOpen(), hoursLeft()); }
    QVariantList notes() const;
    QStringList tagPresets() const { return presets; }
    QStringList getWorkingTags() const { return workingTags; }
    QString ordersSubtitle() const;
    CustomerOrderModel *orders() { return &orderRows; }
    std::optional<CustomerProfile> heldProfile() const { return profile; }

    // The quick actions. Each role check reads the signed-in record at tap time and tells a
    // refusal with a toast.
    Q_INVOKABLE void copyNumber();
    Q_INVOKABLE void toggleBot();
    // True when the tag sheet may open; fills its working set from the held record.
    Q_INVOKABLE bool openTags();
    Q_INVOKABLE void setTag(const QString &tag, bool selected);
    // The sheet closed: a changed set goes to the service; a refusal is told and the record is
    // read again, so the panel shows the tags the service holds.
    Q_INVOKABLE void finishTags();
    Q_INVOKABLE bool openNote();
    // Saves a note; a refusal comes back through noteFailed with the text, so nothing is lost.
    Q_INVOKABLE void saveNote(const QString &text);
    Q_INVOKABLE QString orderIdAt(int row) const;

    static inline const QStringList presets{QStringLiteral("VIP"),          QStringLiteral("Hospital Patient"),
                                            QStringLiteral("Tour Lead"),    QStringLiteral("Pending Payment"),
                                            QStringLiteral("Hot Deal"),     QStringLiteral("Arabic Speaker")};

    struct Badge
    {
        QString label;
        Tone tone;
        bool operator==(const Badge &) const = default;
    };
    static QList<Badge> _badges(const CustomerProfile &profile);
    // The text over a tile of the media grid: "+<n>" on the ninth tile of ten or more images.
    static QString _cover(int images, int tile);
    static QString _windowText(bool open, int hours);
    // The conversation's images, newest first, as addresses to load.
    static QStringList _images(const QList<Message> &messages, const QString &baseUrl);
    // Entries that carry media but are not images.
    static int _otherAttachments(const QList<Message> &messages);

signals:
    void changed();
    // The note `text` was not saved, for the reason `why`.
    void noteFailed(const QString &text, const QString &why);
    void noteSaved();

private:
    void follow();
    // Holds a customer record (or none) and the bookings the sheet lists.
    void hold(std::optional<CustomerProfile> record, const QString &customerId);
    void scheduleLoad();
    QCoro::Task<void> _load(QString id);
    QCoro::Task<void> _sendTags(QString customerId, QStringList tags);
    QCoro::Task<void> _saveNote(QString text);
    QString openCustomerId() const;
    int hoursLeft() const;
    ApiClient *api() const;
    std::optional<Staff> staff() const;

    QPointer<ChatStore> store;
    std::optional<Conversation> conversation;
    std::optional<CustomerProfile> profile;
    QString profileFor; // the customer id the held record belongs to
    bool loading = false;
    bool loadScheduled = false;
    std::optional<QString> loadedCustomerId;
    QStringList workingTags;
    QStringList savedTags; // the tags as the service last gave them
    CustomerOrderModel orderRows;
};
