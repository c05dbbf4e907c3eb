#include "net_image.h"

#include <QDateTime>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace {
// Keeps a picture for a month even when the service says nothing about freshness; without an
// expiry the network stack would fetch it again every time.
class ImageDiskCache : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;
    static constexpr int keepDays = 30;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData m(metaData);
        if (!m.expirationDate().isValid())
            m.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(keepDays));
        return QNetworkDiskCache::prepare(m);
    }
};
} // namespace

CachedImageAccess::CachedImageAccess(const QString &cacheDir, QObject *parent) : QNetworkAccessManager(parent)
{
    auto *cache = new ImageDiskCache(this);
    cache->setCacheDirectory(cacheDir);
    cache->setMaximumCacheSize(CachedImageFactory::maximumBytes);
    setCache(cache);
}

QNetworkReply *CachedImageAccess::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoing)
{
    QNetworkRequest r(request);
    if (op == GetOperation) {
        // A picture once fetched is reused as it is; the service gives new pictures new addresses.
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    }
    return QNetworkAccessManager::createRequest(op, r, outgoing);
}

CachedImageFactory::CachedImageFactory(QString cacheDir) : dir(std::move(cacheDir))
{
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

QNetworkAccessManager *CachedImageFactory::create(QObject *parent)
{
    return new CachedImageAccess(dir, parent);
}
