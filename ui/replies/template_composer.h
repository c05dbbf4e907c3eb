#pragma once

#include "models/templates.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <optional>

class ApiClient;
class ChatStore;

// The cards of a carousel template as the composer fills them: each card's image and values.
class TemplateCardModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the template composer")
public:
    enum Role { NumberRole = Qt::UserRole + 1, ImageRole, ShownImageRole, FilledRole, ValueLabelsRole };

    struct Card
    {
        TemplateCard card;
        std::optional<QString> imageUrl;
        QStringList values;
    };

    TemplateCardModel(QList<TemplateCard> cards, std::function<QString(QString)> resolve, QObject *parent);

    const QList<Card> &all() const { return cards; }
    void setValue(int card, int index, const QString &text);
    void setImage(int card, const QString &url);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Card> cards;
    std::function<QString(QString)> resolve;
};

// The template composer: one value per placeholder, header media and card images uploaded as
// they are picked, a live preview, and the send through the chat store. It refuses to send
// until everything is filled in, because Meta matches values by position.
class TemplateComposer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the reply library")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool needsHeaderMedia READ needsHeaderMedia CONSTANT)
    Q_PROPERTY(QString headerMediaType READ headerMediaType CONSTANT)
    Q_PROPERTY(QStringList valueLabels READ valueLabels CONSTANT)
    Q_PROPERTY(bool carousel READ isCarousel CONSTANT)
    Q_PROPERTY(TemplateCardModel *cards READ cardRows CONSTANT)
    Q_PROPERTY(QString headerMediaUrl READ headerMediaUrlText NOTIFY changed)
    Q_PROPERTY(QString headerMediaShown READ headerMediaShown NOTIFY changed)
    Q_PROPERTY(QString headerFileName READ headerFileNameText NOTIFY changed)
    Q_PROPERTY(bool uploading READ isUploading NOTIFY changed)
    Q_PROPERTY(bool sending READ isSending NOTIFY changed)
    Q_PROPERTY(QString errorText READ getErrorText NOTIFY changed)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY changed)
    Q_PROPERTY(QString previewBody READ previewBody NOTIFY changed)
    Q_PROPERTY(QString headerContent READ headerContent CONSTANT)
    Q_PROPERTY(QString footerContent READ footerContent CONSTANT)
    Q_PROPERTY(bool complete READ complete NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    // Header media and card images: which picker serves a slot.
    enum Picker { PicturePicker, DocumentPicker, VideoPicker };
    Q_ENUM(Picker)
    static constexpr int headerSlot = -1;

    TemplateComposer(MessageTemplate t, ChatStore *store, QObject *parent = nullptr);
    ~TemplateComposer() override;

    const MessageTemplate &templateRecord() const { return tmpl; }
    QString name() const { return tmpl.name; }
    QString subtitle() const { return tmpl.category + QStringLiteral(" · ") + tmpl.language; }
    bool needsHeaderMedia() const { return tmpl.needsHeaderMedia(); }
    QString headerMediaType() const { return tmpl.headerMediaType(); }
    QStringList valueLabels() const;
    bool isCarousel() const { return tmpl.isCarousel(); }
    TemplateCardModel *cardRows() const { return cardModel; }
    QString headerMediaUrlText() const { return headerMediaUrl.value_or(QString()); }
    QString headerMediaShown() const;
    QString headerFileNameText() const { return headerFileName.value_or(QString()); }
    bool isUploading() const { return uploading; }
    bool isSending() const { return sending; }
    QString getErrorText() const { return errorText; }
    QString previewImage() const;
    QString previewBody() const { return tmpl.filled(_values()); }
    QString headerContent() const { return tmpl.headerContent.value_or(QString()); }
    QString footerContent() const { return tmpl.footerContent.value_or(QString()); }
    bool complete() const { return _complete(); }
    bool canSend() const { return _complete() && !sending && !uploading; }
    QString hint() const;

    // The body values, trimmed, in placeholder order.
    QStringList _values() const;
    bool _complete() const;

    Q_INVOKABLE void setValue(int index, const QString &text);
    Q_INVOKABLE void setCardValue(int card, int index, const QString &text);
    // Which picker a slot uses (the header's kind, or pictures for cards).
    Q_INVOKABLE int pickerFor(int slot) const;
    // A pick starts: the slot is busy and the last error goes.
    Q_INVOKABLE void beginPick();
    // The picker closed without a file.
    Q_INVOKABLE void cancelPick();
    // The picker gave a local file: it is read and uploaded into the slot.
    Q_INVOKABLE void attachFile(int slot, const QUrl &file);
    // A picked file's content, uploaded into the slot (the header, or a card by index).
    void attach(int slot, QString fileName, QByteArray bytes, QString mimeType);
    Q_INVOKABLE void send();

signals:
    void changed();
    // The template went out; the sheet closes.
    void sent();

private:
    QCoro::Task<void> _upload(int slot, QString fileName, QByteArray bytes, QString mimeType);
    QCoro::Task<void> _send();
    QString resolve(const QString &address) const;

    MessageTemplate tmpl;
    QPointer<ChatStore> store;
    QStringList values;
    TemplateCardModel *cardModel;
    std::optional<QString> headerMediaUrl;
    std::optional<QString> headerFileName;
    bool uploading = false;
    bool sending = false;
    QString errorText;
};
