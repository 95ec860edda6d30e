/*
 * Turns a command line into one operation on a device or on the data directory and gives back the
 * exit status. run() separates options from arguments, looks the command up in a table, checks the
 * argument count and hands the handler a Run, which ties together the streams, the options and a
 * Session. The Session starts the device library on demand, lists the devices and opens one of
 * them, either through a library handle or through the direct port. Handlers print a table or JSON
 * to io.out and put messages and progress on io.err. Setting the clock, the name or the firmware
 * counts as done only after the device was read again.
 */
#include "cli.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "backup/backup_file.h"
#include "backup/data_archive.h"
#include "backup/device_stores.h"
#include "backup/linked_opx.h"
#include "common/clock.h"
#include "common/cp1252.h"
#include "common/date.h"
#include "common/device_models.h"
#include "direct/d2xx_binding.h"
#include "direct/direct_access.h"
#include "firmware.h"
#include "core/program_dirs.h"
#include "opx.h"

namespace cli {

using nlohmann::json;

namespace {

constexpr const char *kProgramName = "korvex";
// Besides the name this goes into backup files and support bundles, as "korvex 2.25".
constexpr const char *kProgramVersion = "2.25";
constexpr uint8_t kExpectedOpx[3] = {1, 3, 4};

// The library speaks CP1252 while everything here is UTF-8, so library text passes through this
// before it is compared or printed. A null pointer becomes an empty string.
std::string fromLib(const char *s) {
    return common::cp1252ToUtf8(s ? s : "");
}

// The same form that parseDate accepts, so a printed time can be given back to "clock set".
std::string dateText(int32_t value) {
    const common::DateFields f = common::fromDateValue(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return buf;
}

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS"
std::optional<int32_t> parseDate(const std::string &s) {
    // %n stores how many characters were used, and comparing that with the length refuses trailing
    // text. "2024-05-01 12:30:15x" has 20 characters: the first format stops after 19, the second
    // after 16, so neither matches.
    common::DateFields f;
    int used = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%n", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second,
                    &used) == 6 &&
        size_t(used) == s.size()) {
    } else {
        // The first attempt may have filled both before it failed, so they are reset for the form
        // without seconds.
        f.second = 0;
        used = 0;
        if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d%n", &f.year, &f.month, &f.day, &f.hour, &f.minute, &used) != 5 ||
            size_t(used) != s.size())
            return std::nullopt;
    }
    // The result is a signed 32-bit count of seconds, which ends in January 2038, hence the last
    // full year 2037. The lower bounds are needed because %d also reads negative numbers.
    if (f.year < 1970 || f.year > 2037 || !common::isValidDate(f.year, f.month, f.day) || f.hour < 0 ||
        f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return std::nullopt;
    return common::toDateValue(f);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one column per
// character: "Gerät" has 6 bytes but width 5. Padding by size() would shift the columns after an
// umlaut.
size_t displayWidth(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first pass finds the widest cell of each column, the second prints. A row must not have more
// cells than there are headers, because widths exist only for the header columns.
void printTable(std::ostream &out, const std::vector<std::string> &headers,
                const std::vector<std::vector<std::string>> &rows) {
    std::vector<size_t> w(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) w[i] = displayWidth(headers[i]);
    for (const auto &r : rows)
        for (size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], displayWidth(r[i]));
    auto line = [&](const std::vector<std::string> &cells) {
        std::string s;
        for (size_t i = 0; i < cells.size(); ++i) {
            s += cells[i];
            // Two spaces separate the columns: "Name" in a column of width 10 gets 10 - 4 + 2 = 8
            // spaces. The unsigned subtraction cannot go below zero, since the width is the
            // maximum over these same cells. The last cell gets no padding.
            if (i + 1 < cells.size()) s += std::string(w[i] - displayWidth(cells[i]) + 2, ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out << s << "\n";
    };
    line(headers);
    for (const auto &r : rows) line(r);
}

// ---- options --------------------------------------------------------------------------------

struct Options {
    bool json = false;
    bool help = false;
    bool force = false;
    bool yes = false;
    bool withBackups = false;
    // Empty means the option was not given; parseOptions refuses an empty value, so the two cases
    // cannot be confused. The same holds for dataDir and version.
    std::string only;
    std::string dataDir;
    std::string version;
    std::vector<std::string> args;  // command first
};

// ---- devices --------------------------------------------------------------------------------

struct Listed {
    // Counted from 1, the N of "#N". It is the position in the listing plus one, which open()
    // relies on.
    int number = 0;
    bool direct = false;
    int32_t index = 0;  // library list index
    // Stays -1 for devices reached directly, which are told apart by their type name instead.
    int32_t deviceType = -1;
    std::string type, name, serial, software, hardware;
    bool opened = false;
};

// The shape shared by list, info and the support bundle. The library's list index and type number
// are left out, so scripts identify a device by serial or number.
json listedJson(const Listed &d) {
    return {{"number", d.number},     {"type", d.type},         {"name", d.name},
            {"serial", d.serial},     {"software", d.software}, {"hardware", d.hardware},
            {"opened", d.opened},     {"access", d.direct ? "direct" : "library"}};
}

// Holds the one device a command works on. init() has to succeed before list() or open(). A
// library device is reached through handle_, a direct one through port_ and access(), and
// device().direct tells which of them applies.
class Session {
public:
    explicit Session(Io &io) : io_(io) {}
    // close() deals with the library connection only, so the direct port needs its own call.
    ~Session() {
        close();
        port_.close();
    }

    // May be called repeatedly: after a success it returns at once, after a failure it tries
    // again.
    bool init() {
        if (initialised_) return true;
        if (!OPX_Init(0, 0, kExpectedOpx)) {
            io_.err << kProgramName << ": " << libraryError("Die Gerätebibliothek kann nicht starten") << "\n";
            return false;
        }
        initialised_ = true;
        // Everything the library writes to a device it reads back and compares.
        OPX_SetWriteVerify(1);
        // The address of OPX_Init stands for the library that was really loaded, so the driver is
        // looked for beside that one.
        binding_.setFile(da::D2xxBinding::fileBesideLibrary(reinterpret_cast<const void *>(&OPX_Init)));
        // Without the driver the start still succeeds; port_ stays unbound and list() leaves out
        // the direct models.
        if (binding_.bind()) port_.setBinding(&binding_);
        return true;
    }

    // Asks the library for its last error at the time of the call, so it belongs directly after
    // the call that failed. With error code 0 only the given text is returned.
    std::string libraryError(const std::string &what) const {
        const int32_t code = OPX_GetLastError();
        return code ? "OPX Fehler " + std::to_string(code) + ": " + what + ": " + fromLib(OPX_GetLastErrorString())
                    : what;
    }

    // Library devices come first, then the direct ones. Finding no device is still a success with
    // an empty list; false means that the library could not examine the connections.
    bool list(std::vector<Listed> &out) {
        out.clear();
        if (!OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, "")) {
            io_.err << kProgramName << ": " << libraryError("Geräte auflisten") << "\n";
            return false;
        }
        while (OPX_NextConnection()) {
            const OPX_CONNECTION_INFO *info = OPX_GetConnectionInfo();
            // Entries without details or with index 0 are passed over before a number is given
            // out.
            if (!info || info->index == 0) continue;
            const std::string type = fromLib(info->typeName);
            if (common::deviceModel(type).has(common::kCapDirect))
                continue;  // listed below, by their own protocol
            Listed d;
            d.index = info->index;
            d.deviceType = info->deviceType;
            d.type = type;
            d.name = fromLib(info->name);
            d.serial = fromLib(info->serial);
            d.software = fromLib(OPX_GetVersionString(&info->software, "%ma.%mi"));
            d.hardware = fromLib(OPX_GetVersionString(&info->hardware, "%ma.%mi"));
            d.opened = info->opened != 0;
            // Taken from the size before the push, so skipped entries leave no gap: if the second
            // of three connections is skipped, the third becomes #2.
            d.number = int(out.size()) + 1;
            out.push_back(d);
        }
        if (port_.bound()) {
            // The direct-access models, in the order the workbench probes them.
            for (const common::DeviceModel *kind : common::probedDeviceModels()) {
                if (!kind->has(common::kCapDirect)) continue;
                const std::string model(kind->typeName);
                // A model that does not open or gives no identity is simply not listed, without a
                // message. Each pass adds one entry at most.
                if (!port_.open(model)) continue;
                const da::DirectIdentity id = access().readIdentity();
                // The same port serves every direct model in turn, so it is released before the
                // next one is tried. open() opens it again for the chosen device.
                port_.close();
                if (!id.ok) continue;
                Listed d;
                d.direct = true;
                d.type = model;
                // Only the serial and the software version are taken from the identity; name and
                // hardware stay empty in the listing.
                d.serial = id.serial;
                d.software = id.versionText();
                d.number = int(out.size()) + 1;
                out.push_back(d);
            }
        }
        return true;
    }

    // Finds DEV ("#N" or a serial number) and opens it. Exit status on failure.
    int open(const std::string &dev) {
        // The devices are listed afresh, so "#N" counts what is connected now, which may differ
        // from an earlier "korvex list".
        std::vector<Listed> all;
        if (!list(all)) return kFailed;
        const Listed *found = nullptr;
        if (!dev.empty() && dev[0] == '#') {
            // The whole rest must be a number within the list: "#2" gives all[1]. "#" alone is
            // read as 0 and falls to n >= 1, while "#2x" leaves text at end and is not found.
            char *end = nullptr;
            const long n = std::strtol(dev.c_str() + 1, &end, 10);
            if (end && *end == '\0' && n >= 1 && size_t(n) <= all.size()) found = &all[size_t(n - 1)];
        } else {
            for (const Listed &d : all)
                if (d.serial == dev) {
                    // The first entry in list order wins if two devices report the same serial.
                    found = &d;
                    break;
                }
        }
        if (!found) {
            io_.err << kProgramName << ": Kein Gerät " << dev << " gefunden ("
                    << (all.empty() ? std::string("kein Gerät angeschlossen")
                                    : std::to_string(all.size()) + " Geräte, siehe korvex list")
                    << ").\n";
            return kNoDevice;
        }
        // A copy, because found points into the local list that ends with this call.
        device_ = *found;
        if (device_.direct) {
            // Listing has closed the port again, so it is opened anew and the identity read once
            // more to see that the device answers. On success the port stays open for the command.
            if (!port_.open(device_.type) || !access().readIdentity().ok) {
                // The port's error number is printed before the port is closed.
                io_.err << kProgramName << ": " << device_.type << " antwortet nicht (Errorcode = " << port_.error()
                        << ").\n";
                port_.close();
                return kFailed;
            }
            return kOk;
        }
        handle_ = OPX_Connect(device_.index, 0);
        if (!handle_) {
            io_.err << kProgramName << ": " << libraryError("Verbinden mit " + device_.type) << "\n";
            return kFailed;
        }
        // The name now comes from the open connection and replaces the one from the listing, so
        // info and backups show this one.
        device_.name = fromLib(OPX_GetDeviceName(handle_));
        return kOk;
    }

    // handle_ 0 means not connected, which makes a second call harmless. cmdFirmware closes early
    // and the destructor then closes again.
    void close() {
        if (handle_) OPX_CloseConnection(handle_);
        handle_ = 0;
    }
    // Closes and connects again to the same list entry (the device's memory copy starts empty).
    bool reconnect() {
        close();
        // The index dates from the listing in open(), so no new listing may come between that and
        // this call. If connecting fails, handle_ is 0 and nothing remains to be closed.
        handle_ = OPX_Connect(device_.index, 0);
        return handle_ != 0;
    }

    const Listed &device() const { return device_; }
    OPX_CONNECTION handle() const { return handle_; }
    bool isDirect() const { return device_.direct; }
    // Created on first use and kept for the session. The hooks hold this, so the Session must stay
    // at its address as long as access_ exists.
    da::DirectAccess &access() {
        if (!access_) {
            da::DirectAccessHooks h;
            h.showError = [this](const std::string &title, const std::string &text) {
                io_.err << kProgramName << ": " << title << ": " << text << "\n";
            };
            // There is no separate connection state for a direct device: both hooks answer with
            // whether the port is open.
            h.checkConnection = [this] { return port_.isOpen(); };
            h.deviceConnected = [this] { return port_.isOpen(); };
            access_ = std::make_unique<da::DirectAccess>(port_, std::move(h));
        }
        return *access_;
    }

    // Describes the device as open() found it; a backup stores this, and cmdRestore compares its
    // model and serial with the target.
    bk::DeviceInfo info() const {
        bk::DeviceInfo i;
        i.model = device_.type;
        i.type = device_.direct ? -1 : device_.deviceType;
        i.serial = device_.serial;
        i.name = device_.name;
        i.software = device_.software;
        i.hardware = device_.hardware;
        return i;
    }

    // Derived from the model or type alone, without asking the device. Direct models are looked up
    // by name, the others by the library's type number.
    std::vector<bk::Store> stores() const {
        return device_.direct ? bk::directStores(device_.type) : bk::libraryStores(device_.deviceType);
    }

    bk::TransferRunner runner() {
        // Output that goes to a file or pipe gets no progress bar, so the transfer runs on this
        // thread.
        if (!io_.terminal) return bk::runDirectly;
        return [this](const std::string &label, const bk::TransferCall &call) {
            int32_t progress = 0;
            std::atomic<bool> done{false};
            uint8_t result = 0;
            // The transfer blocks, so it runs on a second thread while this one draws. The thread
            // uses local variables by reference, so it must be joined before the function returns.
            std::thread worker([&] {
                result = call(&progress);
                done = true;
            });
            int shown = -1;
            while (!done) {
                // The value is only shown, never used to decide whether the transfer has ended, so
                // relaxed order is enough. The result is read after join(), which makes the
                // worker's write visible.
                const int p = std::atomic_ref<int32_t>(progress).load(std::memory_order_relaxed);
                // Redraws only when the number changes and ignores values outside 0 to 100, which
                // would give the bar a wrong length.
                if (p != shown && p >= 0 && p <= 100) {
                    shown = p;
                    // The bar has 30 places: at 50 % there are 15 "#" and 15 ".", at 33 % the
                    // division rounds down to 9 "#".
                    const int bar = p * 30 / 100;
                    io_.err << "\r" << label << " [" << std::string(size_t(bar), '#')
                            << std::string(size_t(30 - bar), '.') << "] " << p << "%" << std::flush;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            worker.join();
            // Overwrites the bar with spaces. Besides the label it takes at most 2 + 30 + 2 + 4 =
            // 38 columns at "100%", so 40 are enough. If no bar was drawn, nothing is written.
            if (shown >= 0) io_.err << "\r" << std::string(label.size() + 40, ' ') << "\r" << std::flush;
            return result;
        };
    }

private:
    Io &io_;
    bool initialised_ = false;
    // Members are destroyed in reverse order: access_ uses port_, and port_ was given a pointer to
    // binding_. This order of declaration keeps each one alive as long as its user.
    da::D2xxBinding binding_;
    da::DirectPort port_{common::systemClock()};
    std::unique_ptr<da::DirectAccess> access_;
    Listed device_;
    OPX_CONNECTION handle_ = 0;
};

// ---- commands -------------------------------------------------------------------------------

struct Run {
    Io &io;
    Options &o;
    Session &s;
    std::ostream &out() { return io.out; }
    // Returns the status it was given, so a handler can report and leave in one statement.
    int error(int status, const std::string &text) {
        io.err << kProgramName << ": " << text << "\n";
        return status;
    }
    int failure(const bk::Failure &f) {
        // The library's own read-back after a write: the database, the NF-wave programs, the timers.
        const bool libraryVerify = f.code == 8008 || f.code == 12011 || f.code == 9007;
        // Two sources mean a failed check: the library codes above, and texts that begin with the
        // given words (rfind from position 0 tests only the start). Changing that wording
        // elsewhere would turn status kVerifyFailed into kFailed.
        return error(libraryVerify || f.text.rfind("Prüfung nach dem Schreiben", 0) == 0 ? kVerifyFailed : kFailed,
                     f.describe());
    }
    // Index 0 is the first argument after the command name. There is no check here: run()
    // guarantees minArgs arguments, and a handler must count before it reads an optional one.
    const std::string &arg(size_t i) const { return o.args[i + 1]; }
    // Success is 0, which is why handlers can write "if (int st = ...) return st".
    int openDevice(const std::string &dev) { return s.init() ? s.open(dev) : kFailed; }
    // For commands that need a library handle, which a direct device does not have.
    int libraryOnly() {
        return error(kRefused, s.device().type + " wird direkt angesprochen und kennt diesen Befehl nicht.");
    }
};

int cmdList(Run &r) {
    if (!r.s.init()) return kFailed;
    std::vector<Listed> all;
    if (!r.s.list(all)) return kFailed;
    // Without devices this prints an empty array, and the table only its header; both end with
    // success.
    if (r.o.json) {
        json a = json::array();
        for (const Listed &d : all) a.push_back(listedJson(d));
        r.out() << a.dump(2) << "\n";
        return kOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const Listed &d : all)
        rows.push_back({"#" + std::to_string(d.number), d.type, d.name, d.serial, d.software, d.hardware,
                        d.opened ? "ja" : "nein"});
    printTable(r.out(), {"Nr.", "Gerät", "Name", "Serien-Nr.", "Software", "Hardware", "Geöffnet"}, rows);
    return kOk;
}

int cmdInfo(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    const Listed &d = r.s.device();
    // Stays empty for direct devices and when the clock cannot be read. The entry is then left
    // out, and the command still succeeds.
    std::optional<int32_t> clock;
    if (!d.direct) {
        int32_t date = 0;
        if (OPX_ReadDeviceTime(r.s.handle(), &date)) clock = date;
    }
    std::vector<std::string> stores;
    for (bk::Store st : r.s.stores()) stores.push_back(bk::storeKey(st));
    if (r.o.json) {
        json j = listedJson(d);
        j["stores"] = stores;
        if (clock) j["clock"] = dateText(*clock);
        r.out() << j.dump(2) << "\n";
        return kOk;
    }
    std::vector<std::vector<std::string>> rows = {{"Gerät", d.type},
                                                  {"Name", d.name},
                                                  {"Serien-Nr.", d.serial},
                                                  {"Software", d.software},
                                                  {"Hardware", d.hardware},
                                                  {"Zugang", d.direct ? "direkt" : "Gerätebibliothek"}};
    if (clock) rows.push_back({"Uhr", dateText(*clock)});
    std::string labels;
    for (bk::Store st : r.s.stores()) labels += (labels.empty() ? "" : ", ") + std::string(bk::storeLabel(st));
    rows.push_back({"Datenspeicher", labels.empty() ? "keine" : labels});
    printTable(r.out(), {"Angabe", "Wert"}, rows);
    return kOk;
}

int cmdClock(Run &r) {
    // The action comes before the device, so DEV is arg(1) and the time arg(2).
    const std::string sub = r.arg(0);
    if (sub != "get" && sub != "set" && sub != "sync")
        return r.error(kUsage, "clock braucht get, set oder sync (korvex clock --help).");
    // args includes the command name, so 4 means "clock set DEV TIME". The comparison catches both
    // mistakes: set without a time, and get or sync with one. All this is checked before a device
    // is touched.
    if ((sub == "set") != (r.o.args.size() == 4))
        return r.error(kUsage, sub == "set" ? "clock set braucht DEV und die Zeit \"JJJJ-MM-TT HH:MM[:SS]\"."
                                            : "clock " + sub + " braucht nur DEV.");
    std::optional<int32_t> wanted;
    if (sub == "set") {
        wanted = parseDate(r.arg(2));
        if (!wanted) return r.error(kUsage, "Ungültige Zeit \"" + r.arg(2) + "\" (JJJJ-MM-TT HH:MM[:SS]).");
    }
    if (int st = r.openDevice(r.arg(1))) return st;
    if (r.s.isDirect()) return r.libraryOnly();
    const OPX_CONNECTION h = r.s.handle();
    // Taken only after the device is open, since listing and connecting take time that would make
    // the value old.
    if (sub == "sync") wanted = common::systemClock().localDateValue();
    // For get, wanted is empty and nothing is written; reading and printing below are the same for
    // all three actions.
    if (wanted && !OPX_WriteDeviceTime(h, *wanted))
        return r.error(kFailed, r.s.libraryError("Uhr stellen"));
    // After a write the answer may be up to 5 seconds ahead: for 12:00:00 the device may show up
    // to 12:00:05, but 11:59:59 or 12:00:06 ends with kVerifyFailed.
    int32_t date = 0;
    if (!OPX_ReadDeviceTime(h, &date)) return r.error(kFailed, r.s.libraryError("Uhr lesen"));
    // The device's clock runs on while it is read back.
    if (wanted && (date < *wanted || date > *wanted + 5))
        return r.error(kVerifyFailed, "Prüfung nach dem Schreiben: das Gerät zeigt " + dateText(date) + " statt " +
                                          dateText(*wanted) + ".");
    if (r.o.json)
        r.out() << json{{"serial", r.s.device().serial}, {"clock", dateText(date)}, {"date", date}}.dump(2) << "\n";
    else
        r.out() << dateText(date) << "\n";
    return kOk;
}

int cmdName(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    if (r.s.isDirect()) return r.libraryOnly();
    // CP1252 has one byte per character, so the size of wire is the number of characters and the
    // limit below is exact: "Gerät" counts 5, not its 6 UTF-8 bytes.
    const std::string wire = common::utf8ToCp1252(r.arg(1));
    const size_t keeps = (r.s.device().deviceType == OPX_TYPE_K40D || r.s.device().deviceType == OPX_TYPE_K40A) ? 16 : 48;
    if (wire.empty() || wire.size() > keeps)
        return r.error(kUsage, "Der Name muss 1 bis " + std::to_string(keeps) + " Zeichen haben.");
    if (!OPX_SetDeviceName(r.s.handle(), wire.c_str())) return r.error(kFailed, r.s.libraryError("Namen schreiben"));
    // Reading over a new connection avoids getting back a name the library still remembers from
    // the write.
    if (!r.s.reconnect()) return r.error(kFailed, r.s.libraryError("Prüfung nach dem Schreiben"));
    const std::string back = fromLib(OPX_GetDeviceName(r.s.handle()));
    // Compared with what was sent, not with what was typed, so a character changed by the
    // conversion to CP1252 does not look like a failed write.
    if (back != common::cp1252ToUtf8(wire))
        return r.error(kVerifyFailed, "Prüfung nach dem Schreiben: das Gerät heißt \"" + back + "\".");
    if (r.o.json)
        r.out() << json{{"serial", r.s.device().serial}, {"name", back}}.dump(2) << "\n";
    else
        r.out() << back << "\n";
    return kOk;
}

// --only a,b: store keys of the file format; empty = all of the device's stores.
bool selectStores(Run &r, const std::vector<bk::Store> &own, std::vector<bk::Store> &out) {
    // Checks only that the keys are known, not that the device has such a store; cmdBackup and
    // cmdRestore each settle that themselves. On false the message is already printed and the
    // caller returns kUsage.
    out.clear();
    if (r.o.only.empty()) {
        out = own;
        return true;
    }
    // For "timers,palette" (14 characters) the first comma is at 6, giving "timers", and the next
    // start is 7. No further comma is found, so min() sets the end to 14, giving "palette", and
    // the start of 15 ends the loop.
    size_t at = 0;
    while (at <= r.o.only.size()) {
        const size_t end = std::min(r.o.only.find(',', at), r.o.only.size());
        const std::string key = r.o.only.substr(at, end - at);
        const auto s = bk::storeFromKey(key);
        if (!s) {
            std::string keys;
            for (bk::Store k : bk::kAllStores) keys += std::string(keys.empty() ? "" : ", ") + bk::storeKey(k);
            r.error(kUsage, "Unbekannter Datenspeicher \"" + key + "\" (bekannt: " + keys + ").");
            return false;
        }
        // A key given twice counts once, and the order typed is kept.
        if (std::find(out.begin(), out.end(), *s) == out.end()) out.push_back(*s);
        at = end + 1;
    }
    return true;
}

// The store must be present in the backup, because its content is dereferenced without a check.
// Callers pass the backup's own list or one narrowed by presentStores.
size_t entries(const bk::DeviceBackup &b, bk::Store s) {
    switch (s) {
    case bk::Store::LightSeq: return b.lightSeq->sequences.size();
    case bk::Store::NfwPrograms: return b.nfwPrograms->size();
    // Timers and configuration have a fixed number of places, so their capacity is reported, not
    // how many are in use.
    case bk::Store::Timers: return bk::kTimerCount;
    case bk::Store::Configuration: return bk::kConfigCount;
    case bk::Store::DataAreas: return b.dataAreas->global.size() + b.dataAreas->local.size();
    case bk::Store::Palette: return b.palette->size();
    // The six values that cmdNfwave prints, from waveForm to therapyTime.
    case bk::Store::NfSettings: return 6;
    case bk::Store::MicroSequence: return b.microSequence->bytes.size();
    }
    return 0;
}

void printStores(Run &r, const bk::DeviceBackup &b, const std::vector<bk::Store> &which, const std::string &file,
                 const char *verb) {
    if (r.o.json) {
        // A JSON object sorts its keys by name, so the order of which shows only in the table.
        json st = json::object();
        for (bk::Store s : which) st[bk::storeKey(s)] = entries(b, s);
        r.out() << json{{"file", file}, {"serial", b.device.serial}, {"model", b.device.model}, {"stores", st}}.dump(2)
                << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (bk::Store s : which) rows.push_back({bk::storeLabel(s), bk::storeKey(s), std::to_string(entries(b, s))});
    printTable(r.out(), {"Datenspeicher", "Schlüssel", "Einträge"}, rows);
    r.out() << verb << ": " << file << "\n";
}

// The one place where reading splits into direct and library devices. Only the library way has a
// runner and so a progress bar.
bool readStores(Run &r, const std::vector<bk::Store> &which, bk::DeviceBackup &b, bk::Failure &f) {
    if (r.s.isDirect()) return bk::DirectDevice(r.s.access(), r.s.device().type).read(which, b, f);
    return bk::LibraryDevice(bk::linkedOpxCalls(), r.s.handle(), r.s.device().deviceType, r.s.runner())
        .read(which, b, f);
}

int cmdBackup(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    std::vector<bk::Store> which;
    if (!selectStores(r, r.s.stores(), which)) return kUsage;
    // A given --only yields at least one store or an error, so an empty choice means that the
    // device has none.
    if (which.empty()) return r.error(kRefused, r.s.device().type + " hat keine Datenspeicher, die sich sichern lassen.");
    // All chosen stores are checked against the device before the first is read, so a wrong choice
    // costs no transfer.
    const std::vector<bk::Store> own = r.s.stores();
    for (bk::Store s : which)
        if (std::find(own.begin(), own.end(), s) == own.end())
            return r.error(kRefused, std::string(bk::storeLabel(s)) + ": " + r.s.device().type +
                                         " hat keinen solchen Datenspeicher.");
    bk::DeviceBackup b;
    b.created = common::systemClock().localDateValue();
    b.program = std::string(kProgramName) + " " + kProgramVersion;
    b.device = r.s.info();
    bk::Failure f;
    // The file is written only when every chosen store was read, so a failed transfer leaves an
    // existing backup of that name untouched.
    if (!readStores(r, which, b, f)) return r.failure(f);
    std::string error;
    if (!bk::writeBackupFile(r.arg(1), b, error)) return r.error(kFileError, error);
    printStores(r, b, b.stores(), r.arg(1), "Gesichert");
    return kOk;
}

int cmdRestore(Run &r) {
    // The file is read before the device is opened, so a damaged or missing file ends the command
    // without any contact with the device.
    const bk::ParseResult p = bk::readBackupFile(r.arg(1));
    if (!p.ok) return r.error(kFileError, r.arg(1) + ": " + p.error);
    if (int st = r.openDevice(r.arg(0))) return st;
    const bk::DeviceBackup &b = p.backup;
    const Listed &d = r.s.device();
    // Both model and serial must match. --force skips this comparison only; the later steps stay
    // the same.
    if ((b.device.model != d.type || b.device.serial != d.serial) && !r.o.force)
        return r.error(kRefused, "Die Sicherung stammt von " + b.device.model + " " + b.device.serial + ", das Gerät ist " +
                                     d.type + " " + d.serial + ". Mit --force wird sie trotzdem zurückgeschrieben.");
    std::vector<bk::Store> which;
    // The choice is made from the backup's stores, so without --only everything in the file is
    // written.
    if (!selectStores(r, b.stores(), which)) return kUsage;
    // Chosen stores that the file lacks are dropped here, and only an empty rest is refused.
    // cmdBackup is stricter and refuses each store the device lacks.
    which = bk::presentStores(b, which);
    if (which.empty()) return r.error(kRefused, "Die Sicherung hält keinen der gewählten Datenspeicher.");
    bk::Failure f;
    bool ok;
    if (r.s.isDirect()) {
        ok = bk::DirectDevice(r.s.access(), d.type).write(b, which, f);
    } else {
        // A fresh connection: the library holds nothing of the device's timers yet, so an empty
        // timer of the backup is written as the zeros it was.
        if (!r.s.reconnect()) return r.error(kFailed, r.s.libraryError("Verbinden mit " + d.type));
        ok = bk::LibraryDevice(bk::linkedOpxCalls(), r.s.handle(), d.deviceType, r.s.runner()).write(b, which, f);
    }
    if (!ok) return r.failure(f);
    printStores(r, b, which, r.arg(1), "Zurückgeschrieben und geprüft");
    return kOk;
}

int cmdSequences(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    if (r.s.isDirect()) return r.libraryOnly();
    const OPX_CONNECTION h = r.s.handle();
    // The database is fetched from the device as a whole first; the listing below then walks
    // through what was read.
    if (!r.s.runner()("Photonensequenzen lesen", [h](int32_t *p) { return OPX_ReadLightSeqDB(h, p); }))
        return r.error(kFailed, r.s.libraryError("Photonensequenzen lesen"));
    if (!OPX_ExamineLightSeqDB(h, "*.*.*.*", 0)) return r.error(kFailed, r.s.libraryError("Photonensequenzen auflisten"));
    std::map<std::string, std::string> groups;
    // Sequences are collected first and completed later, so a group's name is found even if its
    // entry comes after them.
    std::vector<std::pair<std::string, std::string>> seqs;
    while (OPX_NextLightSeq(h)) {
        const int32_t type = OPX_LightSeqEntryType(h);
        const std::string id = fromLib(OPX_LightSeqEntryID(h)), name = fromLib(OPX_LightSeqEntryName(h));
        // Type 2 is a group and type 3 a sequence; other entries are ignored. The first four
        // characters of an ID join the two.
        if (type == 2) groups[id.substr(0, 4)] = name;
        if (type == 3) seqs.push_back({id, name});
    }
    OPX_FinishLightSeqDB(h);
    json a = json::array();
    std::vector<std::vector<std::string>> rows;
    for (const auto &[id, name] : seqs) {
        // The lengths are asked for only after the walk through the database has been finished.
        const int32_t length = OPX_GetLightSeqLen(h, id.c_str());
        // count() comes first because operator[] would add an empty group for an unknown key. Such
        // a sequence is listed with an empty group.
        const std::string group = groups.count(id.substr(0, 4)) ? groups[id.substr(0, 4)] : "";
        a.push_back({{"id", id}, {"name", name}, {"group", group}, {"elements", length}});
        rows.push_back({id, group, name, std::to_string(length)});
    }
    if (r.o.json)
        r.out() << a.dump(2) << "\n";
    else
        printTable(r.out(), {"ID", "Gruppe", "Name", "Elemente"}, rows);
    return kOk;
}

int cmdTimers(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    if (r.s.isDirect()) return r.libraryOnly();
    std::array<bk::Timer, bk::kTimerCount> t{};
    bk::Failure f;
    // No runner is passed, so reading the timers shows no progress.
    if (!bk::LibraryDevice(bk::linkedOpxCalls(), r.s.handle(), r.s.device().deviceType).readTimers(t, f))
        return r.failure(f);
    json a = json::array();
    std::vector<std::vector<std::string>> rows;
    for (int n = 0; n < bk::kTimerCount; ++n) {
        const bk::Timer &x = t[size_t(n)];
        // Timers are stored from 0 and shown from 1. Bit 0 of state says whether the timer is on;
        // the other bits are not shown.
        a.push_back({{"timer", n + 1}, {"on", (x.state & 1) != 0}, {"time", dateText(x.time)}, {"date", x.time},
                     {"interval", x.interval}, {"maxReleases", x.maxReleases}, {"event", x.event}});
        rows.push_back({std::to_string(n + 1), (x.state & 1) ? "ja" : "nein", dateText(x.time),
                        std::to_string(x.interval), std::to_string(x.maxReleases), x.event});
    }
    if (r.o.json)
        r.out() << a.dump(2) << "\n";
    else
        printTable(r.out(), {"Nr.", "Ein", "Erste Auslösung", "Intervall (s)", "Auslösungen", "Ereignis"}, rows);
    return kOk;
}

int cmdNfwave(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    const std::vector<bk::Store> own = r.s.stores();
    bk::DeviceBackup b;
    bk::Failure f;
    // The list of stores decides which of two forms is printed. A device with NfSettings has one
    // set of values and is finished inside this branch; the others need NfwPrograms.
    if (std::find(own.begin(), own.end(), bk::Store::NfSettings) != own.end()) {
        if (!readStores(r, {bk::Store::NfSettings}, b, f)) return r.failure(f);
        // A successful readStores has filled the requested store, so it can be dereferenced. The
        // same applies to nfwPrograms below.
        const bk::NfSettings &n = *b.nfSettings;
        if (r.o.json) {
            // One object here, but an array for the programs below; a script reading the JSON has
            // to expect both.
            r.out() << json{{"waveForm", n.waveForm}, {"frequency", n.frequency}, {"onTime", n.onTime},
                            {"pause", n.pause},       {"power", n.power},         {"therapyTime", n.therapyTime}}
                           .dump(2)
                    << "\n";
            return kOk;
        }
        printTable(r.out(), {"Wellenform", "Frequenz", "Einschaltzeit", "Pause", "Leistung", "Therapiezeit"},
                   {{std::to_string(n.waveForm), std::to_string(n.frequency), std::to_string(n.onTime),
                     std::to_string(n.pause), std::to_string(n.power), std::to_string(n.therapyTime)}});
        return kOk;
    }
    if (std::find(own.begin(), own.end(), bk::Store::NfwPrograms) == own.end())
        return r.error(kRefused, r.s.device().type + " hat keine NF-Wellen Programme.");
    if (!readStores(r, {bk::Store::NfwPrograms}, b, f)) return r.failure(f);
    json a = json::array();
    std::vector<std::vector<std::string>> rows;
    for (const bk::NfwProgram &p : *b.nfwPrograms) {
        a.push_back({{"index", p.index}, {"wave", p.wave}, {"frequency", p.frequency}, {"pulseWidth", p.pulseWidth},
                     {"power", p.power}, {"duration", p.duration}, {"puls", p.puls}, {"pause", p.pause}});
        rows.push_back({std::to_string(p.index), std::to_string(p.wave), std::to_string(p.frequency),
                        std::to_string(p.pulseWidth), std::to_string(p.power), std::to_string(p.duration),
                        std::to_string(p.puls), std::to_string(p.pause)});
    }
    if (r.o.json)
        r.out() << a.dump(2) << "\n";
    else
        printTable(r.out(),
                   {"Platz", "Welle", "Frequenz", "Pulsweite", "Leistung", "Therapiezeit", "Intervallzeit", "Pausenzeit"},
                   rows);
    return kOk;
}

int cmdFirmware(Run &r) {
    if (int st = r.openDevice(r.arg(0))) return st;
    if (r.s.isDirect()) return r.libraryOnly();
    FirmwareRun fw{r.io.err, r.o.yes, r.o.version, r.s.runner()};
    // Refers to the session's own record, which list() does not change. The serial looked for
    // after the restart is therefore the one from before the update.
    const Listed &d = r.s.device();
    FirmwareResult res = programFirmware(fw, r.s.handle(), d.deviceType, d.type, r.arg(1), d.hardware);
    // The old connection is given up whether or not programming succeeded, and before the devices
    // are listed again.
    r.s.close();
    if (res.status != kOk) return r.error(res.status, res.text);
    // The device restarts with its new program: find it again by its serial and read it back.
    std::vector<Listed> all;
    // Points into all, which list() clears on each call. The loop stops at the first find, so the
    // pointer stays valid.
    const Listed *again = nullptr;
    // 20 attempts with 19 pauses of 250 ms give the device at least 4.75 seconds, plus the time
    // for listing. A failed listing uses up an attempt too.
    for (int attempt = 0; attempt < 20 && !again; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!r.s.list(all)) continue;
        for (const Listed &x : all)
            if (!x.direct && x.serial == d.serial) again = &x;
    }
    if (!again) return r.error(kVerifyFailed, "Prüfung nach dem Schreiben: " + d.type + " " + d.serial +
                                                   " meldet sich nach dem Update nicht wieder.");
    // That the device answers is not enough: it must also report the version programFirmware
    // expects, compared as text.
    if (again->hardware != res.expectedHardware)
        return r.error(kVerifyFailed, "Prüfung nach dem Schreiben: das Gerät meldet Version " + again->hardware +
                                          " statt " + res.expectedHardware + ".");
    if (r.o.json)
        r.out() << json{{"serial", d.serial}, {"hardware", again->hardware}, {"software", again->software}}.dump(2)
                << "\n";
    else
        r.out() << d.type << " " << d.serial << ": Firmware geschrieben und geprüft, Version " << again->hardware << "\n";
    return kOk;
}

// An unset variable is passed as nullopt, which keeps it distinct from one that is set but empty.
std::string dataDirOf(Run &r) {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    return wb::chooseDataDir(r.o.dataDir, r.io.exeDir, xdg ? std::optional<std::string>(xdg) : std::nullopt,
                             home ? std::optional<std::string>(home) : std::nullopt);
}

// Works on files alone: init() is not called, so neither the library nor a device is needed.
int cmdExportData(Run &r) {
    const std::string dir = dataDirOf(r);
    bk::ArchiveResult res = bk::writeDataArchive(dir, r.arg(0));
    if (!res.ok) return r.error(kFileError, res.error);
    if (r.o.json)
        r.out() << json{{"file", r.arg(0)}, {"dataDir", dir}, {"files", res.files}}.dump(2) << "\n";
    else
        r.out() << res.files.size() << " Dateien aus " << dir << " gesichert: " << r.arg(0) << "\n";
    return kOk;
}

int cmdSupportBundle(Run &r) {
    const std::string dir = dataDirOf(r);
    bk::SupportInfo info;
    info.program = std::string(kProgramName) + " " + kProgramVersion;
    // Nothing in this part can stop the bundle. If the library does not start or the listing
    // fails, the details stay empty and the archive is written all the same.
    if (r.s.init()) {
        OPX_VERSION v{};
        // 1 asks for the library's version and 4 for the driver's. Each is filled in only if the
        // call succeeds.
        if (OPX_GetLibraryVersion(1, &v)) info.library = fromLib(OPX_GetVersionString(&v, "%ma.%mi.%pa.%bu"));
        if (OPX_GetLibraryVersion(4, &v)) info.driver = fromLib(OPX_GetVersionString(&v, "%ma.%mi.%pa.%bu"));
        std::vector<Listed> all;
        if (r.s.list(all)) {
            json a = json::array();
            for (const Listed &d : all) a.push_back(listedJson(d));
            info.devices = a.dump(2) + "\n";
        }
    }
    // An empty device list would already hold "[]", so empty text means that listing did not
    // happen or failed.
    if (info.devices.empty()) info.devices = "Die Geräte konnten nicht aufgelistet werden.\n";
    if (const char *trace = std::getenv("KORVEX_WIRE_TRACE")) info.wireTrace = trace;
    info.withBackups = r.o.withBackups;
    bk::ArchiveResult res = bk::writeSupportBundle(dir, r.arg(0), info);
    if (!res.ok) return r.error(kFileError, res.error);
    if (r.o.json)
        r.out() << json{{"file", r.arg(0)}, {"dataDir", dir}, {"files", res.files}}.dump(2) << "\n";
    else
        r.out() << "Supportpaket mit " << res.files.size() << " Dateien geschrieben: " << r.arg(0) << "\n";
    return kOk;
}

// ---- command table --------------------------------------------------------------------------

struct Command {
    const char *name;
    const char *usage;
    const char *help;
    // Counted without the command name. A handler may read arg(0) up to arg(minArgs - 1) without
    // checking.
    size_t minArgs, maxArgs;
    int (*fn)(Run &);
};

// Serves the lookup, the usage messages and both kinds of help, so a new command needs only an
// entry here and its handler. The general help follows this order. Limits named in the texts, such
// as 48 and 16 characters for the name, are repeated from the handlers and must be changed
// together with them.
const Command kCommands[] = {
    {"list", "korvex list [--json]",
     "Listet die angeschlossenen Geräte: Nummer (#N), Gerät, Name, Serien-Nr., Software- und\n"
     "Hardware-Version und ob ein Programm das Gerät geöffnet hat. Geräte, die das Programm direkt\n"
     "anspricht (microKORVEX, NFW-K50, QRM-A1, QRM-B2), stehen hinter denen der Gerätebibliothek.",
     0, 0, cmdList},
    {"info", "korvex info DEV [--json]", "Zeigt die Angaben eines Gerätes, seine Uhr und seine Datenspeicher.", 1, 1,
     cmdInfo},
    {"clock", "korvex clock get|sync DEV | korvex clock set DEV \"JJJJ-MM-TT HH:MM[:SS]\" [--json]",
     "Liest die Uhr des Gerätes, stellt sie auf die angegebene Zeit oder auf die Zeit dieses Rechners\n"
     "(sync) und liest sie zur Prüfung zurück.",
     2, 3, cmdClock},
    {"name", "korvex name DEV NEUER_NAME [--json]",
     "Schreibt den Namen des Gerätes (bis 48 Zeichen, K40D/K40A bis 16) und prüft ihn nach.", 2, 2, cmdName},
    {"backup", "korvex backup DEV DATEI [--only SPEICHER,...] [--json]",
     "Sichert die Datenspeicher des Gerätes in eine Sicherungsdatei (JSON mit Formatversion und\n"
     "Prüfsumme). --only wählt Datenspeicher: lightSequences, nfwPrograms, timers, configuration,\n"
     "dataAreas, palette, nfwSettings, microSequence.",
     2, 2, cmdBackup},
    {"restore", "korvex restore DEV DATEI [--only SPEICHER,...] [--force] [--json]",
     "Schreibt eine Sicherung in das Gerät zurück und liest jeden Datenspeicher zur Prüfung zurück.\n"
     "Die Sicherung eines anderen Modells oder einer anderen Serien-Nr. wird nur mit --force\n"
     "geschrieben. Photonensequenzen bekommen die Zeit des Zurückschreibens als Datum.",
     2, 2, cmdRestore},
    {"sequences", "korvex sequences DEV [--json]", "Listet die Photonensequenz-Datenbank des Gerätes.", 1, 1,
     cmdSequences},
    {"timers", "korvex timers DEV [--json]", "Listet die acht Ereignistimer des Gerätes.", 1, 1, cmdTimers},
    {"nfwave", "korvex nfwave DEV [--json]",
     "Listet die NF-Wellen Programme (KORVEX K20) oder die NF-Wellen Einstellung (NFW-K50).", 1, 1, cmdNfwave},
    {"firmware", "korvex firmware DEV ABBILD.hex --yes [--version MAJOR.MINOR] [--json]",
     "Schreibt ein Firmware-Abbild (Intel HEX) über den Bootloader des Gerätes. Vorher geprüft: der\n"
     "Gerätetyp, die Größe des Abbilds gegen den Speicher des Prozessors, der Akku (mindestens 30 %)\n"
     "und die ausdrückliche Bestätigung --yes. Danach meldet sich das Gerät neu und seine Version\n"
     "wird geprüft (--version: die Version, die das Abbild einträgt; sonst die bisherige).",
     2, 2, cmdFirmware},
    {"export-data", "korvex export-data DATEI [--data-dir ORDNER] [--json]",
     "Schreibt die eigenen Daten des Datenverzeichnisses (lokaler Speicher, Notizen, NF-Wellen\n"
     "Programme, Farbpaletten, Einstellungen) in ein Archiv (.tar.gz), das korvex-workbench --import\n"
     "wieder einliest.",
     1, 1, cmdExportData},
    {"support-bundle", "korvex support-bundle DATEI [--data-dir ORDNER] [--with-backups] [--json]",
     "Schreibt ein Supportpaket (.tar.gz): Sys.log und die Geräteprotokolle, config.cfg,\n"
     "Settings.ini, die Versionen von Programm, Bibliothek und Treiber, die Geräteliste, die\n"
     "Übersicht der letzten Sicherungen (mit --with-backups die Sicherungen selbst) und die\n"
     "Mitschrift der Leitung, wenn KORVEX_WIRE_TRACE gesetzt ist. Es wird nichts versendet.",
     1, 1, cmdSupportBundle},
};

// Names must match exactly, including case; abbreviations are not accepted. Null means unknown.
const Command *findCommand(const std::string &name) {
    for (const Command &c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

void generalHelp(std::ostream &out) {
    out << "korvex: die KORVEX Geräte von der Kommandozeile\n\nAufruf:\n";
    for (const Command &c : kCommands) out << "  " << c.usage << "\n";
    // The status numbers in this text have to agree with the constants the handlers return, since
    // scripts depend on them.
    out << "\nDEV ist eine Serien-Nr. oder #N für das N-te Gerät von korvex list.\n"
           "--json gibt maschinenlesbare Ausgabe. korvex BEFEHL --help erklärt einen Befehl.\n"
           "Ende-Status: 0 Erfolg, 1 Fehler des Gerätes oder der Bibliothek, 2 falscher Aufruf,\n"
           "3 Dateifehler, 4 Gerät nicht gefunden, 5 abgelehnt, 6 Prüfung nach dem Schreiben fehlgeschlagen.\n";
}

// Options may stand before, between or after the arguments. They are not checked against the
// command: one that a command does not use has no effect. If an option with a value is repeated,
// the last one counts.
bool parseOptions(const std::vector<std::string> &args, Options &o, std::string &error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Points at the field to fill, or is null if the argument takes no value.
        std::string *value = a == "--only" ? &o.only : a == "--data-dir" ? &o.dataDir : a == "--version" ? &o.version : nullptr;
        if (value) {
            // Whatever follows is taken as the value, even if it looks like an option: in "--only
            // --json" the key is "--json".
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " braucht einen Wert.";
                return false;
            }
            *value = args[++i];
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--with-backups") {
            o.withBackups = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            // Only two dashes mark an unknown option, and "--" alone is refused too. Something
            // like "-x" goes on as a plain argument.
            error = "Unbekannte Angabe " + a + ".";
            return false;
        } else {
            o.args.push_back(a);
        }
    }
    return true;
}

}  // namespace

int run(const std::vector<std::string> &args, Io &io) {
    Options o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        io.err << kProgramName << ": " << error << " (korvex --help)\n";
        return kUsage;
    }
    // "korvex help backup" becomes "backup" with the help flag, the same as "korvex backup
    // --help".
    if (!o.args.empty() && o.args[0] == "help") {
        o.args.erase(o.args.begin());
        o.help = true;
    }
    if (o.args.empty()) {
        // Help that was asked for is a result and goes to io.out with kOk; a call without a
        // command is a mistake and goes to io.err with kUsage.
        generalHelp(o.help ? io.out : io.err);
        return o.help ? kOk : kUsage;
    }
    const Command *c = findCommand(o.args[0]);
    if (!c) {
        io.err << kProgramName << ": Unbekannter Befehl \"" << o.args[0] << "\" (korvex --help).\n";
        return kUsage;
    }
    // Comes before the count check, so that "korvex backup --help" works without DEV and DATEI.
    if (o.help) {
        io.out << "Aufruf: " << c->usage << "\n\n" << c->help << "\n";
        return kOk;
    }
    const size_t n = o.args.size() - 1;
    if (n < c->minArgs || n > c->maxArgs) {
        io.err << kProgramName << ": Aufruf: " << c->usage << "\n";
        return kUsage;
    }
    // Creating the session does not start the library; that waits for init(). When run() returns,
    // its destructor closes whatever the handler left open, on error paths as well.
    Session session(io);
    Run r{io, o, session};
    return c->fn(r);
}

}  // namespace cli
