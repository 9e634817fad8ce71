// The thumbnail of a picker row (Flickr sets and groups, Picasa albums): a
// plain view that shows a placeholder filling its bounds until the picture
// at an address has arrived, then the picture inset by kImageInset points on
// every side, aspect-fit, over the placeholder.
//
// The fetch runs on a worker (services::loadThumbnail, a 60-second time-out
// by default); the result comes back on the main thread, and a view deleted
// meanwhile simply never hears of it. An answer that is not a picture, a
// failed connection and a time-out all keep the placeholder (and log, as
// loadThumbnail does).
#pragma once

#include "platform/Image.h"
#include "share/services/ThumbnailLoader.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace services {
class HttpClient;
}

class AsyncImageView : public QWidget {
public:
    static constexpr int kImageInset = 2;
    static constexpr char kDefaultPlaceholder[] = "noimage75.png";

    // client is shared with the worker, which may outlive the view.
    AsyncImageView(const QRect& frame, std::shared_ptr<services::HttpClient> client, QWidget* parent = nullptr,
                   const QString& placeholderImage = QString::fromLatin1(kDefaultPlaceholder));
    ~AsyncImageView() override;

    // The request's time-out (tests shorten it).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // loadImageFromURL: — starts a fetch; a fetch still running is forgotten
    // (its answer is dropped).
    void loadImageFromURL(const std::string& url);

    // bComplete: a picture has arrived and is shown.
    bool isComplete() const { return m_bComplete; }
    // A fetch was started and has not answered yet.
    bool isLoading() const { return m_bLoading; }
    // The picture shown (null until complete).
    const platform::Image& image() const { return m_image; }
    // Called on the main thread each time a fetch has ended, whatever its
    // outcome.
    void setFinishedHandler(std::function<void(AsyncImageView*)> handler) { m_finished = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void connectionDidFinishLoading(const services::Thumbnail& thumbnail);

    std::shared_ptr<services::HttpClient> m_client;
    QPixmap m_placeholder;
    std::chrono::milliseconds m_timeout{services::kThumbnailTimeout};
    platform::Image m_image;
    bool m_bComplete = false;
    bool m_bLoading = false;
    // Which fetch the view waits for: an answer of an older one is dropped.
    unsigned m_generation = 0;
    std::function<void(AsyncImageView*)> m_finished;
};
