// Sequences from the online catalogue: single sequence lines with the group file as cache, and
// the take-over of checked sequences into the local store.
#include "catalogue/online_catalogue.h"

#include <gtest/gtest.h>

#include "catalogue_support.h"

namespace {

using wbtest::readFile;

// Runs the downloads against a sample server and compares the results with a catalogue built from
// the same options.
class OnlineCatalogueTest : public ::testing::Test {
protected:
    // The server member already exists when this body runs, so its address can be entered here.
    // The download functions get env.services with every call and thus see the address set last.
    OnlineCatalogueTest() {
        env.services.vendorBaseUrl = site.baseUrl();
        catalogue = tools::makeCatalogue(site.options());
    }
    // Returns a reference into catalogue, valid while its groups stay unchanged. An unknown code
    // throws, which gtest reports as a failure of the test.
    const tools::SampleGroup &group(const std::string &code) const {
        for (const auto &g : catalogue.groups)
            if (g.code == code) return g;
        throw std::runtime_error("no group " + code);
    }
    // Counts exact matches of method and path, so a repeated download shows up as 2.
    size_t gets(const std::string &path) {
        size_t n = 0;
        for (const auto &r : site.server().requests()) n += r == "GET " + path;
        return n;
    }

    wbtest::ProgramEnv env;
    wbtest::SampleServer site;
    tools::SampleCatalogue catalogue;
    wb::CatalogueStore store{env.services};
};

TEST_F(OnlineCatalogueTest, TwoSequencesOfOneGroupCostOneDownload) {
    const auto &g = group("107");
    ASSERT_GE(g.sequences.size(), 2u);
    // The first call loads the group file and leaves it in Temp; the second is answered from
    // there.
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, g.sequences[0].id),
              g.sequences[0].groupLine());
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, g.sequences[1].id),
              g.sequences[1].groupLine());
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
    EXPECT_TRUE(wbtest::exists(env.path("Temp/107.psd")));
    // An ID missing from the cached group gives an empty line and does not trigger another
    // download.
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, "1.07.9999.9"), "");
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
}

TEST_F(OnlineCatalogueTest, AnotherGroupReplacesTheCache) {
    // Only fills the cache with group 107. The cache holds one group at a time, so fetching from
    // 301 must remove 107.psd.
    wb::Fetch_SequenceLine(store, env.services, env.downloader, group("107").sequences[0].id);
    // Plain "V2.1" group files are read as well.
    const auto &tier = group("301").sequences[0];
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, tier.id), tier.groupLine());
    EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd")));
    EXPECT_TRUE(wbtest::exists(env.path("Temp/301.psd")));
}

TEST_F(OnlineCatalogueTest, MissingOrUnusableGroupFile) {
    // The group code comes from the first two parts of the ID: 1.06 gives 106 and thus 106.psd.
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, "1.06.0001.1"), "");
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, "Datei 106.psd fehlerhaft!");
    // An ID whose group code is no group code names no file and asks the server nothing.
    site.server().clearRequests();
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, "../../x.y"), "");
    EXPECT_TRUE(site.server().requests().empty());
}

TEST_F(OnlineCatalogueTest, CheckedSequencesGoIntoTheLocalStore) {
    const auto &g = group("201");
    ASSERT_GE(g.sequences.size(), 2u);
    // Deliberately the reverse of the catalogue order, to show that index and group lines follow
    // the order of the given IDs.
    std::vector<std::string> ids = {g.sequences[1].id, g.sequences[0].id};
    EXPECT_EQ(wb::Download_Sequences(store, env.services, env.downloader, "201", ids), 1);
    EXPECT_EQ(store.localIndex(), ids);
    EXPECT_EQ(store.groupLines(),
              (std::vector<std::string>{g.sequences[1].groupLine(), g.sequences[0].groupLine()}));
    // A second store has nothing in memory, so its lines prove that the group file was written.
    wb::CatalogueStore again(env.services);
    EXPECT_EQ(again.Read_GroupFile("201"), 1);
    EXPECT_EQ(again.groupLines(), store.groupLines());
    // Unlike a single line fetch, the take-over leaves no group file in Temp.
    EXPECT_FALSE(wbtest::exists(env.path("Temp/201.psd")));
}

TEST_F(OnlineCatalogueTest, NothingChecked) {
    EXPECT_EQ(wb::Download_Sequences(store, env.services, env.downloader, "201", {}), 0);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Hinweis!");
    EXPECT_EQ(env.messages.shown[0].text, "Es wurden keine Daten zum download ausgewählt!");
    EXPECT_TRUE(site.server().requests().empty());
}

TEST_F(OnlineCatalogueTest, SingleSequenceForTheDoctor) {
    const auto &q = group("107").sequences[0];
    // An empty ID gives 0, whereas a server that cannot be reached gives -1 below and leaves the
    // index as it was.
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, ""), 0);
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, q.id), 1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{q.id});
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, group("107").sequences[1].id), -1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{q.id});
}

}  // namespace
