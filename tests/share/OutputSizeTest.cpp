#include "share/OutputSize.h"

#include "share/Preferences.h"

#include <gtest/gtest.h>

namespace {

SizePreferences save(const char* quality, int custom = 1024)
{
    SizePreferences p;
    p.saveQuality = QString::fromLatin1(quality);
    p.saveCustomSize = custom;
    return p;
}

SizePreferences upload(const char* quality, int custom = 800)
{
    SizePreferences p;
    p.uploadQuality = QString::fromLatin1(quality);
    p.uploadCustomSize = custom;
    return p;
}

const char* name(ShareCommand c)
{
    switch (c) {
    case ShareCommand::Album: return "album";
    case ShareCommand::Mail: return "mail";
    case ShareCommand::Facebook: return "facebook";
    case ShareCommand::Twitter: return "twitter";
    case ShareCommand::Flickr: return "flickr";
    case ShareCommand::Picasa: return "picasa";
    case ShareCommand::Instagram: return "instagram";
    }
    return "?";
}

} // namespace

TEST(OutputSizeTest, SizeOfEveryCommandAndClass)
{
    struct Case {
        ShareCommand command;
        SizePreferences prefs;
        QSize photo;
        QSize expected;
    } cases[] = {
        // The album's classes on a 3264 x 2448 photo and its portrait twin.
        {ShareCommand::Album, save("Middle"), {3264, 2448}, {1024, 768}},
        {ShareCommand::Album, save("Large"), {3264, 2448}, {1600, 1200}},
        {ShareCommand::Album, save("Small"), {2448, 3264}, {240, 320}},
        {ShareCommand::Album, save("Custom", 2048), {3000, 3000}, {2048, 2048}}, // square: "otherwise"
        {ShareCommand::Album, save("Custom", 500), {3264, 2448}, {500, 375}},
        // "Org" and values outside the list are Middle.
        {ShareCommand::Album, save("Org"), {3264, 2448}, {1024, 768}},
        {ShareCommand::Album, save("Huge"), {2448, 3264}, {768, 1024}},
        // A photo smaller than the class is scaled up.
        {ShareCommand::Album, save("Large"), {640, 480}, {1600, 1200}},
        // Divisions truncate: 1024 * 1000 / 1333 = 768.2.
        {ShareCommand::Album, save("Middle"), {1333, 1000}, {1024, 768}},
        // Uploads: Large is 720 for Facebook only.
        {ShareCommand::Facebook, upload("Large"), {3264, 2448}, {720, 540}},
        {ShareCommand::Flickr, upload("Large"), {3264, 2448}, {800, 600}},
        {ShareCommand::Mail, upload("Large"), {3264, 2448}, {800, 600}},
        {ShareCommand::Twitter, upload("Middle"), {3264, 2448}, {500, 375}},
        {ShareCommand::Picasa, upload("Small"), {2448, 3264}, {240, 320}},
        {ShareCommand::Flickr, upload("Custom", 1024), {3264, 2448}, {1024, 768}},
        // Upload values outside the list take the custom size.
        {ShareCommand::Facebook, upload("Org", 640), {3264, 2448}, {640, 480}},
        // Instagram raises the shorter side to 612 in proportion...
        {ShareCommand::Instagram, upload("Small"), {3264, 2448}, {816, 612}},
        {ShareCommand::Instagram, upload("Small"), {2448, 3264}, {612, 816}},
        {ShareCommand::Instagram, upload("Middle"), {1000, 1000}, {612, 612}},
        // ...and leaves one already long enough alone.
        {ShareCommand::Instagram, upload("Custom", 1024), {3264, 2448}, {1024, 768}},
        // Up to 2048 is fine.
        {ShareCommand::Instagram, upload("Small"), {2048, 612}, {2048, 612}},
    };
    for (const Case& c : cases) {
        const OutputSize out = outputSize(c.command, c.prefs, c.photo);
        EXPECT_FALSE(out.refused()) << name(c.command);
        EXPECT_EQ(out.size, c.expected) << name(c.command) << " " << c.prefs.saveQuality.toStdString() << "/"
                                        << c.prefs.uploadQuality.toStdString() << " " << c.photo.width() << "x"
                                        << c.photo.height();
    }
}

TEST(OutputSizeTest, InstagramRefusesASideBeyond2048BeforeAnyWork)
{
    struct Case {
        QSize photo;
        const char* prefs;
    } cases[] = {
        {{4000, 1000}, "Large"}, // 800 x 200 -> 2448 x 612
        {{1000, 4000}, "Small"}, // portrait: 612 x 2448
        {{2052, 612}, "Middle"}, // just beyond: 2052 x 612
    };
    for (const Case& c : cases) {
        const OutputSize out = outputSize(ShareCommand::Instagram, upload(c.prefs), c.photo);
        EXPECT_TRUE(out.refused()) << c.photo.width() << "x" << c.photo.height();
        EXPECT_EQ(out.refusalKey, QStringLiteral("IMAGE_MUST_ME_CROPPED_TO_INSTAGRAM"));
        EXPECT_TRUE(out.size.isEmpty());
    }
    // The same photos are no problem for the other commands.
    EXPECT_EQ(outputSize(ShareCommand::Flickr, upload("Large"), {4000, 1000}).size, QSize(800, 200));
    EXPECT_FALSE(outputSize(ShareCommand::Album, save("Custom", 2048), {4000, 1000}).refused());
}

// Stored values the settings never write, only a changed defaults store:
// sizes that would render nothing or without bound, a shorter side of 0.
TEST(OutputSizeTest, OddStoredValuesStillGiveARenderableSize)
{
    // 0 or less is the photo's own size, as the settings label shows it.
    EXPECT_EQ(outputSize(ShareCommand::Album, save("Custom", 0), {3264, 2448}).size, QSize(3264, 2448));
    EXPECT_EQ(outputSize(ShareCommand::Mail, upload("Custom", -5), {900, 1200}).size, QSize(900, 1200));
    // Beyond the largest offered size: that size.
    EXPECT_EQ(outputSize(ShareCommand::Album, save("Custom", 1'000'000), {3264, 2448}).size, QSize(2048, 1536));
    // A 1 x 400 strip (the narrowest photo intake takes) at 320: 320 / 400
    // truncates to 0, kept at 1.
    EXPECT_EQ(outputSize(ShareCommand::Album, save("Small"), {1, 400}).size, QSize(1, 320));
    EXPECT_EQ(outputSize(ShareCommand::Album, save("Small"), {400, 1}).size, QSize(320, 1));
}

TEST(OutputSizeTest, ConfirmationKeys)
{
    EXPECT_EQ(confirmationMessageKey(ShareCommand::Album), QStringLiteral("SAVE_MSG"));
    for (ShareCommand c : {ShareCommand::Mail, ShareCommand::Facebook, ShareCommand::Twitter, ShareCommand::Flickr,
                           ShareCommand::Picasa, ShareCommand::Instagram})
        EXPECT_EQ(confirmationMessageKey(c), QStringLiteral("UPLOAD_MSG")) << name(c);
}

TEST(OutputSizeTest, PreferencesAreReadFromTheUserDefaults)
{
    prefs::registerPreferenceDefaults();
    const SizePreferences before = SizePreferences::fromUserDefaults();
    prefs::setString(prefs::kSaveQuality, QStringLiteral("Custom"));
    prefs::setInteger(prefs::kSaveCustomQuality, 1440);
    prefs::setString(prefs::kUploadQuality, QStringLiteral("Small"));
    prefs::setInteger(prefs::kUploadCustomSize, 960);
    const SizePreferences read = SizePreferences::fromUserDefaults();
    EXPECT_EQ(read.saveQuality, QStringLiteral("Custom"));
    EXPECT_EQ(read.saveCustomSize, 1440);
    EXPECT_EQ(read.uploadQuality, QStringLiteral("Small"));
    EXPECT_EQ(read.uploadCustomSize, 960);
    EXPECT_EQ(outputSize(ShareCommand::Album, read, {3264, 2448}).size, QSize(1440, 1080));
    prefs::setString(prefs::kSaveQuality, before.saveQuality);
    prefs::setInteger(prefs::kSaveCustomQuality, before.saveCustomSize);
    prefs::setString(prefs::kUploadQuality, before.uploadQuality);
    prefs::setInteger(prefs::kUploadCustomSize, before.uploadCustomSize);
}
