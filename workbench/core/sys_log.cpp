#include "core/sys_log.h"

#include <deque>
#include <utility>

#include "common/clock.h"
#include "common/cp1252.h"
#include "core/program.h"
#include "core/text_file.h"

namespace wb {

namespace {
// The rotation keeps the old header line and at most this many of the most recent lines.
constexpr size_t kKeptLines = 2000;
}  // namespace

SysLog::SysLog(std::string programDir, common::Clock &clock, std::string version)
    : programDir_(withTrailingSlash(std::move(programDir))),
      sysLogPath_(programDir_ + kSysLogFile),
      clock_(clock),
      version_(std::move(version)) {}

SysLog::~SysLog() {
    if (deviceSlot_) std::fclose(deviceSlot_);
}

std::string SysLog::line(const std::string &text) {
    return common::utf8ToCp1252(text) + "  @" + std::to_string(clock_.localDateValue()) + "\r\n";
}

bool SysLog::writeLine(std::FILE *f, const std::string &text) {
    std::string bytes = line(text);
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

void SysLog::WriteSysLog(const std::string &text) {
    std::FILE *f = std::fopen(sysLogPath_.c_str(), "r+b");
    if (!f) f = std::fopen(sysLogPath_.c_str(), "w+b");
    if (!f) return;  // the line is lost
    std::fseek(f, 0, SEEK_END);
    bool ok = true;
    // The previous write did not get its line into the file.
    if (interrupted_) ok = writeLine(f, "!*Logfile war noch offen*! Befehl {WriteSysLog}");
    ok = writeLine(f, text) && ok;
    ok = std::fclose(f) == 0 && ok;
    interrupted_ = !ok;
}

void SysLog::RotateSysLog() {
    std::FILE *in = std::fopen(sysLogPath_.c_str(), "rb");
    if (!in) {
        WriteSysLog("# Sys.log Datei konnte nicht geöffnet werden!");
        return;
    }
    // Line 0 (the old header) and the most recent lines; everything between is dropped.
    std::string first;
    bool haveFirst = false;
    std::deque<std::string> recent;
    disk::LineReader reader(in);
    std::string l;
    while (reader.next(l)) {
        if (!haveFirst) {
            first = std::move(l);
            haveFirst = true;
            continue;
        }
        recent.push_back(std::move(l));
        if (recent.size() > kKeptLines) recent.pop_front();
    }
    std::fclose(in);

    std::FILE *out = std::fopen(sysLogPath_.c_str(), "wb");
    if (!out) return;
    std::string bytes = "KORVEX #" + common::utf8ToCp1252(version_) + "@" +
                        std::to_string(clock_.localDateValue()) + "\r\n\r\n";
    // Positions 0 and 1 of the kept list (the old header and the line after it) are replaced by
    // the fresh header and its empty line.
    for (size_t i = 1; i < recent.size(); ++i) {
        bytes += recent[i];
        bytes += "\r\n";
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    WriteSysLog("* SysLog alte Einträge wurden gelöscht");
}

bool SysLog::OpenDeviceLog(const std::string &name) {
    if (deviceSlot_) {
        WriteSysLog("# " + name + ".log ist bereits geöffnet");
        return false;
    }
    std::string path = programDir_ + kLogFolder + name + ".log";
    deviceSlot_ = std::fopen(path.c_str(), "wb");
    if (!deviceSlot_) {
        WriteSysLog("# Fehler beim erstellen von " + name + ".log");
        return false;
    }
    std::string header = "KORVEX #" + common::utf8ToCp1252(version_) + "#" +
                         std::to_string(clock_.localDateValue()) + "\r\n\r\n";
    std::fwrite(header.data(), 1, header.size(), deviceSlot_);
    std::fflush(deviceSlot_);
    return true;
}

void SysLog::WriteDeviceLog(const std::string &text) {
    if (!deviceSlot_) return;
    writeLine(deviceSlot_, text);
}

void SysLog::CloseDeviceLog() {
    if (deviceSlot_) std::fclose(deviceSlot_);
    deviceSlot_ = nullptr;
}

}  // namespace wb
