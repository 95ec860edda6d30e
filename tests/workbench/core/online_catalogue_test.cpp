// Sequences from the online catalogue: single sequence lines with the group file as cache, and
// the take-over of checked sequences into the local store.
#include "core/online_catalogue.h"

#include <gtest/gtest.h>

#include "catalogue_support.h"

namespace {

using wbtest::readFile;

class OnlineCatalogueTest : public ::testing::Test {
protected:
    OnlineCatalogueTest() {
        env.services.vendorBaseUrl = site.baseUrl();
        catalogue = tools::makeCatalogue(site.options());
    }
    const tools::SampleGroup &group(const std::string &code) const {
        for (const auto &g : catalogue.groups)
            if (g.code == code) return g;
        throw std::runtime_error("no group " + code);
    }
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
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, g.sequences[0].id),
              g.sequences[0].groupLine());
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, g.sequences[1].id),
              g.sequences[1].groupLine());
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
    EXPECT_TRUE(wbtest::exists(env.path("Temp/107.psd")));
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, "1.07.9999.9"), "");
    EXPECT_EQ(gets("/KORVEX/KSQ/107.psd"), 1u);
}

TEST_F(OnlineCatalogueTest, AnotherGroupReplacesTheCache) {
    wb::Fetch_SequenceLine(store, env.services, env.downloader, group("107").sequences[0].id);
    // Plain "V2.1" group files are read as well.
    const auto &tier = group("301").sequences[0];
    EXPECT_EQ(wb::Fetch_SequenceLine(store, env.services, env.downloader, tier.id), tier.groupLine());
    EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd")));
    EXPECT_TRUE(wbtest::exists(env.path("Temp/301.psd")));
}

TEST_F(OnlineCatalogueTest, MissingOrUnusableGroupFile) {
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
    std::vector<std::string> ids = {g.sequences[1].id, g.sequences[0].id};
    EXPECT_EQ(wb::Download_Sequences(store, env.services, env.downloader, "201", ids), 1);
    EXPECT_EQ(store.localIndex(), ids);
    EXPECT_EQ(store.groupLines(),
              (std::vector<std::string>{g.sequences[1].groupLine(), g.sequences[0].groupLine()}));
    wb::CatalogueStore again(env.services);
    EXPECT_EQ(again.Read_GroupFile("201"), 1);
    EXPECT_EQ(again.groupLines(), store.groupLines());
    EXPECT_FALSE(wbtest::exists(env.path("Temp/201.psd")));
}

TEST_F(OnlineCatalogueTest, NothingChecked) {
    EXPECT_EQ(wb::Download_Sequences(store, env.services, env.downloader, "201", {}), 0);
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].title, "Hinweis!");
    EXPECT_EQ(env.messages.shown[0].text, "Es wurden keine Daten zum download ausgewählt!");
    EXPECT_TRUE(site.server().requests().empty());
}

// A download the user cancelled, or one its size limit cut off (the downloader has said why), is
// not started again, and nothing calls the group file damaged: neither the window's take-over nor
// a batch of fetches, which starts no further download after a cancel.
TEST_F(OnlineCatalogueTest, ADownloadCutShortIsNotRepeated) {
    const auto &g = group("107");
    const auto &other = group("201");
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "too large");
        wb::CatalogueStore fresh(env.services);
        env.messages.shown.clear();
        env.window.calls.clear();
        site.server().clearRequests();
        wb::DownloadLimits limits;
        if (cancel) {
            env.window.cancelAfter = 1;
            env.window.looks = 0;
        } else {
            env.window.cancelAfter = -1;
            limits.maxFileSize = 1024;  // below every group file of the site
        }
        env.downloader.setLimits(limits);

        EXPECT_EQ(wb::Download_Sequences(fresh, env.services, env.downloader, "107", {g.sequences[0].id}), 0);
        EXPECT_EQ(wb::Download_Sequence(fresh, env.services, env.downloader, g.sequences[1].id), -1);
        EXPECT_TRUE(fresh.localIndex().empty());
        wb::FetchBatch batch;
        EXPECT_EQ(wb::Fetch_SequenceLine(fresh, env.services, env.downloader, g.sequences[0].id, batch), "");
        EXPECT_EQ(wb::Fetch_SequenceLine(fresh, env.services, env.downloader, g.sequences[1].id, batch), "");
        EXPECT_EQ(wb::Fetch_SequenceLine(fresh, env.services, env.downloader, other.sequences[0].id, batch),
                  "");
        wb::Finish_FetchBatch(fresh, batch);
        // One attempt for each of the three calls of group 107; after a cancel the batch leaves
        // group 201 alone.
        EXPECT_EQ(env.window.count("open"), cancel ? 3u : 4u);
        EXPECT_EQ(gets("/KORVEX/KSQ/201.psd"), cancel ? 0u : 1u);
        for (const auto &m : env.messages.shown)
            EXPECT_EQ(m.text.find("107.psd"), std::string::npos) << m.text;
        EXPECT_FALSE(wbtest::exists(env.path("Temp/107.psd")));
    }
}

TEST_F(OnlineCatalogueTest, SingleSequenceForTheDoctor) {
    const auto &q = group("107").sequences[0];
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, ""), 0);
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, q.id), 1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{q.id});
    env.services.vendorBaseUrl = wbtest::unreachableBaseUrl();
    EXPECT_EQ(wb::Download_Sequence(store, env.services, env.downloader, group("107").sequences[1].id), -1);
    EXPECT_EQ(store.localIndex(), std::vector<std::string>{q.id});
}

}  // namespace
