/*
 * Tests CredentialStore, which keeps service tokens, settings and passwords in an SQLite file:
 * key/object tables facebookgraph, flickr and picasa, which checkDatabaseIsExist creates, and an
 * uploadsite table that the first Twitter write creates. Each test drives the store through its
 * public calls, then opens the same file with raw sqlite3 helpers to check stored bytes, storage
 * classes, schemas and file mode as well as the returned values. Passwords are stored as Base64 of
 * AES-128-CBC output with a zero IV under a 16-byte key. The fixture captures the system log so
 * tests can check which lines appear and that no secret does. Damaged or foreign files must be
 * refused and left byte for byte as they were.
 */
#include "share/services/CredentialStore.h"

#include "platform/SystemLog.h"
#include "share/services/Base64.h"
#include "share/services/Crypto.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace services;

// The stored form of two passwords under the application's key, computed
// independently. If these change, every password users have stored is lost.
constexpr char kSecret[] = "secret";
// 24 Base64 characters are 16 bytes, so the six-byte password fits in one cipher block.
constexpr char kSecretStored[] = "8lJW8APGsDSkCvBoZv/nBb==";
constexpr char kSixteen[] = "sixteen-byte-pwd";
// A password of exactly 16 bytes takes two blocks: 32 bytes, written as 44 Base64 characters.
constexpr char kSixteenStored[] = "zWRJwUfjTv+ePnY+irEnOoY6VyPbZkvUl1gNtlEhIzk=";

// A key of usable size, but not the one the passwords below are written under, so reading them
// with it must fail.
const QByteArray kOtherKey("0123456789abcdef");

// Direct access to the file, as another program (or an older build of this
// one) would see it.
void rawExec(const QString& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // ASSERT in a void helper returns only from the helper; the calling test goes on after a
    // failure here.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The error text is copied before sqlite3_free releases it, so the assertion below can still
    // print it.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << message;
}

// Every row of a query, each value as its storage class and its raw bytes
// ("text:authtoken", "null").
std::vector<std::vector<std::string>> rawRows(const QString& path, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // EXPECT, not ASSERT, because this helper returns a value. If prepare fails, st stays null,
    // the loop is skipped and no rows come back.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // Indexed by the sqlite3_column_type code, which runs from SQLITE_INTEGER (1) to
            // SQLITE_NULL (5), so index 0 is not used.
            static const char* const kClass[] = {"?", "integer", "real", "text", "blob", "null"};
            const int type = sqlite3_column_type(st, c);
            // sqlite3_column_blob gives raw bytes for every storage class, with integers as their
            // text. It gives null for NULL and for an empty value, so both print with nothing
            // after the colon and only the class name tells them apart.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(st, c));
            // The length comes from sqlite3_column_bytes, called after the blob call, so values
            // with zero bytes inside are kept whole.
            row.push_back(std::string(kClass[type]) + ":" +
                          (data ? std::string(data, size_t(sqlite3_column_bytes(st, c))) : std::string()));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Schemas and every row of every table, in storage order.
std::vector<std::vector<std::string>> dump(const QString& path)
{
    // Each row holds an object's name and its CREATE text, sorted by name, so two files match only
    // if their schemas match as text.
    std::vector<std::vector<std::string>> all = rawRows(path, "select name, sql from sqlite_master order by name");
    // Iterates over a copy, because the loop appends to all, which would otherwise invalidate the
    // iterators it is using.
    for (const std::vector<std::string>& table : std::vector(all)) {
        // Strips the 'text:' prefix that rawRows puts before the table name.
        const std::string name = table[0].substr(table[0].find(':') + 1);
        // rowid is included, so the rows must also match in storage order and numbering, not just
        // in content.
        for (auto& row : rawRows(path, "select rowid, * from " + name))
            all.push_back(row);
    }
    return all;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so comparisons against it still run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "%@" replaced in turn by each value: how statements used to be made.
std::string formatted(std::string text, std::initializer_list<std::string> values)
{
    // Each value fills the first placeholder left, in order, and is pasted in as it is. There must
    // be a placeholder for every value: with none left, find returns npos and replace throws
    // std::out_of_range.
    for (const std::string& value : values)
        text.replace(text.find("%@"), 2, value);
    return text;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary folder, which is removed with the fixture.
        ASSERT_TRUE(m_dir.isValid());
        // The sink that is returned is kept and put back in TearDown, so log capture ends with the
        // test.
        m_oldSink = platform::setSystemLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override { platform::setSystemLogSink(std::move(m_oldSink)); }

    // Every store in a test opens this one path, so a second store sees what the first wrote. The
    // layout log line checked below names the file by this name.
    QString path() const { return m_dir.filePath(QStringLiteral("upload.sqlite")); }

    // A store whose three checked tables exist.
    CredentialStore preparedStore(const QByteArray& key = CredentialStore::defaultKey())
    {
        // The default key is the store's own; tests pass another to check how unusable or wrong
        // keys are handled.
        CredentialStore store(path(), key);
        // uploadsite is not among them; it comes with the first Twitter write. Created and Existed
        // are both accepted, so this can be called on a file that already has the tables.
        for (CredentialTable table : {CredentialTable::FacebookGraph, CredentialTable::Flickr, CredentialTable::Picasa})
            EXPECT_NE(store.checkDatabaseIsExist(table), TableCheck::Failed);
        return store;
    }

    bool logged(const std::string& line) const { return std::find(m_log.begin(), m_log.end(), line) != m_log.end(); }

    QTemporaryDir m_dir;
    std::vector<std::string> m_log;
    platform::SystemLogSink m_oldSink;
};

// One stored value, written and read back the way one service does it.
struct Channel {
    const char* name;
    const char* table;
    std::function<bool(CredentialStore&, const QString&)> write;
    std::function<QString(CredentialStore&)> read;
    const char* rawRead; // the stored text, for values stored in the clear
};

const std::vector<Channel>& channels()
{
    // Built once and shared by the tests. The lambdas capture nothing, so sharing them carries no
    // state from one test to the next.
    static const std::vector<Channel> all = {
        {"facebook token", "facebookgraph",
         [](CredentialStore& s, const QString& v) { return s.storeFacebookData(kAuthTokenKey, v); },
         [](CredentialStore& s) { return s.getFacebookDataFromDatabase(kAuthTokenKey); },
         "select object from facebookgraph where key = 'authtoken'"},
        {"flickr token", "flickr",
         [](CredentialStore& s, const QString& v) { return s.createOrUpdateFlickrDatabase(kAuthTokenKey, v); },
         [](CredentialStore& s) { return s.findAuthToken().value_or(QStringLiteral("<none>")); },
         "select object from flickr where key = 'authtoken'"},
        {"picasa id", "picasa",
         [](CredentialStore& s, const QString& v) { return s.createOrUpdatePicasaDatabase(kPicasaIdKey, v, false); },
         [](CredentialStore& s) { return s.getPicasaDataFromDatabase(kPicasaIdKey, false); },
         "select object from picasa where key = 'id'"},
        {"picasa password", "picasa",
         [](CredentialStore& s, const QString& v) { return s.createOrUpdatePicasaDatabase(kPicasaPassKey, v, true); },
         [](CredentialStore& s) { return s.getPicasaDataFromDatabase(kPicasaPassKey, true); }, nullptr},
        {"twitter user name", "uploadsite",
         [](CredentialStore& s, const QString& v) { return s.createOrUpdateTwitterDatabase(v, kSecret); },
         [](CredentialStore& s) { return s.getTwitterFromDatabase().value_or(TwitterLogin{}).userName; },
         "select key from uploadsite where site = 'twitter'"},
        {"twitter password", "uploadsite",
         [](CredentialStore& s, const QString& v) {
             // The user name is fixed so only the password varies. The password is stored
             // encrypted, so this channel has no raw read.
             return s.createOrUpdateTwitterDatabase(QStringLiteral("user"), v);
         },
         [](CredentialStore& s) { return s.getTwitterFromDatabase().value_or(TwitterLogin{}).password; }, nullptr},
        {"image host", "uploadsite",
         [](CredentialStore& s, const QString& v) {
             // The host row lives in uploadsite, which exists only after a Twitter write, so one
             // is made first.
             return s.createOrUpdateTwitterDatabase(QStringLiteral("user"), kSecret) &&
                    s.socialUpdateFromDatabase(kThirdPartyKey, v);
         },
         [](CredentialStore& s) { return s.getSocialDataFromDatabase().value_or(QStringLiteral("<none>")); },
         "select secret from uploadsite where site = 'social'"},
    };
    return all;
}

TEST_F(CredentialStoreTest, FreshFileGetsEachTableOnceWithItsOwnSchema)
{
    struct Case {
        CredentialTable table;
        const char* name;
        const char* schema;
    };
    const Case cases[] = {
        {CredentialTable::FacebookGraph, "facebookgraph",
         "create table facebookgraph (key VARCHAR(50), object VARCHAR(150))"},
        {CredentialTable::Flickr, "flickr", "create table flickr (key VARCHAR(50), object VARCHAR(100))"},
        {CredentialTable::Picasa, "picasa", "create table picasa (key VARCHAR(50), object VARCHAR(150))"},
    };
    // A store on a file that does not exist yet.
    CredentialStore store(path());
    EXPECT_EQ(store.getFacebookDataFromDatabase(kAuthTokenKey), QString()); // fresh install: logged out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first check creates the table and the second finds it; each call reports which
        // happened.
        EXPECT_EQ(store.checkDatabaseIsExist(c.table), TableCheck::Created);
        EXPECT_EQ(store.checkDatabaseIsExist(c.table), TableCheck::Existed);
        const auto rows = rawRows(path(), std::string("select sql from sqlite_master where name = '") + c.name + "'");
        ASSERT_EQ(rows.size(), 1u);
        // SQLite keeps the text as given after its own "CREATE TABLE".
        EXPECT_EQ(rows[0][0], std::string("text:CREATE TABLE") + (c.schema + std::strlen("create table")));
    }
    EXPECT_EQ(rawRows(path(), "select name from sqlite_master").size(), 3u); // uploadsite waits for a tweet
}

TEST_F(CredentialStoreTest, ReadsTakeTheLastOrTheFirstOfDuplicateRowsAsEachServiceDoes)
{
    CredentialStore store = preparedStore();
    // Duplicate rows are written straight into the file in a known order, so each read shows
    // whether its service takes the first or the last matching row.
    rawExec(path(), std::string("insert into flickr values ('authtoken', 'first');"
                                "insert into flickr values ('privacy', '2');"
                                "insert into flickr values ('authtoken', 'second');"
                                "insert into facebookgraph values ('authtoken', 'first');"
                                "insert into facebookgraph values ('authtoken', 'second');"
                                "insert into picasa values ('id', 'first');"
                                "insert into picasa values ('id', 'second');"
                                "CREATE TABLE uploadsite (site VARCHAR(30), key VARCHAR(100), secret VARCHAR(100));"
                                "insert into uploadsite values ('social', 'thirdparty', 'yfrog');"
                                "insert into uploadsite values ('social', 'thirdparty', 'mobypicture');") +
                        "insert into uploadsite values ('twitter', 'first', '" + kSecretStored + "');" +
                        "insert into uploadsite values ('twitter', 'second', '" + kSixteenStored + "');");

    // findAuthToken takes the last authtoken row, while getFlickrStringFromDatabase takes the
    // first from the same table.
    EXPECT_EQ(store.findAuthToken(), QStringLiteral("second"));
    EXPECT_EQ(store.getFlickrStringFromDatabase(kAuthTokenKey), QStringLiteral("first"));
    EXPECT_EQ(store.getFlickrStringFromDatabase(kFlickrPrivacyKey), QStringLiteral("2"));
    EXPECT_EQ(store.getFlickrStringFromDatabase(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store.getFacebookDataFromDatabase(kAuthTokenKey), QStringLiteral("second"));
    EXPECT_EQ(store.getPicasaDataFromDatabase(kPicasaIdKey, false), QStringLiteral("second"));
    const std::optional<TwitterLogin> twitter = store.getTwitterFromDatabase();
    ASSERT_TRUE(twitter);
    EXPECT_EQ(twitter->userName, QStringLiteral("second"));
    // The password is the second row's stored text decrypted under the default key, so this read
    // also checks that the constants above match the cipher.
    EXPECT_EQ(twitter->password, QString::fromLatin1(kSixteen));
    EXPECT_EQ(store.getSocialDataFromDatabase(), QStringLiteral("mobypicture"));

    // A write replaces every row of its key.
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("third")));
    EXPECT_EQ(rawRows(path(), "select object from flickr where key = 'authtoken'"),
              (std::vector<std::vector<std::string>>{{"text:third"}}));
    // The replace deletes only rows of its own key; the privacy row is untouched.
    EXPECT_EQ(store.getFlickrStringFromDatabase(kFlickrPrivacyKey), QStringLiteral("2"));
}

// Values that suit the old statement texts (plain ASCII, no quote) must be
// stored byte for byte as those statements stored them, so that files
// written by earlier builds and by this one read the same.
TEST_F(CredentialStoreTest, StoresPlainValuesExactlyAsTheFormattedStatementsDid)
{
    // A reference file built by running the old statement texts one after another, in the same
    // order as the store calls below.
    const QString reference = m_dir.filePath(QStringLiteral("reference.sqlite"));
    auto old = [&](const std::string& sql) { rawExec(reference, sql); };
    old("create table facebookgraph (key VARCHAR(50), object VARCHAR(150))");
    old("create table flickr (key VARCHAR(50), object VARCHAR(100))");
    old("create table picasa (key VARCHAR(50), object VARCHAR(150))");
    // A replace was a delete of the key followed by an insert; on an empty table the delete
    // removes nothing.
    old(formatted("delete from facebookgraph where key = '%@'", {"authtoken"}));
    old(formatted("insert into facebookgraph values ('%@', '%@')", {"authtoken", "EAAB1234abcd"}));
    old(formatted("insert into flickr values ('%@', '%@')", {"authtoken", "72157-abcdef"}));
    old(formatted("insert into flickr values ('%@', '%@')", {"privacy", "-1"}));
    old(formatted("delete from flickr where key = '%@'", {"privacy"}));
    old(formatted("insert into flickr values ('%@', '%@')", {"privacy", "3"}));
    old(formatted("insert into flickr values ('%@', '%@')", {"note", ""}));
    old(formatted("insert into picasa values ('%@', '%@')", {"id", "someone@example.com"}));
    // The reference holds the constant's text, so the store's own encryption of kSecret must give
    // exactly kSecretStored.
    old(formatted("insert into picasa values ('%@', '%@')", {"pass", kSecretStored}));
    old("CREATE TABLE uploadsite (site VARCHAR(30), key VARCHAR(100), secret VARCHAR(100))");
    old(formatted("insert into uploadsite values ('twitter', '%@', '%@')", {"nimba_user", kSecretStored}));
    // The Twitter row is replaced by deleting every row of the site, whatever the user name.
    old("delete from uploadsite where site = 'twitter'");
    old(formatted("insert into uploadsite values ('twitter', '%@', '%@')", {"nimba_user", kSixteenStored}));
    old(formatted("insert into uploadsite values ('social', '%@', '%@')", {"thirdparty", "twitpic"}));
    old("delete from uploadsite where site = 'social'");
    old(formatted("insert into uploadsite values ('social', '%@', '%@')", {"thirdparty", "yfrog"}));

    // The same changes made through the store; comparing whole dumps checks schemas, values,
    // storage classes and rowids at once.
    CredentialStore store = preparedStore();
    ASSERT_TRUE(store.storeFacebookData(kAuthTokenKey, QStringLiteral("EAAB1234abcd")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("72157-abcdef")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kFlickrPrivacyKey, QStringLiteral("-1")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kFlickrPrivacyKey, QStringLiteral("3")));
    // An empty QString must be stored as empty text, not NULL, to match the reference's ''.
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(QStringLiteral("note"), QString()));
    ASSERT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaIdKey, QStringLiteral("someone@example.com"), false));
    ASSERT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaPassKey, kSecret, true));
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("nimba_user"), kSecret));
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("nimba_user"), kSixteen));
    ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, QStringLiteral("twitpic")));
    ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, QStringLiteral("yfrog")));

    EXPECT_EQ(dump(path()), dump(reference));
}

// The faults of the formatted statements: a quote broke the statement, and
// a non-ASCII value was not stored at all.
TEST_F(CredentialStoreTest, QuotesAndNonAsciiValuesRoundTripAsUtf8)
{
    // Quotes, SQL text, accented and non-Latin letters, a character outside the Basic Multilingual
    // Plane, and the LIKE wildcards % and _.
    const QString values[] = {
        QStringLiteral("it's"),
        QStringLiteral("''"),
        QStringLiteral("'); delete from picasa; --"),
        QStringLiteral("José Müller"),
        QStringLiteral("Пароль密码🙂"),
        QStringLiteral("50% off_?"),
    };
    CredentialStore store = preparedStore();
    for (const Channel& channel : channels()) {
        for (const QString& value : values) {
            SCOPED_TRACE(std::string(channel.name) + ": " + value.toStdString());
            // Each value replaces the one before on the same channel, so the read must return the
            // newest one.
            ASSERT_TRUE(channel.write(store, value));
            EXPECT_EQ(channel.read(store), value);
            if (channel.rawRead) {
                // Values kept in the clear are also checked raw: stored as UTF-8 text, with
                // exactly one row left for the key.
                EXPECT_EQ(rawRows(path(), channel.rawRead),
                          (std::vector<std::vector<std::string>>{{"text:" + value.toStdString()}}));
            }
        }
    }
}

TEST_F(CredentialStoreTest, SixteenBytePasswordTakesTwoBlocks)
{
    CredentialStore store = preparedStore();
    ASSERT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaPassKey, kSixteen, true));
    const auto rows = rawRows(path(), "select object from picasa where key = 'pass'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::string("text:") + kSixteenStored); // 32 bytes, 44 characters
    EXPECT_EQ(rows[0][0].size(), 5u + 44u);
    EXPECT_EQ(store.getPicasaDataFromDatabase(kPicasaPassKey, true), QString::fromLatin1(kSixteen));
}

TEST_F(CredentialStoreTest, PasswordThatDoesNotDecryptReadsAsEmpty)
{
    {
        CredentialStore writer = preparedStore();
        // Written under the default key and read back below under another.
        ASSERT_TRUE(writer.createOrUpdatePicasaDatabase(kPicasaPassKey, kSecret, true));
        ASSERT_TRUE(writer.createOrUpdateTwitterDatabase(QStringLiteral("user"), kSixteen));
    }
    CredentialStore otherKey(path(), kOtherKey);
    // A password that does not decrypt under this key reads as an empty string, not as garbled
    // text.
    EXPECT_EQ(otherKey.getPicasaDataFromDatabase(kPicasaPassKey, true), QString());
    const std::optional<TwitterLogin> twitter = otherKey.getTwitterFromDatabase();
    ASSERT_TRUE(twitter);
    EXPECT_EQ(twitter->userName, QStringLiteral("user")); // the name is kept, the password retyped
    EXPECT_EQ(twitter->password, QString());

    CredentialStore store(path());
    // Decrypts under the right key, but to bytes that are not UTF-8.
    const std::string notUtf8 =
        base64Encode(*aes128CbcEncryptZeroIv(QByteArray("\xff\xfe"), CredentialStore::defaultKey())).toStdString();
    // Each one fails at a different step. The Base64 decoder refuses the first, third and fifth;
    // the fifth differs from the stored text only in bits the encoder leaves zero. The empty text
    // holds no block, the fourth decodes to 12 bytes, and the last decrypts to bytes that are not
    // UTF-8.
    const std::string damaged[] = {
        "not base64!",
        "",
        "8lDM2JFZxDEhBjRaSx/bKg", // padding cut off
        "8lDM2JFZxDEhBjRa",       // not a whole block
        "8lDM2JFZxDEhBjRaSx/bKh==",
        notUtf8,
    };
    for (const std::string& stored : damaged) {
        SCOPED_TRACE(stored);
        // The stored text is pasted into the SQL as it is; none of these values holds a quote.
        rawExec(path(), "update picasa set object = '" + stored + "' where key = 'pass'");
        EXPECT_EQ(store.getPicasaDataFromDatabase(kPicasaPassKey, true), QString());
        // decryptPassword is also checked on its own, apart from the table read.
        EXPECT_EQ(store.decryptPassword(QString::fromStdString(stored)), QString());
    }
}

// A key of the wrong size is refused rather than cut or filled in; nothing
// is written in the clear in its place.
TEST_F(CredentialStoreTest, UnusableKeyStoresNoPassword)
{
    // Fifteen bytes, one short of an AES-128 key.
    CredentialStore store = preparedStore(QByteArray("fifteen-bytes!!"));
    EXPECT_FALSE(store.createOrUpdatePicasaDatabase(kPicasaPassKey, kSecret, true));
    EXPECT_FALSE(store.createOrUpdateTwitterDatabase(QStringLiteral("user"), kSecret));
    // The refused password leaves no row at all, neither encrypted nor in the clear.
    EXPECT_TRUE(rawRows(path(), "select * from picasa").empty());
    // Values not marked as passwords need no key and are still written.
    EXPECT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaIdKey, QStringLiteral("someone"), false));
}

TEST_F(CredentialStoreTest, RetiredImageHostsReadAsTwitpic)
{
    struct Case {
        const char* stored;
        const char* read;
    };
    // Only the exact lower-case names img.ly, twitgoo and tweetphoto read as twitpic; 'Img.ly' is
    // kept as it is. The raw check below shows the stored text is never rewritten.
    const Case cases[] = {
        {"img.ly", "twitpic"}, {"twitgoo", "twitpic"},         {"tweetphoto", "twitpic"}, {"twitpic", "twitpic"},
        {"yfrog", "yfrog"},    {"mobypicture", "mobypicture"}, {"Img.ly", "Img.ly"},      {"", ""},
    };
    CredentialStore store(path());
    // With no uploadsite table the result is nullopt, and it stays nullopt after a Twitter write
    // that creates the table but no social row.
    EXPECT_EQ(store.getSocialDataFromDatabase(), std::nullopt);
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("user"), kSecret));
    EXPECT_EQ(store.getSocialDataFromDatabase(), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, QString::fromLatin1(c.stored)));
        EXPECT_EQ(store.getSocialDataFromDatabase(), QString::fromLatin1(c.read));
        EXPECT_EQ(rawRows(path(), "select secret from uploadsite where site = 'social'"),
                  (std::vector<std::vector<std::string>>{{std::string("text:") + c.stored}}));
    }
    // A social row whose value is NULL reads as an empty string, unlike a missing row, which reads
    // as nullopt.
    rawExec(path(), "update uploadsite set secret = NULL where site = 'social'");
    EXPECT_EQ(store.getSocialDataFromDatabase(), QString());
}

TEST_F(CredentialStoreTest, TwitterTableComesWithTheFirstTwitterWrite)
{
    CredentialStore store(path());
    EXPECT_EQ(store.getTwitterFromDatabase(), std::nullopt);
    EXPECT_FALSE(store.socialUpdateFromDatabase(kThirdPartyKey, QStringLiteral("yfrog"))); // no table yet
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("user"), kSecret));
    ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, QStringLiteral("yfrog")));
    // The Twitter password comes back through encryption and decryption unchanged.
    EXPECT_EQ(store.getTwitterFromDatabase()->password, QString::fromLatin1(kSecret));

    // A table that holds a host row but no Twitter row takes a new Twitter
    // row without trying to create the table again.
    rawExec(path(), "delete from uploadsite where site = 'twitter'");
    // Cleared so the check below sees only this write's log lines.
    m_log.clear();
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("other"), kSecret));
    EXPECT_FALSE(logged("Error Execute Query"));
    EXPECT_EQ(store.getTwitterFromDatabase()->userName, QStringLiteral("other"));
    EXPECT_EQ(store.getSocialDataFromDatabase(), QStringLiteral("yfrog"));

    // A Twitter row whose secret is NULL reads as no login at all, not as a login with an empty
    // password.
    rawExec(path(), "update uploadsite set secret = NULL where site = 'twitter'");
    EXPECT_EQ(store.getTwitterFromDatabase(), std::nullopt);
}

TEST_F(CredentialStoreTest, LogOutRemovesOnlyTheToken)
{
    CredentialStore store = preparedStore();
    ASSERT_TRUE(store.storeFacebookData(kAuthTokenKey, QStringLiteral("fb")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("fl")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kFlickrPrivacyKey, QStringLiteral("1")));
    // Logging out deletes only the authtoken rows; other keys, such as flickr privacy, stay.
    ASSERT_TRUE(store.logOutFacebook());
    ASSERT_TRUE(store.logOutFlickr());
    EXPECT_EQ(store.getFacebookDataFromDatabase(kAuthTokenKey), QString());
    EXPECT_EQ(store.findAuthToken(), std::nullopt);
    EXPECT_EQ(store.getFlickrStringFromDatabase(kFlickrPrivacyKey), QStringLiteral("1"));
}

// A replace whose insert fails keeps the row it was about to replace.
TEST_F(CredentialStoreTest, FailedReplaceKeepsTheOldValue)
{
    CredentialStore store = preparedStore();
    for (const Channel& channel : channels()) {
        SCOPED_TRACE(channel.name);
        ASSERT_TRUE(channel.write(store, QStringLiteral("old")));
        // The insert fails after the delete: a value beyond what the store
        // takes is refused when it is bound.
        m_log.clear();
        // Two million characters. For the old value to survive, the delete done before the refused
        // insert must not remain in effect.
        EXPECT_FALSE(channel.write(store, QString(2'000'000, QLatin1Char('n'))));
        EXPECT_TRUE(logged("Error Execute Query"));
        EXPECT_EQ(channel.read(store), QStringLiteral("old"));
    }
}

// Every operation on a file it cannot use reports failure, and leaves the
// file as it was.
TEST_F(CredentialStoreTest, UnusableFileGivesFailureAndStaysUntouched)
{
    // About 5.9 KB of text that does not start with SQLite's file header.
    QByteArray garbage;
    for (int i = 0; i < 256; ++i)
        garbage.append("this is not a database ");
    const QString corrupt = m_dir.filePath(QStringLiteral("corrupt.sqlite"));
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // A corrupt file, a path under a missing folder, a folder, and an empty path.
    const QString places[] = {
        corrupt,
        m_dir.filePath(QStringLiteral("no such folder/upload.sqlite")),
        m_dir.path(), // a folder, not a file
        QString(),
    };
    using Op = std::function<bool(CredentialStore&)>; // true: reported failure
    // Each operation checks failure in the form its call reports it: Failed, an empty string,
    // false, or an empty optional.
    const std::vector<std::pair<const char*, Op>> ops = {
        {"check facebookgraph",
         [](CredentialStore& s) {
             return s.checkDatabaseIsExist(CredentialTable::FacebookGraph) == TableCheck::Failed;
         }},
        {"check flickr",
         [](CredentialStore& s) { return s.checkDatabaseIsExist(CredentialTable::Flickr) == TableCheck::Failed; }},
        {"check picasa",
         [](CredentialStore& s) { return s.checkDatabaseIsExist(CredentialTable::Picasa) == TableCheck::Failed; }},
        {"facebook read", [](CredentialStore& s) { return s.getFacebookDataFromDatabase(kAuthTokenKey).isEmpty(); }},
        {"facebook write", [](CredentialStore& s) { return !s.storeFacebookData(kAuthTokenKey, "t"); }},
        {"facebook log out", [](CredentialStore& s) { return !s.logOutFacebook(); }},
        {"flickr token", [](CredentialStore& s) { return !s.findAuthToken(); }},
        {"flickr read", [](CredentialStore& s) { return !s.getFlickrStringFromDatabase(kFlickrPrivacyKey); }},
        {"flickr write", [](CredentialStore& s) { return !s.createOrUpdateFlickrDatabase(kAuthTokenKey, "t"); }},
        {"flickr log out", [](CredentialStore& s) { return !s.logOutFlickr(); }},
        {"picasa write", [](CredentialStore& s) { return !s.createOrUpdatePicasaDatabase(kPicasaIdKey, "i", false); }},
        {"picasa password",
         [](CredentialStore& s) { return !s.createOrUpdatePicasaDatabase(kPicasaPassKey, "p", true); }},
        {"picasa read", [](CredentialStore& s) { return s.getPicasaDataFromDatabase(kPicasaPassKey, true).isEmpty(); }},
        {"twitter write", [](CredentialStore& s) { return !s.createOrUpdateTwitterDatabase("u", "p"); }},
        {"host write", [](CredentialStore& s) { return !s.socialUpdateFromDatabase(kThirdPartyKey, "yfrog"); }},
        {"twitter read", [](CredentialStore& s) { return !s.getTwitterFromDatabase(); }},
        {"host read", [](CredentialStore& s) { return !s.getSocialDataFromDatabase(); }},
    };
    for (const QString& place : places) {
        // Every operation runs on the same store, so later calls also meet whatever state the
        // earlier failures left.
        CredentialStore store(place);
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(place.toStdString() + ": " + name);
            EXPECT_TRUE(op(store));
        }
    }
    // The corrupt file is unchanged: nothing tried to repair or overwrite it.
    EXPECT_EQ(fileBytes(corrupt), garbage);
    EXPECT_TRUE(logged("Error Execute Query"));
    // A write under a missing folder does not create the folder.
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("no such folder"))).exists());
}

// Files that define our table names as something that runs their own code:
// each is read as empty and refused for writes, without a statement of ours
// ever running that code, and stays byte for byte as it was.
TEST_F(CredentialStoreTest, FileWithAForeignLayoutIsReadAsEmptyAndLeftUntouched)
{
    // A recursive query with no end; any statement that reads from it would not finish.
    const std::string endless = "with recursive r(n) as (select 1 union all select n + 1 from r) ";
    // Each case gives one of the store's table names another meaning: a view, a trigger on insert,
    // a virtual table, a generated column, other columns or a missing column.
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"endless view", "create view flickr(key, object) as " + endless + "select 'authtoken', n from r"},
        {"huge view", "create view flickr(key, object) as select 'authtoken', printf('%.*c', 800000000, 'x')"},
        {"view in capitals", "create view FACEBOOKGRAPH(key, object) as " + endless + "select 'authtoken', n from r"},
        {"view for uploadsite",
         "create view uploadsite(site, key, secret) as " + endless + "select 'twitter', n, n from r"},
        {"trigger", "create table picasa (key VARCHAR(50), object VARCHAR(150));"
                    "create trigger t before insert on picasa begin select count(*) from (" +
                        endless + "select n from r); end"},
        {"virtual table", "create virtual table flickr using fts5(key, object)"},
        {"computed column", "create table flickr (key VARCHAR(50), object VARCHAR(100),"
                            " extra as (printf('%.*c', 800000000, 'x')))"},
        {"other columns", "create table flickr (name, value)"},
        {"missing column", "create table uploadsite (site, key)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a file that holds only its own SQL.
        QFile::remove(path());
        rawExec(path(), c.sql);
        // The raw bytes before the store touches the file, compared at the end.
        const QByteArray before = fileBytes(path());
        m_log.clear();

        CredentialStore store(path());
        EXPECT_EQ(store.findAuthToken(), std::nullopt);
        EXPECT_EQ(store.getFlickrStringFromDatabase(kFlickrPrivacyKey), std::nullopt);
        EXPECT_EQ(store.getFacebookDataFromDatabase(kAuthTokenKey), "");
        EXPECT_EQ(store.getPicasaDataFromDatabase(kPicasaIdKey, false), "");
        EXPECT_EQ(store.getTwitterFromDatabase(), std::nullopt);
        EXPECT_EQ(store.getSocialDataFromDatabase(), std::nullopt);
        // Even the table check, which on a sound file would create picasa, fails instead of
        // changing the file.
        EXPECT_EQ(store.checkDatabaseIsExist(CredentialTable::Picasa), TableCheck::Failed);
        EXPECT_FALSE(store.createOrUpdatePicasaDatabase(kPicasaIdKey, QStringLiteral("i"), false));
        EXPECT_FALSE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("t")));
        EXPECT_FALSE(store.logOutFlickr());
        EXPECT_FALSE(store.createOrUpdateTwitterDatabase(QStringLiteral("u"), QStringLiteral("p")));

        // Byte-for-byte equality shows that no write of any kind reached the file.
        EXPECT_EQ(fileBytes(path()), before);
        // The log line names the file only by its file name.
        EXPECT_TRUE(logged("Credential store upload.sqlite has an unexpected layout; it is left untouched and read "
                           "as empty"));
    }
}

// Our own layout with extras that run no code of the file's (an index, a
// table of another name) is read as usual; a stored value beyond what one
// read may take is not read.
TEST_F(CredentialStoreTest, SoundLayoutWithExtrasIsReadAndOversizedValuesAreNot)
{
    CredentialStore store = preparedStore();
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("t1")));
    // An index on flickr, an unrelated table and an unrelated view leave the layout acceptable, so
    // reads and writes go on as usual.
    rawExec(path(),
            "create index flickr_key on flickr(key); create table notes (a); create view notes_view as select 1");
    EXPECT_EQ(store.findAuthToken(), QStringLiteral("t1"));
    ASSERT_TRUE(store.storeFacebookData(kAuthTokenKey, QStringLiteral("f1")));
    EXPECT_EQ(store.getFacebookDataFromDatabase(kAuthTokenKey), QStringLiteral("f1"));

    // Three million characters in one value. The read is refused whole, not cut short, and the
    // refusal is logged.
    rawExec(path(), "update flickr set object = printf('%.*c', 3000000, 'x') where key = 'authtoken'");
    m_log.clear();
    EXPECT_EQ(store.findAuthToken(), std::nullopt);
    EXPECT_TRUE(logged("Credential store read stopped: it went beyond what one read may take"));
}

// The file holds tokens and encrypted passwords: only its owner may read it,
// from its creation on and after every rewrite; an older store readable by
// others is narrowed on the next write.
TEST_F(CredentialStoreTest, FileIsOwnerOnly)
{
    // Keeps only the permission bits, dropping the file type.
    const auto mode = [this] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
        return info.st_mode & 0777;
    };
    // Under umask 022 a new file would normally be 0644 (0666 with 022 cleared), so finding 0600
    // shows the store sets the mode itself.
    const mode_t oldMask = ::umask(022);
    CredentialStore store = preparedStore();
    EXPECT_EQ(mode(), 0600u);
    // Several rewrites, one of which creates uploadsite, must not widen the mode.
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("t1")));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("t2")));
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(mode(), 0600u);

    // Widened by hand. The read below still works, and the next write narrows the mode back to
    // 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    EXPECT_EQ(store.findAuthToken(), QStringLiteral("t2"));
    ASSERT_TRUE(store.createOrUpdateFlickrDatabase(kAuthTokenKey, QStringLiteral("t3")));
    EXPECT_EQ(mode(), 0600u);
    ::umask(oldMask);
}

TEST_F(CredentialStoreTest, LogNamesNoPasswordOrStoredValue)
{
    CredentialStore store = preparedStore();
    const QString password = QStringLiteral("hunter2-très");
    ASSERT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaIdKey, QStringLiteral("someone@example.com"), false));
    ASSERT_TRUE(store.createOrUpdatePicasaDatabase(kPicasaPassKey, password, true));
    ASSERT_TRUE(store.createOrUpdateTwitterDatabase(QStringLiteral("tweeter"), password));
    ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, QStringLiteral("yfrog")));
    EXPECT_EQ(store.getPicasaDataFromDatabase(kPicasaPassKey, true), password);
    EXPECT_EQ(store.getTwitterFromDatabase()->password, password);
    EXPECT_TRUE(logged("Query Execute success"));
    // A trigger that aborts every insert into picasa forces a logged failure, so the log holds
    // both success and error lines to search.
    rawExec(path(), "create trigger refuse before insert on picasa begin select raise(abort, 'refused'); end");
    EXPECT_FALSE(store.createOrUpdatePicasaDatabase(kPicasaPassKey, password + "2", true));
    EXPECT_TRUE(logged("Error Execute Query"));

    // The encrypted forms count as secrets too, along with the plain password and the stored user
    // names.
    const std::string secrets[] = {
        password.toStdString(),
        store.encryptPassword(password)->toStdString(),
        store.encryptPassword(password + "2")->toStdString(),
        "someone@example.com",
        "tweeter",
    };
    ASSERT_FALSE(m_log.empty());
    // Every log line is searched for every secret as a plain substring.
    for (const std::string& line : m_log)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
