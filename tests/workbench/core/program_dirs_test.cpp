// The program's two directories: which data directory is chosen, how it is prepared and held,
// and taking over an existing program directory; and the real program started from another
// folder, which loads its code from its own directory however the current directory is planted.
#include "core/program_dirs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/data_import.h"
#include "app/event_loop.h"
#include "backup/data_archive.h"
#include "core/ids.h"
#include "core/settings.h"
#include "workbench_fixture.h"

namespace {

namespace fs = std::filesystem;
using wbtest::readFile;
using wbtest::writeFile;

TEST(DataDir, ChosenByArgumentPortableMarkerOrXdg) {
    wbtest::TempProgramDir exe(false);
    const std::string cwd = fs::current_path().string();
    // An empty given stands for no --program-dir, and nullopt for an environment variable that is
    // not set, which differs from one that is set but unusable.
    struct Case {
        const char *what;
        std::string given;
        bool marker;
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    // The rows go down in precedence: the argument beats the marker, the marker beats
    // XDG_DATA_HOME, and HOME comes last. A relative argument is resolved against the current
    // directory and normalised, so "daten/../k" ends as k/ below it. Each result ends in a slash,
    // because callers append file names directly.
    const Case cases[] = {
        {"--program-dir wins", "/srv/daten", true, "/x", "/h", "/srv/daten/"},
        {"relative --program-dir", "daten/../k", false, std::nullopt, "/h", cwd + "/k/"},
        {"portable copy", "", true, "/x", "/h", exe.path()},
        {"installed: XDG_DATA_HOME", "", false, "/x/share", "/h", "/x/share/korvex/"},
        {"relative XDG_DATA_HOME is ignored", "", false, "share", "/h", "/h/.local/share/korvex/"},
        {"no XDG_DATA_HOME", "", false, std::nullopt, "/home/anna", "/home/anna/.local/share/korvex/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one program folder, so a marker left by an earlier row would turn the
        // installed cases into portable ones.
        fs::remove(exe.path() + wb::kPortableMarker);
        // The marker is empty: its presence alone decides.
        if (c.marker) writeFile(exe.path() + wb::kPortableMarker, "");
        EXPECT_EQ(wb::chooseDataDir(c.given, exe.path(), c.xdg, c.home), c.expected);
    }
}

TEST(DataDir, HelpBesideTheProgramOrInTheInstalledTree) {
    wbtest::TempProgramDir root(false);
    // The help folder is derived from the program's own place in the tree, so an installation
    // below any root finds its usr/share.
    const std::string lib = root.path() + "usr/lib/korvex/";
    fs::create_directories(lib);
    // Neither there: the folder beside the program (its absence is then reported per page).
    EXPECT_EQ(wb::helpDirFor(lib), lib + "help/");
    fs::create_directories(root.path() + "usr/share/korvex/help");
    EXPECT_EQ(wb::helpDirFor(lib), root.path() + "usr/share/korvex/help/");
    // Now both folders exist, and the one beside the program has to win.
    fs::create_directories(lib + "help");  // a portable copy or the build tree
    EXPECT_EQ(wb::helpDirFor(lib), lib + "help/");
}

TEST(DataDir, CommandLine) {
    auto cl = wb::parseCommandLine({"--program-dir", "/a b/ä", "--import", "/alt"});
    EXPECT_EQ(cl.programDir, "/a b/ä");
    EXPECT_EQ(cl.importDir, "/alt");
    EXPECT_TRUE(cl.error.empty());
    // An option without its value is an error, not an empty directory.
    EXPECT_NE(wb::parseCommandLine({"--program-dir"}).error, "");
    EXPECT_NE(wb::parseCommandLine({"--hilfe"}).error.find("Unbekannte Angabe: --hilfe"), std::string::npos);
}

TEST(DataDir, PreparedWithTheFoldersOrAClearMessage) {
    wbtest::TempProgramDir root(false);
    const std::string dir = root.path() + "neu/mit Leerzeichen und Ümlaut/korvex/";
    // None of the parent folders exists yet, so the whole chain has to be created. An empty string
    // means success.
    EXPECT_EQ(wb::prepareDataDir(dir), "");
    for (const std::string &f : wb::dataFolders()) EXPECT_TRUE(fs::is_directory(dir + f)) << f;
    EXPECT_EQ(wb::prepareDataDir(dir), "");  // a second start finds it ready
    // A default-constructed directory_iterator is the end, so being unequal to it means that the
    // folder has entries.
    EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);

    // A file where a folder should be.
    writeFile(root.path() + "datei", "x");
    EXPECT_NE(wb::prepareDataDir(root.path() + "datei/korvex/")
                  .find("konnte nicht angelegt werden:\nDort liegt eine Datei statt eines Ordners."),
              std::string::npos);
    fs::create_directories(root.path() + "b");
    writeFile(root.path() + "b/Log", "x");
    // Here the data directory itself is fine and one of its folders is blocked, so the message
    // must name that path.
    EXPECT_NE(wb::prepareDataDir(root.path() + "b/").find("{" + root.path() + "b/Log}"), std::string::npos);

    // A folder the user may not write to (as root the test drops to "nobody" in a child).
    const std::string locked = root.path() + "gesperrt/";
    fs::create_directories(locked);
    // The folders are made while writing is still allowed, so the later refusal cannot come from a
    // failed creation. The parent gets 0755 so that the unprivileged child can pass through it.
    for (const std::string &f : wb::dataFolders()) fs::create_directory(locked + f);
    ::chmod(locked.c_str(), 0555);
    ::chmod(root.path().c_str(), 0755);
    // The check runs in a forked child, whose memory the parent does not see, so the message comes
    // back through a pipe.
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        // Root ignores the mode bits, so the check would prove nothing without this drop. The
        // group has to go first: once the user ID is given up, setgid is no longer permitted. Exit
        // code 3 makes the assertion on the status fail.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string msg = wb::prepareDataDir(locked);
        (void)!::write(pipeFd[1], msg.data(), msg.size());
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    std::string msg;
    char buf[512];
    // read returns 0 only when no write end is open any more, so the parent has to close its own
    // copy before this loop or it would hang. Reading before waitpid also keeps a long message
    // from blocking the child on a full pipe.
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) msg.append(buf, size_t(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(msg.find("In das Datenverzeichnis {" + locked +
                       "} kann nicht geschrieben werden:\nKeine Berechtigung."),
              std::string::npos)
        << msg;
    // The refusal must come before anything is logged. Write permission is given back afterwards,
    // as an ordinary user could not delete the folders inside without it.
    EXPECT_TRUE(fs::is_empty(locked + "Log"));
    ::chmod(locked.c_str(), 0755);
}

TEST(DataDir, OneProgramHoldsItsDirectory) {
    wbtest::TempProgramDir dir(false);
    // Held by pointer so that the lock can be released in the middle of the test by destroying it.
    auto first = std::make_unique<wb::DataDirLock>();
    ASSERT_TRUE(first->acquire(dir.path()));
    wb::DataDirLock second;
    // Both locks live in one process, so the lock must conflict there too. A POSIX record lock
    // belongs to the process and would let the second one through.
    EXPECT_FALSE(second.acquire(dir.path()));
    EXPECT_FALSE(second.held());
    // The refused attempt must not have emptied the file: it still holds the process ID and a
    // newline.
    EXPECT_EQ(readFile(dir.path() + wb::kLockFile), std::to_string(::getpid()) + "\n");
    first.reset();
    EXPECT_TRUE(second.acquire(dir.path()));
}

// ---- taking over a program directory ----------------------------------------------------------

class ImportTest : public wbtest::WorkbenchTest {
protected:
    // Fills old with nine files that an import takes and with others that it must leave behind.
    // The tests rely on the count of nine in their message texts, so a file added here changes
    // those too.
    void SetUp() override {
        WorkbenchTest::SetUp();
        // An old program directory as a portable copy has it.
        const std::string o = old.path();
        wb::SettingsRecord rec = wb::firstInstallationSettings(1700000000);
        // This value and the contact address below serve as marks: the menu test looks for them in
        // memory to see that the settings were read again after the copy.
        rec.autoFirmwareCheck = 0;
        ASSERT_TRUE(wb::writeConfigFile(o + "config.cfg", rec, "V2.25", 1700000000));
        writeFile(o + "Settings.ini",
                  "[Vendor]\r\nBaseURL = http://127.0.0.1:9\r\nContactMail = alt@example.org\r\n");
        writeFile(o + "nfv.dat", "NFW #V2.25\r\n");
        writeFile(o + "K10D4711Config.ini", "palette");
        writeFile(o + "PSD/KSQ_index.dat", "KSQ #V2.25#1700000000#\r\n");
        writeFile(o + "PSD/LocalIndexKSQ.dat", "alt");
        fs::create_directories(o + "PSD/Notiz");
        writeFile(o + "PSD/Notiz/1.01.0001.1.rtf", "{\\rtf1 Notiz}");
        fs::create_directories(o + "KSQ");
        writeFile(o + "KSQ/eigene.KSQ", "KSQ");
        writeFile(o + "NFW/Programm.kwp", "kwp");
        // From here on come the things that must stay behind: a log, a download in Temp, a
        // library, the device file and two links.
        writeFile(o + "Log/Sys.log", "alter Log");
        writeFile(o + "Temp/KSQ_index.dat", "download");
        writeFile(o + "libopx.so", "code");
        writeFile(o + "ftd2xx_sim.cfg", "device");
        // One link leads to a folder and one to a file, as following either would bring in data
        // from outside the program directory.
        fs::create_symlink("/etc", o + "PSD/ausserhalb");
        fs::create_symlink("/etc/hostname", o + "PSD/verweis.dat");
    }

    wbtest::TempProgramDir old;
};

TEST_F(ImportTest, PlanTakesTheDataAndLeavesCodeLogsAndLinks) {
    const auto plan = wb::planImport(old.path(), dir.path());
    EXPECT_EQ(plan.error, "");
    // Paths are relative to the source and sorted by byte value, so capitals come before small
    // letters and "Settings.ini" stands before "config.cfg".
    EXPECT_EQ(plan.files, (std::vector<std::string>{"K10D4711Config.ini", "KSQ/eigene.KSQ",
                                                    "NFW/Programm.kwp", "PSD/KSQ_index.dat",
                                                    "PSD/LocalIndexKSQ.dat", "PSD/Notiz/1.01.0001.1.rtf",
                                                    "Settings.ini", "config.cfg", "nfv.dat"}));
    struct Refused {
        std::string src, dst, text;
    };
    wbtest::TempProgramDir empty;
    // A folder inside the data directory is refused like the directory itself, and an existing
    // folder without any program data is refused as well.
    const Refused refused[] = {
        {dir.path(), dir.path(), "ist das Datenverzeichnis selbst"},
        {dir.path() + "PSD/", dir.path(), "ist das Datenverzeichnis selbst"},
        {old.path() + "fehlt/", dir.path(), "wurde nicht gefunden"},
        {empty.path(), dir.path(), "keine KORVEX-Daten"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.src);
        auto p = wb::planImport(r.src, r.dst);
        EXPECT_NE(p.error.find(r.text), std::string::npos) << p.error;
    }
}

TEST_F(ImportTest, MenuAsksCopiesAndReloads) {
    installLibraries();
    pointSettingsAt(unreachableUrl());
    // Answers are queued before the action that asks for them and are used up in order, so each
    // queue has to match the sequence of dialogs.
    dialogs.queueMessage(gui::MsgResult::No);  // no help at the first start
    ASSERT_EQ(start(), wb::StartResult::EnterLoop) << ::testing::PrintToString(asked());
    // Clearing drops the dialogs of the start, so that the counts and indexes below concern the
    // import alone.
    dialogs.clear();
    const std::string before = readFile(dir / "Settings.ini");

    // No to the question: nothing is copied.
    dialogs.queueFolder(old.path());
    dialogs.queueMessage(gui::MsgResult::No);
    ASSERT_TRUE(wbtest::testApp().chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceImport));
    wb::Dispatch_QueuedEvents(*ctx);
    EXPECT_EQ(readFile(dir / "Settings.ini"), before);
    EXPECT_FALSE(fs::exists(dir / "NFW/Programm.kwp"));

    dialogs.clear();
    dialogs.queueFolder(old.path());
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    ASSERT_TRUE(wbtest::testApp().chooseMenuItem(wb::kMenuNoDevice, wb::kCmdNoDeviceImport));
    wb::Dispatch_QueuedEvents(*ctx);
    auto a = asked();
    // The folder choice, the question and the closing report, in this order.
    ASSERT_EQ(a.size(), 3u);
    // rfind with position 0 is a test for a prefix; the rest of the question is left open.
    EXPECT_EQ(a[1].rfind(
                  "Daten übernehmen?|9 Dateien aus\n{" + old.path() + "}\nwerden in das Datenverzeichnis", 0),
              0u)
        << a[1];
    EXPECT_EQ(a[2], "Daten übernehmen|9 Dateien wurden übernommen.");
    for (const char *f :
         {"PSD/Notiz/1.01.0001.1.rtf", "KSQ/eigene.KSQ", "NFW/Programm.kwp", "K10D4711Config.ini"})
        EXPECT_EQ(readFile(dir / f), readFile(old / f)) << f;
    EXPECT_NE(readFile(dir / "Log/Sys.log"), "alter Log");
    // A link of this name may stand here for the test's own libraries. A regular file would be the
    // old directory's code.
    EXPECT_FALSE(fs::exists(dir / "libopx.so") && !fs::is_symlink(dir / "libopx.so"));
    EXPECT_FALSE(fs::exists(dir / "ftd2xx_sim.cfg"));
    EXPECT_FALSE(fs::exists(dir / "PSD/ausserhalb"));
    EXPECT_FALSE(fs::exists(dir / "PSD/verweis.dat"));
    EXPECT_EQ(ctx->vendor.contactMail, "alt@example.org");  // the settings in memory are the new ones
    EXPECT_EQ(ctx->settings.autoFirmwareCheck, 0);
    EXPECT_TRUE(logged("* 9 Dateien aus {" + old.path() + "} übernommen"));
    for (const auto &e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".teil") << e.path();  // nothing half-copied is left
}

TEST_F(ImportTest, FailedCopyLeavesTheTargetAsItWas) {
    prepare();
    // A folder where a file of the import goes: that one cannot be replaced.
    fs::create_directories(dir / "nfv.dat/inhalt");
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    // The result is 1 although a file failed, because the others were taken over. Only the failed
    // target keeps its former state; there is no return to the state before the import.
    EXPECT_EQ(wb::Import_ProgramData(*ctx, old.path()), 1);
    auto a = asked();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].rfind("Fehler!|Die Datei {nfv.dat} konnte nicht übernommen werden", 0), 0u) << a[1];
    // Nine files were planned and one failed, which leaves eight.
    EXPECT_NE(a[1].find("8 Dateien wurden übernommen."), std::string::npos) << a[1];
    EXPECT_TRUE(fs::is_directory(dir / "nfv.dat/inhalt"));
    EXPECT_FALSE(fs::exists(dir / "nfv.dat.teil"));
    EXPECT_FALSE(fs::exists(dir / "config.cfg.teil"));
}

TEST_F(ImportTest, ArchiveOfTheProgramDataIsUnpackedAndTakenOver) {
    prepare();
    wbtest::TempProgramDir elsewhere;
    // The blanks and the umlaut check that the path survives unpacking and appears unchanged in
    // the question.
    const std::string archive = elsewhere.path() + "KORVEX Daten ä.tar.gz";
    ASSERT_TRUE(bk::writeDataArchive(old.path(), archive).ok);
    dialogs.queueMessage(gui::MsgResult::Yes);
    dialogs.queueMessage(gui::MsgResult::Ok);
    EXPECT_EQ(wb::Import_ProgramData(*ctx, archive), 1);
    auto a = asked();
    ASSERT_EQ(a.size(), 2u);
    // The question names the archive the user chose, not the temporary folder it was unpacked to.
    EXPECT_EQ(a[0].rfind("Daten übernehmen?|9 Dateien aus\n{" + archive + "}\n", 0), 0u) << a[0];
    EXPECT_EQ(a[1], "Daten übernehmen|9 Dateien wurden übernommen.");
    for (const char *f : {"PSD/Notiz/1.01.0001.1.rtf", "KSQ/eigene.KSQ", "NFW/Programm.kwp", "Settings.ini"})
        EXPECT_EQ(readFile(dir / f), readFile(old / f)) << f;
    EXPECT_EQ(ctx->vendor.contactMail, "alt@example.org");
    EXPECT_FALSE(fs::exists(dir / "Temp/Übernahme"));  // the unpacked copy is gone again

    // What is no archive of the program data is refused before anything is copied.
    struct Bad {
        const char *what;
        std::string bytes, text;
    };
    // The second case starts as a valid archive and ends halfway, so a good beginning must not
    // lead to a copy of the part that could be read.
    const Bad bad[] = {
        {"no archive", "kein Archiv", "kann nicht gelesen werden"},
        {"cut short", readFile(archive).substr(0, readFile(archive).size() / 2),
         "} kann nicht gelesen werden"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        // The good import above brought this file. With it gone, its return would show that
        // something was copied from the bad archive.
        fs::remove(dir / "NFW/Programm.kwp");
        dialogs.clear();
        dialogs.queueMessage(gui::MsgResult::Ok);
        writeFile(elsewhere.path() + "x.tar.gz", b.bytes);
        EXPECT_EQ(wb::Import_ProgramData(*ctx, elsewhere.path() + "x.tar.gz"), 0);
        a = asked();
        // The single dialog is the error message: the user is not asked about an archive that
        // cannot be read.
        ASSERT_EQ(a.size(), 1u);
        EXPECT_NE(a[0].find(b.text), std::string::npos) << a[0];
        EXPECT_FALSE(fs::exists(dir / "NFW/Programm.kwp"));
        EXPECT_FALSE(fs::exists(dir / "Temp/Übernahme"));
    }
}

// ---- the real program --------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    // A failed ASSERT leaves the test early; the destructor then still ends the program, which
    // would otherwise go on holding its data directory.
    ~Child() { stop(); }
    void stop() {
        // The guard matters because kill with -1 would signal every process the user may reach,
        // and with 0 the test's own group. waitpid then makes sure the process is really gone when
        // stop returns.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// Starts the workbench of the build with args in cwd, HOME=home, offscreen; stderr into errFile.
void startWorkbench(Child &c, const std::string &exe, const std::vector<std::string> &args,
                    const std::string &cwd, const std::string &home, const std::string &errFile) {
    // The parent returns at once with the process ID. The child must never return from here, or it
    // would run the rest of the tests a second time; hence _exit on each failure.
    c.pid = ::fork();
    if (c.pid != 0) return;
    // Paths are used after this change of directory, so exe and errFile have to be absolute.
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LD_LIBRARY_PATH", cwd.c_str(), 1);  // even the search path points at the planted library
    // execv takes pointers to non-const characters but does not change them. The strings belong to
    // the caller and live until the call.
    std::vector<char *> argv{const_cast<char *>(exe.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(121);
}

// Polls up to 400 times with pauses of 50 ms, so it gives up after about 20 seconds. The condition
// is evaluated anew each time and should be cheap and free of side effects.
bool waitFor(const std::function<bool()> &done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ProgramDirs, CodeFromTheExecutablesFolderFilesInTheDataDirectory) {
    // Declared before the Child objects and so destroyed after them: the programs are stopped
    // before their folders go.
    wbtest::TempProgramDir planted(false), home(false), data(false);
    const std::string bin = KORVEX_BIN_DIR;
    // The planted library stands under both names the program loads. The file "planted-code-ran"
    // in this folder would show that its code was run.
    fs::copy_file(bin + "/libplanted_library.so", planted.path() + "libopx.so");
    fs::copy_file(bin + "/libplanted_library.so", planted.path() + "libftd2xx.so");
    // Nothing answers at the vendor address, so the first installation's index fetch stays local.
    fs::create_directories(data.path());
    writeFile(data.path() + "Settings.ini", "[Vendor]\r\nBaseURL = http://127.0.0.1:9\r\n");

    Child first;
    startWorkbench(first, bin + "/workbench", {"--program-dir", data.path()}, planted.path(), home.path(),
                   home.path() + "first.err");
    // config.cfg is written right after the log line: wait for both.
    ASSERT_TRUE(waitFor([&] {
        return readFile(data.path() + "Log/Sys.log").find("> KORVEX erstinstallation") != std::string::npos &&
               fs::exists(data.path() + "config.cfg");
    })) << readFile(home.path() + "first.err");
    const std::string log = readFile(data.path() + "Log/Sys.log");
    // The spelling of the log text is the program's own and has to be matched as it is.
    EXPECT_NE(log.find("* Programm Hautverzeichnis ist {" + data.path() + "}"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(data.path() + "config.cfg"));
    EXPECT_FALSE(fs::exists(planted.path() + "planted-code-ran"));
    for (const std::string &f : wb::dataFolders()) EXPECT_TRUE(fs::is_directory(data.path() + f)) << f;

    // A second program on the same data directory is refused while the first runs.
    Child second;
    // The first program must still be running here, as its hold on the data directory is what
    // causes the refusal.
    startWorkbench(second, bin + "/workbench", {"--program-dir", data.path()}, planted.path(), home.path(),
                   home.path() + "second.err");
    EXPECT_TRUE(waitFor([&] {
        return readFile(home.path() + "second.err").find("KORVEX läuft bereits mit dem Datenverzeichnis") !=
               std::string::npos;
    })) << readFile(home.path() + "second.err");
    second.stop();
    first.stop();
    // The search starts one character behind the first start mark, so it can only find a second
    // one.
    EXPECT_EQ(readFile(data.path() + "Log/Sys.log").find("> Init Programm", log.find("> Init Programm") + 1),
              std::string::npos);  // the second never started its log
    EXPECT_FALSE(fs::exists(planted.path() + "planted-code-ran"));
    // Nothing of the program's went to the home folder (--program-dir was given); Qt's caches may.
    for (const auto &e : fs::recursive_directory_iterator(home.path())) {
        // The two error files were put here by the test itself and are therefore allowed.
        const std::string rel = fs::relative(e.path(), home.path()).string();
        EXPECT_TRUE(rel == "first.err" || rel == "second.err" || rel.rfind(".cache", 0) == 0 ||
                    rel.rfind(".config", 0) == 0)
            << rel;
    }
}

}  // namespace
