// The output size of a save or share: which longer side the size
// preferences give a command, the width and height that side makes of the
// full-size photo, and Instagram's shorter-side rule. Pure functions: the
// preferences are read once, at the command, into SizePreferences.
#pragma once

#include <QSize>
#include <QString>

// The commands of the save and share dispatcher (the effect screen's tags).
enum class ShareCommand : int {
    Album = 600,
    Mail = 601,
    Facebook = 602,
    Twitter = 603,
    Flickr = 604,
    Picasa = 605,
    Instagram = 606,
};

// The four size preferences, as stored ("SaveQuality", "SaveCustomQuality",
// "UploadQuality", "UploadCustomSize"); the defaults are the registered ones.
struct SizePreferences {
    QString saveQuality = QStringLiteral("Middle");
    int saveCustomSize = 1024;
    QString uploadQuality = QStringLiteral("Large");
    int uploadCustomSize = 800;

    // The values stored in the user defaults now.
    static SizePreferences fromUserDefaults();
};

// Instagram's shorter side: at least this many pixels...
inline constexpr int kInstagramShortSide = 612;
// ...and no side beyond this; a longer one must be cropped first.
inline constexpr int kInstagramLongestSide = 2048;
// The largest longer side the settings offer. A stored custom size beyond it
// (only a changed defaults store holds one) is taken as this.
inline constexpr int kLargestOutputSide = 2048;

// The longer side S a command's size class gives:
// - Album: "SaveQuality" "Small" 320, "Large" 1600, "Custom" the save custom
//   size; "Middle", "Org" and any other value 1024.
// - Mail and the services: "UploadQuality" "Small" 320, "Middle" 500,
//   "Large" 720 for Facebook and 800 for the others; "Custom" and any other
//   value the upload custom size.
// A custom size of 0 or less means the photo's own longer side (the settings
// show it as "SIZE_ORG"); one above kLargestOutputSide is kLargestOutputSide.
int outputLongSide(ShareCommand command, const SizePreferences& prefs, QSize photo);

// The confirmation's message key: "SAVE_MSG" for the album, "UPLOAD_MSG" for
// the others.
QString confirmationMessageKey(ShareCommand command);

struct OutputSize {
    // Width x height of the result; empty when the command must end.
    QSize size;
    // When the command must end: the message key of the alert that says why
    // ("IMAGE_MUST_ME_CROPPED_TO_INSTAGRAM"); empty otherwise.
    QString refusalKey;

    bool refused() const { return !refusalKey.isEmpty(); }
};

// The result's size for a full-size photo of photo.width() x photo.height()
// (both at least 1), integer divisions truncating:
// - landscape (width > height): S x (S * height / width);
// - otherwise (S * width / height) x S.
// The longer side is always S, also when the photo is smaller (it is scaled
// up); the shorter side is at least 1 pixel.
// Instagram then raises the shorter side to 612, keeping the photo's
// proportions (a landscape photo's height, otherwise its width); when a side
// then exceeds 2048 the command is refused with
// "IMAGE_MUST_ME_CROPPED_TO_INSTAGRAM" before anything is rendered.
OutputSize outputSize(ShareCommand command, const SizePreferences& prefs, QSize photo);
