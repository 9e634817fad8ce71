#include "platform/ViewTransition.h"

#include <QPaintEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

ViewTransition::ViewTransition(QWidget* container, Kind kind, Direction direction, double seconds)
    : QWidget(container), m_kind(kind), m_direction(direction), m_seconds(seconds)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A curl shows what lies under the container where the sheet has been
    // lifted off and the content has no pixels (round card corners).
    if (kind == Kind::Push || kind == Kind::Flip)
        setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(container->rect());
}

ViewTransition::~ViewTransition() = default;

QEasingCurve ViewTransition::easeInEaseOut()
{
    // The standard ease-in-ease-out timing: a cubic Bezier through (0.42, 0) and (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

ViewTransition* ViewTransition::run(QWidget* container, Kind kind, Direction direction, double seconds,
                                    const std::function<void()>& change, std::function<void()> completion)
{
    Q_ASSERT(container);
    const QPixmap before = container->grab();
    change();
    auto* t = new ViewTransition(container, kind, direction, seconds);
    t->hide(); // kept out of the second snapshot
    t->m_before = before;
    t->m_after = container->grab();
    t->m_completion = std::move(completion);
    t->m_animation.setStartValue(0.0);
    t->m_animation.setEndValue(1.0);
    t->m_animation.setDuration(std::max(1, int(std::lround(seconds * 1000.0))));
    t->m_animation.setEasingCurve(kind == Kind::Push ? easeInEaseOut() : QEasingCurve(QEasingCurve::InOutSine));
    QObject::connect(&t->m_animation, &QVariantAnimation::valueChanged, t, [t] { t->update(); });
    QObject::connect(&t->m_animation, &QVariantAnimation::finished, t, [t] { t->end(); });
    t->raise();
    t->show();
    t->m_animation.start();
    return t;
}

double ViewTransition::progress() const
{
    return m_animation.currentValue().toDouble();
}

void ViewTransition::finish()
{
    m_animation.stop();
    end();
}

void ViewTransition::seek(double fraction)
{
    m_animation.pause();
    m_animation.setCurrentTime(int(std::lround(std::clamp(fraction, 0.0, 1.0) * m_animation.duration())));
    update();
}

void ViewTransition::end()
{
    if (m_ended)
        return;
    m_ended = true;
    hide();
    // The completion may start another transition on the same container or
    // destroy it; this one is only deleted later.
    auto completion = std::move(m_completion);
    deleteLater();
    if (completion)
        completion();
}

void ViewTransition::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double t = progress();
    if (m_kind == Kind::CurlUp) {
        paintCurl(painter, m_after, m_before, t);
        return;
    }
    if (m_kind == Kind::CurlDown) {
        paintCurl(painter, m_before, m_after, 1.0 - t);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    const double w = width();
    const double sign = m_direction == Direction::FromRight ? 1.0 : -1.0;
    if (m_kind == Kind::Push) {
        // The new content enters from the side, pushing the old one out.
        const double offset = sign * w * (1.0 - t);
        painter.drawPixmap(QPointF(offset - sign * w, 0), m_before);
        painter.drawPixmap(QPointF(offset, 0), m_after);
        return;
    }
    // The flip: the old face turns to edge-on during the first half, the new
    // one turns on from edge-on during the second, in perspective.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool firstHalf = t < 0.5;
    const double angle = firstHalf ? 180.0 * t : 180.0 * (t - 1.0);
    QTransform turn;
    turn.translate(w / 2.0, height() / 2.0);
    turn.rotate(-sign * angle, Qt::YAxis);
    turn.translate(-w / 2.0, -height() / 2.0);
    painter.setTransform(turn);
    painter.drawPixmap(QPointF(0, 0), firstHalf ? m_before : m_after);
}

void ViewTransition::paintCurl(QPainter& painter, const QPixmap& under, const QPixmap& page, double fraction) const
{
    // The sheet is folded back along a straight line that sweeps from the
    // bottom right corner C towards the top left, perpendicular to n. Points
    // between C and the line are lifted: they are mirrored in the line and
    // drawn as the back of the sheet lying over the part still flat.
    const double w = width();
    const double h = height();
    const QPointF c(w, h);
    const double nx = -0.5 / std::sqrt(1.25);
    const double ny = -1.0 / std::sqrt(1.25);
    const QPointF n(nx, ny);
    const QPointF along(-ny, nx);
    // At the far corner (0, 0) the whole sheet has been lifted.
    const double reach = -w * nx - h * ny;
    const double s = std::clamp(fraction, 0.0, 1.0) * reach;
    const QPointF onFold = c + s * n;
    const double big = 4.0 * (w + h);
    const auto halfPlane = [&](double side) {
        QPainterPath path;
        path.addPolygon(QPolygonF({onFold + big * along, onFold - big * along, onFold - big * along + side * big * n,
                                   onFold + big * along + side * big * n}));
        path.closeSubpath();
        return path;
    };
    QPainterPath sheet;
    sheet.addRect(QRectF(0, 0, w, h));
    const QPainterPath flat = sheet.intersected(halfPlane(1.0));
    const QPainterPath lifted = sheet.intersected(halfPlane(-1.0));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPointF(0, 0), under);
    if (s <= 0.0) {
        painter.drawPixmap(QPointF(0, 0), page);
        return;
    }

    // The flap's shadow on the uncovered content, darkest at the fold.
    QLinearGradient uncoveredShade(onFold, onFold - 30.0 * n);
    uncoveredShade.setColorAt(0.0, QColor(0, 0, 0, 110));
    uncoveredShade.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillPath(lifted, uncoveredShade);

    painter.save();
    painter.setClipPath(flat);
    painter.drawPixmap(QPointF(0, 0), page);
    painter.restore();

    // Mirror in the fold line: x' = x - 2 (n.(x - C) - s) n.
    const double k = 2.0 * (nx * c.x() + ny * c.y() + s);
    const QTransform mirror(1 - 2 * nx * nx, -2 * nx * ny, -2 * nx * ny, 1 - 2 * ny * ny, k * nx, k * ny);
    // Its soft shadow on the flat sheet, cast a little down and right.
    painter.save();
    painter.setClipPath(flat);
    painter.fillPath(mirror.map(lifted).translated(3, 4), QColor(0, 0, 0, 50));
    painter.restore();

    painter.save();
    painter.setTransform(mirror, true);
    painter.setClipPath(lifted);
    painter.drawPixmap(QPointF(0, 0), page);
    // The back of the sheet: paper with the print showing faintly through,
    // shaded where it bends at the fold.
    painter.fillPath(lifted, QColor(246, 247, 249, 215));
    QLinearGradient bend(onFold, onFold - 40.0 * n);
    bend.setColorAt(0.0, QColor(0, 0, 0, 70));
    bend.setColorAt(0.35, QColor(255, 255, 255, 0));
    bend.setColorAt(1.0, QColor(0, 0, 0, 25));
    painter.fillPath(lifted, bend);
    painter.setClipping(false);
    painter.strokePath(lifted, QPen(QColor(0, 0, 0, 60), 0.7));
    painter.restore();
}

} // namespace platform
