#pragma once
// The program's one HTTP download: an HTTP or HTTPS transfer of one URL into a folder, shown in
// the download window (window 0). HTTPS checks the server's certificate against the system's CA
// store; gzip is asked for and unpacked on the way. The size comes from a separate HEAD request; the transfer
// bypasses caches and is read in blocks of 4,096 bytes, and the pending window messages are processed between
// blocks and, while the server is silent, at least every 50 ms, so the window stays painted and its
// "Abbrechen" button works. The whole download (HEAD and transfer) has a deadline, and the body a size limit.
// The body goes to "<name>.part" and takes the file's place only when it is complete; a transfer cut off by
// either limit, by the user or by the server leaves an empty file, so that nothing of it is ever taken for
// the whole.
//
// The window itself belongs to the GUI layer: the frame binds DownloadWindow to it (window 0 with
// its controls 1-7) and the message pump to the event queue of the GUI layer.
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"

namespace wb {

class DownloadWindow {
public:
    virtual ~DownloadWindow() = default;
    // Creates window 0 (title, 400 x 175, centred; hidden when asked) with the folder in control 7,
    // the progress bar 2 (0..100), the texts 5 "Filesize:" and 6 "Bytes received:", the frame 3
    // and the two disabled buttons 4 "Abbrechen" and 1 "Download".
    virtual void open(const std::string &title, const std::string &folder, bool hidden) = 0;
    virtual void setSizeText(const std::string &text) = 0;      // control 5
    virtual void setReceivedText(const std::string &text) = 0;  // control 6
    virtual void setProgressRange(int64_t max) = 0;             // control 2, range 0..max
    virtual void setProgress(int64_t value) = 0;                // control 2
    virtual void close() = 0;
    // Button 4 "Abbrechen", enabled while a transfer runs.
    virtual void setCancelEnabled(bool) {}
    // True once the user clicked "Abbrechen" (or closed the window) since the window was opened.
    virtual bool cancelRequested() { return false; }
};

// Limits of one download, from Settings.ini [Download].
struct DownloadLimits {
    int deadlineSeconds = 120;                  // HEAD and transfer together
    int64_t maxFileSize = 16 * 1024 * 1024;     // catalogue index, group files, NF-wave and info files
    int64_t maxUpdateSize = 256 * 1024 * 1024;  // an update whose size the server does not state
};

// What is downloaded: the size limit of a file is maxFileSize; an update's is the size the server
// states (maxUpdateSize when it states none).
enum class DownloadKind { File, Update };

struct DownloadResult {
    bool written = false;    // the target file was created (it may be empty)
    bool complete = false;   // the transfer ended without a transport error
    std::string path;        // the file written
    long httpStatus = 0;     // status of the transfer; 0 when no answer came
    int64_t size = 0;        // from the HEAD request; 0 when unknown
    int64_t received = 0;    // bytes written
    std::string error;       // why the file was refused or the transfer failed (German)
    bool cancelled = false;  // the user clicked "Abbrechen"
    bool timedOut = false;   // the deadline passed
    bool tooLarge = false;   // the body went beyond the size limit
};

class Downloader {
public:
    // window may be null (no window at all); pump processes one pending window message and
    // answers false when there was none (then the download pauses 1 ms). It may be empty.
    Downloader(common::Clock &clock, DownloadWindow *window, std::function<bool()> pump);

    // The download window title; "Download:" unless a caller sets another.
    void setTitle(const std::string &title) { title_ = title; }
    const std::string &title() const { return title_; }

    // Log of the failures: a transfer that broke off or never started gives one line naming the
    // cause (an unreachable server, a refused certificate, a write error).
    void setLog(std::function<void(const std::string &)> log) { log_ = std::move(log); }
    // CA bundle that replaces the system's store (empty: the system's store).
    void setCaBundle(const std::string &path) { caBundle_ = path; }
    void setLimits(const DownloadLimits &limits) { limits_ = limits; }
    const DownloadLimits &limits() const { return limits_; }
    // Shows a message to the user (title, text): a download cut off by its deadline or its size
    // limit is reported this way, besides the log.
    void setNotify(std::function<void(const std::string &, const std::string &)> notify) {
        notify_ = std::move(notify);
    }

    // Downloads url (must begin with "http://" or "https://") into folder + the URL's last path segment. The
    // body is written whatever the HTTP status is; callers check the content. A transfer that
    // breaks off (fewer bytes than announced, a write error, the deadline, the size limit, the
    // user's "Abbrechen") leaves the file empty. A name that could
    // leave the folder or is no plain file name (empty, ".", "..", ending in "." or a blank, a
    // separator, a drive colon, wildcards, control characters, over 255 characters) is refused
    // and nothing is written.
    DownloadResult Download_File(const std::string &url, const std::string &folder, bool hide,
                                 DownloadKind kind = DownloadKind::File);

    // The file name a URL is stored under, or empty when it is refused.
    static std::string targetFileName(const std::string &url);

private:
    int64_t headSize(const std::string &url, long timeoutMs, bool &cancelled);
    // Runs one transfer to its end, processing window messages at least every 50 ms; a click on
    // "Abbrechen" ends it (cancelled).
    int perform(void *easy, bool &cancelled);
    // Processes the pending window messages; true when the user asked to cancel.
    bool pumpMessages();

    common::Clock &clock_;
    DownloadWindow *window_;
    std::function<bool()> pump_;
    std::string title_ = "Download:";
    std::function<void(const std::string &)> log_;
    std::string caBundle_;
    DownloadLimits limits_;
    std::function<void(const std::string &, const std::string &)> notify_;
};

}  // namespace wb
