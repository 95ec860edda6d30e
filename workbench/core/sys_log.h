#pragma once
// The workbench's plain-text trace: the system log "Log/Sys.log", to which every part of the
// program appends one line per step, and the device log that is open while a battery charges.
//
// Line format: text + two blanks + "@" + date value, CR LF, Windows-1252 on disk. Texts are given
// in UTF-8 and converted when written.
#include <cstdint>
#include <cstdio>
#include <string>

namespace common {
class Clock;
}

namespace wb {

class SysLog {
public:
    // programDir ends with '/'; version is the program version written into headers.
    SysLog(std::string programDir, common::Clock &clock, std::string version);
    ~SysLog();
    SysLog(const SysLog &) = delete;
    SysLog &operator=(const SysLog &) = delete;

    // Appends one line to the system log; the file is open only during the write. Never fails
    // visibly: a line that cannot be written is lost. After a write that was opened but could not
    // be completed, the next write first appends the recovery line
    // "!*Logfile war noch offen*! Befehl {WriteSysLog}".
    void WriteSysLog(const std::string &text);

    // Once at start-up, before the first line of the run: keeps the old header out and at most
    // the 1999 most recent entries, writes a fresh header and logs
    // "* SysLog alte Einträge wurden gelöscht".
    void RotateSysLog();

    // Creates (or truncates) "Log/" + name + ".log", writes its header and an empty line and keeps
    // it open. Refused (and logged) while a device log is open.
    bool OpenDeviceLog(const std::string &name);
    // Appends one line to the open device log; nothing when none is open.
    void WriteDeviceLog(const std::string &text);
    void CloseDeviceLog();
    bool deviceLogOpen() const { return deviceSlot_ != nullptr; }

    const std::string &sysLogPath() const { return sysLogPath_; }

private:
    std::string line(const std::string &text);
    bool writeLine(std::FILE *f, const std::string &text);

    std::string programDir_;
    std::string sysLogPath_;
    common::Clock &clock_;
    std::string version_;
    bool interrupted_ = false;         // the last write of the system log did not complete
    std::FILE *deviceSlot_ = nullptr;  // open from OpenDeviceLog until CloseDeviceLog
};

}  // namespace wb
