/*
 * Gives download tests a real TLS partner inside the test process. makeCert fills a TestCert, the
 * TlsTestServer constructor loads it, binds a free port and starts a thread; run accepts
 * connections there and serve answers each from the files and redirects registered with put and
 * redirect. Those maps and the recorded requests are shared by the test's thread and the server's,
 * guarded by m_. Certificates must be made before the server that uses them, while files and
 * redirects may be added while it runs.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 for the download tests, with certificates made on the spot:
// a test CA and a server certificate it signed for 127.0.0.1, or a self-signed one. It answers
// HEAD and GET for the files it was given, gzip-compressed when the client asks for it and the
// file is marked so. One connection at a time, on its own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wbtest {

// A key and its certificate, the certificate also as PEM text.
struct TestCert {
    // Both start as null, which the OpenSSL free functions accept, so a TestCert that was not or
    // only half filled can be destroyed.
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    TestCert() = default;
    // The struct owns its two pointers; a copy would free them a second time.
    TestCert(const TestCert &) = delete;
    TestCert &operator=(const TestCert &) = delete;
    ~TestCert() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string pem() const {
        BIO *b = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(b, cert);
        char *p = nullptr;
        // p points into the BIO's own buffer, so the text has to be copied before BIO_free.
        long n = BIO_get_mem_data(b, &p);
        std::string s(p, size_t(n));
        BIO_free(b);
        return s;
    }
};

// Adds one extension given in OpenSSL's configuration syntax, such as "critical,CA:TRUE". Issuer
// and subject are set in the context because some values are derived from them; for a self-signed
// certificate both are the same object.
inline void addExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    if (!ext) throw std::runtime_error("X509 extension");
    // -1 appends at the end. The certificate takes a copy, so ext is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A P-256 key and a certificate for commonName, signed by issuer (self-signed when null). A CA
// certificate may sign others; a server certificate names 127.0.0.1 and localhost.
inline void makeCert(TestCert &out, const char *commonName, bool ca, const TestCert *issuer) {
    // The results go straight into out, whose destructor frees them if a later step throws. out
    // must be fresh, as earlier pointers would be overwritten without being freed.
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    if (!out.key || !out.cert) throw std::runtime_error("key generation");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(out.cert, 2);
    // Counts on through the process, so two certificates of one issuer don't share a serial
    // number; the first gets 1001.
    static long serial = 1000;
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), ++serial);
    // Valid from an hour ago, so a small clock difference doesn't make it "not yet valid", until
    // 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 3600L * 24 * 30);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME *name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate names itself, which is why its subject is filled in before
    // this point.
    X509 *issuerCert = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
    if (ca) {
        addExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(out.cert, issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(out.cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    // "hash" is computed from the certificate's public key, so the key must have been set before.
    addExtension(out.cert, issuerCert, NID_subject_key_identifier, "hash");
    // Signing comes last, because the signature covers the fields and extensions set above; a
    // change after it would make the certificate invalid.
    if (!X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256())) throw std::runtime_error("sign");
}

// Compresses in one go. 15 + 16 asks zlib for the largest window and a gzip header in place of the
// zlib one. The buffer is sized by deflateBound plus a margin, so a single deflate call with
// Z_FINISH has room for the whole result.
inline std::string gzipBytes(const std::string &in) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(in.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was an upper bound; total_out is the length really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class TlsTestServer {
public:
    // Serves over TLS with cert (and key); the certificate stays owned by the caller.
    explicit TlsTestServer(const TestCert &cert) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert.cert);
        SSL_CTX_use_PrivateKey(ctx_, cert.key);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0 from the zeroing, so the system picks a free one and servers of
        // parallel tests don't collide. getsockname below tells which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last: from here on the thread uses the socket and the TLS context.
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the thread is told to stop and joined before the socket and context it
    // uses are released. The wait is at most one poll interval when idle, longer while a
    // connection is being served.
    ~TlsTestServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }

    // A file at path ("/x.dat"); gzip: sent compressed to a client that accepts gzip.
    void put(const std::string &path, const std::string &body, bool gzip = false) {
        std::lock_guard<std::mutex> l(m_);
        // A second put for the same path replaces the first, so a test can change a file between
        // two requests.
        files_[path] = {body, gzip};
    }
    // An answer 302 to location.
    void redirect(const std::string &path, const std::string &location) {
        std::lock_guard<std::mutex> l(m_);
        redirects_[path] = location;
    }
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // "GET /x.dat" per request, and the request heads.
    std::vector<std::string> requests() const {
        // Returns a copy made under the lock, since the server thread may append at the same time.
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    std::vector<std::string> heads() const {
        std::lock_guard<std::mutex> l(m_);
        return heads_;
    }
    // Counts connections whose TLS handshake broke off, for example because the client refused the
    // certificate; these leave no entry in requests().
    int handshakesFailed() const { return failed_; }

private:
    struct File {
        std::string body;
        bool gzip = false;
    };

    void run() {
        while (!stop_) {
            // Waits 20 ms at a time instead of blocking in accept, so that stop_ is noticed soon.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // A client that connects and then stays silent is given up after 5 seconds without
            // data; otherwise it would hold the one thread, and the destructor with it.
            timeval tv{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL *ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                serve(ssl);
                SSL_shutdown(ssl);
            } else {
                ++failed_;
            }
            SSL_free(ssl);
            ::close(c);
        }
    }

    // Handles one request: reads up to the blank line that ends the head, records it, looks up the
    // path and sends one answer. A connection that ends before that, or times out, is dropped
    // without a record.
    void serve(SSL *ssl) {
        std::string head;
        char buf[2048];
        // The head may arrive in several pieces, so the search runs over what has been gathered;
        // 65536 bytes limit a head that doesn't end.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return;
            head.append(buf, size_t(n));
        }
        const std::string method = head.substr(0, head.find(' '));
        // For "GET /x.dat HTTP/1.1" the first space is at 3, so p is 4; the next is at 10, which
        // gives the 6 characters "/x.dat".
        size_t p = head.find(' ') + 1;
        const std::string path = head.substr(p, head.find(' ', p) - p);
        std::string lower = head;
        for (auto &ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // Header names are matched in lower case, as their case is free. gzip must be the first
        // coding listed and follow one blank.
        const bool acceptsGzip = lower.find("accept-encoding: gzip") != std::string::npos;

        std::string status = "404 Not Found", headers, body = "nicht gefunden";
        {
            // The lock covers recording and lookup. The body is copied out, so sending to a slow
            // client doesn't block the test's thread.
            std::lock_guard<std::mutex> l(m_);
            requests_.push_back(method + " " + path);
            heads_.push_back(head);
            // A redirect wins over a file registered for the same path.
            if (auto r = redirects_.find(path); r != redirects_.end()) {
                status = "302 Found";
                headers = "Location: " + r->second + "\r\n";
                body.clear();
            } else if (auto f = files_.find(path); f != files_.end()) {
                status = "200 OK";
                body = f->second.body;
                if (f->second.gzip && acceptsGzip) {
                    body = gzipBytes(body);
                    headers = "Content-Encoding: gzip\r\n";
                }
            }
        }
        // The length is that of the body as sent, after compression. HEAD gets the same headers as
        // GET, including this length, but no body.
        std::string answer = "HTTP/1.1 " + status + "\r\n" + headers +
                             "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
        if (method != "HEAD") answer += body;
        // Sends the rest until everything is out; a client that goes away in the middle, as in a
        // cancelled download, ends it quietly.
        for (size_t off = 0; off < answer.size();) {
            int n = SSL_write(ssl, answer.data() + off, int(answer.size() - off));
            if (n <= 0) return;
            off += size_t(n);
        }
    }

    SSL_CTX *ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> failed_{0};
    std::thread thread_;
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_;
    std::map<std::string, File> files_;
    std::map<std::string, std::string> redirects_;
    std::vector<std::string> requests_, heads_;
};

}  // namespace wbtest
