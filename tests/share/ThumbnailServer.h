// A local server of thumbnails for the picker tests: each path answers the
// bytes put there (a PNG of one colour, or anything else), others a 404;
// every request is recorded.
#pragma once

#include "share/services/HttpClient.h"

#include "tests/support/ImageFiles.h"
#include "tests/support/LocalHttpServer.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testsupport {

// A 16 x 16 PNG of one colour, as a server answers it.
inline Reply pictureReply(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    const QByteArray png = encodeImage(image, "png");
    return Reply(200, std::string(png.constData(), size_t(png.size())), "image/png");
}

class ThumbnailServer {
public:
    ThumbnailServer()
    {
        bypassProxies();
        m_server.setHandler([this](const RecordedRequest& request) {
            std::lock_guard lock(m_mutex);
            const auto it = m_replies.find(request.path);
            return it != m_replies.end() ? it->second : Reply(404, "not here");
        });
    }

    bool start() { return m_server.start(); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    LocalHttpServer& server() { return m_server; }

    void put(const std::string& path, Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies[path] = std::move(reply);
    }
    void putPicture(const std::string& path, const QColor& colour) { put(path, pictureReply(colour)); }
    std::size_t requestsFor(const std::string& path) const
    {
        std::size_t n = 0;
        for (const RecordedRequest& request : m_server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    static std::shared_ptr<services::HttpClient> client() { return std::make_shared<services::CurlHttpClient>(); }

private:
    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
};

// The colour drawn at a point (in points) of a widget.
inline QColor colourAt(QWidget* widget, const QPoint& point)
{
    const QImage image = widget->grab().toImage();
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * scale + scale / 2), int(point.y() * scale + scale / 2));
}

// Whether anything dark (text, an icon) is drawn inside a rectangle (in points).
inline bool drawsDarkIn(QWidget* widget, const QRect& area, int maxLightness = 110)
{
    const QImage image = widget->grab().toImage();
    const double scale = image.devicePixelRatio();
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y) {
        for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y).lightness() <= maxLightness)
                return true;
        }
    }
    return false;
}

inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace testsupport
