// Download_File over HTTPS against a loopback TLS server whose certificates the test makes: a
// server certificate of a test CA is accepted once that CA is trusted, refused by the system's
// store; a self-signed one is refused with a log line naming the cause; gzip bodies arrive
// unpacked with an honest progress bar; the catalogue update reports a refused server as
// unreachable.
#include <gtest/gtest.h>

#include "catalogue_support.h"
#include "core/catalogue_update.h"
#include "tls_test_server.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

std::string text(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += "Zeile " + std::to_string(i % 97) + ";Feuer;Sonne\r\n";
    s.resize(n);
    return s;
}

struct Certs {
    Certs() {
        wbtest::makeCert(ca, "KORVEX Test-CA", true, nullptr);
        wbtest::makeCert(server, "127.0.0.1", false, &ca);
        wbtest::makeCert(selfSigned, "127.0.0.1", false, nullptr);
        caFile = dir.path() + "ca.pem";
        writeFile(caFile, ca.pem());
    }
    wbtest::TempProgramDir dir{false};
    wbtest::TestCert ca, server, selfSigned;
    std::string caFile;
};

class HttpsDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { env.downloader.setLog(env.services.log); }
    bool logged(const std::string &part) const {
        for (const auto &l : env.log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    static Certs &certs() {
        static Certs c;
        return c;
    }
    wbtest::ProgramEnv env;
};

TEST_F(HttpsDownloadTest, TrustedCertificateDownloadsAndFollowsRedirects) {
    wbtest::TlsTestServer tls(certs().server);
    const std::string body = text(10000);
    tls.put("/KORVEX/a.dat", body);
    tls.redirect("/old/a.dat", tls.baseUrl() + "/KORVEX/a.dat");
    env.downloader.setCaBundle(certs().caFile);

    auto r = env.downloader.Download_File(tls.baseUrl() + "/KORVEX/a.dat", env.path("Temp/"), false);
    EXPECT_TRUE(r.complete) << r.error;
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(r.size, int64_t(body.size()));
    EXPECT_EQ(readFile(env.path("Temp/a.dat")), body);
    EXPECT_EQ(tls.requests(), (std::vector<std::string>{"HEAD /KORVEX/a.dat", "GET /KORVEX/a.dat"}));

    // A redirect to another https address is followed; the file keeps the name of the URL asked for.
    std::filesystem::remove(env.path("Temp/a.dat"));
    r = env.downloader.Download_File(tls.baseUrl() + "/old/a.dat", env.path("Temp/"), true);
    EXPECT_TRUE(r.complete) << r.error;
    EXPECT_EQ(readFile(env.path("Temp/a.dat")), body);
    EXPECT_TRUE(env.log.empty());
}

TEST_F(HttpsDownloadTest, UntrustedCertificatesAreRefused) {
    struct Case {
        const char *what;
        const wbtest::TestCert *cert;
        bool trustTestCa;
    };
    const Case cases[] = {
        {"self-signed, system store", &certs().selfSigned, false},
        {"self-signed, test CA trusted", &certs().selfSigned, true},
        {"test CA's certificate, system store", &certs().server, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        env.log.clear();
        wbtest::TlsTestServer tls(*c.cert);
        tls.put("/KORVEX/KSQ/KSQ_index.dat", "KSQ #V2.25#1800000000#\r\n");
        env.downloader.setCaBundle(c.trustTestCa ? certs().caFile : "");
        writeFile(env.path("Temp/KSQ_index.dat"), "alter Inhalt");

        auto r = env.downloader.Download_File(tls.baseUrl() + "/KORVEX/KSQ/KSQ_index.dat", env.path("Temp/"),
                                              true);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.received, 0);
        EXPECT_EQ(readFile(env.path("Temp/KSQ_index.dat")), "");  // nothing of the server, nothing old
        EXPECT_TRUE(tls.requests().empty());                      // no request left the client
        EXPECT_GE(tls.handshakesFailed(), 1);
        ASSERT_EQ(env.log.size(), 1u);
        EXPECT_EQ(env.log[0].rfind(
                      "# Download von {" + tls.baseUrl() + "/KORVEX/KSQ/KSQ_index.dat} fehlgeschlagen: ", 0),
                  0u)
            << env.log[0];
        EXPECT_NE(env.log[0].find("certificate"), std::string::npos) << env.log[0];
    }
}

TEST_F(HttpsDownloadTest, GzipBodyArrivesUnpackedWithHonestProgress) {
    wbtest::TlsTestServer tls(certs().server);
    const std::string body = text(200000);
    const std::string packed = wbtest::gzipBytes(body);
    ASSERT_LT(packed.size() * 4, body.size());
    tls.put("/KORVEX/KSQ/101.psd", body, true);
    env.downloader.setCaBundle(certs().caFile);

    auto r = env.downloader.Download_File(tls.baseUrl() + "/KORVEX/KSQ/101.psd", env.path("Temp/"), false);
    EXPECT_TRUE(r.complete) << r.error;
    EXPECT_EQ(readFile(env.path("Temp/101.psd")), body);
    EXPECT_EQ(r.received, int64_t(body.size()));
    EXPECT_EQ(r.size, int64_t(packed.size()));  // what the wire carries
    auto heads = tls.heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_NE(heads[1].find("Accept-Encoding: gzip"), std::string::npos) << heads[1];

    // The bar's range is the compressed size; it never passes it and reaches it at the end.
    const auto &calls = env.window.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "range " + std::to_string(packed.size())), calls.end());
    int64_t last = -1;
    for (const auto &c : calls) {
        if (c.rfind("progress ", 0) != 0) continue;
        int64_t v = std::stoll(c.substr(9));
        if (v == 0 && last > 0) break;  // the reset when the window closes
        EXPECT_LE(v, int64_t(packed.size()));
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_EQ(last, int64_t(packed.size()));
}

TEST_F(HttpsDownloadTest, RefusedServerMeansServerUnreachableForTheCatalogueUpdate) {
    wbtest::TlsTestServer tls(certs().selfSigned);
    tls.put("/KORVEX/KSQ/KSQ_index.dat", "KSQ #V2.25#1900000000#\r\n");
    const std::string local = "KSQ #V2.25#1700000000#\r\n";
    writeFile(env.path("PSD/KSQ_index.dat"), local);
    env.services.vendorBaseUrl = tls.baseUrl();

    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::ServerUnreachable);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Hinweis!");
    EXPECT_EQ(env.messages.shown[0].text, wb::kServerUnreachableText);
    EXPECT_EQ(readFile(env.path("PSD/KSQ_index.dat")), local);
    EXPECT_TRUE(logged("fehlgeschlagen: SSL certificate problem")) << ::testing::PrintToString(env.log);
    EXPECT_TRUE(logged("# Download fehlgeschlagen!"));
}

}  // namespace
