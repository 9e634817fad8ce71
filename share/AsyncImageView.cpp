#include "share/AsyncImageView.h"

#include "platform/MainThread.h"
#include "platform/ResourceLookup.h"

#include <QPainter>
#include <QPointer>
#include <QThreadPool>

namespace {

// Thumbnails wait on the network, not the processor: a pool of their own,
// so a page of rows neither queues behind the machine's few cores nor holds
// up the work that wants them.
constexpr int kThumbnailThreads = 6;

QThreadPool& thumbnailPool()
{
    // Never destroyed: a fetch still waiting for its server when the program
    // ends must not hold the exit up for its time-out.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kThumbnailThreads);
        return p;
    }();
    return *pool;
}

} // namespace

AsyncImageView::AsyncImageView(const QRect& frame, std::shared_ptr<services::HttpClient> client, QWidget* parent,
                               const QString& placeholderImage)
    : QWidget(parent), m_client(std::move(client)), m_placeholder(platform::pixmapResource(placeholderImage))
{
    Q_ASSERT(m_client);
    setGeometry(frame);
    // Taps go to the row the thumbnail sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AsyncImageView::~AsyncImageView() = default;

void AsyncImageView::loadImageFromURL(const std::string& url)
{
    const unsigned generation = ++m_generation;
    m_bLoading = true;
    // The guard is made here, on the main thread, and only read there.
    QPointer<AsyncImageView> self(this);
    thumbnailPool().start([self, generation, client = m_client, url, timeout = m_timeout] {
        services::Thumbnail thumbnail = services::loadThumbnail(*client, url, timeout);
        platform::performOnMainThread([self, generation, thumbnail = std::move(thumbnail)] {
            if (self && self->m_generation == generation)
                self->connectionDidFinishLoading(thumbnail);
        });
    });
}

void AsyncImageView::connectionDidFinishLoading(const services::Thumbnail& thumbnail)
{
    m_bLoading = false;
    // A failure keeps whatever is shown: the placeholder, or an earlier picture.
    if (thumbnail.complete && !thumbnail.image.isNull()) {
        m_image = thumbnail.image;
        m_bComplete = true;
        update();
    }
    if (m_finished)
        m_finished(this);
}

void AsyncImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_placeholder.isNull())
        p.drawPixmap(rect(), m_placeholder);
    if (m_image.isNull())
        return;
    const QRectF box = QRectF(rect()).adjusted(kImageInset, kImageInset, -kImageInset, -kImageInset);
    QSizeF fitted = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    m_image.draw(p, target, true);
}
