/*
 * Tests a label that paints its text with one substring in a highlight colour, checking both the
 * geometry it reports (highlightRect, textRect) and the real pixels of a grab. inkOf scans the
 * grab into a bounding box of red pixels and one of dark pixels, in points. setUpLabel gives every
 * label the same 245x100 white background and 16-pixel bold font, so the colour thresholds and the
 * expected positions hold.
 */
#include "platform/AttributedTextLabel.h"

#include <gtest/gtest.h>

#include <QImage>

using platform::AttributedTextLabel;

namespace {

// Pixels that are clearly red / clearly dark in the label's grab.
struct Ink {
    QRect red;   // bounding box of red ink, in points
    QRect black; // bounding box of dark ink, in points
};

Ink inkOf(AttributedTextLabel& label)
{
    // Converting to ARGB32 makes pixelColor read the same channels whatever format the grab comes
    // in.
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = image.devicePixelRatio();
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Dividing by the device pixel ratio maps each pixel to its point; at a ratio of 2,
            // pixels 0 and 1 both fall in point 0.
            const QRect point(static_cast<int>(x / dpr), static_cast<int>(y / dpr), 1, 1);
            // The thresholds leave antialiased, in-between edge pixels out of both boxes; uniting
            // with a still-empty QRect gives the pixel's own rect, so the first hit starts the
            // box.
            if (c.red() > 160 && c.green() < 90 && c.blue() < 90)
                ink.red = ink.red.united(point);
            else if (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                ink.black = ink.black.united(point);
        }
    }
    return ink;
}

void setUpLabel(AttributedTextLabel& label, const QString& text)
{
    label.resize(245, 100);
    // A white filled background counts as neither red nor dark, so only glyphs land in the boxes.
    label.setAutoFillBackground(true);
    QPalette p = label.palette();
    p.setColor(QPalette::Window, Qt::white);
    label.setPalette(p);
    QFont f = label.font();
    f.setPixelSize(16);
    f.setBold(true);
    label.setFont(f);
    label.setText(text);
}

TEST(AttributedTextLabelTest, OnlyTheFirstOccurrenceOfTheHighlightIsRed)
{
    AttributedTextLabel label;
    setUpLabel(label, QStringLiteral("pick one, pick two"));
    label.setHighlight(QStringLiteral("pick"), Qt::red);
    const QRectF highlight = label.highlightRect();
    ASSERT_FALSE(highlight.isEmpty());
    EXPECT_LT(highlight.left(), 5); // the first "pick", at the start
    // Narrower than half the text means only one "pick" is highlighted, not both.
    EXPECT_LT(highlight.width(), label.textRect().width() / 2);

    const Ink ink = inkOf(label);
    ASSERT_FALSE(ink.red.isEmpty());
    // The 2-point margin allows for antialiasing around the highlighted glyphs.
    EXPECT_TRUE(highlight.adjusted(-2, -2, 2, 2).contains(QRectF(ink.red)));
    // Dark ink right of the highlight shows that the second "pick" is drawn in the normal colour.
    EXPECT_GT(ink.black.right(), highlight.right()); // the rest is in the text colour
}

TEST(AttributedTextLabelTest, AMissingOrEmptyHighlightPaintsNothingRed)
{
    // A null highlight and one that does not occur in the text must both paint nothing red.
    for (const QString& highlight : {QString(), QStringLiteral("absent")}) {
        AttributedTextLabel label;
        setUpLabel(label, QStringLiteral("WHICH_METHOD"));
        label.setHighlight(highlight, Qt::red);
        EXPECT_TRUE(label.highlightRect().isEmpty());
        const Ink ink = inkOf(label);
        EXPECT_TRUE(ink.red.isEmpty());
        EXPECT_FALSE(ink.black.isEmpty());
    }
}

TEST(AttributedTextLabelTest, WordWrapBreaksLongTextIntoLinesWithinTheFrame)
{
    const QString text = QStringLiteral("Which method would you like to use to select the focus area of this photo");
    AttributedTextLabel wrapped;
    setUpLabel(wrapped, text);
    const QRectF lines = wrapped.textRect();
    // The extra half point allows for rounding at the 245-point edge.
    EXPECT_LE(lines.right(), 245.5);
    // At least two line heights (less 1 for rounding) means the text wrapped onto more than two
    // lines.
    EXPECT_GT(lines.height(), 2 * QFontMetricsF(wrapped.font()).height() - 1);
    EXPECT_LE(inkOf(wrapped).black.right(), 245);

    AttributedTextLabel single;
    setUpLabel(single, text);
    single.setWordWrap(false);
    // Under 1.5 line heights means a single line.
    EXPECT_LT(single.textRect().height(), 1.5 * QFontMetricsF(single.font()).height());
}

TEST(AttributedTextLabelTest, VerticalAndHorizontalAlignmentPlaceTheText)
{
    struct Case {
        Qt::Alignment alignment;
        bool top, vcentre, left, hcentre;
    };
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, true, false, true, false},
        {Qt::AlignLeft | Qt::AlignVCenter, false, true, true, false},
        {Qt::AlignHCenter | Qt::AlignVCenter, false, true, false, true},
    };
    for (const Case& c : cases) {
        AttributedTextLabel label;
        setUpLabel(label, QStringLiteral("EDGE"));
        label.setAlignment(c.alignment);
        const QRectF text = label.textRect();
        const QRect ink = inkOf(label).black;
        if (c.top) {
            EXPECT_NEAR(text.top(), 0, 0.01);
            EXPECT_LT(ink.top(), 20);
        }
        if (c.vcentre) {
            // The label is 100 high, so the vertical centre is 50; glyph ink may sit up to 6
            // points away from the line box centre.
            EXPECT_NEAR(text.center().y(), 50, 1);
            EXPECT_NEAR(ink.center().y(), 50, 6);
        }
        if (c.left) {
            EXPECT_LT(ink.left(), 4);
        }
        if (c.hcentre) {
            // The horizontal centre of the 245-wide label is about 122.
            EXPECT_NEAR(ink.center().x(), 122, 4);
        }
    }
}

} // namespace
