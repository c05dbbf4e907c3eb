#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

// Every image the app loads over the network goes through this: downloaded once, then served
// from the on-device cache.
class CachedImageAccess : public QNetworkAccessManager
{
    Q_OBJECT
public:
    CachedImageAccess(const QString &cacheDir, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoing) override;
};

class CachedImageFactory : public QQmlNetworkAccessManagerFactory
{
public:
    // An empty directory means the app's cache location.
    explicit CachedImageFactory(QString cacheDir = {});
    QNetworkAccessManager *create(QObject *parent) override;
    QString directory() const { return dir; }

    static constexpr qint64 maximumBytes = 200LL * 1024 * 1024;

private:
    QString dir;
};
