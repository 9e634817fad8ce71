/*
 * Tests that preferences start from their defaults and keep what the user changed. SetUp points
 * UserDefaults at an INI file in a fresh temporary directory before any preference call, so every
 * read and write here goes to that file. TearDown sets an empty path again. The first test
 * registers the defaults, then checks both the values read back and that every key reached the
 * file. The second test writes changes, synchronizes, registers again and checks that the second
 * registration overwrote none of them.
 */
#include "share/Preferences.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // This must come before any prefs call, since the fixture relies on every preference read
        // and write landing in this test's file.
        platform::UserDefaults::setStoragePath(path());
    }
    // An empty path undoes the redirection before m_dir, and the file in it, is deleted.
    void TearDown() override { platform::UserDefaults::setStoragePath(QString()); }
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.ini")); }
    QTemporaryDir m_dir;
};

TEST_F(PreferencesTest, TheFirstLaunchRegistersEveryDefault)
{
    // This pins the size of the defaults table, so a key added without a matching check below
    // fails here.
    EXPECT_EQ(prefs::preferenceDefaults().size(), 14);
    prefs::registerPreferenceDefaults();
    EXPECT_EQ(prefs::stringForKey(prefs::kUploadQuality), QStringLiteral("Large"));
    EXPECT_EQ(prefs::integerForKey(prefs::kUploadCustomSize), 800);
    EXPECT_EQ(prefs::stringForKey(prefs::kSaveQuality), QStringLiteral("Middle"));
    EXPECT_EQ(prefs::integerForKey(prefs::kSaveCustomQuality), 1024);
    EXPECT_FALSE(prefs::boolForKey(prefs::kAutoSaveInCamera));
    EXPECT_FALSE(prefs::boolForKey(prefs::kAutoSaveInCameraWithWIFI));
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("None"));
    EXPECT_TRUE(prefs::boolForKey(prefs::kGuideMessage));
    EXPECT_TRUE(prefs::boolForKey(prefs::kSoundEffects));
    EXPECT_FALSE(prefs::boolForKey(prefs::kAppStoreRatedKey));
    for (const char* key :
         {prefs::kShowTwoShotHelp, prefs::kShowCalibHelp, prefs::kShowPaintingHelp, prefs::kShowStrokingHelp})
        EXPECT_TRUE(prefs::boolForKey(key)) << key;
    // Registration writes to storage: the next launch finds every key.
    QSettings stored(path(), QSettings::IniFormat);
    // A second QSettings opened on the same path reads what actually reached the file, as a later
    // launch would.
    for (const QString& key : prefs::preferenceDefaults().keys())
        EXPECT_TRUE(stored.contains(key)) << key.toStdString();
}

TEST_F(PreferencesTest, ALaterLaunchKeepsWhatTheUserChanged)
{
    prefs::registerPreferenceDefaults();
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    prefs::setBool(prefs::kShowPaintingHelp, false);
    prefs::setBool(prefs::kAutoSaveInCamera, true);
    prefs::setInteger(prefs::kSaveCustomQuality, 1280);
    // The changes are written to the file before registering again, so the second registration
    // meets them as stored values, as a relaunch would.
    platform::UserDefaults::synchronize();
    prefs::registerPreferenceDefaults();
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("Free"));
    EXPECT_FALSE(prefs::boolForKey(prefs::kShowPaintingHelp));
    EXPECT_TRUE(prefs::boolForKey(prefs::kAutoSaveInCamera));
    EXPECT_EQ(prefs::integerForKey(prefs::kSaveCustomQuality), 1280);
    // A key the user never touched still reads its default after the second registration.
    EXPECT_EQ(prefs::stringForKey(prefs::kUploadQuality), QStringLiteral("Large"));
}
