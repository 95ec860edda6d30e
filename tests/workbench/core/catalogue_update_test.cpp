// Taking over the vendor's catalogue index: the periodic update and the fetch at start-up.
#include "core/catalogue_update.h"

#include <gtest/gtest.h>

#include "catalogue_support.h"
#include "core/catalogue_store.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

// Runs the takeover of the vendor's catalogue index against a sample web server and a temporary
// program directory. Update_Catalogue first needs a readable local index, then downloads the
// server's file to Temp, checks its content and date, copies it to PSD if it is newer, and deletes
// the temporary file. Fetch_CatalogueIndex does the same without a local index or a date
// comparison. Each test has to put its server's address into env.services before the call. Results
// are judged by the returned value, the files, the log lines, the messages and the calls to the
// download window.
tools::SampleSiteOptions siteWithDate(int32_t date) {
    tools::SampleSiteOptions o;
    o.sequences = 50;
    o.catalogueDate = date;
    return o;
}

class CatalogueUpdateTest : public ::testing::Test {
protected:
    // Writes a valid local index with the given date. Its 20 sequences and different seed keep it
    // unlike the server's 50, so a file comparison shows which of the two is in place even when
    // the dates are equal.
    void localIndexDated(int32_t date) {
        tools::SampleSiteOptions o = siteWithDate(date);
        o.sequences = 20;
        o.seed = 99;
        writeFile(env.path("PSD/KSQ_index.dat"), tools::catalogueIndexBytes(tools::makeCatalogue(o)));
    }
    wbtest::ProgramEnv env;
};

TEST_F(CatalogueUpdateTest, NewerServerIndexReplacesTheLocalOne) {
    wbtest::SampleServer site(siteWithDate(1793613600));
    env.services.vendorBaseUrl = site.baseUrl();
    // One second older than the server's index is enough to count as outdated.
    localIndexDated(1793613599);
    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::Replaced);
    EXPECT_EQ(readFile(env.path("PSD/KSQ_index.dat")), readFile(site.file("/KORVEX/KSQ/KSQ_index.dat")));
    EXPECT_FALSE(wbtest::exists(env.path("Temp/KSQ_index.dat")));
    std::string temp = env.path("Temp/");
    // The whole log is compared, because its order shows the steps: download, check, copy, and
    // only then removal of the temporary file.
    EXPECT_EQ(env.log, (std::vector<std::string>{"> Download update nach " + temp,
                                                 "> Check File und Zeitindex", "* Neuer KSQ Index vorhanden",
                                                 "> In Verzeichnis {" + env.path("PSD/") + "} kopieren",
                                                 "> Lösche Temp File", "* Update OK"}));
    EXPECT_TRUE(env.messages.shown.empty());
    EXPECT_EQ(site.server().requests().back(), "GET /KORVEX/KSQ/KSQ_index.dat");
    // The window is shown for this download.
    EXPECT_EQ(env.window.calls.front(), "open Download:|" + temp + "|shown");
    wb::CatalogueStore store(env.services);
    ASSERT_TRUE(store.Read_KSQindex());
    // The store sees the server's 50 sequences and no longer the 20 of the local file.
    EXPECT_EQ(store.sequences().size(), 50u);
}

TEST_F(CatalogueUpdateTest, SameOrOlderServerIndexIsNotTakenOver) {
    // Covers both sides of the comparison: an equal date and a local date one second ahead. Only a
    // strictly newer server index is taken over.
    for (int32_t local : {1793613600, 1793613601}) {
        wbtest::SampleServer site(siteWithDate(1793613600));
        env.services.vendorBaseUrl = site.baseUrl();
        localIndexDated(local);
        std::string before = readFile(env.path("PSD/KSQ_index.dat"));
        env.log.clear();
        EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::NotNewer);
        EXPECT_EQ(readFile(env.path("PSD/KSQ_index.dat")), before);
        // The temporary file is also removed when nothing is taken over.
        EXPECT_FALSE(wbtest::exists(env.path("Temp/KSQ_index.dat")));
        EXPECT_EQ(env.log.back(), "* Kein neuer KSQ Index vorhanden");
    }
}

TEST_F(CatalogueUpdateTest, UnusableDownloadsShowTheServerMessage) {
    wbtest::SampleServer site(siteWithDate(1793613600));
    std::string full = readFile(site.file("/KORVEX/KSQ/KSQ_index.dat"));
    struct Case {
        const char *what;
        std::string serverFile;  // what the server holds (empty: nothing, a 404 page)
    } cases[] = {
        {"error page", ""},
        {"foreign file", "<html><body>Wartung</body></html>"},
        {"broken transfer", full.substr(0, full.size() / 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous round left on the server. With an empty serverFile nothing is
        // put back, and the server answers with its 404 page.
        std::filesystem::remove(site.file("/KORVEX/KSQ/KSQ_index.dat"));
        if (!c.serverFile.empty()) writeFile(site.file("/KORVEX/KSQ/KSQ_index.dat"), c.serverFile);
        env.services.vendorBaseUrl = site.baseUrl();
        // The date 100 is far older than the server's, so a refusal cannot be explained by the
        // date.
        localIndexDated(100);
        std::string before = readFile(env.path("PSD/KSQ_index.dat"));
        env.log.clear();
        env.messages.shown.clear();
        // All three cases give the same result, log and message as a server that is down, and the
        // local index stays byte for byte the same.
        EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::ServerUnreachable);
        EXPECT_EQ(readFile(env.path("PSD/KSQ_index.dat")), before);
        EXPECT_FALSE(wbtest::exists(env.path("Temp/KSQ_index.dat")));
        EXPECT_EQ(env.log, (std::vector<std::string>{"> Download update nach " + env.path("Temp/"),
                                                     "> Check File und Zeitindex",
                                                     "# Download fehlgeschlagen!", "> Lösche Temp File"}));
        ASSERT_EQ(env.messages.shown.size(), 1u);
        EXPECT_EQ(env.messages.shown[0].title, "Hinweis!");
        EXPECT_EQ(env.messages.shown[0].text,
                  "Der Server ist im Moment nicht erreichbar!\nPrüfen Sie Ihre Internetverbindung, oder\n"
                  "versuchen Sie es zu einem späteren Zeitpunkt noch einmal.");
        EXPECT_EQ(env.messages.shown[0].icon, wb::MsgIcon::Information);
    }
}

TEST_F(CatalogueUpdateTest, UnreachableServer) {
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    localIndexDated(100);
    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::ServerUnreachable);
    EXPECT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.log[2], "# Download fehlgeschlagen!");
}

TEST_F(CatalogueUpdateTest, WithoutLocalIndexNothingIsDownloaded) {
    wbtest::SampleServer site(siteWithDate(1793613600));
    env.services.vendorBaseUrl = site.baseUrl();
    // The local index is checked before anything is sent. Without it there is no date to compare,
    // so no request reaches the server and nothing is logged. A damaged index is treated like a
    // missing one.
    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::NoLocalIndex);
    writeFile(env.path("PSD/KSQ_index.dat"), "damaged");
    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::NoLocalIndex);
    EXPECT_TRUE(site.server().requests().empty());
    EXPECT_TRUE(env.log.empty());
}

TEST_F(CatalogueUpdateTest, FailedCopyIsLoggedAndTheTemporaryFileKept) {
    wbtest::SampleServer site(siteWithDate(1793613600));
    env.services.vendorBaseUrl = site.baseUrl();
    localIndexDated(100);
    // A folder with the name of the new file makes the copy fail. The download was good, so this
    // is the outcome in which the file in Temp stays.
    std::filesystem::create_directory(env.path("PSD/KSQ_index.dat.new"));
    EXPECT_EQ(wb::Update_Catalogue(env.services, env.downloader), wb::CatalogueUpdate::CopyFailed);
    EXPECT_EQ(env.log.back(), "# {" + env.path("Temp/KSQ_index.dat") + "} konnte nicht kopiert werden!");
    EXPECT_TRUE(wbtest::exists(env.path("Temp/KSQ_index.dat")));
}

TEST_F(CatalogueUpdateTest, StartUpFetchTakesTheIndexOverWithTheWindowHidden) {
    // PSD holds no index here, so even a date of 5 has nothing to be compared with and the file is
    // taken over.
    wbtest::SampleServer site(siteWithDate(5));
    env.services.vendorBaseUrl = site.baseUrl();
    EXPECT_TRUE(wb::Fetch_CatalogueIndex(env.services, env.downloader));
    EXPECT_EQ(readFile(env.path("PSD/KSQ_index.dat")), readFile(site.file("/KORVEX/KSQ/KSQ_index.dat")));
    // The start-up fetch runs with the download window hidden, while the periodic update shows it.
    EXPECT_EQ(env.window.calls.front(), "open Download:|" + env.path("Temp/") + "|hidden");
    EXPECT_EQ(env.log,
              (std::vector<std::string>{"> Download Datei nach " + env.path("Temp/"), "> Ckeck File",
                                        "* File OK", "> In Verzeichnis {" + env.path("PSD/") + "} kopieren",
                                        "> Lösche Temp File", "* Update OK"}));
}

TEST_F(CatalogueUpdateTest, StartUpFetchOfSomethingElse) {
    wbtest::SampleServer site;
    std::filesystem::remove(site.file("/KORVEX/KSQ/KSQ_index.dat"));
    env.services.vendorBaseUrl = site.baseUrl();
    // The server's 404 page is downloaded like data and then refused by the content check. Nothing
    // reaches PSD, and the temporary file is removed.
    EXPECT_FALSE(wb::Fetch_CatalogueIndex(env.services, env.downloader));
    EXPECT_FALSE(wbtest::exists(env.path("PSD/KSQ_index.dat")));
    EXPECT_FALSE(wbtest::exists(env.path("Temp/KSQ_index.dat")));
    EXPECT_EQ(env.log[2], "# Server nicht erreichbar oder File Fehlerhaft!");
    // The start-up fetch reports the failure in the log alone, whereas Update_Catalogue also shows
    // a message.
    EXPECT_TRUE(env.messages.shown.empty());
}

}  // namespace
