/*
 * Turns the size preferences and a photo's dimensions into the result's pixel size. outputLongSide
 * picks the longer side from the command's quality setting, and outputSize scales the shorter side
 * to match and then applies Instagram's rule. Only fromUserDefaults reads stored state; everything
 * else works on the values passed in.
 */
#include "share/OutputSize.h"

#include "share/Preferences.h"

#include <algorithm>
#include <cstdint>

SizePreferences SizePreferences::fromUserDefaults()
{
    SizePreferences p;
    p.saveQuality = prefs::stringForKey(prefs::kSaveQuality);
    p.saveCustomSize = prefs::integerForKey(prefs::kSaveCustomQuality);
    p.uploadQuality = prefs::stringForKey(prefs::kUploadQuality);
    p.uploadCustomSize = prefs::integerForKey(prefs::kUploadCustomSize);
    return p;
}

namespace {

int customSide(int stored, QSize photo)
{
    // A custom size of 0 or less keeps the photo's longer side, e.g. 3000 for 3000 x 2000; a
    // stored 3000 becomes 2048.
    if (stored <= 0)
        return std::max(photo.width(), photo.height());
    return std::min(stored, kLargestOutputSide);
}

// a * b / c truncated, without overflowing int on the way.
int scaled(int a, int b, int c)
{
    return int(int64_t(a) * b / c);
}

} // namespace

int outputLongSide(ShareCommand command, const SizePreferences& prefs, QSize photo)
{
    if (command == ShareCommand::Album) {
        if (prefs.saveQuality == QLatin1String(prefs::kSizeSmall))
            return 320;
        if (prefs.saveQuality == QLatin1String(prefs::kSizeLarge))
            return 1600;
        if (prefs.saveQuality == QLatin1String(prefs::kSizeCustom))
            return customSide(prefs.saveCustomSize, photo);
        return 1024; // "Middle", "Org" or a value not in the list
    }
    if (prefs.uploadQuality == QLatin1String(prefs::kSizeSmall))
        return 320;
    if (prefs.uploadQuality == QLatin1String(prefs::kSizeMiddle))
        return 500;
    if (prefs.uploadQuality == QLatin1String(prefs::kSizeLarge))
        return command == ShareCommand::Facebook ? 720 : 800;
    return customSide(prefs.uploadCustomSize, photo); // "Custom" or a value not in the list
}

QString confirmationMessageKey(ShareCommand command)
{
    return command == ShareCommand::Album ? QStringLiteral("SAVE_MSG") : QStringLiteral("UPLOAD_MSG");
}

OutputSize outputSize(ShareCommand command, const SizePreferences& prefs, QSize photo)
{
    // Both sides are divisors below, so neither may be 0.
    Q_ASSERT(photo.width() >= 1 && photo.height() >= 1);
    const int w0 = photo.width(), h0 = photo.height();
    // A square photo counts as portrait: 1000 x 1000 at side 800 gives 800 x 800.
    const bool landscape = w0 > h0;
    const int side = outputLongSide(command, prefs, photo);
    // A photo far longer than wide would otherwise get a shorter side of 0
    // pixels, which nothing can render.
    int width = landscape ? side : std::max(1, scaled(side, w0, h0));
    int height = landscape ? std::max(1, scaled(side, h0, w0)) : side;

    // Example: 4000 x 3000 at 800 gives 800 x 600; 600 is under 612, so height becomes 612 and
    // width 4000 * 612 / 3000 = 816.
    if (command == ShareCommand::Instagram) {
        if (landscape && height < kInstagramShortSide) {
            height = kInstagramShortSide;
            width = scaled(w0, kInstagramShortSide, h0);
        } else if (!landscape && width < kInstagramShortSide) {
            width = kInstagramShortSide;
            height = scaled(h0, kInstagramShortSide, w0);
        }
        // Checked even when nothing was raised. An upload custom size of 0 on a 3000 x 2000 photo
        // gives a 3000-wide result and is refused, and 4000 x 1000 at 800 is raised to 2448 x 612
        // and refused too.
        if (width > kInstagramLongestSide || height > kInstagramLongestSide)
            return OutputSize{QSize(), QStringLiteral("IMAGE_MUST_ME_CROPPED_TO_INSTAGRAM")};
    }
    return OutputSize{QSize(width, height), QString()};
}
