#include "tests/support/LocalHttpServer.h"

#include <httplib.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace testsupport {

void bypassProxies()
{
    // The lower- and upper-case spellings are both cleared, since HTTP clients differ in which of
    // them they read.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    // The 1 overwrites any no_proxy value already set in the environment.
    setenv("no_proxy", "*", 1);
}

namespace {

// httplib parses multipart/form-data bodies itself and then keeps only the
// parts; the tests want the bytes as sent. A pre-routing hook renames the
// content type before the body is read and the recorder puts it back.
constexpr const char* kStashedContentType = "X-LocalHttpServer-Content-Type";

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The parameters are unsigned so that std::tolower never receives a negative char value.
    // Strings of unequal length return false before any character is compared.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// --- Certificates ----------------------------------------------------------

struct KeyFree {
    // Deleters for unique_ptr, so that each OpenSSL object made below is freed on every early
    // return.
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    // _nodb comes first so that no configuration database is expected. The context then names both
    // issuer and subject, so that values such as "hash" and "keyid:always" can be computed from
    // their keys.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    // Null when OpenSSL cannot build this nid from the value string; the function then returns
    // false.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Builds and signs one certificate. With issuer null it signs itself, so issuerKey must then be
// the same key as key. Returns null when any extension or the signature fails.
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                            bool isAuthority)
{
    Certificate certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509* cert = certificate.get();
    // Version field 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour before now, so a client whose clock is slightly behind still accepts it,
    // until two days after now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Nimbalight tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed CA is its own issuer, so its own subject name becomes its issuer name.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));

    // Every certificate gets a subject key identifier. The leaf's authority key identifier is
    // taken from the signer's, so the CA must carry one.
    bool ok = addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (isAuthority) {
        ok = ok && addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
        ok = ok && addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        ok = ok && addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (!ok || X509_sign(cert, issuerKey, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the text is copied before the BIO is freed.
    // An empty or failed BIO gives "".
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, size_t(length)) : std::string();
}

std::string certificatePem(X509* certificate)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioText(bio.get());
}

Certificate certificateFromPem(const std::string& pem)
{
    // The buffer reads pem in place. Text that does not parse yields a null Certificate, which the
    // HTTPS constructor checks for.
    Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Key keyFromPem(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string makePrivateFolder()
{
    // mkdtemp replaces the six X characters in place and creates the folder with owner-only
    // permissions. An empty string reports failure.
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbalight-ca-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    // The query is everything after the first "?" of the raw target, e.g. "/a?b=1?c" gives
    // "b=1?c". Without a "?" the query stays empty.
    const size_t question = request.target.find('?');
    if (question != std::string::npos)
        recorded.query = request.target.substr(question + 1);
    // Only the pre-routing hook sets this header, and only for multipart bodies.
    const bool stashed = request.has_header(kStashedContentType);
    for (const auto& [name, value] : request.headers) {
        // httplib files the socket addresses among the headers; they were not sent.
        if (equalsIgnoringCase(name, kStashedContentType) || name == "REMOTE_ADDR" || name == "REMOTE_PORT" ||
            name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        // The Content-Type that the hook overwrote is recorded with the value the client actually
        // sent.
        if (stashed && equalsIgnoringCase(name, "Content-Type"))
            recorded.headers.emplace_back(name, request.get_header_value(kStashedContentType));
        else
            recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    return recorded;
}

} // namespace

// --- RecordedRequest -------------------------------------------------------

std::string RecordedRequest::header(std::string_view name) const
{
    // A linear scan in recorded order, so the first case-insensitive match is returned.
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

std::size_t RecordedRequest::headerCount(std::string_view name) const
{
    // Repeated headers are each counted, e.g. two Cookie lines give 2.
    return size_t(std::count_if(headers.begin(), headers.end(),
                                [&](const auto& header) { return equalsIgnoringCase(header.first, name); }));
}

// --- TestCertificateAuthority ------------------------------------------------

TestCertificateAuthority::TestCertificateAuthority()
{
    // Any failure returns early with m_caBundlePath empty, which is what valid() reports.
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey)
        return;
    std::random_device random;
    // The mask and the +1 keep the serial in 1..2^31. The server certificate takes the next
    // number, so the two never share a serial.
    const long serial = long(random() & 0x7fffffff) + 1;
    Certificate ca = makeCertificate(caKey.get(), "Nimbalight test CA", serial, nullptr, caKey.get(), true);
    if (!ca)
        return;
    Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", serial + 1, ca.get(), caKey.get(), false);
    if (!server)
        return;
    m_caPem = certificatePem(ca.get());
    m_serverCertificatePem = certificatePem(server.get());
    m_serverKeyPem = keyPem(serverKey.get());
    // The folder is made only after all three PEM texts exist. The destructor removes it again.
    m_folder = makePrivateFolder();
    if (m_caPem.empty() || m_serverCertificatePem.empty() || m_serverKeyPem.empty() || m_folder.empty())
        return;
    const std::string path = m_folder + "/test-ca.pem";
    std::ofstream out(path, std::ios::binary);
    out << m_caPem;
    // The bundle path is set only when the write succeeded.
    if (out.good())
        m_caBundlePath = path;
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    if (!m_folder.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_folder, ignored);
    }
}

// --- LocalHttpServer ---------------------------------------------------------

LocalHttpServer::LocalHttpServer(Handler handler)
    : m_server(std::make_unique<httplib::Server>()), m_handler(std::move(handler))
{
    install();
}

LocalHttpServer::LocalHttpServer(const TestCertificateAuthority& authority, Handler handler)
    : m_https(true), m_handler(std::move(handler))
{
    Certificate certificate = certificateFromPem(authority.serverCertificatePem());
    Key key = keyFromPem(authority.serverKeyPem());
    // On unreadable PEM m_server stays null; install() leaves it null and start() then returns
    // false.
    if (certificate && key)
        m_server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    install();
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

void LocalHttpServer::install()
{
    // A server that is not valid, e.g. one whose TLS context could not be set up, is dropped, so
    // start() fails instead of listening.
    if (!m_server || !m_server->is_valid()) {
        m_server.reset();
        return;
    }
    m_server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        auto& editable = const_cast<httplib::Request&>(request); // the server's own, non-const object
        for (auto& [name, value] : editable.headers) {
            // Only the first multipart Content-Type is renamed. Its original value goes into the
            // stash header, which record() reads back.
            if (equalsIgnoringCase(name, "Content-Type") && value.rfind("multipart/", 0) == 0) {
                const std::string original = value;
                value = "application/octet-stream";
                editable.headers.emplace(kStashedContentType, original);
                break;
            }
        }
        // Unhandled lets routing continue to the serve lambda.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Runs on httplib's worker threads, possibly several at once.
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded = record(request);
        // The request is stored before the handler runs, so it is visible even while the handler
        // waits. The handler is copied under the lock and called outside it, so it may block or
        // call requests() without deadlock, and setHandler() can replace it in the meantime.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(recorded);
            handler = m_handler;
        }
        // Without a handler, the default Reply gives status 200, an empty body and text/plain.
        const Reply reply = handler ? handler(recorded) : Reply{};
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        response.set_content(reply.body, reply.contentType);
    };
    // A pattern that matches every path, so each method listed below reaches serve.
    const std::string everything = ".*";
    m_server->Get(everything, serve);
    m_server->Post(everything, serve);
    m_server->Put(everything, serve);
    m_server->Patch(everything, serve);
    m_server->Delete(everything, serve);
    m_server->Options(everything, serve);
}

bool LocalHttpServer::start()
{
    // Fails when construction left no server, or when a listening thread already exists.
    if (!m_server || m_thread.joinable())
        return false;
    // Binding happens here, before the thread starts, so m_port is known when start() returns. A
    // non-positive result means no port could be bound.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    // listen_after_bind blocks in this thread until stop() is called.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every millisecond, because is_running turns true only once the accept loop runs.
    while (!m_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // stop() joins the thread, so a failed start leaves nothing running.
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LocalHttpServer::stop()
{
    // The server's stop ends the accept loop, and join then waits for listen_after_bind to return.
    // A second call finds the thread not joinable and does nothing more.
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string LocalHttpServer::baseUrl() const
{
    // Before a successful start() the port is -1.
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void LocalHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<RecordedRequest> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, a snapshot that later requests do not change.
    return m_requests;
}

std::size_t LocalHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

RecordedRequest LocalHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

} // namespace testsupport
